#include <CGAL/Simple_cartesian.h>
#include <CGAL/Optimal_transportation_reconstruction_2.h>

#include "ZtOptimalTransportation.h"

#include "ZtKDTree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <queue>
#include <utility>

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Point2 = Kernel::Point_2;
using Otr = CGAL::Optimal_transportation_reconstruction_2<Kernel>;
using Adjacency = std::vector<std::vector<std::pair<int, double>>>;

constexpr unsigned kRandomSeed = 1;
constexpr std::size_t kSampleSize = 15;   // edges drawn per collapse
constexpr double kRelevance = 1.0;        // CGAL's default: every edge that carries mass
constexpr double kToleranceStep = 1.4;    // coarsening factor between two tries
constexpr double kMaxToleranceRatio = 0.1;  // largest tolerance, per box diagonal
constexpr double kMinCycleShare = 0.8;      // of a piece's length, for its cycle to count
constexpr double kMinCycleShareOfAll = 0.5;  // of all segments' length, likewise
constexpr double kFitReach = 0.75;          // least radius of the fitting and of the support test
constexpr int kFitPasses = 4;

struct Box
{
    double minX, maxX, minY, maxY;
    double Diagonal() const { return std::hypot(maxX - minX, maxY - minY); }
};

Box BoxOf(const std::vector<ZtPoint>& pts)
{
    Box b{pts[0].x, pts[0].x, pts[0].y, pts[0].y};
    for (const ZtPoint& p : pts) {
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// Mean distance (x-y) from each point to its nearest other point.
double MeanNeighbourDistance(const std::vector<ZtPoint>& pts)
{
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        double best = std::numeric_limits<double>::infinity();
        for (size_t j = 0; j < pts.size(); ++j) {
            const double d = std::hypot(pts[i].x - pts[j].x, pts[i].y - pts[j].y);
            if (d > 0) best = std::min(best, d);
        }
        if (std::isfinite(best)) {
            sum += best;
            ++n;
        }
    }
    return n ? sum / n : 0.0;
}

// Shortest paths by segment length from s; the farthest vertex reached
// (the lowest id on a tie).
int Farthest(const Adjacency& adj, int s, std::vector<int>& pred)
{
    std::vector<double> dist(adj.size(), std::numeric_limits<double>::infinity());
    pred.assign(adj.size(), -1);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> q;
    dist[size_t(s)] = 0;
    q.push({0, s});
    while (!q.empty()) {
        const auto [d, v] = q.top();
        q.pop();
        if (d != dist[size_t(v)]) continue;
        for (const auto& [w, len] : adj[size_t(v)])
            if (d + len < dist[size_t(w)]) {
                dist[size_t(w)] = d + len;
                pred[size_t(w)] = v;
                q.push({d + len, w});
            }
    }
    int far = s;
    for (size_t v = 0; v < adj.size(); ++v)
        if (std::isfinite(dist[v]) && dist[v] > dist[size_t(far)]) far = int(v);
    return far;
}

// Chains the reconstruction's segments into `order`. Of the connected pieces
// the one of greatest total length is taken. Its spurs (chains hanging from
// it, left by outliers and noise) are pruned; when what remains is one simple
// cycle carrying at least kMinCycleShare of the piece's length and
// kMinCycleShareOfAll of all segments (not a small loop inside a noisy band
// or among fragments), the result is that cycle once round,
// counter-clockwise, the first vertex repeated at the end (true). Otherwise
// it is the path between the piece's two mutually farthest vertices (false).
bool ChainSegments(const std::vector<Point2>& pts, const std::vector<std::pair<std::size_t, std::size_t>>& edges,
                   std::vector<int>& order)
{
    order.clear();
    const int nv = int(pts.size());
    auto dist = [&](std::size_t a, std::size_t b) {
        return std::hypot(pts[a].x() - pts[b].x(), pts[a].y() - pts[b].y());
    };
    Adjacency adj(static_cast<size_t>(nv));
    for (const auto& [a, b] : edges) {
        if (a == b) continue;
        adj[a].push_back({int(b), dist(a, b)});
        adj[b].push_back({int(a), dist(a, b)});
    }
    for (auto& a : adj) {
        std::sort(a.begin(), a.end());
        a.erase(std::unique(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
                a.end());
    }

    // The main piece.
    double totalLength = 0;
    for (const auto& [a, b] : edges) totalLength += dist(a, b);
    std::vector<char> seen(static_cast<size_t>(nv), 0);
    double pieceLength = -1;
    std::vector<int> piece;
    for (int s = 0; s < nv; ++s) {
        if (seen[size_t(s)] || adj[size_t(s)].empty()) continue;
        double length = 0;
        std::vector<int> vs, stack{s};
        seen[size_t(s)] = 1;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            vs.push_back(v);
            for (const auto& [w, len] : adj[size_t(v)]) {
                if (v < w) length += len;
                if (!seen[size_t(w)]) {
                    seen[size_t(w)] = 1;
                    stack.push_back(w);
                }
            }
        }
        if (length > pieceLength) {
            pieceLength = length;
            piece = std::move(vs);
        }
    }
    if (piece.empty()) return false;
    std::sort(piece.begin(), piece.end());

    // Spurs pruned: vertices of degree 1, repeatedly.
    std::vector<int> degree(static_cast<size_t>(nv), 0);
    std::vector<int> leaves;
    for (int v : piece) {
        degree[size_t(v)] = int(adj[size_t(v)].size());
        if (degree[size_t(v)] <= 1) leaves.push_back(v);
    }
    while (!leaves.empty()) {
        const int v = leaves.back();
        leaves.pop_back();
        if (degree[size_t(v)] < 0) continue;
        degree[size_t(v)] = -1;
        for (const auto& [w, len] : adj[size_t(v)])
            if (degree[size_t(w)] > 0 && --degree[size_t(w)] == 1) leaves.push_back(w);
    }
    std::vector<int> core;
    double coreLength = 0;
    for (int v : piece)
        if (degree[size_t(v)] > 0) {
            core.push_back(v);
            for (const auto& [w, len] : adj[size_t(v)])
                if (v < w && degree[size_t(w)] > 0) coreLength += len;
        }
    const bool cycle = core.size() >= 3 && coreLength >= kMinCycleShare * pieceLength &&
                       coreLength >= kMinCycleShareOfAll * totalLength &&
                       std::all_of(core.begin(), core.end(), [&](int v) { return degree[size_t(v)] == 2; });
    if (cycle) {
        int prev = -1, cur = core.front();
        do {
            order.push_back(cur);
            int next = -1;
            for (const auto& [w, len] : adj[size_t(cur)])
                if (degree[size_t(w)] == 2 && w != prev) {
                    next = w;
                    break;
                }
            prev = cur;
            cur = next;
        } while (cur >= 0 && cur != core.front() && order.size() <= core.size());
        double area2 = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const Point2& p = pts[size_t(order[i])];
            const Point2& q = pts[size_t(order[(i + 1) % order.size()])];
            area2 += p.x() * q.y() - q.x() * p.y();
        }
        if (area2 < 0) std::reverse(order.begin() + 1, order.end());
        order.push_back(order.front());
        return true;
    }
    std::vector<int> pred;
    const int u = Farthest(adj, piece.front(), pred);
    const int w = Farthest(adj, u, pred);
    for (int v = w; v >= 0; v = pred[size_t(v)]) order.push_back(v);
    return false;
}

}  // namespace

ZtOptimalTransportation::ZtOptimalTransportation(std::vector<ZtPoint> points) : m_input(std::move(points)) {}

bool ZtOptimalTransportation::Execute()
{
    m_result.clear();
    m_segments.clear();
    m_closed = false;
    if (m_input.size() < 3) return false;

    double meanZ = 0;
    for (const ZtPoint& p : m_input) meanZ += p.z;
    meanZ /= double(m_input.size());

    std::vector<ZtPoint> pts = m_input;
    const Box box = BoxOf(pts);
    if (int(pts.size()) > kMaxInputPoints) {
        // Every k-th point, in input order: the density of the cloud (its
        // middle is densest) is kept.
        std::vector<ZtPoint> thin;
        const double step = double(pts.size()) / kMaxInputPoints;
        for (int k = 0; k < kMaxInputPoints; ++k) thin.push_back(pts[size_t(k * step)]);
        pts = std::move(thin);
    }

    std::vector<Point2> input;
    input.reserve(pts.size());
    for (const ZtPoint& p : pts) input.emplace_back(p.x, p.y);
    {
        std::vector<Point2> distinct = input;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (distinct.size() < 3) return false;
    }

    double tolerance = m_tolerance > 0 ? m_tolerance : std::max(0.05, 0.5 * MeanNeighbourDistance(pts));
    const double maxTolerance =
        m_tolerance > 0 ? m_tolerance : std::max(tolerance, kMaxToleranceRatio * box.Diagonal());

    std::vector<int> order;
    std::vector<Point2> outPoints;
    bool closed = false;
    try {
        // The random edge sampling draws from CGAL's default generator, one
        // per thread: seeded here for a repeatable result.
        CGAL::get_default_random() = CGAL::Random(kRandomSeed);
        Otr otr(input);
        otr.set_random_sample_size(kSampleSize);
        otr.set_relevance(kRelevance);
        // Coarsen step by step; keep the first (finest) reconstruction whose
        // main piece is one cycle, or else the coarsest.
        for (;;) {
            otr.run_under_wasserstein_tolerance(tolerance);
            outPoints.clear();
            std::vector<std::size_t> isolated;
            std::vector<std::pair<std::size_t, std::size_t>> edges;
            otr.indexed_output(std::back_inserter(outPoints), std::back_inserter(isolated),
                               std::back_inserter(edges));
            closed = ChainSegments(outPoints, edges, order);
            if (closed || tolerance >= maxTolerance) {
                for (const auto& [a, b] : edges)
                    m_segments.push_back({ZtPoint(outPoints[a].x(), outPoints[a].y(), meanZ),
                                          ZtPoint(outPoints[b].x(), outPoints[b].y(), meanZ)});
                break;
            }
            tolerance = std::min(maxTolerance, tolerance * kToleranceStep);
        }
    } catch (...) {
        m_segments.clear();
        return false;
    }
    if (order.size() < 2) return false;

    // The polyline, with points inserted along long segments.
    std::vector<ZtPoint> line;
    auto at = [&](int v) { return ZtPoint(outPoints[size_t(v)].x(), outPoints[size_t(v)].y(), meanZ); };
    for (size_t i = 0; i < order.size(); ++i) {
        const ZtPoint p = at(order[i]);
        if (i > 0) {
            const ZtPoint q = at(order[i - 1]);
            const int pieces = int(std::ceil(q.DistanceToPoint(p) / m_spacing));
            for (int k = 1; k < pieces; ++k) line.push_back(q + (p - q) * (double(k) / pieces));
        }
        line.push_back(p);
    }
    if (closed) line.pop_back();  // worked on cyclically below

    // Fitting: each point moves across the line towards the centroid of the
    // input points near it, so that the coarse polygon of the reconstruction
    // follows the middle of the samples.
    const double meanGap = MeanNeighbourDistance(pts);
    const double reach = std::max({kFitReach, tolerance, 3.0 * meanGap});
    const ZtKDTree tree(pts);
    const size_t n = line.size();
    for (int pass = 0; pass < kFitPasses && n >= 2; ++pass) {
        std::vector<ZtPoint> moved = line;
        for (size_t i = 0; i < n; ++i) {
            const bool end = !closed && (i == 0 || i + 1 == n);
            const ZtPoint& prev = line[closed ? (i + n - 1) % n : (i == 0 ? 0 : i - 1)];
            const ZtPoint& next = line[closed ? (i + 1) % n : std::min(i + 1, n - 1)];
            ZtVector tangent = next - prev;
            tangent.z = 0;
            const ZtPoint probe(line[i].x, line[i].y, 0);
            const std::vector<int> near = tree.SearchRadius(probe, reach);
            if (near.empty() || !tangent.Normalize()) continue;
            ZtVector shift;
            for (int k : near) shift += ZtVector(pts[size_t(k)].x - probe.x, pts[size_t(k)].y - probe.y, 0);
            shift /= double(near.size());
            // Ends slide along the line as well; inner points only across it.
            if (!end) shift -= tangent * (shift % tangent);
            moved[i] = line[i] + shift;
        }
        line.swap(moved);
    }

    // Support: a stretch of the line with no sample within reach crosses a
    // gap of the samples. The line is cut there; the longest supported run is
    // the result, closed only when no point of the loop was cut.
    std::vector<char> supported(n, 0);
    const double gap = std::max({kFitReach, tolerance, 4.0 * meanGap});
    for (size_t i = 0; i < n; ++i) {
        ZtPoint nearest;
        int index = -1;
        supported[i] = tree.SearchNearest(ZtPoint(line[i].x, line[i].y, 0), nearest, index) <= gap;
    }
    const size_t bad = size_t(std::count(supported.begin(), supported.end(), 0));
    if (closed && bad == 0) {
        m_result = line;
        m_result.push_back(line.front());
        m_closed = true;
        return true;
    }
    // Runs of supported points; on a loop the run through the end joins the
    // one at the start.
    size_t bestStart = 0, bestLength = 0;
    const size_t origin = closed ? size_t(std::find(supported.begin(), supported.end(), 0) - supported.begin()) : 0;
    size_t runStart = 0, runLength = 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (origin + k) % n;
        if (supported[i]) {
            if (runLength == 0) runStart = i;
            if (++runLength > bestLength) {
                bestLength = runLength;
                bestStart = runStart;
            }
        } else {
            runLength = 0;
        }
    }
    if (bestLength < 2) return false;
    for (size_t k = 0; k < bestLength; ++k) m_result.push_back(line[(bestStart + k) % n]);
    m_closed = false;
    return true;
}
