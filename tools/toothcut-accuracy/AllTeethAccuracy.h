#pragma once
// How well cutting all teeth of a jaw reproduces its labelled crowns: every
// labelled tooth gets its reference placed as for one tooth (see
// ToothCutAccuracy.h; in click mode the page is applied after the last tooth,
// so that the extraction starts from its preview lines as the crown-cut page
// does), AutoCutAllTeeth extracts every outline with the
// crown-outline command and joins the lines of neighbours in arch order, and
// each closed line cuts its crown out of the jaw (TeethCutStuff::
// BuildToothFromCutLine). Each cut crown is compared with its labelled faces.
#include <vector>

#include "ToothCutAccuracy.h"

namespace toothcut {

struct CutToothScore
{
    int fdi = 0;
    bool cut = false;  // a tooth was cut from the line
    int code = 0;      // BuildToothFromCutLine's status (ztseg::Status)
    double dice = 0;
};

struct AllTeethScore
{
    bool joined = false;  // AutoCutAllTeeth succeeded
    int failedTooth = 0;  // the tooth id that stopped it
    std::vector<CutToothScore> teeth;  // the labelled teeth in arch order
    int sharedFaces = 0;  // faces cut into more than one tooth
    std::vector<int> incomplete;  // click mode: teeth whose reference the page left incomplete
    double milliseconds = 0;  // extraction, join and cuts together
};

// Changes the jaw's face-to-tooth marks (label mode; click mode cuts the
// page's copy of the jaw); in label mode the reference manager holds the
// placed references afterwards.
// With `outlines`, each tooth's outline is measured as MeasureJaw does, from
// the same clicks (click mode) or the same placed references (label mode),
// into it in arch order: both measures from one round of clicks.
AllTeethScore MeasureAllTeeth(LabelledJaw& jaw, const Options& options = {},
                              std::vector<ToothScore>* outlines = nullptr);

}  // namespace toothcut
