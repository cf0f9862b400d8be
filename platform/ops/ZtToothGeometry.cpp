/*
 * Shared mesh measures for tooth operations: points of a face style, border loops checked and
 * oriented against their faces, loop normals, rings of vertices beside a border, relaxation of
 * that band, and a test that tells an edit's own defects from those already there.
 * ZtRelaxBorderBand moves the vertices ZtBorderRings lists and returns the faces they touch.
 * ZtHasNewDefects re-evaluates older faces at the positions recorded in `moved` before it counts
 * them.
 */
#include "ZtToothGeometry.h"

#include <algorithm>
#include <cmath>

#include "ZtOpChecks.h"
#include "ZtSelfIntersection.h"

namespace {
// The most smoothing steps a relaxation takes (a very fine border).
constexpr int kMostRelaxSteps = 400;
}  // namespace

std::vector<ZtPoint> ZtStylePoints(const ZtMesh& mesh, int style)
{
    // Marked by vertex id so that a vertex shared by several faces is taken once; negative ids are
    // skipped.
    std::vector<char> taken(size_t(mesh.GetVertexCount()), 0);
    std::vector<ZtPoint> pts;
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        if (mesh.GetFaceStyle(f) != style) continue;
        for (int v : mesh.GetFaceVtx(f))
            if (v >= 0 && !taken[size_t(v)]) {
                taken[size_t(v)] = 1;
                pts.push_back(mesh.GetPos(v));
            }
    }
    return pts;
}

namespace {

// +1 when the boundary edge a-b runs a -> b in its face, -1 the other way, 0
// when a-b is no boundary edge.
int BoundaryDirection(const ZtMesh& mesh, int a, int b)
{
    // A boundary edge has one face; the order of a and b in that face gives the sign. Face (a,b,c)
    // gives +1 for a-b, and face (b,a,c) gives -1.
    const int e = mesh.GetEdgeIdFromVertex(a, b);
    if (e < 0 || !mesh.GetEdge(e).IsBoundary()) return 0;
    const auto& t = mesh.GetFaceVtx(mesh.GetEdge(e).Get1stFaceId());
    for (int k = 0; k < 3; ++k)
        if (t[size_t(k)] == a) return t[size_t((k + 1) % 3)] == b ? 1 : -1;
    return 0;
}

}  // namespace

std::vector<int> ZtOrientedBorderLoop(const ZtMesh& mesh, const std::vector<int>& border)
{
    if (border.empty()) {
        std::vector<std::vector<int>> holes;
        mesh.FindHoles(holes);
        if (holes.empty()) return {};
        // Ties go to the first of the longest holes, since max_element returns the first maximum;
        // the recursion then checks and orients that hole.
        auto longest = std::max_element(holes.begin(), holes.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
        return ZtOrientedBorderLoop(mesh, *longest);
    }
    const int n = int(border.size());
    // Fewer than three vertices cannot close a loop.
    if (n < 3) return {};
    for (int v : border)
        if (!mesh.IsValidVtx(v)) return {};
    int dir = 0;
    // Every consecutive pair, the closing pair last-to-first included, must be a boundary edge,
    // and all must run the same way; one mismatch empties the result.
    for (int i = 0; i < n; ++i) {
        const int d = BoundaryDirection(mesh, border[size_t(i)], border[size_t((i + 1) % n)]);
        if (d == 0 || (dir != 0 && d != dir)) return {};
        dir = d;
    }
    std::vector<int> loop = border;
    // Reversed so that the loop runs with its faces.
    if (dir < 0) std::reverse(loop.begin(), loop.end());
    return loop;
}

std::vector<int> ZtUsableBorder(const ZtMesh& mesh, const std::vector<int>& border)
{
    // Only checks the border; the border is returned in its given order, not reversed.
    return border.empty() || ZtOrientedBorderLoop(mesh, border).empty() ? std::vector<int>{} : border;
}

ZtPoint ZtMeanPoint(const std::vector<ZtPoint>& pts)
{
    ZtPoint c;
    // No points gives the origin instead of a division by zero.
    if (pts.empty()) return c;
    for (const auto& p : pts) c += p;
    return c / double(pts.size());
}

ZtVector ZtLoopNormal(const std::vector<ZtPoint>& loop)
{
    ZtVector n;
    const size_t m = loop.size();
    for (size_t i = 0; i < m; ++i) {
        const ZtPoint& a = loop[i];
        const ZtPoint& b = loop[(i + 1) % m];
        // Newell's sums. For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) only the third edge
        // adds to z (1 × 2), giving (0,0,2) and then (0,0,1) after normalizing; counter-clockwise
        // order gives +z.
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    // An empty, collinear or area-less loop sums to zero, which Normalize refuses, so zero is
    // returned.
    if (!n.Normalize()) return {};
    return n;
}

std::vector<std::vector<int>> ZtBorderRings(const ZtMesh& mesh, const std::vector<int>& border, int depth)
{
    std::vector<std::vector<int>> rings{border};
    // The marks are shared across all rings, so a vertex lands only in the first ring that reaches
    // it, and border vertices never reappear.
    std::vector<char> taken(size_t(mesh.GetVertexCount()), 0);
    for (int v : border) taken[size_t(v)] = 1;
    std::vector<int> around;
    for (int k = 0; k < depth; ++k) {
        std::vector<int> next;
        for (int v : rings.back()) {
            mesh.GetAdjacentVertices(v, around);
            for (int w : around)
                if (!taken[size_t(w)]) {
                    taken[size_t(w)] = 1;
                    next.push_back(w);
                }
        }
        rings.push_back(std::move(next));
    }
    return rings;
}

std::vector<int> ZtRelaxBorderBand(ZtMesh& mesh, const std::vector<std::vector<int>>& rings,
                                   const std::map<int, ZtPoint>& from, double reach, double most, bool closed)
{
    const std::vector<int>& border = rings.front();
    const size_t n = border.size();
    // A step halfway to the neighbours' middle spreads a point over about
    // h * sqrt(k / 2) after k steps, h the spacing of the border's points.
    double spacing = 0;
    // An open path has one edge fewer than it has points.
    const size_t edges = closed ? n : n - 1;
    for (size_t i = 0; i < edges && n > 1; ++i) spacing += mesh.GetPos(border[i]).DistanceToPoint(mesh.GetPos(border[(i + 1) % n]));
    spacing = edges > 0 ? spacing / double(edges) : 0;
    // A border whose points nearly meet asks for more steps than an int holds.
    const int steps = spacing > 0 ? ZtClampedCount(std::ceil(2 * (reach / spacing) * (reach / spacing)), 0, kMostRelaxSteps) : 0;
    std::vector<int> around;
    std::vector<std::pair<int, ZtPoint>> next;
    for (int step = 0; step < steps; ++step) {
        next.clear();
        for (size_t i = 0; i < n; ++i) {
            // The ends of an open path keep their place.
            if (!closed && (i == 0 || i + 1 == n)) continue;
            const ZtVector a = mesh.GetPos(border[(i + n - 1) % n]).ToVector();
            const ZtVector c = mesh.GetPos(border[(i + 1) % n]).ToVector();
            // Halfway to the neighbours' middle: half its own position plus a quarter of each
            // neighbour.
            next.push_back({border[i], ZtPoint(mesh.GetPos(border[i]).ToVector() * 0.5 + (a + c) * 0.25)});
        }
        for (size_t k = 1; k < rings.size(); ++k) {
            // The outermost ring moves a quarter of the way to its neighbours' mean and the inner
            // rings half, so the band fades into the untouched mesh.
            const double weight = k + 1 == rings.size() ? 0.25 : 0.5;
            for (int v : rings[k]) {
                mesh.GetAdjacentVertices(v, around);
                if (around.empty()) continue;
                ZtVector mean;
                for (int w : around) mean += mesh.GetPos(w).ToVector();
                mean = mean / double(around.size());
                next.push_back({v, mesh.GetPos(v) + (ZtPoint(mean) - mesh.GetPos(v)) * weight});
            }
        }
        // All targets of a step are computed before any is written. Each is then limited to `most`
        // from its start in `from`; map::at throws when a ring vertex is missing from `from`.
        for (const auto& [v, p] : next) {
            const ZtPoint& start = from.at(v);
            ZtVector shift = p - start;
            const double len = shift.Magnitude();
            if (len > most) shift = shift * (most / len);
            mesh.SetVertex(v, start + shift);
        }
    }
    std::vector<int> touching;
    // Only vertices that ended away from their start add faces; these are then sorted and made
    // unique.
    for (const auto& [v, p] : from) {
        if (mesh.GetPos(v) == p) continue;
        mesh.GetAdjacentFaces(v, touching, true);
    }
    std::sort(touching.begin(), touching.end());
    touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
    return touching;
}

namespace {

// Whether the older faces met, or the face had no area (b < 0), with the
// moved vertices where they were.
bool DefectBefore(const ZtMesh& mesh, int a, int b, const std::map<int, ZtPoint>& moved)
{
    // Builds a small mesh of the one or two faces with local ids, so faces (7,8,9) and (9,10,11)
    // become (0,1,2) and (2,3,4), with the moved vertices placed at their former positions.
    std::vector<int> ids;
    std::vector<ZtTriangle> faces;
    for (int f : {a, b}) {
        if (f < 0) continue;
        ZtTriangle t = mesh.GetFaceVtx(f);
        for (int& v : t) {
            const auto at = std::find(ids.begin(), ids.end(), v);
            const int local = int(at - ids.begin());
            if (at == ids.end()) ids.push_back(v);
            // The local index is read before the push, so a new vertex gets the next free index.
            v = local;
        }
        faces.push_back(t);
    }
    std::vector<ZtPoint> pos;
    for (int v : ids) {
        const auto it = moved.find(v);
        pos.push_back(it != moved.end() ? it->second : mesh.GetPos(v));
    }
    ZtMesh pair;
    pair.SetGeometry(std::move(pos), std::move(faces));
    // With b < 0 only the single face's degeneracy is tested; otherwise it tests whether the pair
    // intersected at the former positions.
    return b < 0 ? ztgeom::IsDegenerateFace(pair, 0) : !ztgeom::FindIntersectionsOfNewFaces(pair, 1).Empty();
}

}  // namespace

bool ZtHasNewDefects(const ZtMesh& mesh, const std::vector<int>& faces, int firstNew,
                     const std::map<int, ZtPoint>& moved, const ztgeom::ZtFaceIndex* index)
{
    // Only new faces checked: every defect found is new.
    const bool onlyNew = std::all_of(faces.begin(), faces.end(), [&](int f) { return f >= firstNew; });
    const ztgeom::ZtSelfIntersections found = ztgeom::FindIntersectionsOfFaces(mesh, faces, onlyNew, index);
    for (int f : found.degenerate)
        if (f >= firstNew || !DefectBefore(mesh, f, -1, moved)) return true;
    for (const auto& [a, b] : found.pairs)
        if (b >= firstNew || !DefectBefore(mesh, a, b, moved)) return true;
    return false;
}
