#pragma once
// How well cutting all teeth of a jaw reproduces its labelled crowns: every
// labelled tooth gets its reference placed as for one tooth (see
// ToothCutAccuracy.h; in click mode the page is applied after the last tooth,
// so that the extraction starts from its preview lines as the crown-cut page
// does), AutoCutAllTeeth extracts every outline with the
// crown-outline command and joins the lines of neighbours in arch order, and
// each closed line cuts its crown out of the jaw (TeethCutStuff::
// BuildToothFromCutLine). Each cut crown is compared with its labelled faces.
#include <memory>
#include <vector>

#include "ToothCutAccuracy.h"

class ZtModel;
class ZtTooth;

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
    int walledPairs = 0;      // CutTeethIntoModel: the neighbours given walls
};

// Changes the jaw's face-to-tooth marks (label mode; click mode cuts the
// page's copy of the jaw); in label mode the reference manager holds the
// placed references afterwards. With `crowns`, the cut teeth go there in arch
// order, each with its FDI number, the labelled jaw as its parent and the
// frame the crown-cut page gives a tooth it cuts. With `outlines`, each
// tooth's outline is measured as MeasureJaw does, from the same clicks (click
// mode) or the same placed references (label mode), into it in arch order:
// both measures from one round of clicks.
AllTeethScore MeasureAllTeeth(LabelledJaw& jaw, const Options& options = {},
                              std::vector<std::unique_ptr<ZtTooth>>* crowns = nullptr,
                              std::vector<ToothScore>* outlines = nullptr);

// The teeth of the jaw as the crown-cut page leaves them on applying: every
// tooth cut as above, put into the model with a copy of the jaw (their
// parent), and the neighbours that touched repaired with walls (the default
// adjacent-region factor). The reference manager is left empty.
AllTeethScore CutTeethIntoModel(LabelledJaw& jaw, ZtModel& model, const Options& options = {});

}  // namespace toothcut
