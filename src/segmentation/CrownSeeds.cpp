#include "internal/CrownSeeds.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>
#include <queue>
#include <unordered_map>

#include "ZtPrincipalAxes.h"

namespace ztseg::internal {

double Bump(double s)
{
    if (!(std::fabs(s) < 1)) return 0;
    const double q = 1 - s * s;
    return q * q;
}

double Plateau(double s, double plateau)
{
    const double a = std::fabs(s);
    if (a <= plateau) return 1;
    return plateau < 1 ? Ramp((1 - a) / (1 - plateau)) : 0.0;
}

double Ramp(double t)
{
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    return t * t * (3 - 2 * t);
}

bool OcclusalAxis(const std::vector<std::pair<ZtPoint, ZtPoint>>& points, const std::vector<ZtVector>& views,
                  const CrownPartitionOptions& options, ZtVector& rootward)
{
    std::vector<ZtPoint> all;
    ZtVector view(0, 0, 0);
    size_t pairs = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& [a, b] = points[i];
        // Points no tooth could have (not finite, or farther apart than any
        // tooth is wide) say nothing of the plane.
        if (!a.IsFinite() || !b.IsFinite() || !(a.DistanceToPoint(b) <= options.maxClickDistance)) continue;
        ZtVector d = i < views.size() ? views[i] : ZtVector(0, 0, 0);
        if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) || !d.Normalize()) continue;
        all.push_back(a);
        all.push_back(b);
        view += d;
        ++pairs;
    }
    if (pairs < options.axisMinTeeth || !view.Normalize()) return false;
    const ZtPrincipalAxes pca = PrincipalAxes(all);
    if (!pca.ok) return false;
    // The points must spread across the arch as well as along it, and lie
    // flat against that spread.
    if (pca.spread[1] < options.axisMinSpread || pca.spread[0] > options.axisMaxFlatness * pca.spread[1]) return false;
    ZtVector n = pca.axis[0];
    if (n % view < 0) n = -n;
    // Far from every view it was clicked in: no plane of the crowns.
    if (n % view < std::cos(options.axisMaxTurn * M_PI / 180.0)) return false;
    if (!n.Normalize()) return false;
    rootward = n;
    return true;
}

ToothFrame MakeToothFrame(const ZtPoint& a, const ZtPoint& b, const ZtVector& rootward)
{
    ToothFrame f;
    f.rootward = rootward;
    if (!a.IsFinite() || !b.IsFinite() || !f.rootward.Normalize()) return f;
    ZtVector along = b - a;
    along -= f.rootward * (along % f.rootward);
    f.half = along.Magnitude() / 2;
    if (!(f.half > 1e-3) || !along.Normalize()) return f;
    f.a = a;
    f.b = b;
    f.along = along;
    f.across = (f.rootward * f.along).Normalized();
    f.middle = ScalePoint(a + b, 0.5);
    f.top = f.middle;
    f.ok = true;
    return f;
}

ZtVector ArchDirection(const std::vector<ToothFrame>& frames, int k, const CrownPartitionOptions& options)
{
    const ToothFrame& f = frames[size_t(k)];
    if (!f.ok || !(options.archReach > 0)) return f.along;
    const ZtVector& n = f.rootward;
    // The middles relative to the tooth's, across the rootward axis.
    std::vector<ZtPoint> middles;
    std::vector<double> weights;
    double others = 0, reach = 0;
    ZtVector pull(0, 0, 0);
    for (size_t j = 0; j < frames.size(); ++j) {
        const ToothFrame& g = frames[j];
        if (!g.ok) continue;
        ZtVector d = g.middle - f.middle;
        d -= n * (d % n);
        const double w = int(j) == k ? 1.0 : Bump(d.Magnitude() / (f.half + g.half + options.archReach));
        if (!(w > 0)) continue;
        middles.emplace_back(d.x, d.y, d.z);
        weights.push_back(w);
        if (int(j) != k) others += w, pull += d * w, reach += d.Magnitude() * w;
    }
    if (!(others > 0) || !(reach > 0)) return f.along;
    const ZtPrincipalAxes pca = PrincipalAxes(middles, weights);
    const double first = pca.spread[2] * pca.spread[2], second = pca.spread[1] * pca.spread[1];
    if (!pca.ok || !(first > 1e-12)) return f.along;
    ZtVector arch = pca.axis[2];
    if (arch % f.along < 0) arch = -arch;
    // Sure where the teeth round it lie on both sides along the axis (at the
    // end of the arch their run is a chord, not the direction at the tooth),
    // in a row, and weigh enough.
    const double both = 1 - std::fabs(pull % arch) / reach;
    const double sure = Ramp(others / options.archWeight) * (1 - second / first) * both;
    ZtVector along = arch * sure + f.along * (1 - sure);
    along -= n * (along % n);
    return along.Normalize() ? along : f.along;
}

void TurnToothFrame(ToothFrame& frame, const ZtVector& along)
{
    ZtVector a = along - frame.rootward * (along % frame.rootward);
    if (!frame.ok || !a.Normalize()) return;
    frame.along = a;
    frame.across = (frame.rootward * frame.along).Normalized();
}

bool FindCrownTop(const ZtMesh& jaw, const std::vector<int>& candidates, const std::vector<double>& area,
                  const CrownPartitionOptions& options, ToothFrame& frame)
{
    const double lu = std::max(options.topAlong * frame.half, 0.5), lw = options.topAcross;
    struct Candidate
    {
        int v;
        double window, height;
    };
    std::vector<Candidate> in;
    double highest = -1e300;
    for (int v : candidates) {
        const ZtPoint& p = jaw.GetPos(v);
        const double window = Bump(frame.Along(p) / lu) * Bump(frame.Across(p) / lw);
        if (!(window > 0)) continue;
        const double h = frame.Height(p);
        in.push_back({v, window * area[size_t(v)], h});
        highest = std::max(highest, h);
    }
    if (in.empty()) return false;
    // exp((h - highest) / softness): the highest's weight is its window's;
    // the normalisation cancels in the means.
    double sum = 0, height = 0;
    ZtVector at(0, 0, 0);
    for (const Candidate& c : in) {
        const double w = c.window * std::exp((c.height - highest) / options.topSoftness);
        sum += w;
        height += w * c.height;
        at += jaw.GetPos(c.v).ToVector() * w;
    }
    if (!(sum > 0)) return false;
    frame.topHeight = height / sum;
    frame.top = ZtPoint(at.x / sum, at.y / sum, at.z / sum);
    return true;
}

double SeedHalfLength(const ToothFrame& frame, const CrownPartitionOptions& options)
{
    return std::clamp(options.seedAlong * frame.half, options.seedAlongMin, options.seedAlongMax);
}

double SeedHalfWidth(const ToothFrame& frame, const CrownPartitionOptions& options)
{
    return std::clamp(options.seedAcross * frame.half, options.seedAcrossMin, options.seedAcrossMax);
}

double CurvatureAlong(const ZtMesh& jaw, const std::vector<ZtVector>& normals, int v, const ZtVector& direction)
{
    // The curvature tensor of the vertex fitted (least squares) to the
    // normal curvatures along its edges, each the change of the normals
    // along the edge over its squared length; read in the direction.
    const ZtPoint& p = jaw.GetPos(v);
    const ZtVector& n = normals[size_t(v)];
    ZtVector e1 = direction - n * (direction % n);
    if (!e1.Normalize()) return 0.0;
    const ZtVector e2 = n * e1;
    Eigen::Matrix3d ata = Eigen::Matrix3d::Zero();
    Eigen::Vector3d atb = Eigen::Vector3d::Zero();
    for (int e : jaw.GetVertexEdgeIds(v)) {
        const int w = jaw.GetEdge(e).GetOtherVertexId(v);
        const ZtVector d = jaw.GetPos(w) - p;
        const double l2 = d.SquaredMagnitude();
        const double c = d % e1, s = d % e2, t2 = c * c + s * s;
        if (!(l2 > 0) || !(t2 > 0)) continue;
        const Eigen::Vector3d row(c * c / t2, 2 * c * s / t2, s * s / t2);
        ata += row * row.transpose();
        atb += row * (((normals[size_t(w)] - n) % d) / l2);
    }
    // Along e1 the tensor reads its first entry; too few edges for a fit
    // give none.
    if (std::fabs(ata.determinant()) < 1e-9) return 0.0;
    return ata.ldlt().solve(atb)(0);
}

Prior ToothPrior(const ZtMesh& jaw, const std::vector<int>& candidates, const std::vector<double>& curvature,
                 const std::vector<ZtVector>& normals, const ToothFrame& frame, const CrownPartitionOptions& options)
{
    Prior out;
    const double lu = SeedHalfLength(frame, options), lw = SeedHalfWidth(frame, options);
    const double floor = frame.topHeight - options.seedDepth;
    const double curvatureSpan = options.seedConvex - options.seedConcave;
    // The window: the plateau round the stretch from the middle of the points
    // to the crown top, down to seedDepth below the top; the seed grows over
    // the same window reaching seedGrow of the distance to each point along
    // the arch (round a fissure over a marginal ridge to the other cusp).
    // Per candidate (by its place in `candidates`): its window weight and
    // whether the growth may pass it.
    const size_t n = candidates.size();
    std::vector<double> window(n, 0.0);
    std::vector<char> domain(n, 0);
    std::unordered_map<int, int> slot;
    slot.reserve(n * 2);
    const double grow = std::max(options.seedGrow * frame.half, lu);
    const double ta = options.seedToTop * frame.Along(frame.top), tc = frame.Across(frame.top) / lw;
    for (size_t i = 0; i < n; ++i) {
        const ZtPoint& p = jaw.GetPos(candidates[i]);
        const double height = Ramp((frame.Height(p) - floor) / (0.5 * options.seedDepth));
        if (!(height > 0)) continue;
        // The distance (scaled by the seed's half length and width) from the
        // stretch between the middle of the points and the crown top.
        const double along = frame.Along(p), across = frame.Across(p) / lw;
        const auto distance = [&](double length) {
            const double u = along / length, tu = ta / length;
            const double t = std::clamp((u * tu + across * tc) / std::max(tu * tu + tc * tc, 1e-12), 0.0, 1.0);
            return std::hypot(u - t * tu, across - t * tc);
        };
        if (distance(grow) < 1) domain[i] = 1, slot.emplace(candidates[i], int(i));
        window[i] = Plateau(distance(lu), options.seedPlateau) * height;
    }
    // Grown from the crown top over vertices that are not concave along the
    // arch (a crease between two crowns, or of the margin round the crown's
    // ends, stops it; a fissure along the arch does not), within the domain.
    const auto open = [&](int v) {
        return curvature[size_t(v)] >= options.seedConcave ||
               CurvatureAlong(jaw, normals, v, frame.along) >= options.seedConcave;
    };
    std::vector<double> reach(n, -1.0);
    using Item = std::pair<double, int>;  // distance, candidate
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    int nearest = -1;
    double nearestD = 1e300;
    for (size_t i = 0; i < n; ++i) {
        if (!domain[i] || !open(candidates[i])) continue;
        const double d = jaw.GetPos(candidates[i]).DistanceToPoint(frame.top);
        if (d < nearestD) nearestD = d, nearest = int(i);
        if (d <= options.seedCore) queue.emplace(d, int(i));
    }
    if (queue.empty() && nearest >= 0) queue.emplace(nearestD, nearest);
    std::vector<int> around;
    while (!queue.empty()) {
        const auto [d, i] = queue.top();
        queue.pop();
        if (reach[size_t(i)] >= 0) continue;
        reach[size_t(i)] = d;
        const int v = candidates[size_t(i)];
        jaw.GetAdjacentVertices(v, around);
        for (int w : around) {
            const auto it = slot.find(w);
            if (it == slot.end() || reach[size_t(it->second)] >= 0 || !open(w)) continue;
            queue.emplace(d + jaw.GetPos(v).DistanceToPoint(jaw.GetPos(w)), it->second);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (reach[i] < 0 || !(window[i] > 0)) continue;
        const int v = candidates[i];
        double w = window[i];
        if (curvatureSpan > 0) w *= Ramp((curvature[size_t(v)] - options.seedConcave) / curvatureSpan);
        if (w > 0) out.emplace_back(v, std::min(w, 1.0));
    }
    std::sort(out.begin(), out.end());
    return out;
}

void SeparatePriors(std::vector<Prior>& priors, int vertices)
{
    // The two strongest weights at each seeded vertex.
    std::vector<double> first(size_t(vertices), 0.0), second(size_t(vertices), 0.0);
    for (const Prior& p : priors)
        for (const auto& [v, w] : p) {
            double& a = first[size_t(v)];
            double& b = second[size_t(v)];
            if (w > a) b = a, a = w;
            else if (w > b) b = w;
        }
    for (Prior& p : priors) {
        Prior kept;
        for (const auto& [v, w] : p) {
            // The strongest other: the second when this is the first.
            const double other = w >= first[size_t(v)] ? second[size_t(v)] : first[size_t(v)];
            if (w - other > 0) kept.emplace_back(v, w - other);
        }
        p = std::move(kept);
    }
}

double PriorOverlap(const Prior& a, const Prior& b, const std::vector<double>& area)
{
    double sa = 0, sb = 0, both = 0;
    for (const auto& [v, w] : a) sa += w * area[size_t(v)];
    for (const auto& [v, w] : b) sb += w * area[size_t(v)];
    // Both sorted by vertex.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].first < b[j].first) ++i;
        else if (b[j].first < a[i].first) ++j;
        else both += std::min(a[i].second, b[j].second) * area[size_t(a[i].first)], ++i, ++j;
    }
    const double smaller = std::min(sa, sb);
    return smaller > 0 ? both / smaller : 0.0;
}

std::vector<double> GumPrior(const ZtMesh& jaw, const std::vector<char>& border, const std::vector<ToothFrame>& teeth,
                             const std::vector<Prior>& toothPriors, const CrownPartitionOptions& options,
                             const std::vector<char>* in)
{
    const int nv = jaw.GetVertexCount();
    std::vector<double> gum(size_t(nv), 0.0);
    std::vector<const ToothFrame*> frames;
    for (const ToothFrame& f : teeth)
        if (f.ok) frames.push_back(&f);
    for (int v = 0; v < nv; ++v) {
        if (in && !(*in)[size_t(v)]) continue;
        double w = 0;
        if (frames.empty()) {
            w = border[size_t(v)] ? 1.0 : 0.0;
        } else {
            const ZtPoint& p = jaw.GetPos(v);
            // The nearest tooth across the axis, and how far beyond its footprint.
            // (Squared distances while comparing.)
            double nearest = 1e300, depth = 0, beyond = 1e300;
            for (const ToothFrame* f : frames) {
                const ZtVector q = p - f->middle;
                const double s = q % f->along, c = q % f->across;
                const double off = std::max(0.0, std::fabs(s) - f->half);
                const double d = off * off + c * c;
                if (d < nearest) nearest = d, depth = q % f->rootward;
                const double width = std::max(options.footprint * f->half, options.footprintMin);
                const double ob = std::max(0.0, off - options.footprintBeyond), cb = std::max(0.0, std::fabs(c) - width);
                beyond = std::min(beyond, ob * ob + cb * cb);
            }
            beyond = std::sqrt(beyond);
            const double far = Ramp((beyond - options.gumAway) / options.gumRamp);
            // The scan's border, where it is not the top of a crown (a scan cut
            // off just behind the last tooth).
            if (border[size_t(v)]) w = std::max(Ramp((depth - options.borderDepth) / options.gumRamp), far);
            w = std::max(w, Ramp((depth - options.gumDepth) / options.gumRamp));
            w = std::max(w, far * Ramp((depth - options.gumAwayDepth) / options.gumRamp));
        }
        gum[size_t(v)] = w;
    }
    // Never where a tooth is seeded.
    for (const Prior& prior : toothPriors)
        for (const auto& [v, w] : prior) gum[size_t(v)] = std::max(0.0, gum[size_t(v)] - w);
    return gum;
}

}  // namespace ztseg::internal
