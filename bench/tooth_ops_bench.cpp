// The tooth operations of the finishing pages on a generated upper jaw of
// 500,000 triangles (14 crowns cut by their labels): repairing the adjacent
// regions of all neighbours, growing the roots of all 14 teeth, merging the
// standard roots onto them instead (against growing the roots, in the same
// run), building the gum under them, and re-solving the gum after a change
// of the base height (the page's preview step: its goal is well under 50 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "BenchRecorder.h"
#include "RootGen.h"

#include "ToothFixtures.h"
#include "ZtAdjacentRegion.h"
#include "ZtCreateGum.h"
#include "ZtStdRoot.h"
#include "ZtStdRootMerge.h"
#include "ZtToothCoord.h"
#include "ZtVirtualRoot.h"

namespace {

constexpr int kTriangles = 500000;

// The teeth of the jaw as they come from the cut, repaired or also rooted.
struct Teeth
{
    ZtModel model;
    std::vector<ZtTooth*> list;
    explicit Teeth(bool repaired, bool rooted)
    {
        fixtures::AddLabelledTeeth(model, fixtures::SharedJaw(true, kTriangles));
        list = model.GetTeeth();
        if (repaired) ZtCreateAdjacentRegionCommand::TeethsRepair(&model, 6.0);
        for (ZtTooth* t : list) ZtToothCoord(t, &model).Execute();
        if (rooted)
            for (ZtTooth* t : list) ZtVirtualRootCommand(t, {}, 8.0, 0.5).Execute();
    }
};

void BM_RepairAdjacentRegions(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Teeth teeth(false, false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ZtCreateAdjacentRegionCommand::TeethsRepair(&teeth.model, 6.0));
    }
}

void BM_GrowRootsOf14Teeth(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Teeth teeth(true, false);
        state.ResumeTiming();
        for (ZtTooth* t : teeth.list) benchmark::DoNotOptimize(ZtVirtualRootCommand(t, {}, 8.0, 0.5).Execute());
    }
}

void BM_MergeStandardRootsOf14Teeth(benchmark::State& state)
{
    std::map<std::pair<bool, int>, std::shared_ptr<const ZtStdRoot>> roots;
    for (ZtStdRoot& r : rootgen::BuildAll()) roots[{r.upper, r.position}] = std::make_shared<const ZtStdRoot>(std::move(r));
    int merged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Teeth teeth(true, false);
        state.ResumeTiming();
        for (ZtTooth* t : teeth.list) {
            ZtStdRootMergeCommand merge(t, roots[{true, ztstdroot::StdRootPosition(t->GetFDI())}]);
            merged += merge.Execute();
        }
    }
    state.counters["merged"] = benchmark::Counter(merged, benchmark::Counter::kAvgIterations);
}

void BM_GenerateGumOf14Teeth(benchmark::State& state)
{
    Teeth teeth(true, true);
    for (auto _ : state) {
        ZtCreateGumCommand cmd(ZtFrame(), teeth.list);
        cmd.SetGumParam(8.0, 1.0);
        benchmark::DoNotOptimize(cmd.Execute());
    }
}

void BM_GumReSolveAfterAHeightChange(benchmark::State& state)
{
    Teeth teeth(true, true);
    ZtCreateGumOptions o;
    o.jawFrame = ZtFrame(ZtPoint(), ZtVector(1, 0, 0), ZtVector(0, 1, 0));
    for (ZtTooth* t : teeth.list) {
        std::vector<ZtPoint> pts;
        for (int v : t->GetToothBorder()) pts.push_back(t->GetPos(v));
        o.borders.push_back(pts);
    }
    ZtGumPrecompute pre;
    ZtPrecomputeGum(o, pre);
    ZtMesh gum;
    double height = 5.0;
    for (auto _ : state) {
        height = height > 15 ? 5.0 : height + 0.1;
        benchmark::DoNotOptimize(ZtSolveGum(pre, height, 1.0, gum).IsOk());
    }
}

}  // namespace

BENCHMARK(BM_RepairAdjacentRegions)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_GrowRootsOf14Teeth)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_MergeStandardRootsOf14Teeth)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_GenerateGumOf14Teeth)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_GumReSolveAfterAHeightChange)->Unit(benchmark::kMillisecond)->Apply(Timed);
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    recorder.RunBenchmarks();
    std::printf("\nRatios (same run):\n");
    recorder.PrintRatio("BM_MergeStandardRootsOf14Teeth", "BM_GrowRootsOf14Teeth",
                        "standard roots merged / virtual roots grown, 14 teeth, 500k jaw");
    return 0;
}
