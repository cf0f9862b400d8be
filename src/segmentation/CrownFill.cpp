#include "CrownFill.h"

#include "internal/LeastCut.h"

#include <algorithm>
#include <deque>

namespace ztseg {

namespace {

// One mark per mesh edge: the edges the fill may not cross.
std::vector<char> Barrier(const ZtMesh& mesh, const std::vector<int>& loop, const BarrierRule& rule)
{
    std::vector<char> barrier(size_t(mesh.GetEdgeCount()), 0);
    for (size_t i = 0; i < loop.size(); ++i) {
        const int a = loop[i], b = loop[(i + 1) % loop.size()];
        if (!mesh.IsValidVtx(a) || !mesh.IsValidVtx(b)) continue;
        if (rule.loopEdges) {
            const int e = mesh.GetEdgeIdFromVertex(a, b);
            if (e >= 0) barrier[size_t(e)] = 1;
        }
        if (rule.nonManifoldAtLoop)
            for (int f : mesh.GetVertexFaceIds(a))
                for (int fe : mesh.GetFace(f).Get3EdgeId())
                    if (mesh.GetEdge(fe).IsNonManifold()) barrier[size_t(fe)] = 1;
    }
    return barrier;
}

// Breadth-first from `start` over the edges that are no barrier: the faces in
// visiting order, and per face the steps from `start` (-1 for a face not reached).
std::vector<int> FloodFill(const ZtMesh& mesh, int start, const std::vector<char>& barrier, std::vector<int>& steps)
{
    std::vector<int> visited;
    steps.assign(size_t(mesh.GetFaceCount()), -1);
    std::deque<int> queue{start};
    steps[size_t(start)] = 0;
    while (!queue.empty()) {
        const int f = queue.front();
        queue.pop_front();
        visited.push_back(f);
        for (int e : mesh.GetFace(f).Get3EdgeId()) {
            if (barrier[size_t(e)]) continue;
            const int other = mesh.GetEdge(e).GetOtherFaceId(f);
            if (other < 0 || steps[size_t(other)] >= 0) continue;
            steps[size_t(other)] = steps[size_t(f)] + 1;
            queue.push_back(other);
        }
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
    std::vector<char> side(size_t(mesh.GetFaceCount()), 0);  // bit 1 left, bit 2 right
    for (size_t i = 0; i < loop.size(); ++i) {
        const int a = loop[i], b = loop[(i + 1) % loop.size()];
        if (!mesh.IsValidVtx(a) || !mesh.IsValidVtx(b)) continue;
        const int e = mesh.GetEdgeIdFromVertex(a, b);
        if (e < 0) continue;
        for (int f : mesh.GetEdge(e).GetFaceIds()) {
            const auto& t = mesh.GetFaceVtx(f);
            const int k = t[0] == a ? 0 : t[1] == a ? 1 : 2;
            side[size_t(f)] |= t[size_t((k + 1) % 3)] == b ? 1 : 2;
        }
    }
    std::vector<int> left, right;
    double sum[2] = {0, 0};
    int reached[2] = {0, 0};
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const int sd = side[size_t(f)];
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
// joined by edges that are no barrier; `from` first, then breadth-first.
// Boykov-Kolmogorov, as for the outline's own least cut: on a whole jaw a
// maximum flow by shortest augmenting paths sweeps every face once per phase.
std::vector<int> SeparateByShortestCut(const ZtMesh& mesh, int from, const std::vector<char>& barrier,
                                       const std::vector<int>& inner, const std::vector<int>& outer)
{
    std::vector<double> cost(size_t(mesh.GetEdgeCount()), 0.0);
    for (int e = 0; e < mesh.GetEdgeCount(); ++e) {
        if (barrier[size_t(e)]) continue;
        const auto ends = mesh.GetEdge(e).Get2VtxId();
        cost[size_t(e)] = mesh.GetPos(ends[0]).DistanceToPoint(mesh.GetPos(ends[1]));
    }
    std::vector<int> sources{from};
    sources.insert(sources.end(), inner.begin(), inner.end());
    return internal::LeastCutFaces(mesh, cost, sources, outer);
}

}  // namespace

std::vector<int> FillCrownFaces(const ZtMesh& mesh, int seed, const std::vector<int>& loop, const BarrierRule& rule)
{
    if (!mesh.IsValidVtx(seed)) return {};
    std::vector<int> start;
    mesh.GetAdjacentFaces(seed, start, false);
    if (start.empty()) return {};
    const std::vector<char> barrier = Barrier(mesh, loop, rule);
    std::vector<int> steps;
    std::vector<int> visited = FloodFill(mesh, start.front(), barrier, steps);
    if (!rule.leastCutRepair) return visited;
    // A loop round a crown that touches its neighbour through glued or
    // bridged geometry does not separate: the fill reaches both sides of the
    // loop. The crown is then the seed's side of the least cut between them.
    std::vector<int> inner, outer;
    if (LoopSides(mesh, loop, steps, inner, outer) &&
        std::find(outer.begin(), outer.end(), start.front()) == outer.end())
        return SeparateByShortestCut(mesh, start.front(), barrier, inner, outer);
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
