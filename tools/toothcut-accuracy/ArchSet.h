#pragma once
// A set of labelled scans measured together (--set DIR): every SCAN.stl of a
// folder with its SCAN.fdi, each through the pages as one scan is, one row
// per arch and one line for the set. Upper and lower jaws, third molars and
// gaps count alike: every labelled tooth is a tooth.
#include <string>
#include <vector>

#include "JawRounds.h"

namespace toothcut {

struct ArchFile
{
    std::string name;  // the file name without its extension
    std::string stl, fdi;
};
// The scans of a folder in name order; false with a message when it cannot
// be read, holds no scan or a scan without its labels.
bool ArchesIn(const std::string& folder, std::vector<ArchFile>& out, std::string& error);

// What one arch came to.
struct ArchFigures
{
    std::string name;
    int faces = 0;
    bool upper = true;
    JawSummary summary;  // one round; with a sweep, each figure's worst over the rounds
    double goal = 0;     // what its p95 should stay within (LineGoal)
    bool swept = false;
    int rounds = 0, clean = 0;  // the sweep's rounds, those that cut every tooth without a refusal
    NamingTally naming;         // with a sweep, over its rounds
    bool nudged = false;
    NudgeScore nudge;
};

// One arch: its one round, or its sweep (`sweep`), and its nudge (`nudge` > 0).
ArchFigures MeasureArch(const ArchFile& file, LabelledJaw& jaw, const Options& options, bool sweep, double nudge);

// The arch's row, and the head of the rows.
std::string ArchRowHeader();
std::string ArchRow(const ArchFigures& arch);

// The set's line: "set N arches: median arch mean M, worst tooth W
// (arch/FDI), teeth below 0.90 K of T, largest p95 P mm, not cut U, refused
// R" (with a sweep, each arch's teeth at their least over its rounds, the
// teeth some round left uncut, the rounds refused).
std::string SetSummaryLine(const std::vector<ArchFigures>& arches);
// The lines that follow it: the arches whose p95 is over their goal, and
// with a nudge its largest changes.
std::string SetGoalLines(const std::vector<ArchFigures>& arches);

// A tooth below this Dice is one the set counts.
constexpr double kLowDice = 0.90;

}  // namespace toothcut
