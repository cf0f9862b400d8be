/*
 * Copies a ZtMesh into a CGAL Surface_mesh and solves the least-squares conformal map on its
 * longest border. The (u, v) of each used vertex is written back by the original vertex numbering.
 */
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_parameterization/LSCM_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>

#include "ZtMeshParameterize.h"

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
using VertexIndex = SurfaceMesh::Vertex_index;
namespace SMP = CGAL::Surface_mesh_parameterization;

bool Fail(std::string* why, const std::string& text)
{
    if (why) *why = text;
    return false;
}

}  // namespace

bool ZtCgalLscm(const ZtMesh& mesh, std::vector<std::pair<double, double>>& uv, std::string* why)
{
    // Every vertex starts at (0, 0), and unused vertices are never overwritten.
    uv.assign(size_t(mesh.GetVertexCount()), {0.0, 0.0});
    SurfaceMesh sm;
    std::vector<VertexIndex> toSm(size_t(mesh.GetVertexCount()));
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const ZtPoint& p = mesh.GetPos(v);
        toSm[size_t(v)] = sm.add_vertex(Kernel::Point_3(p.x, p.y, p.z));
    }
    // add_face refuses a face that would break the surface's manifold, consistent orientation, and
    // the whole map fails then.
    for (const ZtTriangle& t : mesh.GetTriangles())
        if (sm.add_face(toSm[size_t(t[0])], toSm[size_t(t[1])], toSm[size_t(t[2])]) == SurfaceMesh::null_face())
            return Fail(why, "网格的面方向不一致，无法参数化");
    // Vertices no face uses are removed from sm only. Their toSm entries stay but are never read,
    // since the copy-back skips them too.
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        if (mesh.GetVertexFaceCount(v) == 0) sm.remove_vertex(toSm[size_t(v)]);
    const auto border = CGAL::Polygon_mesh_processing::longest_border(sm).first;
    if (border == SurfaceMesh::null_halfedge()) return Fail(why, "网格没有边界");
    // Holds each vertex's (u, v) as the solver's output.
    auto map = sm.add_property_map<VertexIndex, Kernel::Point_2>("v:uv").first;
    const SMP::Error_code code = SMP::parameterize(sm, SMP::LSCM_parameterizer_3<SurfaceMesh>(), border, map);
    if (code != SMP::OK) return Fail(why, std::string("参数化求解失败：") + SMP::get_error_message(code));
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        if (mesh.GetVertexFaceCount(v) > 0) {
            const Kernel::Point_2& p = map[toSm[size_t(v)]];
            uv[size_t(v)] = {p.x(), p.y()};
        }
    return true;
}
