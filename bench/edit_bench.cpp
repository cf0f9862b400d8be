// Mesh edits of the tool pages, with their peers side by side:
// - the smooth fill of a tooth-size hole (a crown taken out of a generated
//   jaw of 100,000 triangles: about 200 border edges) against CGAL's
//   triangulate_refine_and_fair_hole on the same hole; the folds of each
//   patch (neighbouring new faces facing against each other) are counted;
// - one carving step of the brush on a jaw of 500,000 triangles: the vertex
//   under the cursor found with the picking tree, against a scan of every
//   vertex on the screen, each followed by the same step and its refresh.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "CgalHolePeer.h"
#include "JawGen.h"
#include "ZtFillHole.h"
#include "ZtMeshTree.h"
#include "ZtMeshCarve.h"
#include "ZtMeshRefresh.h"
#include "ZtMeshSmooth.h"
#include "ZtModel.h"
#include "ZtOpenGLSelect.h"
#include "ZtSystemOption.h"
#include "ZtVertexNeighbourhood.h"
#include "ZtViewManager.h"

namespace {

constexpr int kFillTriangles = 100000;
constexpr int kBrushTriangles = 500000;
const int kTeeth[] = {11, 13, 16};

// ---- holes -------------------------------------------------------------------------

struct Hole
{
    int fdi = 0;
    ZtMesh mesh;             // the jaw without the tooth's faces
    std::vector<int> loop;   // the hole it left
    std::unique_ptr<CgalHolePeer> cgal;
    int oursFolds = -1, oursFaces = 0, cgalFolds = -1, cgalFaces = 0;
    bool oursByCgal = false;
};
std::vector<Hole> g_holes;

void SetUpHoles()
{
    jawgen::Options o;
    o.triangles = kFillTriangles;
    const jawgen::Jaw jaw = jawgen::Generate(true, o);
    std::vector<std::vector<int>> before;
    jaw.mesh.FindHoles(before);
    for (int fdi : kTeeth)
    {
        Hole h;
        h.fdi = fdi;
        std::vector<int> faces;
        for (int f = 0; f < jaw.mesh.GetFaceCount(); ++f)
            if (jaw.labels[size_t(f)] == fdi) faces.push_back(f);
        h.mesh = jaw.mesh;
        h.mesh.RemoveFaces(faces, true);
        std::vector<std::vector<int>> after;
        h.mesh.FindHoles(after);
        for (auto& loop : after)
            if (std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.size() == loop.size(); }))
                h.loop = loop;
        h.mesh.BuildTopology();
        h.cgal = CgalHolePeer::Make(h.mesh);
        g_holes.push_back(std::move(h));
    }
}

void BM_SmoothFill_Ours(benchmark::State& state, size_t hole)
{
    Hole& h = g_holes[hole];
    ZtFillHoleOptions o;
    o.hole = h.loop;
    o.kind = ZtHoleFillKind::Smooth;
    ZtMesh mesh;
    ZtFillHoleResult r;
    for (auto _ : state)
    {
        state.PauseTiming();
        mesh = h.mesh;
        state.ResumeTiming();
        r = ZtFillMeshHole(mesh, o);
    }
    std::vector<int> added;
    for (int f = r.firstNewFace; r.IsOk() && f < mesh.GetFaceCount(); ++f) added.push_back(f);
    h.oursFaces = r.facesAdded;
    h.oursFolds = r.IsOk() ? ZtCountFolds(mesh, added) : -1;
    h.oursByCgal = r.byCgal;
    state.counters["border_edges"] = double(h.loop.size());
    state.counters["faces"] = r.facesAdded;
    state.counters["folds"] = h.oursFolds;
}

void BM_SmoothFill_Cgal(benchmark::State& state, size_t hole)
{
    Hole& h = g_holes[hole];
    if (!h.cgal)
    {
        state.SkipWithError("the jaw cannot be copied into a Surface_mesh");
        return;
    }
    bool ok = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        h.cgal->Reset();
        state.ResumeTiming();
        ok = h.cgal->Fill(h.loop[0], h.loop[1]);
    }
    h.cgalFaces = ok ? h.cgal->FacesAdded() : 0;
    h.cgalFolds = ok ? h.cgal->Folds() : -1;
    state.counters["border_edges"] = double(h.loop.size());
    state.counters["faces"] = h.cgalFaces;
    state.counters["folds"] = h.cgalFolds;
}

// ---- the brush ------------------------------------------------------------------------

ZtModel* g_model = nullptr;
ZtJaw* g_jaw = nullptr;
ZtViewRegion* g_view = nullptr;
std::vector<QPoint> g_path;
constexpr double kPixels = 10;

void SetUpBrush()
{
    g_model = new ZtModel;
    jawgen::Options o;
    o.triangles = kBrushTriangles;
    o.noise = 0.01;
    g_jaw = new ZtJaw;
    g_jaw->SetUp(false);
    g_jaw->CopyGeometry(jawgen::Generate(false, o).mesh);
    g_model->AddEntity(g_jaw);
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.SetTotalViewSize(1280, 1024);
    vm.CreateSingleView();
    g_view = vm.GetActiveView();
    vm.FitView(g_view, g_jaw->GetBBox());
    ZtSystemOption::GetInstance().SetHitPrecision(int(kPixels));
    // The cursor dragged across the jaw, a pixel a step, along its middle.
    const ZtBBox box = g_jaw->GetBBox();
    const QPointF a = g_view->ModelToScreen(box.GetMin()), b = g_view->ModelToScreen(box.GetMax());
    const int y = int((a.y() + b.y()) / 2);
    // What the page does when it opens.
    g_jaw->BuildTopology();
    ZtMeshTreeCache::GetInstance().GetTree(*g_jaw);
    // Only the points where the cursor rests on the jaw (not over the palate
    // or beside the arch): every step of either way finds a vertex and carves.
    ZtOpenGLSelect picker;
    picker.SetModel(g_model);
    for (int x = int(std::min(a.x(), b.x())); x < int(std::max(a.x(), b.x())); ++x)
        if (picker.DoSelect(QPoint(x, y), ZtSelectFilter({ZT_OBJ_VERTEX}), g_view)) g_path.emplace_back(x, y);
}

// One carving step around vertex v, as the carving page takes it: the
// neighbourhood within 0.6 mm, a drop of 0.02 mm (up and down in turn, so the
// jaw keeps its shape over many steps), smoothing, and the step's refresh.
void CarveStep(int v, bool up)
{
    std::vector<int> region;
    CollectVertexNeighbourhood(g_jaw, v, 0.6, &region);
    if (region.empty()) return;
    ZtMeshCarve carve;
    carve.SetMesh(g_jaw);
    std::vector<ZtPoint> pos;
    carve.CalculateVerticesAfterDropWax(region, v, 0.6, up ? 0.02 : -0.02, pos);
    for (size_t k = 0; k < region.size(); ++k) g_jaw->SetVertex(region[k], pos[k]);
    carve.CalculateVerticesAfterSmooth(region, 0.5, pos);
    for (size_t k = 0; k < region.size(); ++k) g_jaw->SetVertex(region[k], pos[k]);
    ZtRefreshMeshVertices(*g_jaw, region);
}

void BM_BrushStep_PickingTree(benchmark::State& state)
{
    ZtOpenGLSelect picker;
    picker.SetModel(g_model);
    const ZtSelectFilter filter({ZT_OBJ_VERTEX});
    size_t i = 0, hits = 0;
    for (auto _ : state)
    {
        const QPoint p = g_path[i % g_path.size()];
        auto* vertex = dynamic_cast<ZtVertexObject*>(picker.DoSelect(p, filter, g_view));
        if (vertex)
        {
            ++hits;
            CarveStep(vertex->GetElementId(), (i & 1) == 0);
        }
        ++i;
    }
    state.counters["hit_share"] = double(hits) / double(state.iterations());
    state.counters["triangles"] = g_jaw->GetFaceCount();
}

void BM_BrushStep_ScanEveryVertex(benchmark::State& state)
{
    size_t i = 0, hits = 0;
    const ZtViewRegion::Projector project = g_view->MakeProjector();
    for (auto _ : state)
    {
        const QPointF p(g_path[i % g_path.size()]);
        int best = -1;
        double bestD = kPixels;
        for (int v = 0; v < g_jaw->GetVertexCount(); ++v)
        {
            const QPointF s = project(g_jaw->GetPos(v));
            const double d = std::hypot(s.x() - p.x(), s.y() - p.y());
            if (d < bestD)
            {
                bestD = d;
                best = v;
            }
        }
        if (best >= 0)
        {
            ++hits;
            CarveStep(best, (i & 1) == 0);
        }
        ++i;
    }
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}

}  // namespace

// The fills are registered once the holes are known, each under its tooth.
std::string FillName(const char* who, const Hole& h) { return std::string("BM_SmoothFill_") + who + "/tooth" + std::to_string(h.fdi); }
BENCHMARK(BM_BrushStep_PickingTree)->Unit(benchmark::kMillisecond)->Apply(TimedBatch<400>);
BENCHMARK(BM_BrushStep_ScanEveryVertex)->Unit(benchmark::kMillisecond)->Apply(TimedBatch<400>);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SetUpHoles();
    SetUpBrush();
    for (size_t k = 0; k < g_holes.size(); ++k)
        benchmark::RegisterBenchmark(FillName("Ours", g_holes[k]).c_str(), BM_SmoothFill_Ours, k)->Unit(benchmark::kMillisecond)->Apply(Timed);
    for (size_t k = 0; k < g_holes.size(); ++k)
        benchmark::RegisterBenchmark(FillName("Cgal", g_holes[k]).c_str(), BM_SmoothFill_Cgal, k)->Unit(benchmark::kMillisecond)->Apply(Timed);
    std::printf("Holes of crowns taken out of a generated jaw of %d triangles:", kFillTriangles);
    for (const Hole& h : g_holes) std::printf(" %d (%zu edges)", h.fdi, h.loop.size());
    std::printf("\nBrush jaw: %d triangles; cursor path of %zu points\n", g_jaw->GetFaceCount(), g_path.size());

    Recorder recorder;
    recorder.RunBenchmarks();
    benchmark::Shutdown();

    const auto& t = recorder.times;
    const auto& cpu = recorder.cpu;
    std::printf("\nFigures (wall and CPU time)\n");
    for (size_t k = 0; k < g_holes.size(); ++k)
    {
        const Hole& h = g_holes[k];
        const std::string ours = FillName("Ours", h), cgal = FillName("Cgal", h);
        if (!recorder.Has(ours) || !recorder.Has(cgal)) continue;
        std::printf("  smooth fill, hole of tooth %d (%zu edges), warm: ours %.2f ms (%.2f CPU), CGAL %.2f ms (%.2f CPU)\n",
                    h.fdi, h.loop.size(), t.at(ours) * 1e3, cpu.at(ours) * 1e3, t.at(cgal) * 1e3, cpu.at(cgal) * 1e3);
        recorder.PrintRatio(ours, cgal, "    ours / CGAL", "at most 0.25x");
        std::printf("    faces ours %d, CGAL %d; folds ours %d, CGAL %d (goal: 0)%s\n", h.oursFaces, h.cgalFaces,
                    h.oursFolds, h.cgalFolds, h.oursByCgal ? "; ours fell back to CGAL" : "");
    }
    recorder.PrintMs("BM_BrushStep_PickingTree", "brush step, 500k triangles, vertex by the picking tree",
                     "  goal: under 1 ms");
    recorder.PrintRatio("BM_BrushStep_ScanEveryVertex", "BM_BrushStep_PickingTree",
                        "brush step: scan of every vertex / picking tree");
    return 0;
}
