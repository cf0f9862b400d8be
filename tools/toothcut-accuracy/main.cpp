// varnello-toothcut-accuracy: measures the crown-outline command on a
// labelled scan, from references the tooth reference page makes of two
// clicks per tooth at its contact points (the default), or made from the
// labels (--labels). For every labelled tooth one line: its FDI number, the Dice
// coefficient of the cut crown's faces against the labelled ones, the mean
// and 95th-percentile distance from the cut line to the labelled boundary in
// millimetres and the command's time; last the mean Dice.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "AllTeethAccuracy.h"
#include "LabelledMeshes.h"
#include "RootGen.h"
#include "ToothCutAccuracy.h"
#include "ZtMeshCheck.h"
#include "ZtModel.h"
#include "ZtStdRoot.h"
#include "ZtStdRootMerge.h"
#include "ZtToothCoord.h"
#include "ZtVirtualRoot.h"

namespace {
void Usage()
{
    std::cout << "usage: varnello-toothcut-accuracy SCAN.stl LABELS.fdi [options]\n"
                 "  SCAN.stl       a binary STL of one jaw\n"
                 "  LABELS.fdi     one FDI number per triangle in file order, 0 for gum\n"
                 "  The references are made by the tooth reference page from two clicks per tooth\n"
                 "  on the occlusal view, at the crown's mesial and distal contact points computed\n"
                 "  from the labels (at a free end of the crown: its end along the arch), as a\n"
                 "  technician clicks them; the page proposes the rest of each reference.\n"
                 "  --labels       label mode instead: the side points written into the references\n"
                 "                 from the labels, beyond each crown's end (no page, no clicks)\n"
                 "  --depth R      the cut depth ratio (default 0.96)\n"
                 "  --side-factor F  both tooth-side factors (label mode; default: the reference default)\n"
                 "  --end-band MM  how far from a crown's free end its side point may lie (default 0.3)\n"
                 "  --beyond MM    clicks: each click moved this far along the arch away from the\n"
                 "                 crown (negative: into it; default 0); label mode: how far beyond\n"
                 "                 the crown's end the side point lies (default 1.5)\n"
                 "  --beyond-ratio R  label mode: at most this fraction of the crown's width along\n"
                 "                 the arch (default 0.2; 0 for no such limit)\n"
                 "  --all          cut all teeth: outlines joined in arch order, each crown cut out of\n"
                 "                 the jaw; one line per tooth with its Dice, then the faces cut twice\n"
                 "  --roots        cut all teeth as the crown-cut page does on applying (neighbours'\n"
                 "                 walls included), then grow a virtual root on each and merge its\n"
                 "                 standard root: one line per tooth with the merge's outcome, the\n"
                 "                 mesh checks of the merged tooth and both commands' CPU time\n"
                 "  --repair       the scan repaired first, as the mesh doctor and the hole-filling\n"
                 "                 page leave it (every hole filled but the open rim)\n"
                 "  --row          both measures in one table row: the outlines' mean and worst Dice,\n"
                 "                 the mean and 95th-percentile distance of all their line vertices to\n"
                 "                 the labelled boundary, the teeth without an outline; cutting all\n"
                 "                 teeth: mean and worst Dice, teeth not cut, time\n"
                 "usage: varnello-toothcut-accuracy --header\n"
                 "  prints the head of the table the rows make\n";
}

// The name of a scan in the table: its file name without the extension.
std::string ScanName(const std::string& stl)
{
    const size_t slash = stl.find_last_of('/');
    std::string name = slash == std::string::npos ? stl : stl.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

void PrintHeader()
{
    std::printf("%-26s %7s %5s | %-20s %6s %6s %4s | %-20s %4s %7s\n", "scan", "faces", "teeth",
                "outline Dice mean/worst", "mm", "p95", "none", "all teeth mean/worst", "uncut", "ms");
}

double CpuMs()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

// The standard roots on the cut teeth (--roots): 0 when every tooth merged
// into a clean closed tooth, 1 otherwise.
int MergeRoots(toothcut::LabelledJaw& jaw, const toothcut::Options& options)
{
    ZtModel model;
    const toothcut::AllTeethScore cut = toothcut::CutTeethIntoModel(jaw, model, options);
    std::printf("%zu teeth cut, %d neighbouring pairs given walls\n", model.GetTeeth().size(), cut.walledPairs);
    const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    int merged = 0, clean = 0;
    double grow = 0, merge = 0;
    const auto teeth = model.GetTeeth();
    for (ZtTooth* t : teeth) {
        if (!t->GetFrame().IsValid()) ZtToothCoord(t, &model).Execute();
        std::shared_ptr<const ZtStdRoot> root;
        for (const ZtStdRoot& r : roots)
            if (r.upper == t->IsUp() && r.position == ztstdroot::StdRootPosition(t->GetFDI()))
                root = std::make_shared<const ZtStdRoot>(r);
        const ZtMeshCheckResult before = ZtMeshCheck(*t);
        double start = CpuMs();
        ZtVirtualRootCommand grown(t, {}, 8.0, 0.5);
        const bool rooted = grown.Execute();
        grow += CpuMs() - start;
        start = CpuMs();
        ZtStdRootMergeCommand cmd(t, root);
        const bool ok = cmd.Execute();
        const double ms = CpuMs() - start;
        merge += ms;
        std::printf("FDI %2d  %5d faces (crown: intersections %d non-manifold %d holes %d)  %s", t->GetFDI(),
                    t->GetFaceCount(), before.intersections, before.nonManifoldEdges, before.holes,
                    !rooted ? "no virtual root  " : "");
        if (!ok) {
            std::printf("refused (%.0f ms): %s\n", ms, cmd.GetResult().log.c_str());
            continue;
        }
        ++merged;
        const ZtMeshCheckResult c = ZtMeshCheck(*t);
        const bool good = c.intersections == 0 && c.overlaps == 0 && c.nonManifoldEdges == 0 && c.holes == 0 &&
                          c.invertedNormals == 0;
        clean += good;
        std::printf("merged (%.0f ms): intersections %d overlaps %d non-manifold %d holes %d inverted %d%s\n", ms,
                    c.intersections, c.overlaps, c.nonManifoldEdges, c.holes, c.invertedNormals,
                    good ? "" : "  NOT CLEAN");
    }
    std::printf("%d of %zu teeth merged, %d clean; CPU: virtual roots %.0f ms, standard roots %.0f ms (%.1fx)\n",
                merged, teeth.size(), clean, grow, merge, grow > 0 ? merge / grow : 0.0);
    return clean == int(teeth.size()) ? 0 : 1;
}

int PrintRow(const std::string& stl, toothcut::LabelledJaw& jaw, const toothcut::Options& options)
{
    const auto scores = toothcut::MeasureJaw(jaw, options);
    double sum = 0, worst = 1;
    int worstFdi = 0, none = 0;
    std::vector<double> d;
    for (const auto& s : scores) {
        sum += s.dice;
        if (s.dice < worst) worst = s.dice, worstFdi = s.fdi;
        none += !s.placed || !s.executed || s.outline == 0;
        d.insert(d.end(), s.distances.begin(), s.distances.end());
    }
    std::sort(d.begin(), d.end());
    double dsum = 0;
    for (double x : d) dsum += x;
    const double mean = d.empty() ? 0 : dsum / double(d.size());
    const double p95 = d.empty() ? 0 : d[std::min(d.size() - 1, size_t(std::ceil(0.95 * double(d.size()))) - 1)];

    const toothcut::AllTeethScore all = toothcut::MeasureAllTeeth(jaw, options);
    double allSum = 0, allWorst = 1;
    int allWorstFdi = 0, uncut = 0;
    for (const auto& t : all.teeth) {
        allSum += t.dice;
        if (t.dice < allWorst) allWorst = t.dice, allWorstFdi = t.fdi;
        uncut += !t.cut;
    }
    char outline[64], cut[64];
    std::snprintf(outline, sizeof outline, "%.3f / %.3f (%d)", sum / double(scores.size()), worst, worstFdi);
    std::snprintf(cut, sizeof cut, "%.3f / %.3f (%d)", allSum / double(all.teeth.size()), allWorst, allWorstFdi);
    std::printf("%-26s %7d %5zu | %-23s %6.2f %6.2f %4d | %-20s %5d %7.0f\n", ScanName(stl).c_str(),
                jaw.jaw->GetFaceCount(), jaw.teeth.size(), outline, mean, p95, none, cut, uncut,
                all.milliseconds);
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string stl, labels;
    toothcut::Options options;
    bool all = false, row = false, roots = false, repair = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        }
        if (a == "--header") {
            PrintHeader();
            return 0;
        }
        if (a == "--row") {
            row = true;
        } else if (a == "--repair") {
            repair = true;
        } else if (a == "--roots") {
            roots = true;
        } else if (a == "--all") {
            all = true;
        } else if (a == "--depth" && i + 1 < argc) {
            char* end = nullptr;
            options.cutDepth = std::strtod(argv[++i], &end);
            if (!end || *end || !(options.cutDepth > 0 && options.cutDepth <= 1)) {
                std::cerr << "varnello-toothcut-accuracy: --depth takes a ratio in (0, 1]\n";
                return 2;
            }
        } else if (a == "--labels") {
            options.placement = toothcut::Placement::Labels;
        } else if (a == "--beyond" && i + 1 < argc) {
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (!end || *end || !(v >= -10 && v <= 10)) {
                std::cerr << "varnello-toothcut-accuracy: --beyond takes a number from -10 to 10\n";
                return 2;
            }
            options.beyond = v;
        } else if ((a == "--side-factor" || a == "--end-band" || a == "--beyond-ratio") && i + 1 < argc) {
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (!end || *end || !(v >= 0 && v <= 10)) {
                std::cerr << "varnello-toothcut-accuracy: " << a << " takes a number from 0 to 10\n";
                return 2;
            }
            (a == "--side-factor" ? options.sideFactor
             : a == "--end-band"  ? options.endBand
                                  : options.beyondRatio) = v;
        } else if (stl.empty()) {
            stl = a;
        } else if (labels.empty()) {
            labels = a;
        } else {
            Usage();
            return 2;
        }
    }
    if (stl.empty() || labels.empty()) {
        Usage();
        return 2;
    }
    toothcut::LabelledJaw jaw;
    std::string error;
    if (!toothcut::LoadLabelledJaw(stl, labels, jaw, error)) {
        std::cerr << "varnello-toothcut-accuracy: " << error << "\n";
        return 1;
    }
    if (repair) {
        ZtMesh repaired;
        std::vector<int> labels;
        if (!toothcut::RepairLabelled(*jaw.jaw, jaw.labels, repaired, labels)) {
            std::cerr << "varnello-toothcut-accuracy: the repair of " << stl << " failed\n";
            return 1;
        }
        toothcut::MakeLabelledJaw(repaired, std::move(labels), jaw.jaw->IsUp(), jaw);
    }
    if (jaw.teeth.empty()) {
        std::cerr << "varnello-toothcut-accuracy: no labelled tooth in " << labels << "\n";
        return 1;
    }
    if (row) return PrintRow(stl, jaw, options);
    if (roots) return MergeRoots(jaw, options);
    const bool clicks = options.placement == toothcut::Placement::Clicks;
    std::printf("%s: %d triangles, %zu teeth, %s jaw, references %s\n", stl.c_str(), jaw.jaw->GetFaceCount(),
                jaw.teeth.size(), jaw.jaw->IsUp() ? "upper" : "lower",
                clicks ? "from the page's clicks at the contact points" : "made from the labels");
    double sum = 0;
    if (all) {
        const toothcut::AllTeethScore r = toothcut::MeasureAllTeeth(jaw, options);
        if (!r.joined) std::printf("cutting all teeth stopped at tooth id %d\n", r.failedTooth);
        for (int fdi : r.incomplete) std::printf("FDI %2d  the page left its reference incomplete\n", fdi);
        for (const auto& t : r.teeth) {
            std::printf("FDI %2d  Dice %.3f%s\n", t.fdi, t.dice,
                        t.cut ? "" : ("  (not cut, code " + std::to_string(t.code) + ")").c_str());
            sum += t.dice;
        }
        std::printf("all teeth: %.0f ms, faces in two teeth: %d\n", r.milliseconds, r.sharedFaces);
        std::printf("mean Dice %.3f over %zu teeth\n", sum / double(r.teeth.size()), r.teeth.size());
        return 0;
    }
    const auto scores = toothcut::MeasureJaw(jaw, options);
    for (const auto& s : scores) {
        std::printf("FDI %2d  Dice %.3f  mean %.2f mm  p95 %.2f mm  time %.1f ms%s", s.fdi, s.dice,
                    s.meanDistance, s.p95Distance, s.milliseconds,
                    !s.placed         ? "  (no reference)"
                    : s.outline == 0  ? "  (no outline)"
                    : s.unseparated   ? "  (the outline does not separate the region)"
                                      : "");
        if (clicks && !s.complete) std::printf("  (reference incomplete: lacks %s)", s.lacking.c_str());
        std::printf("\n");
        sum += s.dice;
    }
    std::printf("mean Dice %.3f over %zu teeth\n", sum / double(scores.size()), scores.size());
    return 0;
}
