/*
 * Copies a mesh into a Surface_mesh, simplifies it with CGAL's edge collapse until a share of its
 * edges remains, and copies the result back into a ZtMesh. SampledHausdorffDistance measures an
 * approximate symmetric Hausdorff distance between two meshes. It rebuilds each mesh from its
 * triangle soup, so meshes that Surface_mesh would refuse face by face can still be measured.
 */
#include "CgalSimplifyPeer.h"

#include <CGAL/Polygon_mesh_processing/distance.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_ratio_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;

bool ToSurfaceMesh(const ZtMesh& in, Mesh& out)
{
    out.clear();
    // vs maps input vertex ids to Surface_mesh ids. On the first refused face the function returns
    // false, leaving `out` partly filled.
    std::vector<Mesh::Vertex_index> vs;
    vs.reserve(size_t(in.GetVertexCount()));
    for (const ZtPoint& p : in.GetPositions()) vs.push_back(out.add_vertex(Point(p.x, p.y, p.z)));
    for (const ZtTriangle& t : in.GetTriangles())
        if (out.add_face(vs[size_t(t[0])], vs[size_t(t[1])], vs[size_t(t[2])]) == Mesh::null_face()) return false;
    return true;
}

// Taken by value, so collect_garbage compacts a copy and Result stays const. Compaction renumbers
// the vertices that remain as 0 to n-1 in iteration order, matching the order of `pos`, which the
// face indices rely on.
ZtMesh FromSurfaceMesh(Mesh m)
{
    m.collect_garbage();
    std::vector<ZtPoint> pos;
    for (auto v : m.vertices())
    {
        const Point& p = m.point(v);
        pos.emplace_back(p.x(), p.y(), p.z());
    }
    std::vector<ZtTriangle> faces;
    for (auto f : m.faces())
    {
        ZtTriangle t{};
        int k = 0;
        // Every face has three vertices: the input holds triangles and edge collapse keeps them
        // triangles.
        for (auto v : CGAL::vertices_around_face(m.halfedge(f), m)) t[size_t(k++)] = int(v.idx());
        faces.push_back(t);
    }
    ZtMesh out;
    out.SetGeometry(std::move(pos), std::move(faces));
    return out;
}

class Peer : public CgalSimplifyPeer
{
public:
    Mesh mesh;
    void Simplify(double edgeRatio) override
    {
        // The collapse stops once the edge count falls below edgeRatio of the starting count; for
        // example, 0.25 on 30000 edges stops near 7500.
        CGAL::Surface_mesh_simplification::Count_ratio_stop_predicate<Mesh> stop(edgeRatio);
        CGAL::Surface_mesh_simplification::edge_collapse(mesh, stop);
    }
    ZtMesh Result() const override { return FromSurfaceMesh(mesh); }
};

}  // namespace

std::unique_ptr<CgalSimplifyPeer> CgalSimplifyPeer::Make(const ZtMesh& mesh)
{
    auto peer = std::make_unique<Peer>();
    // Null when Surface_mesh refuses any face of the mesh.
    if (!ToSurfaceMesh(mesh, peer->mesh)) return nullptr;
    return peer;
}

namespace {

// Any triangle set as a Surface_mesh: vertices where the surface is not a
// manifold are split, which changes no distance.
Mesh FromSoup(const ZtMesh& in)
{
    namespace PMP = CGAL::Polygon_mesh_processing;
    std::vector<Point> points;
    for (const ZtPoint& p : in.GetPositions()) points.emplace_back(p.x, p.y, p.z);
    std::vector<std::vector<std::size_t>> polygons;
    for (const ZtTriangle& t : in.GetTriangles())
        polygons.push_back({std::size_t(t[0]), std::size_t(t[1]), std::size_t(t[2])});
    PMP::orient_polygon_soup(points, polygons);
    Mesh out;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, out);
    return out;
}

}  // namespace

double SampledHausdorffDistance(const ZtMesh& a, const ZtMesh& b, int samples)
{
    const Mesh ma = FromSoup(a), mb = FromSoup(b);
    namespace PMP = CGAL::Polygon_mesh_processing;
    // A fixed seed samples the same points on every run, and both directions use the same
    // settings, so repeated measurements agree.
    const auto np = CGAL::parameters::number_of_points_on_faces(std::size_t(samples)).random_seed(7);
    return PMP::approximate_symmetric_Hausdorff_distance<CGAL::Sequential_tag>(ma, mb, np, np);
}
