#include "ZtFillHole.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include "ZtHoleFillCgal.h"
#include "ZtOpChecks.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Liepa's density factor: a centroid farther than this times the local edge
// length from every corner gets a vertex.
const double kDensity = std::sqrt(2.0);
constexpr int kMaxRefinePasses = 64;
// The patch's triangles at most, for a hole of n border vertices: a hole far
// larger than the edges around it is left coarser rather than split without end.
int MaxPatchTriangles(int n) { return 20 * n + 500; }

std::uint64_t EdgeKey(int a, int b)
{
    if (a > b) std::swap(a, b);
    return (std::uint64_t(std::uint32_t(a)) << 32) | std::uint32_t(b);
}

ZtVector TriangleArea2(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c) { return (b - a) * (c - a); }

// The cotangent of the angle at p between p->u and p->v (0 for a triangle
// without area).
double CotAt(const ZtPoint& p, const ZtPoint& u, const ZtPoint& v)
{
    const ZtVector a = u - p, b = v - p;
    const double c = (a * b).Magnitude();
    return c > 0 ? (a % b) / c : 0.0;
}

// A hole given as vertex ids: checked and turned so that the fill's faces run
// along it (each fill face holds the loop's edge i -> i + 1).
struct Loop
{
    std::vector<int> ids;
    std::string why;
    ZtOpStatus status = ZtOpStatus::Ok;
};

Loop OrientLoop(const ZtMesh& mesh, const std::vector<int>& hole)
{
    Loop loop;
    auto refuse = [&](const std::string& why) {
        loop.ids.clear();
        loop.why = why;
        loop.status = ZtOpStatus::InvalidInput;
        return loop;
    };
    const size_t n = hole.size();
    if (n < 3) return refuse("a hole of fewer than three vertices");
    for (int v : hole)
        if (!mesh.IsValidVtx(v)) return refuse("a hole vertex is not in the mesh");
    for (size_t i = 0; i < n; ++i)
    {
        const int e = mesh.GetEdgeIdFromVertex(hole[i], hole[(i + 1) % n]);
        if (e < 0 || !mesh.GetEdge(e).IsBoundary()) return refuse("the hole is not a closed loop of boundary edges");
    }
    // The face on the first edge runs along it or against it; the fill must
    // run the other way.
    const int e = mesh.GetEdgeIdFromVertex(hole[0], hole[1]);
    const ZtTriangle& t = mesh.GetFaceVtx(mesh.GetEdge(e).Get1stFaceId());
    bool faceRunsAlong = false;
    for (int k = 0; k < 3; ++k)
        if (t[size_t(k)] == hole[0] && t[size_t((k + 1) % 3)] == hole[1]) faceRunsAlong = true;
    loop.ids = hole;
    if (faceRunsAlong) std::reverse(loop.ids.begin(), loop.ids.end());
    return loop;
}

// The patch being built: the loop's vertices first (local ids 0..n-1, their
// mesh ids in `global`), then the new vertices.
class PatchBuilder
{
public:
    PatchBuilder(const ZtMesh& mesh, const std::vector<int>& loop) : m_mesh(mesh), m_n(int(loop.size()))
    {
        for (int v : loop)
        {
            m_global.push_back(v);
            m_pos.push_back(mesh.GetPos(v));
            // The scale of the mesh at the vertex: its mean edge length.
            double sum = 0;
            int count = 0;
            for (int e : mesh.GetVertexEdgeIds(v))
            {
                const auto ends = mesh.GetEdge(e).Get2VtxId();
                sum += mesh.GetPos(ends[0]).DistanceToPoint(mesh.GetPos(ends[1]));
                ++count;
            }
            m_sigma.push_back(count ? sum / count : 0.0);
        }
    }

    bool CutEars(std::string& why);
    // keepShape: the patch keeps the shape of the ears (no fairing follows).
    // Stops early when `cancelled` answers true (between passes).
    void Refine(bool keepShape, const ZtCancelCheck& cancelled = {});
    bool Fair(std::string& why);
    ZtHolePatch Result() const;
    // The folds of the patch as ZtCountFolds counts them in its result (pairs
    // of triangles across an edge facing against each other), from the
    // edges the builder keeps; -1 when an edge has more than two triangles
    // (the builder does not keep the third).
    int Folds() const
    {
        if (m_nonManifold) return -1;
        int folds = 0;
        for (const auto& [key, e] : m_edges)
            if (e.t1 >= 0 && Normal(e.t0) % Normal(e.t1) < 0) ++folds;
        return folds;
    }

private:
    struct EdgeTris
    {
        int t0 = -1, t1 = -1;
    };
    bool IsLoopEdge(int a, int b) const
    {
        if (a >= m_n || b >= m_n) return false;
        const int d = std::abs(a - b);
        return d == 1 || d == m_n - 1;
    }
    // An edge between two loop vertices that the mesh has already.
    bool MeshHasEdge(int a, int b) const
    {
        return a < m_n && b < m_n && m_mesh.GetEdgeIdFromVertex(m_global[size_t(a)], m_global[size_t(b)]) >= 0;
    }
    void AddTriangle(int a, int b, int c);
    void Attach(int a, int b, int t);
    void Detach(int a, int b, int t);
    bool Flip(int a, int b, bool unfold = false);
    // Flips the edge of every folded pair of triangles where that leaves no fold.
    void Unfold();
    // Whether the triangle (a, b, c) faces against a patch triangle across
    // one of its edges.
    bool FoldsOntoPatch(int a, int b, int c) const
    {
        const ZtVector n = TriangleArea2(m_pos[size_t(a)], m_pos[size_t(b)], m_pos[size_t(c)]);
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
        {
            auto it = m_edges.find(EdgeKey(x, y));
            if (it != m_edges.end() && Normal(it->second.t0) % n < 0) return true;
        }
        return false;
    }
    bool Relax(int a, int b) { return Flip(a, b); }
    void RelaxAll();
    ZtVector Normal(int t) const
    {
        const auto& tri = m_tris[size_t(t)];
        return TriangleArea2(m_pos[size_t(tri[0])], m_pos[size_t(tri[1])], m_pos[size_t(tri[2])]);
    }

    const ZtMesh& m_mesh;
    int m_n;
    std::vector<int> m_global;
    std::vector<ZtPoint> m_pos;
    std::vector<double> m_sigma;
    std::vector<std::array<int, 3>> m_tris;
    std::vector<char> m_changed;  // per triangle: made or changed since RelaxAll last ran
    std::unordered_map<std::uint64_t, EdgeTris> m_edges;
    bool m_nonManifold = false;  // an edge got a third triangle
    bool m_keepShape = true;     // no flip may fold the patch (it will not be faired)
    // Edges the relaxations of one refinement may still look at: flips that
    // go round in circles on a degenerate patch end here.
    size_t m_relaxBudget = 0;
};

void PatchBuilder::Attach(int a, int b, int t)
{
    EdgeTris& e = m_edges[EdgeKey(a, b)];
    if (e.t0 < 0) e.t0 = t;
    else if (e.t1 < 0) e.t1 = t;
    else m_nonManifold = true;
}

void PatchBuilder::Detach(int a, int b, int t)
{
    auto it = m_edges.find(EdgeKey(a, b));
    if (it == m_edges.end()) return;
    if (it->second.t0 == t) it->second.t0 = it->second.t1, it->second.t1 = -1;
    else if (it->second.t1 == t) it->second.t1 = -1;
    if (it->second.t0 < 0) m_edges.erase(it);
}

void PatchBuilder::AddTriangle(int a, int b, int c)
{
    const int t = int(m_tris.size());
    m_tris.push_back({a, b, c});
    m_changed.push_back(1);
    Attach(a, b, t);
    Attach(b, c, t);
    Attach(c, a, t);
}

// Ear cutting: the loop as a ring; each step cuts the corner of the smallest
// inner angle, measured in the plane normal to the surface there.
bool PatchBuilder::CutEars(std::string& why)
{
    const int n = m_n;
    {
        std::unordered_set<int> seen(m_global.begin(), m_global.end());
        if (int(seen.size()) != n)
        {
            why = "the hole passes a vertex twice";
            return false;
        }
    }
    // Normals at the loop's vertices from the mesh's faces there (weighted by
    // area); where there are none, the loop's own normal (Newell's).
    ZtVector newell(0, 0, 0);
    for (int i = 0; i < n; ++i)
    {
        const ZtPoint& p = m_pos[size_t(i)];
        const ZtPoint& q = m_pos[size_t((i + 1) % n)];
        newell += ZtVector((p.y - q.y) * (p.z + q.z), (p.z - q.z) * (p.x + q.x), (p.x - q.x) * (p.y + q.y));
    }
    std::vector<ZtVector> normal(static_cast<size_t>(n), ZtVector(0, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        for (int f : m_mesh.GetVertexFaceIds(m_global[size_t(i)]))
        {
            const ZtTriangle& t = m_mesh.GetFaceVtx(f);
            normal[size_t(i)] += TriangleArea2(m_mesh.GetPos(t[0]), m_mesh.GetPos(t[1]), m_mesh.GetPos(t[2]));
        }
        if (!normal[size_t(i)].Normalize()) normal[size_t(i)] = newell.Normalized();
    }
    std::vector<int> prev(static_cast<size_t>(n)), next(static_cast<size_t>(n)), version(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
    {
        prev[size_t(i)] = (i + n - 1) % n;
        next[size_t(i)] = (i + 1) % n;
    }
    auto angle = [&](int i) {
        const ZtVector& nr = normal[size_t(i)];
        ZtVector a = m_pos[size_t(prev[size_t(i)])] - m_pos[size_t(i)];
        ZtVector b = m_pos[size_t(next[size_t(i)])] - m_pos[size_t(i)];
        a -= nr * (a % nr);
        b -= nr * (b % nr);
        double ang = std::atan2((b * a) % nr, b % a);
        if (ang < 0) ang += 2 * kPi;
        return ang;
    };
    using Entry = std::tuple<double, int, int>;  // angle, vertex, version
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
    for (int i = 0; i < n; ++i) heap.emplace(angle(i), i, 0);
    std::vector<char> removed(static_cast<size_t>(n), 0);
    std::vector<Entry> blocked;
    int left = n;
    while (left > 4)
    {
        if (heap.empty())
        {
            why = "no ear of the hole can be cut";
            return false;
        }
        const auto [ang, i, ver] = heap.top();
        heap.pop();
        if (removed[size_t(i)] || ver != version[size_t(i)]) continue;
        const int p = prev[size_t(i)], q = next[size_t(i)];
        // The new edge p-q must be new to the mesh and the patch, and the ear
        // must not fold onto an ear cut before it.
        if (MeshHasEdge(p, q) || m_edges.count(EdgeKey(p, q)) || FoldsOntoPatch(p, i, q))
        {
            blocked.emplace_back(ang, i, ver);
            continue;
        }
        AddTriangle(p, i, q);
        removed[size_t(i)] = 1;
        next[size_t(p)] = q;
        prev[size_t(q)] = p;
        --left;
        const ZtVector tn = Normal(int(m_tris.size()) - 1);
        for (int v : {p, q})
        {
            ZtVector sum = normal[size_t(v)] + tn.Normalized();
            if (sum.Normalize()) normal[size_t(v)] = sum;
            ++version[size_t(v)];
            heap.emplace(angle(v), v, version[size_t(v)]);
        }
        // Corners blocked by an edge may be free now that the ring changed.
        for (const Entry& b : blocked) heap.push(b);
        blocked.clear();
    }
    int first = -1;
    for (int i = 0; i < n; ++i)
        if (!removed[size_t(i)])
        {
            first = i;
            break;
        }
    std::vector<int> ring{first};
    while (int(ring.size()) < left) ring.push_back(next[size_t(ring.back())]);
    if (left == 3)
    {
        AddTriangle(ring[0], ring[1], ring[2]);
        return !m_nonManifold || (why = "the ears overlap", false);
    }
    // The last four corners: of the two diagonals the one that repeats no
    // edge and folds nothing, the better shaped when both do.
    int best = -1;
    double bestScore = -1;
    for (int k = 0; k < 2; ++k)
    {
        const int a = ring[size_t(k)], b = ring[size_t(k + 1)], c = ring[size_t(k + 2)], d = ring[size_t((k + 3) % 4)];
        if (MeshHasEdge(a, c) || m_edges.count(EdgeKey(a, c))) continue;
        const ZtVector n0 = TriangleArea2(m_pos[size_t(a)], m_pos[size_t(b)], m_pos[size_t(c)]);
        const ZtVector n1 = TriangleArea2(m_pos[size_t(a)], m_pos[size_t(c)], m_pos[size_t(d)]);
        const bool folds = n0 % n1 < 0 || FoldsOntoPatch(a, b, c) || FoldsOntoPatch(a, c, d);
        // Shape: the smaller of the two triangles' area-to-diagonal ratios.
        const double diag = m_pos[size_t(a)].SquaredDistanceToPoint(m_pos[size_t(c)]);
        const double score = (folds ? 0.0 : 1.0) + std::min(n0.Magnitude(), n1.Magnitude()) / (diag + 1e-300) * 1e-3;
        if (score > bestScore)
        {
            bestScore = score;
            best = k;
        }
    }
    if (best < 0) return (why = "the last corners repeat an edge of the mesh", false);
    const int a = ring[size_t(best)], b = ring[size_t(best + 1)], c = ring[size_t(best + 2)],
              d = ring[size_t((best + 3) % 4)];
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
    if (m_nonManifold) return (why = "the ears overlap", false);
    Unfold();
    return true;
}

// Flips edge a-b to p-q when the two angles facing it add up to more than
// pi (the Delaunay criterion on the surface) and the flip folds nothing.
// unfold: flips a folded pair whatever its angles when that leaves no fold.
bool PatchBuilder::Flip(int a, int b, bool unfold)
{
    if (IsLoopEdge(a, b)) return false;
    auto it = m_edges.find(EdgeKey(a, b));
    if (it == m_edges.end() || it->second.t1 < 0) return false;
    int t0 = it->second.t0, t1 = it->second.t1;
    // t0 holds u -> v, t1 holds v -> u.
    auto third = [&](int t, int x, int y) {
        for (int v : m_tris[size_t(t)])
            if (v != x && v != y) return v;
        return -1;
    };
    auto holds = [&](int t, int x, int y) {
        const auto& tri = m_tris[size_t(t)];
        for (int k = 0; k < 3; ++k)
            if (tri[size_t(k)] == x && tri[size_t((k + 1) % 3)] == y) return true;
        return false;
    };
    int u = a, v = b;
    if (!holds(t0, u, v)) std::swap(u, v);
    if (!holds(t0, u, v) || !holds(t1, v, u)) return false;
    const int p = third(t0, u, v), q = third(t1, u, v);
    if (p < 0 || q < 0 || p == q) return false;
    // The angles at p and q add up to more than pi exactly when their
    // cotangents add up to less than 0.
    if (unfold ? !(Normal(t0) % Normal(t1) < 0)
               : !(CotAt(m_pos[size_t(p)], m_pos[size_t(u)], m_pos[size_t(v)]) +
                       CotAt(m_pos[size_t(q)], m_pos[size_t(u)], m_pos[size_t(v)]) <
                   -1e-9))
        return false;
    if (m_edges.count(EdgeKey(p, q)) || MeshHasEdge(p, q)) return false;
    // The two new triangles (u, q, p) and (q, v, p) must face as the old pair.
    const ZtVector old = Normal(t0).Normalized() + Normal(t1).Normalized();
    const ZtVector n0 = TriangleArea2(m_pos[size_t(u)], m_pos[size_t(q)], m_pos[size_t(p)]);
    const ZtVector n1 = TriangleArea2(m_pos[size_t(q)], m_pos[size_t(v)], m_pos[size_t(p)]);
    if (unfold ? !(n0 % n1 >= 0) : (!(n0 % old > 0) || !(n1 % old > 0))) return false;
    // Nor, where the patch keeps its first shape, against the triangles
    // beyond the quad's sides (a patch to be faired takes its shape later,
    // and flips freely to the Delaunay side).
    auto beyond = [&](int x, int y, int t) {
        auto e = m_edges.find(EdgeKey(x, y));
        if (e == m_edges.end()) return ZtVector(0, 0, 0);
        const int other = e->second.t0 == t ? e->second.t1 : e->second.t0;
        return other < 0 ? ZtVector(0, 0, 0) : Normal(other);
    };
    if ((m_keepShape || unfold) && (beyond(u, q, t1) % n0 < 0 || beyond(p, u, t0) % n0 < 0 || beyond(q, v, t1) % n1 < 0 ||
        beyond(v, p, t0) % n1 < 0))
        return false;
    Detach(u, v, t0);
    Detach(u, v, t1);
    Detach(v, p, t0);
    Detach(u, q, t1);
    m_tris[size_t(t0)] = {u, q, p};
    m_tris[size_t(t1)] = {q, v, p};
    m_changed[size_t(t0)] = m_changed[size_t(t1)] = 1;
    Attach(u, q, t0);
    Attach(p, q, t0);
    Attach(p, q, t1);
    Attach(v, p, t1);
    return true;
}

void PatchBuilder::Unfold()
{
    std::vector<std::uint64_t> keys;
    for (const auto& [key, e] : m_edges)
        if (e.t1 >= 0 && Normal(e.t0) % Normal(e.t1) < 0) keys.push_back(key);
    for (std::uint64_t key : keys) Flip(int(key >> 32), int(key & 0xffffffffu), true);
}

void PatchBuilder::RelaxAll()
{
    // Only the edges of triangles made or changed since the last time: the
    // others were looked at then and stay as they were (their two triangles,
    // and with them the angles facing the edge, are the same).
    std::vector<std::pair<int, int>> work;
    for (const auto& [key, e] : m_edges)
        if (e.t1 >= 0 && (m_changed[size_t(e.t0)] || m_changed[size_t(e.t1)]))
            work.emplace_back(int(key >> 32), int(key & 0xffffffffu));
    std::fill(m_changed.begin(), m_changed.end(), char(0));
    // A sweep's own bound, and the whole refinement's.
    size_t budget = 50 * (work.size() + 16);
    while (!work.empty() && m_relaxBudget > 0)
    {
        if (budget-- == 0)
        {
            // Not every edge was looked at: all of them are next time.
            std::fill(m_changed.begin(), m_changed.end(), char(1));
            break;
        }
        --m_relaxBudget;
        const auto [a, b] = work.back();
        work.pop_back();
        auto it = m_edges.find(EdgeKey(a, b));
        if (it == m_edges.end()) continue;
        const int t0 = it->second.t0, t1 = it->second.t1;
        if (t1 < 0) continue;
        if (!Flip(a, b)) continue;
        for (int t : {t0, t1})
        {
            const auto& tri = m_tris[size_t(t)];
            for (int k = 0; k < 3; ++k) work.emplace_back(tri[size_t(k)], tri[size_t((k + 1) % 3)]);
        }
    }
}

void PatchBuilder::Refine(bool keepShape, const ZtCancelCheck& cancelled)
{
    m_keepShape = keepShape;
    const size_t most = size_t(MaxPatchTriangles(m_n));
    m_relaxBudget = 40 * most;
    for (int pass = 0; pass < kMaxRefinePasses && m_tris.size() < most; ++pass)
    {
        if (ZtCancelled(cancelled)) return;
        bool split = false;
        const size_t count = m_tris.size();
        for (size_t t = 0; t < count && m_tris.size() + 2 <= most; ++t)
        {
            const auto tri = m_tris[t];
            const ZtPoint c = (m_pos[size_t(tri[0])] + m_pos[size_t(tri[1])] + m_pos[size_t(tri[2])]) / 3.0;
            const double sc = (m_sigma[size_t(tri[0])] + m_sigma[size_t(tri[1])] + m_sigma[size_t(tri[2])]) / 3.0;
            bool dense = false;
            for (int v : tri)
            {
                const double d = kDensity * c.DistanceToPoint(m_pos[size_t(v)]);
                if (!(d > sc) || !(d > m_sigma[size_t(v)])) dense = true;
            }
            if (dense) continue;
            const int m = int(m_pos.size());
            m_pos.push_back(c);
            m_sigma.push_back(sc);
            m_global.push_back(-1);
            // (a, b, c) becomes (a, b, m), (b, c, m), (c, a, m).
            Detach(tri[1], tri[2], int(t));
            Detach(tri[2], tri[0], int(t));
            m_tris[t] = {tri[0], tri[1], m};
            m_changed[t] = 1;
            Attach(tri[1], m, int(t));
            Attach(m, tri[0], int(t));
            AddTriangle(tri[1], tri[2], m);
            AddTriangle(tri[2], tri[0], m);
            Relax(tri[0], tri[1]);
            Relax(tri[1], tri[2]);
            Relax(tri[2], tri[0]);
            split = true;
        }
        if (!split) break;
        RelaxAll();
    }
    RelaxAll();
}

// Fairing: the new vertices minimise the sum of the squared Laplacians of
// all new and loop vertices (cotangent weights, normalised per vertex, taken
// on the patch as refined); the loop vertices and the mesh around them stay.
bool PatchBuilder::Fair(std::string& why)
{
    const int total = int(m_pos.size());
    const int unknowns = total - m_n;
    if (unknowns <= 0) return true;
    // Vertices by key: patch vertices by their local id, other mesh vertices
    // by total + their mesh id.
    std::unordered_map<int, int> loopOf;
    for (int i = 0; i < m_n; ++i) loopOf.emplace(m_global[size_t(i)], i);
    auto keyOfMesh = [&](int g) {
        auto it = loopOf.find(g);
        return it != loopOf.end() ? it->second : total + g;
    };
    auto posOf = [&](int key) -> const ZtPoint& {
        return key < total ? m_pos[size_t(key)] : m_mesh.GetPos(key - total);
    };
    std::vector<std::vector<int>> trisOf(static_cast<size_t>(total));
    for (size_t t = 0; t < m_tris.size(); ++t)
        for (int v : m_tris[t]) trisOf[size_t(v)].push_back(int(t));
    // The cotangent at each corner of each patch triangle, once.
    std::vector<std::array<double, 3>> cots(m_tris.size());
    for (size_t t = 0; t < m_tris.size(); ++t)
        for (int k = 0; k < 3; ++k)
        {
            const auto& tri = m_tris[t];
            cots[t][size_t(k)] = CotAt(m_pos[size_t(tri[size_t(k)])], m_pos[size_t(tri[size_t((k + 1) % 3)])],
                                       m_pos[size_t(tri[size_t((k + 2) % 3)])]);
        }

    // The weight of an edge is half the cotangents of the angles facing it.
    std::vector<Eigen::Triplet<double>> entries;
    std::vector<std::array<double, 3>> known;
    std::vector<std::pair<int, double>> weights;
    auto addWeight = [&](int key, double w) {
        for (auto& kw : weights)
            if (kw.first == key)
            {
                kw.second += w;
                return;
            }
        weights.emplace_back(key, w);
    };
    auto corner = [&](int v, int a, int b) {
        const ZtPoint &pv = posOf(v), &pa = posOf(a), &pb = posOf(b);
        addWeight(a, 0.5 * CotAt(pb, pv, pa));
        addWeight(b, 0.5 * CotAt(pa, pv, pb));
    };
    int row = 0;
    for (int v = 0; v < total; ++v)
    {
        weights.clear();
        for (int t : trisOf[size_t(v)])
        {
            // Corner v of (v, a, b): a takes the cotangent at b, b the one at a.
            const auto& tri = m_tris[size_t(t)];
            const int k = tri[0] == v ? 0 : (tri[1] == v ? 1 : 2);
            addWeight(tri[size_t((k + 1) % 3)], 0.5 * cots[size_t(t)][size_t((k + 2) % 3)]);
            addWeight(tri[size_t((k + 2) % 3)], 0.5 * cots[size_t(t)][size_t((k + 1) % 3)]);
        }
        if (v < m_n)
            for (int f : m_mesh.GetVertexFaceIds(m_global[size_t(v)]))
            {
                const ZtTriangle& tri = m_mesh.GetFaceVtx(f);
                const int g = m_global[size_t(v)];
                const int k = tri[0] == g ? 0 : (tri[1] == g ? 1 : 2);
                corner(v, keyOfMesh(tri[size_t((k + 1) % 3)]), keyOfMesh(tri[size_t((k + 2) % 3)]));
            }
        double sum = 0;
        for (const auto& kw : weights) sum += kw.second;
        if (!(std::fabs(sum) > 1e-12)) continue;
        std::array<double, 3> k{0, 0, 0};
        auto addKnown = [&](const ZtPoint& p, double c) {
            k[0] += c * p.x;
            k[1] += c * p.y;
            k[2] += c * p.z;
        };
        if (v >= m_n) entries.emplace_back(row, v - m_n, -1.0);
        else addKnown(m_pos[size_t(v)], -1.0);
        for (const auto& [key, w] : weights)
        {
            if (key >= m_n && key < total) entries.emplace_back(row, key - m_n, w / sum);
            else addKnown(posOf(key), w / sum);
        }
        known.push_back(k);
        ++row;
    }
    Eigen::SparseMatrix<double> A(row, unknowns);
    A.setFromTriplets(entries.begin(), entries.end());
    Eigen::MatrixXd K(row, 3);
    for (int r = 0; r < row; ++r)
        for (int c = 0; c < 3; ++c) K(r, c) = known[size_t(r)][size_t(c)];
    const Eigen::SparseMatrix<double> AtA = A.transpose() * A;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> solver(AtA);
    if (solver.info() != Eigen::Success)
    {
        why = "the fairing system has no solution";
        return false;
    }
    const Eigen::MatrixXd rhs = -(A.transpose() * K);
    const Eigen::MatrixXd X = solver.solve(rhs);
    if (solver.info() != Eigen::Success || !X.allFinite())
    {
        why = "the fairing system has no solution";
        return false;
    }
    for (int u = 0; u < unknowns; ++u) m_pos[size_t(m_n + u)] = ZtPoint(X(u, 0), X(u, 1), X(u, 2));
    return true;
}

ZtHolePatch PatchBuilder::Result() const
{
    ZtHolePatch patch;
    const int base = m_mesh.GetVertexCount();
    for (size_t v = size_t(m_n); v < m_pos.size(); ++v) patch.newPoints.push_back(m_pos[v]);
    auto id = [&](int v) { return v < m_n ? m_global[size_t(v)] : base + (v - m_n); };
    for (const auto& t : m_tris) patch.faces.push_back({id(t[0]), id(t[1]), id(t[2])});
    return patch;
}

ZtPoint PatchPos(const ZtMesh& mesh, const ZtHolePatch& patch, int v)
{
    const int base = mesh.GetVertexCount();
    return v < base ? mesh.GetPos(v) : patch.newPoints[size_t(v - base)];
}

// What every patch must be before it goes into the mesh, whoever made it:
// finite new positions, faces of three distinct vertices of the mesh or the
// patch, and no edge of more than two faces once it is in: a patch edge is
// new, or one of the hole's own edges (taken by one patch face), never
// another edge of the mesh.
bool CheckPatch(const ZtMesh& mesh, const std::vector<int>& hole, const ZtHolePatch& patch, std::string& why)
{
    const int base = mesh.GetVertexCount();
    const int total = base + int(patch.newPoints.size());
    for (const ZtPoint& p : patch.newPoints)
        if (!p.IsFinite()) return (why = "the patch has a vertex at no finite position", false);
    std::unordered_set<std::uint64_t> holeEdges;
    for (size_t i = 0; i < hole.size(); ++i) holeEdges.insert(EdgeKey(hole[i], hole[(i + 1) % hole.size()]));
    std::unordered_map<std::uint64_t, int> uses;
    for (const ZtTriangle& t : patch.faces)
    {
        for (int v : t)
            if (v < 0 || v >= total) return (why = "a patch face names no vertex", false);
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return (why = "a patch face repeats a vertex", false);
        for (int k = 0; k < 3; ++k) ++uses[EdgeKey(t[size_t(k)], t[size_t((k + 1) % 3)])];
    }
    for (const auto& [key, n] : uses)
    {
        const int a = int(key >> 32), b = int(key & 0xffffffffu);
        const bool onHole = holeEdges.count(key) != 0;
        const bool inMesh = a < base && b < base && mesh.GetEdgeIdFromVertex(a, b) >= 0;
        if (n > 2 || (onHole && n > 1) || (inMesh && !onHole))
            return (why = "the patch would give an edge more than two faces", false);
    }
    return true;
}

}  // namespace

// ---- folds -----------------------------------------------------------------------

namespace {

template <class Tri, class Pos>
int CountFolds(const std::vector<Tri>& tris, Pos pos)
{
    std::unordered_map<std::uint64_t, std::vector<int>> byEdge;
    std::vector<ZtVector> normals;
    normals.reserve(tris.size());
    for (size_t t = 0; t < tris.size(); ++t)
    {
        const auto& tri = tris[t];
        normals.push_back(TriangleArea2(pos(tri[0]), pos(tri[1]), pos(tri[2])));
        for (int k = 0; k < 3; ++k) byEdge[EdgeKey(tri[size_t(k)], tri[size_t((k + 1) % 3)])].push_back(int(t));
    }
    int folds = 0;
    for (const auto& [key, ts] : byEdge)
    {
        (void)key;
        for (size_t i = 0; i < ts.size(); ++i)
            for (size_t j = i + 1; j < ts.size(); ++j)
                if (normals[size_t(ts[i])] % normals[size_t(ts[j])] < 0) ++folds;
    }
    return folds;
}

}  // namespace

int ZtCountFolds(const ZtMesh& mesh, const std::vector<int>& faces)
{
    std::vector<ZtTriangle> tris;
    for (int f : faces)
        if (mesh.IsValidFace(f)) tris.push_back(mesh.GetFaceVtx(f));
    return CountFolds(tris, [&](int v) { return mesh.GetPos(v); });
}

int ZtCountFolds(const ZtMesh& mesh, const ZtHolePatch& patch)
{
    return CountFolds(patch.faces, [&](int v) { return PatchPos(mesh, patch, v); });
}

// ---- fills -------------------------------------------------------------------------

// The patch of the header; false with the reason in `why` and the status.
static bool ComputePatch(const ZtMesh& mesh, const ZtFillHoleOptions& options, ZtHolePatch& patch, std::string& why,
                         ZtOpStatus* status)
{
    patch = {};
    auto fail = [&](ZtOpStatus s, const std::string& text) {
        patch = {};
        why = text;
        if (status) *status = s;
        return false;
    };
    const Loop loop = OrientLoop(mesh, options.hole);
    if (loop.status != ZtOpStatus::Ok) return fail(loop.status, loop.why);
    const bool smooth = options.kind == ZtHoleFillKind::Smooth;

    std::string ours;
    PatchBuilder builder(mesh, loop.ids);
    bool ok = builder.CutEars(ours);
    if (ok)
    {
        builder.Refine(!smooth, options.cancelled);
        if (ZtCancelled(options.cancelled)) return fail(ZtOpStatus::Failed, "cancelled");
        if (smooth) ok = builder.Fair(ours);
    }
    if (ok)
    {
        patch = builder.Result();
        ok = CheckPatch(mesh, loop.ids, patch, ours);
    }
    if (ok)
    {
        int folds = builder.Folds();
        if (folds < 0) folds = ZtCountFolds(mesh, patch);
        if (folds == 0 || !options.allowCgal) return true;
        ours = "the patch folds";
    }
    if (!options.allowCgal) return fail(ZtOpStatus::Failed, ours);
    if (ZtCancelled(options.cancelled)) return fail(ZtOpStatus::Failed, "cancelled");
    ZtCgalHoleFillOptions cgalOptions;
    cgalOptions.hole = options.hole;
    cgalOptions.fair = smooth;
    cgalOptions.cancelled = options.cancelled;
    ZtCgalHoleFillResult cgal = ZtCgalFillHole(mesh, cgalOptions);
    // Its log line without its head, after ours.
    std::string cgalWhy = cgal.log.substr(std::min(cgal.log.size(), cgal.log.find(": ") + 2));
    if (cgal.IsOk())
    {
        ZtHolePatch byCgal;
        byCgal.newPoints = std::move(cgal.newPoints);
        byCgal.faces = std::move(cgal.faces);
        byCgal.byCgal = true;
        if (CheckPatch(mesh, loop.ids, byCgal, cgalWhy))
        {
            patch = std::move(byCgal);
            return true;
        }
    }
    // Our folded patch still closes the hole; CGAL found none.
    if (ok) return true;
    patch = {};
    return fail(ZtOpStatus::Failed, ours + "; CGAL: " + cgalWhy);
}

bool ZtIsClosedHole(const ZtMesh& mesh, const std::vector<int>& loop)
{
    if (loop.size() < 3) return false;
    for (size_t k = 0; k < loop.size(); ++k)
    {
        const int a = loop[k], b = loop[(k + 1) % loop.size()];
        if (!mesh.IsValidVtx(a) || !mesh.IsValidVtx(b)) return false;
        const int e = mesh.GetEdgeIdFromVertex(a, b);
        if (e < 0 || !mesh.GetEdge(e).IsBoundary()) return false;
    }
    return true;
}

bool ZtHoleBesideNonManifold(const ZtMesh& mesh, const std::vector<int>& loop)
{
    for (int v : loop)
    {
        if (!mesh.IsValidVtx(v)) continue;
        int boundary = 0;
        for (int e : mesh.GetVertexEdgeIds(v))
        {
            const ZtEdge edge = mesh.GetEdge(e);
            if (edge.GetFaceCount() > 2) return true;
            if (edge.IsBoundary()) ++boundary;
        }
        if (boundary > 2) return true;
    }
    return false;
}

ZtHolePatchResult ZtComputeHolePatch(const ZtMesh& mesh, const ZtFillHoleOptions& options)
{
    ZtHolePatchResult r;
    std::string why;
    ZtOpStatus status = ZtOpStatus::Failed;
    if (!ComputePatch(mesh, options, r.patch, why, &status))
    {
        r.status = status;
        r.log = "hole patch: " + why;
        return r;
    }
    r.log = "hole patch: " + std::to_string(r.patch.faces.size()) + " faces, " +
            std::to_string(r.patch.newPoints.size()) + " new vertices" + (r.patch.byCgal ? " by CGAL" : "");
    return r;
}

ZtFillHoleResult ZtFillMeshHole(ZtMesh& mesh, const ZtFillHoleOptions& options)
{
    ZtFillHoleResult r;
    ZtHolePatch patch;
    std::string why;
    ZtOpStatus status = ZtOpStatus::Failed;
    if (!ComputePatch(mesh, options, patch, why, &status))
    {
        r.status = status;
        r.log = "hole filling: " + why;
        return r;
    }
    r.firstNewFace = mesh.GetFaceCount();
    const int oldVertices = mesh.GetVertexCount();
    mesh.AllocateMemory(oldVertices + int(patch.newPoints.size()), r.firstNewFace + int(patch.faces.size()));
    for (const ZtPoint& p : patch.newPoints) mesh.AddVertex(p);
    for (const ZtTriangle& t : patch.faces)
        if (!mesh.AddFace(t[0], t[1], t[2], options.faceStyle))
        {
            // Cannot happen for a checked patch; put the mesh back all the same.
            mesh.RemoveFaces([&] {
                std::vector<int> added;
                for (int f = r.firstNewFace; f < mesh.GetFaceCount(); ++f) added.push_back(f);
                return added;
            }(), false);
            while (mesh.GetVertexCount() > oldVertices) mesh.RemoveIsolatedVtx(mesh.GetVertexCount() - 1);
            r = {};
            r.status = ZtOpStatus::Failed;
            r.log = "hole filling: a patch face could not be added";
            return r;
        }
    r.facesAdded = int(patch.faces.size());
    r.verticesAdded = int(patch.newPoints.size());
    r.byCgal = patch.byCgal;
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "hole filling (" << (options.kind == ZtHoleFillKind::Smooth ? "smooth" : "flat")
        << (patch.byCgal ? ", by CGAL" : "") << "): " << options.hole.size() << " border vertices, " << r.facesAdded
        << " faces and " << r.verticesAdded << " vertices added";
    r.log = log.str();
    return r;
}

// ---- bridges -------------------------------------------------------------------------

namespace {

struct BorderEdge
{
    int from = -1, to = -1;  // as its face runs along it
    ZtVector across;         // unit, from the edge into the hole, in the plane of its face
};

bool ReadBorderEdge(const ZtMesh& mesh, const std::array<int, 2>& ends, BorderEdge& out)
{
    if (!mesh.IsValidVtx(ends[0]) || !mesh.IsValidVtx(ends[1]) || ends[0] == ends[1]) return false;
    const int e = mesh.GetEdgeIdFromVertex(ends[0], ends[1]);
    if (e < 0 || !mesh.GetEdge(e).IsBoundary()) return false;
    const ZtTriangle& t = mesh.GetFaceVtx(mesh.GetEdge(e).Get1stFaceId());
    out.from = ends[0];
    out.to = ends[1];
    bool along = false;
    for (int k = 0; k < 3; ++k)
        if (t[size_t(k)] == ends[0] && t[size_t((k + 1) % 3)] == ends[1]) along = true;
    if (!along) std::swap(out.from, out.to);
    const ZtVector normal = TriangleArea2(mesh.GetPos(t[0]), mesh.GetPos(t[1]), mesh.GetPos(t[2])).Normalized();
    const ZtVector dir = mesh.GetPos(out.to) - mesh.GetPos(out.from);
    // The face lies left of the edge seen from its normal; the hole right.
    out.across = (dir * normal).Normalized();
    return true;
}

struct Band
{
    std::vector<ZtPoint> points;       // rail points between the ends, new
    std::vector<ZtTriangle> faces;     // on mesh ids and base + k for points[k]
    std::string why;
    ZtOpStatus status = ZtOpStatus::Ok;
};

ZtPoint Bezier(const ZtPoint& p0, const ZtPoint& p1, const ZtPoint& p2, const ZtPoint& p3, double s)
{
    const double u = 1 - s;
    return ZtPoint(0, 0, 0) + (p0 - ZtPoint(0, 0, 0)) * (u * u * u) + (p1 - ZtPoint(0, 0, 0)) * (3 * u * u * s) +
           (p2 - ZtPoint(0, 0, 0)) * (3 * u * s * s) + (p3 - ZtPoint(0, 0, 0)) * (s * s * s);
}

// Rows of a bridge at most: a bridge many times longer than its edges joins
// nothing a technician meant to join.
constexpr double kMaxBridgeRows = 2000;

Band MakeBand(const ZtMesh& mesh, const ZtBridgeOptions& options)
{
    Band band;
    auto refuse = [&](ZtOpStatus s, const std::string& why) {
        band = {};
        band.status = s;
        band.why = why;
        return band;
    };
    BorderEdge a, b;
    if (!ReadBorderEdge(mesh, options.edgeA, a) || !ReadBorderEdge(mesh, options.edgeB, b))
        return refuse(ZtOpStatus::InvalidInput, "a bridge edge is not a border edge of the mesh");
    if (a.from == b.from || a.from == b.to || a.to == b.from || a.to == b.to)
        return refuse(ZtOpStatus::InvalidInput, "the bridge edges share a vertex");
    std::vector<std::vector<int>> holes;
    mesh.FindHolesByIndex(a.from, holes);
    bool sameHole = false;
    for (const auto& h : holes)
        if (std::find(h.begin(), h.end(), b.from) != h.end() && std::find(h.begin(), h.end(), b.to) != h.end())
            sameHole = true;
    if (!sameHole) return refuse(ZtOpStatus::InvalidInput, "the bridge edges lie on different holes");

    // Rails: a.from -> b.to and a.to -> b.from; the band's faces take each
    // border edge against its face.
    const ZtPoint a0 = mesh.GetPos(a.from), a1 = mesh.GetPos(a.to);
    const ZtPoint b0 = mesh.GetPos(b.from), b1 = mesh.GetPos(b.to);
    const double edge = 0.5 * (a0.DistanceToPoint(a1) + b0.DistanceToPoint(b1));
    const double len1 = a0.DistanceToPoint(b1), len2 = a1.DistanceToPoint(b0);
    if (!(edge > 0)) return refuse(ZtOpStatus::InvalidInput, "a bridge edge has no length");
    const double span = std::max(len1, len2) / edge;
    if (!(span <= kMaxBridgeRows)) return refuse(ZtOpStatus::InvalidInput, "the bridge is too long for its edges");
    const int rows = std::max(1, int(std::lround(span)));
    if (rows == 1 && (mesh.GetEdgeIdFromVertex(a.from, b.to) >= 0 || mesh.GetEdgeIdFromVertex(a.to, b.from) >= 0))
        return refuse(ZtOpStatus::Failed, "the bridge would repeat an edge of the mesh");
    auto rail = [&](const ZtPoint& s, const ZtPoint& e, const ZtVector& leave, const ZtVector& arrive, double len,
                    double t) {
        if (!options.curved) return s + (e - s) * t;
        return Bezier(s, s + leave * (len / 3), e + arrive * (len / 3), e, t);
    };
    const int base = mesh.GetVertexCount();
    std::vector<int> p(size_t(rows + 1)), q(size_t(rows + 1));
    p[0] = a.from;
    q[0] = a.to;
    p[size_t(rows)] = b.to;
    q[size_t(rows)] = b.from;
    for (int k = 1; k < rows; ++k)
    {
        const double t = double(k) / rows;
        p[size_t(k)] = base + int(band.points.size());
        band.points.push_back(rail(a0, b1, a.across, b.across, len1, t));
        q[size_t(k)] = base + int(band.points.size());
        band.points.push_back(rail(a1, b0, a.across, b.across, len2, t));
    }
    auto pos = [&](int v) { return v < base ? mesh.GetPos(v) : band.points[size_t(v - base)]; };
    for (int k = 0; k < rows; ++k)
    {
        const int q0 = q[size_t(k)], p0 = p[size_t(k)], p1 = p[size_t(k + 1)], q1 = q[size_t(k + 1)];
        // Quad q0 -> p0 -> p1 -> q1, split along its shorter diagonal.
        if (pos(q0).DistanceToPoint(pos(p1)) <= pos(p0).DistanceToPoint(pos(q1)))
        {
            band.faces.push_back({q0, p0, p1});
            band.faces.push_back({q0, p1, q1});
        }
        else
        {
            band.faces.push_back({q0, p0, q1});
            band.faces.push_back({p0, p1, q1});
        }
    }
    return band;
}

}  // namespace

ZtBridgeResult ZtBridgeHole(ZtMesh& mesh, const ZtBridgeOptions& options)
{
    ZtBridgeResult r;
    const Band band = MakeBand(mesh, options);
    if (band.status != ZtOpStatus::Ok)
    {
        r.status = band.status;
        r.log = "bridge: " + band.why;
        return r;
    }
    // Into a copy first: the band must leave every edge with at most two faces.
    ZtMesh work(mesh);
    const int firstNew = work.GetFaceCount();
    for (const ZtPoint& p : band.points) work.AddVertex(p);
    for (const ZtTriangle& t : band.faces) work.AddFace(t[0], t[1], t[2], options.faceStyle);
    std::string why;
    if (work.GetFaceCount() != firstNew + int(band.faces.size()) || !ZtCheckGrown(work, firstNew, why))
    {
        r.status = ZtOpStatus::Failed;
        r.log = "bridge: " + (why.empty() ? std::string("a band face could not be added") : why);
        return r;
    }
    mesh.CopyGeometry(std::move(work));
    r.facesAdded = int(band.faces.size());
    r.verticesAdded = int(band.points.size());
    r.changes = ZT_MESH_FACES;
    std::ostringstream log;
    log << "bridge (" << (options.curved ? "curved" : "straight") << "): " << r.facesAdded << " faces";
    r.log = log.str();
    return r;
}

ZtBridgeResult ZtBridgePreview(const ZtMesh& mesh, const ZtBridgeOptions& options, ZtMesh& bandMesh)
{
    ZtBridgeResult r;
    bandMesh.ClearData();
    const Band band = MakeBand(mesh, options);
    if (band.status != ZtOpStatus::Ok)
    {
        r.status = band.status;
        r.log = "bridge preview: " + band.why;
        return r;
    }
    const int base = mesh.GetVertexCount();
    std::unordered_map<int, int> local;
    std::vector<ZtPoint> pts;
    std::vector<ZtTriangle> faces;
    auto id = [&](int v) {
        auto it = local.find(v);
        if (it != local.end()) return it->second;
        const int l = int(pts.size());
        pts.push_back(v < base ? mesh.GetPos(v) : band.points[size_t(v - base)]);
        local.emplace(v, l);
        return l;
    };
    for (const ZtTriangle& t : band.faces) faces.push_back({id(t[0]), id(t[1]), id(t[2])});
    bandMesh.SetGeometry(std::move(pts), std::move(faces), std::vector<int>(band.faces.size(), options.faceStyle));
    r.facesAdded = int(band.faces.size());
    r.verticesAdded = int(band.points.size());
    r.log = "bridge preview: " + std::to_string(r.facesAdded) + " faces";
    return r;
}

// ---- the command the pages call ----------------------------------------------------

bool ZtFillHole::Fill(const std::vector<int>& hole, int faceStyle, ZtHoleFillKind kind)
{
    if (!m_mesh)
    {
        m_last = {};
        m_last.status = ZtOpStatus::InvalidInput;
        m_last.log = "hole filling: no mesh";
        return false;
    }
    ZtFillHoleOptions o;
    o.hole = hole;
    o.kind = kind;
    o.faceStyle = faceStyle;
    const ZtFillHoleResult r = ZtFillMeshHole(*m_mesh, o);
    m_last = r;
    return r.IsOk();
}

bool ZtFillHole::FillHoleByCuttingEarWithSubdivision(const std::vector<int>& hole, int faceStyle)
{
    return Fill(hole, faceStyle, ZtHoleFillKind::Flat);
}

bool ZtFillHole::FillHoleByRBF(const std::vector<int>& hole, int faceStyle)
{
    return Fill(hole, faceStyle, ZtHoleFillKind::Smooth);
}

bool ZtFillHole::Bridge(const ZtEdge& first, const ZtEdge& second, ZtMesh* target, bool preview, bool curved)
{
    m_last = {};
    m_last.status = ZtOpStatus::InvalidInput;
    if (!m_mesh || !target || first.GetMesh() != m_mesh || second.GetMesh() != m_mesh || !first.IsValid() ||
        !second.IsValid() || (!preview && target != m_mesh))
    {
        m_last.log = "bridge: the edges or the target do not belong to the filler's mesh";
        return false;
    }
    ZtBridgeOptions o;
    o.edgeA = first.Get2VtxId();
    o.edgeB = second.Get2VtxId();
    o.curved = curved;
    const ZtBridgeResult r = preview ? ZtBridgePreview(*m_mesh, o, *target) : ZtBridgeHole(*m_mesh, o);
    m_last = r;
    return r.IsOk();
}

bool ZtFillHole::CreateBridgeWithLine(const ZtEdge& first, const ZtEdge& second, ZtMesh* target, bool preview)
{
    return Bridge(first, second, target, preview, false);
}

bool ZtFillHole::CreateBridgeWithBspline(const ZtEdge& first, const ZtEdge& second, ZtMesh* target, bool preview)
{
    return Bridge(first, second, target, preview, true);
}
