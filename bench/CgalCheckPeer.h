#pragma once
// The peer of the mesh-doctor benchmark: CGAL's answers on a mesh, kept
// behind this interface so that CGAL's headers stay in one translation unit.
//
// The mesh goes into a Surface_mesh face by face in face order; a face that
// Surface_mesh refuses (one more face on an edge, or one that would make a
// vertex non-manifold) is left out, and AcceptedFaces lists the others, so
// that both sides can count on the same mesh.
#include <cstddef>
#include <memory>
#include <vector>

#include "ZtMesh.h"

class CgalCheckPeer
{
public:
    static std::unique_ptr<CgalCheckPeer> Make(const ZtMesh& mesh);
    virtual ~CgalCheckPeer() = default;

    virtual const std::vector<int>& AcceptedFaces() const = 0;
    // PMP::self_intersections: the face pairs that meet (a face without area
    // counts once, paired with itself).
    virtual std::size_t SelfIntersectingPairs() const = 0;
    // PMP::does_self_intersect.
    virtual bool DoesSelfIntersect() const = 0;
    // PMP::extract_boundary_cycles.
    virtual std::size_t BoundaryCycles() const = 0;
    // PMP::connected_components.
    virtual std::size_t Components() const = 0;

    // The non-manifold edges of the whole mesh as CGAL finds them: the mesh as
    // a polygon soup, oriented (PMP::orient_polygon_soup splits the edges
    // with more than two faces), made a Surface_mesh and searched with
    // PMP::Non_manifold_feature_map.
    static std::size_t NonManifoldEdges(const ZtMesh& mesh);
};
