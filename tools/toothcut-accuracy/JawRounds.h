#pragma once
// Rounds of clicks on one labelled jaw and what they come to: one round
// through the pages (or label mode's commands), the rounds of the sweep, and
// their summary as the accuracy tool prints it for a scan, a sweep or a set.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PagePath.h"
#include "ToothCutAccuracy.h"

namespace toothcut {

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
    // Each labelled tooth's Dice (0 not cut), in arch order.
    std::vector<std::pair<int, double>> dice;
    // The teeth whose crowns the pages named as ones that may hold gum.
    std::vector<int> gumNamed;
    double outlineMean = 0, outlineWorst = 1;
    int outlineWorstFdi = 0, none = 0;
    double outlineP95 = 0;
    bool outlines = false;  // the outline measure was made
};

// The outlines of the crown-outline command alone from the references the
// page made of the labels' clicks (the session clicks the labelled teeth in
// arch order).
std::vector<ToothScore> OutlinesOf(const LabelledJaw& jaw, const PageRun& run, const Options& options);

// One round: the session given, or the one the options plan.
JawSummary Summarize(LabelledJaw& jaw, const Options& options, const ClickSession* given);

// The rounds of the sweep (--sweep), each named.
struct Round
{
    std::string name;
    Options options;
};
std::vector<Round> SweepRounds(const Options& base);

// The sweep's rounds together: the worst of each figure over the rounds (the
// least mean, the worst tooth and the round it was in, the largest p95, the
// most teeth not cut and refusals; each tooth's Dice its least over the
// rounds), how many rounds cut every tooth without a refusal and the teeth
// some round left uncut. `each`, when given, sees every round as it ends.
// The crowns named as ones that may hold gum, counted over rounds: each
// tooth below the line in a round, whether that round named it; the most
// sound crowns one round named.
struct NamingTally
{
    int low = 0, lowNamed = 0, mostSound = 0;
    std::vector<std::string> unnamed;  // "FDI (round)"
    void Add(const JawSummary& round, const std::string& name);
};

struct SweepSummary
{
    NamingTally naming;
    JawSummary worst;
    std::string worstRound, worstOutlineRound;
    int rounds = 0, clean = 0;
    std::set<int> everUncut;
    int refusedRounds = 0;
};
SweepSummary Sweep(LabelledJaw& jaw, const Options& options,
                   const std::function<void(const Round&, const JawSummary&)>& each = {});

// Tooth numbers as text ("-" for none).
std::string Teeth(const std::vector<int>& teeth);
// The nudge's summary (--nudge).
std::string NudgeText(const NudgeScore& n);

}  // namespace toothcut
