#include "ZtStdRootMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <cmath>
#include <sstream>

#include "ZtModelEntities.h"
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
// Smoothing steps of the border's outline before the lip draws it in.
constexpr int kSmoothSteps = 4;
// The cell (mm) of the grid that finds the crown faces near the join.
constexpr double kGridCell = 1.0;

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

// Every point of the inner loop inside the outer one and kMargin away from
// it, and no edge of one crossing an edge of the other.
bool LiesWellInside(const std::vector<ztgeom::ZtPoint2>& inner, const std::vector<ztgeom::ZtPoint2>& outer)
{
    for (const auto& [px, py] : inner) {
        if (!Inside(outer, px, py)) return false;
        for (size_t i = 0; i < outer.size(); ++i)
            if (SegmentDistance(px, py, outer[i], outer[(i + 1) % outer.size()]) < kMargin) return false;
    }
    for (size_t i = 0; i < inner.size(); ++i)
        for (size_t j = 0; j < outer.size(); ++j)
            if (Cross(inner[i], inner[(i + 1) % inner.size()], outer[j], outer[(j + 1) % outer.size()])) return false;
    return true;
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

// The closed polygon after a few steps of smoothing (each point half way to
// the middle of its neighbours): the lip's loop follows the border's course,
// not its every zigzag.
std::vector<ztgeom::ZtPoint2> Smoothed(std::vector<ztgeom::ZtPoint2> poly)
{
    const size_t n = poly.size();
    for (int step = 0; step < kSmoothSteps; ++step) {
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

// Whether a face of the join (faces first .. end - 1) meets a face of the
// crown before them or another face of the join, or has no area. Only the
// crown faces whose boxes reach a join face's box are looked at.
bool MeetsCrown(const ZtMesh& mesh, int first, int end)
{
    const auto boxOf = [&](int f) {
        ZtBBox box;
        for (int v : mesh.GetFaceVtx(f)) box.Add(mesh.GetPos(v));
        return box;
    };
    // The join's faces in cells of a grid, by their boxes.
    const double cell = kGridCell;
    const auto key = [&](int i, int j, int k) { return (std::int64_t(i) * 73856093) ^ (std::int64_t(j) * 19349663) ^ (std::int64_t(k) * 83492791); };
    std::unordered_map<std::int64_t, std::vector<int>> grid;
    std::vector<ZtBBox> joinBoxes;
    for (int f = first; f < end; ++f) {
        const ZtBBox b = boxOf(f);
        joinBoxes.push_back(b);
        for (int i = int(std::floor(b.GetMin().x / cell)); i <= int(std::floor(b.GetMax().x / cell)); ++i)
            for (int j = int(std::floor(b.GetMin().y / cell)); j <= int(std::floor(b.GetMax().y / cell)); ++j)
                for (int k = int(std::floor(b.GetMin().z / cell)); k <= int(std::floor(b.GetMax().z / cell)); ++k)
                    grid[key(i, j, k)].push_back(f - first);
    }
    std::vector<int> faces;
    for (int f = first; f < end; ++f) faces.push_back(f);
    for (int f = 0; f < first; ++f) {
        const ZtBBox b = boxOf(f);
        bool near = false;
        for (int i = int(std::floor(b.GetMin().x / cell)); i <= int(std::floor(b.GetMax().x / cell)) && !near; ++i)
            for (int j = int(std::floor(b.GetMin().y / cell)); j <= int(std::floor(b.GetMax().y / cell)) && !near; ++j)
                for (int k = int(std::floor(b.GetMin().z / cell)); k <= int(std::floor(b.GetMax().z / cell)) && !near; ++k) {
                    auto it = grid.find(key(i, j, k));
                    if (it == grid.end()) continue;
                    for (int g : it->second)
                        if (b.Intersects(joinBoxes[size_t(g)])) {
                            near = true;
                            break;
                        }
                }
        if (near) faces.push_back(f);
    }
    std::vector<int> toMesh;
    const std::unique_ptr<ZtMesh> part = mesh.CreateSubMesh(faces, toMesh);
    if (!part) return false;
    const int joined = end - first;  // the part's first faces are the join's
    const ztgeom::ZtSelfIntersections found = ztgeom::FindSelfIntersections(*part);
    for (const auto& [a, c] : found.pairs)
        if (a < joined || c < joined) return true;
    for (int f : found.degenerate)
        if (f < joined) return true;
    return false;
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
    const int n = int(loop.size());
    const ZtPoint origin = o.frame.GetOrigin();

    // The border seen along the axis.
    std::vector<ztgeom::ZtPoint2> outline(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ZtVector d = tooth.GetPos(loop[size_t(i)]) - origin;
        outline[size_t(i)] = {d % x, d % b};
    }
    double area = 0, cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) {
        const auto& [px, py] = outline[size_t(i)];
        const auto& [qx, qy] = outline[size_t((i + 1) % n)];
        const double c = px * qy - qx * py;
        area += c / 2;
        cx += (px + qx) * c;
        cy += (py + qy) * c;
    }
    if (std::abs(area) < kLeastSpread * kLeastSpread) return Refuse("the border encloses no area seen along the axis");
    cx /= 6 * area;
    cy /= 6 * area;
    if (!Inside(outline, cx, cy)) return Refuse("the border's middle lies outside it, seen along the axis");
    double vx = 0, vy = 0;
    for (const auto& [px, py] : outline) {
        vx += (px - cx) * (px - cx) / n;
        vy += (py - cy) * (py - cy) / n;
    }
    // An ellipse's points spread by its half axis over the square root of two.
    const double rx = std::sqrt(2 * vx), ry = std::sqrt(2 * vy);
    if (rx < kLeastSpread || ry < kLeastSpread) return Refuse("the border is too small to size a root by");

    // The root's length follows the crown's size; its section is fitted below.
    const int m = root.cervicalCount;
    const ZtMesh& shape = root.mesh;
    ZtStdRootMergeResult r;
    r.lengthScale = std::clamp(std::sqrt(rx / (root.cervicalWidth / 2) * ry / (root.cervicalDepth / 2)),
                               kLeastLengthScale, kMostLengthScale);
    double deepest = -1e300;
    for (const ZtPoint& p : tooth.GetPositions()) deepest = std::max(deepest, (p - origin) % z);
    const double skirt = deepest + kSkirtShare * o.gap, cervix = deepest + o.gap;
    const auto at = [&](double px, double py, double h) { return origin + x * px + b * py + z * h; };
    r.firstRootVertex = tooth.GetVertexCount();
    r.firstRootFace = tooth.GetFaceCount();

    std::string why = "no root section fits inside the border, or the border crosses itself seen along the axis";
    for (double inset : kLipInsets) {
        // The loop the skirt hangs from: the border drawn in by the lip.
        const std::vector<ztgeom::ZtPoint2> hang = inset != 0 ? Inset(Smoothed(outline), area > 0, inset) : outline;
        std::vector<std::array<int, 3>> lip;
        if (inset > 0 && !ztgeom::TriangulatePolygonWithHoles(outline, {hang}, lip)) continue;
        if (inset < 0 && !ztgeom::TriangulatePolygonWithHoles(hang, {outline}, lip)) continue;
        // The root's cervical loop, as large as the collar asks and as fits well inside.
        double wx = o.collar * rx / (root.cervicalWidth / 2), wy = o.collar * ry / (root.cervicalDepth / 2);
        std::vector<ztgeom::ZtPoint2> cervical(static_cast<size_t>(m));
        bool fits = false;
        for (int shrink = 0; shrink <= kMostShrinks && !fits; ++shrink) {
            for (int k = 0; k < m; ++k) cervical[size_t(k)] = {cx + wx * shape.GetPos(k).x, cy + wy * shape.GetPos(k).y};
            fits = LiesWellInside(cervical, hang);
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
        // along the border; a plane region seen along the axis, sloping down.
        std::vector<int> top = loop;
        if (inset != 0) {
            const double drop = std::min(kLipSlope * std::abs(inset), 0.5 * kSkirtShare * o.gap);
            std::vector<int> inner(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                const double h = (tooth.GetPos(loop[size_t(i)]) - origin) % z + drop;
                inner[size_t(i)] = tooth.AddVertex(at(hang[size_t(i)].first, hang[size_t(i)].second, h));
            }
            // Numbered outer loop first: the border, or the lip's loop outside it.
            const bool in = inset > 0;
            AddRegion(tooth, lip,
                      [&](int k) { return (k < n) == in ? loop[size_t(k % n)] : inner[size_t(k % n)]; },
                      RunsForward(lip, in ? 0 : n, n));
            top = std::move(inner);
        }
        // The skirt, straight down; it runs the hanging loop k + 1 -> k, as the
        // lip runs the border, and its lower edge k -> k + 1.
        std::vector<int> below(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) below[size_t(i)] = tooth.AddVertex(at(hang[size_t(i)].first, hang[size_t(i)].second, skirt));
        for (int i = 0; i < n; ++i) {
            const int i1 = (i + 1) % n;
            tooth.AddFace(top[size_t(i1)], top[size_t(i)], below[size_t(i)], FACE_STYLE_ROOT);
            tooth.AddFace(top[size_t(i1)], below[size_t(i)], below[size_t(i1)], FACE_STYLE_ROOT);
        }
        const int joinEnd = tooth.GetFaceCount();
        const int firstShape = tooth.GetVertexCount();
        for (const ZtPoint& p : shape.GetPositions())
            tooth.AddVertex(at(cx + wx * p.x, cy + wy * p.y, cervix + r.lengthScale * p.z));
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
        // The ring and the root lie beyond the crown and cover their plane
        // once; the lip and the skirt meet a crown that folds under its own
        // border: such a join is taken back and another lip tried.
        if (!MeetsCrown(tooth, r.firstRootFace, joinEnd)) {
            why.clear();
            break;
        }
        std::vector<int> added;
        for (int f = r.firstRootFace; f < tooth.GetFaceCount(); ++f) added.push_back(f);
        tooth.RemoveFaces(added, true);
        why = "the crown folds under its own border, where no root can join it";
    }
    if (!why.empty()) return Refuse(why);
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "standard root: " << (root.upper ? "upper" : "lower") << " position " << root.position << ", "
        << root.rootCount << (root.rootCount == 1 ? " root" : " roots") << ", sized " << r.widthScale << " x "
        << r.depthScale << " x " << r.lengthScale << ", joined to a border of " << n << " points";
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
