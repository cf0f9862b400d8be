// Cutting all teeth of a jaw: the join of neighbouring cut lines in arch
// order (AutoCutAllTeeth, JoinCutLinesV2) and the flood-fill crown cut of
// every line (TeethCutStuff::BuildToothFromCutLine).
//
// The crown outlines come from the ground truth: each tooth's line is the
// boundary loop of its labelled faces, handed to AutoCutAllTeeth through its
// extraction parameter in place of the crown-outline command. So the figures
// measure what the join and the cut do to exact outlines (per-tooth Dice of
// the cut faces against the labels, and whether two teeth share a face) and
// how long join and cut take; the command's own accuracy and time come on top.
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

#include <benchmark/benchmark.h>

#include "AutoCutAllTeeth.h"
#include "BenchRecorder.h"
#include "JawCase.h"
#include "TeethCutStuff.h"
#include "ZtModel.h"
#include "ZtShortestPath.h"
#include "ZtStl.h"

namespace {

constexpr int kLargeTriangles = 500000;

struct Case
{
    std::string name;
    ZtModel model;
    ZtJaw* jaw = nullptr;
    std::vector<int> labels;
    std::map<int, std::vector<int>> facesOf;  // by FDI
    std::map<int, std::vector<int>> loops;    // the labelled boundary of each tooth
    std::vector<ZtToothRef> refs;
};

// A jaw with its labels: loops and references (mid vertex: see below; tooth side:
// two opposite points of the loop, looked at against the mean face normal).
void Prepare(Case& c, const ZtMesh& mesh, std::vector<int> labels, bool up)
{
    c.jaw = new ZtJaw;
    c.jaw->CopyGeometry(mesh);
    c.jaw->SetUp(up);
    c.jaw->InitFace2ToothIndex();
    c.model.AddEntity(c.jaw);
    c.jaw->BuildTopology();
    c.labels = std::move(labels);
    for (int f = 0; f < c.jaw->GetFaceCount(); ++f)
        if (c.labels[size_t(f)] != 0) c.facesOf[c.labels[size_t(f)]].push_back(f);
    for (const auto& [fdi, faces] : c.facesOf) {
        auto loop = jawgen::CrownMargin(*c.jaw, faces);
        if (loop.size() < 8) continue;
        std::set<int> onLoop(loop.begin(), loop.end()), vertices;
        ZtVector normal;
        for (int f : faces) {
            normal += c.jaw->GetFaceNormal(f);
            for (int v : c.jaw->GetFaceVtx(f)) vertices.insert(v);
        }
        normal.Normalize();
        // The mid vertex: the tooth's vertex farthest (in edges) from its
        // boundary, as the middle of a crown's occlusal surface or incisal edge is.
        std::map<int, int> depth;
        std::vector<int> queue(loop.begin(), loop.end());
        for (int v : loop) depth[v] = 0;
        std::vector<int> around;
        int mid = -1;
        for (size_t k = 0; k < queue.size(); ++k) {
            const int v = queue[k];
            c.jaw->GetAdjacentVertices(v, around);
            for (int u : around)
                if (vertices.count(u) && !depth.count(u)) {
                    depth[u] = depth[v] + 1;
                    queue.push_back(u);
                    if (mid < 0 || depth[u] > depth[mid]) mid = u;
                }
        }
        if (mid < 0) continue;
        ZtToothRef ref(ZtFDI(fdi), c.jaw);
        ref.GetMidCurve()->AddRefVtx(c.jaw->GetVertex(mid), true);
        ref.GetToothSide()->AddRefVtx(c.jaw->GetVertex(loop[0]), -normal);
        ref.GetToothSide()->AddRefVtx(c.jaw->GetVertex(loop[loop.size() / 2]), -normal);
        c.refs.push_back(ref);
        c.loops[fdi] = std::move(loop);
    }
    ZtShortestPath::GetInstance()->AddItem(c.jaw);  // as the crown-cut page registers its jaws
}

struct CutResult
{
    std::map<int, std::vector<int>> regions;  // cut faces by FDI
    std::map<int, int> codes;
    bool joined = false;
};

// With `join` false the outlines are cut as they are (the flood fill alone).
CutResult CutAll(Case& c, bool join = true)
{
    ZtToothRefStore& refs = c.model.GetReferences();
    refs.Clear();
    for (const auto& r : c.refs) refs.Add(new ZtToothRef(r));
    std::fill(c.jaw->GetFace2ToothIndex().begin(), c.jaw->GetFace2ToothIndex().end(), -1);

    CutResult out;
    AutoCutLineMap lines;
    const auto given = [&c](ZtToothRef& ref, const ztgeom::ZtToothCutInfo&, double) -> std::unique_ptr<ZtCutLine> {
        auto it = c.loops.find(ref.GetFDI());
        if (it == c.loops.end()) return nullptr;
        auto line = std::make_unique<ZtCutLine>(c.jaw, ZtPoint(), ZtVector(0, 0, 18));
        line->SetBorderVtx(it->second);
        return line;
    };
    out.joined = AutoCutAllTeeth(lines, refs, c.model.GetSavedCutLines(), 0.5, given).status == ztseg::Status::Done;
    if (!join)
        for (auto& [id, line] : lines) line->SetBorderVtx(c.loops[ZtFDI::FromID(id).GetFDI()]);
    for (auto& [id, line] : lines) {
        ZtToothRef* ref = refs.Get(id);
        TeethCutStuff stuff(ref, c.jaw, ZtVertex(), ZtVector(0, 0, 1));
        stuff.SetModel(&c.model);
        *stuff.GetCutLine() = *line;
        stuff.SetClosed(true);
        // The tooth is never given to the model.
        const TeethCutStuff::ToothCutResult cut = stuff.BuildToothFromCutLine();
        out.codes[ref->GetFDI()] = int(cut.status);
        if (cut.newTooth) out.regions[ref->GetFDI()] = stuff.GetFaceIds();
    }
    return out;
}

void Report(Case& c, double target, bool join)
{
    const CutResult r = CutAll(c, join);
    std::vector<int> owners(size_t(c.jaw->GetFaceCount()), 0);
    for (const auto& [fdi, faces] : r.regions)
        for (int f : faces) ++owners[size_t(f)];
    int shared = 0;
    for (int n : owners) shared += n > 1;
    std::printf("%s, %s: %d triangles, %zu labelled teeth%s\n", c.name.c_str(),
                join ? "joined in arch order" : "outlines cut as they are", c.jaw->GetFaceCount(), c.facesOf.size(),
                r.joined ? "" : " (AutoCutAllTeeth FAILED)");
    double worst = 1.0, sum = 0;
    int n = 0;
    for (const auto& [fdi, truth] : c.facesOf) {
        auto it = r.regions.find(fdi);
        if (it == r.regions.end()) {
            std::printf("  tooth %d: no tooth (code %d)\n", fdi, r.codes.count(fdi) ? r.codes.at(fdi) : 0);
            worst = 0;
            ++n;
            continue;
        }
        const std::set<int> a(truth.begin(), truth.end());
        int both = 0;
        for (int f : it->second) both += int(a.count(f));
        const double dice = 2.0 * both / double(truth.size() + it->second.size());
        std::printf("  tooth %d: Dice %.4f (%zu cut, %zu labelled)\n", fdi, dice, it->second.size(), truth.size());
        worst = std::min(worst, dice);
        sum += dice;
        ++n;
    }
    std::printf("  mean Dice %.4f, worst %.4f (target %.2f: %s); faces in two teeth: %d\n\n", n ? sum / n : 0.0, worst,
                target, worst >= target ? "met" : "NOT met", shared);
}

// Generated cases by size; emptied before the program ends.
std::map<int, std::unique_ptr<Case>>& GeneratedCases()
{
    static std::map<int, std::unique_ptr<Case>> cases;
    return cases;
}

Case& Generated(int triangles)
{
    auto& slot = GeneratedCases()[triangles];
    if (!slot) {
        slot = std::make_unique<Case>();
        jawgen::Options opt;
        opt.triangles = triangles;
        jawgen::Jaw g = jawgen::Generate(true, opt);
        slot->name = "generated upper jaw";
        Prepare(*slot, g.mesh, g.labels, true);
    }
    return *slot;
}

void BM_CutAllTeeth_500k(benchmark::State& state)
{
    Case& c = Generated(kLargeTriangles);
    size_t teeth = 0;
    for (auto _ : state) {
        const CutResult r = CutAll(c);
        teeth = r.regions.size();
    }
    state.counters["teeth_cut"] = double(teeth);
    state.counters["teeth_labelled"] = double(c.facesOf.size());
}
BENCHMARK(BM_CutAllTeeth_500k)->Unit(benchmark::kMillisecond)->Apply(Timed);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::printf("Crown outlines from the labels (boundary loop of each tooth), joined and cut.\n\n");
    if (!BenchRecorder::IsColdChild()) {  // the accuracy report, not timed
        Report(Generated(100000), 0.95, true);
        Case real;
        real.name = "real upper scan (upper_arch_a)";
        ZtMesh mesh;
        std::vector<int> labels;
        const std::string dir = VARNELLO_SHARED_DATA "/real/";
        if (ztstl::Read(dir + "upper_arch_a.stl", mesh).Ok() && jawgen::ReadLabels(dir + "upper_arch_a.fdi", labels) &&
            int(labels.size()) == mesh.GetFaceCount()) {
            Prepare(real, mesh, std::move(labels), true);
            Report(real, 0.90, true);
            Report(real, 0.90, false);
            ZtShortestPath::GetInstance()->RemoveItem(real.jaw);
        } else {
            std::printf("real upper scan: not found under %s\n\n", dir.c_str());
        }
    }

    Recorder recorder;
    recorder.RunBenchmarks();
    benchmark::Shutdown();
    for (auto& [n, c] : GeneratedCases()) ZtShortestPath::GetInstance()->RemoveItem(c->jaw);
    GeneratedCases().clear();
    std::printf("\nFigures\n");
    recorder.PrintBudget("BM_CutAllTeeth_500k", 3.0, "join and cut all teeth of a 500k-triangle jaw / 3 s");
    return 0;
}
