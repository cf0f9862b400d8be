#pragma once
// The tooth reference page's rules, without a display: the tooth chart's
// state, the references of the shown jaw with their displays, the clicks and
// drags in the 3D view, the keys, the undo records, the cut previews, the
// deferred start-up with the jaw parameter workers, Apply and RevertAll, and
// the AI segmentation. CToothReferenceDlg is the widget over it; everything
// the rules need of the main window, the 3D view and the page framework they
// ask of a ToothReferenceHost, which tests replace.
//
// Ids: every reference, kind, chart slot, display, cut preview and saved cut
// line is keyed by the tooth id (ZtFDI::GetID): the FDI number of a
// permanent tooth, the supernumerary id of a supernumerary tooth, so a
// supernumerary tooth never takes its neighbour's place.
//
// Threads: everything runs on the user-interface thread except the work of
// two kinds of workers, which touch nothing of the page:
//   - the jaw parameter workers of the start-up (one per jaw), which fill the
//     parameter store while the window goes on; the page stays locked and
//     takes no click until they have ended and the displays are loaded;
//   - the cut preview builds (the kit's ToolPageBackground, one line per
//     tooth): each works on a copy of its reference and hands its result to
//     the user-interface thread, where it is applied unless a newer build of
//     the same tooth was started meanwhile. The page is locked while builds
//     run and waits for the running ones before it goes.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QPoint>

#include "ArchNumbering.h"
#include "CrownPartition.h"
#include "CutLinePreview.h"
#include "ReferenceSet.h"
#include "ReferenceStuff.h"
#include "ToolPageContext.h"
#include "ToolPageKit.h"
#include "ToothChartLayout.h"
#include "ZtAuxObjects.h"
#include "ZtCutLine.h"
#include "ZtLine.h"
#include "ZtToothRef.h"

class QObject;
class SavedCutLines;
namespace ztseg {
struct ToothPreview;
struct ArchPreview;
}
class TeethCutStuff;
class ZtEntity;
class ZtJaw;
class ZtModel;
class ZtObject;
class ZtUndoData;

// Slot states of the chart.
enum SlotState : int
{
    SLOT_EMPTY = 0,
    SLOT_FACC_FIXED = 1,  // the reference is in progress: its side or FACC fixed, something missing
    SLOT_DONE = 2,  // the reference is complete
    SLOT_ABSENT = 3,
};

// Steps of the current reference.
enum ReferenceStep : int
{
    STEP_TOOTH_SIDE = 0,
    STEP_DONE = 4,
};

namespace toothref {
// Timer of the deferred start-up, and its period.
constexpr UINT kStartupTimer = 4875;
constexpr int kStartupPeriodMs = 10;
// Tooth-side factor step of the keys D, E, S and F.
constexpr double kFactorStep = 0.2;
// How near (millimetres) the hovered vertex must lie to the mid curve for the vertex menu.
constexpr double kMenuDistance = 2.0;
// How long the outside segmentation program may take.
constexpr int kAiTimeoutMs = 10 * 60 * 1000;
// The working folders of the outside program, in the program folder.
constexpr const char* kAiInputFolder = "data";
constexpr const char* kAiResultFolder = "res";
// The outside program, in the program folder.
constexpr const char* kAiProgram = "AISeg";
// Outlines shorter than this make the tooth missing.
constexpr size_t kMinOutlinePoints = 25;
}  // namespace toothref

// What the page tells about the clicks of the tooth side: the hint of the
// step (the tooth's number and the side points in so far), the hint without
// a current tooth, and the tip at a click that misses the shown jaw.
namespace toothref {
inline constexpr const char* kSidePointsHint =
    "牙位 %s：在牙冠两侧与邻牙的接触点各点击一次（近中、远中各一点），已点 %d/2";
inline constexpr const char* kPickToothHint = "在牙列图上选择要创建基准的牙齿";
inline constexpr const char* kMissedJawTip = "点击未落在牙颌上，请在牙齿上再次点击";
constexpr int kTipMs = 5000;
}  // namespace toothref

// What the wait dialog says while the outside program runs, and while
// "完成" cuts the crowns of the whole arch.
namespace toothref {
inline constexpr const char* kAiWaitText = "AI分牙";
inline constexpr const char* kFinishWaitText = "正在切分整个牙弓的牙冠";
}
// What the page says of a tooth whose crown the partition cannot cut as
// clicked (at the click, as a tip, and before "完成" finishes), each naming
// the tooth and what to click again; and of teeth on the chart still without
// their two side points.
namespace toothref {
inline constexpr const char* kClicksOnOtherCrownText =
    "牙位 %s 的两个牙侧点都落在牙位 %s 的牙冠上：请在牙列图上选中牙位 %s，按“清除”后在它自己牙冠两侧与邻牙的接触处重新点击";
inline constexpr const char* kClicksTooFarText =
    "牙位 %s 的两个牙侧点相距 %.0f 毫米，比任何一颗牙都宽：请在牙列图上选中牙位 %s，按“清除”后在牙冠两侧与邻牙的接触处重新点击";
inline constexpr const char* kClickOnGumText =
    "牙位 %s 的第 %d 个牙侧点落在牙龈上：请把这个点拖到牙冠与邻牙的接触处";
inline constexpr const char* kNoCrownText =
    "牙位 %s 未能切出牙冠：请在牙列图上选中牙位 %s，按“清除”后在牙冠两侧与邻牙的接触处重新点击";
inline constexpr const char* kWithoutSidePointsHead = "以下牙齿还没有点两个牙侧点，将不会切出牙冠：";
// How far (a share of the neighbour's span between its points) a tooth's
// points keep from its chart neighbour's before the click is checked
// against the arch solved so far.
constexpr double kClickCheckShare = 0.45;
inline constexpr const char* kCrownChecksHead = "以下牙齿的牙冠需要重新点击：";
}  // namespace toothref
// The message of a failed AI segmentation.
inline constexpr const char* kAiFailedText = "生成OBJ失败或者AI未能正确分割出牙齿信息";
// Its second line when the answer put two teeth on one crown, followed by
// the pairs ("11与12").
inline constexpr const char* kAiOverlapText = "以下牙齿的轮廓重叠（两颗牙在同一牙冠上）：";
// The head and the end of the question "完成" asks about incomplete references.
inline constexpr const char* kIncompleteHead = "以下牙齿的基准未完成，牙冠切分不可用：";
inline constexpr const char* kIncompleteTail = "仍然完成吗？";

// The chart state a reference shows: done when it is complete, in progress
// (the FACC picture) while its tooth side or FACC is fixed but something is
// missing, empty otherwise.
int SlotStateOf(const ZtToothRef& ref);

// What a tooth's reference still lacks for the crown cut, by the names of its
// parts on the page ("牙侧点", "FACC曲线", "中间线", "特征点") joined by "、";
// empty when it is complete (a missing tooth lacks nothing).
std::string ReferenceGaps(const ZtToothRef& ref);

// What the page needs of its widget besides its context (the program around
// it): where the outside segmentation program is, the page's lock, and the
// chart.
class ToothReferenceHost
{
public:
    virtual ~ToothReferenceHost() = default;
    // Where the outside program and its working folders are.
    virtual std::string GetProgramFolder() = 0;
    // --- the page framework
    virtual void Lock() = 0;
    virtual void UnLock() = 0;
    // --- the chart: its state changed (pictures, states, jaw, current tooth)
    virtual void ChartChanged() = 0;
};

// The chart's menu to show after a right click: a popup of menu 705 (-1 none).
struct ChartMenu
{
    int popup = -1;
};

class ToothReferencePage
{
public:
    // The page's context and its widget.
    ToothReferencePage(ToolPageContext& context, ToothReferenceHost& widget);
    // One object that is both (a test's recording host).
    template <class Host>
    explicit ToothReferencePage(Host& host)
        : ToothReferencePage(static_cast<ToolPageContext&>(host), static_cast<ToothReferenceHost&>(host))
    {
    }
    // Waits for running builds and workers, then lets go of everything (Close).
    ~ToothReferencePage();
    ToothReferencePage(const ToothReferencePage&) = delete;
    ToothReferencePage& operator=(const ToothReferencePage&) = delete;

    // ----- lifecycle -------------------------------------------------------------------
    // The start-up of OnInitDialog after the frame's part (steps 3 to 8; the
    // widget creates its controls and starts the timer).
    void Open();
    // A tick of the start-up timer while the page is shown: starts the jaw
    // parameter workers on the first, loads the displays once they have
    // ended. True when the start-up is over (the timer can go).
    bool OnStartupTick();
    bool IsStarted() const { return m_started; }
    // The page's end, while the main window and the view still stand: waits
    // for the builds, clears the undo stack, deletes displays, previews and
    // saved copies, removes the jaws' parameter data and the rubber band. Once.
    void Close();

    // "完成": the crowns of the whole arch solved once (FinishPreviewLines,
    // behind the wait dialog: "取消" leaves the page as it was); when teeth
    // are left without side points or crowns, or references incomplete, the
    // page first asks whether to finish all the same, naming each such tooth;
    // false (the page stays) when the user cancels or says no.
    bool Apply();
    // The question Apply asks, empty when there is nothing to ask: the teeth
    // of the chart still without their two side points, the teeth whose
    // crowns the last solve could not cut as clicked (each with what to click
    // again), the references left incomplete (each with what it lacks).
    std::string IncompleteReferencesText() const;
    void RevertAll();
    void Undo();

    void SetStep(int s) { step = s; }
    void FinishCurrentStuff();
    void DeleteReference(int id, bool withUndo);
    ReferenceStuff* FindStuff(int id) const;
    // The id of the current tooth; -1 for none.
    int CurrentId() const;
    // The slot of an index in the row; -1 outside.
    int FdiAt(int index, bool upper) const;
    ZtFDI SupernumeraryFdiAt(int index, bool upper) const;
    int SlotOfFdi(int n) const;
    int SlotOfFdi(int n, bool supernumerary) const;
    int SlotOfFdiObject(const ZtFDI& fdi) const;

    void InitJawRadios();
    void SelectJaw(bool upper);
    // A left press on the chart: the first enabled chart button and the first
    // enabled supernumerary button holding the point (-1 for none).
    void ChartLButtonDown(int chartIndex, int supernumeraryIndex);
    // A right release on the chart: the chart button (enabled or not) and the
    // supernumerary button holding the point (-1 for none).
    ChartMenu ChartRButtonUp(int chartIndex, int supernumeraryIndex);
    // Commands of the buttons and menus; false for an id the page does not know.
    bool OnCommand(UINT id);
    void OnUpperJaw();
    void OnLowerJaw();
    void OnClear();
    void SpaceCallback();

    // ----- the 3D view -------------------------------------------------------------------
    void HighLightObjectCallback(ZtObject* hovered);
    // The same with the vertex under the cursor given directly (invalid for none).
    void HoverVertex(const ZtVertex& vertex);
    void Draw();
    void LButtonDownCallback(const QPoint& point);
    void LButtonUpCallback(const QPoint& point);
    void MouseMoveCallback(const QPoint& point);
    // The items menu 708 offers after a right release (empty: no menu);
    // `MenuShown` tells the page that the menu was tracked.
    std::vector<UINT> RButtonUpCallback(const QPoint& point);
    void MenuShown() { vertexMenuOpen = true; }
    // The vertex a left press lay on (the view's pick under it, or the
    // current tooth's marker it hit), when it is one of the shown jaw;
    // invalid otherwise.
    ZtVertex PressedVertex(const ZtPressPick& press) const;
    // The vertex of the shown jaw nearest to where the cursor ray (or the
    // ray through a point of the view) first meets it; invalid when the ray
    // misses it (or the jaw is hidden).
    ZtVertex ShownJawVertexUnder(const QPoint& point) const;
    ZtVertex ShownJawVertexUnder(const ZtLine& ray) const;
    // The hint the page shows for its step: where to click the current
    // tooth's side points and how many are in, until both are; which tooth
    // to pick when none is current; empty otherwise.
    std::string StepHint() const;
    void PreviewToothSide(const QPoint& point);
    void AdvanceToNextTooth();
    // A key-down reaching the page. True when the page took it; Escape and
    // the undo keys are left to the main window.
    bool OnKeyDown(UINT key, bool ctrl);
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities);

    // What the last solve said of a tooth it could not cut as clicked.
    struct CrownCheck
    {
        int id = 0;
        ztseg::CrownStatus status = ztseg::CrownStatus::Cut;
        int other = -1;      // the tooth whose crown holds its two points
        int gumClick = -1;   // the index of its side point on the gum
        double clickDistance = 0;
        ZtPoint where;       // where the mark goes
    };
    // What the checks of the numbers against the arch found (ArchNumbering.h):
    // at the clicks that fixed a tooth side, then at "完成".
    const std::vector<ztseg::NumberingFinding>& GetNumberingFindings() const { return m_numbering; }
    // Builds running or whose results wait to be applied.
    int PendingBuilds() const { return m_previews.Pending(); }
    // Waits until no build is pending, applying results as they come (tests,
    // the page's end); false when `milliseconds` passed first.
    bool WaitForBuilds(int milliseconds);
    // The page lock count of the builds.
    int GetLockCount() const { return lockCount.load(); }

    bool RunAiSegmentation();
    // How long the outside program may take (milliseconds).
    void SetAiTimeout(int milliseconds) { m_aiTimeoutMs = milliseconds; }

    // ----- state, for the widget and tests --------------------------------------------------
    bool IsUpperShown() const { return showUpperJaw; }
    int GetCurrentIndex() const { return currentIndex; }
    void SetCurrentIndex(int index, bool supernumerary);
    bool IsSupernumeraryRow() const { return supernumeraryRow; }
    int GetMenuIndex() const { return menuIndex; }
    bool IsUpperRadioEnabled() const { return m_upperRadioEnabled; }
    bool IsLowerRadioEnabled() const { return m_lowerRadioEnabled; }
    int GetStep() const { return step; }
    int GetPositionState(int slot) const { return InSlots(slot) ? positionState[size_t(slot)] : -1; }
    int GetSupernumeraryState(int slot) const { return InSlots(slot) ? supernumeraryState[size_t(slot)] : -1; }
    UINT GetPositionImage(int slot) const { return InSlots(slot) ? positionImage[size_t(slot)] : 0; }
    UINT GetSupernumeraryImage(int slot) const { return InSlots(slot) ? supernumeraryImage[size_t(slot)] : 0; }
    bool IsPositionEnabled(int slot) const { return InSlots(slot) && positionEnabled[size_t(slot)]; }
    bool IsPositionTreated(int slot) const { return InSlots(slot) && positionTreated[size_t(slot)]; }
    bool IsSupernumeraryTreated(int slot) const { return InSlots(slot) && supernumeraryTreated[size_t(slot)]; }
    // Whether a supernumerary slot's button is enabled.
    bool IsSupernumeraryEnabled(int slot) const;
    int KindOf(int id) const;
    const std::vector<ReferenceStuff*>& GetReferenceStuffs() const { return referenceStuffs; }
    ReferenceStuff* GetCurrentStuff() const { return currentStuff; }
    const std::map<int, TeethCutStuff*>& GetPreviewStuffs() const { return previewStuffs; }
    const ZtVertex& GetHoverVertex() const { return hoverVertex; }
    const ZtAuxPoint& GetHoverMarker() const { return hoverMarker; }
    bool IsDragging() const { return dragging; }
    bool IsVertexMenuOpen() const { return vertexMenuOpen; }
    ZtAuxPipeLine* GetWorkingSideTube() const { return workingSideTube; }
    // The program around the page (its context).
    ToolPageContext& Host() const { return m_host; }

    // The jaw parameter workers of the start-up (ToothReferencePage.cpp).
    struct JawWorkers;
    // What a cut preview build hands to the user-interface thread (ToothReferencePreview.cpp).
    struct PreviewResult;

private:
    // ----- shared operations ---------------------------------------------------------------
    void SelectCurrentStuff();
    void HighlightStuff(ReferenceStuff* stuff);
    void DeletePreviewStuff(int id);
    void DeletePreviewStuffs();
    void DeleteReferenceStuffs();
    void ClearSavedReferences();
    // ----- chart ---------------------------------------------------------------------------
    void InitChartFromReferences();
    void ShowSelectedJaw();
    void RefreshSupernumeraryButtons(bool upper);
    void SetPositionState(int slot, int kind, int state);
    void SetSupernumeraryState(int slot, int kind, int state);
    // The chart slot of the tooth shows its reference as it now stands (SlotStateOf).
    void RefreshSlotState(int id);
    int KindAtMenuIndex() const;
    void SetMenuToothKind(int kind);
    void OnMissing();
    void OnRestoreMissing();
    void OnAddSupernumerary();
    void OnRemoveSupernumerary();
    // A tooth-side click on a vertex of the shown jaw, the view looking
    // along `direction`.
    void AddToothSideClick(const ZtVertex& clicked, const ZtVector& direction);
    void UpdateWorkingSideTube();
    // The mid-curve vertex menu's "add": the hovered vertex joins the current
    // tooth's mid curve where it lengthens it least; while the curve has fewer
    // than three points or no mid vertex (a proposal left them out) anywhere
    // on the tooth's jaw, and the middle point of three becomes the mid vertex.
    void OnAddVertex();
    void OnDeleteVertex();
    // ----- cut preview --------------------------------------------------------------------
    // Starts a build for the current display; the caller does not wait.
    // The cut preview of a tooth (the current one when none is given),
    // built on a worker among the teeth of its jaw clicked so far.
    bool StartCutPreview(ReferenceStuff* stuff = nullptr);
    // The previews of the tooth's neighbours along the arch built again.
    void RestartNeighbourPreviews(const ZtToothRef* ref);
    // The crowns of each jaw solved once among all its teeth ("完成"),
    // behind the wait dialog: every preview takes its crown's line, a
    // reference whose points left its crown takes the crown's proposal, a
    // tooth without a crown loses its preview; the problems are marked in the
    // view (CrownChecks). False when the user cancelled: nothing changed.
    bool FinishPreviewLines();
    const std::vector<CrownCheck>& GetCrownChecks() const { return m_crownChecks; }
    // The message of a check (empty for a tooth cut without fault).
    static std::string CrownCheckText(const CrownCheck& check);
    // The red crosses (and tooth numbers) of the checks with a message.
    const std::vector<ZtAuxPoint>& GetCheckMarkers() const { return m_checkMarkers; }
    const std::vector<ZtAuxText>& GetCheckLabels() const { return m_checkLabels; }
    // The chart's teeth (not marked missing) whose side points are not both
    // in, of each jaw of the case with a reference (a tooth clicked or
    // marked on the chart), in chart order, upper jaw first.
    std::vector<int> TeethWithoutSidePoints() const;
    // ----- the numbers against the arch (ToothReferenceNumbering.cpp) ----------------------------
    ztseg::ArchChart ChartOf(const ZtJaw& jaw) const;
    // The check at the click that fixed the tooth's side (ArchNumbering.h,
    // CheckAtClick): prepared here when the tooth's points keep a good way
    // from a chart neighbour's (null otherwise), run on the preview's worker,
    // its finding shown as a tip and marked when the preview is applied.
    struct ClickCheck;
    std::shared_ptr<ClickCheck> PrepareClickCheck(const ZtToothRef& ref) const;
    static void RunClickCheck(ClickCheck& check, const ztseg::ArchPreview& arch, int id);
    void ApplyClickCheck(int id, const ClickCheck& check);
    // The tooth's finding at a click goes (its points changed).
    void ForgetNumbering(int id);
    // Whether the tooth's side point `index` lies farther from every crown
    // the previews show than the checks allow (a point on the gum or palate).
    bool GumPointFarFromCrowns(int id, int index) const;
    // Whether the tooth's preview lies where its side points are, seen along
    // `view` (its middle near theirs, no longer than twice their distance).
    bool PreviewFitsPoints(int id, const ZtVector& view) const;
    // The checks of one jaw's arch after "完成"'s solve.
    void CheckNumbering(const ZtJaw& jaw, const std::vector<ztseg::CrownTooth>& teeth,
                        const ztseg::CrownPartitionResult& cut);
    // The findings for "完成"'s question (empty for none).
    std::string NumberingText() const;
    // Their marks, beside the crown checks'.
    void MarkNumbering();
    // The tooth the numbers check asked about marked missing: every clicked
    // tooth from it on passes its points to the next tooth on the chart (one
    // undo step). False when the check asked about no such tooth.
    bool MoveChainForMissing(int id);
    // ----- AI segmentation ------------------------------------------------------------------
    void OnAiSegmentation();
    bool IsMenuRowSupernumerary() const { return menuRow; }
    bool IsSupernumeraryPresent(int slot) const { return InSlots(slot) && supernumeraryPresent[size_t(slot)]; }
    const std::map<int, int>& GetKinds() const { return kindByFdi; }
    const std::vector<ZtToothRef*>& GetSavedReferences() const { return savedReferences; }
    const std::shared_ptr<ZtToothSide>& GetWorkingSide() const { return workingSide; }
    // The jaw of the shown side, or null.
    ZtJaw* ShownJaw() const;
    static bool InSlots(int slot) { return slot >= 0 && slot < toothchart::kSlots; }
    ZtModel* Model() const;
    // The case's references (an empty set nothing saves without a case).
    ZtToothRefStore& Refs() const;
    // The undo record of a command on a tooth: undone, the tooth's reference
    // is as it is now (none with `absent`), and so are the current tooth, its
    // row, the step and the kind chosen for the tooth.
    ZtUndoData* RecordOf(int id, bool supernumerary, bool absent = false);
    ZtUndoData* RecordOfCurrent(bool absent = false) { return RecordOf(CurrentId(), supernumeraryRow, absent); }
    // An undo through the set: the tooth's display goes before its reference
    // changes and comes back after, with the place and the chart.
    void LetGoOfTooth(int id);
    // A display of the reference, shown as its jaw is, kept among the page's.
    ReferenceStuff* AddReferenceStuff(ZtToothRef* ref);
    void ToothRestored(const ztseg::ReferenceSet::Restored& what);
    // The cut lines saved for the case's teeth (likewise).
    SavedCutLines& SavedLines() const;
    void InvalidateChart() { m_widget.ChartChanged(); }
    // The tooth of the last chart menu is the current tooth.
    bool MenuIsCurrent() const;
    void LoadReferenceStuffs();
    void RemoveJawParameters();
    void JoinJawWorkers();
    // The slot and row of the current tooth's chart state after a change.
    void MarkCurrentSlot(int state);
    // Applies a build's result (user-interface thread).
    void ApplyCutPreview(const std::shared_ptr<PreviewResult>& result);
    // The preview's line and proposed points given to the tooth's reference.
    void ApplyPreview(int id, const ztseg::ToothPreview& result);
    // The marks of m_crownChecks in the view.
    void MarkCrownChecks();
    // The check of one tooth replaced (a preview's), its mark with it.
    void SetCrownCheck(const CrownCheck& check);
    // Keeps a preview under the id (deleting the one there), shown in the view.
    TeethCutStuff* AdoptPreview(int id, std::unique_ptr<TeethCutStuff> preview, bool visible);

    ToolPageContext& m_host;  // the page's context
    ToothReferenceHost& m_widget;
    mutable ZtToothRefStore m_noCaseRefs;
    mutable std::unique_ptr<SavedCutLines> m_noCaseLines;
    // The references the page edits, by commands whose undo records hold the set.
    ztseg::ReferenceSet m_set;

    // The page's own state: the chart, the current tooth and its row.
    bool showUpperJaw = true;
    std::array<bool, toothchart::kSlots> positionEnabled{};
    std::array<bool, toothchart::kSlots> supernumeraryPresent{};
    std::array<bool, toothchart::kSlots> positionTreated{};
    std::array<bool, toothchart::kSlots> supernumeraryTreated{};
    int menuIndex = -1;
    int currentIndex = -1;
    bool supernumeraryRow = false;
    // The row menuIndex counts in (kept apart from the current tooth's row, so
    // that a right click never makes another tooth current).
    bool menuRow = false;
    bool m_upperRadioEnabled = false;
    bool m_lowerRadioEnabled = false;
    std::array<int, toothchart::kSlots> positionState{};
    std::array<int, toothchart::kSlots> supernumeraryState{};
    std::array<UINT, toothchart::kSlots> positionImage{};
    std::array<UINT, toothchart::kSlots> supernumeraryImage{};
    std::vector<ReferenceStuff*> referenceStuffs;  // owned
    ReferenceStuff* currentStuff = nullptr;
    ZtVertex hoverVertex;  // invalid: none
    ZtAuxPoint hoverMarker;
    int step = STEP_TOOTH_SIDE;
    ZtAuxObject* dragMarker = nullptr;
    bool dragging = false;
    std::vector<ZtToothRef*> savedReferences;  // owned
    std::map<int, int> kindByFdi;              // kind by tooth id
    bool vertexMenuOpen = false;
    std::map<int, TeethCutStuff*> previewStuffs;  // owned, by tooth id
    std::shared_ptr<ZtToothSide> workingSide;
    // The rubber band's temporary point: where the cursor ray meets the jaw.
    ZtPoint workingPoint;
    ZtVector workingDirection;
    ZtAuxPipeLine* workingSideTube = nullptr;  // in the view
    std::atomic<int> lockCount{0};

    // Start-up.
    bool m_opened = false;
    bool m_closed = false;
    bool m_started = false;
    bool m_savedAtEntry = false;
    std::shared_ptr<JawWorkers> m_jawWorkers;
    // AI segmentation.
    int m_aiTimeoutMs = toothref::kAiTimeoutMs;
    bool m_aiCancelled = false;
    std::string m_aiRefusal;  // what the last refused answer did wrong, for the user
    // The cut preview builds, one line of them per tooth id.
    ToolPageBackground m_previews;
    // The crown partition's data of the jaws, made by the jaw workers and
    // read by the previews' builds and the finish (shared with the builds).
    std::shared_ptr<ztseg::CrownGraphCache> m_crownGraphs = std::make_shared<ztseg::CrownGraphCache>();
    // The crown checks and their marks.
    std::vector<CrownCheck> m_crownChecks;
    std::vector<ztseg::NumberingFinding> m_numbering;
    int m_lastSideFixed = -1;  // the tooth whose side the last click fixed
    std::vector<ZtAuxPoint> m_checkMarkers;
    std::vector<ZtAuxText> m_checkLabels;
};
