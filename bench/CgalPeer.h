#pragma once
// The peer of the shortest-path benchmark: CGAL's Surface_mesh with Boost
// Graph's Dijkstra through CGAL's BGL adaptors. Kept behind this interface so
// that CGAL's headers stay in one translation unit.
#include <memory>
#include <vector>

#include "ZtMesh.h"

class CgalPeer
{
public:
    // Copies the mesh into a Surface_mesh (same vertex ids) with an edge
    // length map. Null when the mesh cannot be built (a non-manifold face).
    static std::unique_ptr<CgalPeer> Make(const ZtMesh& mesh);
    virtual ~CgalPeer() = default;
    // Dijkstra from `from` over the whole mesh, then the path to `to`; its length.
    virtual double PathFull(int from, int to, std::vector<int>& path) = 0;
    // The same, stopping as soon as `to` is settled.
    virtual double PathEarlyExit(int from, int to, std::vector<int>& path) = 0;
};
