// The mesh doctor's checks and the trimming page's plane cut, side by side
// with their peers in one run:
//   - every check together (intersections and overlaps, inverted normals,
//     non-manifold edges, holes, small shells), which finds every
//     intersecting pair, against CGAL's self_intersections, which finds them
//     all too; and the pairs alone against it; on the real scan and on
//     generated jaws of 100,000, 400,000, 1,000,000 and 1,600,000 triangles;
//   - every check against CGAL's does_self_intersect where that has to look
//     at the whole mesh: on the generated jaws, which have no defect (on the
//     real scan it stops at the first of its intersecting pairs);
//   - each count against CGAL's answer on the same mesh (self-intersecting
//     pairs, non-manifold edges, boundary loops, components);
//   - the repair of the real scan (its time, and the checks after it, ours
//     and CGAL's);
//   - a plane cut of the million-triangle jaw against reading the same jaw
//     from its STL file.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
// The generated jaws, each 4x the one before, and the 1M jaw of the plane cut.
const std::vector<int> kSizes = {100000, 400000, 1000000, 1600000};
const std::vector<std::string> kSizeNames = {"100k", "400k", "1M", "1.6M"};

fs::path g_dir;

fs::path RealScan() { return fs::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl"; }
// A generated jaw's STL file, written when first asked for (empty when it
// cannot be written).
fs::path JawStl(int triangles)
{
    const fs::path file = g_dir / ("u-" + std::to_string(triangles) + ".stl");
    if (fs::exists(file)) return file;
    jawgen::Options o;
    o.triangles = triangles;
    std::string error;
    if (!jawgen::WriteJaw(jawgen::Generate(true, o), g_dir, &error) ||
        !fs::copy_file(g_dir / "u.stl", file, fs::copy_options::overwrite_existing))
    {
        std::fprintf(stderr, "cannot write the generated jaw: %s\n", error.c_str());
        return {};
    }
    return file;
}
fs::path JawStl() { return JawStl(kTriangles); }

const ZtMesh& Real()
{
    static const ZtMesh mesh = [] {
        ZtMesh m;
        ztstl::Read(RealScan(), m);
        return m;
    }();
    return mesh;
}

// A generated jaw as read from its STL file (positions in floats, as a scan's).
const ZtMesh& Jaw(int triangles)
{
    static std::map<int, std::unique_ptr<ZtMesh>> jaws;
    auto& slot = jaws[triangles];
    if (!slot) {
        slot = std::make_unique<ZtMesh>();
        ztstl::Read(JawStl(triangles), *slot);
    }
    return *slot;
}
const ZtMesh& Jaw() { return Jaw(kTriangles); }

const CgalCheckPeer& PeerOf(const ZtMesh& mesh)
{
    static std::map<const ZtMesh*, std::unique_ptr<CgalCheckPeer>> peers;
    auto& p = peers[&mesh];
    if (!p) p = CgalCheckPeer::Make(mesh);
    return *p;
}

void Checks(benchmark::State& state, const ZtMesh& source)
{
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

void Pairs(benchmark::State& state, const ZtMesh& source)
{
    for (auto _ : state) benchmark::DoNotOptimize(ztgeom::FindSelfIntersections(source).pairs.size());
}

void CgalDoesSelfIntersect(benchmark::State& state, const ZtMesh& source)
{
    const CgalCheckPeer& peer = PeerOf(source);
    for (auto _ : state) benchmark::DoNotOptimize(peer.DoesSelfIntersect());
}

void CgalSelfIntersections(benchmark::State& state, const ZtMesh& source)
{
    const CgalCheckPeer& peer = PeerOf(source);
    for (auto _ : state) benchmark::DoNotOptimize(peer.SelfIntersectingPairs());
}

// The meshes by name: the real scan, then the generated jaws.
std::vector<std::pair<std::string, std::function<const ZtMesh&()>>> Meshes()
{
    std::vector<std::pair<std::string, std::function<const ZtMesh&()>>> v{{"Real", [] { return std::cref(Real()); }}};
    for (size_t i = 0; i < kSizes.size(); ++i) {
        const int n = kSizes[i];
        v.emplace_back("Jaw" + kSizeNames[i], [n] { return std::cref(Jaw(n)); });
    }
    return v;
}

void RegisterChecks()
{
    for (const auto& [name, mesh] : Meshes()) {
        auto reg = [&](const std::string& job, auto fn) {
            benchmark::RegisterBenchmark((job + "_" + name).c_str(), [fn, mesh = mesh](benchmark::State& s) {
                if (mesh().IsEmpty())
                    s.SkipWithError("no mesh");
                else
                    fn(s, mesh());
            })->Unit(benchmark::kMillisecond)->Apply(Timed);
        };
        reg("BM_Checks_Ours", Checks);
        reg("BM_Pairs_Ours", Pairs);
        reg("BM_SelfIntersections_CGAL", CgalSelfIntersections);
        if (name != "Real") reg("BM_DoesSelfIntersect_CGAL", CgalDoesSelfIntersect);
    }
}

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
BENCHMARK(BM_Repair_Real)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_ReadStl_Jaw1M(benchmark::State& state)
{
    for (auto _ : state)
    {
        ZtMesh m;
        if (!ztstl::Read(JawStl(), m).Ok()) state.SkipWithError("cannot read the jaw");
        benchmark::DoNotOptimize(m.GetFaceCount());
    }
}
BENCHMARK(BM_ReadStl_Jaw1M)->Unit(benchmark::kMillisecond)->Apply(Timed);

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
BENCHMARK(BM_PlaneCut_Jaw1M)->Unit(benchmark::kMillisecond)->Apply(Timed);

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
    if (!fs::exists(RealScan())) std::printf("(no real scan at %s)\n", RealScan().string().c_str());

    benchmark::Initialize(&argc, argv);
    RegisterChecks();
    Recorder recorder;
    recorder.RunBenchmarks([] {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    });

    std::printf("\nRatios (ours / peer in CPU time; below 1 is faster)\n");
    for (const auto& [name, mesh] : Meshes())
    {
        const std::string what = name == "Real" ? "real scan" : name.substr(3) + " jaw";
        recorder.PrintRatio("BM_Checks_Ours_" + name, "BM_SelfIntersections_CGAL_" + name,
                            "all checks / CGAL self_intersections (every pair), " + what, "at most 0.3x");
        recorder.PrintRatio("BM_Pairs_Ours_" + name, "BM_SelfIntersections_CGAL_" + name,
                            "intersecting pairs alone / CGAL self_intersections, " + what);
        if (name != "Real")
            recorder.PrintRatio("BM_Checks_Ours_" + name, "BM_DoesSelfIntersect_CGAL_" + name,
                                "all checks / CGAL does_self_intersect (no defect), " + what, "at most 0.3x");
    }
    recorder.PrintRatio("BM_PlaneCut_Jaw1M", "BM_ReadStl_Jaw1M", "plane cut / reading the STL file, 1M jaw");
    std::printf("\nGrowth with the jaw (CPU time)\n");
    recorder.PrintGrowth({"BM_Checks_Ours_Jaw100k", "BM_Checks_Ours_Jaw400k", "BM_Checks_Ours_Jaw1.6M"},
                         {"100k", "400k", "1.6M"}, "mesh checks, all of them");
    recorder.PrintGrowth({"BM_SelfIntersections_CGAL_Jaw100k", "BM_SelfIntersections_CGAL_Jaw400k",
                          "BM_SelfIntersections_CGAL_Jaw1.6M"},
                         {"100k", "400k", "1.6M"}, "CGAL self_intersections (the peer)");

    std::printf("\nCounts (ours against CGAL on the same mesh)\n");
    PrintCounts("real scan", Real());
    for (size_t i = 0; i < kSizes.size(); ++i) PrintCounts(("generated jaw " + kSizeNames[i]).c_str(), Jaw(kSizes[i]));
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
