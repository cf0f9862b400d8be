#pragma once
// The peer of the collision benchmark: CGAL's AABB tree over the triangles
// of one mesh, with its distance queries accelerated, asked for the distance
// of every vertex of another mesh. Kept behind this interface so that CGAL's
// headers stay in one translation unit.
#include <memory>
#include <vector>

#include "ZtMesh.h"

class CgalAabbPeer
{
public:
    // Builds the tree of the mesh's triangles and its distance search.
    static std::unique_ptr<CgalAabbPeer> Make(const ZtMesh& mesh);
    virtual ~CgalAabbPeer() = default;
    // The smallest distance from the points to the mesh.
    virtual double MinDistance(const std::vector<ZtPoint>& points) const = 0;
};
