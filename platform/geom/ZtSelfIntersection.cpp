#include "ZtSelfIntersection.h"

#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>

#include <iterator>
#include <vector>

namespace {
// Exact predicates: faces that only touch (the plane caps of a swept body)
// must not count as crossing.
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
}  // namespace

int ZtCountSelfIntersections(const ZtMesh& mesh)
{
    Mesh sm;
    std::vector<Mesh::Vertex_index> vs;
    vs.reserve(size_t(mesh.GetVertexCount()));
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        const ZtPoint& p = mesh.GetPos(v);
        vs.push_back(sm.add_vertex(Kernel::Point_3(p.x, p.y, p.z)));
    }
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const auto& t = mesh.GetFaceVtx(f);
        if (sm.add_face(vs[size_t(t[0])], vs[size_t(t[1])], vs[size_t(t[2])]) == Mesh::null_face()) return -1;
    }
    std::vector<std::pair<Mesh::Face_index, Mesh::Face_index>> pairs;
    CGAL::Polygon_mesh_processing::self_intersections(sm, std::back_inserter(pairs));
    return int(pairs.size());
}
