/*
 * Opens a gap in a mesh where a region joins two sides of a section plane. ZtSplitJaw works on a
 * copy: it removes the region's faces that straddle the plane and fills each hole the cut leaves
 * with a flat cap. It then pushes both sides apart along the plane normal with a falloff and
 * measures what is left between them with ZtFaceSetDistance. Only after every check has passed is
 * the copy written back through CopyGeometry, so each refusal leaves the caller's mesh as it was.
 * ZtSplitJawCommand holds the options and the last result, and passes them to ZtSplitJaw.
 */
#include "ZtSplitJaw.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "ZtFillHole.h"
#include "ZtVertexNeighbourhood.h"

namespace {

// A refusal carries only its status and log; the counts, distance and face sources keep their
// defaults.
ZtSplitJawResult Refuse(ZtOpStatus status, const std::string& why)
{
    ZtSplitJawResult r;
    r.status = status;
    r.log = "gap opening: " + why;
    return r;
}

// The point of triangle (a, b, c) nearest to p (Ericson, Real-Time Collision
// Detection, 5.1.5).
ZtPoint ClosestOnTriangle(const ZtPoint& p, const ZtPoint& a, const ZtPoint& b, const ZtPoint& c)
{
    // Tests the vertex and edge regions of the triangle in turn and returns as soon as p projects
    // into one; only a point over the interior reaches the barycentric blend at the end.
    const ZtVector ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab % ap, d2 = ac % ap;
    if (d1 <= 0 && d2 <= 0) return a;
    const ZtVector bp = p - b;
    const double d3 = ab % bp, d4 = ac % bp;
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const ZtVector cp = p - c;
    const double d5 = ab % cp, d6 = ac % cp;
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// A plain scan over the listed faces; infinity when the list is empty.
double PointToFaces(const ZtMesh& mesh, const ZtPoint& p, const std::vector<int>& faces)
{
    double best = std::numeric_limits<double>::infinity();
    for (int f : faces)
    {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        best = std::min(best, p.DistanceToPoint(ClosestOnTriangle(p, mesh.GetPos(t[0]), mesh.GetPos(t[1]),
                                                                  mesh.GetPos(t[2]))));
    }
    return best;
}

// The result is sorted with duplicates dropped, so a vertex shared by several faces appears once.
std::vector<int> VerticesOf(const ZtMesh& mesh, const std::vector<int>& faces)
{
    std::vector<int> v;
    for (int f : faces)
        for (int x : mesh.GetFaceVtx(f)) v.push_back(x);
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

}  // namespace

double ZtFaceSetDistance(const ZtMesh& mesh, const std::vector<int>& a, const std::vector<int>& b,
                         const ZtCancelCheck& cancelled)
{
    constexpr double kNone = std::numeric_limits<double>::infinity();
    double best = kNone;
    if (a.empty() || b.empty()) return best;
    // Both directions are needed: the nearest pair may be a vertex of either set against the
    // interior of a face of the other, and one direction alone would miss half of those cases.
    for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}})
        for (int v : VerticesOf(mesh, *from)) {
            if (ZtCancelled(cancelled)) return kNone;  // each vertex measures every face of the other side
            best = std::min(best, PointToFaces(mesh, mesh.GetPos(v), *to));
        }
    return best;
}

ZtSplitJawResult ZtSplitJaw(ZtMesh& mesh, const ZtSplitJawOptions& options)
{
    const ZtVector normal = options.plane.Normal();
    // The negated comparison also rejects a NaN length, and a normal that is not unit within 1e-6
    // counts as missing.
    if (!options.plane.IsValid() || !(std::fabs(normal.Magnitude() - 1.0) < 1e-6))
        return Refuse(ZtOpStatus::InvalidInput, "the section plane has no normal");
    // Written as !(x > 0) so that a NaN separation is refused too.
    if (!(options.separation > 0) || !std::isfinite(options.separation))
        return Refuse(ZtOpStatus::InvalidInput, "the separation is not above 0");
    if (options.region.empty()) return Refuse(ZtOpStatus::InvalidInput, "the region is empty");
    // Sorting here also makes across sorted, which the id shift and faceSource below rely on.
    std::vector<int> region = options.region;
    std::sort(region.begin(), region.end());
    region.erase(std::unique(region.begin(), region.end()), region.end());
    for (int f : region)
        if (!mesh.IsValidFace(f)) return Refuse(ZtOpStatus::InvalidInput, "a region face is not in the mesh");

    const ZtPlane& plane = options.plane;
    // A point exactly on the plane is negative, so a face needs a vertex strictly on each side to
    // count as across.
    auto positive = [&](const ZtPoint& p) { return plane.DistanceToPoint(p) > 0; };

    // Faces across the plane, and the reach of the region.
    std::vector<int> across, kept;
    for (int f : region)
    {
        bool pos = false, neg = false;
        for (int v : mesh.GetFaceVtx(f)) (positive(mesh.GetPos(v)) ? pos : neg) = true;
        (pos && neg ? across : kept).push_back(f);
    }
    if (across.empty()) return Refuse(ZtOpStatus::Failed, "the region does not reach across the plane");
    const std::vector<int> regionVertices = VerticesOf(mesh, region);
    double reach = 0;
    // reach, the largest distance of any region vertex from the plane, is the radius over which
    // the push fades to zero.
    for (int v : regionVertices) reach = std::max(reach, std::fabs(plane.DistanceToPoint(mesh.GetPos(v))));
    const std::unordered_set<int> inRegion(regionVertices.begin(), regionVertices.end());
    const std::vector<int> acrossVertices = VerticesOf(mesh, across);
    const std::unordered_set<int> cutVertices(acrossVertices.begin(), acrossVertices.end());

    const auto stopped = [&] { return ZtCancelled(options.cancelled); };
    if (stopped()) return Refuse(ZtOpStatus::Failed, "cancelled");
    // All edits go to this copy, so any early return leaves mesh untouched.
    ZtMesh work = mesh;
    work.RemoveFaces(across, false);
    // Face ids of the kept region faces after the removal.
    for (int& f : kept) f -= int(std::lower_bound(across.begin(), across.end(), f) - across.begin());

    // The holes the cut made: each inside the region and on one side.
    std::vector<std::vector<int>> holes, cuts;
    work.FindHoles(holes);
    int sides[2] = {0, 0};
    for (auto& h : holes)
    {
        // Holes with no vertex of a removed face were already in the mesh and are left alone.
        if (std::none_of(h.begin(), h.end(), [&](int v) { return cutVertices.count(v) > 0; })) continue;
        if (std::any_of(h.begin(), h.end(), [&](int v) { return !inRegion.count(v); }))
            return Refuse(ZtOpStatus::Failed, "the cut reaches beyond the region");
        const bool pos = positive(work.GetPos(h[0]));
        if (std::any_of(h.begin(), h.end(), [&](int v) { return positive(work.GetPos(v)) != pos; }))
            return Refuse(ZtOpStatus::Failed, "a hole of the cut lies on both sides of the plane");
        ++sides[pos ? 1 : 0];
        cuts.push_back(std::move(h));
    }
    if (sides[0] == 0 || sides[1] == 0)
        return Refuse(ZtOpStatus::Failed, "the cut does not separate two sides of the region");

    // Close each side.
    std::vector<int> sideFaces[2];
    // A kept face has no vertices strictly on both sides, so its first vertex decides the side.
    for (int f : kept)
    {
        const ZtTriangle& t = work.GetFaceVtx(f);
        sideFaces[positive(work.GetPos(t[0])) ? 1 : 0].push_back(f);
    }
    std::vector<std::pair<int, bool>> capVertices;  // new vertex, its side
    int facesAdded = 0, verticesAdded = 0;
    for (const auto& h : cuts)
    {
        const bool pos = positive(work.GetPos(h[0]));
        ZtFillHoleOptions fill;
        fill.hole = h;
        fill.kind = ZtHoleFillKind::Flat;
        fill.faceStyle = 0;
        fill.cancelled = options.cancelled;
        const ZtFillHoleResult r = ZtFillMeshHole(work, fill);
        if (stopped()) return Refuse(ZtOpStatus::Failed, "cancelled");
        if (!r.IsOk()) return Refuse(ZtOpStatus::Failed, "a side of the cut cannot be closed (" + r.log + ")");
        // The fill appends its faces from firstNewFace on, and they belong to the side of their
        // hole.
        for (int f = r.firstNewFace; f < work.GetFaceCount(); ++f) sideFaces[pos ? 1 : 0].push_back(f);
        // The new vertices are the last verticesAdded ids; their side is taken from the hole, not
        // from where they lie.
        for (int v = work.GetVertexCount() - r.verticesAdded; v < work.GetVertexCount(); ++v)
            capVertices.emplace_back(v, pos);
        facesAdded += r.facesAdded;
        verticesAdded += r.verticesAdded;
    }

    // Move the two sides apart.
    const double half = 0.5 * options.separation;
    auto shift = [&](const ZtPoint& p, bool pos) {
        const double d = std::fabs(plane.DistanceToPoint(p));
        // s = 1 - |d| / reach, and the move is half * s². E.g. separation 0.2, reach 1, d 0.5: s =
        // 0.5, so the vertex moves 0.1 * 0.25 = 0.025 mm, and a vertex on the plane moves the full
        // 0.1. With reach 0 every vertex moves the full half.
        const double s = reach > 0 ? std::max(0.0, 1.0 - d / reach) : 1.0;
        return p + normal * ((pos ? half : -half) * s * s);
    };
    std::vector<int> moved;
    for (int v : regionVertices)
    {
        // Vertices used only by the removed faces have no faces left and stay where they were.
        if (work.GetVertexFaceCount(v) == 0) continue;
        const ZtPoint p = work.GetPos(v);
        // Side from position, so an on-plane vertex moves to the negative side.
        work.SetVertex(v, shift(p, positive(p)));
        moved.push_back(v);
    }
    for (const auto& [v, pos] : capVertices)
    {
        work.SetVertex(v, shift(work.GetPos(v), pos));
        moved.push_back(v);
    }
    RecalculateFaceNormalsAround(&work, moved);

    ZtSplitJawResult r;
    // Measured after the move, between the kept and filled faces of each side.
    r.minDistance = ZtFaceSetDistance(work, sideFaces[0], sideFaces[1], options.cancelled);
    if (stopped()) return Refuse(ZtOpStatus::Failed, "cancelled");
    r.facesRemoved = int(across.size());
    r.facesAdded = facesAdded;
    r.verticesAdded = verticesAdded;
    // Where the faces came from: the faces left, in their order, then the fills.
    r.faceSource.reserve(size_t(work.GetFaceCount()));
    // Walks the original faces and the sorted across list together, so each face that survives
    // records its old id in order. The resize then marks the appended fills with -1.
    for (int f = 0, a = 0; f < mesh.GetFaceCount(); ++f)
    {
        if (a < int(across.size()) && across[size_t(a)] == f) ++a;
        else r.faceSource.push_back(f);
    }
    r.faceSource.resize(size_t(work.GetFaceCount()), -1);
    r.verticesMoved = true;
    // Commit point: nothing before this touched mesh.
    mesh.CopyGeometry(std::move(work));
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "gap opening: " << r.facesRemoved << " faces across the plane removed, " << cuts.size()
        << " holes closed with " << facesAdded << " faces, " << r.minDistance << " mm left between the sides";
    r.log = log.str();
    return r;
}

// The set arrives sorted and unique; separation keeps its default.
ZtSplitJawCommand::ZtSplitJawCommand(const ZtPlane& plane, const std::set<int>& regionFaces, ZtMesh* jaw)
    : m_jaw(jaw)
{
    m_options.plane = plane;
    m_options.region.assign(regionFaces.begin(), regionFaces.end());
}

bool ZtSplitJawCommand::Execute()
{
    if (!m_jaw)
    {
        m_result = {};
        m_result.status = ZtOpStatus::InvalidInput;
        m_result.log = "gap opening: no jaw";
        return false;
    }
    // Each Execute replaces the previous result, so GetMinDisAfterRepair reports only the last
    // run.
    m_result = ZtSplitJaw(*m_jaw, m_options);
    return m_result.IsOk();
}
