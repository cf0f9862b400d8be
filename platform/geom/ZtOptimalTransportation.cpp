#include <CGAL/Simple_cartesian.h>
#include <CGAL/Optimal_transportation_reconstruction_2.h>

#include "ZtOptimalTransportation.h"

#include <sstream>

#include "ZtKDTree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <queue>
#include <set>
#include <utility>

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Point2 = Kernel::Point_2;
// Points with a mass: CGAL loses the samples of points given twice (and
// their memory), so repeated points come once, with the mass of them all.
using MassPoint = std::pair<Point2, double>;
using Otr = CGAL::Optimal_transportation_reconstruction_2<Kernel, CGAL::First_of_pair_property_map<MassPoint>,
                                                          CGAL::Second_of_pair_property_map<MassPoint>>;
using Adjacency = std::vector<std::vector<std::pair<int, double>>>;

constexpr unsigned kRelocation = 0;      // vertex relocations per collapse (the fitting below does it)
constexpr double kRelevance = 1.0;        // CGAL's default: every edge that carries mass
constexpr double kToleranceStep = 1.4;    // coarsening factor between two tries
constexpr double kMaxToleranceRatio = 0.1;  // largest tolerance, per box diagonal
constexpr double kMinCycleShare = 0.8;      // of a piece's length, for its cycle to count
constexpr double kMinCycleShareOfAll = 0.5;  // of all segments' length, likewise
constexpr double kLongerOpen = 1.05;        // a coarser open line must be this much longer to be kept
constexpr double kCloseGapRatio = 0.1;      // an open path whose ends are this close (per its length) closes
constexpr double kFitReach = 0.75;          // least radius of the fitting
constexpr double kSupportReach = 1.0;       // least radius of the support test
constexpr int kFitPasses = 6;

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

// Inserts points so that consecutive points (the last and the first too, on a
// closed line) are at most `spacing` apart.
void Densify(std::vector<ZtPoint>& line, bool closed, double spacing)
{
    const size_t n = line.size();
    if (n < 2) return;
    std::vector<ZtPoint> out;
    const size_t steps = closed ? n : n - 1;
    for (size_t i = 0; i < steps; ++i) {
        const ZtPoint& q = line[i];
        const ZtPoint& p = line[(i + 1) % n];
        out.push_back(q);
        const int pieces = int(std::ceil(q.DistanceToPoint(p) / spacing));
        for (int k = 1; k < pieces; ++k) out.push_back(q + (p - q) * (double(k) / pieces));
    }
    if (!closed) out.push_back(line.back());
    line.swap(out);
}

// Chains the reconstruction's segments into `order`. Of the connected pieces
// the one of greatest total length is taken. Its spurs (chains hanging from
// it, left by outliers and noise) are pruned; when the largest face of what
// remains is bounded by at least kMinCycleShare of the piece's length and
// kMinCycleShareOfAll of all segments (not a small loop inside a noisy band
// or among fragments), the result is that face's boundary once round,
// counter-clockwise, the first vertex repeated at the end (true). Otherwise
// it is the path between the piece's two mutually farthest vertices, closed
// (true, counter-clockwise) when its ends are no farther apart than
// `closeGap` or a tenth of its length, open (false) otherwise. (A closing
// segment across a real gap of the samples is cut again by the support test.)
bool ChainSegments(const std::vector<Point2>& pts, const std::vector<std::pair<std::size_t, std::size_t>>& edges,
                   double closeGap, std::vector<int>& order)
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
    // The faces of what remains (the segments never cross: they are edges of
    // a triangulation): around each vertex its neighbours by angle; a walk
    // leaves a vertex by the neighbour just clockwise of the one it came from,
    // which keeps the face on its left, so bounded faces run
    // counter-clockwise. The largest is the hole the curve encloses; small
    // faces are loops inside a noisy band.
    std::vector<std::vector<int>> around(static_cast<size_t>(nv));
    for (int v : piece) {
        if (degree[size_t(v)] <= 0) continue;
        for (const auto& [w, len] : adj[size_t(v)])
            if (degree[size_t(w)] > 0) around[size_t(v)].push_back(w);
        const Point2& c = pts[size_t(v)];
        std::sort(around[size_t(v)].begin(), around[size_t(v)].end(), [&](int a, int b) {
            return std::atan2(pts[size_t(a)].y() - c.y(), pts[size_t(a)].x() - c.x()) <
                   std::atan2(pts[size_t(b)].y() - c.y(), pts[size_t(b)].x() - c.x());
        });
    }
    std::set<std::pair<int, int>> walked;
    double bestArea2 = 0;
    std::vector<int> face;
    for (int u : piece)
        for (int v : around[size_t(u)]) {
            if (walked.count({u, v})) continue;
            std::vector<int> walk;
            int a = u, b = v;
            while (walked.insert({a, b}).second) {
                walk.push_back(a);
                const auto& ring = around[size_t(b)];
                const size_t k = size_t(std::find(ring.begin(), ring.end(), a) - ring.begin());
                const int c = ring[(k + ring.size() - 1) % ring.size()];
                a = b;
                b = c;
            }
            double area2 = 0;
            for (size_t i = 0; i < walk.size(); ++i) {
                const Point2& p = pts[size_t(walk[i])];
                const Point2& q = pts[size_t(walk[(i + 1) % walk.size()])];
                area2 += p.x() * q.y() - q.x() * p.y();
            }
            if (area2 > bestArea2) {
                bestArea2 = area2;
                face = std::move(walk);
            }
        }
    double faceLength = 0;
    for (size_t i = 0; i < face.size(); ++i) faceLength += dist(size_t(face[i]), size_t(face[(i + 1) % face.size()]));
    if (face.size() >= 3 && faceLength >= kMinCycleShare * pieceLength && faceLength >= kMinCycleShareOfAll * totalLength) {
        order = face;
        order.push_back(order.front());
        return true;
    }
    std::vector<int> pred;
    const int u = Farthest(adj, piece.front(), pred);
    const int w = Farthest(adj, u, pred);
    for (int v = w; v >= 0; v = pred[size_t(v)]) order.push_back(v);
    // A path round the curve that stops short of its start: closed across the
    // gap when the gap is short.
    double pathLength = 0;
    for (size_t i = 1; i < order.size(); ++i) pathLength += dist(size_t(order[i - 1]), size_t(order[i]));
    const double gap = order.size() >= 3 ? dist(size_t(order.front()), size_t(order.back())) : 0.0;
    if (order.size() >= 3 && gap > 0 && gap <= std::max(closeGap, kCloseGapRatio * pathLength) &&
        pathLength >= 3 * closeGap &&
        pathLength >= kMinCycleShareOfAll * totalLength) {
        double area2 = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            const Point2& p = pts[size_t(order[i])];
            const Point2& q = pts[size_t(order[(i + 1) % order.size()])];
            area2 += p.x() * q.y() - q.x() * p.y();
        }
        if (area2 < 0) std::reverse(order.begin(), order.end());
        order.push_back(order.front());
        return true;
    }
    return false;
}

// The reconstruction of the header, into the result; false when it gives no line.
bool Reconstruct(const std::vector<ZtPoint>& points, double fixedTolerance, double spacing,
                 ZtCurveReconstructionResult& r)
{
    if (points.size() < 3) return false;

    double meanZ = 0;
    for (const ZtPoint& p : points) meanZ += p.z;
    meanZ /= double(points.size());

    std::vector<ZtPoint> pts = points;
    const Box box = BoxOf(pts);
    if (int(pts.size()) > ZtOptimalTransportation::kMaxInputPoints) {
        // Every k-th point, in input order: the density of the cloud (its
        // middle is densest) is kept.
        std::vector<ZtPoint> thin;
        const double step = double(pts.size()) / ZtOptimalTransportation::kMaxInputPoints;
        for (int k = 0; k < ZtOptimalTransportation::kMaxInputPoints; ++k) thin.push_back(pts[size_t(k * step)]);
        pts = std::move(thin);
    }

    std::vector<Point2> input;
    input.reserve(pts.size());
    for (const ZtPoint& p : pts) input.emplace_back(p.x, p.y);
    // In their first order (the reconstruction depends on it), about their
    // centre: CGAL's triangulation of points far from the origin (a tooth
    // placed 1e32 mm away) loses their spread and fails.
    std::vector<MassPoint> weighted;
    double cx = 0, cy = 0;
    for (const Point2& p : input) {
        cx += p.x() / double(input.size());
        cy += p.y() / double(input.size());
    }
    {
        // Repeated points come once, with their mass, as CGAL sees them:
        // about the centre, where two points far out that differ in their
        // last digits can become one (CGAL keeps one sample of a vertex and
        // loses the memory of the others).
        std::map<Point2, size_t> seen;
        for (const Point2& p : input) {
            const Point2 centred(p.x() - cx, p.y() - cy);
            const auto [it, added] = seen.emplace(centred, weighted.size());
            if (added) weighted.emplace_back(centred, 1.0);
            else weighted[it->second].second += 1;
        }
        if (weighted.size() < 3) return false;
        // Points on one line make a triangulation without faces, which the
        // reconstruction cannot start from.
        const Point2& a = weighted[0].first;
        const Point2& b = weighted[1].first;
        bool spread = false;
        for (size_t i = 2; i < weighted.size() && !spread; ++i)
            spread = CGAL::orientation(a, b, weighted[i].first) != CGAL::COLLINEAR;
        if (!spread) return false;
    }

    const double meanGap = MeanNeighbourDistance(pts);
    double tolerance = fixedTolerance > 0 ? fixedTolerance : std::max(0.05, 0.5 * meanGap);
    const double maxTolerance =
        fixedTolerance > 0 ? fixedTolerance : std::max(tolerance, kMaxToleranceRatio * box.Diagonal());

    // One try: the chained line of a reconstruction, its segments, the
    // tolerance it was made at.
    struct Try
    {
        std::vector<ZtPoint> line;
        std::vector<std::pair<ZtPoint, ZtPoint>> segments;
        double tolerance = 0, length = -1;
        bool closed = false;
    };
    Try chosen, open;
    try {
        // The exhaustive queue of edge collapses (sample size 0): the random
        // sampling draws from a generator seeded by the clock.
        Otr otr(weighted, CGAL::First_of_pair_property_map<MassPoint>(), CGAL::Second_of_pair_property_map<MassPoint>());
        otr.set_random_sample_size(0);
        otr.set_relocation(kRelocation);
        otr.set_relevance(kRelevance);
        // Coarsen step by step; keep the first (finest) reconstruction whose
        // main piece closes, or else the longest open line (the finer of two
        // about as long).
        for (;;) {
            otr.run_under_wasserstein_tolerance(tolerance);
            std::vector<Point2> outPoints;
            std::vector<std::size_t> isolated;
            std::vector<std::pair<std::size_t, std::size_t>> edges;
            otr.indexed_output(std::back_inserter(outPoints), std::back_inserter(isolated),
                               std::back_inserter(edges));
            std::vector<int> order;
            Try t;
            t.closed = ChainSegments(outPoints, edges, std::max(kSupportReach, 4.0 * meanGap), order);
            t.tolerance = tolerance;
            t.length = 0;
            for (Point2& p : outPoints) p = Point2(p.x() + cx, p.y() + cy);
            for (size_t i = 0; i < order.size(); ++i) {
                const Point2& p = outPoints[size_t(order[i])];
                t.line.emplace_back(p.x(), p.y(), 0.0);
                if (i > 0) t.length += t.line[i].DistanceToPoint(t.line[i - 1]);
            }
            for (const auto& [a, b] : edges)
                t.segments.push_back({ZtPoint(outPoints[a].x(), outPoints[a].y(), meanZ),
                                      ZtPoint(outPoints[b].x(), outPoints[b].y(), meanZ)});
            if (t.closed) {
                chosen = std::move(t);
                break;
            }
            if (t.line.size() >= 2 && t.length > kLongerOpen * open.length) open = std::move(t);
            if (tolerance >= maxTolerance) {
                chosen = std::move(open);
                break;
            }
            tolerance = std::min(maxTolerance, tolerance * kToleranceStep);
        }
    } catch (...) {
        return false;
    }
    if (chosen.line.size() < 2) return false;
    r.segments = std::move(chosen.segments);
    tolerance = chosen.tolerance;
    const bool closed = chosen.closed;

    // The polyline in the plane, worked on cyclically when closed.
    std::vector<ZtPoint> line = std::move(chosen.line);
    if (closed) line.pop_back();
    Densify(line, closed, spacing);

    // Fitting: each point moves across the line towards the centroid of the
    // input points near it, so that the coarse polygon of the reconstruction
    // follows the middle of the samples; the line is smoothed after each pass.
    std::vector<ZtPoint> flat;
    for (const ZtPoint& p : pts) flat.emplace_back(p.x, p.y, 0.0);
    const ZtKDTree tree(flat);
    const double reach = std::max({kFitReach, tolerance, 3.0 * meanGap});
    for (int pass = 0; pass < kFitPasses && line.size() >= 2; ++pass) {
        const size_t n = line.size();
        std::vector<ZtPoint> moved = line;
        for (size_t i = 0; i < n; ++i) {
            const bool end = !closed && (i == 0 || i + 1 == n);
            const ZtPoint& prev = line[closed ? (i + n - 1) % n : (i == 0 ? 0 : i - 1)];
            const ZtPoint& next = line[closed ? (i + 1) % n : std::min(i + 1, n - 1)];
            ZtVector tangent = next - prev;
            const std::vector<int> near = tree.SearchRadius(line[i], reach);
            if (near.empty() || !tangent.Normalize()) continue;
            ZtVector shift;
            for (int k : near) shift += flat[size_t(k)] - line[i];
            shift /= double(near.size());
            // Ends slide along the line as well; inner points only across it.
            if (!end) shift -= tangent * (shift % tangent);
            moved[i] = line[i] + shift;
        }
        // And a light smoothing along the line, so that it does not follow
        // the noise of the samples.
        for (size_t i = 0; i < n; ++i) {
            if (!closed && (i == 0 || i + 1 == n)) {
                line[i] = moved[i];
                continue;
            }
            const ZtPoint& a = moved[(i + n - 1) % n];
            const ZtPoint& b = moved[(i + 1) % n];
            line[i] = ZtPoint((a.ToVector() + moved[i].ToVector() * 2 + b.ToVector()) / 4);
        }
    }
    // The fitting may have pulled neighbours apart.
    Densify(line, closed, spacing);
    const size_t n = line.size();

    // Support: a stretch of the line with no sample within reach crosses a
    // gap of the samples. The line is cut there; the longest supported run is
    // the result, closed only when no point of the loop was cut.
    std::vector<char> supported(n, 0);
    const double gap = std::max(kSupportReach, 4.0 * meanGap);
    for (size_t i = 0; i < n; ++i) {
        ZtPoint nearest;
        int index = -1;
        supported[i] = tree.SearchNearest(line[i], nearest, index) <= gap;
    }
    // A cut reaches `gap` further along the line on both sides, so that the
    // stubs of a segment bridging two pieces go too.
    {
        std::vector<char> kept = supported;
        for (size_t i = 0; i < n; ++i) {
            if (supported[i]) continue;
            for (int dir : {-1, 1}) {
                double along = 0;
                size_t j = i;
                for (size_t k = 0; k < n; ++k) {
                    if (!closed && ((dir < 0 && j == 0) || (dir > 0 && j + 1 == n))) break;
                    const size_t next = dir > 0 ? (j + 1) % n : (j + n - 1) % n;
                    along += line[j].DistanceToPoint(line[next]);
                    if (along > gap) break;
                    kept[next] = 0;
                    j = next;
                }
            }
        }
        supported.swap(kept);
    }
    const size_t bad = size_t(std::count(supported.begin(), supported.end(), 0));
    for (ZtPoint& p : line) p.z = meanZ;
    if (closed && bad == 0) {
        r.points = line;
        r.points.push_back(line.front());
        r.closed = true;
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
    for (size_t k = 0; k < bestLength; ++k) r.points.push_back(line[(bestStart + k) % n]);
    r.closed = false;
    return true;
}

}  // namespace

ZtCurveReconstructionResult ZtReconstructCurve(const std::vector<ZtPoint>& points,
                                               const ZtCurveReconstructionOptions& options)
{
    ZtCurveReconstructionResult r;
    if (!(options.tolerance >= 0) || !(options.maxSpacing > 0) || !std::isfinite(options.tolerance) ||
        !std::isfinite(options.maxSpacing)) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "curve reconstruction: the tolerance or the spacing is not a length";
        return r;
    }
    if (!Reconstruct(points, options.tolerance, options.maxSpacing, r)) {
        r.points.clear();
        r.segments.clear();
        r.closed = false;
        r.status = ZtOpStatus::Failed;
        std::ostringstream log;
        log << "curve reconstruction: no line from " << points.size() << " points";
        r.log = log.str();
        return r;
    }
    std::ostringstream log;
    log << "curve reconstruction: " << (r.closed ? "a loop" : "an open line") << " of " << r.points.size()
        << " points from " << points.size();
    r.log = log.str();
    return r;
}

ZtOptimalTransportation::ZtOptimalTransportation(std::vector<ZtPoint> points) : m_input(std::move(points)) {}

bool ZtOptimalTransportation::Execute()
{
    ZtCurveReconstructionOptions options;
    options.tolerance = m_tolerance;
    options.maxSpacing = m_spacing;
    m_result = ZtReconstructCurve(m_input, options);
    return m_result.IsOk();
}
