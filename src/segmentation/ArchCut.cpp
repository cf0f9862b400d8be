#include "ArchCut.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <Eigen/Dense>

#include "ArchPartition.h"
#include "ZtCurvature.h"
#include "ZtModelEntities.h"
#include "internal/CrownOutlineSteps.h"
#include "internal/EdgeFaces.h"
#include "internal/LeastCut.h"

namespace ztseg {

using internal::EdgeFaces;

namespace {

// The scan's own border, not a hole: a run of the jaw's border at least this long (mm).
constexpr double kScanBorderLength = 30.0;
// The column's superellipse.
constexpr double kColumnExponent = 2.5;
// The top of a tooth is looked for this fraction of its half-length round
// the middle of its clicks along the arch.
constexpr double kTopBand = 0.3;
constexpr double kTopBandMin = 0.5;
// Another tooth's middle this far (mm) past the sum of the two half-lengths
// is still a neighbour; beyond, the side is a free end, whose column reaches
// kFreeEndBeyond past the click.
constexpr double kNeighbourGap = 4.0;
constexpr double kFreeEndBeyond = 5.0;
// A cap whose highest point lies more than this fraction of the cap depth
// below the tooth's top is gum.
constexpr double kCapTopBand = 0.6;
// A cap split between two neighbours: each stretch holds at least this of
// it; a split costs this fraction of a tooth left without a cap (a cap of
// two crowns is split only where one of them would have none).
constexpr double kSplitHeld = 0.15;
// A split cap's faces within this (mm) of where it is split go to neither.
constexpr double kSplitBand = 1.0;
// The part of a split cap over a third tooth's place goes to that tooth this
// far (mm) inside its place.
constexpr double kThirdBand = 2.5;
// A cap this far (mm) from a tooth's stretch costs that tooth as much as
// having no cap.
constexpr double kAwayScale = 3.0;
constexpr double kSplitCost = 0.5;
// ... or when its middle lies at most this far (mm) beyond the tooth's click.
constexpr double kCapBeyond = 2.0;

struct Frame
{
    bool ok = false;
    ZtPoint middle;
    ZtVector d, u, w;  // rootward, along the arch, across it
    double half = 0, reach = 0, across = 0;
    // Along the arch towards the first click (negative) and the second one
    // (positive): further at a free end.
    double reachNeg = 0, reachPos = 0;
    // The sides that are free ends (no tooth beyond).
    bool freeNeg = false, freePos = false;
    int top = -1;
    double topHeight = 0;
    double capDepth = 0;

    double Along(const ZtPoint& p) const { return (p - middle) % u; }
    double Height(const ZtPoint& p) const { return -((p - middle) % d); }
    // 0 at the middle, 1 on the column's wall (seen along the axis).
    double Column(const ZtPoint& p) const
    {
        const ZtVector q = p - middle;
        const double along = q % u;
        const double s = std::fabs(along) / (along < 0 ? reachNeg : reachPos), c = std::fabs(q % w) / across;
        return std::pow(std::pow(s, kColumnExponent) + std::pow(c, kColumnExponent), 1.0 / kColumnExponent);
    }
    bool Holds(const ZtPoint& p) const
    {
        return Column(p) <= 1.0 && Height(p) >= topHeight - kGumDepth - 2.0;
    }
};

Frame MakeFrame(const ArchTooth& t)
{
    Frame f;
    f.d = t.axis;
    if (!f.d.Normalize()) return f;
    ZtVector along = t.b - t.a;
    along -= f.d * (along % f.d);
    f.half = along.Magnitude() / 2;
    if (!(f.half > 0) || !along.Normalize()) return f;
    f.u = along;
    f.w = (f.d * f.u).Normalized();
    f.middle = ScalePoint(t.a + t.b, 0.5);
    f.reach = f.half + kArchColumnBeyond;
    f.reachNeg = f.reachPos = f.reach;
    f.across = kArchColumnAcross * f.reach;
    f.capDepth = std::max(kCapDepthMin, kCapDepthRatio * f.half);
    f.ok = true;
    return f;
}

ZtPoint Centroid(const ZtMesh& jaw, int f)
{
    const auto& t = jaw.GetFaceVtx(f);
    return ScalePoint(jaw.GetPos(t[0]) + jaw.GetPos(t[1]) + jaw.GetPos(t[2]), 1.0 / 3.0);
}

double Area(const ZtMesh& jaw, int f)
{
    const auto& t = jaw.GetFaceVtx(f);
    const ZtPoint& a = jaw.GetPos(t[0]);
    return 0.5 * ((jaw.GetPos(t[1]) - a) * (jaw.GetPos(t[2]) - a)).Magnitude();
}

// Per boundary edge of the jaw: whether it lies on a run of the border at
// least kScanBorderLength long (the scan's own edge).
std::vector<char> LongBorderEdges(const ZtMesh& jaw)
{
    const int ne = jaw.GetEdgeCount();
    std::vector<char> out(size_t(ne), 0), seen(size_t(ne), 0);
    for (int e0 = 0; e0 < ne; ++e0) {
        if (seen[size_t(e0)] || !jaw.GetEdge(e0).IsBoundary()) continue;
        // The border's run through e0: every boundary edge reached over
        // boundary edges (a loop, or pieces meeting at vertices).
        std::vector<int> run{e0};
        seen[size_t(e0)] = 1;
        double length = 0;
        for (size_t q = 0; q < run.size(); ++q) {
            const auto ends = jaw.GetEdge(run[q]).Get2VtxId();
            length += jaw.GetPos(ends[0]).DistanceToPoint(jaw.GetPos(ends[1]));
            for (int v : ends)
                for (int e : jaw.GetVertexEdgeIds(v))
                    if (!seen[size_t(e)] && jaw.GetEdge(e).IsBoundary()) seen[size_t(e)] = 1, run.push_back(e);
        }
        if (length >= kScanBorderLength)
            for (int e : run) out[size_t(e)] = 1;
    }
    return out;
}

class EdgeWeights
{
public:
    EdgeWeights(const ZtMesh& jaw, const std::vector<double>& curvature) : m_jaw(jaw), m_w(size_t(jaw.GetVertexCount()), 1.0)
    {
        for (size_t v = 0; v < m_w.size() && v < curvature.size(); ++v)
            if (curvature[v] <= internal::kConcaveThreshold)
                m_w[v] = std::max(internal::kCutMinWeight, std::exp(curvature[v] / internal::kCutConcaveScale));
    }
    double operator()(int e) const
    {
        const auto ends = m_jaw.GetEdge(e).Get2VtxId();
        return m_jaw.GetPos(ends[0]).DistanceToPoint(m_jaw.GetPos(ends[1])) * 0.5 *
               (m_w[size_t(ends[0])] + m_w[size_t(ends[1])]);
    }

private:
    const ZtMesh& m_jaw;
    std::vector<double> m_w;
};


// The arch as a line through the middles of the teeth's clicks, in arch
// order, running straight on beyond the first and the last middle.
class ArchLine
{
public:
    explicit ArchLine(const std::vector<Frame>& frames)
    {
        for (const Frame& f : frames)
            if (f.ok) m_pts.push_back(f.middle), m_dirs.push_back(f.u);
        m_at.assign(m_pts.size(), 0.0);
        for (size_t i = 1; i < m_pts.size(); ++i) m_at[i] = m_at[i - 1] + m_pts[i].DistanceToPoint(m_pts[i - 1]);
    }
    // The length along the arch to the foot of the point on it.
    double At(const ZtPoint& p) const
    {
        if (m_pts.empty()) return 0;
        if (m_pts.size() == 1) return (p - m_pts[0]) % m_dirs[0];
        double best = 1e300, at = 0;
        for (size_t i = 0; i + 1 < m_pts.size(); ++i) {
            const ZtVector seg = m_pts[i + 1] - m_pts[i];
            const double len2 = seg.SquaredMagnitude();
            if (!(len2 > 0)) continue;
            double t = ((p - m_pts[i]) % seg) / len2;
            if (i > 0) t = std::max(t, 0.0);
            if (i + 2 < m_pts.size()) t = std::min(t, 1.0);
            const double d2 = p.SquaredDistanceToPoint(m_pts[i] + seg * t);
            if (d2 < best) best = d2, at = m_at[i] + t * std::sqrt(len2);
        }
        return at;
    }

private:
    std::vector<ZtPoint> m_pts;
    std::vector<ZtVector> m_dirs;
    std::vector<double> m_at;
};

// A cap along the arch: where most of it lies (its faces' middles from the
// 5th to the 95th percentile), its middle and its area.
struct CapSpan
{
    int cap = -1;
    double lo = 0, hi = 0, centre = 0, area = 0;
};

CapSpan MeasureCap(const ZtMesh& jaw, const std::vector<int>& cap, const ArchLine& arch)
{
    CapSpan sp;
    std::vector<double> at;
    at.reserve(cap.size());
    for (int f : cap) {
        at.push_back(arch.At(Centroid(jaw, f)));
        sp.area += Area(jaw, f);
    }
    std::sort(at.begin(), at.end());
    sp.lo = at[size_t(0.05 * double(at.size() - 1))];
    sp.hi = at[size_t(0.95 * double(at.size() - 1))];
    sp.centre = at[at.size() / 2];
    return sp;
}

// A tooth's stretch of the arch between its clicks, reaching a little
// further at a free end (the last tooth's far end clicked short of it).
struct Stretch
{
    bool ok = false;
    double lo = 0, hi = 0;
};

std::vector<Stretch> Stretches(const std::vector<Frame>& frames, const ArchLine& arch,
                               const std::vector<ArchTooth>& teeth)
{
    std::vector<Stretch> out(frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
        if (!frames[k].ok) continue;
        double a = arch.At(teeth[k].a), b = arch.At(teeth[k].b);
        if (frames[k].freeNeg) a += a < b ? -kCapBeyond : kCapBeyond;
        if (frames[k].freePos) b += b < a ? -kCapBeyond : kCapBeyond;
        out[k] = {true, std::min(a, b), std::max(a, b)};
    }
    return out;
}

// What became of a cap: the tooth it went to, and the second tooth of a cap
// split between two (-1 none).
struct CapChoice
{
    int cap = -1, first = -1, second = -1;
    double held[2] = {0, 0};  // the shares of the two stretches of a split cap
};

// The caps matched to the teeth in arch order (dynamic programming over the
// caps sorted along the arch): each cap goes to one tooth, to two
// neighbours (split), or to none; the teeth take their caps in arch order;
// a cap costs its area outside its tooth's stretch (or, left out, its area
// inside any stretch) and a tooth left without a cap costs as much as a
// crown's cap.
std::vector<CapChoice> MatchCaps(const ZtMesh& jaw, const std::vector<std::vector<int>>& caps,
                                 const std::vector<CapSpan>& spans, const std::vector<Stretch>& stretches,
                                 const std::vector<Frame>& frames)
{
    const int K = int(stretches.size());
    // The candidates: caps a stretch holds some of, high enough on that tooth.
    struct Candidate
    {
        CapSpan span;
        std::vector<double> held;  // per tooth: the fraction of the cap its stretch holds
    };
    std::vector<Candidate> cand;
    for (const CapSpan& sp : spans) {
        Candidate c{sp, std::vector<double>(size_t(K), 0.0)};
        int best = -1;
        for (int k = 0; k < K; ++k) {
            if (!stretches[size_t(k)].ok) continue;
            const double width = sp.hi - sp.lo;
            const double in = std::min(sp.hi, stretches[size_t(k)].hi) - std::max(sp.lo, stretches[size_t(k)].lo);
            c.held[size_t(k)] = width > 1e-9 ? std::clamp(in / width, 0.0, 1.0)
                                             : (sp.centre >= stretches[size_t(k)].lo && sp.centre <= stretches[size_t(k)].hi);
            if (c.held[size_t(k)] > 0 && (best < 0 || c.held[size_t(k)] > c.held[size_t(best)])) best = k;
        }
        if (best < 0) continue;
        // A cap that stands well below the tooth's top is gum (behind the
        // last tooth, a papilla), not a cusp.
        const Frame& fr = frames[size_t(best)];
        double highest = -1e300;
        for (int f : caps[size_t(sp.cap)]) highest = std::max(highest, fr.Height(Centroid(jaw, f)));
        if (highest < fr.topHeight - kCapTopBand * fr.capDepth) continue;
        cand.push_back(std::move(c));
    }
    std::sort(cand.begin(), cand.end(), [](const Candidate& a, const Candidate& b) { return a.span.centre < b.span.centre; });
    const int N = int(cand.size());
    std::vector<CapChoice> out;
    if (N == 0 || K == 0) return out;
    double total = 0;
    for (const Candidate& c : cand) total += c.span.area;
    int teethOk = 0;
    for (const Stretch& st : stretches) teethOk += st.ok;
    const double skip = total / std::max(1, teethOk);  // a tooth without a cap

    // A cap away from a tooth's stretch costs more the farther it lies, up
    // to a tooth left without a cap.
    auto away = [&](const CapSpan& sp, int k) {
        const double gap = std::max({0.0, stretches[size_t(k)].lo - sp.hi, sp.lo - stretches[size_t(k)].hi});
        return skip * std::min(1.0, gap / kAwayScale);
    };
    // State: (k, g): the caps so far went to teeth up to k; g, tooth k has one.
    constexpr double kInf = 1e300;
    const int S = 2 * K;
    std::vector<double> cost(size_t(S), kInf);
    std::vector<double> next(size_t(S), kInf);
    // From the start: the teeth before k are left without caps.
    auto skipped = [&](int from, int to) {  // teeth from..to-1 without a cap
        double c = 0;
        for (int j = from; j < to; ++j)
            if (stretches[size_t(j)].ok) c += skip;
        return c;
    };
    for (int k = 0; k < K; ++k) cost[size_t(2 * k)] = skipped(0, k);
    // Back pointers: per cap and state, the state before and what the cap became.
    struct Back
    {
        int state = -1, first = -1, second = -1;
    };
    std::vector<std::vector<Back>> back(size_t(N), std::vector<Back>(size_t(S), Back{}));
    constexpr int kReach = 3;  // a cap may pass over at most this many teeth
    for (int i = 0; i < N; ++i) {
        const Candidate& c = cand[size_t(i)];
        std::fill(next.begin(), next.end(), kInf);
        auto relax = [&](int state, double value, Back b) {
            if (value < next[size_t(state)]) next[size_t(state)] = value, back[size_t(i)][size_t(state)] = b;
        };
        double maxHeld = 0;
        for (double h : c.held) maxHeld = std::max(maxHeld, h);
        for (int k = 0; k < K; ++k)
            for (int g = 0; g < 2; ++g) {
                const int st = 2 * k + g;
                if (cost[size_t(st)] >= kInf) continue;
                const double base = cost[size_t(st)];
                // Left to no tooth.
                relax(st, base + c.span.area * maxHeld, {st, -1, -1});
                // To tooth k, or to a tooth further on.
                for (int j = k; j < K && j <= k + kReach; ++j) {
                    if (!stretches[size_t(j)].ok) continue;
                    const double pass = j == k ? 0.0 : (g ? 0.0 : skipped(k, k + 1)) + skipped(k + 1, j);
                    relax(2 * j + 1, base + pass + c.span.area * (1.0 - c.held[size_t(j)]) + away(c.span, j),
                          {st, j, -1});
                    // Split between j and j + 1.
                    if (j + 1 < K && stretches[size_t(j + 1)].ok && c.held[size_t(j)] >= kSplitHeld &&
                        c.held[size_t(j + 1)] >= kSplitHeld)
                        relax(2 * (j + 1) + 1,
                              base + pass + c.span.area * (1.0 - c.held[size_t(j)] - c.held[size_t(j + 1)]) +
                                  kSplitCost * skip,
                              {st, j, j + 1});
                }
            }
        cost.swap(next);
    }
    int bestState = -1;
    double bestCost = kInf;
    for (int k = 0; k < K; ++k)
        for (int g = 0; g < 2; ++g) {
            const int st = 2 * k + g;
            if (cost[size_t(st)] >= kInf) continue;
            const double c = cost[size_t(st)] + (g ? 0.0 : skipped(k, k + 1)) + skipped(k + 1, K);
            if (c < bestCost) bestCost = c, bestState = st;
        }
    for (int i = N - 1, st = bestState; i >= 0 && st >= 0; --i) {
        const Back& b = back[size_t(i)][size_t(st)];
        if (b.first >= 0) {
            CapChoice ch{cand[size_t(i)].span.cap, b.first, b.second};
            ch.held[0] = cand[size_t(i)].held[size_t(b.first)];
            if (b.second >= 0) ch.held[1] = cand[size_t(i)].held[size_t(b.second)];
            out.push_back(ch);
        }
        st = b.state;
    }
    return out;
}
}  // namespace

bool ArchOcclusalAxis(const std::vector<ArchTooth>& teeth, ZtVector& rootward)
{
    std::vector<Eigen::Vector3d> points;
    Eigen::Vector3d view = Eigen::Vector3d::Zero();
    for (const ArchTooth& t : teeth) {
        // A click that is not a number gives no plane of the crowns.
        if (!t.a.IsFinite() || !t.b.IsFinite()) return false;
        for (const ZtPoint& p : {t.a, t.b}) points.emplace_back(p.x, p.y, p.z);
        ZtVector d = t.axis;
        if (d.Normalize()) view += Eigen::Vector3d(d.x, d.y, d.z);
    }
    if (teeth.size() < kOcclusalMinTeeth || !(view.norm() > 0)) return false;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const auto& p : points) centre += p;
    centre /= double(points.size());
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (const auto& p : points) cov += (p - centre) * (p - centre).transpose();
    cov /= double(points.size());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(cov);
    const Eigen::Vector3d spread = eig.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    // The clicks must spread across the arch as well as along it, and lie
    // flat against that spread (a spread too large to be a number is none).
    if (!spread.allFinite() || !eig.eigenvectors().allFinite()) return false;
    if (!(spread(1) >= kOcclusalMinSpread) || !(spread(0) <= kOcclusalMaxFlatness * spread(1))) return false;
    Eigen::Vector3d n = eig.eigenvectors().col(0);
    if (n.dot(view) < 0) n = -n;
    // Far from every view it was clicked in: no plane of the crowns.
    if (!(n.dot(view.normalized()) >= std::cos(kOcclusalMaxTurn * M_PI / 180.0))) return false;
    rootward = ZtVector(n.x(), n.y(), n.z());
    return rootward.Normalize();
}

ArchCutResult CutArch(const ZtJaw& jaw, const std::vector<double>& curvature, const std::vector<ArchTooth>& teeth,
                      const std::vector<size_t>& wantedIn)
{
    ArchCutResult out;
    const int nv = jaw.GetVertexCount(), nf = jaw.GetFaceCount();
    const size_t K = teeth.size();
    out.owner.assign(size_t(nf), -1);
    out.lines.assign(K, ZtCutLine());
    std::vector<size_t> wanted = wantedIn;
    if (wanted.empty())
        for (size_t k = 0; k < K; ++k) wanted.push_back(k);
    if (K == 0 || nf == 0) return out;
    std::ostringstream log;

    std::vector<double> own;
    const std::vector<double>* values = &curvature;
    if (int(curvature.size()) != nv) {
        ZtCurvature(jaw).NormalizeMeanCurvature(own);
        values = &own;
    }
    auto concave = [&](int v) { return size_t(v) < values->size() && (*values)[size_t(v)] <= internal::kConcaveThreshold; };

    // The frames, and each vertex's tooth: the column that holds it nearest
    // its middle. Where the clicks span the arch, every tooth is looked at
    // along the normal of their plane (the occlusal plane), whatever the
    // view they were clicked in.
    // A tooth clicked off the jaw (beyond its box by more than its size, or
    // at no number: a damaged reference) has no column and no say in the
    // occlusal plane; the other teeth are cut as if it were not there.
    const ZtBBox box = jaw.GetBBox();
    const double reach = box.Diagonal();
    const auto onJaw = [&](const ArchTooth& t) {
        return t.a.IsFinite() && t.b.IsFinite() && box.Contains(t.a, reach) && box.Contains(t.b, reach);
    };
    std::vector<ArchTooth> posed = teeth, placed;
    for (const ArchTooth& t : teeth)
        if (onJaw(t)) placed.push_back(t);
    ZtVector common;
    if (ArchOcclusalAxis(placed, common)) {
        for (ArchTooth& t : posed) t.axis = common;
        log << "occlusal axis (" << common.x << ", " << common.y << ", " << common.z << "); ";
    }
    std::vector<Frame> frames;
    for (const ArchTooth& t : posed) {
        frames.push_back(MakeFrame(t));
        if (!onJaw(t)) frames.back().ok = false;
    }
    // Each tooth's top: the highest point round the middle of its clicks.
    for (Frame& f : frames) {
        if (!f.ok) continue;
        f.topHeight = -1e300;
        const double band = std::max(kTopBand * f.half, kTopBandMin), across = 0.6 * f.across;
        for (int v = 0; v < nv; ++v) {
            const ZtVector q = jaw.GetPos(v) - f.middle;
            if (std::fabs(q % f.u) > band || std::fabs(q % f.w) > across) continue;
            const double h = -(q % f.d);
            if (h > f.topHeight && jaw.GetVertexFaceCount(v) > 0) f.topHeight = h, f.top = v;
        }
        if (f.top < 0) f.ok = false;
    }
    // A side of a tooth with no other tooth beyond it is a free end (the
    // last tooth, a gap): its click may lie well inside the crown, so its
    // column reaches further there.
    for (size_t k = 0; k < K; ++k) {
        Frame& f = frames[k];
        if (!f.ok) continue;
        bool neighbour[2] = {false, false};
        for (size_t j = 0; j < K; ++j) {
            if (j == k || !frames[j].ok) continue;
            const double s = f.Along(frames[j].middle);
            ZtVector apart = frames[j].middle - f.middle;
            apart -= f.d * (apart % f.d);
            if (apart.Magnitude() <= f.half + frames[j].half + kNeighbourGap) neighbour[s > 0] = true;
        }
        bool free[2] = {false, false};
        if (teeth[k].freeEnds == ArchTooth::kFreeWithoutNeighbour) {
            free[0] = !neighbour[0];
            free[1] = !neighbour[1];
        } else if (teeth[k].freeEnds == ArchTooth::kFreeAwayFromNeighbour && neighbour[0] != neighbour[1]) {
            free[0] = !neighbour[0];
            free[1] = !neighbour[1];
        }
        // Only where the click lies on the crown's upper part: a click on the
        // gum beyond the crown is past its end already.
        f.freeNeg = free[0];
        f.freePos = free[1];
        if (free[0] && f.Height(teeth[k].a) >= f.topHeight - f.capDepth) f.reachNeg = f.half + kFreeEndBeyond;
        if (free[1] && f.Height(teeth[k].b) >= f.topHeight - f.capDepth) f.reachPos = f.half + kFreeEndBeyond;
    }
    std::vector<int> toothOf(size_t(nv), -1);
    {
        std::vector<double> best(size_t(nv), 1e300);
        for (size_t k = 0; k < K; ++k) {
            Frame& f = frames[k];
            if (!f.ok) continue;
            const double far = std::max(f.reachNeg, f.reachPos);
            const double r = std::sqrt(far * far + f.across * f.across);
            for (int v = 0; v < nv; ++v) {
                const ZtPoint& p = jaw.GetPos(v);
                const ZtVector q = p - f.middle;
                const double h = -(q % f.d);
                const ZtVector flat = q + f.d * h;
                if (flat.SquaredMagnitude() > r * r) continue;
                const double c = f.Column(p);
                if (c > 1.0) continue;
                if (c < best[size_t(v)]) best[size_t(v)] = c, toothOf[size_t(v)] = int(k);
            }
        }
        // Below a tooth's column only the column counts.
        for (int v = 0; v < nv; ++v) {
            const int k = toothOf[size_t(v)];
            if (k >= 0 && !frames[size_t(k)].Holds(jaw.GetPos(v))) toothOf[size_t(v)] = -1;
        }
    }
    auto faceTooth = [&](int f) {
        const auto& t = jaw.GetFaceVtx(f);
        const int k = toothOf[size_t(t[0])];
        return k >= 0 && toothOf[size_t(t[1])] >= 0 && toothOf[size_t(t[2])] >= 0 ? k : -1;
    };

    // The faces the cut works on, and the gum: deep below a tooth's top, the
    // scan's own border and the walls of the columns.
    std::vector<char> inRoi(size_t(nf), 0), gum(size_t(nf), 0);
    for (int f = 0; f < nf; ++f) inRoi[size_t(f)] = faceTooth(f) >= 0;
    const std::vector<char> longBorder = LongBorderEdges(jaw);
    for (int f = 0; f < nf; ++f) {
        if (!inRoi[size_t(f)]) continue;
        const Frame& fr = frames[size_t(faceTooth(f))];
        if (fr.Height(Centroid(jaw, f)) < fr.topHeight - kGumDepth) gum[size_t(f)] = 1;
        for (int e : jaw.GetFace(f).Get3EdgeId()) {
            if (longBorder[size_t(e)]) gum[size_t(f)] = 1;
            for (int g : EdgeFaces(jaw, e))
                if (!inRoi[size_t(g)]) gum[size_t(f)] = 1;
        }
    }

    // Caps: pieces of the surface where no vertex is concave, joined across
    // edges. A crown whose margin and grooves are concave all round is one
    // piece (its cusps joined over its walls), apart from the gum and its
    // neighbours; where a piece runs on into the gum (a shallow margin, a gap
    // in a crease), only its faces high on the tooth count, in pieces of
    // their own (the crown's cusps).
    std::vector<char> flat(size_t(nf), 0);
    for (int f = 0; f < nf; ++f) {
        if (!inRoi[size_t(f)] || gum[size_t(f)]) continue;
        const auto& t = jaw.GetFaceVtx(f);
        flat[size_t(f)] = !concave(t[0]) && !concave(t[1]) && !concave(t[2]);
    }
    auto pieces = [&](const std::vector<char>& in) {
        std::vector<int> of(size_t(nf), -1);
        std::vector<std::vector<int>> out;
        for (int f0 = 0; f0 < nf; ++f0) {
            if (!in[size_t(f0)] || of[size_t(f0)] >= 0) continue;
            const int id = int(out.size());
            std::vector<int> piece{f0};
            of[size_t(f0)] = id;
            for (size_t q = 0; q < piece.size(); ++q)
                for (int e : jaw.GetFace(piece[q]).Get3EdgeId())
                    for (int g : EdgeFaces(jaw, e))
                        if (in[size_t(g)] && of[size_t(g)] < 0) of[size_t(g)] = id, piece.push_back(g);
            out.push_back(std::move(piece));
        }
        return out;
    };
    std::vector<std::vector<int>> caps;
    std::vector<char> high(size_t(nf), 0);
    for (std::vector<int>& piece : pieces(flat)) {
        bool leaks = false;
        for (int f : piece) {
            for (int e : jaw.GetFace(f).Get3EdgeId())
                for (int g : EdgeFaces(jaw, e)) leaks = leaks || gum[size_t(g)];
            if (leaks) break;
        }
        if (!leaks) {
            caps.push_back(std::move(piece));
            continue;
        }
        for (int f : piece) {
            const Frame& fr = frames[size_t(faceTooth(f))];
            if (fr.Height(Centroid(jaw, f)) >= fr.topHeight - fr.capDepth) high[size_t(f)] = 1;
        }
    }
    for (std::vector<int>& piece : pieces(high)) caps.push_back(std::move(piece));

    // The caps to the teeth: the stretches between the clicks, taken along
    // the arch, and the caps in arch order are matched together (each tooth
    // its run of caps, in order), so that clicks moved the same way along the
    // arch, half a narrow crown's width off, still give each crown to its
    // own tooth. A cap two stretches share much of (a contact the scan
    // bridged) may go to both, split round their middles.
    const ArchLine arch(frames);
    std::vector<CapSpan> spans;
    for (size_t c = 0; c < caps.size(); ++c) {
        CapSpan sp = MeasureCap(jaw, caps[c], arch);
        sp.cap = int(c);
        spans.push_back(sp);
    }
    const std::vector<Stretch> stretches = Stretches(frames, arch, teeth);
    std::vector<CapChoice> choice = MatchCaps(jaw, caps, spans, stretches, frames);
    std::vector<int> source(size_t(nf), -1);
    int split = 0;
    std::vector<char> hasCap(K, 0);
    for (const CapChoice& ch : choice) {
        const std::vector<int>& cap = caps[size_t(ch.cap)];
        if (ch.second < 0) {
            for (int f : cap) source[size_t(f)] = ch.first;
            hasCap[size_t(ch.first)] = 1;
            continue;
        }
        // Split where the two stretches' shares of it meet, each tooth keeping
        // its side less a band round that place (the cut decides the band).
        ++split;
        const CapSpan& sp = spans[size_t(ch.cap)];
        const double a = ch.held[0], b = ch.held[1];
        const bool firstLow = (stretches[size_t(ch.first)].lo + stretches[size_t(ch.first)].hi) <
                              (stretches[size_t(ch.second)].lo + stretches[size_t(ch.second)].hi);
        // A cap reaching on over a third tooth's place (three crowns the scan
        // bridged) gives the middle of that place to its tooth: clicks a few
        // millimetres off move the places, and the cut decides the rest.
        const double from = std::min(stretches[size_t(ch.first)].lo, stretches[size_t(ch.second)].lo) - kSplitBand;
        const double to = std::max(stretches[size_t(ch.first)].hi, stretches[size_t(ch.second)].hi) + kSplitBand;
        const double at = sp.lo + (sp.hi - sp.lo) * (a / std::max(a + b, 1e-9));
        for (int f : cap) {
            const double t = arch.At(Centroid(jaw, f));
            if (t < from || t > to) {
                for (size_t j = 0; j < K; ++j) {
                    const Stretch& st = stretches[j];
                    if (!st.ok || t < st.lo + kThirdBand || t > st.hi - kThirdBand) continue;
                    source[size_t(f)] = int(j);
                    hasCap[j] = 1;
                }
                continue;
            }
            if (std::fabs(t - at) <= kSplitBand) continue;
            const int k = (t < at) == firstLow ? ch.first : ch.second;
            source[size_t(f)] = k;
            hasCap[size_t(k)] = 1;
        }
    }
    // Every tooth has a source: its top, and its reference's points where no
    // other tooth's caps lie.
    for (size_t k = 0; k < K; ++k) {
        if (!frames[k].ok) continue;
        std::vector<int> keep = teeth[k].keep;
        if (!hasCap[k]) keep.push_back(frames[k].top);
        for (int v : keep) {
            if (!jaw.IsValidVtx(v)) continue;
            for (int f : jaw.GetVertexFaceIds(v))
                if (inRoi[size_t(f)] && !gum[size_t(f)] && (source[size_t(f)] < 0 || source[size_t(f)] == int(k)))
                    source[size_t(f)] = int(k);
        }
    }

    // The least cut of each wanted tooth against every other tooth's sources and the gum.
    const EdgeWeights weight(jaw, *values);
    const auto cost = [&](int e) {
        for (int g : EdgeFaces(jaw, e))
            if (!inRoi[size_t(g)]) return 0.0;
        return weight(e);
    };
    std::vector<std::vector<int>> keepFaces(K);
    for (size_t k : wanted) {
        if (k >= K || !frames[k].ok) continue;
        std::vector<int> sources, sinks;
        for (int f = 0; f < nf; ++f) {
            if (source[size_t(f)] == int(k)) sources.push_back(f);
            else if (source[size_t(f)] >= 0 || gum[size_t(f)]) sinks.push_back(f);
        }
        if (sources.empty()) continue;
        for (int f : internal::LeastCutFaces(jaw, cost, sources, sinks))
            if (out.owner[size_t(f)] < 0) out.owner[size_t(f)] = int(k);
        keepFaces[k] = sources;
    }

    std::vector<ZtCutLine*> lines;
    out.tops.assign(K, -1);
    for (size_t k = 0; k < K; ++k) {
        const Frame& f = frames[k];
        out.tops[k] = f.ok ? f.top : -1;
        out.lines[k] = ZtCutLine(const_cast<ZtJaw*>(&jaw), f.ok ? jaw.GetPos(f.top) : f.middle, f.d);
        lines.push_back(&out.lines[k]);
    }
    const std::vector<int> empty = FinishCrownLines(jaw, out.owner, keepFaces, lines);
    // A top inside its own crown: where the column's highest point went to a
    // neighbour, the crown's own highest vertex (all of its faces the crown's).
    const auto inside = [&](int v, int k) {
        const auto& faces = jaw.GetVertexFaceIds(v);
        return !faces.empty() &&
               std::all_of(faces.begin(), faces.end(), [&](int g) { return out.owner[size_t(g)] == k; });
    };
    for (size_t k = 0; k < K; ++k) {
        if (out.tops[k] < 0 || inside(out.tops[k], int(k))) continue;
        int best = -1;
        double height = -1e300;
        for (int v = 0; v < nv; ++v)
            if (inside(v, int(k)) && frames[k].Height(jaw.GetPos(v)) > height)
                height = frames[k].Height(jaw.GetPos(v)), best = v;
        out.tops[k] = best;
    }
    log << "arch cut: " << K << " teeth, " << caps.size() << " caps (" << split << " split), " << wanted.size()
        << " cut, " << empty.size() << " without a line";
    out.log = log.str();
    return out;
}

}  // namespace ztseg
