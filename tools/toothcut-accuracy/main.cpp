// varnello-toothcut-accuracy: measures the crown-outline command on a
// labelled scan. For every labelled tooth one line: its FDI number, the Dice
// coefficient of the cut crown's faces against the labelled ones, the mean
// and 95th-percentile distance from the cut line to the labelled boundary in
// millimetres and the command's time; last the mean Dice.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "AllTeethAccuracy.h"
#include "ToothCutAccuracy.h"
#include "ToothPictures.h"
#include "ZtCurvature.h"

namespace {
void Usage()
{
    std::cout << "usage: varnello-toothcut-accuracy SCAN.stl LABELS.fdi [options]\n"
                 "  SCAN.stl       a binary STL of one jaw\n"
                 "  LABELS.fdi     one FDI number per triangle in file order, 0 for gum\n"
                 "  --depth R      the cut depth ratio (default 0.96)\n"
                 "  --side-factor F  both tooth-side factors (default: the reference default)\n"
                 "  --end-band MM  how far from a crown's end its side point may lie (default 0.3)\n"
                 "  --beyond MM    how far beyond the crown's end the side point is clicked (default 1.5)\n"
                 "  --beyond-ratio R  at most this fraction of the crown's width along the arch\n"
                 "                 (default 0.2; 0 for no such limit)\n"
                 "  --all          cut all teeth: outlines joined in arch order, each crown cut out of\n"
                 "                 the jaw; one line per tooth with its Dice, then the faces cut twice\n"
                 "  --pictures DIR for every tooth DIR/tooth-FDI.png: the jaw round the tooth from its top\n"
                 "                 and from its buccal side, faces coloured by labels and cut, the outline\n"
                 "                 and the clicks over them\n"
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
    bool all = false, row = false;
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
        } else if (a == "--pictures" && i + 1 < argc) {
            pictures = argv[++i];
        } else if (a == "--all") {
            all = true;
        } else if (a == "--depth" && i + 1 < argc) {
            char* end = nullptr;
            options.cutDepth = std::strtod(argv[++i], &end);
            if (!end || *end || !(options.cutDepth > 0 && options.cutDepth <= 1)) {
                std::cerr << "varnello-toothcut-accuracy: --depth takes a ratio in (0, 1]\n";
                return 2;
            }
        } else if ((a == "--side-factor" || a == "--end-band" || a == "--beyond" || a == "--beyond-ratio") && i + 1 < argc) {
            char* end = nullptr;
            const double v = std::strtod(argv[++i], &end);
            if (!end || *end || !(v >= 0 && v <= 10)) {
                std::cerr << "varnello-toothcut-accuracy: " << a << " takes a number from 0 to 10\n";
                return 2;
            }
            (a == "--side-factor"    ? options.sideFactor
             : a == "--end-band"     ? options.endBand
             : a == "--beyond-ratio" ? options.beyondRatio
                                     : options.beyond) = v;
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
    if (jaw.teeth.empty()) {
        std::cerr << "varnello-toothcut-accuracy: no labelled tooth in " << labels << "\n";
        return 1;
    }
    if (row) return PrintRow(stl, jaw, options);
    std::printf("%s: %d triangles, %zu teeth, %s jaw\n", stl.c_str(), jaw.jaw->GetFaceCount(), jaw.teeth.size(),
                jaw.jaw->IsUp() ? "upper" : "lower");
    double sum = 0;
    if (all) {
        const toothcut::AllTeethScore r = toothcut::MeasureAllTeeth(jaw, options);
        if (!r.joined) std::printf("cutting all teeth stopped at tooth id %d\n", r.failedTooth);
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
        std::printf("FDI %2d  Dice %.3f  mean %.2f mm  p95 %.2f mm  time %.1f ms%s%s\n", s.fdi, s.dice,
                    s.meanDistance, s.p95Distance, s.milliseconds, ends.c_str(),
                    !s.placed         ? "  (no reference)"
                    : s.outline == 0  ? "  (no outline)"
                    : s.unseparated   ? "  (the outline does not separate the region)"
                                      : "");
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
