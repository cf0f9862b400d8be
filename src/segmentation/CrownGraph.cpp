/*
 * Builds the per-jaw graph the crown partition solves on. It gathers per-vertex areas and
 * curvature, an edge adjacency in compressed rows with cotangent conductances damped at concave
 * edges, and the vertices of long border runs. It also builds a coarse level in which vertices of
 * one cell and kind are merged by union-find. The nodes' Laplacian is assembled, renumbered by
 * minimum-degree ordering and stored as its lower triangle in compressed columns. BuildCrownGraph
 * needs parameter data whose sizes fit the jaw; MakeCrownGraph supplies such data, and the Jaw
 * functions keep, find or drop the result in the jaw's derived data under its geometry stamp.
 */
#include "CrownGraph.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include "ZtCurvature.h"
#include "ZtModelEntities.h"
#include "ZtThreadPool.h"
#include "ZtParameterData.h"
#include "internal/CrownGraphSteps.h"

namespace ztseg {

using namespace internal;

namespace {

// Union-find root lookup with path halving: each entry passed is pointed at its grandparent, so
// later lookups take fewer steps.
int Find(std::vector<int>& parent, int x)
{
    while (parent[size_t(x)] != x) {
        parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
        x = parent[size_t(x)];
    }
    return x;
}

struct CellKey
{
    std::int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
// A cell index is a whole number of cells this large at most: a jaw spans
// some 100 mm, a coordinate beyond (a scan's stray vertex, a coordinate of
// 1e31) has no cell, and its vertex makes a node of its own.
constexpr double kMaxCellIndex = 1e12;

// The cell of a point; false when a coordinate lies beyond every cell (or is
// not finite), so that no float is converted to an integer it does not fit.
bool CellOf(const ZtPoint& p, double cell, CellKey& key)
{
    // Floor, not truncation, so negative coordinates get cells of their own. Example: cell 0.5, x
    // = -0.2 gives floor(-0.4) = -1, not 0.
    const double c[3] = {std::floor(p.x / cell), std::floor(p.y / cell), std::floor(p.z / cell)};
    for (double x : c)
        if (!(std::fabs(x) <= kMaxCellIndex)) return false;
    key = {std::int64_t(c[0]), std::int64_t(c[1]), std::int64_t(c[2])};
    return true;
}

}  // namespace

std::vector<char> internal::ScanBorderVertices(const ZtMesh& jaw, double length)
{
    const int ne = jaw.GetEdgeCount();
    std::vector<char> out(size_t(jaw.GetVertexCount()), 0), seen(size_t(ne), 0);
    // Each boundary edge is walked in exactly one run; `seen` keeps a run from being walked again
    // from another of its edges.
    for (int e0 = 0; e0 < ne; ++e0) {
        if (seen[size_t(e0)] || !jaw.GetEdge(e0).IsBoundary()) continue;
        // The border's run through e0: every boundary edge reached over
        // boundary edges (a loop, or pieces meeting at vertices).
        std::vector<int> run{e0};
        seen[size_t(e0)] = 1;
        double total = 0;
        // Breadth-first over boundary edges sharing an end vertex, so runs that meet at a vertex
        // count as one and `total` sums all their lengths.
        for (size_t q = 0; q < run.size(); ++q) {
            const auto ends = jaw.GetEdge(run[q]).Get2VtxId();
            total += jaw.GetPos(ends[0]).DistanceToPoint(jaw.GetPos(ends[1]));
            for (int v : ends)
                for (int e : jaw.GetVertexEdgeIds(v))
                    if (!seen[size_t(e)] && jaw.GetEdge(e).IsBoundary()) seen[size_t(e)] = 1, run.push_back(e);
        }
        // Example: with `length` 20, a run totalling 35 marks all its vertices, while a 5 mm hole
        // rim marks none.
        if (total >= length)
            for (int e : run)
                for (int v : jaw.GetEdge(e).Get2VtxId()) out[size_t(v)] = 1;
    }
    return out;
}

std::vector<int> internal::CellNodes(const ZtMesh& jaw, const std::vector<char>& kind, double cell, int& nodes)
{
    const int nv = jaw.GetVertexCount();
    std::vector<int> parent(static_cast<size_t>(nv));
    std::iota(parent.begin(), parent.end(), 0);
    // A zero, negative or non-finite cell merges nothing: every vertex stays a node of its own.
    if (cell > 0 && std::isfinite(cell)) {
        std::vector<CellKey> key(static_cast<size_t>(nv));
        std::vector<char> keyed(size_t(nv), 0);
        for (int v = 0; v < nv; ++v) keyed[size_t(v)] = CellOf(jaw.GetPos(v), cell, key[size_t(v)]);
        const auto& edges = jaw.GetTopology().edgeVertices;
        for (size_t e = 0; e < edges.size(); ++e) {
            const int a = edges[e][0], b = edges[e][1];
            // Only an edge whose two ends both have a cell, share it and share a kind joins them.
            // Two vertices of one cell not linked through such edges stay in separate nodes.
            if (!keyed[size_t(a)] || !keyed[size_t(b)] || kind[size_t(a)] != kind[size_t(b)] ||
                !(key[size_t(a)] == key[size_t(b)]))
                continue;
            const int ra = Find(parent, a), rb = Find(parent, b);
            // Hanging the larger root under the smaller keeps every root the smallest vertex of
            // its set.
            if (ra != rb) parent[size_t(std::max(ra, rb))] = std::min(ra, rb);
        }
    }
    std::vector<int> node(size_t(nv), -1), id(size_t(nv), -1);
    nodes = 0;
    // Ids are handed out in the order of each set's first vertex, so they run densely from 0 to
    // nodes - 1.
    for (int v = 0; v < nv; ++v) {
        const int r = Find(parent, v);
        if (id[size_t(r)] < 0) id[size_t(r)] = nodes++;
        node[size_t(v)] = id[size_t(r)];
    }
    return node;
}

std::shared_ptr<const CrownGraph> BuildCrownGraph(const ZtMesh& jaw, std::shared_ptr<const ZtMeshParameters> shared,
                                                  const CrownGraphOptions& options)
{
    if (!shared) return nullptr;
    const ZtMeshParameters& data = *shared;
    const int nv = jaw.GetVertexCount();
    // Any size that differs from the jaw's counts means the data was built for other geometry.
    if (jaw.GetFaceCount() == 0 || data.GetVertexCount() != nv || int(data.GetVertexAreas().size()) != nv ||
        int(data.GetEdgeCotangents().size()) != jaw.GetEdgeCount() || int(data.GetMeanCurvature().size()) != nv)
        return nullptr;
    auto g = std::make_shared<CrownGraph>();
    g->options = options;
    g->data = shared;
    g->stamp = jaw.GetGeometryStamp();
    g->vertices = nv;
    g->meanEdge = data.GetMeanEdgeLength();
    g->area = data.GetVertexAreas();
    g->curvature.resize(size_t(nv));
    for (int v = 0; v < nv; ++v) g->curvature[size_t(v)] = data.GetMeanCurvature()[size_t(v)] * ZtCurvature::kUnitCurvature;
    // A vertex of no face (or of faces without area) still joins the graph:
    // it takes a small area so that the system stays regular.
    double meanArea = 0;
    for (double a : g->area) meanArea += a;
    meanArea = nv ? meanArea / nv : 0;
    for (double& a : g->area)
        if (!(a > 0)) a = 1e-3 * std::max(meanArea, 1e-6);

    // The vertex graph with its conductances.
    const auto& edges = jaw.GetTopology().edgeVertices;
    const auto& cot = data.GetEdgeCotangents();
    const auto conductance = [&](size_t e) {
        const int a = edges[e][0], b = edges[e][1];
        // Negative cotangents (obtuse opposite angles) are raised to minCotangent, so every
        // conductance stays at least that.
        double w = std::max(cot[e], options.minCotangent);
        const double h = 0.5 * (g->curvature[size_t(a)] + g->curvature[size_t(b)]);
        // Only edges with negative mean curvature are damped, and the more negative, the more.
        // Example: h = -2 and concaveScale 1 give a factor of e^-2, about 0.135, unless minConcave
        // is larger.
        if (h < 0) w *= std::max(options.minConcave, std::exp(h / options.concaveScale));
        return w;
    };
    // Counting pass: start[v + 1] counts v's edges, and the prefix sum below turns the counts into
    // offsets.
    g->start.assign(size_t(nv) + 1, 0);
    for (const auto& e : edges) ++g->start[size_t(e[0]) + 1], ++g->start[size_t(e[1]) + 1];
    for (int v = 0; v < nv; ++v) g->start[size_t(v) + 1] += g->start[size_t(v)];
    g->to.resize(size_t(g->start.back()));
    g->weight.resize(g->to.size());
    {
        // `fill` is each vertex's next free slot. Both directions get the same weight, so the
        // adjacency is symmetric.
        std::vector<int> fill(g->start.begin(), g->start.end() - 1);
        for (size_t e = 0; e < edges.size(); ++e) {
            const int a = edges[e][0], b = edges[e][1];
            const double w = conductance(e);
            g->to[size_t(fill[size_t(a)])] = b, g->weight[size_t(fill[size_t(a)]++)] = w;
            g->to[size_t(fill[size_t(b)])] = a, g->weight[size_t(fill[size_t(b)]++)] = w;
        }
    }
    g->border = ScanBorderVertices(jaw, options.scanBorder);

    // The coarse level.
    std::vector<char> kind(size_t(nv), 0);
    // Kind 1 marks vertices more concave than options.concave, so creases never share a node with
    // flatter surface.
    for (int v = 0; v < nv; ++v) kind[size_t(v)] = g->curvature[size_t(v)] < options.concave;
    int nodes = 0;
    std::vector<int> node = CellNodes(jaw, kind, options.cell, nodes);
    // The nodes' Laplacian, first in the order found, then renumbered in a
    // fill-reducing order.
    std::vector<Eigen::Triplet<double>> t;
    t.reserve(edges.size() * 2 + size_t(nodes));
    std::vector<double> diagonal(size_t(nodes), 0.0);
    // Each edge is seen from both ends, giving both off-diagonal entries and both diagonals. Edges
    // inside one node drop out; several edges between two nodes give duplicate triplets, which
    // setFromTriplets sums.
    for (int v = 0; v < nv; ++v)
        for (int i = g->start[size_t(v)]; i < g->start[size_t(v) + 1]; ++i) {
            const int w = g->to[size_t(i)];
            const int a = node[size_t(v)], b = node[size_t(w)];
            if (a == b) continue;
            t.emplace_back(a, b, -g->weight[size_t(i)]);
            diagonal[size_t(a)] += g->weight[size_t(i)];
        }
    // The diagonal equals the off-diagonal sum, so every row of the Laplacian sums to zero.
    for (int n = 0; n < nodes; ++n) t.emplace_back(n, n, diagonal[size_t(n)]);
    Eigen::SparseMatrix<double> full(nodes, nodes);
    full.setFromTriplets(t.begin(), t.end());
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> inverse;
    Eigen::AMDOrdering<int> amd;
    amd(full, inverse);
    const Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> order = inverse.inverse();
    // The inverse of AMD's permutation maps each node's old number to its new position.
    for (int& n : node) n = order.indices()(n);
    {
        Eigen::SparseMatrix<double> lower(nodes, nodes);
        // twistedBy applies the ordering symmetrically, and only the lower triangle is written.
        lower.selfadjointView<Eigen::Lower>() = full.selfadjointView<Eigen::Lower>().twistedBy(order);
        lower.makeCompressed();
        g->laplacianStart.assign(lower.outerIndexPtr(), lower.outerIndexPtr() + nodes + 1);
        g->laplacianRow.assign(lower.innerIndexPtr(), lower.innerIndexPtr() + lower.nonZeros());
        g->laplacianValue.assign(lower.valuePtr(), lower.valuePtr() + lower.nonZeros());
    }
    g->nodes = nodes;
    g->node = std::move(node);
    g->nodeArea.assign(size_t(nodes), 0.0);
    g->nodeStart.assign(size_t(nodes) + 1, 0);
    for (int v = 0; v < nv; ++v) {
        g->nodeArea[size_t(g->node[size_t(v)])] += g->area[size_t(v)];
        ++g->nodeStart[size_t(g->node[size_t(v)]) + 1];
    }
    for (int n = 0; n < nodes; ++n) g->nodeStart[size_t(n) + 1] += g->nodeStart[size_t(n)];
    g->nodeVertices.resize(size_t(nv));
    {
        std::vector<int> fill(g->nodeStart.begin(), g->nodeStart.end() - 1);
        for (int v = 0; v < nv; ++v) g->nodeVertices[size_t(fill[size_t(g->node[size_t(v)])]++)] = v;
    }
    // True exactly when no edge merged two vertices.
    g->identity = nodes == nv;
    return g;
}

std::shared_ptr<const CrownGraph> MakeCrownGraph(const ZtMesh& jaw, const CrownGraphOptions& options)
{
    // A jaw shares its parameter data. Any other mesh, or data whose vertex count is stale, gets
    // data computed here.
    const auto* asJaw = dynamic_cast<const ZtJaw*>(&jaw);
    std::shared_ptr<const ZtMeshParameters> data = asJaw ? ZtJawParameters(*asJaw) : nullptr;
    if (!data || data->GetVertexCount() != jaw.GetVertexCount()) data = std::make_shared<const ZtMeshParameters>(jaw);
    return BuildCrownGraph(jaw, std::move(data), options);
}

std::shared_ptr<const CrownGraph> JawCrownGraph(const ZtMesh& jaw)
{
    const auto* asJaw = dynamic_cast<const ZtJaw*>(&jaw);
    if (!asJaw) return MakeCrownGraph(jaw);
    // The lambda runs only when nothing is kept for this stamp, so an edit's new stamp leads to a
    // rebuild.
    return asJaw->GetDerivedData().Get<CrownGraph>(jaw.GetGeometryStamp(), [&jaw] { return MakeCrownGraph(jaw); });
}

std::shared_ptr<const CrownGraph> FindJawCrownGraph(const ZtMesh& jaw)
{
    const auto* asJaw = dynamic_cast<const ZtJaw*>(&jaw);
    return asJaw ? asJaw->GetDerivedData().Find<CrownGraph>(jaw.GetGeometryStamp()) : nullptr;
}

// A mesh that is no jaw keeps nothing, so there is nothing to drop.
void DropJawCrownGraph(const ZtMesh& jaw)
{
    // Memory of the jaw's size, handed back on a worker like its parameter data.
    if (const auto* asJaw = dynamic_cast<const ZtJaw*>(&jaw)) ztpool::ReleaseLater(asJaw->GetDerivedData().Take<CrownGraph>());
}

}  // namespace ztseg
