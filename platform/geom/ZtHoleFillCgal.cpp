#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Polygon_mesh_processing/fair.h>
#include <CGAL/Polygon_mesh_processing/refine.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>

#include "ZtHoleFillCgal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace {

// Exact predicates: the Delaunay search space of the triangulation walks for
// ever on nearly degenerate points with plain double predicates.
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point3 = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point3>;
using VertexIndex = SurfaceMesh::Vertex_index;
using FaceIndex = SurfaceMesh::Face_index;
using HalfedgeIndex = SurfaceMesh::Halfedge_index;
namespace PMP = CGAL::Polygon_mesh_processing;

// Rings of faces around the hole copied with it: the refinement reads the
// edge lengths at the hole, the fairing the neighbours of its border.
constexpr int kRings = 3;
// The bounds that keep the fill's time a function of the hole: steps of the
// triangulation's search, faces the refinement may make, vertices the fairing
// may solve for.
constexpr long long kMaxTriangulationSteps = 4'000'000;
constexpr double kMaxRefinedFaces = 200'000;
constexpr std::size_t kMaxFairedVertices = 30'000;

bool Fail(std::string* why, const char* text)
{
    if (why) *why = text;
    return false;
}

struct TooManySteps
{
};
struct Cancelled
{
};

// Counts the steps of the triangulation's search and stops it past the bound,
// or when the caller asks (every few thousand steps).
struct StepLimit : PMP::Hole_filling::Default_visitor
{
    long long* steps = nullptr;
    const std::function<bool()>* cancelled = nullptr;
    void quadratic_step() const { Count(); }
    void cubic_step() const { Count(); }
    void Count() const
    {
        if (++*steps > kMaxTriangulationSteps) throw TooManySteps();
        if ((*steps & 4095) == 0 && *cancelled && (*cancelled)()) throw Cancelled();
    }
};

double Area2(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c) { return ((b - a) * (c - a)).Magnitude(); }

// A face CGAL's fairing cannot weigh: no area against its longest edge (two
// corners at one place, or on one line).
bool IsDegenerate(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c)
{
    const double l = std::max({a.SquaredDistanceToPoint(b), b.SquaredDistanceToPoint(c), c.SquaredDistanceToPoint(a)});
    return !(Area2(a, b, c) > 1e-10 * l) || !(l > 0);
}

// The fill of the header, into `out`; false with the reason in `why`.
bool FillHole(const ZtMesh& mesh, const std::vector<int>& hole, bool fair, ZtCgalHoleFillResult& out,
              std::string* why, const std::function<bool()>& cancelled)
{
    out.newPoints.clear();
    out.faces.clear();
    if (hole.size() < 3) return Fail(why, "a hole of fewer than three vertices");
    for (int v : hole)
        if (!mesh.IsValidVtx(v) || !mesh.GetPos(v).IsFinite()) return Fail(why, "a hole vertex is not in the mesh");
    {
        std::vector<ZtPoint> at;
        for (int v : hole) at.push_back(mesh.GetPos(v));
        std::sort(at.begin(), at.end(), [](const ZtPoint& a, const ZtPoint& b) {
            return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
        });
        for (size_t i = 1; i < at.size(); ++i)
            if (at[i] == at[i - 1]) return Fail(why, "two vertices of the hole lie at one place");
    }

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
    for (int f : faces)
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        if (IsDegenerate(mesh.GetPos(t[0]), mesh.GetPos(t[1]), mesh.GetPos(t[2])))
            return Fail(why, "a face at the hole has no area (two vertices at one place)");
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

    // The density the refinement aims at: the mean edge length at the hole.
    double sigma = 0;
    int edges = 0;
    for (int v : hole)
        for (int e : mesh.GetVertexEdgeIds(v))
        {
            const auto ends = mesh.GetEdge(e).Get2VtxId();
            sigma += mesh.GetPos(ends[0]).DistanceToPoint(mesh.GetPos(ends[1]));
            ++edges;
        }
    sigma = edges ? sigma / edges : 0;
    if (!(sigma > 0) || !std::isfinite(sigma)) return Fail(why, "the hole has no size");

    std::vector<FaceIndex> newFaces;
    std::vector<VertexIndex> newVertices;
    try
    {
        long long steps = 0;
        StepLimit limit;
        limit.steps = &steps;
        limit.cancelled = &cancelled;
        PMP::triangulate_hole(sm, border, std::back_inserter(newFaces), PMP::parameters::visitor(limit));
        if (newFaces.empty()) return Fail(why, "CGAL found no triangulation of the hole");
        // Refining makes about a face per sigma^2 / 4 of the patch's area.
        double area = 0;
        for (FaceIndex f : newFaces)
        {
            std::array<Point3, 3> p;
            int k = 0;
            for (VertexIndex v : CGAL::vertices_around_face(sm.halfedge(f), sm))
                if (k < 3) p[size_t(k++)] = sm.point(v);
            area += 0.5 * Area2({p[0].x(), p[0].y(), p[0].z()}, {p[1].x(), p[1].y(), p[1].z()},
                                {p[2].x(), p[2].y(), p[2].z()});
        }
        if (!std::isfinite(area) || area / (0.25 * sigma * sigma) > kMaxRefinedFaces)
            return Fail(why, "the hole is too large for CGAL's refinement at the density around it");
        if (cancelled && cancelled()) throw Cancelled();
        std::vector<FaceIndex> refinedFaces;
        PMP::refine(sm, newFaces, std::back_inserter(refinedFaces), std::back_inserter(newVertices),
                    PMP::parameters::density_control_factor(std::sqrt(2.0)));
        newFaces.insert(newFaces.end(), refinedFaces.begin(), refinedFaces.end());
        if (fair)
        {
            if (cancelled && cancelled()) throw Cancelled();
            if (newVertices.size() > kMaxFairedVertices) return Fail(why, "the patch is too large for CGAL's fairing");
            if (!PMP::fair(sm, newVertices)) return Fail(why, "CGAL could not fair the patch");
        }
    }
    catch (const TooManySteps&)
    {
        return Fail(why, "the hole is too large for CGAL's triangulation");
    }
    catch (const Cancelled&)
    {
        return Fail(why, "cancelled");
    }
    catch (...)
    {
        return Fail(why, "CGAL gave up on the hole");
    }

    const int base = mesh.GetVertexCount();
    std::unordered_map<std::uint32_t, int> idOf;
    for (VertexIndex v : newVertices)
    {
        const Point3& p = sm.point(v);
        const ZtPoint q(CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z()));
        if (!q.IsFinite()) return Fail(why, "CGAL placed a vertex at no finite position");
        idOf[v.idx()] = base + int(out.newPoints.size());
        out.newPoints.push_back(q);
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

}  // namespace

ZtCgalHoleFillResult ZtCgalFillHole(const ZtMesh& mesh, const ZtCgalHoleFillOptions& options)
{
    ZtCgalHoleFillResult r;
    std::string why;
    if (!FillHole(mesh, options.hole, options.fair, r, &why, options.cancelled)) {
        r.newPoints.clear();
        r.faces.clear();
        r.status = ZtOpStatus::Failed;
        r.log = "CGAL hole fill: " + why;
        return r;
    }
    r.log = "CGAL hole fill: " + std::to_string(r.faces.size()) + " faces, " + std::to_string(r.newPoints.size()) +
            " new vertices";
    return r;
}
