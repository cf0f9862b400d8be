/*
 * Turns rounds of clicks on one labelled jaw into JawSummary figures and runs the sweep over them.
 * Summarize either measures every tooth straight from the labels (label mode), or plays a click
 * session through the pages with RunSession and scores it with ScorePages. It adds the outline
 * measure from OutlinesOf only when it planned that session itself. SweepRounds builds the named
 * option sets of the sweep, and Sweep runs Summarize on each against the same jaw. Sweep feeds
 * every summary to a NamingTally and folds it into one worst-of summary.
 */
#include "JawRounds.h"

#include <algorithm>
#include <cstdio>

#include "AllTeethAccuracy.h"

namespace toothcut {

namespace {

// Fills only the outline half of a summary. outlineWorst is still at its default of 1 here, so any
// tooth below 1 replaces it. The boundary distances of all teeth are pooled and sorted before the
// 95th percentile is taken.
void SummarizeOutlines(const std::vector<ToothScore>& scores, JawSummary& out)
{
    // An empty score list marks the outline measure as not made, and its mean is left at 0.
    out.outlines = !scores.empty();
    double sum = 0;
    std::vector<double> d;
    for (const auto& s : scores) {
        sum += s.dice;
        if (s.dice < out.outlineWorst) out.outlineWorst = s.dice, out.outlineWorstFdi = s.fdi;
        // A tooth counts as having no outline when it was not placed, the command did not run, or
        // the outline came out empty. It counts once even if several of these hold.
        out.none += !s.placed || !s.executed || s.outline == 0;
        d.insert(d.end(), s.distances.begin(), s.distances.end());
    }
    out.outlineMean = scores.empty() ? 0 : sum / double(scores.size());
    std::sort(d.begin(), d.end());
    out.outlineP95 = Percentile(d, 0.95);
}

// Copies the page score's figures as they stand and lists the teeth per tooth: the uncut ones,
// each Dice in the score's order, and those the pages named as possibly holding gum.
JawSummary SummarizePages(const PageScore& score, const PageRun& run)
{
    JawSummary out;
    out.mean = score.mean;
    out.worst = score.worst;
    out.worstFdi = score.worstFdi;
    out.uncut = score.uncut;
    out.refusals = score.refusals;
    out.p95 = score.p95;
    out.milliseconds = run.milliseconds;
    for (const auto& t : score.teeth) {
        if (!t.cut) out.uncutTeeth.push_back(t.fdi);
        out.dice.emplace_back(t.fdi, t.dice);
        if (t.gumNamed) out.gumNamed.push_back(t.fdi);
    }
    return out;
}

}  // namespace

std::vector<ToothScore> OutlinesOf(const LabelledJaw& jaw, const PageRun& run, const Options& options)
{
    std::vector<ToothScore> out;
    for (size_t k = 0; k < run.references.size() && k < jaw.teeth.size(); ++k)
        out.push_back(MeasureClicked(jaw, jaw.teeth[k], run.references[k], options));
    return out;
}

// The session is the given one, or else one planned from the options. Outlines are measured only
// for a planned session, because OutlinesOf pairs the run's references with jaw.teeth by position,
// which matches the order a planned session clicks them in.
JawSummary Summarize(LabelledJaw& jaw, const Options& options, const ClickSession* given)
{
    if (options.placement == Placement::Labels) {
        std::vector<ToothScore> scores;
        const AllTeethScore all = MeasureAllTeeth(jaw, options, nullptr, &scores);
        JawSummary out;
        SummarizeOutlines(scores, out);
        double sum = 0;
        for (const auto& t : all.teeth) {
            sum += t.dice;
            if (t.dice < out.worst) out.worst = t.dice, out.worstFdi = t.fdi;
            if (!t.cut) ++out.uncut, out.uncutTeeth.push_back(t.fdi);
            out.dice.emplace_back(t.fdi, t.dice);
        }
        out.mean = all.teeth.empty() ? 0 : sum / double(all.teeth.size());
        // Label mode has no separate cut-line distances, so the crowns' p95 reuses the outline
        // p95.
        out.p95 = out.outlineP95;
        out.milliseconds = all.milliseconds;
        return out;
    }
    const PageRun run = RunSession(jaw, given ? *given : PlanSession(jaw, options));
    JawSummary out = SummarizePages(ScorePages(jaw, run), run);
    if (!given) SummarizeOutlines(OutlinesOf(jaw, run, options), out);
    return out;
}

// For example, {11, 12, 21} gives "11 12 21", and an empty list gives "-".
std::string Teeth(const std::vector<int>& teeth)
{
    std::string out;
    for (int t : teeth) out += (out.empty() ? "" : " ") + std::to_string(t);
    return out.empty() ? "-" : out;
}

std::string NudgeText(const NudgeScore& n)
{
    char text[160];
    // The distance uses %.2g, so 0.25 prints as "0.25" and 1.0 as "1".
    std::snprintf(text, sizeof text, "nudge %.2g mm: moved tooth %.4f, other teeth %.4f, uncut %d", n.distance,
                  n.movedTooth, n.otherTeeth, n.uncut);
    return text;
}

// Builds 63 rounds from the base options. The grid gives 4 beyond values × 2 end bands × seeds 0
// to 5, which is 48 rounds, and seed 0 is the only one without jitter. Then come 5 quick
// off-contact rounds, 2 mirrored, 2 with a missed first click, 5 with a screen offset and 1 that
// combines them all.
std::vector<Round> SweepRounds(const Options& base)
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
        // The temporaries made for the jitter and screen parts live until the end of the full
        // expression, so their c_str() pointers stay valid through snprintf. A screen offset of
        // 2.5 prints as " screen 2.5" because only the first three characters of "2.500000" are
        // kept.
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


// A tooth is low when 0 < Dice < 0.90. Uncut teeth at 0 are not counted as low. Low teeth the
// round did not name are recorded with the round's name. Named teeth outside that range, uncut
// ones included, count toward the round's sound total, and mostSound keeps the largest such total
// of any round.
void NamingTally::Add(const JawSummary& round, const std::string& name)
{
    int sound = 0;
    for (const auto& [fdi, dice] : round.dice) {
        const bool named = std::find(round.gumNamed.begin(), round.gumNamed.end(), fdi) != round.gumNamed.end();
        if (dice > 0 && dice < 0.90) {
            ++low;
            if (named) ++lowNamed;
            else unnamed.push_back(std::to_string(fdi) + " (" + name + ")");
        } else if (named) {
            ++sound;
        }
    }
    mostSound = std::max(mostSound, sound);
}

// Runs every sweep round on the same jaw, in order. Each round calls Summarize with no given
// session, so each one plans its own clicks.
SweepSummary Sweep(LabelledJaw& jaw, const Options& options,
                   const std::function<void(const Round&, const JawSummary&)>& each)
{
    SweepSummary s;
    JawSummary& worst = s.worst;
    // The running worst starts at the best possible values (means and worst Dice at 1, p95 and
    // counts at 0), so the first round's figures replace it through min and max. Milliseconds are
    // summed instead, giving the sweep's total time.
    worst.mean = worst.outlineMean = 1;
    for (const Round& round : SweepRounds(options)) {
        const JawSummary r = Summarize(jaw, round.options, nullptr);
        ++s.rounds;
        s.naming.Add(r, round.name);
        s.clean += r.uncut == 0 && r.refusals == 0;
        s.refusedRounds += r.refusals > 0;
        s.everUncut.insert(r.uncutTeeth.begin(), r.uncutTeeth.end());
        if (each) each(round, r);
        if (r.worst < worst.worst) worst.worst = r.worst, worst.worstFdi = r.worstFdi, s.worstRound = round.name;
        if (r.outlineWorst < worst.outlineWorst)
            worst.outlineWorst = r.outlineWorst, worst.outlineWorstFdi = r.outlineWorstFdi, s.worstOutlineRound = round.name;
        worst.mean = std::min(worst.mean, r.mean);
        worst.outlineMean = std::min(worst.outlineMean, r.outlineMean);
        worst.p95 = std::max(worst.p95, r.p95);
        worst.outlineP95 = std::max(worst.outlineP95, r.outlineP95);
        worst.uncut = std::max(worst.uncut, r.uncut);
        worst.refusals = std::max(worst.refusals, r.refusals);
        worst.none = std::max(worst.none, r.none);
        worst.milliseconds += r.milliseconds;
        worst.outlines = worst.outlines || r.outlines;
        // Each tooth at its least.
        for (const auto& [fdi, dice] : r.dice) {
            // Teeth are kept in the order they first appear over the rounds. Each keeps the least
            // Dice any round gave it.
            auto at = std::find_if(worst.dice.begin(), worst.dice.end(), [&](const auto& d) { return d.first == fdi; });
            if (at == worst.dice.end()) worst.dice.emplace_back(fdi, dice);
            else at->second = std::min(at->second, dice);
        }
    }
    // A set holds the uncut teeth, so each appears once, in ascending number order.
    worst.uncutTeeth.assign(s.everUncut.begin(), s.everUncut.end());
    return s;
}

}  // namespace toothcut
