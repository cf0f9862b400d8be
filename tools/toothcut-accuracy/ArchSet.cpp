/*
 * Finds the labelled scans of a folder, measures each arch with one round, a sweep of rounds or a
 * nudge, and formats the per-arch rows and the set's summary lines. ArchesIn yields the file
 * paths; the caller loads each into a LabelledJaw and passes it to MeasureArch. The ArchFigures it
 * returns feed ArchRow once per arch, then SetSummaryLine and SetGoalLines over the whole set. The
 * row's columns use the same widths as ArchRowHeader, so both must change together.
 */
#include "ArchSet.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace toothcut {

namespace fs = std::filesystem;

bool ArchesIn(const std::string& folder, std::vector<ArchFile>& out, std::string& error)
{
    out.clear();
    std::error_code ec;
    // The folder is read one level deep; scans in subfolders are not found.
    fs::directory_iterator it(folder, ec);
    if (ec) {
        error = "cannot read the folder " + folder + ": " + ec.message();
        return false;
    }
    for (const fs::directory_entry& e : it) {
        // The extension is compared exactly, so a scan named with ".STL" is skipped, and an entry
        // whose type cannot be read counts as no file.
        if (!e.is_regular_file(ec) || e.path().extension() != ".stl") continue;
        ArchFile f;
        f.name = e.path().stem().string();
        f.stl = e.path().string();
        fs::path labels = e.path();
        labels.replace_extension(".fdi");
        // One scan without its .fdi fails the whole folder, and `out` then still holds the scans
        // found before it.
        if (!fs::is_regular_file(labels, ec)) {
            error = f.stl + " has no labels (" + labels.filename().string() + ")";
            return false;
        }
        f.fdi = labels.string();
        out.push_back(std::move(f));
    }
    if (out.empty()) {
        error = "no scan (*.stl) in " + folder;
        return false;
    }
    // Directory order is unspecified, so sorting by name keeps the rows in the same order from run
    // to run.
    std::sort(out.begin(), out.end(), [](const ArchFile& a, const ArchFile& b) { return a.name < b.name; });
    return true;
}

ArchFigures MeasureArch(const ArchFile& file, LabelledJaw& jaw, const Options& options, bool sweep, double nudge)
{
    ArchFigures a;
    a.name = file.name;
    a.faces = jaw.jaw->GetFaceCount();
    a.upper = jaw.jaw->IsUp();
    a.goal = LineGoal(jaw);
    if (sweep) {
        const SweepSummary s = Sweep(jaw, options);
        // With a sweep, refusals becomes the number of refused rounds and uncut the number of
        // distinct teeth any round left uncut, in place of the worst round's own counts.
        a.summary = s.worst;
        a.summary.refusals = s.refusedRounds;
        a.summary.uncut = int(s.everUncut.size());
        a.swept = true;
        a.rounds = s.rounds;
        a.clean = s.clean;
        a.naming = s.naming;
    } else {
        a.summary = Summarize(jaw, options, nullptr);
    }
    if (nudge > 0) {
        a.nudged = true;
        // The nudge plans its own session from the same options, whether or not the arch was
        // swept.
        a.nudge = NudgeSession(jaw, PlanSession(jaw, options), nudge);
    }
    return a;
}

std::string ArchRowHeader()
{
    char text[200];
    std::snprintf(text, sizeof text, "%-14s %6s %5s | %-22s %5s %5s | %-14s %7s %7s", "arch", "faces", "teeth",
                  "cut Dice mean/worst", "p95", "goal", "teeth not cut", "refused", "ms");
    return text;
}

std::string ArchRow(const ArchFigures& a)
{
    const JawSummary& r = a.summary;
    char cut[64], text[400];
    // For example "0.951 / 0.874 (36)": the mean Dice, the worst one and the FDI number of the
    // worst tooth.
    std::snprintf(cut, sizeof cut, "%.3f / %.3f (%d)", r.mean, r.worst, r.worstFdi);
    // A "!" after the goal marks an arch whose p95 is over its goal; a p95 equal to the goal gets
    // none.
    std::snprintf(text, sizeof text, "%-14s %6d %5zu | %-22s %5.2f %5.2f%s| %-14s %7d %7.0f", a.name.c_str(), a.faces,
                  r.dice.size(), cut, r.p95, a.goal, r.p95 > a.goal ? "!" : " ", Teeth(r.uncutTeeth).c_str(),
                  r.refusals, r.milliseconds);
    std::string out = text;
    if (a.swept) out += " | " + std::to_string(a.clean) + " of " + std::to_string(a.rounds) + " rounds cut every tooth";
    if (a.nudged) out += " | " + NudgeText(a.nudge);
    return out;
}

std::string SetSummaryLine(const std::vector<ArchFigures>& arches)
{
    std::vector<double> means;
    // worst starts at 2, above any Dice, so the first tooth always replaces it; with no teeth at
    // all the line prints 0 and "-".
    double worst = 2, p95 = 0;
    std::string worstAt = "-";
    int below = 0, teeth = 0, uncut = 0, refused = 0;
    for (const ArchFigures& a : arches) {
        const JawSummary& r = a.summary;
        means.push_back(r.mean);
        for (const auto& [fdi, dice] : r.dice) {
            ++teeth;
            // Adding the comparison's result counts 1 for each tooth below the line.
            below += dice < kLowDice;
            if (dice < worst) worst = dice, worstAt = a.name + "/" + std::to_string(fdi);
        }
        p95 = std::max(p95, r.p95);
        uncut += r.uncut;
        refused += r.refusals;
    }
    std::sort(means.begin(), means.end());
    const size_t n = means.size();
    // For arch means 0.91, 0.93, 0.95 and 0.97, n is 4 and the median is 0.5 × (0.93 + 0.95) =
    // 0.94; an odd n takes the middle value.
    const double median = n == 0 ? 0 : n % 2 ? means[n / 2] : 0.5 * (means[n / 2 - 1] + means[n / 2]);
    char text[400];
    std::snprintf(text, sizeof text,
                  "set %zu arches: median arch mean %.3f, worst tooth %.3f (%s), teeth below %.2f %d of %d, largest p95 "
                  "%.2f mm, not cut %d, refused %d",
                  n, median, teeth ? worst : 0.0, worstAt.c_str(), kLowDice, below, teeth, p95, uncut, refused);
    return text;
}

std::string SetGoalLines(const std::vector<ArchFigures>& arches)
{
    std::string over;
    int within = 0;
    for (const ArchFigures& a : arches) {
        // As in ArchRow, a p95 equal to its goal counts as within it.
        if (a.summary.p95 <= a.goal) {
            ++within;
            continue;
        }
        char one[96];
        std::snprintf(one, sizeof one, "%s%s %.2f over %.2f", over.empty() ? "" : ", ", a.name.c_str(), a.summary.p95,
                      a.goal);
        over += one;
    }
    std::string out = "p95 within its goal on " + std::to_string(within) + " of " + std::to_string(arches.size()) +
                      " arches" + (over.empty() ? "" : " (" + over + ")");
    // The crowns named as ones that may hold gum: every one below the line
    // should be, few sound ones.
    int low = 0, lowNamed = 0, soundNamed = 0, mostSound = 0;
    std::string unnamed, mostAt = "-";
    for (const ArchFigures& a : arches) {
        if (a.swept) {
            // Each round on its own: the teeth below the line in it, and the
            // most sound crowns one round named.
            low += a.naming.low;
            lowNamed += a.naming.lowNamed;
            // A swept arch's teeth that were below the line but not named are listed as
            // arch/tooth.
            for (const std::string& u : a.naming.unnamed) unnamed += (unnamed.empty() ? "" : ", ") + a.name + "/" + u;
            soundNamed += a.naming.mostSound;
            if (a.naming.mostSound > mostSound) mostSound = a.naming.mostSound, mostAt = a.name;
            continue;
        }
        int sound = 0;
        // Only teeth with a Dice above 0 can count as low, so uncut teeth never count in the
        // tally.
        for (const auto& [fdi, dice] : a.summary.dice) {
            const bool named = std::count(a.summary.gumNamed.begin(), a.summary.gumNamed.end(), fdi) > 0;
            // A low tooth counts as named when its FDI is in gumNamed; a named tooth at or above
            // kLowDice counts as a sound crown named.
            if (dice > 0 && dice < kLowDice) {
                ++low;
                if (named) ++lowNamed;
                else unnamed += (unnamed.empty() ? "" : " ") + a.name + "/" + std::to_string(fdi);
            } else if (named && dice >= kLowDice) {
                ++sound;
            }
        }
        soundNamed += sound;
        if (sound > mostSound) mostSound = sound, mostAt = a.name;
    }
    // std::to_string(0.90) gives "0.900000", and its first four characters give "0.90".
    out += "\ncrowns below " + std::to_string(kLowDice).substr(0, 4) + " named as holding gum " + std::to_string(lowNamed) +
           " of " + std::to_string(low) + (unnamed.empty() ? "" : " (not: " + unnamed + ")") + "; sound crowns named " +
           std::to_string(soundNamed) + ", most in one arch " + std::to_string(mostSound) + " (" + mostAt + ")";
    double moved = 0, other = 0;
    int uncut = 0;
    std::string movedAt = "-", otherAt = "-";
    bool nudged = false;
    double distance = 0;
    for (const ArchFigures& a : arches) {
        if (!a.nudged) continue;
        nudged = true;
        // One distance is printed for the set: the last nudged arch's.
        distance = a.nudge.distance;
        // Both maxima start at 0 and use >=, so the first nudged arch always names a place, and
        // later arches win ties.
        if (a.nudge.movedTooth >= moved) moved = a.nudge.movedTooth, movedAt = a.name + "/" + std::to_string(a.nudge.movedFdi);
        if (a.nudge.otherTeeth >= other) other = a.nudge.otherTeeth, otherAt = a.name + "/" + std::to_string(a.nudge.otherFdi);
        uncut = std::max(uncut, a.nudge.uncut);
    }
    if (nudged) {
        char text[300];
        // %.2g prints the distance with two significant digits, for example 0.05 as "0.05".
        std::snprintf(text, sizeof text, "\nnudge %.2g mm: moved tooth up to %.4f (%s), other teeth up to %.4f (%s), uncut up to %d",
                      distance, moved, movedAt.c_str(), other, otherAt.c_str(), uncut);
        out += text;
    }
    return out;
}

}  // namespace toothcut
