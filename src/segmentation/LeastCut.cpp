#include "internal/LeastCut.h"
#include "internal/EdgeFaces.h"

#include <algorithm>
#include <array>
#include <deque>

// Boost's graph headers trip GCC's flow analysis on their own iterators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>

namespace ztseg::internal {

std::vector<int> LeastCutFaces(const ZtMesh& mesh, const std::vector<double>& edgeCost,
                               const std::vector<int>& sources, const std::vector<int>& sinks)
{
    return LeastCutFaces(
        mesh, [&](int e) { return size_t(e) < edgeCost.size() ? edgeCost[size_t(e)] : 0.0; }, sources, sinks);
}

std::vector<int> LeastCutFaces(const ZtMesh& mesh, const std::function<double(int)>& edgeCost,
                               const std::vector<int>& sources, const std::vector<int>& sinks)
{
    const int nf = mesh.GetFaceCount();

    // The faces reachable from the sources are the nodes, numbered in the
    // order reached (the face-to-node table kept per thread, its entries
    // cleared again through `faces`: a small cut on a large jaw writes no
    // table of the whole jaw).
    thread_local std::vector<int> node;
    if (node.size() != size_t(nf)) node.assign(size_t(nf), -1);
    std::vector<int> faces;
    struct Clear
    {
        std::vector<int>& node;
        const std::vector<int>& faces;
        ~Clear()
        {
            for (int f : faces) node[size_t(f)] = -1;
        }
    } clear{node, faces};
    std::vector<int> queue;
    for (int f : sources)
        if (f >= 0 && f < nf && node[size_t(f)] < 0) {
            node[size_t(f)] = int(faces.size());
            faces.push_back(f);
            queue.push_back(f);
        }
    // The mesh edges between nodes, each once, with their costs.
    std::vector<std::pair<int, double>> steps;
    for (size_t q = 0; q < queue.size(); ++q) {
        const int f = queue[q];
        for (int e : mesh.GetFace(f).Get3EdgeId()) {
            const double c = edgeCost(e);
            if (!(c > 0)) continue;
            const EdgeFaces ef(mesh, e);
            if (ef.size() < 2) continue;
            for (int g : ef)
                if (node[size_t(g)] < 0) {
                    node[size_t(g)] = int(faces.size());
                    faces.push_back(g);
                    queue.push_back(g);
                }
            // Listed once: from the face of the edge numbered first.
            bool first = true;
            for (int g : ef) first = first && node[size_t(g)] >= node[size_t(f)];
            if (first) steps.emplace_back(e, c);
        }
    }
    const int n = int(faces.size());
    const int source = n, sink = n + 1;

    // The arcs, both ways of every step and of every terminal link.
    struct Arc
    {
        int from, to;
        double capacity;
    };
    std::vector<Arc> arcs;
    arcs.reserve(steps.size() * 2 + sources.size() * 2 + sinks.size() * 2);
    auto add = [&](int a, int b, double capAB, double capBA) {
        arcs.push_back({a, b, capAB});
        arcs.push_back({b, a, capBA});
    };
    constexpr double kInfinite = 1e30;
    for (const auto& [e, c] : steps) {
        const EdgeFaces ef(mesh, e);
        // Every pair of faces on the edge (more than one pair where sheets meet).
        for (int i = 0; i < ef.size(); ++i)
            for (int j = i + 1; j < ef.size(); ++j) add(node[size_t(ef[i])], node[size_t(ef[j])], c, c);
    }
    std::vector<char> isSink(size_t(n), 0);
    for (int f : sinks)
        if (f >= 0 && f < nf && node[size_t(f)] >= 0 && !isSink[size_t(node[size_t(f)])]) {
            isSink[size_t(node[size_t(f)])] = 1;
            add(node[size_t(f)], sink, kInfinite, 0);
        }
    bool anySource = false;
    std::vector<char> linked(size_t(n), 0);
    for (int f : sources)
        if (f >= 0 && f < nf && !isSink[size_t(node[size_t(f)])] && !linked[size_t(node[size_t(f)])]) {
            linked[size_t(node[size_t(f)])] = 1;
            add(source, node[size_t(f)], kInfinite, 0);
            anySource = true;
        }
    if (!anySource) return {};

    // In compressed rows (arcs ordered by their tail), each arc knowing its
    // reverse: no per-node lists to grow.
    std::vector<size_t> start(size_t(n) + 3, 0);
    for (const Arc& a : arcs) ++start[size_t(a.from) + 1];
    for (size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    std::vector<size_t> slot(arcs.size()), next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < arcs.size(); ++i) slot[i] = next[size_t(arcs[i].from)]++;
    std::vector<std::pair<size_t, size_t>> sorted(arcs.size());
    std::vector<double> capacity(arcs.size()), residual(arcs.size());
    std::vector<size_t> reverseIndex(arcs.size());
    for (size_t i = 0; i < arcs.size(); ++i) {
        sorted[slot[i]] = {size_t(arcs[i].from), size_t(arcs[i].to)};
        capacity[slot[i]] = arcs[i].capacity;
        reverseIndex[slot[i]] = slot[i ^ 1];
    }
    using Graph = boost::compressed_sparse_row_graph<boost::directedS>;
    const Graph g(boost::edges_are_sorted, sorted.begin(), sorted.end(), size_t(n) + 2, sorted.size());
    using Edge = boost::graph_traits<Graph>::edge_descriptor;
    const auto edgeIndex = boost::get(boost::edge_index, g);
    std::vector<Edge> reverse(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) reverse[i] = Edge(sorted[reverseIndex[i]].first, reverseIndex[i]);
    const auto vertexIndex = boost::get(boost::vertex_index, g);
    boost::boykov_kolmogorov_max_flow(g, boost::make_iterator_property_map(capacity.begin(), edgeIndex),
                                      boost::make_iterator_property_map(residual.begin(), edgeIndex),
                                      boost::make_iterator_property_map(reverse.begin(), edgeIndex), vertexIndex,
                                      size_t(source), size_t(sink));

    // The sources' side: the faces still reachable in the residual graph.
    constexpr double kSaturated = 1e-12;
    std::vector<int> side;
    std::vector<char> seen(size_t(n) + 2, 0);
    std::vector<int> q;
    for (int f : sources)
        if (f >= 0 && f < nf && !isSink[size_t(node[size_t(f)])] && !seen[size_t(node[size_t(f)])]) {
            seen[size_t(node[size_t(f)])] = 1;
            q.push_back(node[size_t(f)]);
        }
    for (size_t k = 0; k < q.size(); ++k) {
        const int v = q[k];
        side.push_back(faces[size_t(v)]);
        for (size_t a = start[size_t(v)]; a < start[size_t(v) + 1]; ++a) {
            const int w = int(sorted[a].second);
            if (w >= n || seen[size_t(w)] || !(residual[a] > kSaturated)) continue;
            seen[size_t(w)] = 1;
            q.push_back(w);
        }
    }
    return side;
}

std::vector<int> FaceSetBorder(const ZtMesh& mesh, const std::vector<char>& inSet, int inside)
{
    const int nf = mesh.GetFaceCount();
    auto in = [&](int f) { return f >= 0 && f < nf && size_t(f) < inSet.size() && inSet[size_t(f)]; };
    if (!in(inside)) return {};
    // Tables of the whole mesh kept per thread and cleared again through
    // the part's faces and edges (a crown's border on a large jaw).
    const int ne = mesh.GetEdgeCount();
    thread_local std::vector<char> comp, used;
    thread_local std::vector<int> borderFace, degree;
    if (comp.size() != size_t(nf)) comp.assign(size_t(nf), 0);
    if (used.size() != size_t(ne)) used.assign(size_t(ne), 0), borderFace.assign(size_t(ne), -1);
    if (degree.size() != size_t(mesh.GetVertexCount())) degree.assign(size_t(mesh.GetVertexCount()), 0);
    std::vector<int> compFaces, edges;
    struct Clear
    {
        std::vector<int>& compFaces;
        std::vector<int>& edges;
        const ZtMesh& mesh;
        ~Clear()
        {
            for (int f : compFaces) comp[size_t(f)] = 0;
            for (int e : edges) {
                used[size_t(e)] = 0, borderFace[size_t(e)] = -1;
                for (int v : mesh.GetEdge(e).Get2VtxId()) degree[size_t(v)] = 0;
            }
        }
    } clear{compFaces, edges, mesh};
    // The part of the set that holds `inside`, joined across edges.
    compFaces.push_back(inside);
    comp[size_t(inside)] = 1;
    for (size_t q = 0; q < compFaces.size(); ++q) {
        const int f = compFaces[q];
        for (int e : mesh.GetFace(f).Get3EdgeId())
            for (int g : EdgeFaces(mesh, e))
                if (in(g) && !comp[size_t(g)]) {
                    comp[size_t(g)] = 1;
                    compFaces.push_back(g);
                }
    }
    // Only the edges of the part's faces can be border edges.
    for (int f : compFaces)
        for (int e : mesh.GetFace(f).Get3EdgeId())
            if (!used[size_t(e)]) used[size_t(e)] = 1, edges.push_back(e);
    for (int e : edges) used[size_t(e)] = 0;
    // The border: the edges between a face of the part and one outside it,
    // and the edges of the scan's own border (one face) that the part holds.
    // Where sheets of the scan meet at an edge (three faces or more: a flap
    // a simplification folded over) the border passes it when any of its
    // faces lies outside the part, however many of them lie inside: else
    // the loop would break open there. A loop walks them; where several
    // meet at a vertex (the part touches itself there, or sheets of the scan
    // meet) it turns round the vertex through the part's faces to the next
    // one, and where that fails it takes the first one left.
    // borderFace: the part's face on a border edge
    for (int e : edges) {
        int count = 0, total = 0, face = -1;
        for (int g : EdgeFaces(mesh, e)) {
            ++total;
            if (comp[size_t(g)]) ++count, face = g;
        }
        if (count == 1 || (count >= 1 && count < total)) borderFace[size_t(e)] = face;
    }
    // A border edge with an end no other border edge reaches is a spur (an
    // edge of a small hole or a slit in the scan that the part touches): it
    // closes no loop, and a walk along it would end there. Spurs go, one end
    // after another.
    {
        for (int e : edges)
            if (borderFace[size_t(e)] >= 0)
                for (int v : mesh.GetEdge(e).Get2VtxId()) ++degree[size_t(v)];
        std::vector<int> ends;
        for (int e : edges)
            for (int v : mesh.GetEdge(e).Get2VtxId())
                if (degree[size_t(v)] == 1 && std::find(ends.begin(), ends.end(), v) == ends.end()) ends.push_back(v);
        std::sort(ends.begin(), ends.end());
        while (!ends.empty()) {
            const int v = ends.back();
            ends.pop_back();
            if (degree[size_t(v)] != 1) continue;
            for (int e : mesh.GetVertexEdgeIds(v)) {
                if (borderFace[size_t(e)] < 0) continue;
                borderFace[size_t(e)] = -1;
                --degree[size_t(v)];
                const int w = mesh.GetEdge(e).GetOtherVertexId(v);
                if (--degree[size_t(w)] == 1) ends.push_back(w);
                break;
            }
        }
    }
    auto third = [&](int f, int a, int b) {
        for (int v : mesh.GetFaceVtx(f))
            if (v != a && v != b) return v;
        return -1;
    };
    auto otherIn = [&](int e, int f) {
        for (int g : EdgeFaces(mesh, e))
            if (g != f && comp[size_t(g)]) return g;
        return -1;
    };
    std::vector<std::vector<int>> loops;
    std::sort(edges.begin(), edges.end());
    for (int e0 : edges) {
        if (borderFace[size_t(e0)] < 0 || used[size_t(e0)]) continue;
        // Along the part's face, so that the part lies on the left.
        const int f0 = borderFace[size_t(e0)];
        const auto& t0 = mesh.GetFaceVtx(f0);
        const auto ends = mesh.GetEdge(e0).Get2VtxId();
        int k0 = 0;
        while (k0 < 3 && t0[size_t(k0)] != ends[0] && t0[size_t(k0)] != ends[1]) ++k0;
        const int start = t0[size_t(k0)] == ends[0] && t0[size_t((k0 + 1) % 3)] == ends[1] ? ends[0]
                        : t0[size_t(k0)] == ends[1] && t0[size_t((k0 + 1) % 3)] == ends[0] ? ends[1]
                        : t0[size_t((k0 + 2) % 3)] == ends[0] ? ends[0]
                                                             : ends[1];
        std::vector<int> loop{start};
        int a = start, b = mesh.GetEdge(e0).GetOtherVertexId(start), e = e0;
        used[size_t(e0)] = 1;
        for (int guard = 0; guard < ne && b != start; ++guard) {
            loop.push_back(b);
            // Turn round b from the part's face on the edge walked.
            int g = borderFace[size_t(e)], from = a, next = -1;
            for (int turn = 0; turn < 64 && g >= 0; ++turn) {
                const int c = third(g, from, b);
                const int out = c >= 0 ? mesh.GetEdgeIdFromVertex(b, c) : -1;
                if (out < 0) break;
                const int across = otherIn(out, g);
                if (across < 0) {
                    if (borderFace[size_t(out)] >= 0 && !used[size_t(out)]) next = out;
                    break;
                }
                g = across;
                from = c;
            }
            if (next < 0)
                for (int cand : mesh.GetVertexEdgeIds(b))
                    if (borderFace[size_t(cand)] >= 0 && !used[size_t(cand)]) {
                        next = cand;
                        break;
                    }
            if (next < 0) break;
            used[size_t(next)] = 1;
            a = b;
            b = mesh.GetEdge(next).GetOtherVertexId(b);
            e = next;
        }
        if (loop.size() >= 2) loops.push_back(std::move(loop));
    }
    // The longest piece is part of the outer loop; where sheets of the scan
    // meet, the walk breaks it in pieces, which are joined end to start
    // (the gaps left are closed along shortest paths by the caller).
    auto length = [&](const std::vector<int>& l, bool closed) {
        double s = 0;
        for (size_t i = 0; i + (closed ? 0 : 1) < l.size(); ++i)
            s += mesh.GetPos(l[i]).DistanceToPoint(mesh.GetPos(l[(i + 1) % l.size()]));
        return s;
    };
    if (loops.empty()) return {};
    size_t best = 0;
    for (size_t i = 1; i < loops.size(); ++i)
        if (length(loops[i], true) > length(loops[best], true)) best = i;
    std::vector<int> out = std::move(loops[best]);
    std::vector<char> taken(loops.size(), 0);
    taken[best] = 1;
    // Pieces of a single edge are left where sheets meet; a gap of a few
    // edges is bridged.
    const double edge = length(out, false) / double(std::max<size_t>(1, out.size() - 1));
    const double gap = 4 * edge;
    auto dist = [&](int a, int b) { return mesh.GetPos(a).DistanceToPoint(mesh.GetPos(b)); };
    while (dist(out.back(), out.front()) > gap) {
        int pick = -1;
        double bestD = gap;
        for (size_t i = 0; i < loops.size(); ++i)
            if (!taken[i] && loops[i].size() >= 3 && dist(out.back(), loops[i].front()) <= bestD)
                bestD = dist(out.back(), loops[i].front()), pick = int(i);
        if (pick < 0) break;
        taken[size_t(pick)] = 1;
        out.insert(out.end(), loops[size_t(pick)].begin(), loops[size_t(pick)].end());
    }
    return out;
}

}  // namespace ztseg::internal

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
