// The mesh doctor's checks and the trimming page's plane cut, side by side
// with their peers in one run:
//   - every check together (intersections and overlaps, inverted normals,
//     non-manifold edges, holes, small shells) against CGAL's
//     does_self_intersect alone, on the real scan and on a generated jaw of a
//     million triangles; and each count against CGAL's answer on the same
//     mesh (self-intersecting pairs, non-manifold edges, boundary loops,
//     components);
//   - the repair of the real scan (its time, and the checks after it, ours
//     and CGAL's);
//   - a plane cut of the million-triangle jaw against reading the same jaw
//     from its STL file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "CgalCheckPeer.h"
#include "JawGen.h"
#include "ZtMeshCheck.h"
#include "ZtMeshPlaneCut.h"
#include "ZtMeshRepair.h"
#include "ZtSelfIntersection.h"
#include "ZtStl.h"

#ifndef VARNELLO_SHARED_DATA
#define VARNELLO_SHARED_DATA ""
#endif

namespace {

namespace fs = std::filesystem;
constexpr int kTriangles = 1000000;

fs::path g_dir;

fs::path RealScan() { return fs::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl"; }
fs::path JawStl() { return g_dir / "u.stl"; }

const ZtMesh& Real()
{
    static const ZtMesh mesh = [] {
        ZtMesh m;
        ztstl::Read(RealScan(), m);
        return m;
    }();
    return mesh;
}

const ZtMesh& Jaw()
{
    static const ZtMesh mesh = [] {
        ZtMesh m;
        ztstl::Read(JawStl(), m);
        return m;
    }();
    return mesh;
}

const CgalCheckPeer& PeerOf(const ZtMesh& mesh)
{
    static std::unique_ptr<CgalCheckPeer> real, jaw;
    auto& p = &mesh == &Real() ? real : jaw;
    if (!p) p = CgalCheckPeer::Make(mesh);
    return *p;
}

void Checks(benchmark::State& state, const ZtMesh& source)
{
    if (source.IsEmpty())
    {
        state.SkipWithError("no mesh");
        return;
    }
    // A mesh as the page hands it over: freshly copied, no topology yet. The
    // copy is made and the last one freed outside the timing (CGAL's mesh is
    // built once, before its timing).
    auto m = std::make_unique<ZtMesh>();
    for (auto _ : state)
    {
        state.PauseTiming();
        m = std::make_unique<ZtMesh>();
        m->SetGeometry(source.GetPositions(), source.GetTriangles());
        state.ResumeTiming();
        const ZtMeshCheckResult r = ZtMeshCheck(*m);
        benchmark::DoNotOptimize(r.intersections);
    }
}

void CgalDoesSelfIntersect(benchmark::State& state, const ZtMesh& source)
{
    if (source.IsEmpty())
    {
        state.SkipWithError("no mesh");
        return;
    }
    const CgalCheckPeer& peer = PeerOf(source);
    for (auto _ : state) benchmark::DoNotOptimize(peer.DoesSelfIntersect());
}

void BM_Checks_Ours_Real(benchmark::State& s) { Checks(s, Real()); }
void BM_DoesSelfIntersect_CGAL_Real(benchmark::State& s) { CgalDoesSelfIntersect(s, Real()); }
void BM_Checks_Ours_Jaw1M(benchmark::State& s) { Checks(s, Jaw()); }
void BM_DoesSelfIntersect_CGAL_Jaw1M(benchmark::State& s) { CgalDoesSelfIntersect(s, Jaw()); }
BENCHMARK(BM_Checks_Ours_Real)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DoesSelfIntersect_CGAL_Real)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Checks_Ours_Jaw1M)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DoesSelfIntersect_CGAL_Jaw1M)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The intersection test alone, and CGAL's full list of pairs.
void BM_SelfIntersections_Ours_Jaw1M(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(ztgeom::FindSelfIntersections(Jaw()).pairs.size());
}
void BM_SelfIntersections_CGAL_Jaw1M(benchmark::State& state)
{
    const CgalCheckPeer& peer = PeerOf(Jaw());
    for (auto _ : state) benchmark::DoNotOptimize(peer.SelfIntersectingPairs());
}
BENCHMARK(BM_SelfIntersections_Ours_Jaw1M)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SelfIntersections_CGAL_Jaw1M)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Repair_Real(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        ZtMesh m = Real();
        state.ResumeTiming();
        benchmark::DoNotOptimize(ZtMeshRepair(m, {}).status);
    }
}
BENCHMARK(BM_Repair_Real)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ReadStl_Jaw1M(benchmark::State& state)
{
    for (auto _ : state)
    {
        ZtMesh m;
        if (!ztstl::Read(JawStl(), m).Ok()) state.SkipWithError("cannot read the jaw");
        benchmark::DoNotOptimize(m.GetFaceCount());
    }
}
BENCHMARK(BM_ReadStl_Jaw1M)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Across the crowns, half way up the jaw: the cut every crown crosses.
void BM_PlaneCut_Jaw1M(benchmark::State& state)
{
    const ZtBBox box = Jaw().GetBBox();
    ZtMeshPlaneCutOptions o;
    o.point = box.Center();
    o.normal = ZtVector(0, 0, 1);
    for (auto _ : state)
    {
        state.PauseTiming();
        ZtMesh m = Jaw();
        state.ResumeTiming();
        const ZtMeshPlaneCutResult r = ZtMeshCutByPlane(m, o);
        benchmark::DoNotOptimize(r.facesKept);
        state.counters["cut"] = r.facesCut;
    }
}
BENCHMARK(BM_PlaneCut_Jaw1M)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void PrintCounts(const char* name, const ZtMesh& mesh)
{
    if (mesh.IsEmpty())
    {
        std::printf("  %s: no mesh\n", name);
        return;
    }
    const CgalCheckPeer& peer = PeerOf(mesh);
    // Pairs and loops are compared on the faces CGAL's mesh could take.
    std::vector<int> map;
    const auto same = mesh.CreateSubMesh(peer.AcceptedFaces(), map);
    const ztgeom::ZtSelfIntersections si = ztgeom::FindSelfIntersections(*same);
    const int loops = ZtCountBoundaryLoops(*same);
    std::vector<int> all(size_t(same->GetFaceCount()));
    for (int f = 0; f < same->GetFaceCount(); ++f) all[size_t(f)] = f;
    std::vector<std::vector<int>> groups;
    same->GroupByFace(all, groups);
    const ZtMeshCheckResult whole = ZtMeshCheck(mesh);
    std::printf("  %s: %d faces (%zu taken by CGAL's Surface_mesh)\n", name, mesh.GetFaceCount(),
                peer.AcceptedFaces().size());
    std::printf("    %-40s %10s %10s\n", "count", "ours", "CGAL");
    std::printf("    %-40s %10zu %10zu\n", "self-intersecting pairs (and flat faces)",
                si.pairs.size() + si.degenerate.size(), peer.SelfIntersectingPairs());
    std::printf("    %-40s %10d %10zu\n", "non-manifold edges (whole mesh)", mesh.GetNonManifoldEdgeCount(),
                CgalCheckPeer::NonManifoldEdges(mesh));
    std::printf("    %-40s %10d %10zu\n", "boundary loops", loops, peer.BoundaryCycles());
    std::printf("    %-40s %10zu %10zu\n", "components", groups.size(), peer.Components());
    std::printf("    the page's counts on the whole mesh: %s\n", whole.log.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    g_dir = fs::temp_directory_path() / ("varnello-doctor-bench-" + std::to_string(::getpid()));
    fs::create_directories(g_dir);
    jawgen::Options o;
    o.triangles = kTriangles;
    std::string error;
    if (!jawgen::WriteJaw(jawgen::Generate(true, o), g_dir, &error))
    {
        std::fprintf(stderr, "cannot write the generated jaw: %s\n", error.c_str());
        return 1;
    }
    if (!fs::exists(RealScan())) std::printf("(no real scan at %s)\n", RealScan().string().c_str());

    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    std::printf("\nRatios (ours / peer; below 1 is faster):\n");
    recorder.PrintRatio("BM_Checks_Ours_Real", "BM_DoesSelfIntersect_CGAL_Real",
                        "all checks / CGAL does_self_intersect, real scan");
    recorder.PrintRatio("BM_Checks_Ours_Jaw1M", "BM_DoesSelfIntersect_CGAL_Jaw1M",
                        "all checks / CGAL does_self_intersect, 1M jaw");
    recorder.PrintRatio("BM_SelfIntersections_Ours_Jaw1M", "BM_SelfIntersections_CGAL_Jaw1M",
                        "all intersecting pairs / CGAL self_intersections, 1M jaw");
    recorder.PrintRatio("BM_PlaneCut_Jaw1M", "BM_ReadStl_Jaw1M", "plane cut / reading the STL file, 1M jaw");

    std::printf("\nCounts (ours against CGAL on the same mesh):\n");
    PrintCounts("real scan", Real());
    PrintCounts("generated jaw", Jaw());
    {
        ZtMesh m = Real();
        const ZtMeshRepairResult r = ZtMeshRepair(m, {});
        std::printf("\nRepair of the real scan: %s\n  after: %s\n", r.log.c_str(), ZtMeshCheck(m).log.c_str());
        // CGAL's view of the repaired scan: every face taken by its
        // Surface_mesh (manifold, one orientation), nothing meeting, one part;
        // the holes stay.
        const auto peer = CgalCheckPeer::Make(m);
        std::printf("  CGAL on the repaired scan: %zu of %d faces taken, does_self_intersect %s, %zu non-manifold "
                    "edges, %zu components, %zu boundary loops\n",
                    peer->AcceptedFaces().size(), m.GetFaceCount(), peer->DoesSelfIntersect() ? "yes" : "no",
                    CgalCheckPeer::NonManifoldEdges(m), peer->Components(), peer->BoundaryCycles());
    }
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
