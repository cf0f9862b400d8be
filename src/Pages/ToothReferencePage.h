#pragma once
// The tooth reference page's rules, without a display: a view of the case's
// reference set (ReferenceSet.h) that turns the technician's input into the
// set's commands and draws the set. The chart shows the set's kinds and
// references, the 3D view one display per reference and per cut preview, the
// marks of the last solve's checks; every display is drawn again from the set
// when the set tells of a change (a command, an undo), and calls nothing back.
// Besides the set the page keeps only what the input needs: the jaw shown,
// the chart menu's tooth, the hovered vertex, a drag under way, the vertex
// menu, the rubber band of a tooth side; and it runs the deferred start-up
// with the jaw parameter workers, the cut preview builds and the AI
// segmentation. CToothReferenceDlg is the widget over it; everything the
// rules need of the main window, the 3D view and the page framework they ask
// of a ToothReferenceHost, which tests replace.
//
// Ids: every reference, kind, chart slot, display, cut preview and saved cut
// line is keyed by the tooth id (ZtFDI::GetID): the FDI number of a
// permanent tooth, the supernumerary id of a supernumerary tooth, so a
// supernumerary tooth never takes its neighbour's place.
//
// Threads: everything runs on the user-interface thread except the work of
// two kinds of workers, which touch nothing of the page or the set:
//   - the jaw parameter workers of the start-up (one per jaw), which make the
//     jaws' parameter data while the window goes on; the page takes no click
//     until they have ended and the displays are loaded;
//   - the cut preview builds (the kit's ToolPageBackground, one line per
//     tooth): each works on the set's copy of its reference and hands its
//     result to the set on the user-interface thread, which drops it when a
//     newer build or an undo of the tooth came since. The page is locked
//     while builds run and waits for the running ones before it goes.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>

#include "ArchNumbering.h"
#include "ReferenceAdvice.h"
#include "CutLinePreview.h"
#include "ReferenceSet.h"
#include "ReferenceStuff.h"
#include "ToolPageContext.h"
#include "ToolPageKit.h"
#include "ToothChartLayout.h"
#include "ZtAuxObjects.h"
#include "ZtLine.h"
#include "ZtModel.h"
#include "ZtToothRef.h"

class ZtEntity;
class ZtJaw;
class ZtObject;

// Slot states of the chart.
enum SlotState : int
{
    SLOT_EMPTY = 0,
    SLOT_FACC_FIXED = 1,  // the reference is in progress: its side or FACC fixed, something missing
    SLOT_DONE = 2,  // the reference is complete
    SLOT_ABSENT = 3,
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
// A click that misses the shown jaw: the tooth it was meant for, which of
// its side points, and that tooth again (the chain stays at it).
inline constexpr const char* kMissedJawTip = "点击未落在牙颌上：牙位 %s 的第 %d 个牙侧点没有点上，请在牙位 %s 的牙冠上再次点击";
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
inline constexpr const char* kOpenLineText =
    "牙位 %s 的牙冠边界没有闭合，切分会越过牙冠：请在牙列图上选中牙位 %s，按“清除”后在牙冠两侧与邻牙的接触处重新点击";
inline constexpr const char* kNoCrownText =
    "牙位 %s 未能切出牙冠：请在牙列图上选中牙位 %s，按“清除”后在牙冠两侧与邻牙的接触处重新点击";
inline constexpr const char* kWithoutSidePointsHead = "以下牙齿还没有点两个牙侧点，将不会切出牙冠：";
// How far (a share of the neighbour's span between its points) a tooth's
// points keep from its chart neighbour's before the click is checked
// against the arch solved so far.
constexpr double kClickCheckShare = 0.45;
inline constexpr const char* kCrownChecksHead = "以下牙齿的牙冠需要重新点击：";
// What the page asks when a missed click shifted the chain of clicks by a
// tooth from one tooth on (its chart neighbour, then the tooth four times).
inline constexpr const char* kMoveOnQuestion =
    "牙位 %s 与 %s 的牙冠之间还有一颗牙冠没有切出：牙位 %s 的点是否点到了下一颗牙上（可能有一次点击没有落在牙上）？"
    "是否从牙位 %s 起的点后移一颗？之后请重新点击牙位 %s";
}  // namespace toothref
// The message of a failed AI segmentation.
inline constexpr const char* kAiFailedText = "生成OBJ失败或者AI未能正确分割出牙齿信息";
// Its second line when the answer put two teeth on one crown, followed by
// the pairs ("11与12").
inline constexpr const char* kAiOverlapText = "以下牙齿的轮廓重叠（两颗牙在同一牙冠上）：";
// The head and the end of the question "完成" asks about incomplete references.
inline constexpr const char* kIncompleteHead = "以下牙齿的基准未完成，牙冠切分不可用：";
inline constexpr const char* kIncompleteTail = "仍然完成吗？";
namespace toothref {
// The ways on after each such tooth (its number three times): back to it, or
// marked missing; finishing all the same cuts every other tooth.
inline constexpr const char* kIncompleteWaysOn =
    "选“否”后在牙列图上选中牙位 %s，按“清除”后在它牙冠两侧与邻牙的接触处重新点击，或右键把它标为“缺失”（可撤销）；"
    "选“是”则牙位 %s 不切，其余各牙照常切分（之后仍可回到本页补点牙位 %s）";
}  // namespace toothref

// The chart state a reference shows: done when it is complete, in progress
// (the FACC picture) while its tooth side or FACC is fixed but something is
// missing, empty otherwise.
int SlotStateOf(const ZtToothRef& ref);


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

// How the chart shows one slot of the shown jaw's row: its picture, its state
// (SlotState), whether its button is enabled and drawn as treated.
struct ChartSlot
{
    int state = SLOT_EMPTY;
    UINT image = 0;
    bool enabled = true;
    bool treated = false;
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
    // The start-up of OnInitDialog after the frame's part (the widget creates
    // its controls and starts the timer): the set's visit begins, the jaw is
    // chosen.
    void Open();
    // A tick of the start-up timer while the page is shown: starts the jaw
    // parameter workers on the first, draws the set once they have ended.
    // True when the start-up is over (the timer can go).
    bool OnStartupTick();
    bool IsStarted() const { return m_started; }
    // The page's end, while the main window and the view still stand: waits
    // for the builds, clears the undo stack, deletes the displays, ends the
    // set's visit, drops the jaws' parameter data and the rubber band. Once.
    void Close();
    // "完成": the crowns of the whole arch solved once (behind the wait
    // dialog: "取消" leaves the page as it was); when teeth are left without
    // side points or crowns, or references incomplete, the page first asks
    // whether to finish all the same, naming each such tooth; false (the page
    // stays) when the user cancels or says no.
    bool Apply();
    void RevertAll();
    void Undo();

    // ----- input ------------------------------------------------------------------------
    // A left press on the chart: the first enabled chart button and the first
    // enabled supernumerary button holding the point (-1 for none).
    void ChartLButtonDown(int chartIndex, int supernumeraryIndex);
    // A right release on the chart: the chart button (enabled or not) and the
    // supernumerary button holding the point (-1 for none).
    ChartMenu ChartRButtonUp(int chartIndex, int supernumeraryIndex);
    // Commands of the buttons and menus; false for an id the page does not know.
    bool OnCommand(UINT id);
    void SpaceCallback();
    // A key-down reaching the page. True when the page took it; Escape and
    // the undo keys are left to the main window.
    bool OnKeyDown(UINT key, bool ctrl);
    void HighLightObjectCallback(ZtObject* hovered);
    // The same with the vertex under the cursor given directly (invalid for none).
    void HoverVertex(const ZtVertex& vertex);
    void LButtonDownCallback(const QPoint& point);
    void LButtonUpCallback(const QPoint& point);
    void MouseMoveCallback(const QPoint& point);
    // The items menu 708 offers after a right release (empty: no menu);
    // `MenuShown` tells the page that the menu was tracked.
    std::vector<UINT> RButtonUpCallback(const QPoint& point);
    void MenuShown() { vertexMenuOpen = true; }
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities);
    void Draw();

    // ----- what the widget shows -------------------------------------------------------
    bool IsUpperShown() const { return showUpperJaw; }
    bool IsUpperRadioEnabled() const { return m_upperRadioEnabled; }
    bool IsLowerRadioEnabled() const { return m_lowerRadioEnabled; }
    // The current tooth (-1 none), its button in the shown jaw (-1 none) and its row.
    int CurrentId() const;
    int GetCurrentIndex() const;
    // The button `index` of the row in the shown jaw becomes the current tooth (-1: none).
    void SetCurrentIndex(int index, bool supernumerary);
    // The next tooth along the arch whose side points are not both in (in
    // the step of the side points; none in the last step) becomes current.
    void AdvanceToNextTooth();
    bool IsSupernumeraryRow() const { return Place().supernumerary; }
    // A slot (0..31) of the chart's row of permanent teeth or of supernumerary positions.
    ChartSlot PositionSlot(int slot) const;
    ChartSlot SupernumerarySlot(int slot) const;
    // The vertex a left press lay on (the view's pick under it, or the
    // current tooth's marker it hit), when it is one of the shown jaw.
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
    // What the page says of a click that missed the shown jaw while the
    // current tooth had `placed` side points (the tip, and the hint until
    // the tooth takes a point or another tooth becomes current).
    std::string MissedClickText() const;

    // ----- for tests ---------------------------------------------------------------------
    // The case's references as the page edits them.
    ztseg::ReferenceSet& Set() const { return *m_set; }
    // The display of a tooth's reference, of its preview (null for none).
    ReferenceStuff* FindStuff(int id) const;
    CutLinePreview* FindPreview(int id) const;
    ReferenceStuff* GetCurrentStuff() const { return currentStuff; }
    const std::map<int, std::unique_ptr<ReferenceStuff>>& GetDisplays() const { return m_displays; }
    bool IsDragging() const { return dragging; }
    bool IsVertexMenuOpen() const { return vertexMenuOpen; }
    const ZtVertex& GetHoverVertex() const { return hoverVertex; }
    const ZtAuxPoint& GetHoverMarker() const { return hoverMarker; }
    ZtAuxPipeLine* GetWorkingSideTube() const { return workingSideTube; }
    // The red crosses (and tooth numbers) of the checks with a message.
    const std::vector<ZtAuxPoint>& GetCheckMarkers() const { return m_checkMarkers; }
    // What the checks of the numbers against the arch found (ArchNumbering.h):
    // at the clicks that fixed a tooth side, then at "完成".
    const std::vector<ztseg::NumberingFinding>& GetNumberingFindings() const { return m_numbering; }
    // Builds running or whose results wait to be applied; waiting for them
    // applies results as they come (false when `milliseconds` passed first).
    int PendingBuilds() const { return m_previews.Pending(); }
    bool WaitForBuilds(int milliseconds);
    int GetLockCount() const { return lockCount.load(); }
    // How long the outside program may take (milliseconds).
    void SetAiTimeout(int milliseconds) { m_aiTimeoutMs = milliseconds; }
    // The question Apply asks, empty when there is nothing to ask: the teeth
    // of the chart still without their two side points, the teeth whose
    // crowns the last solve could not cut as clicked (each with what to click
    // again), the references left incomplete (each with what it lacks).
    std::string IncompleteReferencesText() const;
    // The message of a check (empty for a tooth cut without fault).
    static std::string CrownCheckText(const ztseg::ReferenceSet::CrownCheck& check);

    // The jaw parameter workers of the start-up (ToothReferencePage.cpp).
    struct JawWorkers;

private:
    using Place_ = ztseg::ReferenceSet::Place;
    const Place_& Place() const { return m_set->GetPlace(); }
    ZtModel* Model() const { return m_host.GetModel(); }
    ZtToothRefStore& Refs() const { return m_set->Refs(); }
    // ----- lookups ---------------------------------------------------------------------
    // The side points the current tooth holds, and its number as the page shows it.
    int SidePointsPlaced() const;
    std::string CurrentToothText() const;
    // The jaw of the shown side, or null.
    ZtJaw* ShownJaw() const;
    // ----- the place ------------------------------------------------------------------
    // The place moved to the button `index` of the row in the shown jaw (-1: none).
    void PlaceAt(int index, bool supernumerary);
    void SelectCurrentStuff();
    void HighlightStuff(ReferenceStuff* stuff);
    void SelectJaw(bool upper);
    void ShowSelectedJaw();
    void InitJawRadios();
    void InvalidateChart() { m_widget.ChartChanged(); }
    // ----- chart commands -----------------------------------------------------------------
    int MenuId() const;
    bool MenuIsCurrent() const;
    void SetMenuToothKind(int kind);
    void OnMissing();
    void OnRestoreMissing();
    void OnAddSupernumerary();
    void OnRemoveSupernumerary();
    void OnClear();
    void OnJaw(bool upper);
    // ----- 3D commands ---------------------------------------------------------------------
    // A tooth-side click on a vertex of the shown jaw, the view looking along `direction`.
    void AddToothSideClick(const ZtVertex& clicked, const ZtVector& direction);
    void PreviewToothSide(const QPoint& point);
    void UpdateWorkingSideTube();
    void OnAddVertex();
    void OnDeleteVertex();
    // A record of the set onto the page's undo stack (nothing for none).
    void Push(std::unique_ptr<ZtUndoData> record);
    // ----- the set's displays ----------------------------------------------------------------
    // The set changed: the tooth's displays (every tooth's for -1) drawn
    // again, the chart, the current tooth and the check marks with them.
    void OnSetChanged(int id);
    void SyncDisplays(int id);
    void MarkCrownChecks();
    // ----- cut preview ------------------------------------------------------------------------
    // A build of the tooth's preview on a worker, among the teeth of its jaw
    // clicked so far; the caller does not wait.
    void StartCutPreview(int id);
    // The previews of the tooth's neighbours along the arch built again.
    void RestartNeighbourPreviews(int id);
    // The tip (and log line) of what a preview's solve said of the tooth and
    // of the neighbours whose points lie on another's crown.
    void TellPreviewChecks(int id, const ztseg::ToothPreview& result);
    // The chart's teeth (not marked missing) whose side points are not both
    // in, of each jaw of the case with a reference, upper jaw first.
    std::vector<int> TeethWithoutSidePoints() const;
    // ----- the numbers against the arch (ToothReferenceNumbering.cpp) ----------------------------
    ztseg::ArchChart ChartOf(const ZtJaw& jaw) const;
    // The check at the click that fixed the tooth's side (ArchNumbering.h,
    // CheckAtClick): prepared here when the tooth's points keep a good way
    // from a chart neighbour's (null otherwise), run on the preview's worker,
    // its finding shown as a tip and marked when the preview is applied.
    struct ClickCheck;
    std::shared_ptr<ClickCheck> PrepareClickCheck(const ZtToothRef& ref) const;
    // The check of the whole arch as the chart now numbers it, after a fix
    // of the chart: run with a preview's build like the check at a click,
    // its findings in place of the earlier ones, the first as a tip.
    std::shared_ptr<ClickCheck> PrepareArchCheck(const ZtJaw& jaw) const;
    static void RunClickCheck(ClickCheck& check, const ztseg::ArchPreview& arch, int id);
    void ApplyClickCheck(int id, const ClickCheck& check);
    void ApplyArchCheck(const ClickCheck& check);
    // The tooth's finding at a click goes (its points changed).
    void ForgetNumbering(int id);
    // At its preview: the tooth's two points at one spot for the crown
    // previewed (a click missed, the next took its place) is kept as a
    // finding; its text (empty for none).
    std::string CheckPointsTogether(int id);
    // Whether the tooth's side point `index` lies farther from every crown
    // the previews show than the checks allow (a point on the gum or palate).
    bool GumPointFarFromCrowns(int id, int index) const;
    // Whether the tooth's preview lies where its side points are, seen along
    // `view` (its middle near theirs, no longer than twice their distance).
    bool PreviewFitsPoints(int id, const ZtVector& view) const;
    // The checks of one jaw's arch after "完成"'s solve: found (changing
    // nothing of the page, on a worker while the window waits), then taken.
    static std::vector<ztseg::NumberingFinding> FindNumbering(const ZtJaw& jaw, const std::vector<ztseg::CrownTooth>& teeth,
                                                              const ztseg::CrownPartitionResult& cut,
                                                              const ztseg::ArchChart& chart);
    void CheckNumbering(std::vector<ztseg::NumberingFinding> found);
    // The findings for "完成"'s question (empty for none).
    std::string NumberingText() const;
    // Their marks, beside the crown checks'.
    void MarkNumbering();
    // The tooth the numbers check asked about marked missing: every clicked
    // tooth from it on passes its points to the next tooth on the chart (one
    // undo step). False when the check asked about no such tooth.
    bool MoveChainForMissing(int id);
    // After a missed click: every tooth from `id` on that holds side points
    // passes them to the next tooth of the chart (old id -> new id; empty
    // without room at the chart's end), and the move itself, which leaves
    // `id` current and empty to be clicked again (one undo step).
    std::map<int, int> MovesOn(int id) const;
    bool MoveChainOn(int id);
    // The points moved (the chain from the end back, one undo step), the
    // moved teeth's previews built again and the whole arch checked again.
    void MovePoints(const ZtJaw& jaw, const std::map<int, int>& moves);
    // ----- start-up and AI segmentation -----------------------------------------------
    void RemoveJawParameters();
    void JoinJawWorkers();
    void OnAiSegmentation();
    bool RunAiSegmentation();

    ToolPageContext& m_host;  // the page's context
    ToothReferenceHost& m_widget;
    ZtModel m_noCase;            // the set's model when the page has no case
    ztseg::ReferenceSet* m_set;  // the case model's

    // The input's state.
    bool showUpperJaw = true;
    int menuIndex = -1;
    bool menuRow = false;  // the row menuIndex counts in
    bool m_upperRadioEnabled = false;
    bool m_lowerRadioEnabled = false;
    ZtVertex hoverVertex;  // invalid: none
    ZtAuxPoint hoverMarker;
    ZtAuxObject* dragMarker = nullptr;  // the marker under the press
    int dragKind = MARKER_NONE;         // what it marks, and where its point is now
    ZtVertex dragVertex;
    bool dragging = false;  // the drag's record is pushed
    bool vertexMenuOpen = false;
    std::shared_ptr<ZtToothSide> workingSide;
    // The rubber band's temporary point: where the cursor ray meets the jaw.
    ZtPoint workingPoint;
    ZtVector workingDirection;
    ZtAuxPipeLine* workingSideTube = nullptr;  // in the view
    std::atomic<int> lockCount{0};

    // The displays of the set, by tooth id.
    std::map<int, std::unique_ptr<ReferenceStuff>> m_displays;
    std::map<int, std::unique_ptr<CutLinePreview>> m_previewDisplays;
    ReferenceStuff* currentStuff = nullptr;
    std::vector<ZtAuxPoint> m_checkMarkers;
    std::vector<ZtAuxText> m_checkLabels;
    // What the checks of the numbers found, and the tooth whose side the last click fixed.
    std::vector<ztseg::NumberingFinding> m_numbering;
    int m_lastSideFixed = -1;
    // The tooth a click missed the jaw for, with its side points then (-1: none).
    int m_missedFor = -1;
    int m_missedPlaced = 0;
    // The tooth whose next preview build checks the whole arch again, and its jaw.
    int m_archCheckWith = -1;
    const ZtJaw* m_archCheckJaw = nullptr;

    // Start-up.
    bool m_opened = false;
    bool m_closed = false;
    bool m_started = false;
    std::shared_ptr<JawWorkers> m_jawWorkers;
    // AI segmentation.
    int m_aiTimeoutMs = toothref::kAiTimeoutMs;
    bool m_aiCancelled = false;
    std::string m_aiRefusal;  // what the last refused answer did wrong, for the user
    // The cut preview builds, one line of them per tooth id.
    ToolPageBackground m_previews;
};
