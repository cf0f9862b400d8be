// Simplification of generated jaws of 100,000, 400,000 and 1,600,000
// triangles to a quarter of their vertices: our operation (quadric edge
// collapse) against two peers on the same mesh in the same run:
//   - meshoptimizer's meshopt_simplify (quadric collapse onto existing
//     vertices), asked for a quarter of the faces with no error limit, on
//     the mesh already in its float and index arrays;
//   - CGAL's edge collapse with the Lindstrom-Turk cost and placement.
// After the timings, every result is measured against the jaw by CGAL's
// sampled symmetric Hausdorff distance, and its non-manifold edges are
// counted: the figures of quality beside the times. Ratios in CPU time.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <meshoptimizer.h>

#include "BenchRecorder.h"
#include "CgalSimplifyPeer.h"
#include "JawGen.h"
#include "ZtMeshSimplify.h"

namespace {

constexpr double kKeep = 0.25;
const std::vector<int> kSizes = {100000, 400000, 1600000};
const std::vector<std::string> kSizeNames = {"100k", "400k", "1.6M"};

const ZtMesh& Jaw(int triangles)
{
    static std::map<int, ZtMesh> jaws;
    auto it = jaws.find(triangles);
    if (it == jaws.end()) {
        jawgen::Options o;
        o.triangles = triangles;
        it = jaws.emplace(triangles, jawgen::Generate(true, o).mesh).first;
    }
    return it->second;
}

// The results by library and size.
std::map<std::string, std::optional<ZtMesh>> g_results;

void Ours(benchmark::State& state, int size, const std::string& key)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ZtMesh mesh = Jaw(size);
        state.ResumeTiming();
        ZtMeshSimplifyOptions options;
        options.keepRatio = kKeep;
        const ZtMeshSimplifyResult r = ZtMeshSimplify(mesh, options);
        if (!r.IsOk()) state.SkipWithError(r.log.c_str());
        state.PauseTiming();
        g_results[key] = std::move(mesh);
        state.ResumeTiming();
    }
}

void Cgal(benchmark::State& state, int size, const std::string& key)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto peer = CgalSimplifyPeer::Make(Jaw(size));
        if (!peer)
        {
            state.SkipWithError("the jaw is no Surface_mesh");
            break;
        }
        // The same target: a quarter of the vertices is about a quarter of the edges.
        state.ResumeTiming();
        peer->Simplify(kKeep);
        state.PauseTiming();
        g_results[key] = peer->Result();
        state.ResumeTiming();
    }
}

// The jaw as meshoptimizer takes it, made outside the timing.
struct FloatMesh
{
    std::vector<float> xyz;
    std::vector<unsigned> indices;
};

const FloatMesh& JawFloats(int size)
{
    static std::map<int, FloatMesh> meshes;
    auto it = meshes.find(size);
    if (it == meshes.end()) {
        FloatMesh f;
        for (const ZtPoint& p : Jaw(size).GetPositions())
            f.xyz.insert(f.xyz.end(), {float(p.x), float(p.y), float(p.z)});
        for (const ZtTriangle& t : Jaw(size).GetTriangles())
            f.indices.insert(f.indices.end(), {unsigned(t[0]), unsigned(t[1]), unsigned(t[2])});
        it = meshes.emplace(size, std::move(f)).first;
    }
    return it->second;
}

void Meshopt(benchmark::State& state, int size, const std::string& key)
{
    const FloatMesh& in = JawFloats(size);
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
    const ZtMesh& jaw = Jaw(size);
    std::vector<int> id(size_t(jaw.GetVertexCount()), -1);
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
                positions.push_back(jaw.GetPos(int(out[i + size_t(k)])));
            }
            t[size_t(k)] = v;
        }
        faces.push_back(t);
    }
    ZtMesh m;
    if (m.SetGeometry(std::move(positions), std::move(faces))) g_results[key] = std::move(m);
}

std::string Name(const char* who, size_t i) { return std::string("BM_Simplify_") + who + "_" + kSizeNames[i]; }

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (size_t i = 0; i < kSizes.size(); ++i)
    {
        const int size = kSizes[i];
        if (!BenchRecorder::IsColdChild()) {
            Jaw(size);
            JawFloats(size);
        }
        const std::string ours = Name("Ours", i), meshopt = Name("Meshoptimizer", i), cgal = Name("CgalLindstromTurk", i);
        benchmark::RegisterBenchmark(ours.c_str(), [size, ours](benchmark::State& s) { Ours(s, size, ours); })
            ->Unit(benchmark::kMillisecond)->Apply(Timed);
        benchmark::RegisterBenchmark(meshopt.c_str(), [size, meshopt](benchmark::State& s) { Meshopt(s, size, meshopt); })
            ->Unit(benchmark::kMillisecond)->Apply(Timed);
        benchmark::RegisterBenchmark(cgal.c_str(), [size, cgal](benchmark::State& s) { Cgal(s, size, cgal); })
            ->Unit(benchmark::kMillisecond)->Apply(Timed);
    }
    Recorder recorder;
    recorder.RunBenchmarks();
    constexpr int kSamples = 400000;
    std::printf("\nFigures (generated jaws simplified to %.0f %% of their vertices; ratios ours / peer in CPU time, "
                "below 1 is faster; quality: sampled Hausdorff distance to the jaw and non-manifold edges)\n",
                kKeep * 100);
    for (size_t i = 0; i < kSizes.size(); ++i)
    {
        const ZtMesh& jaw = Jaw(kSizes[i]);
        std::printf("  %s jaw: %d faces, %d vertices\n", kSizeNames[i].c_str(), jaw.GetFaceCount(), jaw.GetVertexCount());
        for (const char* who : {"Ours", "Meshoptimizer", "CgalLindstromTurk"})
        {
            const std::string key = Name(who, i);
            const auto& m = g_results[key];
            if (!m)
            {
                std::printf("    %-18s no result\n", who);
                continue;
            }
            const double h = SampledHausdorffDistance(jaw, *m, kSamples);
            std::printf("    %-18s %8.1f ms CPU %8d faces %4d non-manifold edges  Hausdorff %.4f mm\n", who,
                        recorder.Has(key) ? recorder.cpu.at(key) * 1e3 : -1.0, m->GetFaceCount(),
                        m->GetNonManifoldEdgeCount(), h);
        }
        recorder.PrintRatio(Name("Ours", i), Name("Meshoptimizer", i),
                            "    time, " + kSizeNames[i] + ": ours / meshoptimizer", "at most 0.7x, at no loss of accuracy");
        recorder.PrintRatio(Name("Ours", i), Name("CgalLindstromTurk", i),
                            "    time, " + kSizeNames[i] + ": ours / CGAL edge collapse");
    }
    std::printf("\nGrowth with the jaw (CPU time)\n");
    std::vector<std::string> ours, meshopt;
    for (size_t i = 0; i < kSizes.size(); ++i) ours.push_back(Name("Ours", i)), meshopt.push_back(Name("Meshoptimizer", i));
    recorder.PrintGrowth(ours, kSizeNames, "simplification, ours");
    recorder.PrintGrowth(meshopt, kSizeNames, "simplification, meshoptimizer (the peer)");
    benchmark::Shutdown();
    return 0;
}
