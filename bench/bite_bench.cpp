// The automatic bite and the contact map on generated jaws in occlusion.
//
// Bite: a pair of about 200,000 triangles per jaw; the lower jaw is moved
// away from its place by known rigid transforms (turns of up to 5 degrees
// about its centre, shifts of up to 3 mm) and the bite brings it back. The
// figures are the mean distance of the lower jaw's vertices to their true
// places, over the cases and at worst, and the time of one bite (with and
// without making the upper jaw's search structure first).
//
// The peer of the bite: one point-to-plane ICP of the same points (the
// bite's spread sample of the lower teeth) onto the upper jaw's surface,
// through the same search structure, from the same moved-away pose: nearest
// points, a linearised rigid step solved with Eigen, until the root mean
// square distance changes by less than a millionth of itself or after 30
// iterations (the stopping rule and limit Open3D's ICP has by default). It
// only registers (it neither searches across cusps nor keeps the jaws from
// passing into each other), so it gives the time a plain local registration
// of these jaws takes.
//
// Contact map: a pair of about 500,000 triangles per jaw, our contact map
// (both jaws' vertices against the other's search tree) against a
// brute-force nearest-point search over every face of the other jaw, run on
// a sample of the vertices and scaled to all of them.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "BenchRecorder.h"
#include "JawGen.h"
#include "ZtContactMap.h"
#include "ZtJawSurface.h"
#include "ZtPreciseBite.h"

namespace {

struct Pair
{
    jawgen::Jaw upper, lower;
    std::vector<ZtPoint> lowerTeeth;
};

Pair MakePair(int triangles)
{
    Pair p;
    jawgen::Options o;
    o.triangles = triangles;
    o.occlusion = true;
    p.upper = jawgen::Generate(true, o);
    p.lower = jawgen::Generate(false, o);
    std::vector<char> crown(size_t(p.lower.mesh.GetVertexCount()), 0);
    for (int f = 0; f < p.lower.mesh.GetFaceCount(); ++f)
        if (p.lower.labels[size_t(f)] != 0)
            for (int v : p.lower.mesh.GetFaceVtx(f)) crown[size_t(v)] = 1;
    for (int v = 0; v < p.lower.mesh.GetVertexCount(); ++v)
        if (crown[size_t(v)]) p.lowerTeeth.push_back(p.lower.mesh.GetPos(v));
    return p;
}

const Pair& BitePair()
{
    static const Pair p = MakePair(200000);
    return p;
}
const Pair& MapPair()
{
    static const Pair p = MakePair(500000);
    return p;
}

struct Away
{
    ZtVector axis;
    double degrees;
    ZtVector shift;
};
const Away kAway[] = {
    {{0, 0, 1}, 0, {0, 0, -3}},       {{0, 0, 1}, 0, {2.1, 0, -2.1}},  {{1, 0, 0}, 5, {0, 0, -1}},
    {{0, 1, 0}, -5, {0, 1.5, -2}},    {{0, 0, 1}, 5, {1, -1, -1}},     {{1, 1, 1}, 4, {-1.2, 1.2, 0.8}},
    {{0, 0, 1}, -3, {0, -2.5, -1.5}}, {{1, -1, 0}, 3, {1.5, 1.5, 1.5}}, {{0, 0, 1}, -5, {-2.5, 1.5, 0}},
};

ZtMatrix AwayMatrix(const Away& a)
{
    const ZtPoint centre = BitePair().lower.mesh.GetBBox().Center();
    return ZtMatrix::s_GetTranslationMatrix(a.shift) *
           ZtMatrix::s_GetRotationMatrix(centre, a.axis.Normalized(), a.degrees * M_PI / 180.0);
}

std::vector<ZtPoint> Moved(const std::vector<ZtPoint>& points, const ZtMatrix& m)
{
    std::vector<ZtPoint> out;
    out.reserve(points.size());
    for (const ZtPoint& p : points) out.push_back(m * p);
    return out;
}

double g_meanError = 0, g_worstError = 0, g_deepest = 0;
int g_cases = 0;

void BM_Bite_200k(benchmark::State& state)
{
    const Pair& pair = BitePair();
    const ZtJawSurface upper(pair.upper.mesh);
    double sum = 0;
    int n = 0;
    size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ZtMatrix away = AwayMatrix(kAway[k % std::size(kAway)]);
        const std::vector<ZtPoint> points = Moved(pair.lowerTeeth, away);
        state.ResumeTiming();
        const ZtPreciseBiteResult r = ZtPreciseBite(upper, points, {});
        state.PauseTiming();
        if (!r.IsOk()) state.SkipWithError(r.log.c_str());
        double error = 0;
        const ZtMatrix m = r.correction * away;
        for (const ZtPoint& p : pair.lower.mesh.GetPositions()) error += (m * p).DistanceToPoint(p);
        error /= pair.lower.mesh.GetVertexCount();
        sum += error;
        ++n;
        g_worstError = std::max(g_worstError, error);
        g_deepest = std::max(g_deepest, r.maxPenetration);
        ++k;
        state.ResumeTiming();
    }
    g_meanError = sum / std::max(1, n);

    g_cases = n;
}
BENCHMARK(BM_Bite_200k)->Unit(benchmark::kMillisecond)->Iterations(int(std::size(kAway)))->MeasureProcessCPUTime();

void BM_Bite_200k_WithSearchTree(benchmark::State& state)
{
    const Pair& pair = BitePair();
    const ZtMatrix away = AwayMatrix(kAway[4]);
    std::vector<ZtPoint> points;
    for (const ZtPoint& p : pair.lowerTeeth) points.push_back(away * p);
    for (auto _ : state) {
        const ZtJawSurface upper(pair.upper.mesh);
        const ZtPreciseBiteResult r = ZtPreciseBite(upper, points, {});
        if (!r.IsOk()) state.SkipWithError(r.log.c_str());
    }
}
BENCHMARK(BM_Bite_200k_WithSearchTree)->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();

struct IcpResult
{
    ZtMatrix move;
    int iterations = 0;
};

IcpResult PointToPlaneIcp(const ZtJawSurface& upper, const std::vector<ZtPoint>& all, int maxPoints)
{
    const size_t n = all.size(), used = std::min(n, size_t(maxPoints));
    std::vector<Eigen::Vector3d> pts;
    for (size_t k = 0; k < used; ++k) {
        const ZtPoint& p = all[k * n / used];
        pts.emplace_back(p.x, p.y, p.z);
    }
    std::vector<int> hint(pts.size(), -1);
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    IcpResult out;
    double lastRms = std::numeric_limits<double>::infinity();
    for (int it = 0; it < 30; ++it) {
        ++out.iterations;
        double sum2 = 0;
        int pairs = 0;
        Eigen::Matrix<double, 6, 6> h = Eigen::Matrix<double, 6, 6>::Zero();
        Eigen::Matrix<double, 6, 1> g = Eigen::Matrix<double, 6, 1>::Zero();
        for (size_t i = 0; i < pts.size(); ++i) {
            const Eigen::Vector3d q = r * pts[i] + t;
            ZtJawSurface::Hit hit;
            if (!upper.Nearest(ZtPoint(q.x(), q.y(), q.z()), std::numeric_limits<double>::infinity(), hit, hint[i]))
                continue;
            hint[i] = hit.face;
            const Eigen::Vector3d nrm(hit.normal.x, hit.normal.y, hit.normal.z);
            Eigen::Matrix<double, 6, 1> j;
            j.head<3>() = q.cross(nrm);
            j.tail<3>() = nrm;
            h.noalias() += j * j.transpose();
            g.noalias() += hit.distance * j;
            sum2 += hit.distance * hit.distance;
            ++pairs;
        }
        const double rms = std::sqrt(sum2 / std::max(1, pairs));
        if (std::fabs(lastRms - rms) < 1e-6 * rms) break;
        lastRms = rms;
        const Eigen::Matrix<double, 6, 1> x = h.ldlt().solve(-g);
        if (!x.allFinite()) break;
        const Eigen::Vector3d w = x.head<3>();
        const Eigen::Matrix3d turn =
            w.norm() > 0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Eigen::Matrix3d::Identity();
        r = turn * r;
        t = turn * t + x.tail<3>();
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.move[i][j] = r(i, j);
        out.move[i][3] = t(i);
    }
    return out;
}

int g_icpIterations = 0;

// The ICP over the same cases as BM_Bite_200k, case by case.
void BM_Icp_200k(benchmark::State& state)
{
    const Pair& pair = BitePair();
    const ZtJawSurface upper(pair.upper.mesh);
    size_t k = 0;
    int iterations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<ZtPoint> points = Moved(pair.lowerTeeth, AwayMatrix(kAway[k % std::size(kAway)]));
        state.ResumeTiming();
        const IcpResult r = PointToPlaneIcp(upper, points, ZtPreciseBiteOptions().maxPoints);
        iterations += r.iterations;
        ++k;
    }
    g_icpIterations = iterations / std::max(1, int(k));

}
BENCHMARK(BM_Icp_200k)->Unit(benchmark::kMillisecond)->Iterations(int(std::size(kAway)))->MeasureProcessCPUTime();

// A fixed spread sample of the vertices of both jaws.
constexpr int kSample = 400;
int g_mapVertices = 0;

void BM_ContactMap_500k_Ours(benchmark::State& state)
{
    const Pair& pair = MapPair();
    const ZtJawSurface upper(pair.upper.mesh), lower(pair.lower.mesh);
    g_mapVertices = pair.upper.mesh.GetVertexCount() + pair.lower.mesh.GetVertexCount();
    for (auto _ : state) {
        const ZtContactMapResult r = ZtContactMap(upper, ZtMatrix(), lower, ZtMatrix());
        if (!r.IsOk()) state.SkipWithError(r.log.c_str());
        benchmark::DoNotOptimize(r.area);
    }
}
BENCHMARK(BM_ContactMap_500k_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// Brute force, per sampled vertex: the nearest point over every face of the
// other jaw. Its time is scaled to all vertices by the figures below.
void BM_ContactMap_500k_BruteForceSample(benchmark::State& state)
{
    const Pair& pair = MapPair();
    for (auto _ : state) {
        double sum = 0;
        for (int side = 0; side < 2; ++side) {
            const ZtMesh& self = side ? pair.lower.mesh : pair.upper.mesh;
            const ZtMesh& other = side ? pair.upper.mesh : pair.lower.mesh;
            for (int s = 0; s < kSample / 2; ++s) {
                const ZtPoint& p = self.GetPos(int((long long)s * self.GetVertexCount() / (kSample / 2)));
                double best = std::numeric_limits<double>::infinity();
                for (int f = 0; f < other.GetFaceCount(); ++f) {
                    const ZtTriangle& t = other.GetFaceVtx(f);
                    zttri::Feature feature;
                    const ZtPoint q = zttri::ClosestPointOnTriangle(p, other.GetPos(t[0]), other.GetPos(t[1]),
                                                                    other.GetPos(t[2]), feature);
                    best = std::min(best, q.SquaredDistanceToPoint(p));
                }
                sum += std::sqrt(best);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ContactMap_500k_BruteForceSample)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BitePair();
    MapPair();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const Pair& bite = BitePair();
    std::printf("\nFigures\n");
    std::printf("  bite, jaws of %d and %d faces, %d cases moved away by up to 3 mm and 5 degrees:\n",
                bite.upper.mesh.GetFaceCount(), bite.lower.mesh.GetFaceCount(), g_cases);
    std::printf("    mean distance of the lower vertices to their true places: %.4f mm (worst case %.4f mm)\n",
                g_meanError, g_worstError);
    std::printf("    deepest lower point inside the upper jaw afterwards: %.4f mm\n", g_deepest);
    recorder.PrintMs("BM_Bite_200k", "one bite", " (goal: under 200 ms CPU)");
    recorder.PrintRatio("BM_Bite_200k", "BM_Icp_200k", "bite / one point-to-plane ICP of the same points (goal: 1x)");
    std::printf("    the ICP took %d iterations on average\n", g_icpIterations);
    recorder.PrintRatio("BM_Bite_200k_WithSearchTree", "BM_Bite_200k",
                        "bite time: with making the upper search tree / the bite alone");
    const auto& t = recorder.times;
    if (recorder.Has("BM_ContactMap_500k_Ours") && recorder.Has("BM_ContactMap_500k_BruteForceSample") &&
        g_mapVertices > 0) {
        const double scale = double(g_mapVertices) / kSample;
        std::printf("  contact map, jaws of %d and %d faces (%d vertices):\n", MapPair().upper.mesh.GetFaceCount(),
                    MapPair().lower.mesh.GetFaceCount(), g_mapVertices);
        std::printf("  %-66s %7.1fx wall %7.1fx CPU\n", "time: brute-force nearest point (scaled from the sample) / ours",
                    t.at("BM_ContactMap_500k_BruteForceSample") * scale / t.at("BM_ContactMap_500k_Ours"),
                    recorder.cpu.at("BM_ContactMap_500k_BruteForceSample") * scale /
                        recorder.cpu.at("BM_ContactMap_500k_Ours"));
    }
    benchmark::Shutdown();
    return 0;
}
