// Collision benchmarks on generated cases of 100,000, 400,000 and 1,600,000
// triangles per jaw, fourteen cut teeth in each, side by side with FCL
// (BVH-to-BVH queries on the same meshes) in one run:
// - one pair of neighbouring teeth (16 and 17) pulled 0.3 mm apart: our gap
//   against FCL's distance (the same figure, checked before the timings);
// - the same pair pushed 0.3 mm into each other: our penetration depth with
//   the contact faces against FCL's contact query, which lists the touching
//   triangle pairs and gives no depth;
// - the collision state of the whole case from nothing (every tree built,
//   every neighbouring and opposing pair measured) and after one tooth moved;
// - the search tree of a jaw: built on the machine's threads and on one,
//   against CGAL's AABB tree of the same triangles.
// Figures are printed at the end: ratios in CPU time and how each job grows
// with the jaw (4x the triangles from size to size).
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "CgalAabbPeer.h"
#include "FclPeer.h"
#include "JawCase.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtMeshTree.h"
#include "ZtModel.h"
#include "ZtOBBTreeMgr.h"

namespace {

constexpr double kShift = 0.3;
const std::vector<int> kSizes = {100000, 400000, 1600000};
const std::vector<std::string> kSizeNames = {"100k", "400k", "1.6M"};

struct Fixture
{
    ZtModel model;
    ZtTooth* a = nullptr;  // moved
    ZtTooth* b = nullptr;
    ZtVector towards;      // unit, from a to b
    std::unique_ptr<ZtTriangleTree> treeA, treeB;
    std::unique_ptr<FclPeer> fclA, fclB;
};

Fixture& Case(int triangles)
{
    static std::map<int, std::unique_ptr<Fixture>> cases;
    auto& slot = cases[triangles];
    if (!slot) {
        slot = std::make_unique<Fixture>();
        Fixture& x = *slot;
        jawgen::CaseOptions o;
        o.jaw.triangles = triangles;
        o.withReferences = false;
        o.withGum = false;
        jawgen::BuildCase(x.model, o);
        x.a = x.model.GetTooth(16);
        x.b = x.model.GetTooth(17);
        x.towards = x.b->GetBBox().Center() - x.a->GetBBox().Center();
        x.towards.Normalize();
        for (ZtTooth* t : x.model.GetTeeth()) t->BuildTopology();
        x.treeA = std::make_unique<ZtTriangleTree>(*x.a);
        x.treeB = std::make_unique<ZtTriangleTree>(*x.b);
        x.fclA = FclPeer::Make(*x.a);
        x.fclB = FclPeer::Make(*x.b);
    }
    return *slot;
}

ZtMatrix Place(const Fixture& f, double along) { return ZtMatrix::s_GetTranslationMatrix(f.towards * along); }

void PairOurs(benchmark::State& state, int size, double along)
{
    Fixture& f = Case(size);
    const ZtMatrix place = Place(f, along);
    ZtMeshPairResult r;
    for (auto _ : state) {
        r = ZtMeasureMeshPair(*f.a, *f.treeA, place, *f.b, *f.treeB, ZtMatrix());
        benchmark::DoNotOptimize(r.value);
    }
    state.counters["value_mm"] = r.value;
    state.counters["contact_faces"] = double(r.faces[0].size() + r.faces[1].size());
}

void PairFclDistance(benchmark::State& state, int size, double along)
{
    Fixture& f = Case(size);
    const ZtMatrix place = Place(f, along);
    double d = 0;
    for (auto _ : state) benchmark::DoNotOptimize(d = f.fclA->Distance(place, *f.fclB));
    state.counters["distance_mm"] = d;
}

void PairFclContacts(benchmark::State& state, int size, double along)
{
    Fixture& f = Case(size);
    const ZtMatrix place = Place(f, along);
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(n = f.fclA->ContactPairs(place, *f.fclB));
    state.counters["triangle_pairs"] = double(n);
}

// The whole case after one tooth moved a little (back and forth): its tree
// is brought up to date and its pairs measured; the other pairs are kept.
void CaseAfterOneToothMoved(benchmark::State& state, int size)
{
    Fixture& f = Case(size);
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
}

// The whole case from nothing: every tree built, every pair measured.
void CaseFromNothing(benchmark::State& state, int size)
{
    Fixture& f = Case(size);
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

const ZtMesh& JawOf(int size) { return *Case(size).model.GetJaw(true); }

void TreeBuild(benchmark::State& state, int size, int threads)
{
    const ZtMesh& jaw = JawOf(size);
    for (auto _ : state) {
        ZtTriangleTree tree;
        tree.Build(jaw, threads);
        benchmark::DoNotOptimize(tree.GetNodeCount());
    }
}

void TreeBuildCgal(benchmark::State& state, int size)
{
    const ZtMesh& jaw = JawOf(size);
    for (auto _ : state) benchmark::DoNotOptimize(CgalAabbPeer::Make(jaw));
}

std::string Name(const char* job, size_t i) { return std::string(job) + "_" + kSizeNames[i]; }

// Prints the case of one size and checks that ours and FCL measure the same
// gap, or the comparison means nothing.
bool ShowCase(size_t i)
{
    Fixture& f = Case(kSizes[i]);
    // Apart, both measure the same distance, or the comparison means nothing.
    const ZtMeshPairResult ours = ZtMeasureMeshPair(*f.a, *f.treeA, Place(f, -kShift), *f.b, *f.treeB, ZtMatrix());
    const double fcl = f.fclA->Distance(Place(f, -kShift), *f.fclB);
    const ZtMeshPairResult into = ZtMeasureMeshPair(*f.a, *f.treeA, Place(f, kShift), *f.b, *f.treeB, ZtMatrix());
    std::printf("Case of %s triangles per jaw (upper jaw %d), %zu teeth; the pair 16 (%d triangles) and 17 (%d): "
                "%.1f mm apart: gap %.6f mm, FCL %.6f mm; %.1f mm into each other: depth %.4f mm, %zu + %zu contact "
                "faces, FCL %zu touching triangle pairs\n",
                kSizeNames[i].c_str(), f.model.GetJaw(true)->GetFaceCount(), f.model.GetTeeth().size(),
                f.a->GetFaceCount(), f.b->GetFaceCount(), kShift, ours.value, fcl, kShift, into.value,
                into.faces[0].size(), into.faces[1].size(), f.fclA->ContactPairs(Place(f, kShift), *f.fclB));
    if (ours.kind != ZtContactKind::Gap || std::fabs(ours.value - fcl) > 1e-6) {
        std::cerr << "collision_bench: the gap is not FCL's distance\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (size_t i = 0; i < kSizes.size(); ++i) {
        // (A fresh process that times one benchmark cold makes only its own case.)
        if (!BenchRecorder::IsColdChild() && !ShowCase(i)) return 1;
        const int size = kSizes[i];
        auto reg = [&](const char* job, auto fn) {
            benchmark::RegisterBenchmark(Name(job, i).c_str(), fn)->Unit(benchmark::kMillisecond)->Apply(Timed);
        };
        reg("BM_PairApart_Ours", [size](benchmark::State& s) { PairOurs(s, size, -kShift); });
        reg("BM_PairApart_FclDistance", [size](benchmark::State& s) { PairFclDistance(s, size, -kShift); });
        reg("BM_PairInto_Ours", [size](benchmark::State& s) { PairOurs(s, size, kShift); });
        reg("BM_PairInto_FclContacts", [size](benchmark::State& s) { PairFclContacts(s, size, kShift); });
        reg("BM_CaseFromNothing", [size](benchmark::State& s) { CaseFromNothing(s, size); });
        reg("BM_CaseAfterOneToothMoved", [size](benchmark::State& s) { CaseAfterOneToothMoved(s, size); });
        reg("BM_TreeBuild", [size](benchmark::State& s) { TreeBuild(s, size, 0); });
        reg("BM_TreeBuildOneThread", [size](benchmark::State& s) { TreeBuild(s, size, 1); });
        reg("BM_TreeBuild_CgalAabb", [size](benchmark::State& s) { TreeBuildCgal(s, size); });
    }

    Recorder recorder;
    recorder.RunBenchmarks();
    benchmark::Shutdown();

    std::printf("\nFigures (ratios of times, ours / peer: below 1 is faster)\n");
    for (size_t i = 0; i < kSizes.size(); ++i) {
        const std::string& n = kSizeNames[i];
        recorder.PrintRatio(Name("BM_PairApart_Ours", i), Name("BM_PairApart_FclDistance", i),
                            "pair 0.3 mm apart, " + n + ": ours / FCL distance", "at most 1");
        recorder.PrintRatio(Name("BM_PairInto_Ours", i), Name("BM_PairInto_FclContacts", i),
                            "pair 0.3 mm into each other, " + n + ": ours (depth) / FCL contacts (no depth)");
        recorder.PrintRatio(Name("BM_TreeBuild", i), Name("BM_TreeBuild_CgalAabb", i),
                            "search tree of the upper jaw, " + n + ": ours / CGAL AABB tree");
        recorder.PrintRatio(Name("BM_TreeBuild", i), Name("BM_TreeBuildOneThread", i),
                            "search tree of the upper jaw, " + n + ": on the threads / on one thread");
        recorder.PrintRatio(Name("BM_CaseFromNothing", i), Name("BM_CaseAfterOneToothMoved", i),
                            "whole case, " + n + ": from nothing / after one tooth moved");
    }
    std::printf("\nGrowth with the jaw (CPU time)\n");
    auto names = [](const char* job) {
        std::vector<std::string> v;
        for (size_t i = 0; i < kSizes.size(); ++i) v.push_back(Name(job, i));
        return v;
    };
    recorder.PrintGrowth(names("BM_CaseFromNothing"), kSizeNames, "collisions of a whole case from nothing");
    recorder.PrintGrowth(names("BM_TreeBuild"), kSizeNames, "building the search tree of a jaw (on the threads)");
    recorder.PrintGrowth(names("BM_TreeBuildOneThread"), kSizeNames, "building the search tree of a jaw (one thread)");
    recorder.PrintGrowth(names("BM_PairApart_Ours"), kSizeNames, "one pair apart");
    recorder.PrintGrowth(names("BM_PairInto_Ours"), kSizeNames, "one pair into each other");
    return 0;
}
