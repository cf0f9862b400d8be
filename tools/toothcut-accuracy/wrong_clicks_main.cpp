// Whether a wrong number is ever silent: a labelled arch clicked through the
// pages (the reference page, its "完成", "提取" and "切分") the ways a
// technician gets it wrong, each case against what the pages said.
//
// The cases, each from the session of the labels (PagePath.h, PlanSession,
// with --jitter, --seed and --screen-offset as the accuracy tool takes them):
//   sound      the clicks as planned (and, as "open", the third molars the
//              arch lacks left open on the chart);
//   skip T     tooth T passed over: not clicked, left open on the chart
//              (and, as "skipm", marked missing on it);
//   shift T    T's first click misses the scan and the technician goes on
//              clicking as planned: each click goes to the tooth the page
//              stands at, so every tooth from T on takes the next one's clicks;
//   on T N     T clicked at its neighbour N's two contacts (N clicked right);
//   chart F    the arch lacks F at the chart's start (48, 18, 38 or 28) and F
//              is left on the chart: every crown clicked as the tooth before it;
//   palate T   T's second click on the palate (a lower: the gum inside the
//              arch), far from every crown;
//   extracted  the teeth the arch lacks between its ends (extractions) left
//              on the chart, the crowns clicked in chart order; each tooth the
//              pages then ask to mark missing is marked, in turn, before the
//              finish.
// After a missed click ("shift") a question to move the points on along the
// chart is answered yes and the tooth it leaves empty clicked again.
// A case's outcome, from the labels: each labelled tooth whose crown is not
// cut, is cut under another number, or holds less than 0.90 of it (Dice), is
// wrong ("number" for the first two, "crown" for the last). The pages'
// messages (tips at the clicks, the question of "完成", what "切分" says)
// name teeth: "right" when they name the case's tooth (the one skipped,
// shifted, on its neighbour, left on the chart; for sound clicks a wrong
// tooth), "other" when they name none of those, "silent" when a wrong
// outcome draws no message; "blames" counts messages that tell the user to
// redo a tooth clicked right ("牙位 N 的..." of a tooth whose crown came out
// right under its own number); "names missing" messages that name a tooth the
// chart marks missing and the arch lacks; "others" a palate case in which
// another tooth than the one clicked wrong was not cut right.
//
//   varnello-wrong-clicks [--cases sound,open,skip,shift,on,chart,palate,extracted] [--jitter MM] [--seed N]
//                         [--screen-offset MM] [--only CASE] [--verbose] SCAN.stl LABELS.fdi ...
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LabelledMeshes.h"
#include "PageClicks.h"
#include "PagePath.h"
#include "ToothCutAccuracy.h"
#include "ToothReferencePage.h"

namespace {

constexpr double kGoodDice = 0.90;

struct Case
{
    std::string kind;  // sound, open, skip, shift, on, chart, palate, extracted
    std::string name;
    int right = 0;     // the tooth a message must name (0: none, the wrong teeth)
    int neighbour = 0; // on: the neighbour clicked right
    toothcut::ClickSession session;
    bool stream = false;  // the clicks go to the tooth the page stands at
    std::vector<QPoint> again;  // shift: the tooth's planned clicks, clicked again when the page asks
};

struct Outcome
{
    std::vector<int> wrongNumber, wrongCrown;  // labelled teeth
    std::string crowns;                         // the wrong crowns with their Dice
    std::set<int> named;                        // teeth the messages name
    std::set<int> blamed;                       // "牙位 N 的..." of a right tooth
    std::set<int> namesMissing;                 // teeth marked missing that the arch lacks, named
    std::vector<int> asked;                     // extracted: the teeth marked missing in turn
    std::vector<toothcut::PageMessage> messages;
    std::string verdict;
};

std::vector<int> ChartOrder(bool upper)
{
    if (upper) return {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
    return {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
}

// Every tooth number a message names as a whole number.
std::set<int> Numbers(const std::string& text, const std::regex& pattern)
{
    std::set<int> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        for (size_t g = 1; g < it->size(); ++g)
            if ((*it)[g].matched) out.insert(std::atoi((*it)[g].str().c_str()));
    }
    return out;
}

// Whether a question since `from` asked to move the points on along the chart.
bool AskedToMoveOn(const std::vector<toothcut::PageMessage>& messages, size_t from)
{
    for (size_t i = from; i < messages.size(); ++i)
        if (messages[i].kind == toothcut::PageMessage::Question && messages[i].text.find("后移一颗") != std::string::npos)
            return true;
    return false;
}

// The tooth a finding of the page asks to mark missing (-1: none): of the
// teeth it offers, one the arch lacks (the technician sees which), else its first.
int AskedMissing(const ToothReferencePage& page, const toothcut::LabelledJaw& jaw)
{
    for (const ztseg::NumberingFinding& f : page.GetNumberingFindings()) {
        if (f.kind != ztseg::NumberingKind::NumbersOff || f.step <= 0 || f.missing < 0) continue;
        std::vector<int> offered = {f.missing};
        offered.insert(offered.end(), f.alternatives.begin(), f.alternatives.end());
        for (int t : offered)
            if (!std::count(jaw.teeth.begin(), jaw.teeth.end(), t)) return t;
        return f.missing;
    }
    return -1;
}

toothcut::PageRun Run(const toothcut::LabelledJaw& jaw, const Case& c, std::vector<int>& asked)
{
    if (!c.stream && c.kind != "extracted") return toothcut::RunSession(jaw, c.session);
    toothcut::PageRun run;
    toothcut::PageClicker clicker(*jaw.jaw, jaw.jaw->IsUp());
    clicker.SetView(c.session.view);
    for (int fdi : c.session.missing) clicker.MarkMissing(fdi);
    // Every click in order, each to the tooth the page stands at (it moves on
    // by itself once a tooth has its two points), or each tooth as planned.
    std::map<int, int> taken;
    std::vector<int> order;
    const auto click = [&](int fdi, const std::vector<QPoint>& at) {
        const toothcut::PageToothResult r = clicker.ClickToothAt(fdi, at);
        if (!taken.count(fdi)) order.push_back(fdi);
        taken[fdi] += r.clicksTaken;
    };
    if (!c.stream)
        for (const auto& t : c.session.teeth) click(t.fdi, t.screen);
    for (const auto& t : c.stream ? c.session.teeth : std::vector<toothcut::ClickSession::Tooth>())
        for (const QPoint& p : t.screen) {
            if (!clicker.Page()) break;
            const int current = clicker.Page()->CurrentId();
            if (current < 0) break;
            const size_t seen = clicker.Messages().size();
            click(current, {p});
            // The page moved the points on and stands at the tooth the miss
            // left empty: it is clicked again.
            if (!c.again.empty() && AskedToMoveOn(clicker.Messages(), seen) && clicker.Page() &&
                clicker.Page()->CurrentId() >= 0)
                click(clicker.Page()->CurrentId(), c.again);
        }
    // Each tooth the page asks to mark missing marked on the chart, in turn:
    // asked at once (the check after a fix) or at the next "完成".
    for (int turn = 0; c.kind == "extracted" && turn < 4 && clicker.Page(); ++turn) {
        int ask = AskedMissing(*clicker.Page(), jaw);
        if (ask < 0) {
            clicker.Apply();
            ask = AskedMissing(*clicker.Page(), jaw);
        }
        if (ask < 0 || std::find(asked.begin(), asked.end(), ask) != asked.end()) break;
        asked.push_back(ask);
        clicker.MarkMissing(ask);
        clicker.Page()->WaitForBuilds(120000);
    }
    // The teeth as the page holds them now (a fix moves points between teeth).
    for (const auto& [id, ref] : clicker.Model().GetReferences().GetAll())
        if (ref && ref->GetToothKind() != TOOTH_KIND_MISSING && !taken.count(id)) order.push_back(id), taken[id] = 2;
    for (int fdi : order) run.references.push_back(clicker.Result(fdi, taken[fdi]));
    run.finished = clicker.Finish();
    if (run.finished) run.cut = clicker.CutCrowns();
    run.messages = clicker.Messages();
    return run;
}

Outcome Judge(const toothcut::LabelledJaw& jaw, const Case& c, const toothcut::PageRun& run)
{
    Outcome o;
    o.messages = run.messages;
    const toothcut::PageScore score = toothcut::ScorePages(jaw, run);
    std::set<int> rightTeeth;
    for (const toothcut::PageToothScore& t : score.teeth) {
        if (!t.cut || t.pageFdi != t.fdi) o.wrongNumber.push_back(t.fdi);
        else if (t.dice < kGoodDice) {
            o.wrongCrown.push_back(t.fdi);
            char d[32];
            std::snprintf(d, sizeof d, "%s%d (%.2f)", o.crowns.empty() ? "" : " ", t.fdi, t.dice);
            o.crowns += d;
        }
        else rightTeeth.insert(t.fdi);
    }
    static const std::regex any("(?:^|[^0-9])([1-4][1-8])(?![0-9])");
    static const std::regex subject("牙位 ([1-4][1-8]) 的(?:两个|一个|点)");
    for (const toothcut::PageMessage& m : run.messages) {
        for (int n : Numbers(m.text, any)) o.named.insert(n);
        // A tooth clicked right told to be redone.
        for (int n : Numbers(m.text, subject))
            if (rightTeeth.count(n) && n != c.right) o.blamed.insert(n);
    }
    // A tooth the chart marks missing and the arch lacks, named.
    for (int n : o.named)
        if (std::count(c.session.missing.begin(), c.session.missing.end(), n) &&
            !std::count(jaw.teeth.begin(), jaw.teeth.end(), n))
            o.namesMissing.insert(n);
    const bool wrong = !o.wrongNumber.empty() || !o.wrongCrown.empty();
    std::set<int> wanted;
    if (c.right) wanted.insert(c.right);
    else {
        wanted.insert(o.wrongNumber.begin(), o.wrongNumber.end());
        wanted.insert(o.wrongCrown.begin(), o.wrongCrown.end());
    }
    const bool namesWanted = std::any_of(wanted.begin(), wanted.end(), [&](int t) { return o.named.count(t) > 0; });
    if (run.messages.empty()) o.verdict = wrong ? "SILENT" : "quiet";
    else if (!wrong && c.kind == "sound") o.verdict = "TIP-ON-SOUND";
    else if (namesWanted) o.verdict = "right";
    else o.verdict = "OTHER";
    return o;
}

std::string List(const std::vector<int>& v)
{
    std::string out;
    for (int x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
    return out.empty() ? "-" : out;
}

// How far from every crown a point on the palate lies (mm).
constexpr double kPalateReach = 5.0;
// How far from the tooth's middle towards the arch's middle it is looked for.
constexpr double kPalateShare = 0.6;

// A pixel on the palate behind a tooth (a lower: the gum inside the arch):
// where the view picks a gum vertex farther than kPalateReach from every
// crown, nearest to a point kPalateShare of the way from the tooth's middle
// to the middle of the crowns. False when there is none.
bool PalatePixel(const toothcut::LabelledJaw& jaw, const toothcut::ClickView& view, int fdi, QPoint& out)
{
    const ZtMesh& mesh = *jaw.jaw;
    std::vector<char> crown(size_t(mesh.GetVertexCount()), 0), own(crown.size(), 0);
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
        for (int v : mesh.GetFaceVtx(f)) {
            if (jaw.labels[size_t(f)] != 0) crown[size_t(v)] = 1;
            if (jaw.labels[size_t(f)] == fdi) own[size_t(v)] = 1;
        }
    ZtVector middle, centre;
    int nm = 0, nc = 0;
    std::vector<ZtPoint> crowns;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        if (crown[size_t(v)]) middle += mesh.GetPos(v).ToVector(), ++nm, crowns.push_back(mesh.GetPos(v));
        if (own[size_t(v)]) centre += mesh.GetPos(v).ToVector(), ++nc;
    }
    if (!nm || !nc) return false;
    const ZtPoint m(middle / double(nm)), c(centre / double(nc));
    const ZtPoint target = c + (m - c) * kPalateShare;
    const auto far = [&](int v) {
        if (v < 0 || crown[size_t(v)]) return false;
        for (const ZtPoint& p : crowns)
            if (p.DistanceToPoint(mesh.GetPos(v)) < kPalateReach) return false;
        return true;
    };
    std::vector<std::pair<double, int>> near;
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        if (!crown[size_t(v)]) near.emplace_back(mesh.GetPos(v).DistanceToPoint(target), v);
    std::sort(near.begin(), near.end());
    for (size_t i = 0; i < near.size() && i < 400; ++i) {
        if (!far(near[i].second)) continue;
        const QPoint at = toothcut::ScreenPixel(view, mesh.GetPos(near[i].second));
        if (far(toothcut::PickVertex(mesh, toothcut::ScreenRay(view, at)))) {
            out = at;
            return true;
        }
    }
    return false;
}

std::vector<Case> MakeCases(const toothcut::LabelledJaw& jaw, const toothcut::Options& options,
                            const std::set<std::string>& kinds)
{
    std::vector<Case> out;
    const toothcut::ClickSession plan = toothcut::PlanSession(jaw, options);
    const auto index = [&](int fdi) {
        for (size_t k = 0; k < plan.teeth.size(); ++k)
            if (plan.teeth[k].fdi == fdi) return int(k);
        return -1;
    };
    if (kinds.count("sound")) out.push_back({"sound", "sound", 0, 0, plan, false, {}});
    // Sound clicks, the third molars the arch lacks left open on the chart
    // (not marked missing): nothing is wrong.
    if (kinds.count("open")) {
        Case c{"sound", "sound open", 0, 0, plan, false, {}};
        const std::vector<int> chart = ChartOrder(jaw.jaw->IsUp());
        for (int end : {chart.front(), chart.back()})
            c.session.missing.erase(std::remove(c.session.missing.begin(), c.session.missing.end(), end),
                                    c.session.missing.end());
        if (c.session.missing != plan.missing) out.push_back(std::move(c));
    }
    for (size_t k = 0; k < plan.teeth.size(); ++k) {
        const int t = plan.teeth[k].fdi;
        if (kinds.count("skip")) {
            Case c{"skip", "skip " + std::to_string(t), t, 0, plan, false, {}};
            c.session.teeth.erase(c.session.teeth.begin() + std::ptrdiff_t(k));
            // Marked missing too: the chart's own list of teeth not clicked
            // does not name it, the checks of the arch must.
            Case m = c;
            m.kind = "skipm";
            m.name = "skipm " + std::to_string(t);
            m.session.missing.push_back(t);
            out.push_back(std::move(c));
            out.push_back(std::move(m));
        }
        if (kinds.count("shift") && k + 1 < plan.teeth.size() && !plan.teeth[k].screen.empty()) {
            Case c{"shift", "shift " + std::to_string(t), t, 0, plan, true, {}};
            c.again = plan.teeth[k].screen;
            c.session.teeth[k].screen.erase(c.session.teeth[k].screen.begin());
            out.push_back(std::move(c));
        }
        if (kinds.count("on"))
            for (int d : {-1, 1}) {
                const int n = int(k) + d;
                if (n < 0 || n >= int(plan.teeth.size())) continue;
                const int nfdi = plan.teeth[size_t(n)].fdi;
                Case c{"on", "on " + std::to_string(t) + " " + std::to_string(nfdi), t, nfdi, plan, false, {}};
                c.session.teeth[k].screen = plan.teeth[size_t(n)].screen;
                out.push_back(std::move(c));
            }
    }
    if (kinds.count("palate"))
        for (const auto& t : plan.teeth) {
            QPoint at;
            if (t.screen.size() < 2 || !PalatePixel(jaw, plan.view, t.fdi, at)) continue;
            Case c{"palate", "palate " + std::to_string(t.fdi), t.fdi, 0, plan, false, {}};
            c.session.teeth[size_t(index(t.fdi))].screen[1] = at;
            out.push_back(std::move(c));
        }
    // The teeth the arch lacks between its ends left on the chart, the
    // crowns clicked in chart order.
    if (kinds.count("extracted") && !plan.teeth.empty()) {
        const std::vector<int> chart = ChartOrder(jaw.jaw->IsUp());
        const auto labelled = [&](int f) { return index(f) >= 0; };
        const auto first = std::find_if(chart.begin(), chart.end(), labelled);
        const auto last = std::find_if(chart.rbegin(), chart.rend(), labelled).base();
        std::vector<int> gone;
        for (auto it = first; it < last; ++it)
            if (!labelled(*it)) gone.push_back(*it);
        if (!gone.empty()) {
            std::string name = "extracted";
            for (int g : gone) name += " " + std::to_string(g);
            Case c{"extracted", name, gone.front(), 0, plan, false, {}};
            for (int g : gone) c.session.missing.erase(std::remove(c.session.missing.begin(), c.session.missing.end(), g),
                                                       c.session.missing.end());
            std::vector<int> positions;
            for (auto it = first; it != chart.end(); ++it)
                if (std::find(c.session.missing.begin(), c.session.missing.end(), *it) == c.session.missing.end())
                    positions.push_back(*it);
            // The planned teeth in chart order.
            std::vector<toothcut::ClickSession::Tooth> teeth;
            for (int f : chart)
                if (labelled(f)) teeth.push_back(plan.teeth[size_t(index(f))]);
            if (positions.size() >= teeth.size()) {
                for (size_t k = 0; k < teeth.size(); ++k) teeth[k].fdi = positions[k];
                c.session.teeth = teeth;
                out.push_back(std::move(c));
            }
        }
    }
    // The chart walked from a tooth the arch lacks at either end.
    if (kinds.count("chart")) {
        const std::vector<int> chart = ChartOrder(jaw.jaw->IsUp());
        for (bool fromStart : {true, false}) {
            std::vector<int> order = chart;
            if (!fromStart) std::reverse(order.begin(), order.end());
            const int first = order.front();
            if (index(first) >= 0 || plan.teeth.empty()) continue;
            // The arch's teeth from this end, each numbered as the chart runs from its first position.
            std::vector<toothcut::ClickSession::Tooth> teeth = plan.teeth;
            if (!fromStart) std::reverse(teeth.begin(), teeth.end());
            // The chart runs from `first` on, skipping what the chart marks missing
            // besides the teeth the arch lacks inside (those stay as planned).
            Case c{"chart", "chart " + std::to_string(first), first, 0, plan, false, {}};
            c.session.missing.erase(std::remove(c.session.missing.begin(), c.session.missing.end(), first),
                                    c.session.missing.end());
            std::vector<int> positions;
            for (int f : order)
                if (std::find(c.session.missing.begin(), c.session.missing.end(), f) == c.session.missing.end())
                    positions.push_back(f);
            if (positions.size() < teeth.size()) continue;
            for (size_t k = 0; k < teeth.size(); ++k) teeth[k].fdi = positions[k];
            if (!fromStart) std::reverse(teeth.begin(), teeth.end());
            c.session.teeth = teeth;
            out.push_back(std::move(c));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    toothcut::Options options;
    std::set<std::string> kinds = {"sound", "open", "skip", "shift", "on", "chart", "palate", "extracted"};
    bool verbose = false;
    std::string only;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto number = [&](double lo, double hi) {
            char* end = nullptr;
            const double v = i + 1 < argc ? std::strtod(argv[++i], &end) : -1e300;
            if (!end || *end || !(v >= lo && v <= hi)) {
                std::cerr << "varnello-wrong-clicks: " << a << " takes a number from " << lo << " to " << hi << "\n";
                std::exit(2);
            }
            return v;
        };
        if (a == "--jitter") options.jitter = number(0, 10);
        else if (a == "--seed") options.seed = unsigned(number(0, 1e6));
        else if (a == "--screen-offset") options.screenOffset = number(0, 10);
        else if (a == "--verbose") verbose = true;
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else if (a == "--cases" && i + 1 < argc) {
            kinds.clear();
            std::stringstream in(argv[++i]);
            for (std::string k; std::getline(in, k, ',');) kinds.insert(k);
        } else if (a == "-h" || a == "--help") {
            std::cout << "varnello-wrong-clicks [--cases sound,open,skip,shift,on,chart,palate,extracted] [--jitter MM] [--seed N] "
                         "[--screen-offset MM] [--only CASE] [--verbose] SCAN.stl LABELS.fdi ...\n";
            return 0;
        } else files.push_back(a);
    }
    if (files.empty() || files.size() % 2) {
        std::cerr << "varnello-wrong-clicks: give scans with their labels\n";
        return 2;
    }
    std::map<std::string, std::map<std::string, int>> total;  // kind -> verdict -> count
    int blames = 0, namesMissing = 0;
    for (size_t f = 0; f < files.size(); f += 2) {
        toothcut::LabelledJaw jaw;
        std::string error;
        if (!toothcut::LoadLabelledJaw(files[f], files[f + 1], jaw, error)) {
            std::cerr << "varnello-wrong-clicks: " << error << "\n";
            return 1;
        }
        for (const Case& c : MakeCases(jaw, options, kinds)) {
            if (!only.empty() && c.name != only) continue;
            std::vector<int> asked;
            const toothcut::PageRun run = Run(jaw, c, asked);
            Outcome o = Judge(jaw, c, run);
            o.asked = asked;
            ++total[c.kind][o.verdict];
            blames += !o.blamed.empty();
            namesMissing += !o.namesMissing.empty();
            const bool others = c.kind == "palate" && std::any_of(o.wrongNumber.begin(), o.wrongNumber.end(),
                                                                   [&](int t) { return t != c.right; });
            if (others) ++total[c.kind]["others"];
            if (c.kind == "extracted" && o.wrongNumber.empty() && o.wrongCrown.empty()) ++total[c.kind]["fixed"];
            std::vector<int> blamed(o.blamed.begin(), o.blamed.end());
            std::vector<int> missingNamed(o.namesMissing.begin(), o.namesMissing.end());
            std::printf("%s  %-10s %-7s  wrong number %s  crown %s  blames %s  names missing %s%s%s\n", files[f].c_str(),
                        c.name.c_str(), o.verdict.c_str(), List(o.wrongNumber).c_str(),
                        o.crowns.empty() ? "-" : o.crowns.c_str(), List(blamed).c_str(), List(missingNamed).c_str(),
                        asked.empty() ? "" : ("  asked " + List(asked)).c_str(), others ? "  OTHERS" : "");
            if (verbose || o.verdict == "SILENT" || o.verdict == "OTHER" || o.verdict == "TIP-ON-SOUND" || !blamed.empty() ||
                !missingNamed.empty() || others)
                for (const toothcut::PageMessage& m : o.messages)
                    std::printf("    %s at %s: %s\n", toothcut::KindName(m.kind), m.step.c_str(),
                                toothcut::OneLine(m.text).c_str());
            std::fflush(stdout);
        }
    }
    for (const auto& [kind, verdicts] : total) {
        std::printf("cases %-6s", kind.c_str());
        for (const auto& [v, n] : verdicts) std::printf("  %s %d", v.c_str(), n);
        std::printf("\n");
    }
    std::printf("cases blaming a tooth clicked right: %d\n", blames);
    std::printf("cases naming a tooth marked missing that the arch lacks: %d\n", namesMissing);
    return 0;
}
