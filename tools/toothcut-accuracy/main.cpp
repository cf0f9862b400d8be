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
#include "ToothPictures.h"
#include "ZtCurvature.h"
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
                 "  --end-band MM  how far from a crown's free end its side point may lie (default 0.3);\n"
                 "                 clicks: a contact's click lands this far inside it (default 0)\n"
                 "  --beyond MM    clicks: each click moved this far along the arch away from the\n"
                 "                 crown (negative: into it; default 0); label mode: how far beyond\n"
                 "                 the crown's end the side point lies (default 1.5)\n"
                 "  --beyond-ratio R  label mode: at most this fraction of the crown's width along\n"
                 "                 the arch (default 0.2; 0 for no such limit)\n"
                 "  --jitter MM    clicks: every click moved by a random offset of up to MM in the\n"
                 "                 surface, in any direction (default 0)\n"
                 "  --seed N       the jitter's random offsets (default 1); the same seed, the same clicks\n"
                 "  --sweep        clicks 0, 0.5, 1.5 and 3 mm beyond the contacts, 0 and 1 mm inside\n"
                 "                 them (--end-band), each without jitter and with 1 mm of it from five\n"
                 "                 seeds: one line per run (both measures of --row), then the worst of\n"
                 "                 all; with --row only that last line\n"
                 "  --all          cut all teeth: outlines joined in arch order, each crown cut out of\n"
                 "                 the jaw; one line per tooth with its Dice, then the faces cut twice\n"
                 "  --pictures DIR for every tooth DIR/tooth-FDI.png: the jaw round the tooth from its top\n"
                 "                 and from its buccal side, faces coloured by labels and cut, the outline\n"
                 "                 and the clicks over them\n"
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

// One measurement of a jaw: the outlines' mean and worst Dice (and which
// tooth), the distances of their line vertices to the labelled boundary,
// the teeth without an outline; and, cutting all teeth, the same Dice and
// the teeth not cut.
struct JawSummary
{
    double mean = 0, worst = 1;
    int worstFdi = 0, none = 0;
    double meanDistance = 0, p95 = 0;
    double allMean = 0, allWorst = 1;
    int allWorstFdi = 0, uncut = 0;
    double allMilliseconds = 0;
};

JawSummary Summarize(toothcut::LabelledJaw& jaw, const toothcut::Options& options)
{
    JawSummary out;
    std::vector<toothcut::ToothScore> scores;
    const toothcut::AllTeethScore all = toothcut::MeasureAllTeeth(jaw, options, nullptr, &scores);
    double sum = 0;
    std::vector<double> d;
    for (const auto& s : scores) {
        sum += s.dice;
        if (s.dice < out.worst) out.worst = s.dice, out.worstFdi = s.fdi;
        out.none += !s.placed || !s.executed || s.outline == 0;
        d.insert(d.end(), s.distances.begin(), s.distances.end());
    }
    out.mean = scores.empty() ? 0 : sum / double(scores.size());
    std::sort(d.begin(), d.end());
    double dsum = 0;
    for (double x : d) dsum += x;
    out.meanDistance = d.empty() ? 0 : dsum / double(d.size());
    out.p95 = d.empty() ? 0 : d[std::min(d.size() - 1, size_t(std::ceil(0.95 * double(d.size()))) - 1)];

    double allSum = 0;
    for (const auto& t : all.teeth) {
        allSum += t.dice;
        if (t.dice < out.allWorst) out.allWorst = t.dice, out.allWorstFdi = t.fdi;
        out.uncut += !t.cut;
    }
    out.allMean = all.teeth.empty() ? 0 : allSum / double(all.teeth.size());
    out.allMilliseconds = all.milliseconds;
    return out;
}

int PrintRow(const std::string& stl, toothcut::LabelledJaw& jaw, const toothcut::Options& options)
{
    const JawSummary r = Summarize(jaw, options);
    char outline[64], cut[64];
    std::snprintf(outline, sizeof outline, "%.3f / %.3f (%d)", r.mean, r.worst, r.worstFdi);
    std::snprintf(cut, sizeof cut, "%.3f / %.3f (%d)", r.allMean, r.allWorst, r.allWorstFdi);
    std::printf("%-26s %7d %5zu | %-23s %6.2f %6.2f %4d | %-20s %5d %7.0f\n", ScanName(stl).c_str(),
                jaw.jaw->GetFaceCount(), jaw.teeth.size(), outline, r.meanDistance, r.p95, r.none, cut, r.uncut,
                r.allMilliseconds);
    return 0;
}

// The sweep of the clicks: every combination of clicks 0, 0.5, 1.5 and 3 mm
// beyond the contacts, 0 and 1 mm inside them (the end band), without
// jitter and with 1 mm of it from five seeds. One line per combination,
// then the worst of all: the worst tooth of the outlines and of cutting all
// teeth, and the most teeth not cut.
int PrintSweep(const std::string& stl, toothcut::LabelledJaw& jaw, toothcut::Options options, bool rowOnly)
{
    constexpr double kBeyond[] = {0, 0.5, 1.5, 3};
    constexpr double kBand[] = {0, 1};
    constexpr int kSeeds = 5;
    constexpr double kJitter = 1.0;
    JawSummary worst;
    worst.mean = worst.allMean = 1;
    std::string worstRun, worstAllRun;
    for (double beyond : kBeyond)
        for (double band : kBand)
            for (int seed = 0; seed <= kSeeds; ++seed) {
                options.beyond = beyond;
                options.endBand = band;
                options.jitter = seed ? kJitter : 0;
                options.seed = unsigned(seed);
                const JawSummary r = Summarize(jaw, options);
                char run[64];
                std::snprintf(run, sizeof run, "beyond %.1f band %.0f %s", beyond, band,
                              seed ? ("jitter 1 seed " + std::to_string(seed)).c_str() : "no jitter");
                if (!rowOnly)
                    std::printf("%-34s outline %.3f / %.3f (%d)  p95 %.2f  none %d | all teeth %.3f / %.3f (%d)  uncut %d\n",
                                run, r.mean, r.worst, r.worstFdi, r.p95, r.none, r.allMean, r.allWorst,
                                r.allWorstFdi, r.uncut);
                if (r.worst < worst.worst) worst.worst = r.worst, worst.worstFdi = r.worstFdi, worstRun = run;
                if (r.allWorst < worst.allWorst)
                    worst.allWorst = r.allWorst, worst.allWorstFdi = r.allWorstFdi, worstAllRun = run;
                worst.mean = std::min(worst.mean, r.mean);
                worst.allMean = std::min(worst.allMean, r.allMean);
                worst.p95 = std::max(worst.p95, r.p95);
                worst.none = std::max(worst.none, r.none);
                worst.uncut = std::max(worst.uncut, r.uncut);
                std::fflush(stdout);
            }
    std::printf("%-26s %7d | worst outline %.3f (%d, %s), least mean %.3f, p95 up to %.2f, none up to %d | worst "
                "all teeth %.3f (%d, %s), least mean %.3f, uncut up to %d\n",
                ScanName(stl).c_str(), jaw.jaw->GetFaceCount(), worst.worst, worst.worstFdi, worstRun.c_str(),
                worst.mean, worst.p95, worst.none, worst.allWorst, worst.allWorstFdi, worstAllRun.c_str(),
                worst.allMean, worst.uncut);
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string stl, labels;
    toothcut::Options options;
    bool all = false, row = false, sweep = false, roots = false, repair = false;
    std::string pictures;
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
        } else if (a == "--sweep") {
            sweep = true;
        } else if ((a == "--jitter" || a == "--seed") && i + 1 < argc) {
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (!end || *end || !(v >= 0 && v <= (a == "--seed" ? 1e6 : 10)) || (a == "--seed" && v != std::floor(v))) {
                std::cerr << "varnello-toothcut-accuracy: " << a
                          << (a == "--seed" ? " takes a whole number from 0 to 1000000\n" : " takes a number from 0 to 10\n");
                return 2;
            }
            if (a == "--seed") options.seed = unsigned(v);
            else options.jitter = v;
        } else if (a == "--pictures" && i + 1 < argc) {
            pictures = argv[++i];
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
            if (a == "--end-band") options.endBand = v;
            else (a == "--side-factor" ? options.sideFactor : options.beyondRatio) = v;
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
    if (sweep) {
        if (options.placement != toothcut::Placement::Clicks) {
            std::cerr << "varnello-toothcut-accuracy: --sweep moves the page's clicks; it has no label mode\n";
            return 2;
        }
        return PrintSweep(stl, jaw, options, row);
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
    std::vector<double> curvature;
    if (!pictures.empty()) ZtCurvature(*jaw.jaw).NormalizeMeanCurvature(curvature);
    for (const auto& s : scores) {
        std::string ends;
        for (size_t k = 0; k < s.snapped.size() && k < s.clicks.size(); ++k)
            ends += (k ? " " : "  ends ") + std::string(s.contact[k] ? "contact " : "click ") +
                    std::to_string(s.snapped[k].DistanceToPoint(s.clicks[k])).substr(0, 4);
        std::printf("FDI %2d  Dice %.3f  mean %.2f mm  p95 %.2f mm  time %.1f ms%s%s", s.fdi, s.dice,
                    s.meanDistance, s.p95Distance, s.milliseconds, ends.c_str(),
                    !s.placed         ? "  (no reference)"
                    : s.outline == 0  ? "  (no outline)"
                    : s.unseparated   ? "  (the outline does not separate the region)"
                                      : "");
        if (clicks && !s.complete) std::printf("  (reference incomplete: lacks %s)", s.lacking.c_str());
        std::printf("\n");
        sum += s.dice;
        if (!pictures.empty() && s.placed) {
            toothcut::ToothPicture pic;
            pic.fdi = s.fdi;
            pic.centre = s.frame.centre;
            pic.axis = s.frame.axis;
            pic.side = s.frame.side;
            for (int f = 0; f < int(jaw.labels.size()); ++f)
                if (jaw.labels[size_t(f)] == s.fdi) pic.truth.push_back(f);
            pic.cut = s.cut;
            pic.border = s.border;
            pic.region = s.region;
            pic.sources = s.sources;
            pic.sinks = s.sinks;
            pic.clicks = s.clicks;
            pic.marks = s.snapped;
            pic.curvature = &curvature;
            if (!toothcut::WriteToothPicture(*jaw.jaw, pic, pictures))
                std::cerr << "varnello-toothcut-accuracy: cannot write a picture into " << pictures << "\n";
        }
    }
    std::printf("mean Dice %.3f over %zu teeth\n", sum / double(scores.size()), scores.size());
    return 0;
}
