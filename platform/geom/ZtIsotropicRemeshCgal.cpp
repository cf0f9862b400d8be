/*
 * Remeshes a ZtMesh to one target edge length by moving it through CGAL and back. The vertices and
 * faces are copied into a polygon soup, which is repaired, oriented and turned into a
 * Surface_mesh. The border edges are split to the target first, then every face is remeshed with
 * the border protected. The result is copied back into a fresh ZtMesh. Any failure returns an
 * empty mesh with a status and a log line.
 */
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/repair_polygon_soup.h>

#include "ZtIsotropicRemeshCgal.h"

#include <array>
#include <cmath>
#include <iterator>
#include <unordered_map>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
namespace PMP = CGAL::Polygon_mesh_processing;

// The mean length over the mesh's edge list, for example edges of 1 and 3 mm give 2 mm; a mesh
// with no edges gives 0, which the caller rejects as a target.
double MeanEdge(const ZtMesh& mesh)
{
    double sum = 0;
    for (int e = 0; e < mesh.GetEdgeCount(); ++e) {
        const auto ends = mesh.GetEdge(e).Get2VtxId();
        sum += mesh.GetPos(ends[0]).DistanceToPoint(mesh.GetPos(ends[1]));
    }
    return mesh.GetEdgeCount() ? sum / mesh.GetEdgeCount() : 0;
}

}  // namespace

ZtIsotropicRemeshResult ZtIsotropicRemesh(const ZtMesh& mesh, const ZtIsotropicRemeshOptions& options)
{
    ZtIsotropicRemeshResult out;
    // Every failure path goes through here, so a failed result never carries a partial mesh.
    const auto fail = [&](ZtOpStatus status, const std::string& why) {
        out.status = status;
        out.log = "isotropic remeshing: " + why;
        out.mesh = ZtMesh();
        return out;
    };
    if (mesh.GetFaceCount() == 0) return fail(ZtOpStatus::InvalidInput, "no face");
    const double target = options.targetEdge > 0 ? options.targetEdge : MeanEdge(mesh);
    // The negated comparison also rejects a NaN mean, and the isfinite check rejects an infinite
    // one.
    if (!(target > 0) || !std::isfinite(target) || options.iterations < 1)
        return fail(ZtOpStatus::InvalidInput, "no positive target length or no iteration");

    std::vector<Point3> points;
    points.reserve(size_t(mesh.GetVertexCount()));
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const ZtPoint& p = mesh.GetPos(v);
        points.emplace_back(p.x, p.y, p.z);
    }
    std::vector<std::array<std::size_t, 3>> faces;
    faces.reserve(size_t(mesh.GetFaceCount()));
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const auto& t = mesh.GetFaceVtx(f);
        faces.push_back({std::size_t(t[0]), std::size_t(t[1]), std::size_t(t[2])});
    }
    SurfaceMesh sm;
    // Exceptions raised by CGAL in repair, orientation or remeshing are turned into a Failed
    // result with CGAL's message.
    try {
        // Repairing and orienting work on the soup, so faces CGAL cannot join into one
        // consistently oriented surface are parted or dropped before the mesh is built.
        PMP::repair_polygon_soup(points, faces);
        PMP::orient_polygon_soup(points, faces);
        PMP::polygon_soup_to_polygon_mesh(points, faces, sm);
        // The soup can lose all its faces in repair, leaving nothing to remesh.
        if (sm.number_of_faces() == 0) return fail(ZtOpStatus::Failed, "no surface made of the faces");
        std::vector<SurfaceMesh::Edge_index> border;
        PMP::border_halfedges(CGAL::faces(sm), sm,
                              boost::make_function_output_iterator([&](SurfaceMesh::Halfedge_index h) {
                                  border.push_back(CGAL::edge(h, sm));
                              }));
        // The remesher does not split protected edges, so the border is brought near the target
        // length here first.
        PMP::split_long_edges(border, target, sm);
        PMP::isotropic_remeshing(CGAL::faces(sm), target, sm,
                                 CGAL::parameters::number_of_iterations(unsigned(options.iterations))
                                     .protect_constraints(true));
    } catch (const std::exception& e) {
        return fail(ZtOpStatus::Failed, e.what());
    }
    // Remeshing leaves removed elements in place; collecting garbage keeps only live vertices and
    // faces for the copy below.
    sm.collect_garbage();
    std::vector<ZtPoint> pos;
    pos.reserve(sm.number_of_vertices());
    // Maps each Surface_mesh vertex index to its position in the output, so faces can be
    // renumbered.
    std::unordered_map<std::size_t, int> index;
    for (const auto v : sm.vertices()) {
        const Point3& p = sm.point(v);
        index[std::size_t(v)] = int(pos.size());
        pos.emplace_back(p.x(), p.y(), p.z());
    }
    std::vector<ZtTriangle> tris;
    tris.reserve(sm.number_of_faces());
    for (const auto f : sm.faces()) {
        std::array<int, 3> t{};
        int k = 0;
        for (const auto v : CGAL::vertices_around_face(sm.halfedge(f), sm)) {
            if (k < 3) t[size_t(k)] = index[std::size_t(v)];
            ++k;
        }
        // Only faces with exactly three corners are copied; any other face is skipped.
        if (k == 3) tris.push_back({t[0], t[1], t[2]});
    }
    out.mesh.SetGeometry(std::move(pos), std::move(tris));
    out.changes = ZT_MESH_FACES;
    out.log = "isotropic remeshing: " + std::to_string(mesh.GetFaceCount()) + " faces to " +
              std::to_string(out.mesh.GetFaceCount()) + " at edges of " + std::to_string(target) + " mm";
    return out;
}
