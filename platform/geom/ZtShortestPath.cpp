/*
 * Finds shortest vertex paths along a mesh's edges with an A* search over a snapshot of the mesh.
 * BuildGraph copies the positions and, for each vertex, the far end and length of each of its
 * edges in compressed rows. The singleton keeps graphs per mesh through Add and Get with
 * BuildGraph as the builder, while ComputePath builds a throwaway graph for one query. Each search
 * borrows a Scratch from a pool guarded by a mutex, so searches on one graph can run side by side.
 * Stamps let a Scratch be reused without clearing it.
 */
#include "ZtShortestPath.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

// The snapshot of one mesh: neighbours in compressed rows (the mesh's
// neighbour order), edge lengths, positions; and reusable search buffers.
struct ZtShortestPathGraph
{
    // start has VertexCount() + 1 entries; nbr and len run parallel, and len[k] is the
    // straight-line length from v to nbr[k].
    std::vector<int> start;  // vertex v's neighbours are nbr[start[v] .. start[v + 1])
    std::vector<int> nbr;
    std::vector<double> len;
    std::vector<ZtPoint> pos;

    // Per-search state, valid for a vertex when its stamp is the search's.
    struct Scratch
    {
        std::vector<std::uint32_t> seen;    // g and pred are set
        std::vector<std::uint32_t> closed;  // left the queue
        std::vector<double> g;
        std::vector<int> pred;
        // Raised once per search, so a mark from an earlier search never equals it; 0 is never a
        // live stamp, which makes the zero-filled marks of a new Scratch mean "unseen".
        std::uint32_t stamp = 0;
        struct Entry
        {
            double f, g;
            int v;
        };
        std::vector<Entry> heap;
    };
    mutable std::mutex poolMutex;
    mutable std::vector<std::unique_ptr<Scratch>> pool;

    int VertexCount() const { return int(pos.size()); }
    std::unique_ptr<Scratch> Acquire() const;
    void Release(std::unique_ptr<Scratch> s) const;
    bool Search(int from, int to, std::vector<int>& path, double* length) const;
};

namespace {

std::shared_ptr<ZtShortestPathGraph> BuildGraph(const ZtMesh& mesh)
{
    auto g = std::make_shared<ZtShortestPathGraph>();
    const int nv = mesh.GetVertexCount();
    g->pos = mesh.GetPositions();
    g->start.assign(size_t(nv) + 1, 0);
    if (nv == 0) return g;
    const ZtMeshTopology& topo = mesh.GetTopology();
    // Prefix sums of the vertex degrees: degrees 2, 3, 1 give start 0, 2, 5, 6.
    for (int v = 0; v < nv; ++v) g->start[size_t(v) + 1] = g->start[size_t(v)] + int(mesh.GetVertexEdgeIds(v).size());
    g->nbr.resize(size_t(g->start.back()));
    g->len.resize(size_t(g->start.back()));
    for (int v = 0; v < nv; ++v) {
        int k = g->start[size_t(v)];
        for (int e : mesh.GetVertexEdgeIds(v)) {
            const auto& ev = topo.edgeVertices[size_t(e)];
            // The edge's other endpoint, whichever slot v takes in it.
            const int w = ev[0] == v ? ev[1] : ev[0];
            g->nbr[size_t(k)] = w;
            g->len[size_t(k)] = g->pos[size_t(v)].DistanceToPoint(g->pos[size_t(w)]);
            ++k;
        }
    }
    return g;
}

}  // namespace

std::unique_ptr<ZtShortestPathGraph::Scratch> ZtShortestPathGraph::Acquire() const
{
    {
        std::lock_guard<std::mutex> lock(poolMutex);
        if (!pool.empty()) {
            auto s = std::move(pool.back());
            pool.pop_back();
            return s;
        }
    }
    // A new Scratch is sized for this graph's vertex count, and its marks start at 0 so that no
    // vertex looks seen.
    auto s = std::make_unique<Scratch>();
    const size_t n = pos.size();
    s->seen.assign(n, 0);
    s->closed.assign(n, 0);
    s->g.resize(n);
    s->pred.resize(n);
    return s;
}

void ZtShortestPathGraph::Release(std::unique_ptr<Scratch> s) const
{
    std::lock_guard<std::mutex> lock(poolMutex);
    pool.push_back(std::move(s));
}

bool ZtShortestPathGraph::Search(int from, int to, std::vector<int>& path, double* length) const
{
    path.clear();
    if (length) *length = 0;
    const int nv = VertexCount();
    // Ids out of range fail with an empty path and length 0.
    if (from < 0 || to < 0 || from >= nv || to >= nv) return false;
    if (from == to) {
        path.push_back(from);
        return true;
    }
    // Search from the smaller id, so that both directions give one path.
    const bool reversed = from > to;
    if (reversed) std::swap(from, to);

    auto s = Acquire();
    Scratch& sc = *s;
    // After 2^32 - 1 searches on one Scratch the stamp wraps to 0, and old marks could then match
    // new stamps.
    if (++sc.stamp == 0) {
        // The stamps wrapped round: start the marks afresh.
        std::fill(sc.seen.begin(), sc.seen.end(), 0);
        std::fill(sc.closed.begin(), sc.closed.end(), 0);
        sc.stamp = 1;
    }
    const std::uint32_t stamp = sc.stamp;
    const ZtPoint target = pos[size_t(to)];
    // Heap order: smaller estimate first, then longer path so far (nearer the
    // target), then smaller id.
    auto later = [](const Scratch::Entry& a, const Scratch::Entry& b) {
        // The estimate f = g + straight-line distance to the target never exceeds a path length
        // along edges, because each edge is itself a straight segment. So the first time the
        // target leaves the queue, its g is the shortest length.
        if (a.f != b.f) return a.f > b.f;
        if (a.g != b.g) return a.g < b.g;
        return a.v > b.v;
    };
    auto& heap = sc.heap;
    heap.clear();
    sc.seen[size_t(from)] = stamp;
    sc.g[size_t(from)] = 0;
    sc.pred[size_t(from)] = -1;
    heap.push_back({pos[size_t(from)].DistanceToPoint(target), 0.0, from});

    bool found = false;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Scratch::Entry top = heap.back();
        heap.pop_back();
        const int v = top.v;
        // Lazy deletion: a vertex may sit in the heap several times, and only the entry carrying
        // its current best g is expanded.
        if (sc.closed[size_t(v)] == stamp || top.g != sc.g[size_t(v)]) continue;  // stale entry
        sc.closed[size_t(v)] = stamp;
        if (v == to) {
            found = true;
            break;
        }
        const double gv = top.g;
        for (int k = start[size_t(v)], end = start[size_t(v) + 1]; k < end; ++k) {
            const int w = nbr[size_t(k)];
            if (sc.closed[size_t(w)] == stamp) continue;
            const double gw = gv + len[size_t(k)];
            // Only a strictly shorter path replaces the one known, so ties keep the first
            // predecessor found.
            if (sc.seen[size_t(w)] == stamp && !(gw < sc.g[size_t(w)])) continue;
            sc.seen[size_t(w)] = stamp;
            sc.g[size_t(w)] = gw;
            sc.pred[size_t(w)] = v;
            heap.push_back({gw + pos[size_t(w)].DistanceToPoint(target), gw, w});
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    if (found) {
        // The walk stops at from, whose pred is -1, and yields the path from to back to from. When
        // the ends were swapped, that backward order already runs from the caller's from to its
        // to.
        for (int v = to; v >= 0; v = sc.pred[size_t(v)]) path.push_back(v);
        if (!reversed) std::reverse(path.begin(), path.end());
        if (length) *length = sc.g[size_t(to)];
    }
    // Returning the Scratch keeps its buffers, and its stamp, for the next search.
    Release(std::move(s));
    return found;
}

ZtShortestPath* ZtShortestPath::GetInstance()
{
    // A function-local static, built once on first use; the language makes that first build
    // thread-safe.
    static ZtShortestPath instance;
    return &instance;
}

void ZtShortestPath::ResetInstance() { GetInstance()->Clear(); }

void ZtShortestPath::AddItem(const ZtMesh* mesh)
{
    if (mesh) Add(*mesh, BuildGraph);
}

bool ZtShortestPath::GetShortestVertexPath(const ZtMesh* mesh, int from, int to, std::vector<int>& path,
                                           double* length) const
{
    const auto graph = Get(mesh, BuildGraph);
    // Without a graph, the outputs are cleared just as a failed Search would leave them.
    if (!graph) {
        path.clear();
        if (length) *length = 0;
        return false;
    }
    return graph->Search(from, to, path, length);
}

bool ZtShortestPath::ComputePath(const ZtMesh& mesh, int from, int to, std::vector<int>& path, double* length)
{
    // Nothing is cached here: each call builds the whole graph and drops it afterwards.
    const auto graph = BuildGraph(mesh);
    return graph->Search(from, to, path, length);
}
