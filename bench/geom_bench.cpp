// Geometry benchmarks on a synthetic upper jaw of 500,000 triangles: the
// curvature of the whole jaw, shortest paths across one tooth against CGAL's
// Surface_mesh with Boost Graph's Dijkstra (side by side), and the
// per-jaw data, reconstruction and B-spline fitting the tooth pages run.
// Figures are printed as ratios at the end.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "CgalPeer.h"
#include "JawGen.h"
#include "ZtCurvature.h"
#include "ZtNurbsCurve.h"
#include "ZtOptimalTransportation.h"
#include "ZtParameterData.h"
#include "ZtShortestPath.h"

namespace {

constexpr int kTriangles = 500000;

struct Fixture
{
    jawgen::Jaw jaw;
    // Vertex pairs across one tooth: its two contacts with its neighbours.
    std::vector<std::pair<int, int>> acrossTooth;
    // Vertex pairs from one end of the arch to the other.
    std::vector<std::pair<int, int>> acrossArch;
    double meanAcrossTooth = 0;
    // Null when CgalPeer::Make returns null for this mesh; the CGAL benchmarks then skip with an
    // error, and main skips the length check.
    std::unique_ptr<CgalPeer> peer;
};

Fixture& Jaw()
{
    // The immediately called lambda initialises a function-local static, so the jaw is generated
    // and registered, and its peer built, on the first call only; every later call returns the
    // same object.
    static Fixture f = [] {
        Fixture x;
        jawgen::Options opt;
        opt.triangles = kTriangles;
        opt.noise = 0.01;
        x.jaw = jawgen::Generate(true, opt);
        const ZtMesh& m = x.jaw.mesh;
        m.BuildTopology();
        // Groups the vertices by the label of each face that uses them; a vertex on the border of
        // two crowns lands in both sets, which is what contact tests with count.
        std::map<int, std::set<int>> labelVertices;
        for (int face = 0; face < m.GetFaceCount(); ++face)
            for (int v : m.GetFaceVtx(face)) labelVertices[x.jaw.labels[size_t(face)]].insert(v);
        // The shared vertex of two crowns farthest towards the crown's tip.
        auto contact = [&](const jawgen::ToothInfo& t, int other) {
            // Stays -1 when the two crowns share no vertex; otherwise it ends as the shared vertex
            // with the largest position % axis value.
            int best = -1;
            for (int v : labelVertices[t.fdi])
                if (labelVertices[other].count(v) &&
                    (best < 0 || m.GetPos(v).ToVector() % t.axis > m.GetPos(best).ToVector() % t.axis))
                    best = v;
            return best;
        };
        const auto& teeth = x.jaw.teeth;
        // Only teeth with a neighbour on both sides get a pair, so n teeth give n - 2 pairs; for
        // example, 7 teeth give pairs for k = 1 to 5.
        for (size_t k = 1; k + 1 < teeth.size(); ++k) {
            const int a = contact(teeth[k], teeth[k - 1].fdi), b = contact(teeth[k], teeth[k + 1].fdi);
            x.acrossTooth.push_back({a, b});
            x.meanAcrossTooth += m.GetPos(a).DistanceToPoint(m.GetPos(b));
        }
        x.meanAcrossTooth /= double(x.acrossTooth.size());
        // A single pair, from the second tooth's contact with the first to the second-last tooth's
        // contact with the last, so the path spans the arch.
        x.acrossArch.push_back({contact(teeth[1], teeth[0].fdi), contact(teeth[teeth.size() - 2], teeth.back().fdi)});
        // Registers this mesh with the shortest-path singleton; OurPath later queries it by the
        // same pointer.
        ZtShortestPath::GetInstance()->AddItem(&m);
        x.peer = CgalPeer::Make(m);
        return x;
    }();
    return f;
}

void BM_Curvature(benchmark::State& state)
{
    const ZtMesh& m = Jaw().jaw.mesh;
    // The curvature is recomputed from scratch in each iteration, and passing the data pointer to
    // DoNotOptimize keeps the work from being dropped.
    for (auto _ : state) {
        const ZtCurvature c(m);
        std::vector<double> values;
        c.NormalizeMeanCurvature(values);
        benchmark::DoNotOptimize(values.data());
    }
    state.counters["vertices"] = m.GetVertexCount();
}
BENCHMARK(BM_Curvature)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_ShortestPath_AddItem(benchmark::State& state)
{
    const ZtMesh& m = Jaw().jaw.mesh;
    ZtMesh copy = m;  // its own registry entry
    for (auto _ : state) ZtShortestPath::GetInstance()->AddItem(&copy);
    // Removes the copy's entry before the copy leaves scope, so the registry keeps no pointer to
    // it.
    ZtShortestPath::GetInstance()->RemoveItem(&copy);
}
BENCHMARK(BM_ShortestPath_AddItem)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_CgalPeer_Build(benchmark::State& state)
{
    const ZtMesh& m = Jaw().jaw.mesh;
    // Make returns a temporary unique_ptr, so each iteration both builds and destroys the peer,
    // and both are timed.
    for (auto _ : state) benchmark::DoNotOptimize(CgalPeer::Make(m).get());
}
BENCHMARK(BM_CgalPeer_Build)->Unit(benchmark::kMillisecond)->Apply(Timed);

// One path per iteration, cycling through the pairs.
template <class F>
void RunPaths(benchmark::State& state, const std::vector<std::pair<int, int>>& pairs, F path)
{
    size_t k = 0;
    double length = 0;
    std::vector<int> ids;
    for (auto _ : state) {
        // k cycles through the pairs modulo their count; the arch list holds one pair, so every
        // iteration repeats it.
        const auto& [a, b] = pairs[k++ % pairs.size()];
        length = path(a, b, ids);
        benchmark::DoNotOptimize(length);
    }
    // ids holds only the last computed path, so this counts that path's vertices.
    state.counters["vertices"] = double(ids.size());
}

double OurPath(int a, int b, std::vector<int>& ids)
{
    double len = 0;
    ZtShortestPath::GetInstance()->GetShortestVertexPath(&Jaw().jaw.mesh, a, b, ids, &len);
    return len;
}

void BM_PathAcrossTooth_ZtShortestPath(benchmark::State& state)
{
    // Taken from the fixture before the loop; it does not depend on the timed paths.
    state.counters["mm"] = Jaw().meanAcrossTooth;
    RunPaths(state, Jaw().acrossTooth, OurPath);
}
BENCHMARK(BM_PathAcrossTooth_ZtShortestPath)->Unit(benchmark::kMicrosecond)->Apply(TimedBatch<64>);

void BM_PathAcrossTooth_CgalBglDijkstra(benchmark::State& state)
{
    Fixture& f = Jaw();
    // Returning the void call ends the benchmark before any timed iteration.
    if (!f.peer) return state.SkipWithError("no Surface_mesh");
    // PathFull is the variant main labels as running over the whole mesh; main also checks our
    // lengths against it.
    RunPaths(state, f.acrossTooth, [&](int a, int b, std::vector<int>& ids) { return f.peer->PathFull(a, b, ids); });
}
BENCHMARK(BM_PathAcrossTooth_CgalBglDijkstra)->Unit(benchmark::kMicrosecond)->Apply(TimedBatch<64>);

void BM_PathAcrossTooth_CgalBglDijkstraEarlyExit(benchmark::State& state)
{
    Fixture& f = Jaw();
    if (!f.peer) return state.SkipWithError("no Surface_mesh");
    RunPaths(state, f.acrossTooth,
             [&](int a, int b, std::vector<int>& ids) { return f.peer->PathEarlyExit(a, b, ids); });
}
BENCHMARK(BM_PathAcrossTooth_CgalBglDijkstraEarlyExit)->Unit(benchmark::kMicrosecond)->Apply(TimedBatch<64>);

void BM_PathAcrossArch_ZtShortestPath(benchmark::State& state) { RunPaths(state, Jaw().acrossArch, OurPath); }
BENCHMARK(BM_PathAcrossArch_ZtShortestPath)->Unit(benchmark::kMicrosecond)->Apply(TimedBatch<64>);

void BM_PathAcrossArch_CgalBglDijkstraEarlyExit(benchmark::State& state)
{
    Fixture& f = Jaw();
    if (!f.peer) return state.SkipWithError("no Surface_mesh");
    RunPaths(state, f.acrossArch, [&](int a, int b, std::vector<int>& ids) { return f.peer->PathEarlyExit(a, b, ids); });
}
BENCHMARK(BM_PathAcrossArch_CgalBglDijkstraEarlyExit)->Unit(benchmark::kMicrosecond)->Apply(TimedBatch<64>);

void BM_IntersectMeshWithLine(benchmark::State& state)
{
    // A ray along a tooth's axis through the whole jaw, as the reference
    // page's rubber band and cut information cast it.
    const Fixture& f = Jaw();
    // The fourth tooth in the list. The line starts five axis lengths beyond its tip and points
    // back against the axis, so it enters through the crown.
    const jawgen::ToothInfo& t = f.jaw.teeth[3];
    const ZtLine line(t.tip + t.axis * 5.0, -t.axis);
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    for (auto _ : state) f.jaw.mesh.IntersectMeshWithLine(line, points, faces);
    state.counters["hits"] = double(faces.size());
}
BENCHMARK(BM_IntersectMeshWithLine)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_ParameterData_AddItem(benchmark::State& state)
{
    const ZtMesh& jaw = Jaw().jaw.mesh;
    for (auto _ : state) {
        // Builds the jaw's whole parameter data in each iteration, then reads its mean curvature
        // so the build is kept.
        const ZtMeshParameters data(jaw);
        benchmark::DoNotOptimize(data.GetMeanCurvature().data());
    }
}
BENCHMARK(BM_ParameterData_AddItem)->Unit(benchmark::kMillisecond)->Apply(Timed);

std::vector<ZtPoint> NoisyRing(int n, unsigned seed)
{
    // Fixed seeds give every run the same points.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 0.2);
    std::uniform_real_distribution<double> u(0, 2 * M_PI);
    std::vector<ZtPoint> pts;
    for (int i = 0; i < n; ++i) {
        // A random angle in [0, 2π) and a radius of 4.5 with normal noise of deviation 0.2; y is
        // stretched by 1.2, so t = π/2 with no noise gives (0, 5.4, 0).
        const double t = u(rng), r = 4.5 + g(rng);
        pts.emplace_back(r * std::cos(t), 1.2 * r * std::sin(t), 0);
    }
    return pts;
}

void BM_OptimalTransportation(benchmark::State& state)
{
    // The point count comes from the Arg values, 300 and 2000.
    const std::vector<ZtPoint> pts = NoisyRing(int(state.range(0)), 3);
    int closed = 0, runs = 0;
    for (auto _ : state) {
        ZtOptimalTransportation ot(pts);
        ot.Execute();
        closed += ot.IsClosed();
        ++runs;
    }
    // The share of runs whose result was closed, from 0 to 1.
    state.counters["closed"] = double(closed) / runs;
}
BENCHMARK(BM_OptimalTransportation)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_BSplineSmoothCutLine(benchmark::State& state)
{
    // A cut line's border of 250 points, smoothed as the crown-cut page does.
    std::vector<ZtPoint> pts = NoisyRing(250, 5);
    // Puts the random points in order along the ring. Dividing y by 1.2 undoes the stretch, and
    // the radius scales both coordinates alike, so atan2 returns the generating angle t, wrapped
    // into (-π, π].
    std::sort(pts.begin(), pts.end(), [](const ZtPoint& a, const ZtPoint& b) {
        return std::atan2(a.y / 1.2, a.x) < std::atan2(b.y / 1.2, b.x);
    });
    for (auto _ : state) {
        // The curve is rebuilt in every iteration, so the fit and the projections are timed
        // together.
        const auto c = ZtBSplineCurve::CreateApproximateCurve(pts, {0, 100}, true, 0.015);
        double t;
        ZtPoint q;
        // Each point is projected onto the curve, starting from its own fitted parameter.
        for (int i = 0; i < int(pts.size()); ++i) c->FindNearestPoint(pts[size_t(i)], t, q, c->GetPointParam(i));
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_BSplineSmoothCutLine)->Unit(benchmark::kMillisecond)->Apply(Timed);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Recorder recorder;
    // The fixture is not built yet at this point; a benchmark's own first call to Jaw() builds it,
    // before that benchmark's timed loop.
    if (BenchRecorder::IsColdChild()) recorder.RunBenchmarks();  // one benchmark, cold: it ends there
    // The first call builds the fixture outside any timing, so no later benchmark pays for it.
    Fixture& f = Jaw();
    std::cout << "Synthetic upper jaw: " << f.jaw.mesh.GetFaceCount() << " triangles, " << f.jaw.mesh.GetVertexCount()
              << " vertices; " << f.acrossTooth.size() << " paths across one tooth, " << f.meanAcrossTooth
              << " mm apart on average\n";
    // The same lengths as the peer, or the comparison means nothing.
    if (f.peer) {
        std::vector<int> a, b;
        for (const auto& [s, t] : f.acrossTooth) {
            const double ours = OurPath(s, t, a);
            const double theirs = f.peer->PathFull(s, t, b);
            // The tolerance is relative: for a 10 mm path the lengths may differ by at most 1e-8
            // mm, and any larger gap stops the run before any timing.
            if (std::fabs(ours - theirs) > 1e-9 * theirs) {
                std::cerr << "geom_bench: path lengths differ: " << ours << " and " << theirs << "\n";
                return 1;
            }
        }
    }

    recorder.RunBenchmarks();
    benchmark::Shutdown();

    std::printf("\nFigures (ratios of times, wall and CPU; a %d-triangle jaw)\n", kTriangles);
    auto ratio = [&](const char* a, const char* b, const char* what) { recorder.PrintRatio(a, b, what); };
    auto budget = [&](const char* a, double seconds, const char* what) { recorder.PrintBudget(a, seconds, what); };
    // The first name is the peer and the second is ours, in the same order as the label.
    ratio("BM_PathAcrossTooth_CgalBglDijkstra", "BM_PathAcrossTooth_ZtShortestPath",
          "path across a tooth: CGAL BGL Dijkstra (whole mesh) / ZtShortestPath");
    ratio("BM_PathAcrossTooth_CgalBglDijkstraEarlyExit", "BM_PathAcrossTooth_ZtShortestPath",
          "path across a tooth: CGAL BGL Dijkstra (stops at target) / ZtShortestPath");
    ratio("BM_PathAcrossArch_CgalBglDijkstraEarlyExit", "BM_PathAcrossArch_ZtShortestPath",
          "path across the arch: CGAL BGL Dijkstra (stops at target) / ZtShortestPath");
    ratio("BM_CgalPeer_Build", "BM_ShortestPath_AddItem", "preparing the jaw: Surface_mesh + lengths / AddItem");
    // Budgets are in seconds: 0.5 here, and 0.005 (5 ms) for the path on the next line.
    budget("BM_Curvature", 0.5, "curvature of the jaw / 0.5 s");
    budget("BM_PathAcrossTooth_ZtShortestPath", 0.005, "path across a tooth / 5 ms");
    return 0;
}
