#pragma once
// Every face of a mesh that a line passes through: a bounding-volume tree
// over the faces (median splits) answering all the hits along an infinite
// line, not only the nearest. The line selection of the trimming page asks it
// for the surfaces under each sample of a drawn line.
//
// The tree keeps face ids and boxes: queries read the mesh, which must be the
// mesh it was built on, unchanged.
#include <vector>

#include "ZtLine.h"
#include "ZtMesh.h"

class ZtTriangleRayTree
{
public:
    struct Hit
    {
        int face = -1;
        double t = 0;  // signed distance along the line's direction from its point
    };

    ZtTriangleRayTree() = default;
    // Leaves hold at most leafSize faces unless maxDepth is reached first.
    explicit ZtTriangleRayTree(const ZtMesh& mesh, int leafSize = 8, int maxDepth = 32) { Build(mesh, leafSize, maxDepth); }
    void Build(const ZtMesh& mesh, int leafSize = 8, int maxDepth = 32);
    bool IsEmpty() const { return m_nodes.empty(); }

    // The faces the infinite line passes through (both sides of a face count;
    // a line through an edge or a corner meets every face there), by t, then
    // by face id.
    std::vector<Hit> Collide(const ZtMesh& mesh, const ZtLine& line) const;

private:
    struct Node
    {
        double lo[3], hi[3];
        int first = 0, count = 0;  // leaf: faces m_faces[first .. first + count)
        int left = -1, right = -1;
    };
    int BuildNode(const ZtMesh& mesh, std::vector<double>& centres, int first, int count, int depth, int leafSize,
                  int maxDepth);

    std::vector<Node> m_nodes;
    std::vector<int> m_faces;
};
