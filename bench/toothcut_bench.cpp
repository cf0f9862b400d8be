// The crown-outline command on one tooth of a jaw of about 100,000
// triangles: the real upper-arch scan (when the shared data is there) and a
// generated upper jaw of the same size. The budget is 100 ms per tooth; the
// figures are printed as ratios to it at the end. Beside the command, the cut
// preview of the tooth reference page (the command, its outline smoothed and
// the reference points it proposes) on the same teeth, also as a ratio to the
// command alone.
//
// Cutting all teeth (the arch cut: the partition of the jaw's crowns, its
// lines, each crown cut out of the jaw), on the real scan (100,000
// triangles), on the real scan split in four (400,000) and split in four
// twice (1,600,000), the jaw's per-jaw data of the partition made anew in
// every round; beside it the set-up the reference page runs for the jaw when
// it opens (the parameter data: curvature, normals, the vertex tree; the
// picking tree; the crown partition's coarse graph), timed cold, as the page
// pays it: once, in a fresh process that has just made the jaw (the median
// of three). The goals: a cost that grows no faster than 4.4x for 4x the
// triangles, and "完成" (cutting all teeth) at 400,000 no more than 4 times
// the page's cold set-up; printed as one line at the end. The parameter data
// and the picking tree alone at the three sizes, with their growth (goal:
// at most 4.4x for 4x the triangles). The preview of one tooth (the
// partition of its neighbourhood and the points it proposes) against a
// 100 ms budget.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <filesystem>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

#include "AutoCutAllTeeth.h"
#include "CrownGraph.h"
#include "ZtParameterData.h"
#include "BenchRecorder.h"
#include "LabelledMeshes.h"
#include "TeethCutStuff.h"
#include "ZtMeshTree.h"
#include "ZtModel.h"
#include "JawGen.h"
#include "ToothCutAccuracy.h"
#include "ToothPreviewBuild.h"
#include "ToothSideGeometry.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"

#ifndef VARNELLO_SHARED_DATA
#define VARNELLO_SHARED_DATA ""
#endif

namespace {

constexpr double kBudgetSeconds = 0.100;

struct Case
{
    toothcut::LabelledJaw jaw;
    bool ok = false;
};

Case& RealScan()
{
    static Case c = [] {
        Case x;
        const std::filesystem::path dir = std::filesystem::path(VARNELLO_SHARED_DATA) / "real";
        std::string error;
        x.ok = toothcut::LoadLabelledJaw((dir / "upper_arch_a.stl").string(), (dir / "upper_arch_a.fdi").string(),
                                         x.jaw, error);
        if (x.ok) x.jaw.jaw->BuildTopology();
        return x;
    }();
    return c;
}

// A scan with every triangle split in four.
void Split(const Case& from, Case& x)
{
    if (!from.ok) return;
    ZtMesh fine;
    std::vector<int> labels;
    toothcut::SplitInFour(*from.jaw.jaw, from.jaw.labels, fine, labels);
    toothcut::MakeLabelledJaw(fine, labels, from.jaw.jaw->IsUp(), x.jaw);
    x.jaw.jaw->BuildTopology();
    x.ok = true;
}

// The real scan split in four `times` times (kept once made).
Case& SplitScan(int times = 1)
{
    static std::map<int, Case> cases;
    if (times <= 0) return RealScan();
    auto it = cases.find(times);
    if (it == cases.end()) {
        Case x;
        Split(SplitScan(times - 1), x);
        it = cases.emplace(times, std::move(x)).first;
    }
    return it->second;
}

Case& Generated()
{
    static Case c = [] {
        Case x;
        jawgen::Options opt;
        opt.triangles = 100000;
        jawgen::Jaw g = jawgen::Generate(true, opt);
        toothcut::MakeLabelledJaw(g.mesh, g.labels, true, x.jaw);
        x.jaw.jaw->BuildTopology();
        x.ok = true;
        return x;
    }();
    return c;
}

void RunTooth(benchmark::State& state, Case& c, int fdi)
{
    if (!c.ok) {
        state.SkipWithError("no scan");
        return;
    }
    std::unique_ptr<ZtToothRef> ref = toothcut::PlaceReference(c.jaw, fdi);
    ztgeom::ZtToothCutInfo frame;
    if (!ref || !ztseg::GetToothCutInfoByToothSide(*ref, frame)) {
        state.SkipWithError("no reference");
        return;
    }
    size_t outline = 0;
    for (auto _ : state) {
        ZtToothCutCommandV2 command(c.jaw.jaw.get(), frame.centre, frame.axis, frame.size, ref.get(), true);
        command.SetCutToothDeep(0.96);
        command.Execute();
        outline = command.GetResult().GetBorderVtx().size();
        benchmark::DoNotOptimize(outline);
    }
    state.counters["outline"] = double(outline);
}

// The page's build from the tooth side to the proposed points, on a copy of
// the reference as the page's worker has it: the partition of the tooth's
// neighbourhood among every tooth of the jaw clicked, the jaw's per-jaw data
// built before (as the page does when it opens).
void PreviewTooth(benchmark::State& state, Case& c, int fdi)
{
    if (!c.ok) {
        state.SkipWithError("no scan");
        return;
    }
    std::unique_ptr<ZtToothRef> ref = toothcut::PlaceReference(c.jaw, fdi);
    if (!ref) {
        state.SkipWithError("no reference");
        return;
    }
    ztseg::ArchPreview arch;
    arch.graph = ztseg::MakeCrownGraph(*c.jaw.jaw);
    for (int other : c.jaw.teeth) {
        std::unique_ptr<ZtToothRef> r = toothcut::PlaceReference(c.jaw, other);
        ztgeom::ZtToothCutInfo frame;
        if (!r || !ztseg::GetToothCutInfoByToothSide(*r, frame)) continue;
        const auto side = r->GetToothSide()->RefVertices().Items();
        if (other == fdi) arch.index = arch.teeth.size();
        arch.teeth.push_back({other, {side[0].id, side[1].id}, frame.axis});
    }
    bool proposed = false;
    for (auto _ : state) {
        ZtToothRef copy(*ref);
        ztseg::ToothPreview preview;
        ztseg::BuildToothPreview(copy, 0.96, preview, &arch);
        if (!preview.built) {
            state.SkipWithError("no preview");
            return;
        }
        proposed = preview.proposed;
        benchmark::DoNotOptimize(preview.line);
    }
    state.counters["proposed"] = proposed ? 1 : 0;
}

// Every tooth's reference placed as the technician clicks it on the
// occlusal view (the accuracy tool's label placement), with its mid vertex;
// then per iteration the extraction, the join and the cuts.
void CutAllTeeth(benchmark::State& state, Case& c)
{
    if (!c.ok) {
        state.SkipWithError("no scan");
        return;
    }
    ZtJaw& jaw = *c.jaw.jaw;
    ZtModel refs;  // the references' owner; the jaw stays the case's
    toothcut::Options options;
    options.placement = toothcut::Placement::Labels;
    for (int fdi : c.jaw.teeth) {
        auto ref = toothcut::PlaceReference(c.jaw, fdi, options);
        ztgeom::ZtToothCutInfo frame;
        if (!ref || !ztseg::GetToothCutInfoByToothSide(*ref, frame)) continue;
        int nearest = 0;
        for (int v = 0; v < jaw.GetVertexCount(); ++v)
            if (jaw.GetPos(v).SquaredDistanceToPoint(frame.centre) < jaw.GetPos(nearest).SquaredDistanceToPoint(frame.centre))
                nearest = v;
        ref->GetMidCurve()->AddRefVtx(jaw.GetVertex(nearest), true);
        refs.GetReferences().Add(std::move(ref));
    }
    // The jaw's search tree is there, as in the program once the technician
    // has clicked on the jaw (picking builds it), and its parameter data, as
    // the reference page computes them when it opens.
    ZtMeshTreeCache::GetInstance().GetTree(jaw);
    ZtJawParameters(jaw);
    int cut = 0;
    for (auto _ : state) {
        // (The cut makes the jaw's crown graph anew each time: it counts.)
        jaw.InitFace2ToothIndex();
        std::fill(jaw.GetFace2ToothIndex().begin(), jaw.GetFace2ToothIndex().end(), -1);
        AutoCutLineMap lines;
        AutoCutAllTeeth(lines, refs.GetReferences(), refs.GetSavedCutLines(), ZtToothCutCommandV2::kDefaultCutDepth);
        int nextId = 1000;
        cut = 0;
        for (auto& [id, line] : lines) {
            ZtToothRef* ref = refs.GetReferences().Get(id);
            if (!ref || !line || line->GetBorderVtx().size() < 3) continue;
            TeethCutStuff stuff(ref, &jaw, ZtVertex(), ZtVector(0, 0, 1));
            *stuff.GetCutLine() = *line;
            stuff.SetClosed(true);
            std::unique_ptr<ZtTooth> tooth = stuff.BuildToothFromCutLine().newTooth;
            if (!tooth) continue;
            tooth->SetID(nextId++);
            stuff.MarkFaces();
            ++cut;
        }
    }
    state.counters["cut"] = cut;
    ZtDropJawParameters(jaw);
}

// The parameter data the reference page computes for a jaw when it opens.
void ParameterData(benchmark::State& state, Case& c)
{
    if (!c.ok) {
        state.SkipWithError("no scan");
        return;
    }
    for (auto _ : state) {
        const ZtMeshParameters data(*c.jaw.jaw);
        benchmark::DoNotOptimize(data.GetMeanCurvature().data());
    }
}

// The jaw's picking tree as the cache builds it for a jaw it has none of.
void PickingTree(benchmark::State& state, Case& c)
{
    if (!c.ok) {
        state.SkipWithError("no scan");
        return;
    }
    ZtJaw& jaw = *c.jaw.jaw;
    for (auto _ : state) {
        ZtMeshTreeCache::GetInstance().Remove(&jaw);
        benchmark::DoNotOptimize(&ZtMeshTreeCache::GetInstance().GetTree(jaw));
    }
    ZtMeshTreeCache::GetInstance().Remove(&jaw);
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A fresh process: the real scan split in four, then the reference page's
// set-up of the jaw once, as the page's jaw worker runs it (the picking
// tree, the parameter data, the coarse graph): its wall and CPU seconds.
int ColdSetUpChild()
{
    Case& c = SplitScan(1);
    if (!c.ok) return 1;
    const ZtJaw& jaw = *c.jaw.jaw;
    const double w0 = WallSeconds(), c0 = CpuSeconds();
    ZtMeshTreeCache::GetInstance().GetTree(jaw);
    ZtJawParameters(jaw);
    ztseg::JawCrownGraph(jaw);
    const double w1 = WallSeconds(), c1 = CpuSeconds();
    std::printf("cold-setup %.6f %.6f\n", w1 - w0, c1 - c0);
    return 0;
}

// The median of three fresh processes; {-1, -1} when they failed.
std::pair<double, double> ColdSetUp(const char* self)
{
    std::vector<double> wall, cpu;
    for (int i = 0; i < 3; ++i) {
        const std::string command = std::string("'") + self + "' --cold-setup";
        FILE* p = popen(command.c_str(), "r");
        if (!p) continue;
        double w = -1, c = -1;
        const int got = std::fscanf(p, "cold-setup %lf %lf", &w, &c);
        if (pclose(p) == 0 && got == 2) {
            wall.push_back(w);
            cpu.push_back(c);
        }
    }
    if (wall.empty()) return {-1, -1};
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

void BM_AllTeethRealScan(benchmark::State& s) { CutAllTeeth(s, RealScan()); }
void BM_ParameterDataRealScan(benchmark::State& s) { ParameterData(s, RealScan()); }
void BM_ParameterDataSplitScan(benchmark::State& s) { ParameterData(s, SplitScan()); }
void BM_ParameterDataSplitScan16(benchmark::State& s) { ParameterData(s, SplitScan(2)); }
void BM_PickingTreeRealScan(benchmark::State& s) { PickingTree(s, RealScan()); }
void BM_PickingTreeSplitScan(benchmark::State& s) { PickingTree(s, SplitScan()); }
void BM_PickingTreeSplitScan16(benchmark::State& s) { PickingTree(s, SplitScan(2)); }
void BM_AllTeethSplitScan(benchmark::State& s) { CutAllTeeth(s, SplitScan()); }
void BM_AllTeethSplitScan16(benchmark::State& s) { CutAllTeeth(s, SplitScan(2)); }

void BM_RealScanIncisor11(benchmark::State& s) { RunTooth(s, RealScan(), 11); }
void BM_RealScanPreviewIncisor11(benchmark::State& s) { PreviewTooth(s, RealScan(), 11); }
void BM_RealScanPreviewMolar16(benchmark::State& s) { PreviewTooth(s, RealScan(), 16); }
void BM_RealScanMolar16(benchmark::State& s) { RunTooth(s, RealScan(), 16); }
void BM_GeneratedIncisor11(benchmark::State& s) { RunTooth(s, Generated(), 11); }
void BM_GeneratedMolar16(benchmark::State& s) { RunTooth(s, Generated(), 16); }

BENCHMARK(BM_RealScanIncisor11)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_RealScanMolar16)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_GeneratedIncisor11)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_GeneratedMolar16)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_RealScanPreviewIncisor11)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_RealScanPreviewMolar16)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_AllTeethRealScan)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_AllTeethSplitScan)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_AllTeethSplitScan16)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_ParameterDataRealScan)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_ParameterDataSplitScan)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_ParameterDataSplitScan16)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_PickingTreeRealScan)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_PickingTreeSplitScan)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_PickingTreeSplitScan16)->Unit(benchmark::kMillisecond)->Apply(Timed);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--cold-setup") return ColdSetUpChild();
    // Before the benchmarks make the scans of this process.
    const std::pair<double, double> cold = BenchRecorder::IsColdChild()
                                               ? std::pair<double, double>{-1, -1}
                                               : ColdSetUp(std::filesystem::canonical("/proc/self/exe").c_str());
    benchmark::Initialize(&argc, argv);
    BenchRecorder recorder;
    recorder.RunBenchmarks();
    std::printf("\nOne tooth's outline against the 100 ms budget (below 1 meets it):\n");
    for (const char* name : {"BM_RealScanIncisor11", "BM_RealScanMolar16", "BM_GeneratedIncisor11", "BM_GeneratedMolar16",
                             "BM_RealScanPreviewIncisor11", "BM_RealScanPreviewMolar16"})
        recorder.PrintBudget(name, kBudgetSeconds, name);
    std::printf("\nThe page's cut preview against the command alone, same tooth:\n");
    for (const auto& [preview, command] : {std::pair{"BM_RealScanPreviewIncisor11", "BM_RealScanIncisor11"},
                                           std::pair{"BM_RealScanPreviewMolar16", "BM_RealScanMolar16"}})
        recorder.PrintRatio(preview, command, (std::string(preview) + " / the command").c_str());
    std::printf("\nGrowth with the jaw (CPU time)\n");
    recorder.PrintGrowth({"BM_AllTeethRealScan", "BM_AllTeethSplitScan", "BM_AllTeethSplitScan16"},
                         {"100k", "400k", "1.6M"}, "cutting all teeth of the real scan, as given and split in four");
    recorder.PrintGrowth({"BM_ParameterDataRealScan", "BM_ParameterDataSplitScan", "BM_ParameterDataSplitScan16"},
                         {"100k", "400k", "1.6M"}, "the reference page's parameter data of the jaw");
    recorder.PrintGrowth({"BM_PickingTreeRealScan", "BM_PickingTreeSplitScan", "BM_PickingTreeSplitScan16"},
                         {"100k", "400k", "1.6M"}, "the jaw's picking tree");
    if (cold.first > 0)
        std::printf("\n  the reference page's cold set-up of the 400k jaw (picking tree, parameter data, coarse graph;\n"
                    "  median of three fresh processes): %.1f ms wall, %.1f ms CPU\n",
                    cold.first * 1e3, cold.second * 1e3);
    // The arch cut's growth is printed above; here "完成" against the set-up.
    const auto cut = [&](const char* kind, const std::map<std::string, double>& cpu) {
        if (cpu.count("BM_AllTeethSplitScan") && cold.second > 0)
            std::printf("  '完成' at 400k (%s) / the page's cold set-up at 400k: %.2fx CPU  (goal: at most 4.00)\n", kind,
                        cpu.at("BM_AllTeethSplitScan") / cold.second);
    };
    std::printf("\n");
    cut("warm", recorder.cpu);
    cut("cold, the first cut in a fresh process", recorder.coldCpu);
    benchmark::Shutdown();
    return 0;
}
