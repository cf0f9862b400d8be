/*
 * Computes tooth-reference geometry from plain vertex data: a tooth frame and closed outline from
 * two side points, a fallback frame from the FACC and mid curve, and the surface paths that FACC
 * and mid curves are fitted to. MakeSideFrame builds the frame that both ToothSideCurve and
 * GetToothCutInfoByToothSide start from, so the outline and the cut info agree on axis, x, y and
 * margin. SurfacePath tries a plane section of the jaw first, then ZtShortestPath::ComputePath
 * between vertex ids, then the straight segment. MidCurve chains SurfacePath between consecutive
 * vertices and pins each kept vertex as a fixed point of the fitted spline.
 */
#include "ZtToothRefGeometry.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "ZtMeshTree.h"
#include "ZtShortestPath.h"

namespace ztgeom {

namespace {

// Exponent of the rounded rectangle; OutlinePoints puts its corners at c = 0.5^(1/2.5) ≈ 0.758,
// where c^2.5 + c^2.5 = 1.
constexpr double kSuperellipse = 2.5;
// How far a section piece may pass from the ends of a surface path and still
// join them (points inside a face lie up to an edge's length from every
// section point).
constexpr double kNearSection = 1.0;

// The first two side points; false unless they are at distinct positions.
bool SidePoints(const std::vector<ztgeom::RefVertex>& side, ztgeom::RefVertex& a, ztgeom::RefVertex& b)
{
    // Only the first two entries are read; coinciding positions would leave no A-to-B direction,
    // so such a side counts as unfixed.
    if (side.size() < 2 || PointsCoincide(side[0].pos, side[1].pos)) return false;
    a = side[0];
    b = side[1];
    return true;
}

// The tooth frame of a fixed side: M, the unit axis (rootward), the unit x
// (A to B across the axis), the unit buccal y, h, and the margin the side
// curve reaches beyond A and B.
struct SideFrame
{
    ZtPoint middle;
    ZtVector axis, x, y;
    double h = 0;
    double margin = 0;
};

bool MakeSideFrame(const std::vector<ztgeom::RefVertex>& side, const ZtPoint& archCentre, SideFrame& f)
{
    ztgeom::RefVertex a, b;
    if (!SidePoints(side, a, b)) return false;
    ZtVector u = b.pos - a.pos;
    if (!u.Normalize()) return false;
    ZtVector ra = a.dir, rb = b.dir;
    ra.Normalize();
    rb.Normalize();
    // The mean of the two unit rays with its part along A-to-B removed; it fails when the rays
    // cancel or both run along A-to-B.
    ZtVector axis = ra + rb;
    axis -= u * (axis % u);
    if (!axis.Normalize()) return false;
    f.axis = axis;
    f.middle = ScalePoint(a.pos + b.pos, 0.5);
    // A to B across the axis.
    ZtVector x = (b.pos - a.pos) - axis * ((b.pos - a.pos) % axis);
    f.h = x.Magnitude() / 2;
    if (!x.Normalize() || f.h <= 0) return false;
    // Example: A and B 10 apart give h = 5 and 0.4 * 10 = 4, so the margin is 2.2; 5 apart give
    // 0.4 * 5 = 2, so the margin is 2.
    f.margin = std::min(kSideMargin, kSideMarginRatio * 2 * f.h);
    f.x = x;
    ZtVector y = axis * x;
    ZtVector out = f.middle - archCentre;
    out -= axis * (out % axis);
    // y = axis x x is flipped when it points towards the arch centre (measured across the axis),
    // so the positive side is buccal.
    if (y % out < 0) y = -y;
    f.y = y.Normalized();
    return true;
}

// The eight points the side curve runs through, as (x, y) in units of h:
// A, corner, buccal, corner, B, corner, lingual, corner.
std::vector<std::pair<double, double>> OutlinePoints(double f0, double f1)
{
    const double c = std::pow(0.5, 1.0 / kSuperellipse);
    // Coordinates in units of the reach H; ToothSideCurve scales them, and f0 and f1 stretch only
    // the buccal and lingual halves.
    return {{-1, 0}, {-c, c * f0}, {0, f0}, {c, c * f0}, {1, 0}, {c, -c * f1}, {0, -f1}, {-c, -c * f1}};
}

double Dot(const ZtPoint& p, const ZtVector& v) { return p.ToVector() % v; }

}  // namespace

// ----- Tooth side -------------------------------------------------------------------------

bool HasToothSidePointFixed(const std::vector<ztgeom::RefVertex>& side)
{
    ztgeom::RefVertex a, b;
    return SidePoints(side, a, b);
}

std::unique_ptr<ZtBSplineCurve> ToothSideCurve(const std::vector<ztgeom::RefVertex>& side, double factor0, double factor1,
                                               const ZtPoint& archCentre)
{
    SideFrame f;
    if (!MakeSideFrame(side, archCentre, f)) return nullptr;
    // Factors below kMinSideFactor are raised to it, so the outline never collapses onto the A-B
    // line.
    const double f0 = std::max(factor0, kMinSideFactor), f1 = std::max(factor1, kMinSideFactor);
    std::vector<ZtPoint> pts;
    const double reach = f.h + f.margin;
    for (const auto& [x, y] : OutlinePoints(f0, f1)) pts.push_back(f.middle + f.x * (x * reach) + f.y * (y * reach));
    // The two ends are rebuilt from the clicked side points pushed outward by the margin, which
    // pins the curve to A and B themselves.
    pts[0] = side[0].pos - f.x * f.margin;
    pts[4] = side[1].pos + f.x * f.margin;
    return ZtBSplineCurve::CreateInterpolateCurve(pts, true);
}

bool GetToothCutInfoByToothSide(const ZtMesh& jaw, const std::vector<ztgeom::RefVertex>& side, double factor0,
                                double factor1, const ZtPoint& archCentre, ZtToothCutInfo& out)
{
    SideFrame f;
    if (!MakeSideFrame(side, archCentre, f)) return false;
    const auto curve = ToothSideCurve(side, factor0, factor1, archCentre);
    if (!curve) return false;

    ZtToothCutInfo info;
    info.axis = f.axis;
    info.side = f.y;
    // The centre: the hit of the axis line nearest to the middle.
    const ZtLine axisLine(f.middle, f.axis);
    std::vector<ZtPoint> hits;
    std::vector<int> faces;
    info.centre = f.middle;
    // Hits farther from the middle than 4h (two tooth widths) are ignored; with no closer hit the
    // centre stays at the middle.
    double best = 4 * f.h;
    if (ZtLineMeshHits(jaw, axisLine, hits, faces))
        for (const ZtPoint& p : hits) {
            const double d = p.DistanceToPoint(f.middle);
            if (d < best) {
                best = d;
                info.centre = p;
            }
        }
    std::vector<ZtPoint> samples;
    curve->GetSamplePoints(64, samples);
    // The size is the largest distance of 64 curve samples from the axis line, so it approximates
    // the true maximum.
    for (const ZtPoint& p : samples) info.size = std::max(info.size, axisLine.DistanceToPoint(p));
    out = info;
    return true;
}

bool GetToothCutInfoFromCurves(const std::vector<ztgeom::RefVertex>& facc, const std::vector<ZtPoint>& midCurve,
                               int midIndex, const ZtPoint& archCentre, ZtToothCutInfo& out)
{
    if (facc.size() < 2 || PointsCoincide(facc[0].pos, facc[1].pos) || midCurve.empty()) return false;
    ZtToothCutInfo info;
    // An in-range midIndex picks that point as the centre; otherwise the mean of all mid-curve
    // points is used.
    if (midIndex >= 0 && midIndex < int(midCurve.size())) {
        info.centre = midCurve[size_t(midIndex)];
    } else {
        ZtVector sum;
        for (const ZtPoint& p : midCurve) sum += p.ToVector();
        info.centre = ZtPoint(sum / double(midCurve.size()));
    }
    const ZtPoint& p0 = facc[0].pos;
    const ZtPoint& p1 = facc[1].pos;
    // The FACC end nearer the centre is taken as occlusal (the first end on a tie), so the axis
    // runs from it to the other end, rootward.
    const bool firstOcclusal = p0.DistanceToPoint(info.centre) <= p1.DistanceToPoint(info.centre);
    ZtVector axis = firstOcclusal ? p1 - p0 : p0 - p1;
    ZtVector chord = midCurve.back() - midCurve.front();
    // The chord's component is removed only when the chord is non-zero and the result stays
    // non-zero; otherwise the plain FACC direction is kept.
    if (chord.Normalize()) {
        ZtVector across = axis - chord * (axis % chord);
        if (!across.IsZero()) axis = across;
    }
    if (!axis.Normalize()) return false;
    info.axis = axis;
    ZtVector side = ScalePoint(p0 + p1, 0.5) - info.centre;
    side -= axis * (side % axis);
    // Falls back to the direction away from the arch centre when the FACC middle lies on the axis
    // line through the centre.
    if (!side.Normalize()) {
        side = info.centre - archCentre;
        side -= axis * (side % axis);
        if (!side.Normalize()) return false;
    }
    info.side = side;
    const double halfChord = midCurve.front().DistanceToPoint(midCurve.back()) / 2;
    // Example: a mid-curve chord of 8 and a FACC of length 10 give max(4, 5) = 5.
    info.size = std::max(halfChord, p0.DistanceToPoint(p1) / 2);
    out = info;
    return true;
}

bool GetToothCutInfo(const ZtMesh& jaw, const ZtToothRefData& ref, const ZtPoint& archCentre, ZtToothCutInfo& out)
{
    if (HasToothSidePointFixed(ref.side))
        return GetToothCutInfoByToothSide(jaw, ref.side, ref.sideFactor[0], ref.sideFactor[1], archCentre, out);
    return GetToothCutInfoFromCurves(ref.facc, ref.midCurve, ref.midIndex, archCentre, out);
}

// ----- Related vertices -----------------------------------------------------------------------

std::vector<int> GetRelatedVtxs(int midVertexId, const std::vector<int>& midCurveIds, const std::vector<int>& faccIds,
                                const std::vector<int>& featureIds)
{
    std::vector<int> out;
    std::set<int> seen;
    auto add = [&](int id) {
        // Negative ids and repeats are dropped, and the first occurrence keeps its place: mid 5,
        // curve {5, 7, -1}, FACC {7, 9} give {5, 7, 9}.
        if (id >= 0 && seen.insert(id).second) out.push_back(id);
    };
    add(midVertexId);
    for (int id : midCurveIds) add(id);
    for (int id : faccIds) add(id);
    for (int id : featureIds) add(id);
    return out;
}

std::vector<int> JawToToothIds(const std::vector<int>& jawIds, const std::map<int, int>& jawToTooth)
{
    std::vector<int> out;
    out.reserve(jawIds.size());
    for (int id : jawIds) {
        const auto it = jawToTooth.find(id);
        // -1 marks a missing vertex, so the output stays aligned index by index with jawIds.
        out.push_back(it == jawToTooth.end() ? -1 : it->second);
    }
    return out;
}

// ----- Surface paths and curves ------------------------------------------------------------------

bool SurfacePath(const ZtMesh& jaw, const ZtPoint& a, const ZtPoint& b, const ZtVector& ray, std::vector<ZtPoint>& path,
                 int aId, int bId)
{
    path.clear();
    ZtVector r = ray;
    // The normal is (b - a) x ray, so the plane holds a, b and the ray; it is zero when the ray
    // runs along a-b, which skips straight to the graph path.
    ZtVector normal = (b - a) * r;
    if (r.Normalize() && normal.Normalize()) {
        std::vector<ZtSectionLoop> loops;
        jaw.Intersect(ZtPlane(a, normal), loops);
        // The piece that passes nearest to both points (through them when they
        // lie on the surface: the plane holds them).
        struct Candidate
        {
            const ZtSectionLoop* loop;
            int ia, ib;
            double miss;
        };
        std::vector<Candidate> candidates;
        double leastMiss = kNearSection;
        for (const ZtSectionLoop& loop : loops) {
            // A closed loop repeats its first element at the end; that copy is not counted, so
            // indices wrap modulo n.
            const bool closed = loop.size() > 2 && loop.front().IsSameElement(loop.back());
            const int n = int(loop.size()) - (closed ? 1 : 0);
            int ia = -1, ib = -1;
            double da = 1e300, db = 1e300;
            for (int i = 0; i < n; ++i) {
                const double ea = loop[size_t(i)].GetPos().DistanceToPoint(a);
                const double eb = loop[size_t(i)].GetPos().DistanceToPoint(b);
                if (ea < da) {
                    da = ea;
                    ia = i;
                }
                if (eb < db) {
                    db = eb;
                    ib = i;
                }
            }
            const double miss = std::max(da, db);
            // A piece is skipped when both points are nearest the same section point or either
            // lies farther than kNearSection from it.
            if (ia < 0 || ia == ib || miss > kNearSection) continue;
            candidates.push_back({&loop, ia, ib, miss});
            leastMiss = std::min(leastMiss, miss);
        }
        double bestDepth = 0, bestLength = 0;
        for (const Candidate& c : candidates) {
            // Only pieces within 1e-9 of the least miss are followed further.
            if (c.miss > leastMiss + 1e-9) continue;
            const ZtSectionLoop& loop = *c.loop;
            const bool closed = loop.size() > 2 && loop.front().IsSameElement(loop.back());
            const int n = int(loop.size()) - (closed ? 1 : 0);
            for (int step : {1, -1}) {
                // An open piece is walked only in the direction that reaches ib from ia without
                // wrapping.
                if (!closed && (c.ib - c.ia) * step < 0) continue;
                std::vector<ZtPoint> arc{a};
                double depth = 0, length = 0;
                // The section points at ia and ib are left out and replaced by a and b, so the
                // path starts and ends exactly at them.
                for (int i = (c.ia + step + n) % n; i != c.ib; i = (i + step + n) % n) {
                    const ZtPoint& p = loop[size_t(i)].GetPos();
                    length += p.DistanceToPoint(arc.back());
                    depth += Dot(p, r);
                    arc.push_back(p);
                }
                length += b.DistanceToPoint(arc.back());
                arc.push_back(b);
                // The mean of p·r over interior points: lower means nearer a viewer looking along
                // r. With no interior point both directions get the same value, so length decides.
                depth = arc.size() > 2 ? depth / double(arc.size() - 2) : Dot(ScalePoint(a + b, 0.5), r);
                const bool better =
                    path.empty() || depth < bestDepth - 1e-9 || (depth <= bestDepth + 1e-9 && length < bestLength);
                if (better) {
                    path = std::move(arc);
                    bestDepth = depth;
                    bestLength = length;
                }
            }
        }
        if (!path.empty()) return true;
    }
    if (aId >= 0 && bId >= 0) {
        std::vector<int> ids;
        // At least two ids are required (a vertex to itself yields one); interior vertex positions
        // sit between the exact a and b.
        if (ZtShortestPath::ComputePath(jaw, aId, bId, ids) && ids.size() >= 2) {
            path.push_back(a);
            for (size_t i = 1; i + 1 < ids.size(); ++i) path.push_back(jaw.GetPos(ids[i]));
            path.push_back(b);
            return true;
        }
    }
    // Neither method worked: the straight segment is returned with false.
    path = {a, b};
    return false;
}

ZtVector FaccRay(const std::vector<ztgeom::RefVertex>& facc)
{
    ZtVector sum;
    // Each direction is normalised before summing, so all weigh the same whatever their stored
    // length.
    for (const ztgeom::RefVertex& v : facc) sum += v.dir.Normalized();
    sum.Normalize();
    return sum;
}

std::unique_ptr<ZtBSplineCurve> FaccCurve(const ZtMesh& jaw, const std::vector<ztgeom::RefVertex>& facc)
{
    if (facc.size() < 2 || PointsCoincide(facc[0].pos, facc[1].pos)) return nullptr;
    // Only the first two vertices count, both for the path and for the ray.
    const std::vector<ztgeom::RefVertex> ends(facc.begin(), facc.begin() + 2);
    std::vector<ZtPoint> path;
    SurfacePath(jaw, facc[0].pos, facc[1].pos, FaccRay(ends), path, facc[0].id, facc[1].id);
    return ZtBSplineCurve::CreateApproximateCurve(path, {}, false, kSurfaceCurveTolerance);
}

ZtVector MesialDirection(const ZtToothCutInfo& cutInfo, int fdi)
{
    const int quadrant = fdi / 10;
    // Quadrant is the tens digit: 36 gives 3, so axis x side; the other quadrants reverse the
    // product, mirroring the direction.
    const bool right = quadrant == 1 || quadrant == 3 || quadrant == 5 || quadrant == 7;
    ZtVector mesial = right ? cutInfo.axis * cutInfo.side : cutInfo.side * cutInfo.axis;
    if (!mesial.Normalize()) return ZtVector();
    return mesial;
}

ZtPlane GetMesialPlane(const std::vector<ztgeom::RefVertex>& facc, const ZtToothCutInfo& cutInfo, int fdi)
{
    const ZtVector mesial = MesialDirection(cutInfo, fdi);
    if (facc.size() >= 2 && !PointsCoincide(facc[0].pos, facc[1].pos)) {
        const std::vector<ztgeom::RefVertex> ends(facc.begin(), facc.begin() + 2);
        // chord x ray is normal to the plane holding the chord and the ray; it is flipped to agree
        // with the mesial direction when that exists.
        ZtVector n = (facc[1].pos - facc[0].pos) * FaccRay(ends);
        if (n.Normalize()) {
            if (!mesial.IsZero() && n % mesial < 0) n = -n;
            return ZtPlane(ScalePoint(facc[0].pos + facc[1].pos, 0.5), n);
        }
    }
    const ZtPoint through = facc.empty() ? cutInfo.centre : facc[0].pos;
    // Without a mesial direction the x axis serves as the normal.
    return ZtPlane(through, mesial.IsZero() ? ZtVector(1, 0, 0) : mesial);
}

std::unique_ptr<ZtBSplineCurve> MidCurve(const ZtMesh& jaw, const std::vector<int>& vertexIds)
{
    std::vector<int> ids;
    for (int id : vertexIds)
        if (jaw.IsValidVtx(id) && (ids.empty() || !PointsCoincide(jaw.GetPos(ids.back()), jaw.GetPos(id))))
            ids.push_back(id);
    if (ids.size() < 2) return nullptr;
    std::vector<ZtPoint> points{jaw.GetPos(ids[0])};
    std::vector<int> fixed{0};
    for (size_t k = 1; k < ids.size(); ++k) {
        // The negated sum of the two vertex normals looks onto the surface between them.
        const ZtVector ray = -(jaw.GetVertexNormal(ids[k - 1]) + jaw.GetVertexNormal(ids[k]));
        std::vector<ZtPoint> path;
        SurfacePath(jaw, jaw.GetPos(ids[k - 1]), jaw.GetPos(ids[k]), ray, path, ids[k - 1], ids[k]);
        // Each path starts with the previous vertex's point, already stored, so its first point is
        // skipped.
        points.insert(points.end(), path.begin() + 1, path.end());
        // Records where each kept vertex lands: paths of 4 and 3 points give points of sizes 4 and
        // 6 and fixed {0, 3, 5}.
        fixed.push_back(int(points.size()) - 1);
    }
    return ZtBSplineCurve::CreateApproximateCurve(points, fixed, false, kSurfaceCurveTolerance);
}

int CurveInsertIndex(const std::vector<ZtPoint>& ordered, const ZtPoint& p)
{
    const int n = int(ordered.size());
    if (n == 0) return 0;
    // A single point gets the new one after it.
    if (n == 1) return 1;
    // Growth of the polyline for each place: before the first, between k - 1
    // and k, after the last.
    int best = 0;
    double bestGrowth = p.DistanceToPoint(ordered.front());
    for (int k = 1; k < n; ++k) {
        // The extra length from inserting p between k - 1 and k; ties keep the earlier place.
        // Example: ordered (0,0),(10,0) and p (5,1) give about 0.2 between them against 5.1 at
        // either end, so index 1.
        const double g = p.DistanceToPoint(ordered[size_t(k - 1)]) + p.DistanceToPoint(ordered[size_t(k)]) -
                         ordered[size_t(k - 1)].DistanceToPoint(ordered[size_t(k)]);
        if (g < bestGrowth) {
            bestGrowth = g;
            best = k;
        }
    }
    if (p.DistanceToPoint(ordered.back()) < bestGrowth) best = n;
    return best;
}

}  // namespace ztgeom
