#pragma once
// The crowns a technician's clicks cut, measured the way the program cuts
// them: a session of clicks (screen pixels of the 3D view) on the tooth
// reference page, its "完成", then "提取" and "切分" on the crown-cut page,
// every check that can refuse included (PageClicker). A tooth the pages did
// not cut, for whatever reason, counts as not cut and is listed with the
// messages the pages gave.
//
// The crowns are the teeth the crown-cut page put into the case: their faces
// are the jaw's faces the face-to-tooth index gives them. Each is compared
// with the labelled tooth it overlaps most, whatever number the page gave it
// (a technician may number the teeth along the arch the other way round).
#include <functional>
#include <string>
#include <vector>

#include <QPoint>

#include "ClickView.h"
#include "PageClicks.h"
#include "ToothCutAccuracy.h"

namespace toothcut {

// What a technician does on the reference page: the view the clicks are made
// in, the teeth marked missing on the chart, then tooth by tooth (the page's
// numbers) the screen pixels clicked, in that order.
struct ClickSession
{
    struct Tooth
    {
        int fdi = 0;
        std::vector<QPoint> screen;
    };
    ClickView view;
    std::vector<int> missing;
    std::vector<Tooth> teeth;
};

// The session of the labels: every labelled tooth in arch order clicked at
// its contact points (ClickPlanner::ContactClicks with the options' beyond,
// end band and jitter) in the view that looks along the occlusal direction;
// the teeth of the jaw's side the labels lack marked missing. With
// `options.mirror` the chart numbers run the other way along the arch; with
// `options.missFirst` every tooth's first click is preceded by one just off
// the scan (a ray that meets no face); with `options.screenOffset` every
// click's pixel is moved that far on the screen.
ClickSession PlanSession(const LabelledJaw& jaw, const Options& options = {});

// A click file (JSON), in one of two forms:
//   - screen pixels: "display": [w, h], "clicks": {"17": [[x, y], ...], ...},
//     "order": [17, 16, ...] (the order the teeth were clicked; arch order when
//     left out), "missing_on_chart": [18, 28]; the view is the one the caption
//     bar's import leaves in a main window filling the display, unless an
//     object "view" gives it: "rect": [left, top, width, height] (screen),
//     "rotation": nine numbers (row by row), "translation": [x, y, z],
//     "scale": s;
//   - points on the scan: "points": {"17": [[x, y, z], ...], ...}, "view":
//     [dx, dy, dz] (the direction looked along), with "order",
//     "missing_on_chart" and "display" as above: each point is clicked at the
//     pixel it shows at in a view looking along that direction.
// False with a message on a file that is not one of these.
bool ReadClickFile(const std::string& path, const ZtMesh& jaw, ClickSession& out, std::string& error);

// What the pages made of a session.
struct PageRun
{
    std::vector<PageToothResult> references;  // per tooth clicked, in the session's order
    bool finished = false;                    // "完成" closed the reference page
    CutPageResult cut;                        // "提取" and "切分"
    std::vector<PageMessage> messages;
    double milliseconds = 0;  // the whole session
};
struct RunOptions
{
    // The technician's own edits of the lines between "提取" and "切分".
    std::function<void(TeethCutPage&)> beforeCut;
    // The crown-cut page's "完成" after "切分" (the teeth's frames and walls).
    bool finishCrownCut = false;
    // Where a copy of the case goes at the end (when given): the jaw and its
    // teeth, each with its page number.
    ZtModel* model = nullptr;
};
PageRun RunSession(const LabelledJaw& jaw, const ClickSession& session, const RunOptions& options = {});

// One labelled tooth after the pages.
struct PageToothScore
{
    int fdi = 0;        // the labelled tooth
    int pageFdi = 0;    // the page's number of the crown (or line) on it; 0 for none
    bool cut = false;
    double dice = 0;    // of the crown cut on it (the best, when several are)
    std::vector<double> lineDistances;  // the cut line's vertices to the labelled boundary (mm)
    // Not cut: the messages that name its page number, what its reference
    // lacks, whether a line was extracted for it; "named in no message" when
    // nothing tells.
    std::string why;
    int extraCrowns = 0;  // more crowns that overlap it most
    // Where its crown is off (mm^2): faces labelled gum or another tooth in
    // it, faces of its own outside it.
    double overGum = 0, overOther = 0, under = 0;
    int crown = -1;  // its crown among the run's cut teeth (CutPageResult::teeth), -1 none
    bool gumNamed = false;  // a message names its crown as one that may hold gum
};

// One tooth the pages were given (a reference made on the chart).
struct PageLineScore
{
    int pageFdi = 0;
    int onFdi = 0;       // the labelled tooth it lies on (0: gum only, or none found)
    bool cut = false;
    double dice = 0;     // of its crown against that tooth
    std::string why;     // not cut: as PageToothScore::why
    bool shown = false;  // it is the one its labelled tooth's row names
};

struct PageScore
{
    std::vector<PageToothScore> teeth;  // the labelled teeth in arch order
    std::vector<PageLineScore> lines;   // the pages' teeth, in the order they were clicked
    int straying = 0;   // crowns that lie on no labelled tooth (gum only)
    double mean = 0;    // over the labelled teeth, a tooth not cut counting 0
    double worst = 1;
    int worstFdi = 0;
    double meanDistance = 0, p95 = 0;  // of all the cut lines' vertices
    int uncut = 0;
    int refusals = 0;   // warnings and errors of "完成", "提取" and "切分"
    std::vector<PageMessage> messages;
};
PageScore ScorePages(const LabelledJaw& jaw, const PageRun& run);

// How the crowns hold still when one click moves (--nudge): each click of
// the session in turn moved `distance` millimetres along the surface in 8
// directions (the pixel that shows the moved point), and by one pixel on the
// screen in 4; every round runs the pages again. The change of a crown is 1
// less the Dice coefficient of its faces against the same tooth's crown
// with the clicks as given (a crown that went counts 1).
struct NudgeScore
{
    double distance = 0;
    int rounds = 0;
    double movedTooth = 0;   // the largest change of the tooth whose click moved
    double otherTeeth = 0;   // the largest change of any other tooth
    int uncut = 0;           // the most labelled teeth not cut in a round
    int movedFdi = 0, otherFdi = 0;  // the page numbers of those largest changes
};
NudgeScore NudgeSession(const LabelledJaw& jaw, const ClickSession& session, double distance);

// A message on one line: line breaks as spaces, runs of spaces as one.
std::string OneLine(const std::string& text);
// The messages that name a page number (as a whole number in the text), joined by " / ".
std::string MessagesNaming(const std::vector<PageMessage>& messages, int fdi);

}  // namespace toothcut
