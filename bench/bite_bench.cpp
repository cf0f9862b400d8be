// The automatic bite and the contact map on generated jaws in occlusion.
//
// Bite: a pair of about 200,000 triangles per jaw; the lower jaw is moved
// away from its place by known rigid transforms (turns of up to 5 degrees
// about its centre, shifts of up to 3 mm) and the bite brings it back. The
// figures are the mean distance of the lower jaw's vertices to their true
// places, over the cases and at worst, and the time of one bite (with and
// without making the upper jaw's search structure first).
//
// Contact map: a pair of about 500,000 triangles per jaw, our contact map
// (both jaws' vertices against the other's search tree) against a
// brute-force nearest-point search over every face of the other jaw, run on
// a sample of the vertices and scaled to all of them.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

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
        std::vector<ZtPoint> points;
        for (const ZtPoint& p : pair.lowerTeeth) points.push_back(away * p);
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
BENCHMARK(BM_Bite_200k)->Unit(benchmark::kMillisecond)->Iterations(int(std::size(kAway)));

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
BENCHMARK(BM_Bite_200k_WithSearchTree)->Unit(benchmark::kMillisecond)->Iterations(2);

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
BENCHMARK(BM_ContactMap_500k_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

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
BENCHMARK(BM_ContactMap_500k_BruteForceSample)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    recorder.PrintRatio("BM_Bite_200k_WithSearchTree", "BM_Bite_200k",
                        "bite time: with making the upper search tree / the bite alone");
    const auto& t = recorder.times;
    if (t.count("BM_ContactMap_500k_Ours") && t.count("BM_ContactMap_500k_BruteForceSample") && g_mapVertices > 0) {
        const double brute = t.at("BM_ContactMap_500k_BruteForceSample") * g_mapVertices / kSample;
        std::printf("  contact map, jaws of %d and %d faces (%d vertices):\n", MapPair().upper.mesh.GetFaceCount(),
                    MapPair().lower.mesh.GetFaceCount(), g_mapVertices);
        std::printf("  %-66s %7.1fx\n", "time: brute-force nearest point (scaled from the sample) / ours",
                    brute / t.at("BM_ContactMap_500k_Ours"));
    }
    benchmark::Shutdown();
    return 0;
}
