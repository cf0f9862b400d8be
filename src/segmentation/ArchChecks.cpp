// The checks of an arch's numbers after a partition (ArchNumbering.h,
// CheckArch), each a named step of one private class in the order CheckArch
// runs them, and the checks from a case's references (CheckCutTeeth) and at a
// click (CheckAtClick) that feed it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "ArchNumbering.h"
#include "AutoCutAllTeeth.h"
#include "CrownGraph.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"
#include "internal/ArchMeasures.h"

namespace ztseg {

namespace {

using internal::InPlane;
using internal::KindWidth;
using internal::Median;
using internal::Quantile;

// The surface between two crowns (or beyond the last): the vertices of no
// crown in a column over the stretch from `from` along `dir` (unit, in the
// occlusal plane) `length` long and `halfWidth` to either side. Whether it
// rises to `height` over a run along the stretch at least `span` long, and
// where it is highest.
bool RisesToCrown(const ZtMesh& jaw, const ZtKDTree& tree, const std::vector<char>& onCrown, const ZtVector& up,
                  const ZtPoint& from, const ZtVector& dir, double length, double halfWidth, double height,
                  double span, double bin, ZtPoint& where)
{
    if (!(length > 0) || !(halfWidth > 0) || !(bin > 0)) return false;
    const ZtVector across = (up * dir).Normalized();
    const int bins = std::max(1, int(std::ceil(length / bin)));
    std::vector<char> high(size_t(bins), 0);
    const ZtPoint middle = from + dir * (0.5 * length);
    double best = -std::numeric_limits<double>::max();
    // A column: every height over the stretch (the radius reaches 30 mm up
    // and down).
    for (int v : tree.SearchRadius(middle, std::hypot(std::hypot(0.5 * length, halfWidth), 30.0))) {
        if (onCrown[size_t(v)]) continue;
        const ZtVector d = jaw.GetPos(v) - from;
        const double s = d % dir, t = d % across;
        if (s < 0 || s >= length || std::fabs(t) > halfWidth) continue;
        const double h = jaw.GetPos(v).ToVector() % up;
        if (h >= height) high[size_t(std::min(bins - 1, int(s / bin)))] = 1;
        if (h > best) best = h, where = jaw.GetPos(v);
    }
    // The longest run of high bins, a single low bin inside a run (a coarse
    // mesh's sparse vertices) not breaking it.
    int longest = 0;
    for (int i = 0; i < bins; ++i) {
        if (!high[size_t(i)]) continue;
        int j = i;
        while (j + 1 < bins && (high[size_t(j + 1)] || (j + 2 < bins && high[size_t(j + 2)]))) ++j;
        longest = std::max(longest, j - i + 1);
        i = j;
    }
    return longest * bin >= span;
}

// The gap between two crowns along the line from the middle of the one to
// that of the other (seen along the occlusal axis): from where the first
// ends to where the second begins (the 97th and 3rd percentiles of their
// vertices along the line, by area, so that a stray bit does not close it),
// and the point where it starts.
double GapAlong(const ZtMesh& jaw, const std::vector<double>& area, const std::vector<int>& a,
                const std::vector<int>& b, const CrownMeasure& ma, const CrownMeasure& mb, const ZtVector& up,
                ZtVector& dir, ZtPoint& start)
{
    dir = InPlane(mb.centre - ma.centre, up);
    const double apart = dir.Magnitude();
    if (!dir.Normalize() || a.empty() || b.empty()) return 0;
    std::vector<std::pair<double, double>> pa, pb;
    for (int v : a) pa.emplace_back((jaw.GetPos(v) - ma.centre) % dir, area[size_t(v)]);
    for (int v : b) pb.emplace_back((jaw.GetPos(v) - ma.centre) % dir, area[size_t(v)]);
    const double endA = Quantile(pa, 0.97), startB = Quantile(pb, 0.03);
    start = ma.centre + dir * endA;
    (void)apart;
    return startB - endA;
}

// The height a crown between two crowns rises to: within riseShare of
// their crown height below the lower top.
double CrownHeightBetween(const CrownMeasure& a, const CrownMeasure& b, const ArchCheckOptions& options)
{
    const double crownHeight = 0.5 * ((a.top - a.base) + (b.top - b.base));
    return std::min(a.top, b.top) - options.riseShare * crownHeight;
}

// Whether a crown is left to the gum between two crowns (a before b along
// the arch): the gap between them holds a tooth and the surface in it rises
// to a crown's height; how many teeth the gap holds (0 for none).
bool CrownBetween(const ZtMesh& jaw, const CrownGraph& graph, const std::vector<char>& onCrown, const ZtVector& up,
                  const CrownMeasure& a, const CrownMeasure& b, const std::vector<int>& membersA,
                  const std::vector<int>& membersB, const ArchCheckOptions& options, int& gapTeeth, ZtPoint& where)
{
    gapTeeth = 0;
    const double smaller = std::min(a.width, b.width);
    ZtPoint start;
    ZtVector dir;
    const double gap = GapAlong(jaw, graph.area, membersA, membersB, a, b, up, dir, start);
    if (!(smaller > 0) || !(gap >= options.gapShare * smaller)) return false;
    gapTeeth = std::max(1, int(std::floor(gap / smaller + 0.25)));
    const double bin = std::max(0.5, 1.5 * graph.meanEdge);
    return RisesToCrown(jaw, graph.data->GetVertexTree(), onCrown, up, start, dir, gap, 0.25 * (a.depth + b.depth),
                        CrownHeightBetween(a, b, options), options.spanShare * smaller, bin, where);
}

// The positions strictly between a and b (a < b) that the chart leaves
// without a crown: those on the chart and not clicked when there are any
// (a tooth passed over), else those marked missing (`marked` set).
std::vector<int> FreePositionsBetween(const ArchChart& chart, int a, int b, bool& marked)
{
    std::vector<int> open, missing;
    for (int k = std::min(a, b) + 1; k < std::max(a, b); ++k) {
        if (chart.slot[size_t(k)] == ArchChart::Open) open.push_back(chart.fdi[size_t(k)]);
        if (chart.slot[size_t(k)] == ArchChart::Missing) missing.push_back(chart.fdi[size_t(k)]);
    }
    marked = open.empty() && !missing.empty();
    return open.empty() ? missing : open;
}

// The nearest position beyond `end` (towards `step`) that is on the chart and
// not clicked; -1 when there is none (or only teeth marked missing).
int OpenPositionBeyond(const ArchChart& chart, int end, int step)
{
    for (int k = end + step; k >= 0 && k < 16; k += step)
        if (chart.slot[size_t(k)] == ArchChart::Open) return k;
    return -1;
}

// The nearest position beyond the end that the chart marks missing (-1: none).
int MissingPositionBeyond(const ArchChart& chart, int end, int step)
{
    const int k = end + step;
    return k >= 0 && k < 16 && chart.slot[size_t(k)] == ArchChart::Missing ? k : -1;
}

}  // namespace

// The checks of one arch, in the order CheckArch runs them; each adds its
// findings in arch order. A crown found to
// hold no crown leaves the arch for the checks after it.
class ArchChecks
{
public:
    ArchChecks(const ArchCheckInput& in, const ArchCheckOptions& options)
        : m_in(in), m_options(options), m_n(in.teeth ? int(in.teeth->size()) : 0)
    {
    }

    // The input holds a partition of this jaw and an occlusal axis.
    bool Fits();
    // 1. The crowns measured; one that no concave crease bounds, lies off the
    // arch or sunk below its neighbours' margins holds no crown.
    void Crowns();
    void OffArch();
    // The arch the later checks see: the crowns that are crowns.
    void Arch();
    // 2. Points on the gum far from every crown.
    void PointsOnGum();
    // 3. Two points at one spot: the first of a run of such teeth.
    void PointsAtOneSpot();
    // 4. Crowns left to the gum between two cut teeth.
    void CrownsBetween();
    // 5. ... and beyond the ends of the arch.
    void CrownsBeyondEnds();
    // 6. A crown far wider than its kind beside a tooth the chart leaves out.
    void CrownsTooWide();
    // 7. The numbers against the arch, once every crown is cut.
    void Numbers();

    std::vector<NumberingFinding>& Findings() { return m_out; }

private:
    const CrownTooth& Tooth(int k) const { return (*m_in.teeth)[size_t(k)]; }
    const CrownMeasure& Crown(int k) const { return m_crowns[size_t(k)]; }
    int PositionOf(int k) const { return m_in.chart.PositionOf(Tooth(k).id); }
    const ZtMesh& Jaw() const { return *m_in.jaw; }
    const CrownGraph& Graph() const { return *m_in.graph; }
    const ZtKDTree& Tree() const { return Graph().data->GetVertexTree(); }
    void Add(NumberingFinding f) { m_out.push_back(std::move(f)); }
    void AddNotACrown(int k, const char* why);
    // Whether the tooth's two points lie at one spot for a typical crown.
    bool PointsTogetherOf(const CrownTooth& tooth) const;
    // The room the scan leaves beyond a crown at the end of the arch.
    double RoomBeyond(const ZtPoint& edge, const ZtVector& dir, const CrownMeasure& m) const;

    const ArchCheckInput& m_in;
    const ArchCheckOptions& m_options;
    const int m_n;
    ZtVector m_rootward, m_up;
    std::vector<NumberingFinding> m_out;
    std::vector<int> m_owner;            // per face: the crown (index), -1 the gum
    std::vector<CrownMeasure> m_crowns;  // per tooth
    std::vector<char> m_good;            // per tooth: its crown is one
    std::vector<char> m_onCrown;         // per vertex
    std::vector<int> m_order;            // the teeth whose crowns are crowns, in arch order
    double m_typical = 0;                // their median width
    std::vector<int> m_gapTeeth;         // per tooth of m_order: the teeth the gap before it holds
};

bool ArchChecks::Fits()
{
    if (!m_in.jaw || !m_in.graph || !m_in.teeth || !m_in.cut || !m_in.graph->data) return false;
    const CrownPartitionResult& cut = *m_in.cut;
    if (m_n == 0 || cut.teeth.size() != m_in.teeth->size() || int(cut.owner.size()) != Jaw().GetFaceCount() ||
        Graph().vertices != Jaw().GetVertexCount())
        return false;
    m_rootward = cut.rootward;
    if (m_rootward.IsZero())
        for (const CrownTooth& t : *m_in.teeth) m_rootward += t.view.Normalized();
    if (!m_rootward.Normalize()) return false;
    m_up = -m_rootward;
    return true;
}

void ArchChecks::AddNotACrown(int k, const char* why)
{
    NumberingFinding f;
    f.kind = NumberingKind::NotACrown;
    f.tooth = Tooth(k).id;
    f.where = Crown(k).centre;
    DescribeFinding(f);
    f.log += std::string(" (") + why + ")";
    Add(std::move(f));
    m_good[size_t(k)] = 0;
}

void ArchChecks::Crowns()
{
    m_owner = m_in.cut->owner;
    m_crowns = MeasureCrowns(Jaw(), Graph(), m_owner, m_n, m_rootward, m_options);
    m_good.assign(size_t(m_n), 0);
    for (int k = 0; k < m_n; ++k)
        m_good[size_t(k)] = Crown(k).cut && m_in.cut->teeth[size_t(k)].status == CrownStatus::Cut;
    for (int k = 0; k < m_n; ++k)
        if (m_good[size_t(k)] && Crown(k).creaseShare < m_options.minCreaseShare) AddNotACrown(k, "no crease bounds it");
}

void ArchChecks::OffArch()
{
    // Off the arch (between two crowns, across the line of their middles),
    // or sunk below the margins of its nearest crowns.
    std::vector<int> order;
    for (int k = 0; k < m_n; ++k)
        if (m_good[size_t(k)]) order.push_back(k);
    std::vector<std::pair<int, const char*>> odd;
    for (size_t i = 0; i < order.size() && order.size() >= 3; ++i) {
        const CrownMeasure& m = Crown(order[i]);
        // Below the margins of its neighbours along the arch that lie
        // next to it (a palate, the gum under a gap).
        bool sunk = true;
        int besides = 0;
        for (size_t j : {i - 1, i + 1}) {
            if (j >= order.size()) continue;
            const CrownMeasure& o = Crown(order[j]);
            if (InPlane(o.centre - m.centre, m_up).Magnitude() > 0.75 * (o.width + m.width)) continue;
            ++besides;
            sunk = sunk && m.top < o.base - 0.25 * (o.top - o.base);
        }
        if (besides > 0 && sunk) {
            odd.emplace_back(order[i], "below its neighbours' margins");
            continue;
        }
        // Off the line of the middles of the crowns on either side.
        if (i == 0 || i + 1 == order.size()) continue;
        const CrownMeasure& ma = Crown(order[i - 1]);
        const CrownMeasure& mb = Crown(order[i + 1]);
        const ZtVector line = InPlane(mb.centre - ma.centre, m_up).Normalized();
        if (line.IsZero()) continue;
        ZtVector off = InPlane(m.centre - ma.centre, m_up);
        off -= line * (off % line);
        if (off.Magnitude() > m_options.offArch * 0.5 * (ma.depth + mb.depth)) odd.emplace_back(order[i], "off the arch");
    }
    for (const auto& [k, why] : odd) AddNotACrown(k, why);
}

void ArchChecks::Arch()
{
    if (std::any_of(m_good.begin(), m_good.end(), [](char g) { return !g; })) {
        for (int& o : m_owner)
            if (o >= 0 && !m_good[size_t(o)]) o = -1;
        m_crowns = MeasureCrowns(Jaw(), Graph(), m_owner, m_n, m_rootward, m_options);
    }
    m_onCrown.assign(size_t(Jaw().GetVertexCount()), 0);
    for (int f = 0; f < Jaw().GetFaceCount(); ++f)
        if (m_owner[size_t(f)] >= 0)
            for (int v : Jaw().GetFaceVtx(f)) m_onCrown[size_t(v)] = 1;
    for (int k = 0; k < m_n; ++k)
        if (m_good[size_t(k)]) m_order.push_back(k);
    std::vector<double> widths;
    for (int k : m_order) widths.push_back(Crown(k).width);
    m_typical = widths.empty() ? 0 : Median(widths);
}

void ArchChecks::PointsOnGum()
{
    const ZtMesh& jaw = Jaw();
    for (int k = 0; k < m_n && m_typical > 0; ++k) {
        // A tooth not cut has its own message.
        if (!m_good[size_t(k)]) continue;
        const std::vector<int>& clicks = Tooth(k).clicks;
        for (size_t c = 0; c < std::min<size_t>(2, clicks.size()); ++c) {
            const int v = clicks[c];
            if (v < 0 || v >= jaw.GetVertexCount() || m_onCrown[size_t(v)]) continue;
            const double reach = m_options.gumShare * m_typical;
            bool near = false;
            for (int w : Tree().SearchRadius(jaw.GetPos(v), reach))
                if (m_onCrown[size_t(w)]) {
                    near = true;
                    break;
                }
            if (near) continue;
            NumberingFinding f;
            f.kind = NumberingKind::PointOnGum;
            f.tooth = Tooth(k).id;
            f.where = jaw.GetPos(v);
            DescribeFinding(f);
            Add(std::move(f));
            break;
        }
    }
}

bool ArchChecks::PointsTogetherOf(const CrownTooth& tooth) const
{
    const ZtMesh& jaw = Jaw();
    double apart = 0;
    return tooth.clicks.size() >= 2 && tooth.clicks[0] >= 0 && tooth.clicks[1] >= 0 &&
           tooth.clicks[0] < jaw.GetVertexCount() && tooth.clicks[1] < jaw.GetVertexCount() &&
           PointsTogether(jaw.GetPos(tooth.clicks[0]), jaw.GetPos(tooth.clicks[1]), m_up, m_typical, apart, m_options);
}

void ArchChecks::PointsAtOneSpot()
{
    // Every tooth after a missed click holds the next one's points: the
    // first of the run is named.
    for (size_t i = 0; i < m_order.size() && m_typical > 0; ++i) {
        const CrownTooth& t = Tooth(m_order[i]);
        if (!PointsTogetherOf(t)) continue;
        size_t j = i;
        while (j + 1 < m_order.size() && PointsTogetherOf(Tooth(m_order[j + 1]))) ++j;
        NumberingFinding f;
        f.kind = NumberingKind::PointsTogether;
        f.tooth = t.id;
        f.where = Jaw().GetPos(t.clicks[0]);
        DescribeFinding(f);
        if (j > i) f.log += " (and the " + std::to_string(j - i) + " teeth after it)";
        Add(std::move(f));
        i = j;
    }
}

void ArchChecks::CrownsBetween()
{
    // The vertices of each crown.
    std::vector<std::vector<int>> members(static_cast<size_t>(m_n));
    {
        std::vector<int> seen(size_t(Jaw().GetVertexCount()), -1);
        for (int f = 0; f < Jaw().GetFaceCount(); ++f) {
            const int o = m_owner[size_t(f)];
            if (o < 0) continue;
            for (int v : Jaw().GetFaceVtx(f))
                if (seen[size_t(v)] != o) seen[size_t(v)] = o, members[size_t(o)].push_back(v);
        }
    }
    m_gapTeeth.assign(m_order.size(), 0);
    for (size_t i = 1; i < m_order.size(); ++i) {
        const int a = m_order[i - 1], b = m_order[i];
        ZtPoint where;
        if (!CrownBetween(Jaw(), Graph(), m_onCrown, m_up, Crown(a), Crown(b), members[size_t(a)], members[size_t(b)],
                          m_options, m_gapTeeth[i], where))
            continue;
        // A clicked tooth between them that was not cut has its own message.
        if (b - a > 1) continue;
        NumberingFinding f;
        f.kind = NumberingKind::CrownNotCut;
        f.tooth = Tooth(b).id;
        f.other = Tooth(a).id;
        const int pa = PositionOf(a), pb = PositionOf(b);
        if (pa >= 0 && pb >= 0) {
            bool marked = false;
            const std::vector<int> free = FreePositionsBetween(m_in.chart, pa, pb, marked);
            if (!free.empty()) {
                f.missing = free.front();
                f.alternatives.assign(free.begin() + 1, free.end());
                // Marked missing: never asked whether it was skipped.
                f.step = marked ? -1 : 0;
            }
        }
        f.where = where;
        DescribeFinding(f);
        Add(std::move(f));
    }
}

double ArchChecks::RoomBeyond(const ZtPoint& edge, const ZtVector& dir, const CrownMeasure& m) const
{
    double reach = 0;
    const ZtVector across = (m_up * dir).Normalized();
    const double half = 0.5 * m_options.endReach * m.width;
    for (int v : Tree().SearchRadius(edge + dir * half, std::hypot(std::hypot(half, 0.5 * m.depth), 30.0))) {
        if (m_onCrown[size_t(v)]) continue;
        const ZtVector d = Jaw().GetPos(v) - edge;
        if (std::fabs(d % across) <= 0.5 * m.depth) reach = std::max(reach, d % dir);
    }
    return reach;
}

void ArchChecks::CrownsBeyondEnds()
{
    if (m_order.size() < 2) return;
    const double bin = std::max(0.5, 1.5 * Graph().meanEdge);
    for (int end : {0, 1}) {
        const int k = end == 0 ? m_order.front() : m_order.back();
        const int inner = end == 0 ? m_order[1] : m_order[m_order.size() - 2];
        const CrownMeasure& m = Crown(k);
        const ZtVector dir = InPlane(m.centre - Crown(inner).centre, m_up).Normalized();
        if (dir.IsZero() || !(m.width > 0)) continue;
        const int p = PositionOf(k);
        const int step = end == 0 ? -1 : +1;
        int open = p >= 0 ? OpenPositionBeyond(m_in.chart, p, step) : -1;
        // Without an open position there, the next one marked missing: a
        // crown beyond the end tells that its mark is wrong.
        const bool marked = open < 0;
        if (marked) open = p >= 0 ? MissingPositionBeyond(m_in.chart, p, step) : -1;
        if (open < 0) continue;
        ZtPoint where;
        const ZtPoint edge = m.centre + dir * (0.5 * m.width);
        if (!RisesToCrown(Jaw(), Tree(), m_onCrown, m_up, edge, dir, m_options.endReach * m.width, 0.5 * m.depth,
                          CrownHeightBetween(m, m, m_options), m_options.spanShare * m.width, bin, where))
            continue;
        // Room for a crown: the scan goes on that far beyond the end.
        if (RoomBeyond(edge, dir, m) < m_options.endRoom * m.width) continue;
        NumberingFinding f;
        f.kind = NumberingKind::CrownBeyondEnd;
        f.tooth = Tooth(k).id;
        f.missing = m_in.chart.fdi[size_t(open)];
        if (marked) f.step = -1;
        f.where = where;
        DescribeFinding(f);
        Add(std::move(f));
    }
}

void ArchChecks::CrownsTooWide()
{
    // Inside the arch: the partition gave the crown that tooth too.
    const ArchChart& chart = m_in.chart;
    std::vector<double> ratios;
    std::vector<double> kind(size_t(m_n), 0);
    for (int k : m_order) {
        const int p = PositionOf(k);
        const bool deciduous = p >= 0 && size_t(p) < chart.deciduous.size() && chart.deciduous[size_t(p)];
        kind[size_t(k)] = p >= 0 ? KindWidth(chart.upper, chart.fdi[size_t(p)], deciduous) : 0;
        if (kind[size_t(k)] > 0 && Crown(k).width > 0) ratios.push_back(std::log(Crown(k).width / kind[size_t(k)]));
    }
    const double scale = ratios.size() >= 4 ? std::exp(Median(ratios)) : 0;
    const int first = m_order.empty() ? -1 : PositionOf(m_order.front());
    const int last = m_order.empty() ? -1 : PositionOf(m_order.back());
    for (int k : m_order) {
        const int p = PositionOf(k);
        if (!(scale > 0) || p < 0 || !(Crown(k).width > m_options.wideShare * scale * kind[size_t(k)])) continue;
        // The chart's position next to it, inside the arch, without a crown.
        int beside = -1;
        for (int q : {p - 1, p + 1})
            if (q > first && q < last && chart.slot[size_t(q)] != ArchChart::Clicked) beside = q;
        if (beside < 0) continue;
        NumberingFinding f;
        f.kind = NumberingKind::CrownTooWide;
        f.tooth = Tooth(k).id;
        f.missing = chart.fdi[size_t(beside)];
        f.where = Crown(k).centre;
        DescribeFinding(f);
        char widths[96];
        std::snprintf(widths, sizeof widths, " (%.1f mm wide, its kind %.1f mm at this arch's scale)", Crown(k).width,
                      scale * kind[size_t(k)]);
        f.log += widths;
        Add(std::move(f));
    }
}

void ArchChecks::Numbers()
{
    // A crown left to the gum is named first.
    const bool uncutCrown = std::any_of(m_out.begin(), m_out.end(), [](const NumberingFinding& f) {
        return f.kind == NumberingKind::CrownNotCut || f.kind == NumberingKind::CrownBeyondEnd ||
               f.kind == NumberingKind::CrownTooWide;
    });
    if (uncutCrown) return;
    // The permanent teeth of the chart.
    std::vector<CrownMeasure> numbered;
    std::vector<int> positions, ids, gaps;
    for (size_t i = 0; i < m_order.size(); ++i) {
        const int p = PositionOf(m_order[i]);
        if (p < 0) continue;  // a supernumerary tooth
        numbered.push_back(Crown(m_order[i]));
        positions.push_back(p);
        ids.push_back(Tooth(m_order[i]).id);
        gaps.push_back(m_gapTeeth[i]);
    }
    ArchMidline midline;
    const bool hasMidline = FindArchMidline(numbered, m_rootward, midline);
    const NumberingFit fit = FitNumbers(numbered, positions, m_in.chart, hasMidline ? &midline : nullptr, gaps, m_options);
    if (fit.from < 0 || fit.missing < 0) return;
    NumberingFinding f;
    f.kind = NumberingKind::NumbersOff;
    f.tooth = ids[size_t(fit.from)];
    f.missing = fit.missing;
    f.step = fit.step;
    f.alternatives = fit.alternatives;
    f.where = numbered[size_t(fit.from)].centre;
    DescribeFinding(f);
    char costs[160];
    std::snprintf(costs, sizeof costs, " (fit %.1f against %.1f as numbered, central contact %.2f widths off the midline)",
                  fit.best, fit.given, fit.midlineOffset);
    f.log += costs;
    Add(std::move(f));
}

std::vector<NumberingFinding> CheckArch(const ArchCheckInput& in, const ArchCheckOptions& options)
{
    ArchChecks checks(in, options);
    if (!checks.Fits()) return {};
    checks.Crowns();
    checks.OffArch();
    checks.Arch();
    checks.PointsOnGum();
    checks.PointsAtOneSpot();
    checks.CrownsBetween();
    checks.CrownsBeyondEnds();
    checks.CrownsTooWide();
    checks.Numbers();
    return std::move(checks.Findings());
}

// ----- from the case's references ---------------------------------------------------------------

ArchChart ChartOfJaw(const ZtToothRefStore& refs, const ZtJaw& jaw)
{
    ArchChart chart = ArchChart::Of(jaw.IsUp());
    chart.deciduous.assign(16, 0);
    for (int k = 0; k < 16; ++k) {
        const ZtToothRef* ref = refs.Get(chart.fdi[size_t(k)]);
        if (!ref || ref->GetOwnJaw() != &jaw) continue;
        if (ref->GetToothKind() == TOOTH_KIND_MISSING)
            chart.slot[size_t(k)] = ArchChart::Missing;
        else if (ref->HasToothSidePointFixed())
            chart.slot[size_t(k)] = ArchChart::Clicked;
        chart.deciduous[size_t(k)] = ref->GetToothKind() == TOOTH_KIND_DECIDUOUS;
    }
    return chart;
}

std::vector<NumberingFinding> CheckCutTeeth(const ZtJaw& jaw, const ZtToothRefStore& refs,
                                            const std::vector<int>& toothOfFace, const ArchCheckOptions& options)
{
    if (int(toothOfFace.size()) != jaw.GetFaceCount()) return {};
    const std::vector<CrownTooth> teeth = CrownTeethOfJaw(refs, jaw, nullptr);
    if (teeth.empty()) return {};
    const std::shared_ptr<const CrownGraph> graph = JawCrownGraph(jaw);
    if (!graph) return {};
    CrownPartitionResult cut;
    cut.teeth.resize(teeth.size());
    cut.owner.assign(toothOfFace.size(), -1);
    std::map<int, int> indexOf;
    for (size_t k = 0; k < teeth.size(); ++k) indexOf[teeth[k].id] = int(k);
    for (size_t f = 0; f < toothOfFace.size(); ++f)
        if (const auto it = indexOf.find(toothOfFace[f]); it != indexOf.end()) cut.owner[f] = it->second;
    for (int o : cut.owner)
        if (o >= 0) cut.teeth[size_t(o)].status = CrownStatus::Cut;
    ArchCheckInput in;
    in.jaw = &jaw;
    in.graph = graph.get();
    in.teeth = &teeth;
    in.cut = &cut;
    in.chart = ChartOfJaw(refs, jaw);
    return CheckArch(in, options);
}

namespace {
// The arch solved with the teeth and checked; false when the solve was
// cancelled or gave no crown per tooth.
bool SolveAndCheck(const ZtJaw& jaw, const CrownGraph& graph, const std::vector<CrownTooth>& teeth, const ArchChart& chart,
                   const ZtCancelCheck& cancel, const ArchCheckOptions& options, CrownPartitionResult& cut,
                   std::vector<NumberingFinding>& found)
{
    cut = PartitionCrowns(jaw, graph, teeth, {}, cancel);
    if (cut.Cancelled() || cut.teeth.size() != teeth.size()) return false;
    ArchCheckInput in;
    in.jaw = &jaw;
    in.graph = &graph;
    in.teeth = &teeth;
    in.cut = &cut;
    in.chart = chart;
    found = CheckArch(in, options);
    return true;
}
}  // namespace

std::vector<NumberingFinding> CheckSolvedArch(const ZtJaw& jaw, const CrownGraph& graph,
                                              const std::vector<CrownTooth>& teeth, const ArchChart& chart,
                                              const ZtCancelCheck& cancel, const ArchCheckOptions& options)
{
    CrownPartitionResult cut;
    std::vector<NumberingFinding> found;
    SolveAndCheck(jaw, graph, teeth, chart, cancel, options, cut, found);
    return found;
}

std::vector<NumberingFinding> CheckAtClick(const ZtJaw& jaw, const CrownGraph& graph,
                                           const std::vector<CrownTooth>& teeth, int tooth, const ArchChart& chart,
                                           const ZtCancelCheck& cancel, const ArchCheckOptions& options)
{
    std::vector<NumberingFinding> out;
    CrownPartitionResult cut;
    std::vector<NumberingFinding> found;
    if (!SolveAndCheck(jaw, graph, teeth, chart, cancel, options, cut, found)) return out;
    std::map<int, int> indexOf;
    for (size_t k = 0; k < teeth.size(); ++k) indexOf[teeth[k].id] = int(k);
    ZtVector rootward = cut.rootward;
    if (rootward.IsZero())
        for (const CrownTooth& t : teeth) rootward += t.view.Normalized();
    if (!rootward.Normalize()) return out;
    const std::vector<CrownMeasure> crowns = MeasureCrowns(jaw, graph, cut.owner, int(teeth.size()), rootward, options);
    for (NumberingFinding& f : found) {
        // Between the tooth and a neighbour next to it on the chart.
        if (f.kind != NumberingKind::CrownNotCut || f.missing >= 0 || (f.tooth != tooth && f.other != tooth)) continue;
        NumberingFinding g;
        g.tooth = tooth;
        g.other = f.tooth == tooth ? f.other : f.tooth;
        g.where = f.where;
        // Points that took the next tooth's crown cut one tooth's crown,
        // standing as high as the neighbour's; what stays below the
        // neighbour's margin or spans two teeth (the palate, the gum) is no
        // crown, and moving the points on along the arch would not mend it.
        bool sunk = false;
        const auto own = indexOf.find(g.tooth), next = indexOf.find(g.other);
        if (own != indexOf.end() && next != indexOf.end()) {
            const CrownMeasure& a = crowns[size_t(own->second)];
            const CrownMeasure& b = crowns[size_t(next->second)];
            sunk = a.cut && b.cut &&
                   (a.top < b.base + options.clickCrownRise * (b.top - b.base) || a.width > options.clickCrownWide * b.width);
            if (sunk) g.where = a.centre;
        }
        g.kind = sunk ? NumberingKind::NotACrown : NumberingKind::ClicksFarFromNeighbour;
        DescribeFinding(g);
        out.push_back(g);
    }
    return out;
}

}  // namespace ztseg

