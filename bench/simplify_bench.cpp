// Simplification of a generated jaw of 1.6 million triangles to a quarter of
// its vertices: our operation (quadric edge collapse) against two peers on
// the same mesh in the same run:
//   - CGAL's edge collapse with the Lindstrom-Turk cost and placement;
//   - meshoptimizer's meshopt_simplify (quadric collapse onto existing
//     vertices), asked for a quarter of the faces with no error limit, on
//     the mesh already in its float and index arrays.
// After the timings, every result is measured against the scan by CGAL's
// sampled symmetric Hausdorff distance. Figures are printed as ratios at the
// end, in wall and in CPU time.
#include <cstdio>
#include <optional>
#include <vector>

#include <meshoptimizer.h>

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

std::optional<ZtMesh> g_ours, g_cgal, g_meshopt;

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
BENCHMARK(BM_Simplify_Ours)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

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
BENCHMARK(BM_Simplify_CgalLindstromTurk)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime();

// The jaw as meshoptimizer takes it, made outside the timing.
struct FloatMesh
{
    std::vector<float> xyz;
    std::vector<unsigned> indices;
};

const FloatMesh& JawFloats()
{
    static const FloatMesh m = [] {
        FloatMesh f;
        for (const ZtPoint& p : Jaw().GetPositions())
            f.xyz.insert(f.xyz.end(), {float(p.x), float(p.y), float(p.z)});
        for (const ZtTriangle& t : Jaw().GetTriangles())
            f.indices.insert(f.indices.end(), {unsigned(t[0]), unsigned(t[1]), unsigned(t[2])});
        return f;
    }();
    return m;
}

void BM_Simplify_Meshoptimizer(benchmark::State& state)
{
    const FloatMesh& in = JawFloats();
    std::vector<unsigned> out(in.indices.size());
    size_t n = 0;
    for (auto _ : state)
    {
        // A quarter of the vertices is about a quarter of the faces; no error limit.
        const size_t target = size_t(double(in.indices.size()) * kKeep) / 3 * 3;
        n = meshopt_simplify(out.data(), in.indices.data(), in.indices.size(), in.xyz.data(), in.xyz.size() / 3,
                             3 * sizeof(float), target, 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(n);
    }
    // The result as a mesh of the vertices it uses (positions as they were).
    std::vector<int> id(size_t(Jaw().GetVertexCount()), -1);
    std::vector<ZtPoint> positions;
    std::vector<ZtTriangle> faces;
    for (size_t i = 0; i + 2 < n; i += 3)
    {
        ZtTriangle t;
        for (int k = 0; k < 3; ++k)
        {
            int& v = id[out[i + size_t(k)]];
            if (v < 0)
            {
                v = int(positions.size());
                positions.push_back(Jaw().GetPos(int(out[i + size_t(k)])));
            }
            t[size_t(k)] = v;
        }
        faces.push_back(t);
    }
    ZtMesh m;
    if (m.SetGeometry(std::move(positions), std::move(faces))) g_meshopt = std::move(m);
}
BENCHMARK(BM_Simplify_Meshoptimizer)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Jaw();
    JawFloats();
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    std::printf("\nFigures (a %d-face generated jaw, %d vertices, simplified to %.0f %% of its vertices)\n",
                Jaw().GetFaceCount(), Jaw().GetVertexCount(), kKeep * 100);
    recorder.PrintRatio("BM_Simplify_CgalLindstromTurk", "BM_Simplify_Ours",
                        "time: CGAL edge collapse (Lindstrom-Turk) / ours");
    recorder.PrintRatio("BM_Simplify_Meshoptimizer", "BM_Simplify_Ours",
                        "time: meshoptimizer meshopt_simplify / ours (goal: at least 2x)");
    constexpr int kSamples = 400000;
    auto describe = [&](const char* who, const std::optional<ZtMesh>& m) -> double {
        if (!m)
        {
            std::printf("  %-12s no result\n", who);
            return -1;
        }
        const double h = SampledHausdorffDistance(Jaw(), *m, kSamples);
        std::printf("  %-12s %8d vertices %8d faces %4d non-manifold edges; Hausdorff distance to the scan (sampled) "
                    "%.4f mm\n",
                    who, m->GetVertexCount(), m->GetFaceCount(), m->GetNonManifoldEdgeCount(), h);
        return h;
    };
    const double ours = describe("ours", g_ours);
    const double cgal = describe("CGAL", g_cgal);
    const double meshopt = describe("meshopt", g_meshopt);
    if (ours >= 0 && cgal > 0) std::printf("  %-66s %7.2fx\n", "Hausdorff distance: ours / CGAL", ours / cgal);
    if (ours >= 0 && meshopt > 0)
        std::printf("  %-66s %7.2fx\n", "Hausdorff distance: ours / meshoptimizer", ours / meshopt);
    benchmark::Shutdown();
    return 0;
}
