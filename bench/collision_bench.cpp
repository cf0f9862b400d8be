// Collision benchmarks on a generated case of about 500,000 triangles per
// jaw, fourteen cut teeth in each:
// - one pair of neighbouring teeth (about 20,000 triangles each) measured as
//   cut (touching), pushed 0.3 mm into each other and pulled 0.3 mm apart,
//   against CGAL's AABB-tree distance on the same pair (side by side: every
//   vertex of each tooth against the other's tree, both ways);
// - the collision state of the whole case (neighbouring and opposing pairs)
//   after one tooth moved, and from nothing.
// Figures are printed as ratios at the end.
#include <cmath>
#include <cstdio>
#include <iostream>

#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "CgalAabbPeer.h"
#include "JawCase.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtModel.h"
#include "ZtMeshTree.h"
#include "ZtOBBTreeMgr.h"

namespace {

constexpr int kTriangles = 500000;
constexpr double kShift = 0.3;

struct Fixture
{
    ZtModel model;
    ZtTooth* a = nullptr;  // moved
    ZtTooth* b = nullptr;
    ZtVector towards;      // unit, from a to b
    std::unique_ptr<ZtTriangleTree> treeA, treeB;
    std::unique_ptr<CgalAabbPeer> peerA, peerB;
};

Fixture& Case()
{
    static Fixture* f = [] {
        auto* x = new Fixture;
        jawgen::CaseOptions o;
        o.jaw.triangles = kTriangles;
        o.withReferences = false;
        o.withGum = false;
        jawgen::BuildCase(x->model, o);
        x->a = x->model.GetTooth(16);
        x->b = x->model.GetTooth(17);
        x->towards = x->b->GetBBox().Center() - x->a->GetBBox().Center();
        x->towards.Normalize();
        for (ZtTooth* t : x->model.GetTeeth()) t->BuildTopology();
        x->treeA = std::make_unique<ZtTriangleTree>(*x->a);
        x->treeB = std::make_unique<ZtTriangleTree>(*x->b);
        x->peerA = CgalAabbPeer::Make(*x->a);
        x->peerB = CgalAabbPeer::Make(*x->b);
        return x;
    }();
    return *f;
}

ZtMatrix Place(double along) { return ZtMatrix::s_GetTranslationMatrix(Case().towards * along); }

void PairOurs(benchmark::State& state, double along)
{
    Fixture& f = Case();
    const ZtMatrix place = Place(along);
    ZtMeshPairResult r;
    for (auto _ : state) {
        r = ZtMeasureMeshPair(*f.a, *f.treeA, place, *f.b, *f.treeB, ZtMatrix());
        benchmark::DoNotOptimize(r.value);
    }
    state.counters["value_mm"] = r.value;
    state.counters["collision"] = r.kind == ZtContactKind::Collision;
    state.counters["triangle_pairs"] = r.trianglePairs;
    state.counters["point_queries"] = r.pointQueries;
}

void PairCgal(benchmark::State& state, double along)
{
    Fixture& f = Case();
    const ZtMatrix place = Place(along), back = place.Inverted();
    std::vector<ZtPoint> ptsA, ptsB;
    for (const ZtPoint& p : f.a->GetPositions()) ptsA.push_back(place * p);
    for (const ZtPoint& p : f.b->GetPositions()) ptsB.push_back(back * p);
    double d = 0;
    for (auto _ : state) {
        d = std::min(f.peerB->MinDistance(ptsA), f.peerA->MinDistance(ptsB));
        benchmark::DoNotOptimize(d);
    }
    state.counters["distance_mm"] = d;
}

void BM_PairTouching_Ours(benchmark::State& s) { PairOurs(s, 0); }
void BM_PairTouching_CgalAabbDistance(benchmark::State& s) { PairCgal(s, 0); }
void BM_PairApart_Ours(benchmark::State& s) { PairOurs(s, -kShift); }
void BM_PairApart_CgalAabbDistance(benchmark::State& s) { PairCgal(s, -kShift); }
void BM_PairInto_Ours(benchmark::State& s) { PairOurs(s, kShift); }
void BM_PairInto_CgalAabbDistance(benchmark::State& s) { PairCgal(s, kShift); }
BENCHMARK(BM_PairTouching_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PairTouching_CgalAabbDistance)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PairApart_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PairApart_CgalAabbDistance)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PairInto_Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PairInto_CgalAabbDistance)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The whole case after one tooth moved a little (back and forth): its tree
// is brought up to date and its pairs measured; the other pairs are kept.
void BM_CaseAfterOneToothMoved(benchmark::State& state)
{
    Fixture& f = Case();
    ZtCollisionDetectMgr& mgr = ZtCollisionDetectMgr::GetInstance();
    mgr.SetModel(&f.model);
    std::vector<ZtGapInfo*> out;
    mgr.GetStepResult(0, true, true, out);
    double step = 0.02;
    for (auto _ : state) {
        f.a->Transform(ZtMatrix::s_GetTranslationMatrix(f.towards * step));
        step = -step;
        mgr.GetStepResult(0, true, true, out);
    }
    state.counters["measured_pairs"] = mgr.GetLastMeasuredPairs();
    state.counters["kept_pairs"] = mgr.GetLastReusedPairs();
    state.counters["results"] = double(out.size());
}
BENCHMARK(BM_CaseAfterOneToothMoved)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The whole case from nothing: every tree built, every pair measured.
void BM_CaseFromNothing(benchmark::State& state)
{
    Fixture& f = Case();
    std::vector<ZtGapInfo*> out;
    int measured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZtMeshTreeCache::ResetInstance();
        ZtOBBTreeMgr::ResetInstance();
        ZtCollisionDetectMgr::ResetInstance();
        state.ResumeTiming();
        ZtCollisionDetectMgr& mgr = ZtCollisionDetectMgr::GetInstance();
        mgr.SetModel(&f.model);
        mgr.GetStepResult(0, true, true, out);
        measured = mgr.GetLastMeasuredPairs();
    }
    state.counters["measured_pairs"] = measured;
    state.counters["results"] = double(out.size());
}
BENCHMARK(BM_CaseFromNothing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Fixture& f = Case();
    int jawTriangles = 0;
    for (ZtJaw* j : f.model.GetJaws()) jawTriangles = std::max(jawTriangles, j->GetFaceCount());
    std::cout << "Generated case: " << jawTriangles << " triangles per jaw, " << f.model.GetTeeth().size()
              << " teeth; the pair: tooth 16 (" << f.a->GetFaceCount() << " triangles) and tooth 17 ("
              << f.b->GetFaceCount() << " triangles)\n";
    // Apart, both measure the same distance, or the comparison means nothing.
    {
        const ZtMatrix place = Place(-kShift);
        const ZtMeshPairResult ours = ZtMeasureMeshPair(*f.a, *f.treeA, place, *f.b, *f.treeB, ZtMatrix());
        std::vector<ZtPoint> ptsA, ptsB;
        for (const ZtPoint& p : f.a->GetPositions()) ptsA.push_back(place * p);
        for (const ZtPoint& p : f.b->GetPositions()) ptsB.push_back(place.Inverted() * p);
        const double theirs = std::min(f.peerB->MinDistance(ptsA), f.peerA->MinDistance(ptsB));
        std::cout << "Apart by " << kShift << " mm: gap " << ours.value << " mm (CGAL, vertices to surface: " << theirs
                  << " mm)\n";
        if (ours.kind != ZtContactKind::Gap || ours.value > theirs + 1e-9) {
            std::cerr << "collision_bench: the gap is not the surfaces' distance\n";
            return 1;
        }
    }

    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    std::printf("\nFigures (ratios of times, wall and CPU; two neighbouring teeth of about 20,000 triangles each)\n");
    auto ratio = [&](const char* a, const char* b, const char* what) { recorder.PrintRatio(a, b, what); };
    auto budget = [&](const char* a, double seconds, const char* what) { recorder.PrintBudget(a, seconds, what); };
    ratio("BM_PairTouching_CgalAabbDistance", "BM_PairTouching_Ours", "touching pair: CGAL AABB distance / ours");
    ratio("BM_PairApart_CgalAabbDistance", "BM_PairApart_Ours", "pair 0.3 mm apart: CGAL AABB distance / ours");
    ratio("BM_PairInto_CgalAabbDistance", "BM_PairInto_Ours", "pair 0.3 mm into each other: CGAL AABB distance / ours");
    budget("BM_PairTouching_Ours", 0.005, "touching pair, ours / 5 ms");
    budget("BM_PairApart_Ours", 0.005, "pair apart, ours / 5 ms");
    budget("BM_PairInto_Ours", 0.005, "pair into each other, ours / 5 ms");
    ratio("BM_CaseFromNothing", "BM_CaseAfterOneToothMoved", "whole case: from nothing / after one tooth moved");
    recorder.PrintMs("BM_CaseAfterOneToothMoved", "whole case after one tooth moved");
    return 0;
}
