#include "CrownFill.h"

#include "internal/LeastCut.h"
#include "internal/EdgeFaces.h"

#include <algorithm>

namespace ztseg {

namespace {

// The repair's ball reaches this many times the loop's farthest point from
// its middle: a crown is no taller than it is wide.
constexpr double kCrownBallReach = 2.0;

// The edges the fill may not cross, ascending.
std::vector<int> Barrier(const ZtMesh& mesh, const std::vector<int>& loop, const BarrierRule& rule)
{
    std::vector<int> barrier;
    // Each vertex's faces are looked at once, however often the loop passes it.
    std::vector<int> atLoop;
    for (size_t i = 0; i < loop.size(); ++i) {
        const int a = loop[i], b = loop[(i + 1) % loop.size()];
        if (!mesh.IsValidVtx(a) || !mesh.IsValidVtx(b)) continue;
        if (rule.loopEdges) {
            const int e = mesh.GetEdgeIdFromVertex(a, b);
            if (e >= 0) barrier.push_back(e);
        }
        if (rule.nonManifoldAtLoop) atLoop.push_back(a);
    }
    std::sort(atLoop.begin(), atLoop.end());
    atLoop.erase(std::unique(atLoop.begin(), atLoop.end()), atLoop.end());
    for (int a : atLoop)
        for (int f : mesh.GetVertexFaceIds(a))
            for (int fe : mesh.GetFace(f).Get3EdgeId())
                if (mesh.GetEdge(fe).IsNonManifold()) barrier.push_back(fe);
    std::sort(barrier.begin(), barrier.end());
    barrier.erase(std::unique(barrier.begin(), barrier.end()), barrier.end());
    return barrier;
}

bool IsBarrier(const std::vector<int>& barrier, int e) { return std::binary_search(barrier.begin(), barrier.end(), e); }

// Round the loop: its middle and a radius.
struct Ball
{
    ZtPoint centre;
    double radius = -1;  // none: everywhere
    bool Holds(const ZtMesh& mesh, int f) const
    {
        if (radius < 0) return true;
        for (int v : mesh.GetFaceVtx(f))
            if (mesh.GetPos(v).SquaredDistanceToPoint(centre) > radius * radius) return false;
        return true;
    }
};

Ball LoopBall(const ZtMesh& mesh, const std::vector<int>& loop)
{
    Ball ball;
    ZtVector sum;
    int count = 0;
    for (int v : loop)
        if (mesh.IsValidVtx(v)) sum += mesh.GetPos(v).ToVector(), ++count;
    if (!count) return ball;
    ball.centre = ZtPoint(sum / double(count));
    double reach = 0;
    for (int v : loop)
        if (mesh.IsValidVtx(v)) reach = std::max(reach, mesh.GetPos(v).DistanceToPoint(ball.centre));
    ball.radius = kCrownBallReach * reach;
    return ball;
}

// Breadth-first from `start` over the edges that are no barrier, within the
// ball: the faces in visiting order, and per face the steps from `start`
// (-1 for a face not reached). `rim` receives the faces reached that have a
// way on out of the ball.
std::vector<int> FloodFill(const ZtMesh& mesh, int start, const std::vector<int>& barrier, const Ball& ball,
                           std::vector<int>& steps, std::vector<int>* rim = nullptr)
{
    std::vector<int> visited;
    steps.assign(size_t(mesh.GetFaceCount()), -1);
    visited.push_back(start);
    steps[size_t(start)] = 0;
    for (size_t q = 0; q < visited.size(); ++q) {
        const int f = visited[q];
        bool atRim = false;
        for (int e : mesh.GetFace(f).Get3EdgeId()) {
            const int other = mesh.GetEdge(e).GetOtherFaceId(f);
            if (other < 0 || steps[size_t(other)] >= 0 || IsBarrier(barrier, e)) continue;
            if (!ball.Holds(mesh, other)) {
                atRim = true;
                continue;
            }
            steps[size_t(other)] = steps[size_t(f)] + 1;
            visited.push_back(other);
        }
        if (atRim && rim) rim->push_back(f);
    }
    return visited;
}

// The faces beside the loop's edges, split by side: on the left of an edge
// (the face runs through its two vertices in the loop's order) or on its
// right. The side the fill from the seed reached first, by the mean number
// of steps, is the inner side; a face beside edges on both sides is left out.
// False unless the fill reached at least half the faces of each side.
bool LoopSides(const ZtMesh& mesh, const std::vector<int>& loop, const std::vector<int>& steps,
               std::vector<int>& inner, std::vector<int>& outer)
{
    inner.clear();
    outer.clear();
    if (loop.size() < 3) return false;
    std::vector<std::pair<int, int>> beside;  // (face, bit 1 left, bit 2 right)
    for (size_t i = 0; i < loop.size(); ++i) {
        const int a = loop[i], b = loop[(i + 1) % loop.size()];
        if (!mesh.IsValidVtx(a) || !mesh.IsValidVtx(b)) continue;
        const int e = mesh.GetEdgeIdFromVertex(a, b);
        if (e < 0) continue;
        for (int f : internal::EdgeFaces(mesh, e)) {
            const auto& t = mesh.GetFaceVtx(f);
            const int k = t[0] == a ? 0 : t[1] == a ? 1 : 2;
            beside.emplace_back(f, t[size_t((k + 1) % 3)] == b ? 1 : 2);
        }
    }
    std::sort(beside.begin(), beside.end());
    std::vector<int> left, right;
    double sum[2] = {0, 0};
    int reached[2] = {0, 0};
    for (size_t i = 0; i < beside.size();) {
        const int f = beside[i].first;
        int sd = 0;
        for (; i < beside.size() && beside[i].first == f; ++i) sd |= beside[i].second;
        if (sd != 1 && sd != 2) continue;
        (sd == 1 ? left : right).push_back(f);
        if (steps[size_t(f)] >= 0) {
            sum[sd - 1] += steps[size_t(f)];
            ++reached[sd - 1];
        }
    }
    // A leak round the loop reaches the whole of its other side; a spike or a
    // tail of the loop only the faces along it.
    if (2 * reached[0] < int(left.size()) || 2 * reached[1] < int(right.size())) return false;
    const bool leftInside = sum[0] / reached[0] <= sum[1] / reached[1];
    inner = leftInside ? std::move(left) : std::move(right);
    outer = leftInside ? std::move(right) : std::move(left);
    return true;
}

// The faces on the source's side of the shortest cut (total length of the
// edges cut) between the inner faces and the outer ones, over the faces
// within the ball joined by edges that are no barrier, the rim's faces on
// the outer side (on a fine scan the whole jaw would make the maximum flow a
// hundred times larger than the crown); `from` first, then breadth-first.
// Boykov-Kolmogorov, as for the outline's own least cut.
std::vector<int> SeparateByShortestCut(const ZtMesh& mesh, int from, const std::vector<int>& barrier, const Ball& ball,
                                       const std::vector<int>& inner, const std::vector<int>& outer,
                                       const std::vector<int>& rim)
{
    const auto cost = [&](int e) {
        if (IsBarrier(barrier, e)) return 0.0;
        for (int f : internal::EdgeFaces(mesh, e))
            if (!ball.Holds(mesh, f)) return 0.0;
        const auto ends = mesh.GetEdge(e).Get2VtxId();
        return mesh.GetPos(ends[0]).DistanceToPoint(mesh.GetPos(ends[1]));
    };
    std::vector<int> sources{from};
    sources.insert(sources.end(), inner.begin(), inner.end());
    std::vector<int> sinks = outer;
    sinks.insert(sinks.end(), rim.begin(), rim.end());
    return internal::LeastCutFaces(mesh, cost, sources, sinks);
}

}  // namespace

std::vector<int> FillCrownFaces(const ZtMesh& mesh, int seed, const std::vector<int>& loop, const BarrierRule& rule)
{
    if (!mesh.IsValidVtx(seed)) return {};
    std::vector<int> start;
    mesh.GetAdjacentFaces(seed, start, false);
    if (start.empty()) return {};
    const std::vector<int> barrier = Barrier(mesh, loop, rule);
    std::vector<int> steps;
    if (!rule.leastCutRepair) return FloodFill(mesh, start.front(), barrier, Ball{}, steps);
    // A loop round a crown that touches its neighbour through glued or
    // bridged geometry does not separate: the fill reaches both sides of the
    // loop. The crown is then the seed's side of the least cut between them,
    // near the loop. The fill goes no farther than the crown could reach.
    Ball ball = LoopBall(mesh, loop);
    // A seed outside it has the outside of the loop for its side.
    if (!ball.Holds(mesh, start.front())) ball = Ball{};
    std::vector<int> rim;
    std::vector<int> visited = FloodFill(mesh, start.front(), barrier, ball, steps, &rim);
    std::vector<int> inner, outer;
    if (LoopSides(mesh, loop, steps, inner, outer) &&
        std::find(outer.begin(), outer.end(), start.front()) == outer.end())
        return SeparateByShortestCut(mesh, start.front(), barrier, ball, inner, outer, rim);
    // No leak round the loop: what the fill reached, all of it.
    if (!rim.empty()) visited = FloodFill(mesh, start.front(), barrier, Ball{}, steps);
    return visited;
}

void CutRegionByLoop(const ZtMesh& mesh, int seed, const std::vector<int>& loop, const BarrierRule& rule, ZtMesh& out,
                     std::map<int, int>& map)
{
    out.ClearData();
    map.clear();
    const std::vector<int> faces = FillCrownFaces(mesh, seed, loop, rule);
    if (auto sub = mesh.CreateSubMesh(faces, map)) out.CopyGeometry(std::move(*sub));
}

}  // namespace ztseg
