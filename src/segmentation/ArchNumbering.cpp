#include "ArchNumbering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <sstream>

#include "AutoCutAllTeeth.h"
#include "CrownGraph.h"
#include "ToothChartTables.h"
#include "ZtModelEntities.h"
#include "ZtFDI.h"
#include "ZtParameterData.h"
#include "internal/ArchMeasures.h"

namespace ztseg {

namespace internal {

// The mean crown widths along the arch of the kinds of tooth (mm), by the
// tooth's place in its quadrant (1 central incisor ... 8 third molar): the
// textbook means of permanent teeth. Only their ratios count: each arch is
// scaled to its own crowns.
constexpr double kUpperWidth[9] = {0, 8.5, 6.5, 7.5, 7.0, 6.5, 10.0, 9.0, 8.5};
constexpr double kLowerWidth[9] = {0, 5.0, 5.5, 7.0, 7.0, 7.0, 11.0, 10.5, 10.0};

// Deciduous teeth (kept under the permanent number of their place).
constexpr double kUpperDeciduousWidth[6] = {0, 6.5, 5.1, 7.0, 7.3, 8.2};
constexpr double kLowerDeciduousWidth[6] = {0, 4.0, 4.4, 5.0, 7.7, 9.9};

double KindWidth(bool upper, int fdi, bool deciduous)
{
    const int place = fdi % 10;
    if (place < 1 || place > 8) return 0;
    if (deciduous && place <= 5) return upper ? kUpperDeciduousWidth[place] : kLowerDeciduousWidth[place];
    return upper ? kUpperWidth[place] : kLowerWidth[place];
}

ZtVector InPlane(const ZtVector& v, const ZtVector& axis) { return v - axis * (v % axis); }

double Quantile(std::vector<std::pair<double, double>> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    double total = 0;
    for (const auto& [v, w] : values) total += w;
    double seen = 0;
    for (const auto& [v, w] : values) {
        seen += w;
        if (seen >= p * total) return v;
    }
    return values.back().first;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace internal

namespace {

using internal::InPlane;
using internal::KindWidth;
using internal::Median;
using internal::Quantile;

std::string Fdi(int id) { return ZtFDI::FromID(id).toString(0); }

// A unit vector across `axis` (the occlusal plane's first direction).
ZtVector PlaneAxis(const ZtVector& axis)
{
    ZtVector u = std::fabs(axis.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
    u -= axis * (u % axis);
    return u.Normalized();
}

}  // namespace

// ----- the chart ------------------------------------------------------------------------------

ArchChart ArchChart::Of(bool upper)
{
    ArchChart chart;
    chart.upper = upper;
    for (int k = 0; k < 16; ++k) chart.fdi.push_back(ChartPositionToTooth(k + (upper ? 0 : 16)));
    chart.slot.assign(16, Open);
    return chart;
}

int ArchChart::PositionOf(int id) const
{
    for (size_t k = 0; k < fdi.size(); ++k)
        if (fdi[k] == id) return int(k);
    return -1;
}

const char* NumberingKindName(NumberingKind kind)
{
    switch (kind) {
    case NumberingKind::CrownNotCut: return "crown not cut";
    case NumberingKind::CrownBeyondEnd: return "crown beyond the end";
    case NumberingKind::NumbersOff: return "numbers off";
    case NumberingKind::PointsOnNeighbour: return "points on the neighbour's crown";
    case NumberingKind::PointOnGum: return "point on the gum";
    case NumberingKind::NotACrown: return "not a crown";
    case NumberingKind::ClicksFarFromNeighbour: return "points far from the neighbour";
    case NumberingKind::PointsTogether: return "points at one spot";
    case NumberingKind::CrownTooWide: return "crown too wide";
    }
    return "?";
}

// ----- measuring the crowns -----------------------------------------------------------------------

std::vector<CrownMeasure> MeasureCrowns(const ZtMesh& jaw, const CrownGraph& graph, const std::vector<int>& owner,
                                        int teeth, const ZtVector& rootwardIn, const ArchCheckOptions& options)
{
    std::vector<CrownMeasure> out(size_t(std::max(teeth, 0)));
    for (int k = 0; k < teeth; ++k) out[size_t(k)].index = k;
    const int nf = jaw.GetFaceCount();
    if (teeth <= 0 || int(owner.size()) != nf) return out;
    const ZtVector up = -rootwardIn.Normalized();
    if (up.IsZero()) return out;

    // The faces and vertices of each crown.
    std::vector<std::vector<int>> faces(static_cast<size_t>(teeth));
    for (int f = 0; f < nf; ++f)
        if (owner[size_t(f)] >= 0 && owner[size_t(f)] < teeth) faces[size_t(owner[size_t(f)])].push_back(f);
    std::vector<std::vector<int>> vertices(static_cast<size_t>(teeth));
    std::vector<int> mark(size_t(jaw.GetVertexCount()), -1);
    for (int k = 0; k < teeth; ++k) {
        CrownMeasure& m = out[size_t(k)];
        if (faces[size_t(k)].empty()) continue;
        ZtVector sum;
        for (int f : faces[size_t(k)]) {
            const auto& t = jaw.GetFaceVtx(f);
            const ZtPoint& a = jaw.GetPos(t[0]);
            const ZtPoint& b = jaw.GetPos(t[1]);
            const ZtPoint& c = jaw.GetPos(t[2]);
            const double area = 0.5 * ((b - a) * (c - a)).Magnitude();
            m.area += area;
            sum += (a.ToVector() + b.ToVector() + c.ToVector()) * (area / 3.0);
            for (int v : t)
                if (mark[size_t(v)] != k) mark[size_t(v)] = k, vertices[size_t(k)].push_back(v);
        }
        if (!(m.area > 0)) continue;
        m.cut = true;
        m.centre = ZtPoint(sum / m.area);
        // The top (a high quantile of the heights, so that one spike does
        // not lift it) and the border's median height and crease share.
        std::vector<std::pair<double, double>> heights;
        std::vector<double> borderHeights;
        int creased = 0;
        for (int v : vertices[size_t(k)]) {
            const double h = jaw.GetPos(v).ToVector() % up;
            const double a = size_t(v) < graph.area.size() ? graph.area[size_t(v)] : 1.0;
            heights.emplace_back(h, a);
            bool border = false;
            for (int f : jaw.GetVertexFaceIds(v))
                if (owner[size_t(f)] != k) border = true;
            if (!border) continue;
            borderHeights.push_back(h);
            if (size_t(v) < graph.curvature.size() && graph.curvature[size_t(v)] < options.concave) ++creased;
        }
        m.top = Quantile(heights, 0.97);
        m.base = Median(borderHeights);
        m.creaseShare = borderHeights.empty() ? 0 : double(creased) / double(borderHeights.size());
    }
    // The arch's direction at each crown: from the middle of the cut crown
    // before it to that of the one after (at an end, from or to its
    // neighbour); the widths along it and across it.
    std::vector<int> cut;
    for (int k = 0; k < teeth; ++k)
        if (out[size_t(k)].cut) cut.push_back(k);
    for (size_t i = 0; i < cut.size(); ++i) {
        CrownMeasure& m = out[size_t(cut[i])];
        if (i > 0) m.arc = out[size_t(cut[i - 1])].arc + InPlane(m.centre - out[size_t(cut[i - 1])].centre, up).Magnitude();
        const ZtPoint& from = out[size_t(cut[i > 0 ? i - 1 : i])].centre;
        const ZtPoint& to = out[size_t(cut[i + 1 < cut.size() ? i + 1 : i])].centre;
        m.along = InPlane(to - from, up).Normalized();
        if (m.along.IsZero()) m.along = PlaneAxis(up);
        const ZtVector across = (up * m.along).Normalized();
        std::vector<std::pair<double, double>> a, c;
        for (int v : vertices[size_t(cut[i])]) {
            const ZtVector d = jaw.GetPos(v) - m.centre;
            a.emplace_back(d % m.along, 1.0);
            c.emplace_back(d % across, 1.0);
        }
        m.width = Quantile(a, 0.99) - Quantile(a, 0.01);
        m.depth = Quantile(c, 0.99) - Quantile(c, 0.01);
    }
    return out;
}

// ----- the midline ------------------------------------------------------------------------------

bool FindArchMidline(const std::vector<CrownMeasure>& crowns, const ZtVector& rootward, ArchMidline& out)
{
    const ZtVector up = -rootward.Normalized();
    std::vector<const CrownMeasure*> cut;
    for (const CrownMeasure& m : crowns)
        if (m.cut) cut.push_back(&m);
    if (cut.size() < 4 || up.IsZero()) return false;
    const ZtVector e1 = PlaneAxis(up), e2 = (up * e1).Normalized();
    struct P
    {
        double x, y;
    };
    std::vector<P> p;
    std::vector<double> widths;
    for (const CrownMeasure* m : cut) {
        p.push_back({m->centre.ToVector() % e1, m->centre.ToVector() % e2});
        widths.push_back(m->width);
    }
    const double scale = std::max(Median(widths), 1e-3);
    const double keep = 0.6 * scale;  // a mirrored middle this near another is its partner
    const size_t n = p.size();
    // The mirror of q across the line through c with unit normal (nx, ny).
    const auto mirror = [](const P& q, const P& c, double nx, double ny) {
        const double d = (q.x - c.x) * nx + (q.y - c.y) * ny;
        return P{q.x - 2 * d * nx, q.y - 2 * d * ny};
    };
    const auto nearest = [&](const P& q, size_t& at) {
        double best = std::numeric_limits<double>::max();
        for (size_t j = 0; j < n; ++j) {
            const double d = std::hypot(q.x - p[j].x, q.y - p[j].y);
            if (d < best) best = d, at = j;
        }
        return best;
    };
    struct Axis
    {
        double score;
        P c;
        double nx, ny, residual;
    };
    std::vector<Axis> axes;
    // Starts: the perpendicular bisectors of the crowns near both ends.
    for (size_t a = 0; a < std::min<size_t>(3, n); ++a)
        for (size_t b = n - std::min<size_t>(3, n); b < n; ++b) {
            if (b <= a + 1) continue;
            P c{0.5 * (p[a].x + p[b].x), 0.5 * (p[a].y + p[b].y)};
            double nx = p[b].x - p[a].x, ny = p[b].y - p[a].y;
            double len = std::hypot(nx, ny);
            if (len < 1e-9) continue;
            nx /= len, ny /= len;
            for (int it = 0; it < 30; ++it) {
                // Pairs: each middle with the middle nearest its mirror.
                double sx = 0, sy = 0, mx = 0, my = 0;
                int pairs = 0;
                for (size_t i = 0; i < n; ++i) {
                    size_t j = 0;
                    const double d = nearest(mirror(p[i], c, nx, ny), j);
                    if (d > keep || j == i) continue;
                    double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y;
                    if (dx * nx + dy * ny < 0) dx = -dx, dy = -dy;
                    sx += dx, sy += dy;
                    mx += 0.5 * (p[i].x + p[j].x), my += 0.5 * (p[i].y + p[j].y);
                    ++pairs;
                }
                if (pairs < 2) break;
                const double l = std::hypot(sx, sy);
                if (l < 1e-9) break;
                const double nnx = sx / l, nny = sy / l;
                const P nc{mx / pairs, my / pairs};
                const bool still = std::fabs(nnx - nx) + std::fabs(nny - ny) < 1e-9 &&
                                   std::hypot(nc.x - c.x, nc.y - c.y) < 1e-9;
                nx = nnx, ny = nny, c = nc;
                if (still) break;
            }
            // The score: each mirrored middle's distance to its nearest,
            // at most `keep`; the mean over the pairs is the residual.
            double score = 0, residual = 0;
            int pairs = 0;
            for (size_t i = 0; i < n; ++i) {
                size_t j = 0;
                const double d = nearest(mirror(p[i], c, nx, ny), j);
                score += std::min(d, keep);
                if (d <= keep) residual += d, ++pairs;
            }
            axes.push_back({score, c, nx, ny, pairs ? residual / pairs : keep});
        }
    if (axes.empty()) return false;
    std::sort(axes.begin(), axes.end(), [](const Axis& a, const Axis& b) { return a.score < b.score; });
    const P bestC = axes.front().c;
    const double bestNx = axes.front().nx, bestNy = axes.front().ny, bestResidual = axes.front().residual;
    // An axis a tooth or more away that fits nearly as well: the mirror
    // pairs are ambiguous (a tooth missing near the middle), no midline.
    for (const Axis& a : axes) {
        const double apart = std::fabs((a.c.x - bestC.x) * bestNx + (a.c.y - bestC.y) * bestNy);
        if (apart > 0.4 * scale && a.score < axes.front().score + 0.5 * keep) return false;
    }
    out.normal = (e1 * bestNx + e2 * bestNy).Normalized();
    out.residual = bestResidual;
    // Where the line of the middles crosses the axis (the crossing nearest
    // the middle of the run, should it cross more than once).
    const auto side = [&](size_t i) { return (p[i].x - bestC.x) * bestNx + (p[i].y - bestC.y) * bestNy; };
    double arc = 0, bestAlong = -1, bestDistance = std::numeric_limits<double>::max();
    double total = 0;
    for (size_t i = 0; i + 1 < n; ++i) total += std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double len = std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
        const double s0 = side(i), s1 = side(i + 1);
        if ((s0 <= 0 && s1 > 0) || (s0 >= 0 && s1 < 0)) {
            const double t = s0 / (s0 - s1);
            const double at = arc + t * len;
            if (std::fabs(at - 0.5 * total) < bestDistance) bestDistance = std::fabs(at - 0.5 * total), bestAlong = at;
        }
        arc += len;
    }
    if (bestAlong < 0) return false;
    out.along = bestAlong;
    // A point on the axis in 3D: the crossing.
    arc = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const double len = std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y);
        if (bestAlong <= arc + len + 1e-12) {
            const double t = len > 0 ? (bestAlong - arc) / len : 0;
            out.point = cut[i]->centre + (cut[i + 1]->centre - cut[i]->centre) * t;
            break;
        }
        arc += len;
    }
    return true;
}

// ----- the numbers ------------------------------------------------------------------------------


namespace {

// Whether a crown at chart position p claims a tooth the chart does not
// give: one marked missing, or a third molar not clicked.
bool Claims(const ArchChart& chart, int p)
{
    const char slot = chart.slot[size_t(p)];
    return slot == ArchChart::Missing || (slot == ArchChart::Open && chart.fdi[size_t(p)] % 10 == 8);
}

// The cost of the crowns numbered as `pos` says (FitNumbers), and the best
// numbering, solved along the arch: each crown's width against its kind's,
// the central incisors' contact at the midline, and what the numbers claim
// of the teeth between them (absent, where no gap holds them).
class NumberingCost
{
public:
    NumberingCost(const std::vector<CrownMeasure>& crowns, const ArchChart& chart, const ArchMidline* midline,
                  const std::vector<int>& gapTeeth, const ArchCheckOptions& options)
        : m_crowns(crowns), m_chart(chart), m_midline(midline), m_gapTeeth(gapTeeth), m_options(options)
    {
    }

    // The arch's scale from a numbering: the median ratio of the widths to
    // their kinds'.
    void ScaleFrom(const std::vector<int>& pos)
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < m_crowns.size(); ++i) {
            const double e = Width(pos[i]);
            if (e > 0 && m_crowns[i].width > 0) ratios.push_back(std::log(m_crowns[i].width / e));
        }
        m_scale = ratios.empty() ? 1.0 : std::exp(Median(ratios));
    }

    double Unary(size_t i, int p) const
    {
        double c = 0;
        const double e = Width(p);
        if (e > 0 && m_crowns[i].width > 0) {
            const double r = std::log(m_crowns[i].width / (m_scale * e)) / m_options.widthSpread;
            c += std::min(r * r, m_options.widthCap);
        }
        // A central incisor alone: its mesial end at the midline.
        if (p == 7) c += Midline(m_crowns[i].arc + 0.5 * m_crowns[i].width);
        if (p == 8) c += Midline(m_crowns[i].arc - 0.5 * m_crowns[i].width);
        return c;
    }

    // Crown i at p followed by crown i + 1 at q (q > p).
    double Pair(size_t i, int p, int q) const
    {
        double c = 0;
        if (p == 7 && q == 8) {
            const CrownMeasure& a = m_crowns[i];
            const CrownMeasure& b = m_crowns[i + 1];
            c += Midline(0.5 * (a.arc + 0.5 * a.width + b.arc - 0.5 * b.width)) -
                 Midline(a.arc + 0.5 * a.width) - Midline(b.arc - 0.5 * b.width);
        }
        int absent = 0;
        for (int s = p + 1; s < q; ++s)
            if (m_chart.slot[size_t(s)] != ArchChart::Missing) ++absent;
        const int room = i + 1 < m_gapTeeth.size() ? m_gapTeeth[i + 1] : 0;
        c += m_options.closedGapCost * std::max(0, absent - room);
        return c + Restored(q);
    }

    // The positions before the first crown (at p) or after the last.
    double Start(int p) const
    {
        double c = Restored(p);
        for (int s = 0; s < p; ++s) c += EndAbsent(s);
        return c;
    }
    double End(int p) const
    {
        double c = 0;
        for (int s = p + 1; s < 16; ++s) c += EndAbsent(s);
        return c;
    }

    double Of(const std::vector<int>& pos) const
    {
        double c = Start(pos.front()) + End(pos.back());
        for (size_t i = 0; i < pos.size(); ++i) {
            c += Unary(i, pos[i]);
            if (i + 1 < pos.size()) c += Pair(i, pos[i], pos[i + 1]);
        }
        return c;
    }

    // The least costly numbering, its first `fixed` crowns as given and,
    // when `moved` is set, crown `fixed` after its given position.
    double Best(const std::vector<int>& given, size_t fixed, std::vector<int>& best, bool moved = false) const
    {
        const size_t n = m_crowns.size();
        constexpr double kInf = std::numeric_limits<double>::max() / 4;
        std::vector<std::array<double, 16>> cost(n);
        std::vector<std::array<int, 16>> from(n);
        for (size_t i = 0; i < n; ++i) {
            cost[i].fill(kInf);
            from[i].fill(-1);
            for (int q = 0; q < 16; ++q) {
                if (i < fixed && q != given[i]) continue;
                if (moved && i == fixed && q <= given[i]) continue;
                if (i == 0) {
                    cost[0][size_t(q)] = Start(q) + Unary(0, q);
                    continue;
                }
                for (int p = 0; p < q; ++p) {
                    if (cost[i - 1][size_t(p)] >= kInf) continue;
                    const double c = cost[i - 1][size_t(p)] + Pair(i - 1, p, q) + Unary(i, q);
                    if (c < cost[i][size_t(q)]) cost[i][size_t(q)] = c, from[i][size_t(q)] = p;
                }
            }
        }
        double total = kInf;
        int at = -1;
        for (int q = 0; q < 16; ++q)
            if (cost[n - 1][size_t(q)] < kInf && cost[n - 1][size_t(q)] + End(q) < total)
                total = cost[n - 1][size_t(q)] + End(q), at = q;
        best.assign(n, -1);
        for (size_t i = n; i-- > 0 && at >= 0;) {
            best[i] = at;
            at = from[i][size_t(at)];
        }
        return total;
    }

private:
    double Width(int p) const
    {
        const int fdi = m_chart.fdi[size_t(p)];
        const bool deciduous = size_t(p) < m_chart.deciduous.size() && m_chart.deciduous[size_t(p)];
        return KindWidth(m_chart.upper, fdi, deciduous);
    }
    double Midline(double contact) const
    {
        if (!m_midline) return 0;
        const double central = m_scale * Width(7);
        if (!(central > 0)) return 0;
        const double r = (contact - m_midline->along) / central / m_options.midlineSpread;
        return std::min(r * r, 3 * m_options.widthCap);
    }
    // A crown at a position the chart marks missing: that tooth is there;
    // the same for a third molar not clicked (a technician clicks the third
    // molars an arch has).
    double Restored(int p) const { return Claims(m_chart, p) ? m_options.restoreCost : 0.0; }
    // A position left without a crown at an end of the arch, not marked
    // missing: a third molar often is (the chart starts there), another
    // tooth less often.
    double EndAbsent(int s) const
    {
        if (m_chart.slot[size_t(s)] == ArchChart::Missing) return 0;
        return m_chart.fdi[size_t(s)] % 10 == 8 ? 0.0 : 0.5 * m_options.closedGapCost;
    }

    const std::vector<CrownMeasure>& m_crowns;
    const ArchChart& m_chart;
    const ArchMidline* m_midline;
    const std::vector<int>& m_gapTeeth;
    const ArchCheckOptions& m_options;
    double m_scale = 1.0;
};

}  // namespace

NumberingFit FitNumbers(const std::vector<CrownMeasure>& crowns, const std::vector<int>& positions,
                        const ArchChart& chart, const ArchMidline* midline, const std::vector<int>& gapTeeth,
                        const ArchCheckOptions& options)
{
    NumberingFit fit;
    const size_t n = crowns.size();
    if (n < 4 || positions.size() != n || chart.fdi.size() != 16 || chart.slot.size() != 16) return fit;
    for (size_t i = 0; i < n; ++i)
        if (positions[i] < 0 || positions[i] >= 16 || (i > 0 && positions[i] <= positions[i - 1])) return fit;
    NumberingCost cost(crowns, chart, midline, gapTeeth, options);
    cost.ScaleFrom(positions);
    fit.given = cost.Of(positions);
    fit.best = cost.Best(positions, 0, fit.positions);
    {
        // The midline offset of the given numbers' central incisors.
        int right = -1, left = -1;
        for (size_t i = 0; i < n; ++i) {
            if (positions[i] == 7) right = int(i);
            if (positions[i] == 8) left = int(i);
        }
        const double central = KindWidth(chart.upper, chart.fdi[7], false);
        if (midline && (right >= 0 || left >= 0) && central > 0) {
            double contact = 0;
            if (right >= 0 && left >= 0)
                contact = 0.5 * (crowns[size_t(right)].arc + 0.5 * crowns[size_t(right)].width +
                                 crowns[size_t(left)].arc - 0.5 * crowns[size_t(left)].width);
            else if (right >= 0)
                contact = crowns[size_t(right)].arc + 0.5 * crowns[size_t(right)].width;
            else
                contact = crowns[size_t(left)].arc - 0.5 * crowns[size_t(left)].width;
            std::vector<double> ratios;
            for (size_t i = 0; i < n; ++i) {
                const double e = KindWidth(chart.upper, chart.fdi[size_t(positions[i])], false);
                if (e > 0 && crowns[i].width > 0) ratios.push_back(std::log(crowns[i].width / e));
            }
            fit.midlineOffset = (contact - midline->along) / (std::exp(Median(ratios)) * central);
        }
    }
    // A tooth the chart marks missing is there: that takes more (the
    // technician marked it).
    const bool restores = [&] {
        for (size_t i = 0; i < n; ++i)
            if (Claims(chart, fit.positions[size_t(i)])) return true;
        return false;
    }();
    const double margin = restores ? options.restoreMargin : options.shiftMargin;
    if (fit.best > fit.given - margin || fit.positions == positions) {
        fit.positions = positions;
        fit.best = fit.given;
        return fit;
    }
    // What the chart must change first, in chart order: a position the best
    // numbering leaves empty that the chart does not mark missing (mark it
    // missing), or one it fills that the chart marks missing (it is there).
    std::vector<char> usedBest(16, 0), usedGiven(16, 0);
    for (size_t i = 0; i < n; ++i) usedBest[size_t(fit.positions[i])] = 1, usedGiven[size_t(positions[i])] = 1;
    const int first = fit.positions.front() < positions.front() ? fit.positions.front() : positions.front();
    for (int s = first; s < 16 && fit.missing < 0; ++s) {
        if (!usedBest[size_t(s)] && chart.slot[size_t(s)] != ArchChart::Missing && usedGiven[size_t(s)])
            fit.missing = chart.fdi[size_t(s)], fit.step = +1;
        else if (usedBest[size_t(s)] && chart.slot[size_t(s)] == ArchChart::Missing)
            fit.missing = chart.fdi[size_t(s)], fit.step = -1;
    }
    for (size_t i = 0; i < n && fit.from < 0; ++i)
        if (fit.positions[i] != positions[i]) fit.from = int(i);
    // Other teeth that would do as well: the crowns before j as given,
    // crown j moved on, the rest solved, within tieMargin of the best.
    if (fit.step > 0)
        for (size_t j = 0; j < n; ++j) {
            const int tooth = chart.fdi[size_t(positions[j])];
            if (tooth == fit.missing) continue;
            std::vector<int> trial;
            if (cost.Best(positions, j, trial, true) <= fit.best + options.tieMargin) fit.alternatives.push_back(tooth);
        }
    return fit;
}

std::map<int, int> MovesForMissing(const ArchChart& chart, int missing)
{
    std::map<int, int> out;
    const int at = chart.PositionOf(missing);
    if (at < 0 || chart.slot.size() != chart.fdi.size()) return out;
    // The positions from the missing one on that are not marked missing, in
    // chart order; each clicked one passes its points to the next.
    std::vector<int> run;
    for (int k = at; k < int(chart.fdi.size()); ++k)
        if (k == at || chart.slot[size_t(k)] != ArchChart::Missing) run.push_back(k);
    int lastClicked = -1;
    for (size_t i = 0; i < run.size(); ++i)
        if (chart.slot[size_t(run[i])] == ArchChart::Clicked) lastClicked = int(i);
    if (lastClicked < 0) return out;
    if (size_t(lastClicked) + 1 >= run.size()) return {};  // no room at the end of the chart
    for (int i = 0; i <= lastClicked; ++i)
        if (chart.slot[size_t(run[size_t(i)])] == ArchChart::Clicked)
            out[chart.fdi[size_t(run[size_t(i)])]] = chart.fdi[size_t(run[size_t(i) + 1])];
    return out;
}

// ----- the texts --------------------------------------------------------------------------------

namespace {
// The teeth asked about, in chart order, joined ("25", "24 或 25", "14、15 或 16").
void JoinTeeth(int first, const std::vector<int>& more, std::string& cn, std::string& en)
{
    std::vector<int> asked{first};
    for (int a : more)
        if (std::find(asked.begin(), asked.end(), a) == asked.end()) asked.push_back(a);
    std::sort(asked.begin(), asked.end(),
              [](int a, int b) { return ToothToChartPosition(a) < ToothToChartPosition(b); });
    cn.clear();
    en.clear();
    for (size_t i = 0; i < asked.size(); ++i) {
        cn += (i == 0 ? "" : (i + 1 == asked.size() ? " 或 " : "、")) + Fdi(asked[i]);
        en += (i == 0 ? "" : (i + 1 == asked.size() ? " or " : ", ")) + Fdi(asked[i]);
    }
}
// A text with the teeth put in, each %s one of `teeth` in order.
template <class... T>
std::string Put(const char* pattern, const T&... teeth)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, teeth.c_str()...);
    return text;
}
}  // namespace

void DescribeFinding(NumberingFinding& f)
{
    const std::string tooth = f.tooth >= 0 ? Fdi(f.tooth) : std::string("?");
    const std::string other = f.other >= 0 ? Fdi(f.other) : std::string("?");
    std::string missing, missingEn;
    if (f.missing >= 0) JoinTeeth(f.missing, f.alternatives, missing, missingEn);
    switch (f.kind) {
    case NumberingKind::CrownNotCut:
        if (!missing.empty() && f.step < 0) {
            f.text = Put("牙位 %s 与 %s 之间有一颗牙冠没有切出：牙位 %s 标为缺失，但它似乎还在，请检查牙列图", other, tooth, missing);
            f.log = Put("a crown between %s and %s is not cut: %s is marked missing but seems there", other, tooth,
                missingEn);
        } else if (!missing.empty()) {
            f.text = Put("牙位 %s 与 %s 之间有一颗牙冠没有切出：是否漏点了牙位 %s？", other, tooth, missing);
            f.log = Put("a crown between %s and %s is not cut: was %s skipped?", other, tooth, missingEn);
        } else {
            f.text = Put("牙位 %s 与 %s 之间还有没有切出的牙冠：请检查这两颗牙的牙冠是否切全，或从牙位 %s 起的牙位是否错了一颗",
                other, tooth, tooth);
            f.log = Put("a crown between %s and %s is not cut: are both crowns whole, or do the numbers from %s on run one tooth off?",
                other, tooth, tooth);
        }
        break;
    case NumberingKind::CrownBeyondEnd:
        if (!missing.empty() && f.step < 0) {
            f.text = Put("牙位 %s 之外还有一颗牙冠没有切出：牙位 %s 标为缺失，但它似乎还在，请检查牙列图", tooth, missing);
            f.log = Put("a crown beyond %s is not cut: %s is marked missing but seems there", tooth, missingEn);
        } else if (!missing.empty()) {
            f.text = Put("牙位 %s 之外还有一颗牙冠没有切出：是否漏点了牙位 %s？", tooth, missing);
            f.log = Put("a crown beyond %s is not cut: was %s skipped?", tooth, missingEn);
        } else {
            f.text = Put("牙位 %s 之外还有一颗牙冠没有切出：牙位是否错了一颗？", tooth);
            f.log = Put("a crown beyond %s is not cut: do the numbers run one tooth off?", tooth);
        }
        break;
    case NumberingKind::NumbersOff: {
        const std::string& cn = missing;
        const std::string& en = missingEn;
        if (f.step >= 0) {
            f.text = Put("牙位编号与牙弓不符，从牙位 %s 起错了一颗：牙位 %s 是否缺失？在牙列图上把它设为缺失，各牙的点会随牙冠移到正确的牙位",
                tooth, cn);
            f.log = Put("the numbers run one tooth off from %s on: is %s missing?", tooth, en);
        } else {
            f.text = Put("牙位编号与牙弓不符，从牙位 %s 起错了一颗：牙位 %s 标为缺失，但它似乎还在，请检查牙列图",
                tooth, cn);
            f.log = Put("the numbers run one tooth off from %s on: %s is marked missing but seems there", tooth, en);
        }
        break;
    }
    case NumberingKind::PointsOnNeighbour:
        f.text = Put("牙位 %s 的两个牙侧点都落在牙位 %s 的牙冠上：请在牙列图上选中牙位 %s，按“清除”后在它自己牙冠两侧与邻牙的接触处重新点击",
            tooth, other, tooth);
        f.log = Put("both points of %s lie on the crown of %s", tooth, other);
        break;
    case NumberingKind::PointOnGum:
        f.text = Put("牙位 %s 的一个牙侧点落在腭部或牙龈上，离所有牙冠都很远：请把这个点拖到牙冠与邻牙的接触处", tooth);
        f.log = Put("a point of %s lies on the palate or the gum, far from every crown", tooth);
        break;
    case NumberingKind::NotACrown:
        f.text = Put("牙位 %s 的两个牙侧点之间没有牙冠（点在腭部、牙龈或不是牙齿的地方）：请在牙列图上选中牙位 %s，按“清除”后在牙冠两侧与邻牙的接触处重新点击",
            tooth, tooth);
        f.log = Put("what the points of %s enclose is no crown", tooth);
        break;
    case NumberingKind::ClicksFarFromNeighbour:
        f.text = Put("牙位 %s 与 %s 的牙冠之间还有一颗牙冠没有切出：牙位 %s 的点是否点到了下一颗牙上（可能有一次点击没有落在牙上）？请在牙列图上选中牙位 %s，按“清除”后重新点击",
            other, tooth, tooth, tooth);
        f.log = Put("a crown lies uncut between %s and %s: were the points of %s clicked on the next tooth (a click missed)?",
            other, tooth, tooth);
        break;
    case NumberingKind::CrownTooWide:
        f.text = Put("牙位 %s 的牙冠比同类牙宽得多，似乎包含了旁边的一颗牙：是否漏点了牙位 %s？", tooth, missing);
        f.log = Put("the crown of %s is far wider than its kind and seems to hold its neighbour: was %s skipped?",
            tooth, missingEn);
        break;
    case NumberingKind::PointsTogether:
        f.text = Put("牙位 %s 的两个牙侧点几乎落在同一处：可能有一次点击没有落在牙上，下一次点击顶替了它，之后各牙的点都错了一颗。请在牙列图上选中牙位 %s，按“清除”后在它牙冠两侧与邻牙的接触处重新点击，再检查之后的牙",
            tooth, tooth);
        f.log = Put("both points of %s lie at one spot: a click missed and the next took its place?", tooth);
        break;
    }
}

bool PointsTogether(const ZtPoint& a, const ZtPoint& b, const ZtVector& view, double width, double& apart,
                    const ArchCheckOptions& options)
{
    ZtVector d = b - a;
    const ZtVector axis = view.Normalized();
    if (!axis.IsZero()) d -= axis * (d % axis);
    apart = d.Magnitude();
    return width > 0 && apart < options.togetherShare * width;
}

bool PointsTogetherAtClick(const ZtPoint& a, const ZtPoint& b, const ZtVector& view, double previewed, int fdi,
                           bool upper, bool deciduous, double& apart, const ArchCheckOptions& options)
{
    const double kind = KindWidth(upper, fdi, deciduous);
    const double width = kind > 0 ? std::min(previewed, options.kindShare * kind) : previewed;
    return PointsTogether(a, b, view, width, apart, options);
}

}  // namespace ztseg
