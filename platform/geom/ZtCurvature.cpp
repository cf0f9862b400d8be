#include "ZtCurvature.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// cot of the angle between u and v; bounded for a degenerate corner.
double Cot(const ZtVector& u, const ZtVector& v)
{
    const double s = (u * v).Magnitude();
    const double c = u % v;
    constexpr double kMax = 1e4;
    if (s * kMax <= std::fabs(c)) return c >= 0 ? kMax : -kMax;
    return c / s;
}

// The area-weighted one-ring mean of `cur` into `next`, `passes` times, over
// the graph of `start`/`adjacent` (compressed neighbour lists) with weights
// `weight`; the result in `cur`.
void MeanPasses(const std::vector<int>& start, const std::vector<int>& adjacent, const std::vector<double>& weight,
                int passes, std::vector<double>& cur, std::vector<double>& next)
{
    const size_t n = cur.size();
    next.resize(n);
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t v = 0; v < n; ++v) {
            double wsum = weight[v];
            double sum = wsum * cur[v];
            for (int i = start[v]; i < start[v + 1]; ++i) {
                const int w = adjacent[size_t(i)];
                wsum += weight[size_t(w)];
                sum += weight[size_t(w)] * cur[size_t(w)];
            }
            next[v] = wsum > 0 ? sum / wsum : cur[v];
        }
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
    std::vector<ZtVector> lap(static_cast<size_t>(nv));
    std::vector<double>& area = r.areas;
    area.assign(size_t(nv), 0.0);
    const auto& faceEdges = mesh.GetTopology().faceEdges;
    r.cotangents.assign(size_t(mesh.GetEdgeCount()), 0.0);

    // The cotangent Laplacian and the mixed Voronoi areas (Meyer et al.).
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
    for (int v = 0; v < nv; ++v) {
        if (mesh.GetVertexFaceCount(v) == 0 || mesh.IsBoundaryVertex(v) || !(area[size_t(v)] > 0)) continue;
        interior[size_t(v)] = 1;
        r.raw[size_t(v)] = -0.5 * (lap[size_t(v)] % r.normals[size_t(v)]) / area[size_t(v)];
    }
    // A boundary vertex takes the mean of its interior neighbours.
    const auto& topo = mesh.GetTopology();
    auto neighbour = [&](int e, int v) {
        const auto& ev = topo.edgeVertices[size_t(e)];
        return ev[0] == v ? ev[1] : ev[0];
    };
    for (int v = 0; v < nv; ++v) {
        if (interior[size_t(v)]) continue;
        double sum = 0;
        int n = 0;
        for (int e : mesh.GetVertexEdgeIds(v)) {
            const int w = neighbour(e, v);
            if (interior[size_t(w)]) {
                sum += r.raw[size_t(w)];
                ++n;
            }
        }
        r.raw[size_t(v)] = n ? sum / n : 0.0;
    }

    // Smoothing: area-weighted means over the closed one-ring, repeated so that
    // the values spread over about smoothingRadius.
    const int ne = mesh.GetEdgeCount();
    double edgeSum = 0;
    for (int e = 0; e < ne; ++e) {
        const auto& ev = topo.edgeVertices[size_t(e)];
        edgeSum += pos[size_t(ev[0])].DistanceToPoint(pos[size_t(ev[1])]);
    }
    r.meanEdge = ne ? edgeSum / ne : 0.0;
    // Roughness: the median, over the interior vertices, of how far a value
    // lies from the mean of its neighbours' values. Scanner noise makes the
    // cotangent values jump from vertex to vertex; on a clean surface they
    // change smoothly.
    {
        std::vector<double> jumps;
        jumps.reserve(size_t(nv));
        for (int v = 0; v < nv; ++v) {
            if (!interior[size_t(v)]) continue;
            double sum = 0;
            int n = 0;
            for (int e : mesh.GetVertexEdgeIds(v)) {
                sum += r.raw[size_t(neighbour(e, v))];
                ++n;
            }
            if (n) jumps.push_back(std::fabs(r.raw[size_t(v)] - sum / n));
        }
        if (!jumps.empty()) {
            std::nth_element(jumps.begin(), jumps.begin() + std::ptrdiff_t(jumps.size() / 2), jumps.end());
            r.roughness = jumps[jumps.size() / 2];
        }
    }
    if (r.meanEdge > 0) {
        const double rings = smoothingRadius / r.meanEdge;
        r.passes = std::clamp(int(std::lround(rings * rings)), 0, 64);
    }
    for (int v = 0; v < nv; ++v)
        if (!(area[size_t(v)] > 0)) area[size_t(v)] = 0;
    // The one-ring neighbours in compressed lists, read once for all the
    // passes (in the topology's order, so the sums are the same).
    std::vector<int> start(size_t(nv) + 1, 0), adjacent;
    adjacent.reserve(size_t(2 * ne));
    for (int v = 0; v < nv; ++v) {
        for (int e : mesh.GetVertexEdgeIds(v)) adjacent.push_back(neighbour(e, v));
        start[size_t(v) + 1] = int(adjacent.size());
    }
    std::vector<double> cur = r.raw, next;
    MeanPasses(start, adjacent, area, r.passes, cur, next);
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
    for (size_t i = 0; i < r.mean.size(); ++i)
        values[i] = std::clamp((clean ? std::min(r.mean[i], r.raw[i]) : r.mean[i]) / ZtCurvature::kUnitCurvature,
                               -1.0, 1.0);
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
