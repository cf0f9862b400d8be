#pragma once
// A bounding-volume hierarchy over the triangles of one mesh, for picking
// along a line. Built with binned surface-area splits (leaves of at most four
// triangles); Refit brings the boxes up to date after vertices moved when the
// face list kept its length. The tree keeps face ids, not positions: queries
// read the mesh, which must be the mesh (or an unchanged copy of it) the tree
// was built or refitted on.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "ZtLine.h"
#include "ZtMesh.h"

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

class ZtMeshBVH
{
public:
    ZtMeshBVH() = default;
    explicit ZtMeshBVH(const ZtMesh& mesh) { Build(mesh); }

    void Build(const ZtMesh& mesh);
    // New boxes for the present positions; the same faces must exist.
    void Refit(const ZtMesh& mesh);
    // The same for the boxes holding the listed faces only (after a local
    // edit moved the vertices of just those faces); ids out of range are
    // ignored. A tree of another face count is built anew.
    void RefitFaces(const ZtMesh& mesh, const std::vector<int>& faces);

    // The hit with the smallest t in [tMin, tMax] of the infinite line (both
    // faces of a triangle count). False when there is none.
    bool Intersect(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit,
                   double tMin = -std::numeric_limits<double>::infinity(),
                   double tMax = std::numeric_limits<double>::infinity()) const;
    // The same answer by testing every triangle (the reference for tests and
    // benchmarks).
    static bool IntersectBruteForce(const ZtMesh& mesh, const ZtLine& line, ZtRayHit& hit,
                                    double tMin = -std::numeric_limits<double>::infinity(),
                                    double tMax = std::numeric_limits<double>::infinity());
    // Line against one triangle (two-sided); t and the weights on a hit.
    static bool IntersectTriangle(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, const ZtLine& line,
                                  double& t, double& u, double& v);

    int FaceCount() const { return m_faceCount; }
    int NodeCount() const { return int(m_nodes.size()); }
    bool IsEmpty() const { return m_nodes.empty(); }
    std::size_t MemoryUsage() const;

private:
    struct Node
    {
        float lo[3], hi[3];
        std::uint32_t first;  // leaf: first index into m_order; inner: left child (right = left + 1)
        std::uint32_t count;  // leaf: triangle count; inner: 0
    };
    void LeafBox(const ZtMesh& mesh, Node& n) const;

    std::vector<Node> m_nodes;
    std::vector<int> m_order;  // face ids, grouped by leaf
    std::vector<std::uint32_t> m_leafOf;  // face id -> its leaf
    std::vector<std::uint32_t> m_parent;  // node -> its parent (the root its own)
    int m_faceCount = 0;
};
