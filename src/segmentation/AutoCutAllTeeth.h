#pragma once
// Cut lines for every tooth of the case, in arch order.
//
// AutoCutAllTeeth makes one line per tooth reference of the case (the case
// model's references and saved cut lines are handed in) that is neither
// missing nor unset: the line the reference page's "完成" saved for the tooth
// of its jaw as it still is (SavedCutLines::GetFinished), its point types
// cleared, else the crown outline the extractor finds, or,
// without an extractor, the tooth's crown in the partition of the jaw
// (CrownPartition.h). Then the lines of each jaw, in arch order, are joined
// where neighbours touch: extracted outlines by JoinCutLinesV2 (both lines
// of a touching pair run over one shared contact path whose points are
// marked adjacent, the repeats a contact path brings are taken out:
// RemoveRepeatedPoints, the cut refuses a line with a repeated point), the
// partition's lines by marking the runs they already share (MarkSharedRuns,
// CrownLines.h); about 25 control points are spread over every line
// (DistributeControlPoints).
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CrownPartition.h"
#include "CutLineControlPoints.h"
#include "SegStatus.h"
#include "ToothSideGeometry.h"
#include "ZtCutLine.h"

class SavedCutLines;
class ZtJaw;
class ZtToothRef;
class ZtToothRefStore;

// The lines of AutoCutAllTeeth by tooth id (ZtFDI::GetID); the caller owns them.
using AutoCutLineMap = std::map<int, std::unique_ptr<ZtCutLine>>;

// The crown outline of one tooth: the reference, its cut frame from the tooth
// side (point, rootward direction, size) and the cut depth ratio. Null when
// the extraction builds no region for the tooth; a line with an empty border
// when the outline came out empty.
using ToothLineExtractor = std::function<std::unique_ptr<ZtCutLine>(ZtToothRef& ref, const ztgeom::ZtToothCutInfo& pose,
                                                                      double cutDepthRatio)>;

struct AutoCutResult
{
    // Done when every reference was handled; SideNotFixed at the first
    // reference (in ascending tooth id) whose tooth side is not fixed: the
    // lines made up to then are in the map, nothing is joined.
    ztseg::Status status = ztseg::Status::Done;
    // The tooth id (ZtFDI::GetID) of that reference; 0 on Done.
    int failedToothId = 0;
    // One line for the log: the lines made, or the reference it stopped at.
    std::string log;
};
AutoCutResult AutoCutAllTeeth(AutoCutLineMap& lines, const ZtToothRefStore& refs, const SavedCutLines& saved,
                              double cutDepthRatio, const ToothLineExtractor& extract,
                              const ZtCancelCheck& cancelled = {});
// The same with the lines the partition of each jaw's crowns gives
// (CrownPartition.h) for the teeth without a saved line, solved once per jaw
// with every tooth of the jaw whose side is fixed; the lines, saved or
// solved, only have the runs they share with their neighbours marked
// (MarkSharedRuns: a second parting would move what the partition placed).
// Status Cancelled when `cancelled` answered true during a solve.
AutoCutResult AutoCutAllTeeth(AutoCutLineMap& lines, const ZtToothRefStore& refs, const SavedCutLines& saved,
                              double cutDepthRatio, const ZtCancelCheck& cancelled = {});

// The teeth of a jaw as the partition takes them: every reference in `store` of the jaw
// whose tooth side is fixed and that is neither missing nor unset, in arch
// order, its first two side points looked at along its cut frame's axis.
// `refs` receives the references in the same order.
std::vector<ztseg::CrownTooth> CrownTeethOfJaw(const ZtToothRefStore& store, const ZtJaw& jaw,
                                               std::vector<ZtToothRef*>* refs);
// The crown-outline command (ZtToothCutCommandV2) as an extractor: the tooth
// side's curve is made when the reference has none, then the command runs on
// the cut frame with the depth ratio (ExtractToothCutLine), the other
// references' points of the jaw in `refs` guarding the outline
// (NeighbourGuardPoints). The store must outlive the extractor.
ToothLineExtractor CrownOutlineExtractor(const ZtToothRefStore& refs);

// Arch order of two references: a before b when a's arch position
// (ZtFDI::GetCmpIndex) is smaller.
bool CompareByCmpIndex(const ZtToothRef* a, const ZtToothRef* b);

// Joins the lines of one jaw, given in arch order, in place (see above). A
// pair with a line that is not on the jaw is left as it is.
void JoinCutLinesV2(const ZtJaw* jaw, const std::vector<ZtCutLine*>& lines);

// Orders two border indices so that walking forward from a reaches b over the
// shorter arc of a border of n points.
void OrderShorterArc(const std::vector<int>& border, int& a, int& b);
