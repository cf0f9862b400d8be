// Renderer benchmarks: picking on a jaw of a million triangles with the
// triangle tree against testing every triangle (side by side, on the same
// rays), and the cost of a frame of two jaws of half a million triangles:
// draw calls and uploads per frame, counted by the renderer.
//
// Drawing needs OpenGL: without a display the program runs itself again under
// xvfb-run; where there is none, the frame benchmark reports why it skipped.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QOpenGLWidget>

#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "JawGen.h"
#include "ZtMeshTree.h"
#include "ZtModel.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtSystemOption.h"
#include "ZtVBOHandleMgr.h"
#include "ZtViewManager.h"

namespace {

// The picking jaw, the size of each of the two frame jaws, and the number of cursor points.
constexpr int kPickTriangles = 1000000;
constexpr int kFrameTriangles = 500000;
constexpr int kRays = 512;

// Set by SetUpPicking in main before any benchmark runs; every pick benchmark and BM_BuildTree
// read it.
ZtModel* g_pickModel = nullptr;
std::vector<QPoint> g_points;
ZtViewRegion* g_view = nullptr;

// Generates a jaw and copies its geometry into a heap ZtJaw, which the caller hands to a model
// through AddEntity.
ZtJaw* NewJaw(bool upper, int triangles)
{
    jawgen::Options o;
    o.triangles = triangles;
    o.noise = 0.01;
    auto* jaw = new ZtJaw;
    jaw->SetUp(upper);
    jaw->CopyGeometry(jawgen::Generate(upper, o).mesh);
    return jaw;
}

// Sizes and fits a single 1280x1024 view to the jaw, then fills g_points. The fixed seed 5 gives
// the same points on every run, and all the pick benchmarks walk the same list.
void SetUpPicking()
{
    g_pickModel = new ZtModel;
    ZtJaw* jaw = NewJaw(false, kPickTriangles);
    g_pickModel->AddEntity(jaw);
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.SetTotalViewSize(1280, 1024);
    vm.CreateSingleView();
    g_view = vm.GetActiveView();
    vm.FitView(g_view, jaw->GetBBox());
    // Cursor points spread over the jaw's screen box (most of them on the jaw).
    const ZtBBox box = jaw->GetBBox();
    // Only the projected min and max corners are used. Taking the min and max of each coordinate
    // orders them, since a projection need not keep min below max.
    const QPointF a = g_view->ModelToScreen(box.GetMin()), b = g_view->ModelToScreen(box.GetMax());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(std::min(a.x(), b.x()), std::max(a.x(), b.x()));
    std::uniform_real_distribution<double> y(std::min(a.y(), b.y()), std::max(a.y(), b.y()));
    // Each coordinate is truncated to whole pixels.
    for (int i = 0; i < kRays; ++i) g_points.emplace_back(int(x(rng)), int(y(rng)));
}

void BM_BuildTree(benchmark::State& state)
{
    ZtMesh& mesh = *g_pickModel->GetJaws().front();
    for (auto _ : state) {
        // A new tree each iteration, so each one times a full build over every face.
        ZtTriangleTree tree(mesh);
        benchmark::DoNotOptimize(tree.GetNodeCount());
    }
    state.counters["faces"] = mesh.GetFaceCount();
}

void BM_Pick_Tree(benchmark::State& state)
{
    ZtOpenGLSelect picker;
    picker.SetModel(g_pickModel);
    // The trees are built here (on a worker) and taken up, not timed.
    picker.PickSurface(g_view->CursorRay(QPointF(g_points[0])));
    ZtMeshTreeCache::GetInstance().WaitForBackgroundBuilds();
    picker.PickSurface(g_view->CursorRay(QPointF(g_points[0])));
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        // Cycles through the points; i % 512 wraps back to the first point after the last.
        const auto hit = picker.PickSurface(g_view->CursorRay(QPointF(g_points[i++ % g_points.size()])));
        hits += hit.IsHit() ? 1 : 0;
    }
    // The share of picks that hit, so 400 hits in 512 iterations give 0.78. It lets the tree and
    // brute-force runs be checked against each other on the same rays.
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}

void BM_Pick_BruteForce(benchmark::State& state)
{
    ZtOpenGLSelect picker;
    picker.SetModel(g_pickModel);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        // Starts at point 0 like BM_Pick_Tree, so both benchmarks walk the same rays in the same
        // order.
        const auto hit = picker.PickSurfaceBruteForce(g_view->CursorRay(QPointF(g_points[i++ % g_points.size()])));
        hits += hit.IsHit() ? 1 : 0;
    }
    state.counters["hit_share"] = double(hits) / double(state.iterations());
}

void BM_Pick_Vertex(benchmark::State& state)
{
    ZtOpenGLSelect picker;
    picker.SetModel(g_pickModel);
    // Precision 10 matches the "within 10 pixels" label in main. Topology is built first, and two
    // warm-up selections with a wait leave any background tree built before timing, as in
    // BM_Pick_Tree.
    ZtSystemOption::GetInstance().SetHitPrecision(10);
    const ZtSelectFilter filter({ZT_OBJ_VERTEX});
    g_pickModel->GetJaws().front()->BuildTopology();
    picker.DoSelect(g_points[0], filter, g_view);
    ZtMeshTreeCache::GetInstance().WaitForBackgroundBuilds();
    picker.DoSelect(g_points[0], filter, g_view);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(picker.DoSelect(g_points[i++ % g_points.size()], filter, g_view));
}

// ---- a frame ---------------------------------------------------------------------

struct FrameFigures
{
    // ran is set only when the frame benchmark gets to its end; why keeps the reason Create
    // failed.
    bool ran = false;
    std::string why;
    // first: totals up to and including the first frame. steady: the second frame. changed: the
    // frame after the upper jaw is marked for update.
    ZtFrameStats first, steady, changed;
};
FrameFigures g_frame;

void BM_Frame_TwoJaws(benchmark::State& state)
{
    // The singletons are reset so the picking setup's buffers, trees and stats do not enter these
    // counts.
    ZtRenderStatus::ResetInstance();
    ZtVBOHandleMgr::ResetInstance();
    ZtMeshTreeCache::ResetInstance();
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.SetTotalViewSize(1280, 1024);
    vm.CreateSingleView();
    ZtModel model;
    ZtJaw* upper = NewJaw(true, kFrameTriangles);
    model.AddEntity(upper);
    model.AddEntity(NewJaw(false, kFrameTriangles));
    vm.FitView(vm.GetActiveView(), model.GetBBox());
    QWidget window;
    window.resize(1280, 1024);
    ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
    render->SetModel(&model);
    if (!render->Create(&window, 24, 8)) {
        g_frame.why = render->GetLastError();
        state.SkipWithError(("no OpenGL: " + g_frame.why).c_str());
        return;
    }
    window.show();
    QApplication::processEvents();
    auto* surface = static_cast<QOpenGLWidget*>(render->GetSurface());
    ZtVBOHandleMgr& vbo = ZtVBOHandleMgr::GetInstance();
    // Each grabFramebuffer draws one frame; the first one does the uploads.
    surface->grabFramebuffer();
    g_frame.first = vbo.TotalStats();  // everything up to and with the first frame
    surface->grabFramebuffer();
    g_frame.steady = vbo.FrameStats();
    for (auto _ : state) {
        surface->grabFramebuffer();
        const ZtFrameStats& f = vbo.FrameStats();
        // Every timed frame must match the steady frame: zero uploads and the same draw-call
        // count.
        if (f.uploads != 0 || f.drawCalls != g_frame.steady.drawCalls) {
            state.SkipWithError("a frame without changes uploaded or drew differently");
            break;
        }
    }
    // Marking the upper jaw's buffers for update makes the next frame upload it, which is what
    // changed records.
    upper->SetUpdateVBO(true);
    surface->grabFramebuffer();
    g_frame.changed = vbo.FrameStats();
    g_frame.ran = true;
    state.counters["draw_calls"] = g_frame.steady.drawCalls;
    state.counters["uploads"] = g_frame.steady.uploads;
    delete surface;
}

}  // namespace

BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond)->Apply(Timed);
BENCHMARK(BM_Pick_Tree)->Unit(benchmark::kMicrosecond)->Apply(TimedBatch<64>);
BENCHMARK(BM_Pick_BruteForce)->Unit(benchmark::kMillisecond)->Apply(TimedBatch<64>);
BENCHMARK(BM_Pick_Vertex)->Unit(benchmark::kMicrosecond)->Apply(TimedBatch<64>);
BENCHMARK(BM_Frame_TwoJaws)->Unit(benchmark::kMillisecond)->Apply(TimedBatch<10>);

int main(int argc, char** argv)
{
    // Drawing needs a display: run again under a virtual one when there is none.
    if (!std::getenv("DISPLAY") && !std::getenv("VARNELLO_BENCH_NO_XVFB") && access("/usr/bin/xvfb-run", X_OK) == 0) {
        setenv("VARNELLO_BENCH_NO_XVFB", "1", 1);
        std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                                   const_cast<char*>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        execv("/usr/bin/xvfb-run", args.data());
    }
    // Without a display, and with no platform chosen, Qt is set to draw offscreen.
    if (!std::getenv("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any widget is made, including those in SetUpPicking's
    // view manager and the frame benchmark.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SetUpPicking();
    std::printf("Synthetic lower jaw for picking: %d triangles; %d cursor rays\n",
                g_pickModel->GetJaws().front()->GetFaceCount(), kRays);

    Recorder recorder;
    recorder.RunBenchmarks();
    benchmark::Shutdown();

    std::printf("\nFigures\n");
    recorder.PrintRatio("BM_Pick_BruteForce", "BM_Pick_Tree", "pick, 1M triangles: every triangle / tree", "at least 100x");
    recorder.PrintMs("BM_Pick_Tree", "pick, 1M triangles, with the tree built", "  goal: under 1 ms");
    recorder.PrintRatio("BM_BuildTree", "BM_Pick_Tree", "tree build, in picks with the tree");
    recorder.PrintRatio("BM_Pick_Vertex", "BM_Pick_Tree", "vertex pick (within 10 pixels) / surface pick");
    if (g_frame.ran) {
        std::printf("  %-66s %9d\n", "frame of two 500k jaws: draw calls (every frame alike)", g_frame.steady.drawCalls);
        std::printf("  %-66s %9d (%zu bytes)\n", "frame without changes: uploads", g_frame.steady.uploads,
                    g_frame.steady.uploadBytes);
        std::printf("  %-66s %9d mesh(es), %.1f MB\n", "first frames: uploads", g_frame.first.meshUploads,
                    g_frame.first.uploadBytes / 1e6);
        std::printf("  %-66s %9d mesh(es), draw calls %d\n", "frame after one jaw changed: uploads",
                    g_frame.changed.meshUploads, g_frame.changed.drawCalls);
    } else {
        // An empty why means the frame benchmark did not run at all, so it was filtered out rather
        // than failed.
        std::printf("  frame figures: not measured (%s)\n", g_frame.why.empty() ? "filtered out" : g_frame.why.c_str());
    }
    return 0;
}
