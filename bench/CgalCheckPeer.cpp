/*
 * Builds a Surface_mesh copy of a mesh face by face and answers CGAL's checks on it:
 * self-intersections, boundary cycles and connected components. Make adds every vertex first, so
 * vertex ids match. It then keeps only the faces that add_face accepts, recording their ids in
 * `accepted`. NonManifoldEdges works on its own mesh, built from the whole triangle soup. The
 * queries leave the geometry of `mesh` as it is; Components adds a property map and removes it
 * again.
 */
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/Dual.h>
#include <CGAL/boost/graph/graph_traits_Surface_mesh.h>
#include <CGAL/Polygon_mesh_processing/Non_manifold_feature_map.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>

#include "CgalCheckPeer.h"

#include <iterator>

namespace {

namespace PMP = CGAL::Polygon_mesh_processing;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
using Face = Mesh::Face_index;
using Vertex = Mesh::Vertex_index;

class Peer : public CgalCheckPeer
{
public:
    Mesh mesh;
    // Ids of the faces Surface_mesh took, in ascending face order.
    std::vector<int> accepted;

    const std::vector<int>& AcceptedFaces() const override { return accepted; }
    std::size_t SelfIntersectingPairs() const override
    {
        std::vector<std::pair<Face, Face>> pairs;
        // Every intersecting pair is collected only to be counted.
        PMP::self_intersections(mesh, std::back_inserter(pairs));
        return pairs.size();
    }
    bool DoesSelfIntersect() const override { return PMP::does_self_intersect(mesh); }
    std::size_t BoundaryCycles() const override
    {
        std::vector<Mesh::Halfedge_index> cycles;
        PMP::extract_boundary_cycles(mesh, std::back_inserter(cycles));
        return cycles.size();
    }
    std::size_t Components() const override
    {
        // connected_components writes into a face property map, which needs a writable mesh inside
        // this const method. The map is removed right after, so each call leaves the mesh as it
        // found it.
        auto fcc = const_cast<Mesh&>(mesh).add_property_map<Face, std::size_t>("f:cc_peer", 0).first;
        const std::size_t n = PMP::connected_components(mesh, fcc);
        const_cast<Mesh&>(mesh).remove_property_map(fcc);
        return n;
    }
};

}  // namespace

std::unique_ptr<CgalCheckPeer> CgalCheckPeer::Make(const ZtMesh& m)
{
    auto peer = std::make_unique<Peer>();
    // Vertices go in in position order, so Vertex(i) is the mesh's vertex i.
    for (const ZtPoint& p : m.GetPositions()) peer->mesh.add_vertex(Point(p.x, p.y, p.z));
    for (int f = 0; f < m.GetFaceCount(); ++f)
    {
        const ZtTriangle& t = m.GetFaceVtx(f);
        // A refused face comes back as null_face; it is skipped, not treated as an error.
        if (peer->mesh.add_face(Vertex(Mesh::size_type(t[0])), Vertex(Mesh::size_type(t[1])),
                                Vertex(Mesh::size_type(t[2]))) != Mesh::null_face())
            peer->accepted.push_back(f);
    }
    return peer;
}

std::size_t CgalCheckPeer::NonManifoldEdges(const ZtMesh& m)
{
    std::vector<Point> points;
    for (const ZtPoint& p : m.GetPositions()) points.emplace_back(p.x, p.y, p.z);
    std::vector<std::vector<std::size_t>> polygons;
    for (const ZtTriangle& t : m.GetTriangles())
        polygons.push_back({std::size_t(t[0]), std::size_t(t[1]), std::size_t(t[2])});
    // The soup is oriented first, so that polygon_soup_to_polygon_mesh can turn it into a
    // Surface_mesh.
    PMP::orient_polygon_soup(points, polygons);
    Mesh mesh;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    PMP::Non_manifold_feature_map<Mesh> map(mesh, get(CGAL::vertex_point, mesh));
    return map.non_manifold_edges.size();
}
