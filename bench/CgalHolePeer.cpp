/*
 * Holds two Surface_mesh copies of a mesh. m_base stays as made; m_work is changed by each Fill,
 * and Reset copies m_base back over it. Fill finds the border halfedge of edge a-b, runs
 * triangulate_refine_and_fair_hole on that hole and keeps the new faces in m_faces. FacesAdded and
 * Folds then read those faces in m_work. Without a Reset, each fill starts from the mesh the
 * previous one left.
 */
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>

#include "CgalHolePeer.h"

#include <iterator>
#include <set>
#include <vector>

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Point3 = Kernel::Point_3;
using Vector3 = Kernel::Vector_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
namespace PMP = CGAL::Polygon_mesh_processing;

class Peer : public CgalHolePeer
{
public:
    // m_base is declared before m_work, so it is already moved in when m_work is copied from it.
    explicit Peer(SurfaceMesh base) : m_base(std::move(base)), m_work(m_base) {}

    void Reset() override { m_work = m_base; }

    bool Fill(int a, int b) override
    {
        // Cleared first, so a fill that returns early reports no faces.
        m_faces.clear();
        const VertexIndex va(a), vb(b);
        auto h = m_work.halfedge(va, vb);
        // Either direction of a-b may be the border halfedge; when neither is, nothing in the mesh
        // is changed.
        if (h == SurfaceMesh::null_halfedge() || !m_work.is_border(h)) h = m_work.halfedge(vb, va);
        if (h == SurfaceMesh::null_halfedge() || !m_work.is_border(h)) return false;
        std::vector<VertexIndex> vertices;
        const bool faired = std::get<0>(PMP::triangulate_refine_and_fair_hole(
            m_work, h, std::back_inserter(m_faces), std::back_inserter(vertices)));
        return faired && !m_faces.empty();
    }

    int FacesAdded() const override { return int(m_faces.size()); }

    int Folds() const override
    {
        const std::set<FaceIndex> added(m_faces.begin(), m_faces.end());
        int folds = 0;
        for (FaceIndex f : m_faces)
            for (auto h : CGAL::halfedges_around_face(m_work.halfedge(f), m_work))
            {
                const FaceIndex g = m_work.face(m_work.opposite(h));
                // A null or non-added neighbour is the old mesh or a border. f < g counts each
                // shared edge once.
                if (g == SurfaceMesh::null_face() || !added.count(g) || !(f < g)) continue;
                // Neighbours facing against each other have normals with a negative dot product;
                // for example, (0,0,1)·(0,0,-1) = -1 counts a fold.
                if (Normal(f) * Normal(g) < 0) ++folds;
            }
        return folds;
    }

private:
    Vector3 Normal(FaceIndex f) const
    {
        auto h = m_work.halfedge(f);
        const Point3& p = m_work.point(m_work.source(h));
        const Point3& q = m_work.point(m_work.target(h));
        const Point3& r = m_work.point(m_work.target(m_work.next(h)));
        // Left unnormalized, because Folds reads only its sign.
        return CGAL::cross_product(q - p, r - p);
    }

    SurfaceMesh m_base, m_work;
    std::vector<FaceIndex> m_faces;
};

}  // namespace

std::unique_ptr<CgalHolePeer> CgalHolePeer::Make(const ZtMesh& mesh)
{
    SurfaceMesh sm;
    for (const ZtPoint& p : mesh.GetPositions()) sm.add_vertex(Point3(p.x, p.y, p.z));
    for (const ZtTriangle& t : mesh.GetTriangles())
        if (sm.add_face(VertexIndex(t[0]), VertexIndex(t[1]), VertexIndex(t[2])) == SurfaceMesh::null_face())
            return nullptr;
    return std::make_unique<Peer>(std::move(sm));
}
