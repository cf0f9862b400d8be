#pragma once
// The search tree of one mesh for collision and distance queries: a
// bounding-volume hierarchy over its triangles, boxes in the mesh's own
// coordinates (single precision, rounded outwards so a box always holds its
// triangles). Split at the median of the triangle centres along the longest
// side, leaves of at most four triangles; children of an inner node are
// stored side by side.
//
// The tree keeps face ids, not positions: queries read the mesh, which must
// have the geometry the tree was built on (IsBuiltFor compares the mesh's
// geometry stamp). A rigid placement of the mesh is applied by the callers
// to the boxes they compare (ZtMeshCollision.h).
#include <cstdint>
#include <limits>
#include <vector>

#include "ZtMesh.h"
#include "internal/ZtTriangleQueries.h"

class ZtCollisionTree
{
public:
    struct Node
    {
        float lo[3], hi[3];
        std::uint32_t first;  // leaf: first index into GetFaceOrder; inner: left child (the right one follows)
        std::uint32_t count;  // leaf: number of faces; inner: 0
        bool IsLeaf() const { return count != 0; }
    };

    // The closest point of the mesh to a point.
    struct Nearest
    {
        int face = -1;
        zttri::Feature feature = zttri::FEATURE_FACE;
        ZtPoint point;
        double dist2 = std::numeric_limits<double>::infinity();
        bool IsFound() const { return face >= 0; }
    };

    ZtCollisionTree() = default;
    explicit ZtCollisionTree(const ZtMesh& mesh) { Build(mesh); }

    void Build(const ZtMesh& mesh);
    // Built on this mesh's present geometry.
    bool IsBuiltFor(const ZtMesh& mesh) const
    {
        return m_built && m_stamp == mesh.GetGeometryStamp() && m_faceCount == mesh.GetFaceCount();
    }

    // The closest point of the mesh to p (mesh coordinates) nearer than
    // sqrt(maxDist2); false when there is none. A hint face (one likely near,
    // such as a neighbouring point's) is measured first and bounds the search.
    bool FindNearest(const ZtMesh& mesh, const ZtPoint& p, Nearest& out,
                     double maxDist2 = std::numeric_limits<double>::infinity(), int hintFace = -1) const;

    const std::vector<Node>& GetNodes() const { return m_nodes; }
    const std::vector<int>& GetFaceOrder() const { return m_order; }
    int GetFaceCount() const { return m_faceCount; }
    bool IsEmpty() const { return m_nodes.empty(); }
    std::size_t MemoryUsage() const { return m_nodes.capacity() * sizeof(Node) + m_order.capacity() * sizeof(int); }

    // Squared distance from a point to a node's box (0 inside).
    static double BoxDistance2(const Node& n, const ZtPoint& p);

private:
    std::vector<Node> m_nodes;
    std::vector<int> m_order;
    int m_faceCount = 0;
    std::uint64_t m_stamp = 0;
    bool m_built = false;
};
