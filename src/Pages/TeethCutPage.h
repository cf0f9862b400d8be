#pragma once
// The crown-cut page's rules, without a display: the state of the page, its
// edit modes, the mouse, key and menu interaction, the edits of the cut lines
// with their undo records, the commands behind the buttons (extract, smooth,
// cut, apply) and the cut-line autosave. CTeethCutDlg is the widget over it;
// everything the rules need of the main window, the 3D view and the page
// framework they ask of a TeethCutHost, which tests replace.
//
// Lines: every line is a TeethCutStuff (segmentation library) with a
// CutLinePreview as its display. The lines are the case's cut-line set's
// (ztseg::CutLineSet, held by the case model), each in exactly one of its
// four lists; the page turns input into the set's commands and shows the set.
//
// Threads: everything runs on the user-interface thread except
// AboutToSave(false), which the autosave thread calls inside the service's
// save lock. It never reads the lines: the page serialises them on the
// user-interface thread after every change (UpdateAutosaveSnapshot) and the
// autosave thread writes that snapshot.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QPoint>

#include "ArchNumbering.h"
#include "CrownGum.h"
#include "CutLineSet.h"
#include "CutLinePreview.h"
#include "SharedBorderPoint.h"
#include "TeethCutStuff.h"
#include "ToothFaceIndex.h"
#include "ToolPageContext.h"
#include "ZtAuxObjects.h"
#include "ZtLine.h"
#include "ZtModel.h"
#include "ZtMeshUndo.h"
#include "ZtModelEntities.h"
#include "ZtToothRef.h"

class CutRefStuff;
class ZtEntity;
class ZtModel;
class ZtObject;
class ZtUndoData;

// How the page edits its lines.
enum CutEditMode : int
{
    MODE_IDLE = 0,           // no line is selected
    MODE_SIZING = 1,         // a new line waits for its radius
    MODE_MANUAL_PATH = 2,    // the selected line's border is clicked point by point
    MODE_LINE_SELECTED = 3,  // a line is selected (the selection may have been dropped since)
};

enum CutHitCode : int
{
    HIT_NONE = 0,
    HIT_CENTRE = 1,         // the centre marker of a line
    HIT_CONTROL_POINT = 2,  // a border point of type 1 or 2 of the selected line
    HIT_BORDER_POINT = 3,   // a border point of type 0
};

// The page's commands (buttons, context menu 555, accelerators 860).
namespace teethcut {
constexpr unsigned ID_EXTRACT = 1348;           // "提取"
constexpr unsigned ID_SMOOTH_ALL = 1353;        // "全局光顺"
constexpr unsigned ID_SMOOTH_SELECTED = 1019;   // "选中光顺"
constexpr unsigned ID_CUT = 1020;               // "切分"
constexpr unsigned ID_SHOW_REFERENCE = 1413;    // "显示基准信息"
constexpr unsigned ID_DELETE_LINE = 32880;      // "中心点" -> "删除"
constexpr unsigned ID_MANUAL_PATH = 32912;      // "中心点" -> "手动切分"
constexpr unsigned ID_ADD_POINT = 32901;        // "边界点" -> "添加"
constexpr unsigned ID_DELETE_POINT = 32881;     // "边界点" -> "删除"
constexpr unsigned ID_DELETE_KEY = 32952;       // Delete
constexpr unsigned ID_ADD_POINT_KEY = 32953;    // Space

// Picking filters: vertices and jaws; nothing (while a radius is chosen).
inline const std::vector<std::uint64_t> kPickVerticesAndJaws{8, 64};
inline const std::vector<std::uint64_t> kPickNothing{0};

// Distances, millimetres.
constexpr double kNewLineReach = 7.0;       // a reference's mid curve from a clicked vertex
constexpr double kEditReach = 15.0;         // a vertex from the centre of the line it edits
constexpr double kStrokeSpacing = 0.5;      // kept stroke vertices
constexpr double kShareDistance = 2.0;      // control points of two lines that join
constexpr int kSmoothLimit = 6;             // smoothings of one line
constexpr int kTipMilliseconds = 5000;
constexpr int kAboutToSaveGate = 300;       // seconds a held press may keep the flush back
constexpr double kCutRadiusMin = 0.01;
constexpr int kFaultLabelPixels = 18;       // the tooth number beside a cross of the cut

// The context menu the rules ask for: the popup of menu 555 and its items.
struct ContextMenu
{
    int popup = -1;  // 0 "中心点", 1 "边界点", -1 none
    std::vector<unsigned> items;
};
}  // namespace teethcut

// What the page needs of its widget besides its context (the program around
// it): the page framework's action button and apply-failed flag.
class TeethCutHost
{
public:
    virtual ~TeethCutHost() = default;
    virtual void EnableActionButton(bool enable) = 0;
    virtual void SetApplyFailed(int failed) = 0;
};

class TeethCutPage
{
public:
    // The page's context and its widget.
    TeethCutPage(ToolPageContext& context, TeethCutHost& widget);
    // One object that is both (a test's recording host).
    template <class Host>
    explicit TeethCutPage(Host& host) : TeethCutPage(static_cast<ToolPageContext&>(host), static_cast<TeethCutHost&>(host))
    {
    }
    // Closes the page when that has not been done.
    ~TeethCutPage();
    TeethCutPage(const TeethCutPage&) = delete;
    TeethCutPage& operator=(const TeethCutPage&) = delete;

    // The start-up of OnInitDialog after the frame's part.
    void Open();
    // The close of the page, while the main window and the 3D view still
    // stand (the page's window ends): the jaws leave the registries, every
    // line and display goes, the tooltip is hidden and the cut-line autosave
    // file deleted, or written with the lines the page keeps with the case
    // (GetKeptRecord). Once.
    void Close();

    // ----- callbacks --------------------------------------------------------------------
    void LButtonDownCallback(const QPoint& point);
    void LButtonUpCallback(const QPoint& point);
    // The menu to show at the cursor (the choice comes back through OnCommand).
    teethcut::ContextMenu RButtonUpCallback(const QPoint& point);
    void MouseMoveCallback(const QPoint& point);
    void HighLightObjectCallback(ZtObject* hovered);
    void EscapeCallback();
    void Draw();
    void ChangeEntityVisibleCallback(const std::vector<ZtEntity*>& entities);
    // A key message passed the page: Ctrl held or not (PreTranslateMessage).
    void SetCtrlDown(bool down) { ctrlDown = down; }
    // A command of the buttons, menu 555 or accelerators 860; the check box
    // passes its state. False for an id the page does not know.
    bool OnCommand(unsigned id, bool checked = false);
    void Undo();
    void RevertAll();
    // "完成": the cut; when it leaves teeth uncut the technician is asked
    // (naming them) whether to finish with the teeth that were cut (the
    // uncut teeth's lines are kept for the next visit) or to stay on the page
    // and fix the lines (the apply-failed flag keeps the page open).
    void Apply();
    // forSave true on the user-interface thread before the case is saved: the
    // teeth that can be cut are cut and the case is saved as it then stands
    // (a tooth left uncut is reported, never a reason to stop the save); every
    // line, cut or not, is kept in the cut-line autosave for the page to
    // bring back. forSave false on the autosave thread: the flush. True.
    bool AboutToSave(bool forSave);

    // ----- interaction: hits, new lines, the reference displays ------------------------
    CutHitCode HitTestCutStuff();
    ZtToothRef* FindReferenceForNewLine(const ZtVertex& vertex) const;

    // ----- edits ----------------------------------------------------------------------
    void PlaceNewLine(const ZtVertex& vertex, const QPoint& point);
    void StartManualPath();
    void DeleteBorderPoint();
    void DeleteCutLine();


    // ----- commands -------------------------------------------------------------------
    bool ExtractCutLines();
    void ShareBorderWithNeighbours(TeethCutStuff* line);
    // 0, or -1 duplicate adjacent points, -2 duplicate points, -3 wrong
    // adjacent points; `message` gets the text of the last faulty line.
    int CheckCutLines(bool all, std::map<TeethCutStuff*, std::vector<int>>* wrongAdjacent, bool show,
                      std::string* message = nullptr);
    // The crown cut of every line that can be cut. A line it leaves alone
    // (open, or faulty by the check) or cannot cut is named with its tooth in
    // one report, each kind of failure with its teeth (open lines, the check's
    // faults, overlap, too large a region, a reference point outside, a gap in
    // the border), then every reference still without a tooth; each such tooth
    // is marked in the view where it failed, else on its reference's mid
    // vertex. False when the report is not empty; `tell` shows it in a
    // warning box (the cut button), else the caller shows it.
    bool CutTeeth(bool tell = true);
    // What CutTeeth takes in from its worker: each line's crown, cut against
    // the faces the lines before it take (as its passes take them), and the
    // checks of the numbers against the arch (ArchNumbering.h) on every jaw's
    // faces as the passes leave them, the upper jaw's first.
    struct CrownCuts
    {
        std::map<const TeethCutStuff*, ztseg::CrownCutResult> cuts;
        std::vector<ztseg::NumberingFinding> numbering;
        std::vector<ztseg::CrownGumFinding> gum;  // the crowns that may hold gum
        // Each tooth cut again as it stood: the copy its undo record keeps
        // and the kit's snapshot (the user-interface thread copies nothing).
        std::map<const TeethCutStuff*, std::pair<ZtTooth, ZtMeshSnapshot>> before;
    };
    // Computes them on a worker (the window goes on drawing; the wait dialog
    // offers "取消" when it takes long); the jaw's crown graph the check
    // needs is made there when the jaw has none. Nothing changes here; false
    // when the user cancelled.
    bool CutCrownsInBackground(const std::set<const TeethCutStuff*>& leftAlone, CrownCuts& out);
    // The last cut's report (empty after a cut of every tooth) and the teeth
    // (tooth ids) it names.
    const std::string& GetLastCutReport() const { return m_cutReport; }
    const std::vector<int>& GetLastUncutTeeth() const { return m_uncutTeeth; }
    // Serialises the lines for the autosave thread (user-interface thread).
    void UpdateAutosaveSnapshot();
    // The lines kept with the case (empty: none): the cut-line autosave
    // holds them once the page has closed.
    const std::string& GetKeptRecord() const { return m_keptRecord; }

    // ----- state, for the widget and tests ------------------------------------------------
    CutEditMode GetMode() const { return *m_mode; }
    TeethCutStuff* GetSelectedLine() const { return m_set.selectedLine; }
    const std::vector<TeethCutStuff*>& GetNewLines() const { return m_set.newLines; }
    const std::vector<TeethCutStuff*>& GetToothLines() const { return m_set.toothLines; }
    const std::vector<TeethCutStuff*>& GetDeletedNewLines() const { return m_set.deletedNewLines; }
    const std::vector<TeethCutStuff*>& GetDeletedToothLines() const { return m_set.deletedToothLines; }
    const std::vector<SharedBorderPoint>& GetSharedPoints() const { return m_set.sharedPoints; }
    const std::vector<CutRefStuff*>& GetRefDisplays() const { return refDisplays; }
    const ZtVertex& GetHoverVertex() const { return hoverVertex; }
    const ZtVertex& GetDragVertex() const { return dragVertex; }
    const ZtAuxCircle& GetRadiusCircle() const { return radiusCircle; }
    const ZtAuxPoint& GetHoverMarker() const { return hoverMarker; }
    // Where the last check found a line's fault (a repeated point, a repeated
    // or a wrong adjacent point): a red cross on that point, shown until the
    // next check that finds none or until the lines are extracted or cleared.
    const ZtAuxPoint& GetFaultMarker() const { return faultMarker; }
    // Where the last cut failed, one red cross on each tooth its report names
    // (the border gap, the face cut already, the reference point outside the
    // crown, the seed of a fill that grew too large, the faulty point of a
    // line the check refused; the reference's mid vertex for a tooth without
    // a place: an open line, a reference without a line); gone with the
    // fault marker.
    const std::vector<ZtAuxPoint>& GetCutFaultMarkers() const { return cutFaultMarkers; }
    // The tooth number beside each of those crosses.
    const std::vector<ZtAuxText>& GetCutFaultLabels() const { return cutFaultLabels; }
    const std::vector<ZtAuxPoint*>& GetStrokeMarkers() const { return strokeMarkers; }
    bool IsLeftButtonDown() const { return leftButtonDown; }
    bool IsShowingReferences() const { return m_showReferences; }
    std::int64_t GetLastAboutToSaveTime() const { return lastAboutToSaveTime; }
    // For tests: the time the next AboutToSave reads as now (0: the clock).
    void SetClockForTest(std::int64_t seconds) { m_testNow = seconds; }
    // The program around the page (its context).
    ToolPageContext& Host() const { return m_host; }
    // The case's cut lines as the page edits them.
    ztseg::CutLineSet& Set() const { return m_set; }

private:
    // The vertex a click takes: the one the view picked under its press,
    // when the page's mode lets the pointer stand on it (UsableVertex).
    ZtVertex ClickedVertex() const;
    // The jaw vertex itself when the mode lets the pointer stand on it (not
    // too far from the line edited, not on its border); invalid otherwise.
    ZtVertex UsableVertex(const ZtVertex& vertex) const;
    // The set's notice: the lines it names drawn as they now stand (a line
    // new to the set gets its preview, a deleted one is hidden, one live
    // again shown as its jaw is), a reference given back redrawn.
    void SetChanged(const ztseg::CutLineSet::Change& change);
    void ReapplyLineSelection();
    void BuildRefDisplays();
    void SetRefDisplayActive(CutRefStuff* display, bool on);
    void RemoveEmptyDentitions();
    bool IsDentitionVisible(const ZtTooth* tooth) const;
    void ClearPageObjects();
    void OnDeleteKey();
    void OnAddPointKey();
    void OnShowReferenceInfo(bool checked);
    void FinishSizing();
    void AddManualPathPoint();
    void BeginControlPointDrag();
    // False when the mouse-move callback must end at once.
    bool MoveDraggedControlPoint(const QPoint& point);
    void FinishControlPointDrag();
    void RecordStrokeVertex();
    void EndBorderStroke();
    void AddBorderPoint();
    void SmoothCutLines(const std::vector<TeethCutStuff*>& lines);
    // Every line deleted through the set, the fault marks hidden.
    void ClearCutStuffs();
    void LoadCutLines();
    // Reads the lines of the cut-line autosave in place of the page's; false
    // (nothing changed) when there is none to read, or with onlyWhenFitting
    // when they do not belong to the case as it stands (a tooth of the case
    // without its line and faces there, a line off its jaw).
    bool RestoreCutLineAutosave(bool onlyWhenFitting = false);
    // The flush of AboutToSave(false): writes the snapshot; false when nothing was written.
    bool WriteCutLineAutosave();

    // Lines: made, kept and destroyed by the page.
    // Hides the check's and the cut's red crosses.
    void HideFaultMarkers();
    // A red cross of the cut's report; where a tooth without a place of
    // failure is marked.
    void MarkUncut(const ZtPoint& where, const std::string& tooth);
    ZtPoint UncutMarkerPlace(const TeethCutStuff* line, const ZtToothRef* ref) const;
    // The snapshot becomes the lines kept with the case, written to the cut-line autosave.
    void KeepRecord();
    TeethCutStuff* AdoptLine(std::unique_ptr<TeethCutStuff> line) { return m_set.Adopt(std::move(line)); }
    static void SetLineVisible(TeethCutStuff* line, bool visible);
    static void SetPathPreviewVisible(TeethCutStuff* line, bool visible);
    static bool OwnsHitObject(const TeethCutStuff* line, const ZtAuxObject* object);
    // Border undo group: a border record of the set per line, pushed as one group.
    void PushBorderUndoGroup(const std::vector<TeethCutStuff*>& lines);
    // Pushes a record of the set's on the page's undo stack with the edit
    // mode of its moment (now, unless given): its undo gives that mode back.
    void PushRecord(std::unique_ptr<ZtUndoData> record);
    void PushRecord(std::unique_ptr<ZtUndoData> record, CutEditMode mode);
    // Marks the faces of every tooth line but the selected one again.
    void MarkToothFaces();
    std::int64_t Now() const;
    ZtModel* Model() const { return m_host.GetModel(); }
    // The case's references.
    ZtToothRefStore& Refs() const { return m_set.Refs(); }
    CutRefStuff* FindRefDisplay(int fdiId) const;
    void KeepToothForRevert(TeethCutStuff* line);
    // What the page needs of a large scan before it takes clicks, made on a
    // worker behind the wait dialog: the jaws' shortest-path graphs and a
    // copy of every tooth for the page's revert (taken by KeepToothForRevert).
    void PrepareJawsAndRevertCopies();
    void RestoreStartLine(TeethCutStuff* line, const ZtTooth& saved);
    // Adds a tooth to the 3D view; when its jaw had no dentition before, the
    // new one takes the tooth's visibility and the tree is told.
    void ShowToothInView(ZtTooth* tooth);
    // A reference given back by an undo: its display drawn again and active.
    void ReferenceRestored(int id);

    ToolPageContext& m_host;  // the page's context
    TeethCutHost& m_widget;
    ZtModel m_noCase;  // the set's model when the page has no case
    // The lines by their state, the selection and the shared points:
    // changed by commands whose undo records hold the set.
    ztseg::CutLineSet& m_set;

    // The edit mode; the page's undo records share it, each giving back the
    // mode of its moment while the page stands (what the view lets the user
    // pick follows the mode: nothing while a new line is sized).
    std::shared_ptr<CutEditMode> m_mode = std::make_shared<CutEditMode>(MODE_IDLE);
    // The page's own state: the reference displays and the marker being dragged.
    std::map<int, std::vector<ZtPoint>> refMarkerPositions;
    int activeRefFdi = 0;
    std::vector<CutRefStuff*> refDisplays;  // owned
    CutRefStuff* activeRefDisplay = nullptr;
    bool markerUndoPushed = false;
    int restoredRefId = 0;
    bool dragged = false;
    ZtVertex dragVertex;  // invalid: none
    ZtAuxObject* pickedMarker = nullptr;
    ZtAuxPoint hoverMarker;
    ZtAuxCircle radiusCircle;
    ZtAuxPoint faultMarker;
    std::vector<ZtAuxPoint> cutFaultMarkers;
    std::vector<ZtAuxText> cutFaultLabels;
    ZtVertex hoverVertex;  // invalid: none
    // The teeth of the lines of start-up as they were, by line (CutLineSet::LineId).
    std::map<int, ZtTooth> savedTeeth;
    std::map<const ZtTooth*, ZtTooth> m_revertCopies;  // made at the opening, until a line takes its tooth's
    ztseg::TeethFaces m_teethFaces;                     // found at the opening, for the teeth's lines
    std::map<int, std::vector<int>> savedFaceIds;
    std::atomic<bool> leftButtonDown{false};
    std::vector<ZtVertex> strokeVertices;
    std::vector<ZtAuxPoint*> strokeMarkers;  // in the 3D view
    bool ctrlDown = false;
    QPoint lastCursor;
    std::atomic<std::int64_t> lastAboutToSaveTime{0};

    // The references as they were when the page opened (for RevertAll).
    std::map<int, ZtToothRef> m_savedReferences;
    // The gums' rebuild marks when the page opened (a cut marks them; RevertAll).
    std::map<int, bool> m_savedGumRecalc;
    std::set<int> m_strokeVertexIds;
    bool m_showReferences = false;
    // The autosave snapshot and the lock between the two threads.
    mutable std::mutex m_snapshotMutex;
    std::string m_autosaveSnapshot;
    bool m_hasSnapshot = false;
    // The lines kept with the case (KeepRecord), written back when the page closes.
    std::string m_keptRecord;
    // The last cut's report and the teeth it names.
    std::string m_cutReport;
    std::vector<int> m_uncutTeeth;
    std::int64_t m_testNow = 0;
    bool m_closed = false;
};
