#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>

#include "ZtHoleFillCgal.h"

#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
using HalfedgeIndex = SurfaceMesh::Halfedge_index;
namespace PMP = CGAL::Polygon_mesh_processing;

// Rings of faces around the hole copied with it: the refinement reads the
// edge lengths at the hole, the fairing the neighbours of its border.
constexpr int kRings = 3;

bool Fail(std::string* why, const char* text)
{
    if (why) *why = text;
    return false;
}

}  // namespace

bool ZtCgalFillHole(const ZtMesh& mesh, const std::vector<int>& hole, bool fair, ZtCgalHolePatch& out,
                    std::string* why)
{
    out = {};
    if (hole.size() < 3) return Fail(why, "a hole of fewer than three vertices");
    for (int v : hole)
        if (!mesh.IsValidVtx(v)) return Fail(why, "a hole vertex is not in the mesh");

    // The faces within kRings rings of the hole.
    std::unordered_set<int> faceSet;
    std::vector<int> faces;
    std::unordered_set<int> ring(hole.begin(), hole.end());
    for (int r = 0; r < kRings; ++r)
    {
        std::unordered_set<int> next;
        for (int v : ring)
            for (int f : mesh.GetVertexFaceIds(v))
                if (faceSet.insert(f).second)
                {
                    faces.push_back(f);
                    for (int w : mesh.GetFaceVtx(f))
                        if (!ring.count(w)) next.insert(w);
                }
        ring.swap(next);
    }

    SurfaceMesh sm;
    std::unordered_map<int, VertexIndex> toSm;
    std::vector<int> fromSm;
    auto vertexOf = [&](int v) {
        auto it = toSm.find(v);
        if (it != toSm.end()) return it->second;
        const ZtPoint& p = mesh.GetPos(v);
        const VertexIndex vi = sm.add_vertex(Point3(p.x, p.y, p.z));
        toSm.emplace(v, vi);
        fromSm.push_back(v);
        return vi;
    };
    for (int v : hole) vertexOf(v);
    for (int f : faces)
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        // A face the halfedge structure cannot take (next to a non-manifold
        // edge) is left out; the hole check below tells whether that matters.
        sm.add_face(vertexOf(t[0]), vertexOf(t[1]), vertexOf(t[2]));
    }
    const int oldCount = int(sm.number_of_vertices());

    // The border halfedge of the hole, and its cycle must be the hole.
    HalfedgeIndex border;
    for (int k = 0; k < 2 && border == HalfedgeIndex(); ++k)
    {
        const VertexIndex a = toSm.at(hole[0]), b = toSm.at(hole[1]);
        const HalfedgeIndex h = k == 0 ? sm.halfedge(a, b) : sm.halfedge(b, a);
        if (h != HalfedgeIndex() && sm.is_border(h)) border = h;
    }
    if (border == HalfedgeIndex()) return Fail(why, "the hole's first edge is no border in its neighbourhood");
    std::unordered_set<int> holeSet(hole.begin(), hole.end());
    size_t cycle = 0;
    HalfedgeIndex h = border;
    do
    {
        const int v = fromSm[size_t(sm.target(h).idx())];
        if (!holeSet.count(v)) return Fail(why, "the hole's neighbourhood is not a manifold surface");
        h = sm.next(h);
        if (++cycle > hole.size()) return Fail(why, "the hole's neighbourhood is not a manifold surface");
    } while (h != border);
    if (cycle != hole.size()) return Fail(why, "the hole's neighbourhood is not a manifold surface");

    std::vector<FaceIndex> newFaces;
    std::vector<VertexIndex> newVertices;
    bool ok = true;
    if (fair)
    {
        ok = std::get<0>(PMP::triangulate_refine_and_fair_hole(sm, border, std::back_inserter(newFaces),
                                                              std::back_inserter(newVertices)));
    }
    else
    {
        PMP::triangulate_and_refine_hole(sm, border, std::back_inserter(newFaces), std::back_inserter(newVertices));
    }
    if (newFaces.empty()) return Fail(why, "CGAL found no triangulation of the hole");
    if (!ok) return Fail(why, "CGAL could not fair the patch");

    const int base = mesh.GetVertexCount();
    std::unordered_map<std::uint32_t, int> idOf;
    for (VertexIndex v : newVertices)
    {
        const Point3& p = sm.point(v);
        idOf[v.idx()] = base + int(out.newPoints.size());
        out.newPoints.emplace_back(p.x(), p.y(), p.z());
    }
    for (FaceIndex f : newFaces)
    {
        ZtTriangle t{};
        int k = 0;
        for (VertexIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm))
        {
            if (k == 3) return Fail(why, "CGAL made a face that is no triangle");
            if (int(v.idx()) < oldCount) t[size_t(k)] = fromSm[v.idx()];
            else if (auto it = idOf.find(v.idx()); it != idOf.end()) t[size_t(k)] = it->second;
            else return Fail(why, "CGAL made a face on an unexpected vertex");
            ++k;
        }
        if (k != 3) return Fail(why, "CGAL made a face that is no triangle");
        out.faces.push_back(t);
    }
    return true;
}
