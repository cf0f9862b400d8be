// Simplification of a generated jaw of 1.6 million triangles to a quarter of
// its vertices: our operation (meshoptimizer's quadric simplifier with the
// clean-up of folded faces) against CGAL's edge collapse with the
// Lindstrom-Turk cost and placement, on the same mesh in the same run. After
// the timings, both results are measured against the scan by CGAL's sampled
// symmetric Hausdorff distance. Figures are printed as ratios at the end.
#include <cstdio>
#include <optional>

#include "BenchRecorder.h"
#include "CgalSimplifyPeer.h"
#include "JawGen.h"
#include "ZtMeshSimplify.h"

namespace {

constexpr int kTriangles = 1600000;
constexpr double kKeep = 0.25;

const ZtMesh& Jaw()
{
    static const ZtMesh jaw = [] {
        jawgen::Options o;
        o.triangles = kTriangles;
        return jawgen::Generate(true, o).mesh;
    }();
    return jaw;
}

std::optional<ZtMesh> g_ours, g_cgal;

void BM_Simplify_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ZtMesh mesh = Jaw();
        state.ResumeTiming();
        const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, {kKeep});
        if (!r.IsOk()) state.SkipWithError(r.log.c_str());
        state.PauseTiming();
        g_ours = std::move(mesh);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Simplify_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Simplify_CgalLindstromTurk(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto peer = CgalSimplifyPeer::Make(Jaw());
        if (!peer)
        {
            state.SkipWithError("the jaw is no Surface_mesh");
            break;
        }
        // The same target: a quarter of the vertices is about a quarter of the edges.
        state.ResumeTiming();
        peer->Simplify(kKeep);
        state.PauseTiming();
        g_cgal = peer->Result();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Simplify_CgalLindstromTurk)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Jaw();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("\nFigures (a %d-face generated jaw, %d vertices, simplified to %.0f %% of its vertices)\n",
                Jaw().GetFaceCount(), Jaw().GetVertexCount(), kKeep * 100);
    recorder.PrintRatio("BM_Simplify_CgalLindstromTurk", "BM_Simplify_Ours",
                        "time: CGAL edge collapse (Lindstrom-Turk) / ours");
    if (g_ours && g_cgal)
    {
        constexpr int kSamples = 400000;
        const double ours = SampledHausdorffDistance(Jaw(), *g_ours, kSamples);
        const double cgal = SampledHausdorffDistance(Jaw(), *g_cgal, kSamples);
        std::printf("  ours: %d vertices, %d faces, %d non-manifold edges; CGAL: %d vertices, %d faces, %d\n",
                    g_ours->GetVertexCount(), g_ours->GetFaceCount(), g_ours->GetNonManifoldEdgeCount(),
                    g_cgal->GetVertexCount(), g_cgal->GetFaceCount(), g_cgal->GetNonManifoldEdgeCount());
        std::printf("  symmetric Hausdorff distance to the scan (sampled): ours %.4f mm, CGAL %.4f mm\n", ours, cgal);
        if (cgal > 0) std::printf("  %-66s %7.2fx\n", "Hausdorff distance: ours / CGAL", ours / cgal);
    }
    benchmark::Shutdown();
    return 0;
}
