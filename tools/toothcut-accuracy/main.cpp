// varnello-toothcut-accuracy: measures, on a labelled scan, the crowns the
// program cuts from a technician's clicks: the tooth reference page, run
// headless, is clicked at every crown's contact points (computed from the
// labels) or at the screen pixels of a click file, then "完成", "提取" and
// "切分" run as their buttons do, every check that can refuse included. For
// every labelled tooth one line: the number the page gave its crown, the
// Dice coefficient of the crown's faces against the labelled ones and the
// distance of the line it was cut with to the labelled boundary, or why it
// was not cut; then the pages' messages and the summary. --labels measures
// the crown-outline command apart from the pages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <set>
#include <string>

#include "AllTeethAccuracy.h"
#include "LabelledMeshes.h"
#include "PagePath.h"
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
                 "  The tooth reference page, run headless in a main window of 1920 x 1080, is\n"
                 "  clicked as a technician clicks it: the teeth the labels lack marked missing on\n"
                 "  the chart, then every tooth's two side points at the crown's mesial and distal\n"
                 "  contact points computed from the labels (at a free end: the crown's end), seen\n"
                 "  along the occlusal direction; then \"完成\" and, on the crown-cut page, \"提取\"\n"
                 "  and \"切分\", with every check that can refuse. One line per labelled tooth: the\n"
                 "  page's number of the crown on it, its Dice against the labels, the 95th\n"
                 "  percentile distance of its cut line to the labelled boundary and the Dice of\n"
                 "  the crown-outline command alone from the same reference, or why it was not cut;\n"
                 "  then every message the pages gave and the summary.\n"
                 "  --clicks FILE  the clicks of a click file instead (JSON): screen pixels with the\n"
                 "                 display they were made on (\"display\", \"clicks\", \"order\",\n"
                 "                 \"missing_on_chart\", optionally the \"view\"), or points on the scan\n"
                 "                 with the direction they are looked at along (\"points\", \"view\")\n"
                 "  --beyond MM    each click moved this far along the arch away from its crown\n"
                 "                 (negative: into it; default 0)\n"
                 "  --end-band MM  a contact's click lands this far inside it (default 0); at a free\n"
                 "                 end, how far from the crown's end (default 0.3)\n"
                 "  --jitter MM    every click moved by a random offset of up to MM in the surface,\n"
                 "                 in any direction (default 0)\n"
                 "  --seed N       the jitter's random offsets (default 1); the same seed, the same clicks\n"
                 "  --mirror       the teeth numbered on the chart along the arch the other way round\n"
                 "                 (the labels' 27 clicked as 17)\n"
                 "  --miss-first   every tooth's first click preceded by one just off the scan\n"
                 "  --screen-offset MM  every click's pixel moved on the screen by MM (give or take\n"
                 "                 0.5) at the view's scale, in a random direction (--seed): the\n"
                 "                 pointer placed off, zoomed out; the pick lands where the surface is\n"
                 "  --sweep        rounds of clicks: 0, 0.5, 1.5 and 3 mm beyond the contacts, 0 and\n"
                 "                 1 mm inside them, each without jitter and with 1 mm of it from five\n"
                 "                 seeds; 2.5 mm beyond with 2 mm of jitter from five seeds; numbered\n"
                 "                 the other way round; a click that misses the scan before each tooth's\n"
                 "                 first; the pointer 2 to 3 mm off on the screen from five seeds, and\n"
                 "                 with all of these at once: one line per round, then how many rounds\n"
                 "                 cut every tooth and the worst of all (with --row, only that line)\n"
                 "  --nudge MM     each click in turn moved MM along the surface in 8 directions and by\n"
                 "                 one pixel on the screen in 4, the pages run again each time: the largest\n"
                 "                 change (1 - Dice against the crown as first cut) of the tooth whose click\n"
                 "                 moved and of any other tooth, and the most teeth not cut in a round\n"
                 "  --outlines     per tooth the crown-outline command alone, from the reference the\n"
                 "                 page made of the clicks (no extraction, no cut)\n"
                 "  --labels       label mode: the side points written into the references from the\n"
                 "                 labels, beyond each crown's end (no page, no clicks), each tooth's\n"
                 "                 crown-outline command measured\n"
                 "  --all          with --labels: all teeth cut from the outlines joined in arch order,\n"
                 "                 each crown cut out of the jaw without the crown-cut page's checks\n"
                 "  --depth R      label mode: the cut depth ratio (default 0.96)\n"
                 "  --side-factor F  label mode: both tooth-side factors (default: the reference default)\n"
                 "  --beyond-ratio R  label mode: at most this fraction of the crown's width along\n"
                 "                 the arch (default 0.2; 0 for no such limit)\n"
                 "  --pictures DIR for every tooth DIR/tooth-FDI.png: the jaw round the tooth from its top\n"
                 "                 and from its buccal side, faces coloured by labels and cut, the outline\n"
                 "                 and the clicks over them (--outlines, --labels)\n"
                 "  --roots        cut all teeth as the pages do, then the crown-cut page's \"完成\"\n"
                 "                 (neighbours' walls included), then grow a virtual root on each and\n"
                 "                 merge its standard root: one line per tooth with the merge's outcome,\n"
                 "                 the mesh checks of the merged tooth and both commands' CPU time\n"
                 "  --repair       the scan repaired first, as the mesh doctor and the hole-filling\n"
                 "                 page leave it (every hole filled but the open rim)\n"
                 "  --row          the summary as one table row: the crowns the pages cut (mean and\n"
                 "                 worst Dice, the cut lines' 95th-percentile distance, the teeth not cut,\n"
                 "                 the refusals, the time), then the outlines alone (mean and worst\n"
                 "                 Dice, 95th-percentile distance, teeth without an outline)\n"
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
    std::printf("%-28s %7s %5s | %-22s %6s %5s %-14s %7s %7s | %-22s %6s %4s\n", "scan", "faces", "teeth",
                "cut Dice mean/worst", "p95", "uncut", "teeth not cut", "refused", "ms", "outline Dice mean/worst", "p95",
                "none");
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

// One round of clicks on a jaw: the crowns the pages cut (mean and worst
// Dice over the labelled teeth, a tooth not cut counting 0; the cut lines'
// distance to the labelled boundaries; the teeth not cut, the refusals) and
// the outlines of the crown-outline command alone from the references the
// page made (label mode: from the references made from the labels, and the
// crowns cut without the pages).
struct JawSummary
{
    double mean = 0, worst = 1;
    int worstFdi = 0, uncut = 0, refusals = 0;
    double p95 = 0, milliseconds = 0;
    std::vector<int> uncutTeeth;
    double outlineMean = 0, outlineWorst = 1;
    int outlineWorstFdi = 0, none = 0;
    double outlineP95 = 0;
    bool outlines = false;  // the outline measure was made
};

void SummarizeOutlines(const std::vector<toothcut::ToothScore>& scores, JawSummary& out)
{
    out.outlines = !scores.empty();
    double sum = 0;
    std::vector<double> d;
    for (const auto& s : scores) {
        sum += s.dice;
        if (s.dice < out.outlineWorst) out.outlineWorst = s.dice, out.outlineWorstFdi = s.fdi;
        out.none += !s.placed || !s.executed || s.outline == 0;
        d.insert(d.end(), s.distances.begin(), s.distances.end());
    }
    out.outlineMean = scores.empty() ? 0 : sum / double(scores.size());
    std::sort(d.begin(), d.end());
    out.outlineP95 = toothcut::Percentile(d, 0.95);
}

JawSummary SummarizePages(const toothcut::PageScore& score, const toothcut::PageRun& run)
{
    JawSummary out;
    out.mean = score.mean;
    out.worst = score.worst;
    out.worstFdi = score.worstFdi;
    out.uncut = score.uncut;
    out.refusals = score.refusals;
    out.p95 = score.p95;
    out.milliseconds = run.milliseconds;
    for (const auto& t : score.teeth)
        if (!t.cut) out.uncutTeeth.push_back(t.fdi);
    return out;
}

// The outlines of the references the page made of the labels' clicks (the
// session clicks the labelled teeth in arch order).
std::vector<toothcut::ToothScore> OutlinesOf(const toothcut::LabelledJaw& jaw, const toothcut::PageRun& run,
                                             const toothcut::Options& options)
{
    std::vector<toothcut::ToothScore> out;
    for (size_t k = 0; k < run.references.size() && k < jaw.teeth.size(); ++k)
        out.push_back(toothcut::MeasureClicked(jaw, jaw.teeth[k], run.references[k], options));
    return out;
}

JawSummary Summarize(toothcut::LabelledJaw& jaw, const toothcut::Options& options, const toothcut::ClickSession* given)
{
    if (options.placement == toothcut::Placement::Labels) {
        std::vector<toothcut::ToothScore> scores;
        const toothcut::AllTeethScore all = toothcut::MeasureAllTeeth(jaw, options, nullptr, &scores);
        JawSummary out;
        SummarizeOutlines(scores, out);
        double sum = 0;
        for (const auto& t : all.teeth) {
            sum += t.dice;
            if (t.dice < out.worst) out.worst = t.dice, out.worstFdi = t.fdi;
            if (!t.cut) ++out.uncut, out.uncutTeeth.push_back(t.fdi);
        }
        out.mean = all.teeth.empty() ? 0 : sum / double(all.teeth.size());
        out.p95 = out.outlineP95;
        out.milliseconds = all.milliseconds;
        return out;
    }
    const toothcut::PageRun run = toothcut::RunSession(jaw, given ? *given : toothcut::PlanSession(jaw, options));
    JawSummary out = SummarizePages(toothcut::ScorePages(jaw, run), run);
    if (!given) SummarizeOutlines(OutlinesOf(jaw, run, options), out);
    return out;
}

std::string Teeth(const std::vector<int>& teeth)
{
    std::string out;
    for (int t : teeth) out += (out.empty() ? "" : " ") + std::to_string(t);
    return out.empty() ? "-" : out;
}

// The nudge's summary (--nudge).
std::string NudgeText(const toothcut::NudgeScore& n)
{
    char text[160];
    std::snprintf(text, sizeof text, "nudge %.2g mm: moved tooth %.4f, other teeth %.4f, uncut %d", n.distance,
                  n.movedTooth, n.otherTeeth, n.uncut);
    return text;
}

int PrintRow(const std::string& stl, toothcut::LabelledJaw& jaw, const toothcut::Options& options,
             const toothcut::ClickSession* given, double nudge)
{
    const JawSummary r = Summarize(jaw, options, given);
    char cut[64], outline[64] = "-";
    std::snprintf(cut, sizeof cut, "%.3f / %.3f (%d)", r.mean, r.worst, r.worstFdi);
    if (r.outlines) std::snprintf(outline, sizeof outline, "%.3f / %.3f (%d)", r.outlineMean, r.outlineWorst, r.outlineWorstFdi);
    std::printf("%-28s %7d %5zu | %-22s %6.2f %5d %-14s %7d %7.0f | %-22s %6.2f %4d", ScanName(stl).c_str(),
                jaw.jaw->GetFaceCount(), jaw.teeth.size(), cut, r.p95, r.uncut, Teeth(r.uncutTeeth).c_str(), r.refusals,
                r.milliseconds, outline, r.outlineP95, r.none);
    if (nudge > 0)
        std::printf(" | %s",
                    NudgeText(toothcut::NudgeSession(jaw, given ? *given : toothcut::PlanSession(jaw, options), nudge)).c_str());
    std::printf("\n");
    return 0;
}

// The rounds of the sweep.
struct Round
{
    std::string name;
    toothcut::Options options;
};

std::vector<Round> SweepRounds(const toothcut::Options& base)
{
    std::vector<Round> out;
    const auto add = [&](double beyond, double band, double jitter, int seed, bool mirror, bool miss,
                         double screen = 0) {
        Round r;
        r.options = base;
        r.options.beyond = beyond;
        r.options.endBand = band;
        r.options.jitter = jitter;
        r.options.seed = unsigned(seed);
        r.options.mirror = mirror;
        r.options.missFirst = miss;
        r.options.screenOffset = screen;
        char name[112];
        std::snprintf(name, sizeof name, "beyond %.1f band %.0f %s%s%s%s", beyond, band,
                      jitter > 0 || screen > 0 ? ("jitter " + std::to_string(int(jitter)) + " seed " + std::to_string(seed)).c_str()
                                 : "no jitter",
                      screen > 0 ? (" screen " + std::to_string(screen).substr(0, 3)).c_str() : "",
                      mirror ? " mirrored" : "", miss ? " missed first" : "");
        r.name = name;
        out.push_back(r);
    };
    constexpr int kSeeds = 5;
    for (double beyond : {0.0, 0.5, 1.5, 3.0})
        for (double band : {0.0, 1.0})
            for (int seed = 0; seed <= kSeeds; ++seed) add(beyond, band, seed ? 1.0 : 0.0, seed, false, false);
    // Quick clicks 2 to 3 mm off the contacts.
    for (int seed = 1; seed <= kSeeds; ++seed) add(2.5, 0, 2.0, seed, false, false);
    // The chart numbered along the arch the other way round.
    add(0, 0, 0, 0, true, false);
    add(2.5, 0, 2.0, 1, true, false);
    // A click that misses the scan, then the real one.
    add(0, 0, 0, 0, false, true);
    add(2.5, 0, 2.0, 2, true, true);
    // The pointer 2 to 3 mm off the contacts on the screen, zoomed out.
    for (int seed = 1; seed <= kSeeds; ++seed) add(0, 0, 0, seed, false, false, 2.5);
    add(0, 0, 0, 1, true, true, 2.5);
    return out;
}

// The sweep: one line per round, then how many rounds cut every tooth
// without a refusal and the worst of all: the worst tooth of
// the crowns the pages cut and of the outlines, the least mean, the largest
// line distance, the most teeth not cut and refusals.
int PrintSweep(const std::string& stl, toothcut::LabelledJaw& jaw, const toothcut::Options& options, bool rowOnly)
{
    JawSummary worst;
    worst.mean = worst.outlineMean = 1;
    std::string worstRun, worstOutlineRun;
    const std::vector<Round> rounds = SweepRounds(options);
    int clean = 0;  // rounds in which every tooth was cut without a refusal
    std::set<int> everUncut;  // the teeth some round left uncut
    for (const Round& round : rounds) {
        const JawSummary r = Summarize(jaw, round.options, nullptr);
        clean += r.uncut == 0 && r.refusals == 0;
        everUncut.insert(r.uncutTeeth.begin(), r.uncutTeeth.end());
        if (!rowOnly)
            std::printf("%-44s cut %.3f / %.3f (%d)  p95 %.2f  uncut %d (%s)  refused %d | outline %.3f / %.3f (%d)  "
                        "p95 %.2f  none %d\n",
                        round.name.c_str(), r.mean, r.worst, r.worstFdi, r.p95, r.uncut, Teeth(r.uncutTeeth).c_str(),
                        r.refusals, r.outlineMean, r.outlineWorst, r.outlineWorstFdi, r.outlineP95, r.none);
        if (r.worst < worst.worst) worst.worst = r.worst, worst.worstFdi = r.worstFdi, worstRun = round.name;
        if (r.outlineWorst < worst.outlineWorst)
            worst.outlineWorst = r.outlineWorst, worst.outlineWorstFdi = r.outlineWorstFdi, worstOutlineRun = round.name;
        worst.mean = std::min(worst.mean, r.mean);
        worst.outlineMean = std::min(worst.outlineMean, r.outlineMean);
        worst.p95 = std::max(worst.p95, r.p95);
        worst.outlineP95 = std::max(worst.outlineP95, r.outlineP95);
        worst.uncut = std::max(worst.uncut, r.uncut);
        worst.refusals = std::max(worst.refusals, r.refusals);
        worst.none = std::max(worst.none, r.none);
        std::fflush(stdout);
    }
    std::printf("%-28s %7d | %d of %zu rounds cut every tooth | worst cut %.3f (%d, %s), least mean %.3f, p95 up to "
                "%.2f, uncut up to %d (in some round: %s), refused up to %d | worst outline %.3f (%d, %s), least mean %.3f, p95 up to %.2f, "
                "none up to %d\n",
                ScanName(stl).c_str(), jaw.jaw->GetFaceCount(), clean, rounds.size(), worst.worst, worst.worstFdi,
                worstRun.c_str(), worst.mean, worst.p95, worst.uncut,
                Teeth(std::vector<int>(everUncut.begin(), everUncut.end())).c_str(), worst.refusals, worst.outlineWorst, worst.outlineWorstFdi,
                worstOutlineRun.c_str(), worst.outlineMean, worst.outlineP95, worst.none);
    return 0;
}

// Every labelled tooth after the pages, their messages and the summary.
int PrintPages(const toothcut::LabelledJaw& jaw, const toothcut::PageRun& run,
               const std::vector<toothcut::ToothScore>* outlines)
{
    const toothcut::PageScore score = toothcut::ScorePages(jaw, run);
    for (size_t k = 0; k < score.teeth.size(); ++k) {
        const toothcut::PageToothScore& t = score.teeth[k];
        char page[32] = "page --";
        if (t.pageFdi) std::snprintf(page, sizeof page, "page %2d", t.pageFdi);
        std::printf("FDI %2d  %s  ", t.fdi, page);
        if (t.cut) {
            std::printf("Dice %.3f  line p95 %.2f mm", t.dice, toothcut::Percentile(t.lineDistances, 0.95));
            if (t.extraCrowns) std::printf("  (%d more crown%s on it)", t.extraCrowns, t.extraCrowns > 1 ? "s" : "");
        } else {
            std::printf("NOT CUT: %s", t.why.c_str());
        }
        if (outlines && k < outlines->size()) std::printf("  | outline alone %.3f", (*outlines)[k].dice);
        std::printf("\n");
    }
    // The pages' teeth no row names: a second crown on a tooth, a crown on the
    // gum, a tooth not cut whose place another holds.
    for (const toothcut::PageLineScore& l : score.lines) {
        if (l.shown) continue;
        std::printf("page %2d  on FDI %2d  ", l.pageFdi, l.onFdi);
        if (l.cut) std::printf("a further crown, Dice %.3f\n", l.dice);
        else std::printf("NOT CUT: %s\n", l.why.c_str());
    }
    for (const toothcut::PageMessage& m : run.messages)
        std::printf("the pages' %s at %s: %s\n", toothcut::KindName(m.kind), m.step.c_str(),
                    toothcut::OneLine(m.text).c_str());
    std::printf("mean Dice %.3f over %zu teeth, worst %.3f (%d), cut-line p95 %.2f mm, not cut %d, refusals %d, %.0f ms\n",
                score.mean, score.teeth.size(), score.worst, score.worstFdi, score.p95, score.uncut, score.refusals,
                run.milliseconds);
    return 0;
}


void DrawPictures(const toothcut::LabelledJaw& jaw, const std::vector<toothcut::ToothScore>& scores,
                  const std::string& folder)
{
    std::vector<double> curvature;
    ZtCurvature(*jaw.jaw).NormalizeMeanCurvature(curvature);
    for (const auto& s : scores) {
        if (!s.placed) continue;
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
        if (!toothcut::WriteToothPicture(*jaw.jaw, pic, folder))
            std::cerr << "varnello-toothcut-accuracy: cannot write a picture into " << folder << "\n";
    }
}

// Every tooth's outline alone (--outlines, --labels).
int PrintOutlines(const std::vector<toothcut::ToothScore>& scores, bool clicks)
{
    double sum = 0;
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
    }
    std::printf("mean Dice %.3f over %zu teeth\n", scores.empty() ? 0.0 : sum / double(scores.size()), scores.size());
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    std::string stl, labels, clickFile;
    toothcut::Options options;
    bool all = false, row = false, sweep = false, roots = false, repair = false, outlinesOnly = false;
    double nudge = 0;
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
        } else if (a == "--mirror") {
            options.mirror = true;
        } else if (a == "--miss-first") {
            options.missFirst = true;
        } else if (a == "--screen-offset" && i + 1 < argc) {
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (!end || *end || !(v >= 0 && v <= 10)) {
                std::cerr << "varnello-toothcut-accuracy: --screen-offset takes a number from 0 to 10\n";
                return 2;
            }
            options.screenOffset = v;
        } else if (a == "--nudge" && i + 1 < argc) {
            char* end = nullptr;
            nudge = std::strtod(argv[++i], &end);
            if (!end || *end || !(nudge > 0 && nudge <= 5)) {
                std::cerr << "varnello-toothcut-accuracy: --nudge takes a distance in (0, 5] millimetres\n";
                return 2;
            }
        } else if (a == "--outlines") {
            outlinesOnly = true;
        } else if (a == "--clicks" && i + 1 < argc) {
            clickFile = argv[++i];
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
    const bool labelMode = options.placement == toothcut::Placement::Labels;
    if (all && !labelMode) {
        std::cerr << "varnello-toothcut-accuracy: --all is label mode's (--labels); the pages cut all teeth anyway\n";
        return 2;
    }
    if (labelMode && (!clickFile.empty() || sweep || nudge > 0 || options.mirror || options.missFirst ||
                      options.screenOffset > 0)) {
        std::cerr << "varnello-toothcut-accuracy: --clicks, --sweep, --nudge, --mirror, --miss-first and "
                     "--screen-offset click the page; label mode has no clicks\n";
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
        std::vector<int> repairedLabels;
        if (!toothcut::RepairLabelled(*jaw.jaw, jaw.labels, repaired, repairedLabels)) {
            std::cerr << "varnello-toothcut-accuracy: the repair of " << stl << " failed\n";
            return 1;
        }
        toothcut::MakeLabelledJaw(repaired, std::move(repairedLabels), jaw.jaw->IsUp(), jaw);
    }
    if (jaw.teeth.empty()) {
        std::cerr << "varnello-toothcut-accuracy: no labelled tooth in " << labels << "\n";
        return 1;
    }
    toothcut::ClickSession given;
    if (!clickFile.empty() && !toothcut::ReadClickFile(clickFile, *jaw.jaw, given, error)) {
        std::cerr << "varnello-toothcut-accuracy: " << error << "\n";
        return 1;
    }
    const toothcut::ClickSession* session = clickFile.empty() ? nullptr : &given;
    if (sweep) {
        if (session) {
            std::cerr << "varnello-toothcut-accuracy: --sweep makes its own clicks; give it no --clicks\n";
            return 2;
        }
        return PrintSweep(stl, jaw, options, row);
    }
    if (sweep && nudge > 0) {
        std::cerr << "varnello-toothcut-accuracy: --nudge moves the clicks of one round; give it no --sweep\n";
        return 2;
    }
    if (row) return PrintRow(stl, jaw, options, session, nudge);
    if (roots) return MergeRoots(jaw, options);
    std::printf("%s: %d triangles, %zu teeth, %s jaw, %s\n", stl.c_str(), jaw.jaw->GetFaceCount(), jaw.teeth.size(),
                jaw.jaw->IsUp() ? "upper" : "lower",
                labelMode  ? "references made from the labels"
                : session  ? ("the clicks of " + clickFile).c_str()
                           : "the page clicked at the contact points");
    if (labelMode && all) {
        const toothcut::AllTeethScore r = toothcut::MeasureAllTeeth(jaw, options);
        if (!r.joined) std::printf("cutting all teeth stopped at tooth id %d\n", r.failedTooth);
        double sum = 0;
        for (const auto& t : r.teeth) {
            std::printf("FDI %2d  Dice %.3f%s\n", t.fdi, t.dice,
                        t.cut ? "" : ("  (not cut, code " + std::to_string(t.code) + ")").c_str());
            sum += t.dice;
        }
        std::printf("all teeth: %.0f ms, faces in two teeth: %d\n", r.milliseconds, r.sharedFaces);
        std::printf("mean Dice %.3f over %zu teeth\n", sum / double(r.teeth.size()), r.teeth.size());
        return 0;
    }
    if (labelMode || outlinesOnly) {
        const auto scores = toothcut::MeasureJaw(jaw, options);
        if (!pictures.empty()) DrawPictures(jaw, scores, pictures);
        return PrintOutlines(scores, !labelMode);
    }
    const toothcut::PageRun run = toothcut::RunSession(jaw, session ? *session : toothcut::PlanSession(jaw, options));
    std::vector<toothcut::ToothScore> outlines;
    if (!session) outlines = OutlinesOf(jaw, run, options);
    if (!pictures.empty()) DrawPictures(jaw, outlines, pictures);
    const int status = PrintPages(jaw, run, session ? nullptr : &outlines);
    if (nudge > 0) {
        const toothcut::NudgeScore n = toothcut::NudgeSession(jaw, session ? *session : toothcut::PlanSession(jaw, options), nudge);
        std::printf("%s (%d rounds; most: moved %d, other %d)\n", NudgeText(n).c_str(), n.rounds, n.movedFdi, n.otherFdi);
    }
    return status;
}
