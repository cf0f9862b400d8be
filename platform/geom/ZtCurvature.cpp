#include "ZtCurvature.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "ZtThreadPool.h"

namespace {

// Vertices per block of the parallel loops: fixed, so that the partial sums
// (and so the results) do not depend on the number of threads.
constexpr long long kBlock = 4096;

// fn(v) for every v in [0, n), on the worker pool.
template <class Fn>
void ForVertices(int n, Fn&& fn)
{
    ztpool::ForBlocks(n, kBlock, [&](long long from, long long to) {
        for (long long v = from; v < to; ++v) fn(int(v));
    });
}

// The sum of term(v) over [0, n), on the worker pool, summed block by block
// in a fixed order.
template <class Fn>
double SumVertices(int n, Fn&& term)
{
    if (n <= 0) return 0;
    std::vector<double> partial(size_t((n + kBlock - 1) / kBlock), 0.0);
    ztpool::ForBlocks(n, kBlock, [&](long long from, long long to) {
        double s = 0;
        for (long long v = from; v < to; ++v) s += term(int(v));
        partial[size_t(from / kBlock)] = s;
    });
    return std::accumulate(partial.begin(), partial.end(), 0.0);
}

// cot of the angle between u and v; bounded for a degenerate corner.
double Cot(const ZtVector& u, const ZtVector& v)
{
    const double s = (u * v).Magnitude();
    const double c = u % v;
    constexpr double kMax = 1e4;
    if (s * kMax <= std::fabs(c)) return c >= 0 ? kMax : -kMax;
    return c / s;
}

// The mesh's graph for the smoothing: compressed neighbour lists and a
// weight per vertex (its area).
struct Graph
{
    const int* start = nullptr;     // n + 1 entries
    const int* adjacent = nullptr;  // neighbours of v: adjacent[start[v] .. start[v + 1])
    const double* weight = nullptr;
    int n = 0;
};

// The area-weighted mean of `cur` over the closed one-ring of every node into
// `next`, `passes` times, on the worker pool; the result in `cur`.
void MeanPasses(const Graph& g, int passes, std::vector<double>& cur, std::vector<double>& next)
{
    next.resize(cur.size());
    for (int pass = 0; pass < passes; ++pass) {
        ForVertices(g.n, [&](int v) {
            double wsum = g.weight[v];
            double sum = wsum * cur[size_t(v)];
            for (int i = g.start[v]; i < g.start[v + 1]; ++i) {
                const int w = g.adjacent[i];
                wsum += g.weight[w];
                sum += g.weight[w] * cur[size_t(w)];
            }
            next[size_t(v)] = wsum > 0 ? sum / wsum : cur[size_t(v)];
        });
        cur.swap(next);
    }
}

// The computation of the header, into the result.
void Compute(const ZtMesh& mesh, double smoothingRadius, ZtCurvatureResult& r)
{
    const int nv = mesh.GetVertexCount();
    const int nf = mesh.GetFaceCount();
    r.hasFaces = nf > 0;
    r.raw.assign(size_t(nv), 0.0);
    r.mean.assign(size_t(nv), 0.0);
    r.normals = mesh.GetVertexNormals();
    if (!r.hasFaces) return;

    const auto& pos = mesh.GetPositions();
    const auto& tris = mesh.GetTriangles();
    const auto& topo = mesh.GetTopology();
    const auto& faceEdges = topo.faceEdges;
    std::vector<double>& area = r.areas;
    area.assign(size_t(nv), 0.0);
    r.cotangents.assign(size_t(mesh.GetEdgeCount()), 0.0);

    // The cotangent Laplacian and the mixed Voronoi areas (Meyer et al.), in
    // one pass over the faces (it costs less than gathering them per vertex
    // on the worker pool would).
    std::vector<ZtVector> lap(static_cast<size_t>(nv));
    for (int f = 0; f < nf; ++f) {
        const auto& t = tris[size_t(f)];
        const ZtPoint& p0 = pos[size_t(t[0])];
        const ZtPoint& p1 = pos[size_t(t[1])];
        const ZtPoint& p2 = pos[size_t(t[2])];
        const ZtVector e01 = p1 - p0, e12 = p2 - p1, e20 = p0 - p2;
        const double a2 = (e01 * e20).Magnitude();  // twice the area
        if (!(a2 > 0)) continue;
        // Cotangents of the angles at each corner.
        const double c0 = Cot(e01, -e20);
        const double c1 = Cot(e12, -e01);
        const double c2 = Cot(e20, -e12);
        // Edge k (opposite corner k) gets half its cotangent.
        lap[size_t(t[1])] += (p2 - p1) * (0.5 * c0);
        lap[size_t(t[2])] += (p1 - p2) * (0.5 * c0);
        lap[size_t(t[2])] += (p0 - p2) * (0.5 * c1);
        lap[size_t(t[0])] += (p2 - p0) * (0.5 * c1);
        lap[size_t(t[0])] += (p1 - p0) * (0.5 * c2);
        lap[size_t(t[1])] += (p0 - p1) * (0.5 * c2);
        // Edge k of the face joins corners k and k + 1: it lies opposite corner k + 2.
        const auto& fe = faceEdges[size_t(f)];
        r.cotangents[size_t(fe[1])] += 0.5 * c0;
        r.cotangents[size_t(fe[2])] += 0.5 * c1;
        r.cotangents[size_t(fe[0])] += 0.5 * c2;

        const double faceArea = 0.5 * a2;
        if (c0 < 0 || c1 < 0 || c2 < 0) {
            // Obtuse: half the area to the obtuse corner, a quarter to the others.
            area[size_t(t[0])] += faceArea * (c0 < 0 ? 0.5 : 0.25);
            area[size_t(t[1])] += faceArea * (c1 < 0 ? 0.5 : 0.25);
            area[size_t(t[2])] += faceArea * (c2 < 0 ? 0.5 : 0.25);
        } else {
            const double l01 = e01.SquaredMagnitude(), l12 = e12.SquaredMagnitude(), l20 = e20.SquaredMagnitude();
            area[size_t(t[0])] += (l01 * c2 + l20 * c1) / 8.0;
            area[size_t(t[1])] += (l01 * c2 + l12 * c0) / 8.0;
            area[size_t(t[2])] += (l12 * c0 + l20 * c1) / 8.0;
        }
    }
    // H = -(K . n) / 2 with K = lap / area pointing to the centre of a convex
    // surface: positive there.
    std::vector<char> interior(size_t(nv), 0);
    ForVertices(nv, [&](int v) {
        const double a = area[size_t(v)];
        area[size_t(v)] = a > 0 ? a : 0.0;
        if (mesh.GetVertexFaceCount(v) == 0 || mesh.IsBoundaryVertex(v) || !(a > 0)) return;
        interior[size_t(v)] = 1;
        r.raw[size_t(v)] = -0.5 * (lap[size_t(v)] % r.normals[size_t(v)]) / a;
    });
    std::vector<ZtVector>().swap(lap);

    // The one-ring neighbours in compressed lists (in the topology's order).
    const int ne = mesh.GetEdgeCount();
    auto neighbour = [&](int e, int v) {
        const auto& ev = topo.edgeVertices[size_t(e)];
        return ev[0] == v ? ev[1] : ev[0];
    };
    std::vector<int> adjacent(topo.vertexEdges.size());
    ForVertices(nv, [&](int v) {
        for (int i = topo.vertexEdgeStart[size_t(v)]; i < topo.vertexEdgeStart[size_t(v) + 1]; ++i)
            adjacent[size_t(i)] = neighbour(topo.vertexEdges[size_t(i)], v);
    });
    // A boundary vertex takes the mean of its interior neighbours.
    ForVertices(nv, [&](int v) {
        if (interior[size_t(v)]) return;
        double sum = 0;
        int n = 0;
        for (int i = topo.vertexEdgeStart[size_t(v)]; i < topo.vertexEdgeStart[size_t(v) + 1]; ++i) {
            const int w = adjacent[size_t(i)];
            if (interior[size_t(w)]) {
                sum += r.raw[size_t(w)];
                ++n;
            }
        }
        r.raw[size_t(v)] = n ? sum / n : 0.0;
    });

    const double edgeSum = SumVertices(ne, [&](int e) {
        const auto& ev = topo.edgeVertices[size_t(e)];
        return pos[size_t(ev[0])].DistanceToPoint(pos[size_t(ev[1])]);
    });
    r.meanEdge = ne ? edgeSum / ne : 0.0;
    // Roughness: the median, over the interior vertices, of how far a value
    // lies from the mean of its neighbours' values. Scanner noise makes the
    // cotangent values jump from vertex to vertex; on a clean surface they
    // change smoothly.
    {
        std::vector<double> jump(size_t(nv), -1.0);
        ForVertices(nv, [&](int v) {
            const int from = topo.vertexEdgeStart[size_t(v)], to = topo.vertexEdgeStart[size_t(v) + 1];
            if (!interior[size_t(v)] || from == to) return;
            double sum = 0;
            for (int i = from; i < to; ++i) sum += r.raw[size_t(adjacent[size_t(i)])];
            jump[size_t(v)] = std::fabs(r.raw[size_t(v)] - sum / (to - from));
        });
        jump.erase(std::remove(jump.begin(), jump.end(), -1.0), jump.end());
        if (!jump.empty()) {
            std::nth_element(jump.begin(), jump.begin() + std::ptrdiff_t(jump.size() / 2), jump.end());
            r.roughness = jump[jump.size() / 2];
        }
    }

    // Smoothing: area-weighted means over the closed one-ring, repeated so that
    // the values spread over about smoothingRadius.
    if (r.meanEdge > 0) {
        const double rings = smoothingRadius / r.meanEdge;
        r.passes = std::clamp(int(std::lround(rings * rings)), 0, 64);
    }
    const Graph fine{topo.vertexEdgeStart.data(), adjacent.data(), area.data(), nv};
    std::vector<double> cur = r.raw, next;
    MeanPasses(fine, r.passes, cur, next);
    r.mean = std::move(cur);
}

}  // namespace

ZtCurvatureResult ZtComputeCurvature(const ZtMesh& mesh, const ZtCurvatureOptions& options)
{
    ZtCurvatureResult r;
    if (!(options.smoothingRadius >= 0) || !std::isfinite(options.smoothingRadius)) {
        r.status = ZtOpStatus::InvalidInput;
        r.log = "curvature: the smoothing radius is not a length";
        return r;
    }
    Compute(mesh, options.smoothingRadius, r);
    if (options.normalise) ZtNormalizeMeanCurvature(r, r.normalised);
    std::ostringstream log;
    log << "curvature: " << r.mean.size() << " vertices, " << r.passes << " smoothing passes, roughness "
        << r.roughness << " /mm";
    r.log = log.str();
    return r;
}

bool ZtNormalizeMeanCurvature(const ZtCurvatureResult& r, std::vector<double>& values)
{
    values.clear();
    if (!r.hasFaces) return false;
    values.resize(r.mean.size());
    // On a clean surface a vertex's own value is no noise: where the
    // smoothing has blurred a narrow crease into a convex neighbour (the tip
    // of a papilla, the dome where two crowns touch) its own value keeps the
    // crease concave.
    const bool clean = r.roughness < ZtCurvature::kNoiseRoughness;
    ForVertices(int(r.mean.size()), [&](int i) {
        values[size_t(i)] =
            std::clamp((clean ? std::min(r.mean[size_t(i)], r.raw[size_t(i)]) : r.mean[size_t(i)]) / ZtCurvature::kUnitCurvature,
                       -1.0, 1.0);
    });
    return true;
}

ZtCurvature::ZtCurvature(const ZtMesh& mesh)
{
    ZtCurvatureOptions options;
    options.normalise = false;
    m_result = ZtComputeCurvature(mesh, options);
}

bool ZtCurvature::NormalizeMeanCurvature(std::vector<double>& values) const
{
    return ZtNormalizeMeanCurvature(m_result, values);
}
