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
#include "ArchSet.h"
#include "JawRounds.h"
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
// Prints the usage text to standard output. ParseArguments calls it for -h and --help, where the
// exit status is 0, and for an argument it cannot place, where the status is 2. CheckArguments
// calls it when the scan or the labels file is missing.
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
                 "  --pictures DIR for every tooth DIR/tooth-FDI.png: the jaw round the tooth from its top,\n"
                 "                 its buccal and its lingual side, faces coloured by labels and cut (the\n"
                 "                 crown the pages cut; with --outlines or --labels the outline alone), the\n"
                 "                 line and the clicks over them\n"
                 "  --roots        cut all teeth as the pages do, then the crown-cut page's \"完成\"\n"
                 "                 (neighbours' walls included), then grow a virtual root on each and\n"
                 "                 merge its standard root: one line per tooth with the merge's outcome,\n"
                 "                 the mesh checks of the merged tooth and both commands' CPU time\n"
                 "  --repair       the scan repaired first, as the mesh doctor and the hole-filling\n"
                 "                 page leave it (every hole filled but the open rim)\n"
                 "  --row          the summary as one table row: the crowns the pages cut (mean and\n"
                 "                 worst Dice, the cut lines' 95th-percentile distance and its goal, the teeth not cut,\n"
                 "                 the refusals, the time), then the outlines alone (mean and worst\n"
                 "                 Dice, 95th-percentile distance, teeth without an outline)\n"
                 "usage: varnello-toothcut-accuracy --set DIR [--sweep] [--nudge MM] [click options]\n"
                 "  every SCAN.stl of DIR with its SCAN.fdi through the pages as above: one row per\n"
                 "  arch (its 95th percentile line distance beside its goal, the larger of 0.5 mm and\n"
                 "  the arch's mean crown edge; with --sweep each figure's worst over the rounds, with\n"
                 "  --nudge the nudge's), then the set: the median of the arches' mean Dice, the worst\n"
                 "  tooth, the teeth below 0.90, the largest p95, the teeth not cut and the refusals\n"
                 "usage: varnello-toothcut-accuracy --header\n"
                 "  prints the head of the table the rows make\n";
}

// The name of a scan in the table: its file name without the extension.
std::string ScanName(const std::string& stl)
{
    // Only '/' counts as a separator here, so a path written with backslashes keeps its folders in
    // the name.
    const size_t slash = stl.find_last_of('/');
    std::string name = slash == std::string::npos ? stl : stl.substr(slash + 1);
    // Only the last extension goes, so "/scans/a.lower.stl" gives "a.lower". A name without a dot
    // is returned whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

void PrintHeader()
{
    // The field widths (28, 7, 5, then 22, 6, 5, 5, 14, 7, 7, then 22, 6, 4) match PrintRow's
    // format string so the columns line up. A change to one needs the same change in the other.
    std::printf("%-28s %7s %5s | %-22s %6s %5s %5s %-14s %7s %7s | %-22s %6s %4s\n", "scan", "faces", "teeth",
                "cut Dice mean/worst", "p95", "goal", "uncut", "teeth not cut", "refused", "ms", "outline Dice mean/worst",
                "p95", "none");
}

double CpuMs()
{
    // This is the process's processor time from std::clock, not wall time. Only the difference of
    // two calls is used, as the CPU milliseconds of one command.
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

// The standard roots on the cut teeth (--roots): 0 when every tooth merged
// into a clean closed tooth, 1 otherwise.
int MergeRoots(toothcut::LabelledJaw& jaw, const toothcut::Options& options)
{
    // The model receives the cut teeth. The root commands below work on the teeth it holds, not on
    // the labelled jaw.
    ZtModel model;
    // The teeth are cut as the pages cut them, followed by the crown-cut page's finishing step.
    // Only its count of walled neighbour pairs is used here.
    const toothcut::AllTeethScore cut = toothcut::CutTeethIntoModel(jaw, model, options);
    std::printf("%zu teeth cut, %d neighbouring pairs given walls\n", model.GetTeeth().size(), cut.walledPairs);
    // The standard roots are built once for the whole run. Each tooth below takes a copy of the
    // one that fits it.
    const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    int merged = 0, clean = 0;
    double grow = 0, merge = 0;
    const auto teeth = model.GetTeeth();
    for (ZtTooth* t : teeth) {
        // A tooth whose frame is not valid gets the tooth-coordinate command first, so it reaches
        // the root commands with its frame computed.
        if (!t->GetFrame().IsValid()) ZtToothCoord(t, &model).Execute();
        std::shared_ptr<const ZtStdRoot> root;
        // A root fits when both its upper/lower flag and its position, derived from the tooth's
        // FDI number, agree. The loop does not break, so the last fitting root wins. When none
        // fits, root stays empty and is passed to the merge as it is.
        for (const ZtStdRoot& r : roots)
            if (r.upper == t->IsUp() && r.position == ztstdroot::StdRootPosition(t->GetFDI()))
                root = std::make_shared<const ZtStdRoot>(r);
        // The crown is checked before any root is added, so the line shows what the crown brought
        // in itself. Overlaps and inverted normals are only counted after the merge.
        const ZtMeshCheckResult before = ZtMeshCheck(*t);
        // The two commands are timed separately to print each total and their ratio.
        double start = CpuMs();
        ZtVirtualRootCommand grown(t, {}, 8.0, 0.5);
        // A tooth whose virtual root fails still goes on to the merge. It is only marked "no
        // virtual root" on its line.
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
        // A refused merge prints the command's log and counts as neither merged nor clean, so the
        // exit status becomes 1.
        if (!ok) {
            std::printf("refused (%.0f ms): %s\n", ms, cmd.GetResult().log.c_str());
            continue;
        }
        ++merged;
        const ZtMeshCheckResult c = ZtMeshCheck(*t);
        // A merged tooth is clean only when all five counts are zero. The bool adds 0 or 1 to
        // clean.
        const bool good = c.intersections == 0 && c.overlaps == 0 && c.nonManifoldEdges == 0 && c.holes == 0 &&
                          c.invertedNormals == 0;
        clean += good;
        std::printf("merged (%.0f ms): intersections %d overlaps %d non-manifold %d holes %d inverted %d%s\n", ms,
                    c.intersections, c.overlaps, c.nonManifoldEdges, c.holes, c.invertedNormals,
                    good ? "" : "  NOT CLEAN");
    }
    // The ratio is standard-root time over virtual-root time. For example, 300 ms over 200 ms
    // prints 1.5x. It is 0 when the virtual roots took no measurable time, which keeps the
    // division away from zero.
    std::printf("%d of %zu teeth merged, %d clean; CPU: virtual roots %.0f ms, standard roots %.0f ms (%.1fx)\n",
                merged, teeth.size(), clean, grow, merge, grow > 0 ? merge / grow : 0.0);
    // The status is 0 only when every tooth is clean. With no tooth cut, both counts are 0 and the
    // status is also 0.
    return clean == int(teeth.size()) ? 0 : 1;
}

// Prints one row under PrintHeader's head. given is the click file's session, or null when the
// tool plans its own clicks. With nudge above 0, one column beyond the head is added.
int PrintRow(const std::string& stl, toothcut::LabelledJaw& jaw, const toothcut::Options& options,
             const toothcut::ClickSession* given, double nudge)
{
    // Summarize runs the pages once and scores both the crowns they cut and the outlines alone.
    const toothcut::JawSummary r = toothcut::Summarize(jaw, options, given);
    // The outline column stays "-" when the summary holds no outlines. 64 bytes is ample for
    // "0.953 / 0.871 (36)", and snprintf truncates anything longer.
    char cut[64], outline[64] = "-";
    std::snprintf(cut, sizeof cut, "%.3f / %.3f (%d)", r.mean, r.worst, r.worstFdi);
    if (r.outlines) std::snprintf(outline, sizeof outline, "%.3f / %.3f (%d)", r.outlineMean, r.outlineWorst, r.outlineWorstFdi);
    std::printf("%-28s %7d %5zu | %-22s %6.2f %5.2f %5d %-14s %7d %7.0f | %-22s %6.2f %4d", ScanName(stl).c_str(),
                jaw.jaw->GetFaceCount(), jaw.teeth.size(), cut, r.p95, toothcut::LineGoal(jaw), r.uncut,
                toothcut::Teeth(r.uncutTeeth).c_str(), r.refusals, r.milliseconds, outline, r.outlineP95, r.none);
    if (nudge > 0)
        std::printf(" | %s", toothcut::NudgeText(toothcut::NudgeSession(
                                                     jaw, given ? *given : toothcut::PlanSession(jaw, options), nudge))
                                 .c_str());
    std::printf("\n");
    // The row is printed in every case, so the status is always 0.
    return 0;
}

// The sweep: one line per round, then how many rounds cut every tooth
// without a refusal and the worst of all: the worst tooth of
// the crowns the pages cut and of the outlines, the least mean, the largest
// line distance, the most teeth not cut and refusals.
int PrintSweep(const std::string& stl, toothcut::LabelledJaw& jaw, const toothcut::Options& options, bool rowOnly)
{
    // Sweep calls the lambda once per round with that round's summary. With rowOnly the round
    // lines are suppressed and only the closing line below is printed.
    const toothcut::SweepSummary s = toothcut::Sweep(jaw, options, [&](const toothcut::Round& round, const toothcut::JawSummary& r) {
        if (rowOnly) return;
        std::printf("%-44s cut %.3f / %.3f (%d)  p95 %.2f  uncut %d (%s)  refused %d | outline %.3f / %.3f (%d)  "
                    "p95 %.2f  none %d\n",
                    round.name.c_str(), r.mean, r.worst, r.worstFdi, r.p95, r.uncut, toothcut::Teeth(r.uncutTeeth).c_str(),
                    r.refusals, r.outlineMean, r.outlineWorst, r.outlineWorstFdi, r.outlineP95, r.none);
        // Each round line is flushed at once, so the lines show as the rounds finish, even when
        // the output is piped.
        std::fflush(stdout);
    });
    // worst is one JawSummary gathered across rounds, each field its worst. Its figures can
    // therefore come from different rounds, and worstRound and worstOutlineRound name the rounds
    // of the two worst teeth.
    const toothcut::JawSummary& worst = s.worst;
    std::printf("%-28s %7d | %d of %d rounds cut every tooth | worst cut %.3f (%d, %s), least mean %.3f, p95 up to "
                "%.2f (goal %.2f), uncut up to %d (in some round: %s), refused up to %d | worst outline %.3f (%d, %s), least "
                "mean %.3f, p95 up to %.2f, none up to %d\n",
                ScanName(stl).c_str(), jaw.jaw->GetFaceCount(), s.clean, s.rounds, worst.worst, worst.worstFdi,
                s.worstRound.c_str(), worst.mean, worst.p95, toothcut::LineGoal(jaw), worst.uncut,
                toothcut::Teeth(worst.uncutTeeth).c_str(), worst.refusals, worst.outlineWorst, worst.outlineWorstFdi,
                s.worstOutlineRound.c_str(), worst.outlineMean, worst.outlineP95, worst.none);
    return 0;
}

// Every arch of a folder (--set): a row each as it is measured, then the set's lines.
int PrintSet(const std::string& folder, const toothcut::Options& options, bool sweep, double nudge)
{
    std::vector<toothcut::ArchFile> files;
    std::string error;
    // If the folder yields no arches, the tool stops with status 1 before anything is printed.
    if (!toothcut::ArchesIn(folder, files, error)) {
        std::cerr << "varnello-toothcut-accuracy: " << error << "\n";
        return 1;
    }
    // The set's table has its own head from ArchRowHeader, not PrintHeader's.
    std::printf("%s\n", toothcut::ArchRowHeader().c_str());
    std::vector<toothcut::ArchFigures> arches;
    for (const toothcut::ArchFile& f : files) {
        toothcut::LabelledJaw jaw;
        // One scan that fails to load ends the whole set with status 1. The rows printed so far
        // stay on the output, but no set lines follow.
        if (!toothcut::LoadLabelledJaw(f.stl, f.fdi, jaw, error)) {
            std::cerr << "varnello-toothcut-accuracy: " << error << "\n";
            return 1;
        }
        // Every arch's figures are kept because the set's median, worst and totals are taken over
        // all of them at the end.
        arches.push_back(toothcut::MeasureArch(f, jaw, options, sweep, nudge));
        std::printf("%s\n", toothcut::ArchRow(arches.back()).c_str());
        // Flushing after each arch shows each row as soon as that arch is measured.
        std::fflush(stdout);
    }
    // The set lines come only after the last arch, because the median and the worst need every
    // arch.
    std::printf("%s\n%s\n", toothcut::SetSummaryLine(arches).c_str(), toothcut::SetGoalLines(arches).c_str());
    return 0;
}

// Every labelled tooth after the pages, their messages and the summary.
int PrintPages(const toothcut::LabelledJaw& jaw, const toothcut::PageRun& run,
               const std::vector<toothcut::ToothScore>* outlines)
{
    // ScorePages pairs each labelled tooth with the crown the pages put on it. Crowns that match
    // no tooth row go into score.lines.
    const toothcut::PageScore score = toothcut::ScorePages(jaw, run);
    for (size_t k = 0; k < score.teeth.size(); ++k) {
        const toothcut::PageToothScore& t = score.teeth[k];
        // A tooth the pages gave no number (pageFdi 0) shows "page --".
        char page[32] = "page --";
        if (t.pageFdi) std::snprintf(page, sizeof page, "page %2d", t.pageFdi);
        std::printf("FDI %2d  %s  ", t.fdi, page);
        if (t.cut) {
            // The line p95 is the 95th percentile of the tooth's cut-line distances to the
            // labelled boundary. The three areas split the disagreement into gum inside the crown,
            // neighbours' faces inside it, and the tooth's own faces left out.
            std::printf("Dice %.3f  line p95 %.2f mm  gum in it %.0f mm2, neighbours' %.0f, own left out %.0f", t.dice,
                        toothcut::Percentile(t.lineDistances, 0.95), t.overGum, t.overOther, t.under);
            // Further crowns on the same tooth are only counted here. Each is listed again below
            // as a line of its own.
            if (t.extraCrowns) std::printf("  (%d more crown%s on it)", t.extraCrowns, t.extraCrowns > 1 ? "s" : "");
            if (t.gumNamed) std::printf("  (named: may hold gum)");
        } else {
            std::printf("NOT CUT: %s", t.why.c_str());
        }
        // Outlines are paired with score.teeth by position k. A row past the end of the outlines
        // gets no outline column.
        if (outlines && k < outlines->size()) std::printf("  | outline alone %.3f", (*outlines)[k].dice);
        std::printf("\n");
    }
    // The pages' teeth no row names: a second crown on a tooth, a crown on the
    // gum, a tooth not cut whose place another holds.
    for (const toothcut::PageLineScore& l : score.lines) {
        // Lines already shown as a tooth's row above are skipped, so each crown is printed once.
        if (l.shown) continue;
        std::printf("page %2d  on FDI %2d  ", l.pageFdi, l.onFdi);
        if (l.cut) std::printf("a further crown, Dice %.3f\n", l.dice);
        else std::printf("NOT CUT: %s\n", l.why.c_str());
    }
    // Every message of the run is printed in order, flattened to one line, with its kind and the
    // step that raised it.
    for (const toothcut::PageMessage& m : run.messages)
        std::printf("the pages' %s at %s: %s\n", toothcut::KindName(m.kind), m.step.c_str(),
                    toothcut::OneLine(m.text).c_str());
    // The summary's goal comes from LineGoal, the same figure PrintRow and PrintSweep compare p95
    // against.
    std::printf("mean Dice %.3f over %zu teeth, worst %.3f (%d), cut-line p95 %.2f mm (goal %.2f), not cut %d, refusals "
                "%d, %.0f ms\n",
                score.mean, score.teeth.size(), score.worst, score.worstFdi, score.p95, toothcut::LineGoal(jaw), score.uncut,
                score.refusals, run.milliseconds);
    // The result is printed in every case, so the status is always 0.
    return 0;
}


// Draws one picture per tooth that has a reference, from the scores of the outline measurement.
void DrawPictures(const toothcut::LabelledJaw& jaw, const std::vector<toothcut::ToothScore>& scores,
                  const std::string& folder)
{
    std::vector<double> curvature;
    // Mean curvature is computed once for the whole jaw and shared by every picture through a
    // pointer.
    ZtCurvature(*jaw.jaw).NormalizeMeanCurvature(curvature);
    for (const auto& s : scores) {
        // A tooth that got no reference has no frame, and so no picture.
        if (!s.placed) continue;
        toothcut::ToothPicture pic;
        pic.fdi = s.fdi;
        pic.centre = s.frame.centre;
        pic.axis = s.frame.axis;
        pic.side = s.frame.side;
        // The labelled faces are the truth the cut is coloured against. This scan of all faces
        // runs once per tooth.
        for (int f = 0; f < int(jaw.labels.size()); ++f)
            if (jaw.labels[size_t(f)] == s.fdi) pic.truth.push_back(f);
        pic.cut = s.cut;
        pic.border = s.border;
        pic.region = s.region;
        pic.sources = s.sources;
        pic.sinks = s.sinks;
        pic.clicks = s.clicks;
        // The points the clicks snapped to are drawn as marks beside the clicks themselves.
        pic.marks = s.snapped;
        // The pointer refers to this function's local vector. It is only valid while
        // WriteToothPicture runs inside the loop.
        pic.curvature = &curvature;
        if (!toothcut::WriteToothPicture(*jaw.jaw, pic, folder))
            std::cerr << "varnello-toothcut-accuracy: cannot write a picture into " << folder << "\n";
    }
}

// Every labelled tooth with the crown the pages cut on it (--pictures without
// --outlines): the labels' crown against the pages', the line it was cut
// with, the clicks.
void DrawPagePictures(const toothcut::LabelledJaw& jaw, const toothcut::PageRun& run, const std::string& folder)
{
    const toothcut::PageScore score = toothcut::ScorePages(jaw, run);
    const ZtJaw& m = *jaw.jaw;
    std::vector<double> curvature;
    ZtCurvature(m).NormalizeMeanCurvature(curvature);
    // Every picture is set up along the occlusal direction the planned clicks are looked along,
    // not along each tooth's own frame.
    const ZtVector rootward = toothcut::OcclusalViewDirection(jaw);
    ZtVector middle;
    // middle is the plain mean of all vertex positions, not weighted by area. It serves only to
    // tell buccal from lingual.
    for (int v = 0; v < m.GetVertexCount(); ++v) middle += m.GetPos(v).ToVector() / double(m.GetVertexCount());
    for (size_t k = 0; k < score.teeth.size(); ++k) {
        const toothcut::PageToothScore& t = score.teeth[k];
        toothcut::ToothPicture pic;
        pic.fdi = t.fdi;
        for (int f = 0; f < m.GetFaceCount(); ++f)
            if (jaw.labels[size_t(f)] == t.fdi) pic.truth.push_back(f);
        const std::vector<int> vertices = toothcut::LabelVertices(m, jaw.labels, t.fdi);
        ZtVector centre;
        double top = 1e300;
        // centre is the mean of the tooth's labelled vertices. top is their least projection on
        // rootward, which is the crown's highest point when rootward points toward the root.
        for (int v : vertices) {
            centre += m.GetPos(v).ToVector() / double(vertices.size());
            top = std::min(top, m.GetPos(v).ToVector() % rootward);
        }
        // centre is moved along rootward to the level of top. For example, centre·rootward 5 and
        // top 2 move it 3 mm against rootward.
        pic.centre = ZtPoint(centre + rootward * (top - centre % rootward));
        pic.axis = rootward;
        ZtVector buccal = centre - middle;
        // The direction from the jaw's middle to the tooth has its component along the axis
        // removed. It then points buccally within the occlusal plane.
        buccal -= rootward * (buccal % rootward);
        pic.side = buccal.Normalized();
        // A negative crown index means the pages cut no crown on this tooth. Its picture shows the
        // labels only.
        if (t.crown >= 0) {
            pic.cut = run.cut.teeth[size_t(t.crown)].faces;
            pic.border = run.cut.teeth[size_t(t.crown)].line;
        }
        // References are taken by the same position k as the score's teeth. Only side-point
        // vertices that are still valid in the jaw are drawn as clicks.
        if (k < run.references.size() && run.references[k].reference && run.references[k].reference->GetToothSide())
            for (const auto& side : run.references[k].reference->GetToothSide()->RefVertices().Items())
                if (m.IsValidVtx(side.id)) pic.clicks.push_back(m.GetPos(side.id));
        pic.curvature = &curvature;
        if (!toothcut::WriteToothPicture(m, pic, folder))
            std::cerr << "varnello-toothcut-accuracy: cannot write a picture into " << folder << "\n";
    }
}

// Every tooth's outline alone (--outlines, --labels).
int PrintOutlines(const std::vector<toothcut::ToothScore>& scores, bool clicks)
{
    double sum = 0;
    for (const auto& s : scores) {
        std::string ends;
        // Each end pairs a snapped point with its click up to the shorter of the two lists. The
        // distance is cut to four characters, so 0.123456 prints as 0.12 and 12.5 as 12.5.
        for (size_t k = 0; k < s.snapped.size() && k < s.clicks.size(); ++k)
            ends += (k ? " " : "  ends ") + std::string(s.contact[k] ? "contact " : "click ") +
                    std::to_string(s.snapped[k].DistanceToPoint(s.clicks[k])).substr(0, 4);
        // Only one note is shown, in the order no reference, no outline, then an outline that does
        // not separate.
        std::printf("FDI %2d  Dice %.3f  mean %.2f mm  p95 %.2f mm  time %.1f ms%s%s", s.fdi, s.dice,
                    s.meanDistance, s.p95Distance, s.milliseconds, ends.c_str(),
                    !s.placed         ? "  (no reference)"
                    : s.outline == 0  ? "  (no outline)"
                    : s.unseparated   ? "  (the outline does not separate the region)"
                                      : "");
        // The incomplete-reference note appears only when clicks made the reference (not label
        // mode).
        if (clicks && !s.complete) std::printf("  (reference incomplete: lacks %s)", s.lacking.c_str());
        std::printf("\n");
        // Every tooth's Dice counts toward the mean, including those with no reference or no
        // outline.
        sum += s.dice;
    }
    // With no scores, the mean prints as 0 instead of dividing by zero.
    std::printf("mean Dice %.3f over %zu teeth\n", scores.empty() ? 0.0 : sum / double(scores.size()), scores.size());
    return 0;
}

// The command line.
struct Arguments
{
    // stl and labels are the two positional arguments. set is the folder of --set and pictures the
    // folder of --pictures; each stays empty when not given.
    std::string stl, labels, clickFile, set, pictures;
    toothcut::Options options;
    // outlinesOnly is --outlines. The other flags carry their option's name.
    bool all = false, row = false, sweep = false, roots = false, repair = false, outlinesOnly = false;
    // A nudge of 0 means no nudge. ParseArguments accepts only values above 0 for it.
    double nudge = 0;
};

// A number argument within [low, high] (whole when asked); false with a message.
bool NumberArgument(const std::string& name, const char* text, double low, double high, bool whole, double& out)
{
    char* end = nullptr;
    // strtod must consume the whole text, so "1.5mm" is refused. NaN fails the range test because
    // its comparisons are false.
    const double v = std::strtod(text, &end);
    // The range is inclusive. With whole set, "3.0" is accepted as 3 and "2.5" is refused.
    if (!end || *end || !(v >= low && v <= high) || (whole && v != std::floor(v))) {
        std::cerr << "varnello-toothcut-accuracy: " << name << " takes " << (whole ? "a whole number" : "a number")
                  << " from " << low << " to " << high << "\n";
        return false;
    }
    out = v;
    return true;
}

// Reads the arguments; 0 to go on, else the exit status (-1: done, status 0).
int ParseArguments(int argc, char** argv, Arguments& args)
{
    toothcut::Options& options = args.options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that takes a value matches only when another argument follows. Otherwise it
        // falls through to the positional branches below, where it may be taken as the scan or
        // labels path.
        const bool value = i + 1 < argc;
        double v = 0;
        // --help and --header end the parse at once. Later arguments are not read, and -1 becomes
        // exit status 0 in main.
        if (a == "-h" || a == "--help") {
            Usage();
            return -1;
        }
        if (a == "--header") {
            PrintHeader();
            return -1;
        }
        if (a == "--row") args.row = true;
        else if (a == "--sweep") args.sweep = true;
        else if (a == "--mirror") options.mirror = true;
        else if (a == "--miss-first") options.missFirst = true;
        else if (a == "--outlines") args.outlinesOnly = true;
        else if (a == "--repair") args.repair = true;
        else if (a == "--roots") args.roots = true;
        else if (a == "--all") args.all = true;
        else if (a == "--labels") options.placement = toothcut::Placement::Labels;
        else if (a == "--clicks" && value) args.clickFile = argv[++i];
        else if (a == "--pictures" && value) args.pictures = argv[++i];
        else if (a == "--set" && value) args.set = argv[++i];
        else if (a == "--screen-offset" && value) {
            if (!NumberArgument(a, argv[++i], 0, 10, false, options.screenOffset)) return 2;
        } else if (a == "--nudge" && value) {
            // Zero passes the range check but is refused here with status 2, since zero would mean
            // no nudge.
            if (!NumberArgument(a, argv[++i], 0, 5, false, args.nudge) || !(args.nudge > 0)) return 2;
        } else if (a == "--jitter" && value) {
            if (!NumberArgument(a, argv[++i], 0, 10, false, options.jitter)) return 2;
        } else if (a == "--seed" && value) {
            if (!NumberArgument(a, argv[++i], 0, 1e6, true, v)) return 2;
            // The range tops out at 1e6, so the value always fits an unsigned.
            options.seed = unsigned(v);
        } else if (a == "--depth" && value) {
            // The depth must lie in (0, 1]. Zero passes NumberArgument but is refused here.
            if (!NumberArgument(a, argv[++i], 0, 1, false, options.cutDepth) || !(options.cutDepth > 0)) return 2;
        } else if (a == "--beyond" && value) {
            if (!NumberArgument(a, argv[++i], -10, 10, false, v)) return 2;
            options.beyond = v;
        } else if ((a == "--side-factor" || a == "--end-band" || a == "--beyond-ratio") && value) {
            if (!NumberArgument(a, argv[++i], 0, 10, false, v)) return 2;
            if (a == "--end-band") options.endBand = v;
            else (a == "--side-factor" ? options.sideFactor : options.beyondRatio) = v;
        } else if (args.stl.empty() && args.set.empty()) {
            args.stl = a;
        } else if (args.labels.empty() && args.set.empty()) {
            args.labels = a;
        } else {
            // A third bare argument, or one the chain does not know, prints the usage and stops
            // with status 2.
            Usage();
            return 2;
        }
    }
    return 0;
}

// The combinations that make no sense; 0 when there is none.
int CheckArguments(const Arguments& args)
{
    const toothcut::Options& options = args.options;
    const bool labelMode = options.placement == toothcut::Placement::Labels;
    const auto refuse = [](const char* why) {
        std::cerr << "varnello-toothcut-accuracy: " << why << "\n";
        return 2;
    };
    // --set takes only click options, --sweep and --nudge, because every arch runs through the
    // pages with generated clicks.
    if (!args.set.empty() && (!args.stl.empty() || !args.clickFile.empty() || labelMode || args.roots || args.all ||
                              args.outlinesOnly || !args.pictures.empty() || args.repair))
        return refuse("--set measures every scan of a folder through the pages; give it no scan, --clicks, --labels, "
                      "--roots, --all, --outlines, --pictures or --repair");
    // With --set, the remaining checks are skipped. Nothing in them is refused for --set.
    if (!args.set.empty()) return 0;
    if (args.stl.empty() || args.labels.empty()) {
        Usage();
        return 2;
    }
    if (args.all && !labelMode) return refuse("--all is label mode's (--labels); the pages cut all teeth anyway");
    // Label mode writes the references straight from the labels. Options that change how the page
    // is clicked have nothing to act on there.
    if (labelMode && (!args.clickFile.empty() || args.sweep || args.nudge > 0 || options.mirror || options.missFirst ||
                      options.screenOffset > 0))
        return refuse("--clicks, --sweep, --nudge, --mirror, --miss-first and --screen-offset click the page; label mode "
                      "has no clicks");
    if (args.sweep && !args.clickFile.empty()) return refuse("--sweep makes its own clicks; give it no --clicks");
    // --nudge moves the clicks of one round, so it cannot be combined with --sweep's many rounds.
    if (args.sweep && args.nudge > 0) return refuse("--nudge moves the clicks of one round; give it no --sweep");
    return 0;
}

// Label mode's crowns cut without the pages (--labels --all).
int PrintAllTeeth(toothcut::LabelledJaw& jaw, const toothcut::Options& options)
{
    const toothcut::AllTeethScore r = toothcut::MeasureAllTeeth(jaw, options);
    // When joining stops, the teeth are still listed below with whatever was measured.
    if (!r.joined) std::printf("cutting all teeth stopped at tooth id %d\n", r.failedTooth);
    double sum = 0;
    for (const auto& t : r.teeth) {
        std::printf("FDI %2d  Dice %.3f%s\n", t.fdi, t.dice,
                    t.cut ? "" : ("  (not cut, code " + std::to_string(t.code) + ")").c_str());
        // Uncut teeth add their Dice to the sum as well, so they pull the mean down.
        sum += t.dice;
    }
    // sharedFaces counts faces that ended up in two teeth, since label mode cuts without the
    // crown-cut page's checks.
    std::printf("all teeth: %.0f ms, faces in two teeth: %d\n", r.milliseconds, r.sharedFaces);
    std::printf("mean Dice %.3f over %zu teeth\n", sum / double(r.teeth.size()), r.teeth.size());
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    Arguments args;
    // A negative status from the parse means help or header was printed, which is a normal exit
    // with status 0.
    if (const int status = ParseArguments(argc, argv, args)) return status < 0 ? 0 : status;
    if (const int status = CheckArguments(args)) return status;
    const toothcut::Options& options = args.options;
    // --set loads its own scans, so it returns before any single scan is read.
    if (!args.set.empty()) return PrintSet(args.set, options, args.sweep, args.nudge);
    const bool labelMode = options.placement == toothcut::Placement::Labels;
    toothcut::LabelledJaw jaw;
    std::string error;
    if (!toothcut::LoadLabelledJaw(args.stl, args.labels, jaw, error)) {
        std::cerr << "varnello-toothcut-accuracy: " << error << "\n";
        return 1;
    }
    // The repair runs before anything is measured, so every later step, including reading a click
    // file, works on the repaired mesh.
    if (args.repair) {
        ZtMesh repaired;
        std::vector<int> repairedLabels;
        // The labels are carried onto the repaired mesh's faces alongside it.
        if (!toothcut::RepairLabelled(*jaw.jaw, jaw.labels, repaired, repairedLabels)) {
            std::cerr << "varnello-toothcut-accuracy: the repair of " << args.stl << " failed\n";
            return 1;
        }
        // The jaw is rebuilt from the repaired mesh and labels, keeping the original's upper or
        // lower side.
        toothcut::MakeLabelledJaw(repaired, std::move(repairedLabels), jaw.jaw->IsUp(), jaw);
    }
    // This is checked after the repair, so it applies to the labels as the repair left them.
    if (jaw.teeth.empty()) {
        std::cerr << "varnello-toothcut-accuracy: no labelled tooth in " << args.labels << "\n";
        return 1;
    }
    toothcut::ClickSession given;
    // The click file's points are resolved against the jaw as it now stands, which may be the
    // repaired one.
    if (!args.clickFile.empty() && !toothcut::ReadClickFile(args.clickFile, *jaw.jaw, given, error)) {
        std::cerr << "varnello-toothcut-accuracy: " << error << "\n";
        return 1;
    }
    // A null session tells the later steps to plan the clicks from the labels.
    const toothcut::ClickSession* session = args.clickFile.empty() ? nullptr : &given;
    // The modes are tried in this order: --sweep, then --row, then --roots. With --row and --roots
    // both given, only the row is printed.
    if (args.sweep) return PrintSweep(args.stl, jaw, options, args.row);
    if (args.row) return PrintRow(args.stl, jaw, options, session, args.nudge);
    if (args.roots) return MergeRoots(jaw, options);
    // The temporary string built for a click file lives through the printf call, so its c_str can
    // be passed.
    std::printf("%s: %d triangles, %zu teeth, %s jaw, %s\n", args.stl.c_str(), jaw.jaw->GetFaceCount(), jaw.teeth.size(),
                jaw.jaw->IsUp() ? "upper" : "lower",
                labelMode  ? "references made from the labels"
                : session  ? ("the clicks of " + args.clickFile).c_str()
                           : "the page clicked at the contact points");
    if (labelMode && args.all) return PrintAllTeeth(jaw, options);
    // --outlines runs the crown-outline command from the page's references without extraction or
    // cut. In label mode the references come from the labels instead.
    if (labelMode || args.outlinesOnly) {
        const auto scores = toothcut::MeasureJaw(jaw, options);
        if (!args.pictures.empty()) DrawPictures(jaw, scores, args.pictures);
        return PrintOutlines(scores, !labelMode);
    }
    // The pages run once, either with the click file's session or with one planned from the
    // labels.
    const toothcut::PageRun run = toothcut::RunSession(jaw, session ? *session : toothcut::PlanSession(jaw, options));
    std::vector<toothcut::ToothScore> outlines;
    // Outlines alone are measured only for planned clicks. With a click file, the outline column
    // is left out.
    if (!session) outlines = toothcut::OutlinesOf(jaw, run, options);
    // Pictures are written before the text report, from the same run.
    if (!args.pictures.empty()) DrawPagePictures(jaw, run, args.pictures);
    const int status = PrintPages(jaw, run, session ? nullptr : &outlines);
    if (args.nudge > 0) {
        const toothcut::NudgeScore n =
            toothcut::NudgeSession(jaw, session ? *session : toothcut::PlanSession(jaw, options), args.nudge);
        std::printf("%s (%d rounds; most: moved %d, other %d)\n", toothcut::NudgeText(n).c_str(), n.rounds, n.movedFdi,
                    n.otherFdi);
    }
    // The status is PrintPages', which is 0 once the report is printed.
    return status;
}
