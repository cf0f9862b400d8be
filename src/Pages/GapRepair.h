#pragma once
// The rules of the collision and gap repair page, without a display: the
// pair records of neighbouring teeth, the arch order, the repair loop that
// smooths two teeth until their gap reaches a requested value, the rows of
// the two gap grids and what an edited set value does.
//
// Signed gaps in millimetres: zero or more is a gap's width, less than zero
// a collision whose magnitude is the penetration depth.
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "ZtCollisionDetectMgr.h"
#include "ZtIPR.h"

class ZtModel;
class ZtTooth;

// FDI number of the first tooth of a pair -> planned gap in millimetres.
using PlannedGapMap = std::map<int, float>;
// Step index -> the pair records of that step (only step 0 is filled).
using IprRecordsByStep = std::map<int, std::vector<ZtIPR>>;

// Whether tooth fdiA comes before tooth fdiB in its arch: each jaw from the
// patient's right to left (18 ... 11, 21 ... 28 and 48 ... 41, 31 ... 38).
bool IsBeforeInArch(const int& fdiA, const int& fdiB);

// The neighbouring pairs of the model with a gap or a collision, as the
// collision service measures them, each with its first tooth earlier in the
// arch and its signed gap; all under step 0.
IprRecordsByStep BuildIprRecords(ZtModel* model, ZtCollisionDetectMgr& service);

// ---------------------------------------------------------------- repair loop

// What the repair loop works with: the measurement, the smoothing around
// one vertex of a tooth, and the rebuild of the search trees.
struct GapRepairHooks
{
    ZtGapMeasure* measure = nullptr;
    std::function<void(ZtMesh* mesh, int vertexId)> smoothAround;
    std::function<void()> rebuildTrees;
};

// How a repair ended.
enum class GapRepairEnd
{
    Tolerance,        // "OK-ZtTolerance": gap and request both zero
    Reached,          // "OK": the gap reaches the request
    NoMeasure,        // "ERR:gapInfos1"
    NoTrialMeasure,   // "ERR:gapInfos2"
    TrialIsGap,       // "moved:Error:IsGap": the trial position does not reach the neighbour
    NothingSmoothed,  // "ERR:noSmooth": the contact smoothed nothing (its vertices are on the border)
    NoProgress,       // "ERR:noProgress": a pass of smoothing left the measurement as it was
    NoTeeth,          // "ERR:noTooth": a tooth of the pair is missing or deleted
    PassLimit,        // 100 passes
};

constexpr int kGapRepairPasses = 100;
constexpr double kGapRepairStep = 0.01;

// Opens the gap between teeth fdiFirst and fdiSecond of the model to `need`
// (or clears their collision for need 0): measures the pair; places the first
// tooth at a trial position shifted towards the second by the present gap
// plus the request (where it stands while they collide); smooths both teeth
// around the faces in contact there; again, at most 100 passes. The teeth
// themselves never move. Writes its diagnostic lines to `out`. It stops early
// when a pass cannot change the outcome: the trial position is still a gap,
// the contact smoothed nothing, or the measurement after a pass of smoothing
// is the one before it (what decides it lies on a border, which never moves).
// `lastGap`, when given, receives the pair's signed gap as last measured (0
// when it was never measured).
GapRepairEnd MoveToGap(ZtModel& model, int fdiFirst, int fdiSecond, double need, const GapRepairHooks& hooks,
                       std::ostream& out, double* lastGap = nullptr);

// Why a repair ended where it did, in the user's words.
std::string GapRepairEndReason(GapRepairEnd end);

// A pair that a command worked on: the gap it was to reach, how its repair
// ended, and the gap measured afterwards.
struct GapRepairOutcome
{
    std::string label;  // "11-21", as the grid shows the pair
    float wanted = 0;
    float reached = 0;
    GapRepairEnd end = GapRepairEnd::Reached;
};
// Whether a pair's gap fell short of what was wanted (by more than the
// repair loop's own margin, as the grid shows the values to 0.01).
bool FellShort(const GapRepairOutcome& outcome);
// The information the page gives after a command: for each pair that fell
// short, what was wanted, what was reached and why; "" when none did.
std::string GapShortfallText(const std::vector<GapRepairOutcome>& outcomes);

// ---------------------------------------------------------------- grids

// One row of a gap grid: a pair of neighbouring teeth.
struct GapGridRow
{
    int firstFdi = 0, secondFdi = 0;
    std::string label;    // "11-21"; a deciduous tooth shows its number plus 40
    std::string setText;  // the set value, "%.2f"
    float measured = 0;   // the measured signed gap
};

// The teeth of one jaw as the grid lists them: the model's live teeth of that
// side in arch order (deleted teeth get no row).
std::vector<ZtTooth*> GridTeeth(ZtModel& model, bool upper);

// The pair rows of one jaw's grid. measured: the record of that very pair (its
// first and its second tooth), 0 when the service reported none. Set value:
// the planned gap of the first tooth, 0 when absent; once the gaps were
// repaired, the measured value.
std::vector<GapGridRow> BuildGapGridRows(const std::vector<ZtTooth*>& teeth, const std::vector<ZtIPR>& records,
                                         const PlannedGapMap& planned, bool gapsRepaired);

// A tooth's label in the grid.
std::string GridToothLabel(const ZtTooth& tooth);

// What an edited set value does.
enum class GapEditAction
{
    KeepText,  // one-click mode: the text stays in the cell
    Ignore,    // equal to the measured gap, or negative
    Repair,    // repair the pair to the value
};
GapEditAction DecideGapEdit(bool oneClickMode, float measured, float value);

// The text of a cell read as a number (0 for text that is not one).
float ReadGapText(const std::string& text);
