#include "internal/ToothSideSnap.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace ztseg::internal {

namespace {

// How far short of a saddle found too far out the far side is taken again
// (mm): the band [saddle - kRetryBand, saddle - kRetryGap].
constexpr double kRetryBand = 1.5;
constexpr double kRetryGap = 0.3;
constexpr int kMaxSweeps = 4;
// A far side that meets our crown is moved out by this much (mm), up to
// kFarBeyondMost beyond the click.
constexpr double kFarStep = 1.0;
constexpr double kFarBeyondMost = 4.5;

// The surface round the tooth, indexed locally.
struct Neighbourhood
{
    std::vector<int> vertex;        // jaw ids, in descending height
    std::vector<double> height;     // crownward
    std::vector<double> outward;    // towards click 0 (towards click 1 is its negative)
    // How near the tooth's middle, seen along the axis: 1 on an ellipse round
    // the middle reaching kReachAlong half-distances along the arch and
    // kReachAcross across it (a crown is about as wide as long; a jittered
    // click moves the middle off an incisor's thin edge).
    std::vector<double> nearness;
    std::vector<char> slab;         // seeds our crown
    std::vector<int> local;         // jaw id -> local index, -1 outside
};

// Pieces of the surface joined as the sweep goes down: each knows its seeds
// (flags) and how near it comes to the tooth's axis through the middle of
// the clicks (seen along the axis).
class UnionFind
{
public:
    explicit UnionFind(size_t n) : m_parent(n, -1), m_size(n, 0), m_flags(n, 0), m_reach(n, 0), m_top(n, -1) {}
    bool Has(int x) const { return m_parent[size_t(x)] >= 0; }
    // Points are added highest first: the first of a piece is its top.
    void Add(int x, unsigned flags, double reach)
    {
        m_parent[size_t(x)] = x;
        m_size[size_t(x)] = 1;
        m_flags[size_t(x)] = flags;
        m_reach[size_t(x)] = reach;
        m_top[size_t(x)] = x;
    }
    int Find(int x)
    {
        while (m_parent[size_t(x)] != x) {
            m_parent[size_t(x)] = m_parent[size_t(m_parent[size_t(x)])];
            x = m_parent[size_t(x)];
        }
        return x;
    }
    // Roots only.
    void Join(int a, int b)
    {
        if (a == b) return;
        if (m_size[size_t(a)] < m_size[size_t(b)]) std::swap(a, b);
        m_parent[size_t(b)] = a;
        m_size[size_t(a)] += m_size[size_t(b)];
        m_flags[size_t(a)] |= m_flags[size_t(b)];
        m_reach[size_t(a)] = std::min(m_reach[size_t(a)], m_reach[size_t(b)]);
        m_top[size_t(a)] = std::min(m_top[size_t(a)], m_top[size_t(b)]);
    }
    // The local index of the piece's highest point (indices descend in height).
    int Top(int root) const { return m_top[size_t(root)]; }
    unsigned Flags(int root) const { return m_flags[size_t(root)]; }
    double Reach(int root) const { return m_reach[size_t(root)]; }

private:
    std::vector<int> m_parent, m_size;
    std::vector<unsigned> m_flags;
    std::vector<double> m_reach;
    std::vector<int> m_top;
};

constexpr unsigned kOurs = 1;
unsigned FarFlag(int k) { return 2u << k; }

// The far side of click k: the band of outward distances (signed towards
// click k) [lo, hi]; a point beyond `cutoff` is left out of the sweep.
struct FarSide
{
    double lo = 0, hi = 1e300, cutoff = 1e300;
    bool wanted = true;
};

double Toward(const Neighbourhood& n, int i, int k) { return k == 0 ? n.outward[size_t(i)] : -n.outward[size_t(i)]; }

bool InSweep(const Neighbourhood& n, int i, const std::array<FarSide, 2>& far)
{
    return Toward(n, i, 0) <= far[0].cutoff && Toward(n, i, 1) <= far[1].cutoff;
}

unsigned SeedFlags(const Neighbourhood& n, int i, const std::array<FarSide, 2>& far)
{
    unsigned f = n.slab[size_t(i)] ? kOurs : 0;
    for (int k = 0; k < 2; ++k) {
        const double s = Toward(n, i, k);
        if (s >= far[size_t(k)].lo && s <= far[size_t(k)].hi) f |= FarFlag(k);
    }
    return f;
}

// What one sweep found on each side: the contact (local index, -1 none)
// and the point where our crown's piece met the far side's (-1 never).
struct SweepResult
{
    std::array<int, 2> contact{-1, -1};
    std::array<int, 2> bottleneck{-1, -1};
    // The first join of our crown's piece, on side k, with a piece that
    // stands on its own (its top kProminence above the join) and lies apart
    // from the middle, whether or not it reached the far side yet; with that
    // piece's top.
    std::array<int, 2> crownJoin{-1, -1};
    std::array<int, 2> crownJoinTop{-1, -1};
};

// The sweep from the highest point down. A contact on side k is where a
// piece without the far side's seeds joins one with them, within reach of
// the click, the piece reaching towards the tooth's middle (our crown, or a
// part of it that a deep fissure parts from the middle); the first such
// join, the highest. It ends when our crown's piece has met the far sides.
SweepResult Sweep(const ZtMesh& jaw, const Neighbourhood& n, const std::array<FarSide, 2>& far, double half)
{
    SweepResult r;
    UnionFind uf(n.vertex.size());
    for (size_t i = 0; i < n.vertex.size(); ++i) {
        if (!InSweep(n, int(i), far)) continue;
        uf.Add(int(i), SeedFlags(n, int(i), far), n.nearness[i]);
        const int v = n.vertex[i];
        for (int e : jaw.GetVertexEdgeIds(v)) {
            const int w = n.local[size_t(jaw.GetEdge(e).GetOtherVertexId(v))];
            if (w < 0 || !uf.Has(w)) continue;
            const int a = uf.Find(int(i)), b = uf.Find(w);
            if (a == b) continue;
            for (int k = 0; k < 2; ++k) {
                const unsigned flag = FarFlag(k);
                if (!far[size_t(k)].wanted || r.contact[size_t(k)] >= 0 || !(uf.Flags(a) & flag) == !(uf.Flags(b) & flag))
                    continue;
                const int nearRoot = (uf.Flags(a) & flag) ? b : a;
                const double s = Toward(n, int(i), k);
                const double nearReach = uf.Reach(nearRoot), farReach = uf.Reach(nearRoot == a ? b : a);
                const bool within = s >= std::max(half - kContactInside, kSideFraction * half) && s <= half + kContactOutside;
                const bool nearOurs = (uf.Flags(nearRoot) & kOurs) || nearReach <= 1;
                const bool farApart = !(uf.Flags(nearRoot == a ? b : a) & kOurs) && farReach >= nearReach + kApart;
                if (within && nearOurs && farApart) r.contact[size_t(k)] = int(i);
            }
            // A crown beside ours that the far side has not reached yet (a
            // narrow neighbour whose far corner lies low, the click far onto it).
            for (int k = 0; k < 2; ++k) {
                if (r.crownJoin[size_t(k)] >= 0) continue;
                const bool aOurs = (uf.Flags(a) & kOurs) != 0, bOurs = (uf.Flags(b) & kOurs) != 0;
                if (aOurs == bOurs) continue;
                const int other = aOurs ? b : a, ours = aOurs ? a : b;
                // On its click's side of the middle, however far inside the
                // click: the crown beside ours bounds how far that can be.
                const double s = Toward(n, int(i), k);
                const bool within = s >= kSideFraction * half && s <= half + kContactOutside;
                const int top = uf.Top(other);
                const bool apart = uf.Reach(other) >= uf.Reach(ours) + kApart && Toward(n, top, k) > s;
                const bool standing = n.height[size_t(top)] - n.height[size_t(i)] >= kProminence;
                if (within && apart && standing) {
                    r.crownJoin[size_t(k)] = int(i);
                    r.crownJoinTop[size_t(k)] = top;
                }
            }
            uf.Join(a, b);
        }
        const unsigned flags = uf.Flags(uf.Find(int(i)));
        bool done = true;
        for (int k = 0; k < 2; ++k) {
            if (!far[size_t(k)].wanted || r.bottleneck[size_t(k)] >= 0) continue;
            if ((flags & kOurs) && (flags & FarFlag(k))) r.bottleneck[size_t(k)] = int(i);
            else done = false;
        }
        if (done) break;
    }
    return r;
}

// The points above `level` reached from the seeds over mesh edges, as jaw
// ids, ascending.
std::vector<int> PieceAbove(const ZtMesh& jaw, const Neighbourhood& n, const std::vector<int>& seeds, double level,
                            const std::array<FarSide, 2>& far)
{
    std::vector<char> seen(n.vertex.size(), 0);
    std::deque<int> queue;
    for (int i : seeds)
        if (n.height[size_t(i)] > level && InSweep(n, i, far) && !seen[size_t(i)]) {
            seen[size_t(i)] = 1;
            queue.push_back(i);
        }
    std::vector<int> out;
    while (!queue.empty()) {
        const int i = queue.front();
        queue.pop_front();
        const int v = n.vertex[size_t(i)];
        out.push_back(v);
        for (int e : jaw.GetVertexEdgeIds(v)) {
            const int w = n.local[size_t(jaw.GetEdge(e).GetOtherVertexId(v))];
            if (w < 0 || seen[size_t(w)] || !(n.height[size_t(w)] > level) || !InSweep(n, w, far)) continue;
            seen[size_t(w)] = 1;
            queue.push_back(w);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

ToothSideSnap SnapToothSide(const ZtMesh& jaw, const std::array<ZtPoint, 2>& clicks, const ZtVector& axis)
{
    ToothSideSnap r;
    r.axis = axis.Normalized();
    if (r.axis.IsZero()) return r;
    r.click = clicks;
    r.middle = ScalePoint(clicks[0] + clicks[1], 0.5);
    ZtVector across = clicks[0] - r.middle;
    across -= r.axis * (across % r.axis);
    if (!across.Normalize()) return r;
    r.out = {across, -across};
    r.end = clicks;
    const double half = r.Outward(clicks[0], 0);
    if (!(half > 0)) return r;
    r.ok = true;

    // The surface within reach, and the top of the band through the middle.
    Neighbourhood n;
    const double reach = half + kSnapReach, slab = kSlabFraction * half;
    if (!(half > 0)) return r;
    struct Candidate
    {
        int v;
        double h, s, e;
    };
    std::vector<Candidate> near;
    r.topHeight = -1e300;
    for (int v = 0; v < jaw.GetVertexCount(); ++v) {
        const ZtVector q = jaw.GetPos(v) - r.middle;
        const double t = q % r.axis;
        const ZtVector flat = q - r.axis * t;
        if (flat.SquaredMagnitude() > reach * reach || jaw.GetVertexFaceCount(v) == 0) continue;
        const double s = flat % across;
        const double c = (flat - across * s).Magnitude();
        near.push_back({v, -t, s, std::hypot(s / (kReachAlong * half), c / (kReachAcross * half))});
        if (std::fabs(s) <= slab && -t > r.topHeight) {
            r.topHeight = -t;
            r.top = v;
        }
    }
    if (r.top < 0) {
        r.ok = false;
        return r;
    }
    std::erase_if(near, [&](const Candidate& c) { return c.h < r.topHeight - kSnapDepth; });
    std::sort(near.begin(), near.end(), [](const Candidate& a, const Candidate& b) { return a.h > b.h; });
    n.local.assign(size_t(jaw.GetVertexCount()), -1);
    for (const Candidate& c : near) {
        n.local[size_t(c.v)] = int(n.vertex.size());
        n.vertex.push_back(c.v);
        n.height.push_back(c.h);
        n.outward.push_back(c.s);
        n.nearness.push_back(c.e);
        n.slab.push_back(std::fabs(c.s) <= slab);
    }

    // The sweeps: the far side of each click, taken again short of a saddle
    // found too far out.
    std::array<FarSide, 2> far;
    for (int k = 0; k < 2; ++k) far[size_t(k)].lo = half + kFarBeyond;
    std::array<int, 2> saddle{-1, -1};
    std::array<std::array<FarSide, 2>, 2> farOf{far, far};  // the far sides each saddle was found with
    SweepResult first;
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        const SweepResult found = Sweep(jaw, n, far, half);
        if (sweep == 0) first = found;
        bool again = false;
        for (int k = 0; k < 2; ++k) {
            FarSide& f = far[size_t(k)];
            if (!f.wanted) continue;
            f.wanted = false;
            if (found.contact[size_t(k)] >= 0) {
                saddle[size_t(k)] = found.contact[size_t(k)];
                farOf[size_t(k)] = far;
                continue;
            }
            const int i = found.bottleneck[size_t(k)];
            if (i < 0) continue;
            const double s = Toward(n, i, k);
            if (s <= half + kContactOutside) {
                // No contact: the far side may reach our own crown (a click
                // well inside it, a crown bulging along a curved arch).
                // Farther out, while the far side has not been cut short.
                if (f.hi < 1e300 || f.lo >= half + kFarBeyondMost) continue;
                f.lo += kFarStep;
                f.wanted = again = true;
                continue;
            }
            // Past where a contact can lie: the way across dipped on the
            // neighbour. Short of that dip, if there is room.
            const double hi = s - kRetryGap, lo = std::max(s - kRetryBand, half + kFarBeyond);
            if (!(hi > lo)) continue;
            f = {lo, hi, hi, true};
            again = true;
        }
        if (!again) break;
    }

    // Contacts, and the pieces above them.
    double level = 1e300;
    for (int k = 0; k < 2; ++k) {
        const int join = first.crownJoin[size_t(k)], found = saddle[size_t(k)];
        // A crown standing beside ours, met before the far side and nearer
        // than where the far side met ours: the neighbour, with the far side
        // beyond it (a narrow neighbour, the click far onto it).
        const bool nearer = join >= 0 && (found < 0 || (Toward(n, join, k) <= Toward(n, found, k) - kNearer &&
                                                         n.height[size_t(join)] > n.height[size_t(found)]));
        if (join >= 0 && nearer && r.topHeight - n.height[size_t(join)] <= kGapDepth) {
            const int i = join;
            r.found[size_t(k)] = true;
            r.saddle[size_t(k)] = n.vertex[size_t(i)];
            r.saddleHeight[size_t(k)] = n.height[size_t(i)];
            r.end[size_t(k)] = jaw.GetPos(n.vertex[size_t(i)]);
            level = std::min(level, n.height[size_t(i)]);
            std::array<FarSide, 2> open;
            r.neighbour[size_t(k)] = PieceAbove(jaw, n, {first.crownJoinTop[size_t(k)]}, n.height[size_t(i)], open);
            continue;
        }
        const int i = saddle[size_t(k)];
        if (i < 0 || r.topHeight - n.height[size_t(i)] > kGapDepth) continue;
        r.found[size_t(k)] = true;
        r.saddle[size_t(k)] = n.vertex[size_t(i)];
        r.saddleHeight[size_t(k)] = n.height[size_t(i)];
        r.end[size_t(k)] = jaw.GetPos(n.vertex[size_t(i)]);
        level = std::min(level, n.height[size_t(i)]);
        std::vector<int> seeds;
        for (size_t j = 0; j < n.vertex.size(); ++j)
            if (SeedFlags(n, int(j), farOf[size_t(k)]) & FarFlag(k)) seeds.push_back(int(j));
        std::array<FarSide, 2> sweepOf = farOf[size_t(k)];
        sweepOf[size_t(1 - k)] = FarSide{};
        r.neighbour[size_t(k)] = PieceAbove(jaw, n, seeds, n.height[size_t(i)], sweepOf);
    }
    if (level < 1e300) {
        std::vector<int> seeds;
        for (size_t j = 0; j < n.vertex.size(); ++j)
            if (n.slab[j]) seeds.push_back(int(j));
        // Within the crown's ends: on a side without a contact the piece
        // could run on over the gum beyond (behind the last tooth).
        std::array<FarSide, 2> within;
        for (int k = 0; k < 2; ++k) within[size_t(k)].cutoff = r.Outward(r.end[size_t(k)], k);
        r.crown = PieceAbove(jaw, n, seeds, level + kAboveContact, within);
    }
    return r;
}

}  // namespace ztseg::internal
