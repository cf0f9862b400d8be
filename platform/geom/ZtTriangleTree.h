#pragma once
// The search tree over the triangles of one mesh: a bounding-volume hierarchy
// that answers every triangle query of the program:
//   - the nearest point of the mesh to a point (distances, collisions, the
//     bite, the contact map);
//   - the first face a line meets (picking);
//   - every face a line passes (the line selection of the trimming page);
//   - pairs of nodes of two trees whose boxes are near (collision between
//     two meshes, each placed by the caller).
//
// Shape: boxes in the mesh's own coordinates, single precision rounded
// outwards (a box always holds its triangles); leaves of at most four
// triangles; the two children of an inner node are stored side by side,
// after their parent. Built in time linear in the faces: one sort of the
// faces' centres along a Morton curve, the top levels split where the
// curve's ranges part, down to ranges small enough to stay in a core's
// cache, each range then split by binned surface-area cost, the ranges on
// the program's worker threads. Refit brings the boxes up to date after
// vertices moved (same faces), RefitFaces after a local edit.
//
// The tree keeps face ids, not positions: queries read the mesh, which must
// be the mesh (or an unchanged copy of it) the tree was built or refitted on
// (IsBuiltFor compares the geometry stamp). The tree of a mesh of the case is
// kept by ZtMeshTreeCache (ZtMeshTree.h).
//
// Queries are const and safe from several threads at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "ZtHugePages.h"
#include "ZtLine.h"
#include "ZtMesh.h"
#include "internal/ZtTriangleQueries.h"

// The first face a line meets.
struct ZtRayHit
{
    int face = -1;
    // Signed distance along the line's direction from its point.
    double t = std::numeric_limits<double>::infinity();
    // Barycentric weights of the triangle's second and third vertex.
    double u = 0, v = 0;
    ZtPoint point;
    bool IsHit() const { return face >= 0; }
};

class ZtTriangleTree
{
public:
    struct Node
    {
        float lo[3], hi[3];
        std::uint32_t first;  // leaf: first index into GetFaceOrder; inner: left child (the right one follows)
        std::uint32_t count;  // leaf: number of faces; inner: 0
        bool IsLeaf() const { return count != 0; }
    };
    static constexpr std::uint32_t kLeafSize = 4;

    // The closest point of the mesh to a point.
    struct Nearest
    {
        int face = -1;
        zttri::Feature feature = zttri::FEATURE_FACE;
        ZtPoint point;
        double dist2 = std::numeric_limits<double>::infinity();
        bool IsFound() const { return face >= 0; }
    };

    // One face a line passes.
    struct LineHit
    {
        int face = -1;
        double t = 0;  // signed distance along the line's direction from its point
    };

    ZtTriangleTree() = default;
    explicit ZtTriangleTree(const ZtMesh& mesh) { Build(mesh); }

    // Builds the tree of the mesh as it is now, on up to `threads` threads
    // (0: as many as the machine has, at most eight); the tree is the same
    // for every thread count.
    void Build(const ZtMesh& mesh, int threads = 0);
    // The same from a mesh's positions and faces taken apart from it (a
    // worker builds on copies while the mesh stays with its owner), with the
    // mesh's geometry and face-list stamps at the time they were taken: the
    // tree counts as built for the mesh while its stamps are those.
    void Build(const std::vector<ZtPoint>& positions, const std::vector<ZtTriangle>& faces, std::uint64_t stamp,
               std::uint64_t faceStamp, int threads = 0);
    // New boxes for the present positions; the same faces must exist (a tree
    // of another face count is built anew).
    void Refit(const ZtMesh& mesh);
    // The same for the boxes holding the listed faces only (after a local
    // edit moved the vertices of just those faces); ids out of range are
    // ignored. A tree of another face count is built anew.
    void RefitFaces(const ZtMesh& mesh, const std::vector<int>& faces);
    // Built or refitted on this mesh's present geometry.
    bool IsBuiltFor(const ZtMesh& mesh) const
    {
        return m_built && m_stamp == mesh.GetGeometryStamp() && m_faceCount == mesh.GetFaceCount();
    }
    // Built on this face list: a refit brings it up to date.
    bool HasFacesOf(const ZtMesh& mesh) const
    {
        return m_built && m_faceStamp == mesh.GetFaceListStamp() && m_faceCount == mesh.GetFaceCount();
    }

    // ---- nearest point
    // The closest point of the mesh to p (mesh coordinates) nearer than
    // sqrt(maxDist2); false when there is none. A hint face (one likely near,
    // such as a neighbouring point's) is measured first and bounds the search.
    bool FindNearest(const ZtMesh& mesh, const ZtPoint& p, Nearest& out,
                     double maxDist2 = std::numeric_limits<double>::infinity(), int hintFace = -1) const;

    // ---- lines
    // The hit with the smallest t in [tMin, tMax] of the infinite line (both
    // faces of a triangle count; of two faces at the same t the lower id).
    // False when there is none.
    bool Intersect(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit,
                   double tMin = -std::numeric_limits<double>::infinity(),
                   double tMax = std::numeric_limits<double>::infinity()) const;
    // The same answer by testing every triangle (the reference for tests and
    // benchmarks).
    static bool IntersectBruteForce(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit,
                                    double tMin = -std::numeric_limits<double>::infinity(),
                                    double tMax = std::numeric_limits<double>::infinity());
    // Line against one triangle (two-sided, strictly within its border up to
    // rounding); t and the weights on a hit.
    static bool IntersectTriangle(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtLine& line,
                                  double& t, double& u, double& v);
    // Every face the infinite line passes (both sides of a face count; a
    // line through an edge or a corner meets every face there), by t, then
    // by face id.
    std::vector<LineHit> AllHits(const ZtMesh& mesh, const ZtLine& line) const;

    // ---- box pairs
    // Walks pairs of nodes, one of this tree and one of `other`, from the
    // roots down: of a pair the node with the larger extent is split (a leaf
    // stays), the pair nearer by `measure` first. measure(i, j) gives how
    // far apart the boxes of node i (this tree) and node j (other) are, in
    // the caller's frame and measure; a pair no nearer than bound() is left
    // with all below it. leaves(i, j) is called for every pair of leaves
    // kept; bound() may shrink meanwhile. extent(i) and otherExtent(j) give a
    // node's size as the caller places it.
    template <class Extent, class OtherExtent, class Measure, class Bound, class Leaves>
    void WalkPairs(const ZtTriangleTree& other, Extent extent, OtherExtent otherExtent, Measure measure, Bound bound,
                   Leaves leaves) const;

    const zthuge::Vector<Node>& GetNodes() const { return m_nodes; }
    const zthuge::Vector<int>& GetFaceOrder() const { return m_order; }
    int GetFaceCount() const { return m_faceCount; }
    int GetNodeCount() const { return int(m_nodes.size()); }
    bool IsEmpty() const { return m_nodes.empty(); }
    std::size_t MemoryUsage() const;

    // Squared distance from a point to a node's box (0 inside).
    static double BoxDistance2(const Node& n, const ZtPoint& p)
    {
        // Without branches: which side of a box a point lies on is a coin
        // toss for the processor's guesses, and a query asks it of every
        // node it passes.
        const double dx = std::max({0.0, double(n.lo[0]) - p.x, p.x - double(n.hi[0])});
        const double dy = std::max({0.0, double(n.lo[1]) - p.y, p.y - double(n.hi[1])});
        const double dz = std::max({0.0, double(n.lo[2]) - p.z, p.z - double(n.hi[2])});
        return dx * dx + dy * dy + dz * dz;
    }

private:
    void LeafBox(const ZtMesh& mesh, Node& n) const;
    void MakeParents();

    zthuge::Vector<Node> m_nodes;
    zthuge::Vector<int> m_order;          // face ids, grouped by leaf
    std::vector<std::uint32_t> m_leafOf;  // face id -> its leaf (made on the first RefitFaces)
    std::vector<std::uint32_t> m_parent;  // node -> its parent (the root its own)
    int m_faceCount = 0;
    std::uint64_t m_stamp = 0, m_faceStamp = 0;
    bool m_built = false;
};

template <class Extent, class OtherExtent, class Measure, class Bound, class Leaves>
void ZtTriangleTree::WalkPairs(const ZtTriangleTree& other, Extent extent, OtherExtent otherExtent, Measure measure,
                               Bound bound, Leaves leaves) const
{
    if (m_nodes.empty() || other.m_nodes.empty()) return;
    struct Entry
    {
        std::uint32_t a, b;
        double d;
    };
    thread_local std::vector<Entry> stack;
    const std::size_t base = stack.size();  // a walk inside a walk keeps the outer one's entries
    const double root = measure(0u, 0u);
    if (!(root < bound())) return;
    stack.push_back({0, 0, root});
    while (stack.size() > base) {
        const Entry e = stack.back();
        stack.pop_back();
        if (!(e.d < bound())) continue;
        const Node& na = m_nodes[e.a];
        const Node& nb = other.m_nodes[e.b];
        if (na.IsLeaf() && nb.IsLeaf()) {
            leaves(e.a, e.b);
            continue;
        }
        const bool splitA = !na.IsLeaf() && (nb.IsLeaf() || extent(e.a) >= otherExtent(e.b));
        Entry kids[2];
        if (splitA) {
            kids[0] = {na.first, e.b, measure(na.first, e.b)};
            kids[1] = {na.first + 1, e.b, measure(na.first + 1, e.b)};
        } else {
            kids[0] = {e.a, nb.first, measure(e.a, nb.first)};
            kids[1] = {e.a, nb.first + 1, measure(e.a, nb.first + 1)};
        }
        // The nearer pair is taken first.
        if (kids[0].d > kids[1].d) std::swap(kids[0], kids[1]);
        const double limit = bound();
        if (kids[1].d < limit) stack.push_back(kids[1]);
        if (kids[0].d < limit) stack.push_back(kids[0]);
    }
}
