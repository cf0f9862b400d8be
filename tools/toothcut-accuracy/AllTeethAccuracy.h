#pragma once
// How well cutting all teeth of a jaw reproduces its labelled crowns.
//
// Click mode (the measure): the pages do it as for a technician
// (PagePath.h): the reference page is clicked tooth by tooth at the contact
// points, "完成", then "提取" and "切分" on the crown-cut page, with every
// check that can refuse; a tooth the pages did not cut is not cut. Each crown
// the pages put into the case is compared with the labelled tooth it lies on.
//
// Label mode measures the commands apart from the pages: every labelled
// tooth's reference is made from its labels (ToothCutAccuracy.h),
// AutoCutAllTeeth extracts every outline with the crown-outline command and
// joins the lines of neighbours in arch order, and each closed line cuts its
// crown out of the jaw (TeethCutStuff::BuildToothFromCutLine), with none of
// the crown-cut page's checks.
#include <memory>
#include <vector>

#include "PageClicks.h"
#include "ToothCutAccuracy.h"

class ZtModel;
class ZtTooth;

namespace toothcut {

struct CutToothScore
{
    int fdi = 0;
    bool cut = false;  // a tooth was cut from the line
    int code = 0;      // label mode: BuildToothFromCutLine's status (ztseg::Status)
    double dice = 0;
    std::string why;   // click mode, not cut: the pages' messages naming it
};

struct AllTeethScore
{
    bool joined = false;  // the extraction made a line for every tooth
    int failedTooth = 0;  // label mode: the tooth id that stopped it
    std::vector<CutToothScore> teeth;  // the labelled teeth in arch order
    // Label mode: faces cut into more than one tooth (the pages' teeth never
    // share one: a face belongs to the tooth the face-to-tooth index names).
    int sharedFaces = 0;
    std::vector<int> incomplete;  // click mode: teeth whose reference the page left incomplete
    double milliseconds = 0;  // extraction, join and cuts together
    int walledPairs = 0;      // CutTeethIntoModel, label mode: the neighbours given walls
    // Click mode: what the pages made of the clicks, and its score.
    std::vector<PageMessage> messages;
    double p95 = 0;  // the cut lines' distance to the labelled boundaries (mm)
};

// Label mode changes the jaw's face-to-tooth marks and leaves the placed
// references in the jaw's case model; click mode works on the pages' copy
// of the jaw. With `crowns` (label mode), the cut teeth go there in arch
// order, each with its FDI number, the labelled jaw as its parent and the
// frame the crown-cut page gives a tooth it cuts. With `outlines`, each
// tooth's outline is measured as MeasureJaw does, from the same references
// the pages made of the clicks (click mode) or the same placed references
// (label mode), into it in arch order: both measures from one round of clicks.
AllTeethScore MeasureAllTeeth(LabelledJaw& jaw, const Options& options = {},
                              std::vector<std::unique_ptr<ZtTooth>>* crowns = nullptr,
                              std::vector<ToothScore>* outlines = nullptr);

// The teeth of the jaw as the crown-cut page leaves them on applying, put
// into the model with a copy of the jaw (their parent): click mode, the
// pages' own "完成" on the crown-cut page after "切分" (each tooth's frame, the
// walls between neighbours that touched); label mode, every tooth cut as
// above, its frame set and the neighbours given walls as that "完成" does
// (the default adjacent-region factor).
AllTeethScore CutTeethIntoModel(LabelledJaw& jaw, ZtModel& model, const Options& options = {});

}  // namespace toothcut
