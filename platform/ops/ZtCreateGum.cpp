/*
 * Builds a closed gum mesh in two stages. ZtPrecomputeGum carries the border points into the jaw
 * frame and lays a smoothed, evenly spaced arch through their centres. At each station it measures
 * the outer and inner offsets and a top profile from the nearby border points. ZtSolveGum sweeps
 * one closed cross-section per station down to a base, resamples the sections to a common count,
 * joins neighbours with two triangles per step, caps both ends, orients the faces outward and
 * checks the result before replacing the target mesh. Limits on arch length, stations and points
 * are checked before the large allocations.
 */
#include "ZtCreateGum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "ZtModelEntities.h"
#include "ZtOpChecks.h"
#include "ZtToothGeometry.h"

namespace {

// A failure result whose log is prefixed "gum: "; it carries no stations and no changes.
ZtCreateGumResult Refuse(ZtOpStatus status, const std::string& why)
{
    ZtCreateGumResult r;
    r.status = status;
    r.log = "gum: " + why;
    return r;
}

// Into the frame: (x, y) in its plane, z along its Z.
ZtPoint ToLocal(const ZtFrame& f, const ZtPoint& p)
{
    // Projections of the offset onto the frame's three axes, in the order x, y, z.
    const ZtVector d = p - f.GetOrigin();
    return {d % f.DirX(), d % f.DirY(), d % f.DirZ()};
}
ZtPoint ToWorld(const ZtFrame& f, double x, double y, double z)
{
    // Reverses ToLocal when the frame's axes are unit and mutually perpendicular.
    return f.GetOrigin() + f.DirX() * x + f.DirY() * y + f.DirZ() * z;
}

// The longest arch: a jaw's is some 150 mm; teeth farther apart than 400 mm
// are no jaw's (a border point far away), and a gum along them would take
// memory without end.
constexpr double kMostArchLength = 400;
// Stations along the arch at most: that arch at the finest spacing.
constexpr int kMostStations = 8000;
// Points of the gum at most (a gum of 0.5 mm rows has some 60,000).
constexpr double kMostPoints = 1e6;

// Equal steps along a polyline; empty when the line is too long for the step.
std::vector<ZtPoint> Resample(const std::vector<ZtPoint>& line, double step)
{
    // Cumulative arc length, with at[i] the distance along the line up to point i.
    std::vector<double> at{0};
    for (size_t i = 1; i < line.size(); ++i) at.push_back(at.back() + line[i].DistanceToPoint(line[i - 1]));
    const double total = at.back();
    const int steps = ZtStepCount(total, step, kMostStations);
    // A negative count from ZtStepCount is taken as too many steps, and the caller refuses on the
    // empty result.
    if (steps < 0) return {};
    // Keeps at least the two ends; for example, 3 points on a line of length 10 fall at s = 0, 5
    // and 10.
    const int n = std::max(2, steps + 1);
    std::vector<ZtPoint> out;
    size_t seg = 1;
    for (int k = 0; k < n; ++k) {
        const double s = total * k / (n - 1);
        while (seg + 1 < line.size() && at[seg] < s) ++seg;
        const double len = at[seg] - at[seg - 1];
        // A zero-length segment gives t = 0, which avoids dividing by zero.
        const double t = len > 0 ? std::clamp((s - at[seg - 1]) / len, 0.0, 1.0) : 0.0;
        out.push_back(line[seg - 1] + (line[seg] - line[seg - 1]) * t);
    }
    return out;
}

void SmoothValues(std::vector<double>& v, int passes)
{
    for (int p = 0; p < passes; ++p) {
        std::vector<double> n = v;
        // The end values are kept fixed; for example, one pass turns [0, 0, 4, 0, 0] into [0, 1,
        // 2, 1, 0].
        for (size_t i = 1; i + 1 < v.size(); ++i) n[i] = 0.25 * v[i - 1] + 0.5 * v[i] + 0.25 * v[i + 1];
        v.swap(n);
    }
}

// Fills stations without a measure from their nearest measured neighbours.
bool FillGaps(std::vector<double>& v, const std::vector<char>& has)
{
    const int n = int(v.size());
    int last = -1;
    for (int i = 0; i < n; ++i) {
        if (!has[size_t(i)]) continue;
        // Stations before the first measured one copy it; gaps between two measured stations are
        // filled linearly, so values 1 at station 2 and 4 at station 5 give 2 and 3 at stations 3
        // and 4; trailing stations copy the last measured value.
        if (last < 0)
            for (int k = 0; k < i; ++k) v[size_t(k)] = v[size_t(i)];
        else
            for (int k = last + 1; k < i; ++k)
                v[size_t(k)] = v[size_t(last)] + (v[size_t(i)] - v[size_t(last)]) * double(k - last) / (i - last);
        last = i;
    }
    if (last < 0) return false;
    for (int k = last + 1; k < n; ++k) v[size_t(k)] = v[size_t(last)];
    return true;
}

}  // namespace

ZtCreateGumResult ZtPrecomputeGum(const ZtCreateGumOptions& o, ZtGumPrecompute& pre)
{
    if (!o.jawFrame.IsValid()) return Refuse(ZtOpStatus::InvalidInput, "the jaw frame is not set");
    // The negated test also rejects a NaN spacing.
    if (!(o.spacing > 0.05)) return Refuse(ZtOpStatus::InvalidInput, "spacing too small");
    std::vector<std::vector<ZtPoint>> borders;
    // Borders with fewer than three points are skipped rather than refused.
    for (const auto& b : o.borders)
        if (b.size() >= 3) {
            std::vector<ZtPoint> local;
            for (const auto& p : b) {
                local.push_back(ToLocal(o.jawFrame, p));
                if (!local.back().IsFinite()) return Refuse(ZtOpStatus::InvalidInput, "a border point is not a finite point");
            }
            borders.push_back(std::move(local));
        }
    if (borders.size() < 2) return Refuse(ZtOpStatus::InvalidInput, "fewer than two teeth with borders");

    // The arch through the border centres, reaching half a tooth beyond the ends.
    std::vector<ZtPoint> centres;
    for (const auto& b : borders) {
        ZtPoint c = ZtMeanPoint(b);
        // Flattened onto the frame's plane, so the arch has z = 0 and heights come only from the
        // border points.
        c.z = 0;
        centres.push_back(c);
    }
    // Pushes an end outward along its last direction by the farthest projection of its own border,
    // and by at least the spacing.
    auto extend = [&](const ZtPoint& end, const ZtPoint& before, const std::vector<ZtPoint>& border) {
        ZtVector d = end - before;
        d.z = 0;
        // When two centres coincide there is no direction, and the end stays where it is.
        if (!d.Normalize()) return end;
        double reach = 0;
        for (const auto& p : border) reach = std::max(reach, (p - end) % d);
        return end + d * std::max(reach, o.spacing);
    };
    std::vector<ZtPoint> arch;
    arch.push_back(extend(centres.front(), centres[1], borders.front()));
    arch.insert(arch.end(), centres.begin(), centres.end());
    arch.push_back(extend(centres.back(), centres[centres.size() - 2], borders.back()));
    double length = 0;
    for (size_t i = 1; i < arch.size(); ++i) length += arch[i].DistanceToPoint(arch[i - 1]);
    // The negated test also catches a NaN length.
    if (!(length <= kMostArchLength)) return Refuse(ZtOpStatus::InvalidInput, "the teeth lie farther apart than a jaw's");
    arch = Resample(arch, o.spacing);
    if (arch.empty()) return Refuse(ZtOpStatus::InvalidInput, "the teeth lie farther apart than a jaw's");
    // Twenty passes of 1/4, 1/2, 1/4 smoothing with the ends fixed; the second Resample restores
    // even spacing, which the smoothing disturbs.
    for (int p = 0; p < 20; ++p) {
        std::vector<ZtPoint> n = arch;
        for (size_t i = 1; i + 1 < arch.size(); ++i) n[i] = (arch[i - 1] + arch[i] * 2.0 + arch[i + 1]) / 4.0;
        arch.swap(n);
    }
    arch = Resample(arch, o.spacing);
    if (arch.empty()) return Refuse(ZtOpStatus::InvalidInput, "the teeth lie farther apart than a jaw's");
    const int n = int(arch.size());

    // Outward normals, one side for the whole arch: away from the arch's
    // centre at its middle station.
    std::vector<ZtVector> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ZtVector t = arch[size_t(std::min(i + 1, n - 1))] - arch[size_t(std::max(i - 1, 0))];
        t.z = 0;
        t.Normalize();
        // The tangent turned a quarter turn in the plane.
        out[size_t(i)] = ZtVector(t.y, -t.x, 0);
    }
    const ZtPoint middle = ZtMeanPoint(arch);
    // A single flip for the whole arch, so that all normals face the same side.
    if ((arch[size_t(n / 2)] - middle) % out[size_t(n / 2)] < 0)
        for (auto& v : out) v = -v;

    // Per station: the border points in its slab, outermost and innermost.
    const double slab = std::max(o.spacing, 1.0);
    constexpr double kReach = 12.0;  // millimetres across the arch; the arch is far wider
    std::vector<double> outer(size_t(n), 0), inner(size_t(n), 0), outerTop(size_t(n), 0), innerTop(size_t(n), 0);
    std::vector<char> has(size_t(n), 0);
    double deepest = -1e300;
    // Each station scans every border point, so the cost grows with stations times points.
    for (int i = 0; i < n; ++i) {
        if (ZtCancelled(o.cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
        ZtVector t(-out[size_t(i)].y, out[size_t(i)].x, 0);
        double hi = -1e300, lo = 1e300;
        for (const auto& b : borders)
            for (const auto& p : b) {
                ZtVector d = p - arch[size_t(i)];
                d.z = 0;
                const double s = d % out[size_t(i)];
                // Only the teeth at this station: not those across the arch.
                if (std::abs(d % t) > slab || std::abs(s) > kReach) continue;
                if (s > hi) {
                    hi = s;
                    // Keeps the heights of the outermost and innermost points alongside their
                    // offsets.
                    outerTop[size_t(i)] = p.z;
                }
                if (s < lo) {
                    lo = s;
                    innerTop[size_t(i)] = p.z;
                }
            }
        // Needs two different offsets; a station with one point or none is left for FillGaps.
        if (hi > lo) {
            has[size_t(i)] = 1;
            outer[size_t(i)] = hi;
            inner[size_t(i)] = lo;
        }
    }
    for (const auto& b : borders)
        for (const auto& p : b) deepest = std::max(deepest, p.z);
    // All four vectors share one `has`, so either all of them fill or all of them fail.
    if (!FillGaps(outer, has) || !FillGaps(inner, has) || !FillGaps(outerTop, has) || !FillGaps(innerTop, has))
        return Refuse(ZtOpStatus::Failed, "no border point near the arch");
    for (auto* v : {&outer, &inner, &outerTop, &innerTop}) SmoothValues(*v, 8);
    // The gum keeps some width everywhere.
    for (int i = 0; i < n; ++i) {
        // Guarantees a width of at least 1 mm, with outer >= 0.5 and inner <= -0.5.
        outer[size_t(i)] = std::max(outer[size_t(i)], 0.5);
        inner[size_t(i)] = std::min(inner[size_t(i)], -0.5);
    }
    // The top's profile: the most crownward border point in each step across,
    // the steps between measured ones filled in straight lines.
    constexpr int kSteps = ZtGumPrecompute::kTopSamples;
    std::vector<std::vector<double>> bins(kSteps + 1, std::vector<double>(static_cast<size_t>(n), 0.0));
    std::vector<std::vector<char>> binHas(kSteps + 1, std::vector<char>(static_cast<size_t>(n), 0));
    for (int i = 0; i < n; ++i) {
        if (ZtCancelled(o.cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
        const ZtVector t(-out[size_t(i)].y, out[size_t(i)].x, 0);
        const double lo = inner[size_t(i)], hi = outer[size_t(i)];
        std::vector<double> h(kSteps + 1, 1e300);
        for (const auto& b : borders)
            for (const auto& p : b) {
                ZtVector d = p - arch[size_t(i)];
                d.z = 0;
                const double s = d % out[size_t(i)];
                // Takes a window one spacing wide along the arch and one spacing beyond each edge
                // across it.
                if (std::abs(d % t) > o.spacing || s < lo - o.spacing || s > hi + o.spacing) continue;
                // The step index across the width: with lo = -3, hi = 5 and s = 1, (4 / 8) * 24 =
                // 12. hi - lo is at least 1, so this never divides by zero.
                const int k = std::clamp(int(std::lround((s - lo) / (hi - lo) * kSteps)), 0, kSteps);
                // The smallest z is the most crownward height within the step.
                h[size_t(k)] = std::min(h[size_t(k)], p.z);
            }
        // After FillGaps these heights are finite, so steps 0 and kSteps are always measured and
        // the interpolation below covers every step.
        h[0] = std::min(h[0], innerTop[size_t(i)]);
        h[kSteps] = std::min(h[kSteps], outerTop[size_t(i)]);
        for (int k = 0; k <= kSteps; ++k) {
            // 1e300 marks a step with no point.
            if (h[size_t(k)] > 1e299) continue;
            bins[size_t(k)][size_t(i)] = h[size_t(k)];
            binHas[size_t(k)][size_t(i)] = 1;
        }
    }
    // Per station, the steps between measured ones in straight lines.
    std::vector<std::vector<double>> top(static_cast<size_t>(n), std::vector<double>(kSteps + 1, 0.0));
    for (int i = 0; i < n; ++i) {
        int last = 0;
        for (int k = 1; k <= kSteps; ++k) {
            if (!binHas[size_t(k)][size_t(i)]) continue;
            for (int q = last + 1; q < k; ++q)
                bins[size_t(q)][size_t(i)] = bins[size_t(last)][size_t(i)] +
                                             (bins[size_t(k)][size_t(i)] - bins[size_t(last)][size_t(i)]) * double(q - last) / (k - last);
            last = k;
        }
    }
    // Each step is smoothed once along the arch, then transposed into top[station][step].
    for (int k = 0; k <= kSteps; ++k) {
        SmoothValues(bins[size_t(k)], 1);
        for (int i = 0; i < n; ++i) top[size_t(i)][size_t(k)] = bins[size_t(k)][size_t(i)];
    }
    // `pre` is written only here, so a refusal leaves it as it was.
    pre.frame = o.jawFrame;
    pre.arch = std::move(arch);
    pre.outward = std::move(out);
    pre.outer = std::move(outer);
    pre.inner = std::move(inner);
    pre.top = std::move(top);
    pre.deepest = deepest;
    pre.spacing = o.spacing;
    ZtCreateGumResult r;
    r.stations = n;
    return r;
}

ZtCreateGumResult ZtSolveGum(const ZtGumPrecompute& pre, double baseHeight, double isoFactor, ZtMesh& gum,
                             const ZtCancelCheck& cancelled)
{
    if (!(baseHeight > 0 && baseHeight <= 50)) return Refuse(ZtOpStatus::InvalidInput, "base height out of (0, 50]");
    if (!(isoFactor >= 1 && isoFactor <= 2)) return Refuse(ZtOpStatus::InvalidInput, "factor out of [1, 2]");
    const int n = int(pre.arch.size());
    if (n < 2) return Refuse(ZtOpStatus::InvalidInput, "nothing precomputed");
    // Z is rootward, so the base lies baseHeight beyond the deepest border point.
    const double base = pre.deepest + baseHeight;
    // The cross-section, the same number of points at every station: the outer
    // wall from its top down to the base, the base inwards, the inner wall up,
    // the top back outwards (under the teeth).
    if (!(pre.spacing > 0.05) || pre.outer.size() != size_t(n) || pre.inner.size() != size_t(n) || pre.top.size() != size_t(n))
        return Refuse(ZtOpStatus::InvalidInput, "nothing precomputed");
    // At least two rows; a negative count from ZtStepCount also yields 2.
    const int wallRows = std::max(2, ZtStepCount(baseHeight, pre.spacing, 1000));
    // Refuses a station whose width needs too many half-spacing steps, and any station with a
    // non-finite offset.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pre.outer[size_t(i)]) || !std::isfinite(pre.inner[size_t(i)]) ||
            ZtStepCount(pre.outer[size_t(i)] - pre.inner[size_t(i)], pre.spacing / 2, 100000) < 0)
            return Refuse(ZtOpStatus::InvalidInput, "the gum is wider than a jaw's");
    auto sectionAt = [&](int i, std::vector<ZtPoint>& ring) {
        ring.clear();
        const double o = pre.outer[size_t(i)], in = pre.inner[size_t(i)];
        const auto& profile = pre.top[size_t(i)];
        const int steps = int(profile.size()) - 1;
        auto topAt = [&](double t) {
            const double x = std::clamp(t, 0.0, 1.0) * steps;
            const int k = std::min(int(x), steps - 1);
            // Interpolates the profile linearly and caps it at halfway to the base: with deepest 3
            // and baseHeight 8, the base is at 11 and the top never goes below 7.
            return std::min(profile[size_t(k)] + (profile[size_t(k + 1)] - profile[size_t(k)]) * (x - k), base - 0.5 * baseHeight);
        };
        const double ot = topAt(1.0), it = topAt(0.0);
        const double mid = 0.5 * (o + in);
        // Widens the base about the middle: with o = 4, in = -2 and factor 1.5, the middle is 1,
        // ob is 5.5 and ib is -3.5.
        const double ob = mid + (o - mid) * isoFactor, ib = mid + (in - mid) * isoFactor;
        auto add = [&](double s, double h) {
            const ZtPoint p = pre.arch[size_t(i)] + pre.outward[size_t(i)] * s;
            ring.push_back(ToWorld(pre.frame, p.x, p.y, h));
        };
        // t runs from 0 up to, but not including, 1, so each wall stops short of the next part's
        // first point and no corner is repeated.
        for (int k = 0; k < wallRows; ++k) {
            const double t = double(k) / wallRows;
            // A gentle bulge keeps the wall round, as gum is.
            add(o + (ob - o) * t + 0.3 * std::sin(std::numbers::pi * t), ot + (base - ot) * t);
        }
        // The base runs from ob towards ib, stopping short of ib, where the inner wall begins.
        const int across = std::max(2, int(std::ceil(std::abs(ob - ib) / pre.spacing)));
        for (int k = 0; k < across; ++k) add(ob + (ib - ob) * double(k) / across, base);
        for (int k = 0; k < wallRows; ++k) {
            const double t = double(k) / wallRows;
            add(ib + (in - ib) * t - 0.3 * std::sin(std::numbers::pi * t), base + (it - base) * t);
        }
        const int top = std::max(2, int(std::ceil(std::abs(o - in) / pre.spacing)));
        for (int k = 0; k < top; ++k) {
            const double t = double(k) / top;
            add(in + (o - in) * t, topAt(t));
        }
    };
    // The largest section, counted before any is made.
    {
        double most = 0;
        for (int i = 0; i < n; ++i) {
            const double width = std::abs(pre.outer[size_t(i)] - pre.inner[size_t(i)]);
            // An upper estimate of a section's point count, checked against the limit before any
            // section is built.
            most = std::max(most, 2.0 * wallRows + 4 + width * (1 + isoFactor) / pre.spacing);
        }
        if (most * n > kMostPoints) return Refuse(ZtOpStatus::InvalidInput, "the gum would be larger than a jaw's");
    }
    std::vector<ZtPoint> ring;
    std::vector<ZtPoint> positions;
    std::vector<ZtTriangle> faces;
    size_t m = 0;
    std::vector<std::vector<ZtPoint>> rings(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (ZtCancelled(cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
        sectionAt(i, ring);
        rings[size_t(i)] = ring;
    }
    // Sections of different sizes are resampled to the largest count.
    for (const auto& r : rings) m = std::max(m, r.size());
    // Checks again with the actual largest count.
    if (double(m) * n > kMostPoints) return Refuse(ZtOpStatus::InvalidInput, "the gum would be larger than a jaw's");
    for (auto& r : rings) {
        if (r.size() == m) continue;
        // Closes the section by repeating its first point, so the arc length includes the closing
        // edge; the m samples keep the start point and exclude the repeated end.
        std::vector<ZtPoint> closed = r;
        closed.push_back(r.front());
        // Even steps along the closed section.
        std::vector<double> at{0};
        for (size_t k = 1; k < closed.size(); ++k) at.push_back(at.back() + closed[k].DistanceToPoint(closed[k - 1]));
        std::vector<ZtPoint> even;
        size_t seg = 1;
        for (size_t k = 0; k < m; ++k) {
            const double want = at.back() * double(k) / double(m);
            while (seg + 1 < closed.size() && at[seg] < want) ++seg;
            const double len = at[seg] - at[seg - 1];
            const double t = len > 0 ? std::clamp((want - at[seg - 1]) / len, 0.0, 1.0) : 0.0;
            even.push_back(closed[seg - 1] + (closed[seg] - closed[seg - 1]) * t);
        }
        r = std::move(even);
    }
    for (const auto& r : rings) positions.insert(positions.end(), r.begin(), r.end());
    // Takes k modulo m, which joins the last point of a section to its first.
    auto id = [&](int i, size_t k) { return int(size_t(i) * m + k % m); };
    for (int i = 0; i + 1 < n; ++i) {
        if (ZtCancelled(cancelled)) return Refuse(ZtOpStatus::Failed, "cancelled");
        for (size_t k = 0; k < m; ++k) {
            // Two triangles for each step between section i and section i + 1.
            faces.push_back({id(i, k), id(i + 1, k), id(i + 1, k + 1)});
            faces.push_back({id(i, k), id(i + 1, k + 1), id(i, k + 1)});
        }
    }
    // The two ends closed by fans about their section's centre.
    for (int end : {0, n - 1}) {
        // The centre is added after all the section points, and each end gets opposite winding, so
        // the two caps face away from each other.
        const int c = int(positions.size());
        positions.push_back(ZtMeanPoint(rings[size_t(end)]));
        for (size_t k = 0; k < m; ++k)
            faces.push_back(end == 0 ? ZtTriangle{c, id(end, k), id(end, k + 1)} : ZtTriangle{c, id(end, k + 1), id(end, k)});
    }
    // Outward faces: a positive volume.
    double volume = 0;
    for (const auto& f : faces) {
        const ZtVector a = positions[size_t(f[0])] - ZtPoint(), b = positions[size_t(f[1])] - ZtPoint(),
                       c = positions[size_t(f[2])] - ZtPoint();
        // The sum of triple products is six times the signed volume; a negative sum flips every
        // face.
        volume += a % (b * c);
    }
    if (volume < 0)
        for (auto& f : faces) std::swap(f[1], f[2]);
    ZtMesh built;
    // `gum` stays untouched until CopyGeometry, so a failed build or a failed ZtCheckGrown leaves
    // it as it was.
    if (!built.SetGeometry(std::move(positions), std::move(faces))) return Refuse(ZtOpStatus::Failed, "the swept surface is not a mesh");
    std::string why;
    if (!ZtCheckGrown(built, 0, why)) return Refuse(ZtOpStatus::Failed, why);
    gum.CopyGeometry(std::move(built));
    ZtCreateGumResult r;
    r.stations = n;
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "gum: " << n << " stations of " << m << " points, base " << baseHeight << " mm, factor " << isoFactor;
    r.log = log.str();
    return r;
}

ZtCreateGumResult ZtCreateGum(ZtMesh& gum, const ZtCreateGumOptions& options)
{
    // Repeats ZtSolveGum's range checks so that bad options are refused before the teeth are
    // measured.
    if (!(options.baseHeight > 0 && options.baseHeight <= 50)) return Refuse(ZtOpStatus::InvalidInput, "base height out of (0, 50]");
    if (!(options.isoFactor >= 1 && options.isoFactor <= 2)) return Refuse(ZtOpStatus::InvalidInput, "factor out of [1, 2]");
    ZtGumPrecompute pre;
    ZtCreateGumResult r = ZtPrecomputeGum(options, pre);
    if (!r.IsOk()) return r;
    return ZtSolveGum(pre, options.baseHeight, options.isoFactor, gum, options.cancelled);
}

ZtCreateGumOptions ZtGumOptionsOfTeeth(const ZtFrame& jawFrame, const std::vector<ZtTooth*>& teeth)
{
    ZtCreateGumOptions o;
    ZtVector rootward;
    for (ZtTooth* t : teeth) {
        if (!t) continue;
        // The crown's border as the tooth keeps it (a tooth with a root has no
        // open edge left); the longest boundary loop when it keeps none.
        std::vector<int> loop = t->GetToothBorder();
        // Falls back to the boundary loop when the kept border is empty or names any invalid
        // vertex.
        if (loop.empty() || std::any_of(loop.begin(), loop.end(), [&](int v) { return !t->IsValidVtx(v); }))
            loop = ZtOrientedBorderLoop(*t, {});
        std::vector<ZtPoint> pts;
        for (int v : loop) pts.push_back(t->GetPos(v));
        // Adds a unit vector from the centroid of the crown faces to the centroid of the border; a
        // tooth with fewer than three points still adds its border, which precompute then skips.
        if (pts.size() >= 3) rootward += (ZtMeanPoint(pts) - ZtMeanPoint(ZtStylePoints(*t, FACE_STYLE_CROWN))).Normalized();
        o.borders.push_back(std::move(pts));
    }
    o.jawFrame = jawFrame;
    if (!o.jawFrame.IsValid()) {
        // A frame from the teeth: Z rootward, X along the line of the two ends.
        ZtFrame f;
        if (rootward.Normalize() && o.borders.size() >= 2) {
            ZtVector x = ZtMeanPoint(o.borders.back()) - ZtMeanPoint(o.borders.front());
            // Removes the rootward component, so x lies in the plane perpendicular to rootward.
            x -= rootward * (x % rootward);
            std::vector<ZtPoint> all;
            for (const auto& b : o.borders) all.insert(all.end(), b.begin(), b.end());
            f.SetOrigin(ZtMeanPoint(all));
            // If any step fails, the frame stays invalid and ZtPrecomputeGum refuses it.
            if (x.Normalize() && f.SetFrame(x, rootward * x)) o.jawFrame = f;
        }
    }
    return o;
}

bool ZtCreateGumCommand::Execute()
{
    // The options are rebuilt from the teeth on every run, and m_mesh is replaced only when the
    // gum succeeds.
    ZtCreateGumOptions o = ZtGumOptionsOfTeeth(m_frame, m_teeth);
    o.baseHeight = m_baseHeight;
    o.isoFactor = m_isoFactor;
    m_result = ZtCreateGum(m_mesh, o);
    return m_result.IsOk();
}
