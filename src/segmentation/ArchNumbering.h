#pragma once
// Whether the numbers the technician gave the crowns of an arch fit the arch,
// checked headless after the crown partition (CrownPartition.h) and at a
// click. A wrong number is never silent: each check gives findings, each
// naming the tooth it is about, with a text for the user and one for the log.
//
// What is checked, on the crowns as the partition cut them (all lengths in
// millimetres, every limit a share of the crowns' own sizes):
//   - a crown left to the gum: between two cut teeth, the gap along the arch
//     as wide as a tooth with surface in it that rises to the crowns' height
//     ("a crown between 24 and 26 is not cut: was 25 skipped?"); at the end
//     of the arch likewise, where the chart has a tooth beyond the last cut;
//   - numbers that do not fit the arch: the two central incisors meet at the
//     arch's midline (the axis of the mirror symmetry of the crowns' middles)
//     and each crown is about as wide as its kind of tooth is (a molar wider
//     than a premolar); when the numbers shifted by one from some tooth on
//     fit the arch clearly better, the tooth to mark missing is named ("the
//     numbers run one tooth off: is 48 missing?") with the move of every
//     tooth's points that marking it brings;
//   - a tooth whose two points lie on its neighbour's crown (the partition's
//     ClicksOnOtherCrown), named, never the neighbour;
//   - a tooth whose two points lie at one spot, far closer than any crown is
//     wide (PointsTogether): a click that missed the scan, the next one (meant
//     for the neighbour, at the contact they share) taken in its place, so
//     that every tooth from it on holds the next one's points; the first of
//     such a run is named;
//   - a crown far wider than its kind of tooth beside a tooth the chart leaves
//     out (marked missing or passed over): the partition gave it the crown
//     not clicked ("was 42 skipped?");
//   - a point on the palate or the gum far from every crown; a "crown" that is
//     no crown: one that no concave crease bounds (a ball, a flat plate), or
//     that lies off the arch the other crowns make (the palate);
//   - at a click that fixes a tooth side far from the points of the tooth's
//     chart neighbour: the arch solved with the teeth clicked so far, a crown
//     left to the gum between the two (ClicksFarFromNeighbour), as when one
//     missed click shifted the chain of clicks by a tooth.
// One doubtful tooth never stops the checks of the others. CheckArch runs
// them as named steps in this order (ArchChecks.cpp): what holds no crown,
// points on the gum, points at one spot, crowns left between and beyond the
// cut teeth, crowns too wide, the numbers.
#include <map>
#include <string>
#include <vector>

#include "CrownPartition.h"
#include "ZtToothRef.h"
#include "ZtMesh.h"
#include "ZtPoint.h"

namespace ztseg {

// The chart of one jaw as the checks read it: its sixteen positions in chart
// order (the FDI numbers of ChartFdiTable for that jaw, right third molar to
// left for the upper jaw, 48 to 38 for the lower) and what each holds.
struct ArchChart
{
    enum Slot : char
    {
        Open = 0,     // on the chart, not clicked (no tooth side)
        Missing = 1,  // marked missing
        Clicked = 2,  // its tooth side fixed: one of the teeth given
    };
    bool upper = true;
    std::vector<int> fdi;    // 16, chart order
    std::vector<char> slot;  // 16, Slot
    std::vector<char> deciduous;  // 16 (or empty): marked deciduous
    // The chart of a jaw with every position open.
    static ArchChart Of(bool upper);
    // The position of a tooth id (-1: not a permanent tooth of this jaw).
    int PositionOf(int id) const;
};

enum class NumberingKind
{
    CrownNotCut,        // a crown left to the gum between two cut teeth
    CrownBeyondEnd,     // a crown left to the gum beyond the last cut tooth, the chart having one there (or marking it missing)
    NumbersOff,         // the numbers fit the arch shifted by one tooth
    PointsOnNeighbour,  // both points on another tooth's crown
    PointOnGum,         // a point on the palate or the gum, far from every crown
    NotACrown,          // what was cut holds no crown (no margin round it, or off the arch)
    ClicksFarFromNeighbour,  // at a click: a crown left to the gum between the tooth's and its chart neighbour's
    PointsTogether,     // the two points at one spot: a click missed and the next took its place
    CrownTooWide,       // a crown far wider than its kind, beside a tooth the chart leaves out: it holds that one too
};
const char* NumberingKindName(NumberingKind kind);

// The head the pages put over the findings they tell.
inline constexpr const char* kArchCheckHead = "牙位与牙弓的检查发现以下问题：";

struct NumberingFinding
{
    NumberingKind kind = NumberingKind::CrownNotCut;
    int tooth = -1;   // the tooth named (a tooth id)
    int other = -1;   // the tooth on the other side (CrownNotCut), the neighbour whose crown holds the points (PointsOnNeighbour, ClicksFarFromNeighbour)
    int missing = -1; // NumbersOff: the tooth to mark missing; CrownNotCut, CrownBeyondEnd: the tooth asked about (-1: none on the chart)
    ZtPoint where;    // where a mark goes
    int step = 0;     // NumbersOff: +1 a tooth to mark missing, -1 a tooth marked missing that is there; CrownNotCut, CrownBeyondEnd: -1 the tooth asked about is marked missing
    std::vector<int> alternatives;  // NumbersOff: other teeth to mark missing that would fit as well
    std::string text;  // for the user
    std::string log;   // for the log
};

struct ArchCheckOptions
{
    // --- crowns: a vertex whose mean curvature lies below `concave` (1/mm) is
    // on a crease; a crown whose border runs on creases for less than
    // minCreaseShare of its length is bounded by none.
    double concave = -0.1;
    double minCreaseShare = 0.25;
    // A crown whose middle lies farther across the arch from the line of its
    // neighbours' middles than offArch times their mean depth is off the arch.
    double offArch = 0.9;
    // --- a crown left to the gum: a gap along the arch of at least gapShare
    // of the smaller neighbour's width, holding surface that rises to within
    // riseShare of the neighbours' crown height below their lower top, over at
    // least spanShare of the smaller neighbour's width along the arch.
    double gapShare = 0.45;
    double riseShare = 0.45;
    double spanShare = 0.35;
    // At the end of the arch the stretch looked at reaches this share of the
    // last crown's width beyond it.
    double endReach = 1.2;
    // ... and only where the scan goes on beyond the last crown for at least
    // endRoom of its width: a crown has room there (behind the last lower
    // molar the scan's short rise to the ramus is no crown).
    double endRoom = 0.9;
    // --- at a click: a tooth's crown whose top stays below its neighbour's
    // margin plus clickCrownRise of the neighbour's crown height, or that is
    // wider than clickCrownWide times the neighbour, is no crown (points on
    // the palate or the gum), not the crown of a tooth further on.
    double clickCrownRise = 0.25;
    double clickCrownWide = 1.9;
    // --- numbers: crown widths against the mean widths of their kinds of
    // tooth, each a log ratio of spread `widthSpread`, no crown counting more
    // than `widthCap` (squared units); the central incisors' contact at the
    // midline within `midlineSpread` of a central incisor's width. A shift
    // is named when it fits better by `shiftMargin` and its crowns fit on
    // their own (the worst counts less than `shiftFit`).
    double widthSpread = 0.12;
    double widthCap = 6.0;
    double midlineSpread = 0.3;
    double shiftMargin = 8.0;
    // The same when the better numbering puts a crown on a tooth the chart
    // marks missing.
    double restoreMargin = 12.0;
    // A numbering that leaves a position empty inside the arch where no gap
    // is (per tooth; half of it at the end of the arch, none for a third
    // molar), or puts a crown on a position the chart marks missing.
    double closedGapCost = 3.0;
    double restoreCost = 3.0;
    // Other first changes named beside the best when they cost no more than this more.
    double tieMargin = 1.5;
    // --- points: a point on the gum farther than gumShare of the nearest
    // crown's width from every crown.
    double gumShare = 0.6;
    // A tooth's two points closer than togetherShare of a crown's width (the
    // arch's median at "完成", the tooth's previewed crown at a click) lie at
    // one spot.
    double togetherShare = 0.3;
    // At a click, the crown's width counts at most this many times its
    // kind's (a large individual tooth is well within it).
    double kindShare = 1.4;
    // A crown wider than wideShare times its kind's width (the arch scaled to
    // its own crowns) beside a position the chart leaves without a crown
    // holds that tooth too.
    double wideShare = 1.45;
};

// Whether a tooth's two points (seen along `view`) lie at one spot for a
// crown `width` wide; their distance in `apart`.
bool PointsTogether(const ZtPoint& a, const ZtPoint& b, const ZtVector& view, double width, double& apart,
                    const ArchCheckOptions& options = {});
// The same at the click that fixes a tooth's side, against the crown its
// preview shows `previewed` wide: a preview that took a neighbour's crown too
// (beside a closed extraction space, say) is no measure of the tooth, so the
// width counts at most kindShare times its kind's width (tooth `fdi`).
bool PointsTogetherAtClick(const ZtPoint& a, const ZtPoint& b, const ZtVector& view, double previewed, int fdi,
                           bool upper, bool deciduous, double& apart, const ArchCheckOptions& options = {});

// One crown as the checks measure it.
struct CrownMeasure
{
    int index = -1;     // the tooth's index in the partition
    bool cut = false;
    double area = 0;    // mm^2
    ZtPoint centre;     // area-weighted middle of its faces
    double top = 0;     // the height of its top (along the occlusal axis, up)
    double base = 0;    // the median height of its border
    double width = 0;   // along the arch (mm)
    double depth = 0;   // across the arch (mm)
    double creaseShare = 0;  // of its border on concave creases
    ZtVector along;     // the arch's direction at it (unit, in the occlusal plane)
    double arc = 0;     // where its middle lies along the line of the cut crowns' middles (mm from the first)
};

// The input of the checks after a partition: the jaw and its per-jaw data,
// the teeth in arch order as the partition took them, its result, the chart.
struct ArchCheckInput
{
    const ZtMesh* jaw = nullptr;
    const CrownGraph* graph = nullptr;
    const std::vector<CrownTooth>* teeth = nullptr;
    const CrownPartitionResult* cut = nullptr;
    ArchChart chart;
};

// Measures every cut crown of the partition (per tooth, in its order).
std::vector<CrownMeasure> MeasureCrowns(const ZtMesh& jaw, const CrownGraph& graph, const std::vector<int>& owner,
                                        int teeth, const ZtVector& rootward, const ArchCheckOptions& options = {});

// The checks after a whole-arch partition: every finding, in arch order.
std::vector<NumberingFinding> CheckArch(const ArchCheckInput& input, const ArchCheckOptions& options = {});

// The mirror axis of the crowns' middles in the occlusal plane, and where it
// crosses the line of the middles: its position along the arch, measured
// from the first crown's middle (mm). False for fewer than four crowns.
struct ArchMidline
{
    ZtPoint point;   // on the axis
    ZtVector normal; // across the axis, unit, in the occlusal plane
    double along = 0;
    double residual = 0;  // the mean mismatch of the mirrored middles (mm)
};
bool FindArchMidline(const std::vector<CrownMeasure>& crowns, const ZtVector& rootward, ArchMidline& out);

// The numbers of the crowns (in arch order, each by its chart position) as
// the arch fits them. Each numbering costs what its crowns' widths differ
// from their kinds' (the arch scaled to its own crowns), what its central
// incisors' contact lies off the midline, what it claims of the positions
// between and beyond the crowns (a tooth absent where no gap holds it; a
// tooth there that the chart marks missing); the best is solved along the
// arch. When it costs less than the given by shiftMargin, the first change
// of the chart it asks for, in chart order, is named: a tooth to mark
// missing (step +1; the crowns from `from` on move on) or a tooth marked
// missing that is there (step -1).
struct NumberingFit
{
    double given = 0;
    double best = 0;
    std::vector<int> positions;  // the best numbering (the given when none fits better)
    int from = -1;   // the first crown (index in arch order) whose number changes, -1 none
    int step = 0;
    int missing = -1;   // the tooth the change is about
    std::vector<int> alternatives;  // other teeth to mark missing that would fit as well
    double midlineOffset = 0;  // of the given numbers' central contact, in central incisor widths
};
// `gapTeeth`: per crown, how many teeth the gap before it (from the crown
// before) holds.
NumberingFit FitNumbers(const std::vector<CrownMeasure>& crowns, const std::vector<int>& positions,
                        const ArchChart& chart, const ArchMidline* midline, const std::vector<int>& gapTeeth,
                        const ArchCheckOptions& options = {});

// The move of the points when `missing` is marked missing on a chart where
// the numbers run one tooth off from it: each clicked tooth from it on, in
// chart order, passes its points to the next position on the chart that is
// not marked missing (old id -> new id). Empty when there is no room.
std::map<int, int> MovesForMissing(const ArchChart& chart, int missing);

// The texts of a finding (user and log), as CheckArch gives them.
void DescribeFinding(NumberingFinding& finding);

// The arch solved with `teeth` (their partition on the jaw's data) and
// checked (CheckArch): every finding. Safe on a worker; `cancel` ends the
// solve early (nothing found).
std::vector<NumberingFinding> CheckSolvedArch(const ZtJaw& jaw, const CrownGraph& graph,
                                              const std::vector<CrownTooth>& teeth, const ArchChart& chart,
                                              const ZtCancelCheck& cancel = {}, const ArchCheckOptions& options = {});

// The check at a click that fixed `tooth`'s side: the arch solved with the
// teeth clicked so far (their partition on the jaw's data), and the crowns
// left to the gum between the tooth and a neighbour next to it on the chart
// named as ClicksFarFromNeighbour, the tooth named (NotACrown when the
// tooth's own crown stays below the neighbour's margin). Safe on a worker (it
// reads the jaw and the data); `cancel` ends the solve early (nothing found).
std::vector<NumberingFinding> CheckAtClick(const ZtJaw& jaw, const CrownGraph& graph,
                                           const std::vector<CrownTooth>& teeth, int tooth, const ArchChart& chart,
                                           const ZtCancelCheck& cancel = {}, const ArchCheckOptions& options = {});

// ----- from the case's references ---------------------------------------------------------------

// The chart of a jaw as its references mark it: a tooth marked missing, a
// tooth whose tooth side is fixed (clicked), the rest open; deciduous teeth
// from their kind.
ArchChart ChartOfJaw(const ZtToothRefStore& refs, const ZtJaw& jaw);

// The checks of the crowns cut into a jaw (the crown-cut page's teeth):
// `toothOfFace` gives per jaw face the tooth id whose crown holds it (-1:
// the gum). The teeth are the references' with a fixed tooth side, in arch
// order; the jaw's per-jaw data come from the crown graph cache.
std::vector<NumberingFinding> CheckCutTeeth(const ZtJaw& jaw, const ZtToothRefStore& refs,
                                            const std::vector<int>& toothOfFace, const ArchCheckOptions& options = {});

}  // namespace ztseg
