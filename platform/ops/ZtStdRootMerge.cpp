#include "ZtStdRootMerge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>

#include "ZtModelEntities.h"
#include "ZtOpChecks.h"
#include "ZtPolygonTriangulation.h"
#include "ZtSelfIntersection.h"
#include "ZtStdRoot.h"
#include "ZtToothGeometry.h"

namespace {

// A border whose spread across the axis is below this (mm) sizes no root.
constexpr double kLeastSpread = 0.3;
// The length of the placed root keeps within these ratios of the standard one.
constexpr double kLeastLengthScale = 0.5;
constexpr double kMostLengthScale = 2.0;
// The root's cervical loop keeps this far (mm) inside the border, seen along
// the axis; it shrinks by kShrink until it does, at most kMostShrinks times.
constexpr double kMargin = 0.15;
constexpr double kShrink = 0.9;
constexpr int kMostShrinks = 12;
// The skirt under the border reaches this share of the gap past the crown.
constexpr double kSkirtShare = 0.25;
// The lip leaves the border inwards by the first of these (mm) that leaves
// room for the root, falling by kLipSlope of it: across the crown's side
// rather than along it, so that a wavy border does not cut into the crown
// beside it.
constexpr double kLipInsets[] = {0.4, 0.8, 0.2, -0.3, -0.6, 0.0};
constexpr double kLipSlope = 0.5;
// The ripples (mm along the border) smoothed out of the border's outline
// before the lip draws it in.
constexpr double kLipSmoothReach = 0.6;
// The tilts (degrees) of the directions tried for the join when the border
// crosses itself seen along the axis, each at this many turns about it, and
// how many directions with a plain outline are tried at most.
constexpr double kTilts[] = {4, 8, 12, 16, 20, 25};
constexpr int kAzimuths = 16;
constexpr int kMostJoins = 8;
// The ripples (mm along the border) the border band is relaxed by in turn
// when no join fits the crown as it is (a ragged rim that folds under
// itself), and how far (mm) a vertex of the band may move.
constexpr double kRelaxReaches[] = {0, 0.3, 0.6, 1.0};
constexpr double kMostRelax = 0.3;

ZtStdRootMergeResult Refuse(const std::string& why)
{
    ZtStdRootMergeResult r;
    r.status = ZtOpStatus::InvalidInput;
    r.log = "standard root: " + why;
    return r;
}

// Inside a closed polygon (crossing rule).
bool Inside(const std::vector<ztgeom::ZtPoint2>& poly, double px, double py)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto& [xi, yi] = poly[i];
        const auto& [xj, yj] = poly[j];
        if ((yi > py) != (yj > py) && px < xi + (py - yi) * (xj - xi) / (yj - yi)) in = !in;
    }
    return in;
}

double SegmentDistance(double px, double py, const ztgeom::ZtPoint2& a, const ztgeom::ZtPoint2& c)
{
    const double dx = c.first - a.first, dy = c.second - a.second;
    const double len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((px - a.first) * dx + (py - a.second) * dy) / len, 0.0, 1.0) : 0.0;
    return std::hypot(px - a.first - t * dx, py - a.second - t * dy);
}

bool Cross(const ztgeom::ZtPoint2& a, const ztgeom::ZtPoint2& b, const ztgeom::ZtPoint2& c, const ztgeom::ZtPoint2& d)
{
    const auto side = [](const ztgeom::ZtPoint2& p, const ztgeom::ZtPoint2& q, const ztgeom::ZtPoint2& s) {
        return (q.first - p.first) * (s.second - p.second) - (q.second - p.second) * (s.first - p.first);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

// The edges of a closed polygon sorted into square cells, so that the edges
// near a point or a segment are found without going through them all.
class EdgeGrid
{
public:
    EdgeGrid(const std::vector<ztgeom::ZtPoint2>& poly, double least) : m_poly(poly)
    {
        const size_t n = poly.size();
        double mean = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto& [px, py] = poly[i];
            m_lo[0] = std::min(m_lo[0], px), m_hi[0] = std::max(m_hi[0], px);
            m_lo[1] = std::min(m_lo[1], py), m_hi[1] = std::max(m_hi[1], py);
            mean += std::hypot(poly[(i + 1) % n].first - px, poly[(i + 1) % n].second - py) / double(std::max<size_t>(n, 1));
        }
        if (n == 0) return;
        m_cell = std::max({2 * mean, least, std::max(m_hi[0] - m_lo[0], m_hi[1] - m_lo[1]) / 512, 1e-9});
        m_n[0] = int((m_hi[0] - m_lo[0]) / m_cell) + 1;
        m_n[1] = int((m_hi[1] - m_lo[1]) / m_cell) + 1;
        m_cells.resize(size_t(m_n[0]) * size_t(m_n[1]));
        for (size_t i = 0; i < n; ++i) {
            const auto& a = poly[i];
            const auto& c = poly[(i + 1) % n];
            ForCells(std::min(a.first, c.first), std::min(a.second, c.second), std::max(a.first, c.first),
                     std::max(a.second, c.second), [&](size_t cell) { m_cells[cell].push_back(int(i)); });
        }
    }
    const std::vector<std::vector<int>>& Cells() const { return m_cells; }
    // Calls f(i) for the edges i (from point i to the next) in the cells the box reaches; an edge may come twice.
    template <class F>
    void ForEdgesNear(double x0, double y0, double x1, double y1, F&& f) const
    {
        ForCells(x0, y0, x1, y1, [&](size_t cell) {
            for (int i : m_cells[cell]) f(size_t(i));
        });
    }

private:
    // Calls f(cell) for the cells the box reaches.
    template <class F>
    void ForCells(double x0, double y0, double x1, double y1, F&& f) const
    {
        if (m_cells.empty() || x1 < m_lo[0] || y1 < m_lo[1] || x0 > m_hi[0] || y0 > m_hi[1]) return;
        const auto at = [&](double v, int k) { return std::clamp(int((v - m_lo[k]) / m_cell), 0, m_n[k] - 1); };
        for (int x = at(x0, 0); x <= at(x1, 0); ++x)
            for (int y = at(y0, 1); y <= at(y1, 1); ++y) f(size_t(y) * size_t(m_n[0]) + size_t(x));
    }

    const std::vector<ztgeom::ZtPoint2>& m_poly;
    double m_lo[2] = {1e300, 1e300}, m_hi[2] = {-1e300, -1e300};
    double m_cell = 1;
    int m_n[2] = {0, 0};
    std::vector<std::vector<int>> m_cells;
};

// Every point of the inner loop inside the outer one (in `grid`) and kMargin
// away from it, and no edge of one crossing an edge of the other.
bool LiesWellInside(const std::vector<ztgeom::ZtPoint2>& inner, const std::vector<ztgeom::ZtPoint2>& outer,
                    const EdgeGrid& grid)
{
    const size_t n = outer.size(), m = inner.size();
    bool apart = true;
    for (size_t k = 0; k < m && apart; ++k) {
        const double px = inner[k].first, py = inner[k].second;
        grid.ForEdgesNear(px - kMargin, py - kMargin, px + kMargin, py + kMargin, [&](size_t i) {
            if (SegmentDistance(px, py, outer[i], outer[(i + 1) % n]) < kMargin) apart = false;
        });
        const auto& a = inner[k];
        const auto& c = inner[(k + 1) % m];
        grid.ForEdgesNear(std::min(a.first, c.first), std::min(a.second, c.second), std::max(a.first, c.first),
                          std::max(a.second, c.second), [&](size_t i) {
                              if (Cross(a, c, outer[i], outer[(i + 1) % n])) apart = false;
                          });
    }
    // Apart from the outer loop everywhere, the inner one lies wholly inside or wholly outside.
    return apart && !inner.empty() && Inside(outer, inner[0].first, inner[0].second);
}

// Whether an edge of one closed polygon crosses or touches an edge of the
// other (in `grid`).
bool Crosses(const std::vector<ztgeom::ZtPoint2>& one, const std::vector<ztgeom::ZtPoint2>& other, const EdgeGrid& grid)
{
    const size_t n = other.size(), m = one.size();
    bool crosses = false;
    const auto side = [](const ztgeom::ZtPoint2& p, const ztgeom::ZtPoint2& q, const ztgeom::ZtPoint2& r) {
        const double v = (q.first - p.first) * (r.second - p.second) - (q.second - p.second) * (r.first - p.first);
        return (v > 0) - (v < 0);
    };
    for (size_t k = 0; k < m && !crosses; ++k) {
        const auto& a = one[k];
        const auto& c = one[(k + 1) % m];
        grid.ForEdgesNear(std::min(a.first, c.first), std::min(a.second, c.second), std::max(a.first, c.first),
                          std::max(a.second, c.second), [&](size_t i) {
                              const auto& p = other[i];
                              const auto& q = other[(i + 1) % n];
                              if (side(a, c, p) * side(a, c, q) <= 0 && side(p, q, a) * side(p, q, c) <= 0) crosses = true;
                          });
    }
    return crosses;
}

// The polygon moved inwards by `inset` at every point, along the bisector of
// its two edges there (at most twice as far at a sharp corner).
std::vector<ztgeom::ZtPoint2> Inset(const std::vector<ztgeom::ZtPoint2>& poly, bool counterClockwise, double inset)
{
    if (inset <= 0) return poly;
    const size_t n = poly.size();
    const auto inward = [&](size_t i) {
        const auto& [ax, ay] = poly[i];
        const auto& [bx, by] = poly[(i + 1) % n];
        double nx = -(by - ay), ny = bx - ax;  // the left normal
        if (!counterClockwise) nx = -nx, ny = -ny;
        const double len = std::hypot(nx, ny);
        return len > 0 ? ztgeom::ZtPoint2{nx / len, ny / len} : ztgeom::ZtPoint2{0, 0};
    };
    std::vector<ztgeom::ZtPoint2> out(n);
    for (size_t i = 0; i < n; ++i) {
        const ztgeom::ZtPoint2 a = inward((i + n - 1) % n), c = inward(i);
        double dx = a.first + c.first, dy = a.second + c.second;
        const double len = std::hypot(dx, dy);
        // The bisector, long enough to keep both edges `inset` away.
        const double cosHalf = len / 2;
        const double reach = inset / std::max(cosHalf, 0.5);
        if (len > 1e-12) dx /= len, dy /= len;
        out[i] = {poly[i].first + dx * reach, poly[i].second + dy * reach};
    }
    return out;
}

// The closed polygon after smoothing steps (each point half way to the middle
// of its neighbours) that take out ripples of about kLipSmoothReach mm: the
// lip's loop follows the border's course, not its every zigzag.
std::vector<ztgeom::ZtPoint2> Smoothed(std::vector<ztgeom::ZtPoint2> poly)
{
    const size_t n = poly.size();
    double spacing = 0;
    for (size_t i = 0; i < n; ++i)
        spacing += std::hypot(poly[(i + 1) % n].first - poly[i].first, poly[(i + 1) % n].second - poly[i].second) / double(n);
    // k such steps spread a point over about spacing * sqrt(k / 2).
    const int steps = spacing > 0 ? ZtClampedCount(std::ceil(2 * std::pow(kLipSmoothReach / spacing, 2)), 0, 400) : 0;
    for (int step = 0; step < steps; ++step) {
        std::vector<ztgeom::ZtPoint2> next(n);
        for (size_t i = 0; i < n; ++i) {
            const auto& a = poly[(i + n - 1) % n];
            const auto& c = poly[(i + 1) % n];
            next[i] = {0.5 * poly[i].first + 0.25 * (a.first + c.first), 0.5 * poly[i].second + 0.25 * (a.second + c.second)};
        }
        poly = std::move(next);
    }
    return poly;
}

// Adds plane triangles (counter-clockwise, numbered as `id` maps them) as
// root faces, turned when asked.
template <class IdOf>
void AddRegion(ZtMesh& mesh, const std::vector<std::array<int, 3>>& triangles, IdOf id, bool turn)
{
    for (const auto& t : triangles) {
        if (turn)
            mesh.AddFace(id(t[0]), id(t[2]), id(t[1]), FACE_STYLE_ROOT);
        else
            mesh.AddFace(id(t[0]), id(t[1]), id(t[2]), FACE_STYLE_ROOT);
    }
}

// Whether a face of the join (faces from `first` on) or a crown face the
// relaxation moved (`from`: where its vertices were) meets another face of
// the tooth or has no area, the crown's own defects aside; only the faces
// near them are looked at.
bool MeetsCrown(const ZtMesh& mesh, int first, const std::vector<int>& moved, const std::map<int, ZtPoint>& from,
                const ztgeom::ZtFaceIndex* crown)
{
    std::vector<int> faces = moved;
    for (int f = first; f < mesh.GetFaceCount(); ++f) faces.push_back(f);
    return ZtHasNewDefects(mesh, faces, first, from, crown);
}

// Whether the closed polygon has two points at one place or two edges that
// cross or touch away from their shared corner. Edges are sorted into a grid
// of cells about twice their mean length, so a polygon of n points costs
// about n tests.
bool IsSimple(const std::vector<ztgeom::ZtPoint2>& poly)
{
    const size_t n = poly.size();
    if (n < 3) return false;
    for (size_t i = 0; i < n; ++i)
        if (poly[i] == poly[(i + 1) % n]) return false;
    const EdgeGrid grid(poly, 0);
    const auto side = [](const ztgeom::ZtPoint2& p, const ztgeom::ZtPoint2& q, const ztgeom::ZtPoint2& r) {
        const double v = (q.first - p.first) * (r.second - p.second) - (q.second - p.second) * (r.first - p.first);
        return (v > 0) - (v < 0);
    };
    const auto onSegment = [](const ztgeom::ZtPoint2& p, const ztgeom::ZtPoint2& q, const ztgeom::ZtPoint2& r) {
        return std::min(p.first, q.first) <= r.first && r.first <= std::max(p.first, q.first) &&
               std::min(p.second, q.second) <= r.second && r.second <= std::max(p.second, q.second);
    };
    for (const std::vector<int>& list : grid.Cells())
        for (size_t s = 0; s < list.size(); ++s)
            for (size_t t = s + 1; t < list.size(); ++t) {
                const size_t i = size_t(list[s]), j = size_t(list[t]);
                const ztgeom::ZtPoint2 &a = poly[i], &b = poly[(i + 1) % n], &c = poly[j], &d = poly[(j + 1) % n];
                if ((i + 1) % n == j || (j + 1) % n == i) {
                    // Neighbours share one corner; they fail only folded back onto each other.
                    const ztgeom::ZtPoint2& far = (i + 1) % n == j ? d : c;
                    const ztgeom::ZtPoint2& other = (i + 1) % n == j ? a : b;
                    const ztgeom::ZtPoint2& shared = (i + 1) % n == j ? b : a;
                    if (side(other, shared, far) == 0 &&
                        (far.first - shared.first) * (other.first - shared.first) +
                                (far.second - shared.second) * (other.second - shared.second) > 0)
                        return false;
                    continue;
                }
                const int s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
                if (s1 * s2 < 0 && s3 * s4 < 0) return false;
                if ((s1 == 0 && onSegment(a, b, c)) || (s2 == 0 && onSegment(a, b, d)) ||
                    (s3 == 0 && onSegment(c, d, a)) || (s4 == 0 && onSegment(c, d, b)))
                    return false;
            }
    return true;
}

// Takes the faces from `first` on away again, with the vertices only they used.
void TakeBack(ZtMesh& tooth, int first)
{
    std::vector<int> added;
    for (int f = first; f < tooth.GetFaceCount(); ++f) added.push_back(f);
    tooth.RemoveFaces(added, true);
}

// Whether every vertex of the root lies on or beyond its cervical plane.
bool BelowCervicalPlane(const ZtMesh& shape)
{
    for (const ZtPoint& p : shape.GetPositions())
        if (p.z < 0) return false;
    return true;
}

// Whether the triangles run the loop of points first .. first + count - 1
// forwards (k -> k + 1) where they hold one of its edges.
bool RunsForward(const std::vector<std::array<int, 3>>& triangles, int first, int count)
{
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k) {
            const int a = t[size_t(k)] - first, c = t[size_t((k + 1) % 3)] - first;
            if (a < 0 || a >= count || c < 0 || c >= count) continue;
            if ((c - a + count) % count == 1) return true;
            if ((a - c + count) % count == 1) return false;
        }
    return true;
}

}  // namespace

ZtVector ZtBuccalDirection(const ZtFrame& frame, int fdi)
{
    const int q = fdi / 10;
    const bool odd = q == 1 || q == 3 || q == 5 || q == 7;
    return odd ? -frame.DirY() : frame.DirY();
}

namespace {

// The axes a join is built along: d the direction the skirt hangs in (the
// frame's Z, or a direction tilted from it), u across it towards mesial and
// w across it towards buccal.
struct JoinAxes
{
    ZtVector u, w, d;
};

// The frame's axis first, then directions tilted from it by ever more, all
// round, so that a border whose outline crosses itself seen along the axis
// (a ragged edge on a wall the axis runs along) is looked at from where it
// does not.
std::vector<JoinAxes> JoinDirections(const ZtVector& z, const ZtVector& x, const ZtVector& b)
{
    std::vector<JoinAxes> out{{x, b, z}};
    for (double tilt : kTilts)
        for (int k = 0; k < kAzimuths; ++k) {
            const double t = tilt * M_PI / 180, a = 2 * M_PI * k / kAzimuths;
            JoinAxes j;
            j.d = z * std::cos(t) + (x * std::cos(a) + b * std::sin(a)) * std::sin(t);
            j.u = x - j.d * (x % j.d);
            if (!j.d.Normalize() || !j.u.Normalize()) continue;
            j.w = j.d * j.u;
            if (j.w % b < 0) j.w = -j.w;
            out.push_back(j);
        }
    return out;
}

// The border seen along d, in the axes' plane (u, w).
std::vector<ztgeom::ZtPoint2> Outline(const ZtMesh& tooth, const std::vector<int>& loop, const ZtPoint& origin,
                                      const JoinAxes& j)
{
    std::vector<ztgeom::ZtPoint2> out;
    out.reserve(loop.size());
    for (int v : loop) {
        const ZtVector d = tooth.GetPos(v) - origin;
        out.push_back({d % j.u, d % j.w});
    }
    return out;
}

// Builds the join and the root along the axes and keeps them when nothing
// meets: true. Otherwise the tooth is as it was and `why` says what failed.
bool JoinAlong(ZtMesh& tooth, const ZtStdRoot& root, const std::vector<int>& loop,
               const std::vector<ztgeom::ZtPoint2>& outline, const JoinAxes& j, const ZtVector& z,
               const ZtPoint& origin, const std::vector<int>& moved, const std::map<int, ZtPoint>& from,
               const ztgeom::ZtFaceIndex* crown, const ZtStdRootMergeOptions& o,
               ZtStdRootMergeResult& r, std::string& why)
{
    const int n = int(loop.size());
    double area = 0, cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) {
        const auto& [px, py] = outline[size_t(i)];
        const auto& [qx, qy] = outline[size_t((i + 1) % n)];
        const double c = px * qy - qx * py;
        area += c / 2;
        cx += (px + qx) * c;
        cy += (py + qy) * c;
    }
    if (std::abs(area) < kLeastSpread * kLeastSpread) {
        why = "the border encloses no area seen along the axis";
        return false;
    }
    cx /= 6 * area;
    cy /= 6 * area;
    if (!Inside(outline, cx, cy)) {
        why = "the border's middle lies outside it, seen along the axis";
        return false;
    }
    double vx = 0, vy = 0;
    for (const auto& [px, py] : outline) {
        vx += (px - cx) * (px - cx) / n;
        vy += (py - cy) * (py - cy) / n;
    }
    // An ellipse's points spread by its half axis over the square root of two.
    const double rx = std::sqrt(2 * vx), ry = std::sqrt(2 * vy);
    if (rx < kLeastSpread || ry < kLeastSpread) {
        why = "the border is too small to size a root by";
        return false;
    }
    // The root's length follows the crown's size; its section is fitted below.
    const int m = root.cervicalCount;
    const ZtMesh& shape = root.mesh;
    r.lengthScale = std::clamp(std::sqrt(rx / (root.cervicalWidth / 2) * ry / (root.cervicalDepth / 2)),
                               kLeastLengthScale, kMostLengthScale);
    double deepest = -1e300;
    for (const ZtPoint& p : tooth.GetPositions()) deepest = std::max(deepest, (p - origin) % j.d);
    const double skirt = deepest + kSkirtShare * o.gap, cervix = deepest + o.gap;
    const auto at = [&](double px, double py, double h) { return origin + j.u * px + j.w * py + j.d * h; };
    const int firstFace = tooth.GetFaceCount();

    why = "no root section fits inside the border seen along the axis";
    const EdgeGrid outlineGrid(outline, 0);
    for (double inset : kLipInsets) {
        // The loop the skirt hangs from: the border drawn in by the lip.
        const std::vector<ztgeom::ZtPoint2> hang = inset != 0 ? Inset(Smoothed(outline), area > 0, inset) : outline;
        std::vector<std::array<int, 3>> lip;
        // A lip's loop that crosses itself or the border makes no lip (found
        // quickly here rather than by the triangulation).
        if (inset != 0 && (!IsSimple(hang) || Crosses(hang, outline, outlineGrid))) continue;
        if (inset > 0 && !ztgeom::TriangulatePolygonWithHoles(outline, {hang}, lip)) continue;
        if (inset < 0 && !ztgeom::TriangulatePolygonWithHoles(hang, {outline}, lip)) continue;
        // The root's cervical loop, as large as the collar asks and as fits well inside.
        double wx = o.collar * rx / (root.cervicalWidth / 2), wy = o.collar * ry / (root.cervicalDepth / 2);
        std::vector<ztgeom::ZtPoint2> cervical(static_cast<size_t>(m));
        const EdgeGrid hangGrid(hang, kMargin);
        bool fits = false;
        for (int shrink = 0; shrink <= kMostShrinks && !fits; ++shrink) {
            for (int k = 0; k < m; ++k) cervical[size_t(k)] = {cx + wx * shape.GetPos(k).x, cy + wy * shape.GetPos(k).y};
            fits = LiesWellInside(cervical, hang, hangGrid);
            if (!fits) {
                wx *= kShrink;
                wy *= kShrink;
            }
        }
        std::vector<std::array<int, 3>> ring;
        if (!fits || !ztgeom::TriangulatePolygonWithHoles(hang, {cervical}, ring)) continue;
        r.widthScale = wx;
        r.depthScale = wy;

        // The lip from the border to the hanging loop, run against the crown
        // along the border; a plane region seen along d, sloping down.
        std::vector<int> top = loop;
        if (inset != 0) {
            const double drop = std::min(kLipSlope * std::abs(inset), 0.5 * kSkirtShare * o.gap);
            std::vector<int> inner(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const double h = (tooth.GetPos(loop[size_t(i)]) - origin) % j.d + drop;
                inner[size_t(i)] = tooth.AddVertex(at(hang[size_t(i)].first, hang[size_t(i)].second, h));
            }
            // Numbered outer loop first: the border, or the lip's loop outside it.
            const bool in = inset > 0;
            AddRegion(tooth, lip,
                      [&](int k) { return (k < n) == in ? loop[size_t(k % n)] : inner[size_t(k % n)]; },
                      RunsForward(lip, in ? 0 : n, n));
            top = std::move(inner);
        }
        // The skirt, straight down along d; it runs the hanging loop k + 1 -> k,
        // as the lip runs the border, and its lower edge k -> k + 1.
        std::vector<int> below(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) below[size_t(i)] = tooth.AddVertex(at(hang[size_t(i)].first, hang[size_t(i)].second, skirt));
        for (int i = 0; i < n; ++i) {
            const int i1 = (i + 1) % n;
            tooth.AddFace(top[size_t(i1)], top[size_t(i)], below[size_t(i)], FACE_STYLE_ROOT);
            tooth.AddFace(top[size_t(i1)], below[size_t(i)], below[size_t(i1)], FACE_STYLE_ROOT);
        }
        // Seen along d the lip covers its region once and the skirt stands
        // on a loop that does not cross itself; they meet a crown that folds
        // under its own border: such a join is taken back and another lip
        // tried. The ring and the root come below the crown's deepest point.
        const bool meets = MeetsCrown(tooth, firstFace, moved, from, crown);
        if (meets) {
            TakeBack(tooth, firstFace);
            why = "the crown folds under its own border, where no root can join it";
            continue;
        }
        const int firstRing = tooth.GetFaceCount();
        // The root: its section in the plane across d (the ring's plane), its
        // length along the frame's axis, so that it points where the frame
        // does whatever d the join took; a shear keeps it free of folds.
        const int firstShape = tooth.GetVertexCount();
        const ZtPoint centre = at(cx, cy, cervix);
        for (const ZtPoint& p : shape.GetPositions())
            tooth.AddVertex(centre + j.u * (wx * p.x) + j.w * (wy * p.y) + z * (r.lengthScale * p.z));
        // The ring runs the skirt's lower edge back, then the root its cervical loop against the ring.
        const bool turnRing = RunsForward(ring, 0, n);
        AddRegion(tooth, ring, [&](int k) { return k < n ? below[size_t(k)] : firstShape + (k - n); }, turnRing);
        const bool ringForward = RunsForward(ring, n, m) != turnRing;
        bool rootForward = false;
        for (const ZtTriangle& t : shape.GetTriangles())
            for (int k = 0; k < 3; ++k)
                if (t[size_t(k)] < m && t[size_t((k + 1) % 3)] < m)
                    rootForward = (t[size_t((k + 1) % 3)] - t[size_t(k)] + m) % m == 1;
        const bool turnRoot = rootForward == ringForward;
        for (const ZtTriangle& t : shape.GetTriangles()) {
            const int a = firstShape + t[0], c = firstShape + t[1], d = firstShape + t[2];
            if (turnRoot)
                tooth.AddFace(a, d, c, FACE_STYLE_ROOT);
            else
                tooth.AddFace(a, c, d, FACE_STYLE_ROOT);
        }
        // The ring lies between the skirt's foot and the root's cervical
        // plane and covers its plane once; a root that keeps to its side of
        // the cervical plane (as every root the file may hold is made) lies
        // beyond it. Any other root is checked with the ring.
        if (!BelowCervicalPlane(shape) && MeetsCrown(tooth, firstRing, {}, from, crown)) {
            TakeBack(tooth, firstFace);
            why = "the standard root runs above its cervical plane into the join";
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

ZtStdRootMergeResult ZtMergeStdRoot(ZtMesh& tooth, const ZtStdRoot& root, const ZtStdRootMergeOptions& o)
{
    if (!o.frame.IsValid()) return Refuse("the tooth has no valid frame");
    if (!(o.collar > 0 && o.collar <= 1.5)) return Refuse("collar out of (0, 1.5]");
    if (!(o.gap > 0 && o.gap <= 5)) return Refuse("gap out of (0, 5] mm");
    if (const std::string why = root.Check(); !why.empty()) return Refuse("the standard root is unusable: " + why);
    for (int f = 0; f < tooth.GetFaceCount(); ++f)
        if (tooth.GetFaceStyle(f) == FACE_STYLE_ROOT) return Refuse("the tooth has a root already");
    // x mesial, y buccal, z rootward: square to each other.
    ZtVector z = o.frame.DirZ();
    ZtVector x = o.frame.DirX() - z * (o.frame.DirX() % z);
    if (!z.Normalize() || !x.Normalize()) return Refuse("no usable frame axes");
    ZtVector b = z * x;
    const ZtVector wanted = o.buccal.IsZero() ? o.frame.DirY() : o.buccal;
    if (std::abs(wanted % b) < 1e-6) return Refuse("the buccal direction runs along the axis");
    if (wanted % b < 0) b = -b;
    const std::vector<int> loop = ZtOrientedBorderLoop(tooth, o.border);
    if (loop.empty()) return Refuse("the border is no boundary loop of the tooth");
    const ZtPoint origin = o.frame.GetOrigin();

    ZtStdRootMergeResult r;
    r.firstRootVertex = tooth.GetVertexCount();
    r.firstRootFace = tooth.GetFaceCount();
    std::string why = "the border crosses itself seen along every direction near the tooth's axis";
    double tilt = -1;
    const std::vector<JoinAxes> directions = JoinDirections(z, x, b);
    const std::vector<std::vector<int>> rings = ZtBorderRings(tooth, loop);
    std::map<int, ZtPoint> from;
    for (const auto& ring : rings)
        for (int v : ring) from.emplace(v, tooth.GetPos(v));
    // The crown's faces as they are, looked up near each join tried once
    // more than one is (most crowns take the first).
    std::unique_ptr<ztgeom::ZtFaceIndex> index;
    std::vector<int> moved;
    for (double reach : kRelaxReaches) {
        if (reach > 0) {
            for (const auto& [v, p] : from) tooth.SetVertex(v, p);
            if (!index) index = std::make_unique<ztgeom::ZtFaceIndex>(tooth);
            moved = ZtRelaxBorderBand(tooth, rings, from, reach, kMostRelax, true);
            // A relaxation that folds the crown is no use.
            if (MeetsCrown(tooth, tooth.GetFaceCount(), moved, from, index.get())) continue;
        }
        int tries = 0;
        for (const JoinAxes& j : directions) {
            const std::vector<ztgeom::ZtPoint2> outline = Outline(tooth, loop, origin, j);
            if (!IsSimple(outline)) continue;
            if (tries > 0 && !index) index = std::make_unique<ztgeom::ZtFaceIndex>(tooth);
            const ztgeom::ZtFaceIndex* crown = index.get();
            if (JoinAlong(tooth, root, loop, outline, j, z, origin, moved, from, crown, o, r, why)) {
                tilt = std::acos(std::clamp(j.d % z, -1.0, 1.0)) * 180 / M_PI;
                break;
            }
            if (++tries == kMostJoins) break;
        }
        if (tilt >= 0) break;
    }
    if (tilt < 0) {
        for (const auto& [v, p] : from) tooth.SetVertex(v, p);
        return Refuse(why);
    }
    for (const auto& [v, p] : from) {
        const double shift = tooth.GetPos(v).DistanceToPoint(p);
        if (shift == 0) continue;
        r.moved.emplace(v, p);
        r.relaxed = std::max(r.relaxed, shift);
    }
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "standard root: " << (root.upper ? "upper" : "lower") << " position " << root.position << ", "
        << root.rootCount << (root.rootCount == 1 ? " root" : " roots") << ", sized " << r.widthScale << " x "
        << r.depthScale << " x " << r.lengthScale << ", joined to a border of " << loop.size() << " points";
    r.tilt = tilt;
    if (tilt > 0) log << " along a direction " << std::lround(tilt) << " degrees off the axis";
    if (!r.moved.empty()) log << ", its border band relaxed by at most " << r.relaxed << " mm";
    r.log = log.str();
    return r;
}

ZtStdRootMergeCommand::ZtStdRootMergeCommand(ZtTooth* tooth) : m_tooth(tooth) {}

ZtStdRootMergeCommand::ZtStdRootMergeCommand(ZtTooth* tooth, std::shared_ptr<const ZtStdRoot> root)
    : m_tooth(tooth), m_root(std::move(root)), m_ownRoot(true)
{
}

bool ZtStdRootMergeCommand::Execute()
{
    if (!m_tooth) {
        m_result = Refuse("no tooth");
        return false;
    }
    std::shared_ptr<const ZtStdRoot> root = m_root;
    if (!m_ownRoot) {
        const ZtStdRootMgr& roots = ZtStdRootMgr::GetInstance();
        if (!roots.IsLoaded()) {
            m_result = Refuse("no standard roots were read (" + roots.GetError() + ")");
            return false;
        }
        root = roots.GetRoot(m_tooth->GetFDI());
    }
    if (!root) {
        m_result = Refuse("no standard root for tooth " + std::to_string(m_tooth->GetFDI()));
        return false;
    }
    // A root grown before goes; the crown's vertices come before its own, so
    // none of them changes its id.
    ZtMesh before = *m_tooth;
    std::vector<int> rootFaces;
    for (int f = 0; f < m_tooth->GetFaceCount(); ++f)
        if (m_tooth->GetFaceStyle(f) == FACE_STYLE_ROOT) rootFaces.push_back(f);
    if (!rootFaces.empty()) m_tooth->RemoveFaces(rootFaces, true);

    ZtStdRootMergeOptions options;
    options.border = ZtUsableBorder(*m_tooth, m_tooth->GetToothBorder());
    options.frame = m_tooth->GetFrame();
    options.buccal = ZtBuccalDirection(options.frame, m_tooth->GetFDI());
    m_result = ZtMergeStdRoot(*m_tooth, *root, options);
    if (!m_result.IsOk()) {
        m_tooth->CopyGeometry(std::move(before));
        return false;
    }
    std::vector<int> faces;
    for (int f = m_result.firstRootFace; f < m_tooth->GetFaceCount(); ++f) faces.push_back(f);
    std::vector<int> map;
    m_tooth->SetBackupRoot(std::shared_ptr<ZtMesh>(m_tooth->CreateSubMesh(faces, map)));
    return true;
}
