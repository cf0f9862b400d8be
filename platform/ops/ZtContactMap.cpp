/*
 * Measures each jaw's vertices against the other jaw's surface in both directions and collects,
 * per side, the faces whose corners lie on average within the reach. ZtContactMap checks its
 * inputs, builds each side's transform into the other's built geometry and calls MeasureSide once
 * per side with one shared bound. Each call fills its own side and adds to the shared measured
 * count. Within a side, the distances are searched in parallel, each task writing only its own
 * vertex's slot. Faces are then gathered serially in ascending order and coloured through
 * ZtContactColor.
 */
#include "ZtContactMap.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "internal/ZtParallel.h"

namespace {

ZtColor Mix(const ZtColor& a, const ZtColor& b, double t)
{
    // Rounds each channel to the nearest integer; t is expected in [0, 1], and the alpha is always
    // 100.
    auto lerp = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return ZtColor(lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), 100);
}

double TriangleArea(const ZtMesh& m, int f)
{
    const ZtTriangle& t = m.GetFaceVtx(f);
    const ZtPoint &a = m.GetPos(t[0]), &b = m.GetPos(t[1]), &c = m.GetPos(t[2]);
    // Half the magnitude of the product of two edge vectors, which gives the triangle's area.
    return 0.5 * ((b - a) * (c - a)).Magnitude();
}

// One side: the vertices of `self` (placed by selfPlace) against `other`.
void MeasureSide(const ZtJawSurface& self, const ZtMatrix& selfToOther, const ZtJawSurface& other, double bound,
                 double reach, ZtContactSide& out, int& measured)
{
    const ZtMesh& mesh = self.GetMesh();
    const int n = mesh.GetVertexCount();
    // Starts every vertex at the bound, so a vertex that is not searched, or that has no hit,
    // counts as far.
    std::vector<double> dist(static_cast<size_t>(n), bound);
    // Vertices outside the other's box grown by the bound cannot be near it.
    ZtBBox box = other.GetMesh().GetBBox();
    const ZtVector grow(bound, bound, bound);
    const ZtPoint lo = box.GetMin() - grow, hi = box.GetMax() + grow;
    std::vector<char> near(static_cast<size_t>(n), 0);
    std::vector<ZtPoint> moved(static_cast<size_t>(n));
    for (int v = 0; v < n; ++v) {
        // selfToOther takes self's built coordinates into the other's, so the box test and the
        // search both run in the other's frame.
        const ZtPoint p = selfToOther * mesh.GetPos(v);
        moved[size_t(v)] = p;
        near[size_t(v)] = p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
    }
    std::vector<int> ids;
    for (int v = 0; v < n; ++v)
        if (near[size_t(v)]) ids.push_back(v);
    // Only vertices inside the grown box are counted as measured.
    measured += int(ids.size());
    ztops::ParallelFor(int(ids.size()), [&](int k) {
        const int v = ids[size_t(k)];
        ZtJawSurface::Hit hit;
        // The hit distance is capped at the bound; without a hit the slot keeps the bound.
        if (other.Nearest(moved[size_t(v)], bound, hit)) dist[size_t(v)] = std::min(hit.distance, bound);
    });
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        // Far corners count at the bound, so one far corner usually excludes a face: with reach
        // 0.2 and bound 2, corners at 0.1, 0.1 and 2.0 average 0.73 and the face is left out.
        const double mean = (dist[size_t(t[0])] + dist[size_t(t[1])] + dist[size_t(t[2])]) / 3;
        if (mean > reach) continue;
        out.faces.push_back(f);
        out.area += TriangleArea(mesh, f);
        for (int v : t) {
            // A corner shared by several faces is written again with the same distance and colour.
            out.distances[v] = dist[size_t(v)];
            out.colors[v] = ZtContactColor(dist[size_t(v)], reach);
        }
    }
}

}  // namespace

ZtColor ZtContactColor(double d, double reach)
{
    static const ZtColor stops[5] = {ZtColor(255, 0, 0), ZtColor(255, 255, 0), ZtColor(0, 255, 0),
                                     ZtColor(0, 255, 255), ZtColor(0, 0, 255)};
    // A reach that is not positive or not finite, or a NaN distance, gives the far end of the ramp
    // (blue).
    if (!(reach > 0) || !std::isfinite(reach) || std::isnan(d)) return stops[4];
    // Maps [-reach, reach] onto [0, 4]: with reach 0.2 and d = 0.05, (0.25 / 0.4) * 4 = 2.5, which
    // mixes green and cyan halfway.
    const double t = std::clamp((d + reach) / (2 * reach), 0.0, 1.0) * 4;
    // At d >= reach, t is 4 and i is capped at 3, so Mix takes fraction 1 and returns pure blue.
    const int i = std::min(3, int(t));
    return Mix(stops[i], stops[i + 1], t - i);
}

ZtContactMapResult ZtContactMap(const ZtJawSurface& first, const ZtMatrix& firstPlace, const ZtJawSurface& second,
                                const ZtMatrix& secondPlace, const ZtContactMapOptions& options)
{
    ZtContactMapResult r;
    if (!first.IsBuilt() || !second.IsBuilt()) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "contact map: a jaw has no surface";
        return r;
    }
    if (!(options.reach > 0) || !std::isfinite(options.reach)) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "contact map: the reach must be positive";
        return r;
    }
    // Every entry of both placements must be finite before they are inverted.
    for (const ZtMatrix* m : {&firstPlace, &secondPlace})
        for (int i = 0; i < m->Rows(); ++i)
            for (int j = 0; j < m->Cols(); ++j)
                if (!std::isfinite(m->At(i, j))) {
                    r.status = ZtOpStatus::InvalidInput;
                    r.log = "contact map: a placement is not finite";
                    return r;
                }
    // At least 2 mm: a reach of 0.2 gives 2, and a reach of 1.5 gives 3.
    const double bound = std::max(2.0, 2 * options.reach);
    // Applies first's built coordinates to world, then world to second's built coordinates.
    const ZtMatrix firstToSecond = secondPlace.Inverted() * firstPlace;
    const ZtMatrix secondToFirst = firstPlace.Inverted() * secondPlace;
    MeasureSide(first, firstToSecond, second, bound, options.reach, r.sides[0], r.measured);
    MeasureSide(second, secondToFirst, first, bound, options.reach, r.sides[1], r.measured);
    r.area = r.sides[0].area + r.sides[1].area;
    std::ostringstream log;
    log.precision(4);
    log << std::fixed << "contact map: " << r.sides[0].faces.size() << " and " << r.sides[1].faces.size()
        << " faces within " << options.reach << " mm, " << r.area << " mm^2";
    r.log = log.str();
    return r;
}
