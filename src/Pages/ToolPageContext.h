#pragma once
// Everything a tool page asks of the program around it, in four parts, one
// for each kind of client:
//
//   PageScene     the case model and how it is shown: the objects a page
//                 shows over the view (PageOverlays, all a display needs),
//                 the jaws' display and the model tree, the tooth-reference
//                 and collision displays, redraws, the view's mouse mode and
//                 pointer;
//   PagePicking   the hit and the cursor ray of the 3D view, screen and model
//                 points, what the view lets the user pick;
//   PageMessages  messages and questions to the user, waiting for long work,
//                 the autosave service the page pauses, the web service's
//                 planned gaps, the outside 3D model program;
//   PageUndo      the undo stack of the page.
//
// ToolPageContext is the four together: the door the main window gives each
// page it makes (ToolPage::Attach). A class that serves a page takes the part
// it uses and no more (a display the overlays, the runner the undo and the
// messages). The main window's context (MainPageContext) answers from the
// window and its 3D view; tests put a recording double in its place
// (tests/fixtures/FakePageContext.h). A page that was never attached works
// on a DetachedPageContext: no case, no view, its messages logged and its
// questions answered no, its undo the page's own stack. No part finds a
// process-wide object by itself.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QPoint>

#include "PageOverlays.h"
#include "PhotoViewerOwner.h"
#include "ZtLine.h"

class AutoSaveMgr;
class QObject;
class ZtAuxObject;
class ZtAuxPolyline;
class ZtEntity;
class ZtGum;
class SavedCutLines;
class ZtModel;
class ZtToothRefStore;
class ZtObject;
class ZtUndoData;
class ZtUndoStack;
class ZtViewRegion;
struct ZtPressPick;

// ---------------------------------------------------------------- scene and overlays

class PageScene : public PageOverlays
{
public:
    // The case model (nullptr without one).
    virtual ZtModel* GetModel() = 0;
    // The case's tooth references and the cut lines saved for its teeth: the
    // model's own (nullptr without a case).
    ZtToothRefStore* CaseReferences();
    SavedCutLines* CaseSavedCutLines();

    // --- objects over the view (PageOverlays: AddEntity, RemoveEntity)
    // A frame gizmo is shown or hidden (its popup closes with it); any other
    // object's visibility.
    virtual void ShowAuxObject(ZtObject* object, bool show) = 0;
    // Draws an overlay object now (from the page's Draw).
    virtual void DrawAuxObject(ZtAuxObject* object) = 0;
    // The view region the page's Draw paints into now (nullptr outside a
    // paint), and the view the user works in.
    virtual const ZtViewRegion* DrawingView() = 0;
    virtual const ZtViewRegion* ActiveView() = 0;
    // An object that lives as long as the 3D view and the overlay objects it
    // holds (nullptr without a view): a page whose objects may outlive the
    // view keeps a QPointer to it.
    virtual QObject* ViewLifetime() = 0;

    // --- how the case is shown
    // A jaw's gum, dentition and teeth, and the jaw mesh when withJawMesh.
    virtual void ShowJaw(bool upper, bool show, bool withJawMesh) = 0;
    virtual void SetWholeJaws(bool fromTeeth, bool whole) = 0;
    virtual void ShowJawParts(bool show, bool upper, bool jawMeshOnly) = 0;
    // The model tree's check boxes from the scene's visibility.
    virtual void SyncTreeVisibility() = 0;
    // A gum's tree item: its picture from its visibility and recalculation flag.
    virtual void UpdateGumItem(int gumId, bool visible, bool needsRecalc) = 0;
    // A gum's tree item added or deleted, put into or taken out of the recycle
    // bin (GUM_ITEM_* flags of ZtWinMessages.h).
    virtual void ChangeGumItem(ZtGum* gum, unsigned flags) = 0;
    // An entity the model lost leaves the tree.
    virtual void DeleteEntityItem(int entityId) = 0;
    // The tooth references drawn over the jaws, and their display built again.
    virtual void ShowToothReferences(bool show) = 0;
    virtual void UpdateToothReferences() = 0;
    // The standard roots' copies drawn beside the teeth.
    virtual void ShowBackupRoots(bool show) = 0;
    // The collision colouring as the page's check boxes ask for it
    // (ShowsAdjacentCollisions, ShowsOpposingCollisions), and none at all.
    virtual void RefreshCollisionInfo() = 0;
    virtual void ClearCollisionInfo() = 0;
    // Whether the gaps of the open case were repaired; cleared when a case opens.
    virtual bool IsGapRepaired() = 0;
    virtual void SetGapRepaired(bool repaired) = 0;
    // The open case's photographs, its folder and the model tree's width,
    // for a page's photo viewer (empty calls without a case window).
    virtual PhotoViewerOwner PhotoViewHost() = 0;

    // --- redraws
    virtual void Redraw(bool view, bool tree) = 0;
    // Paints the view at once (a drag's feedback).
    virtual void RedrawNow() = 0;
    virtual void FitActiveView() = 0;
    // The active view looks at the point along the direction, `up` upwards.
    virtual void LookAt(const ZtPoint& target, const ZtVector& direction, const ZtVector& up) = 0;

    // --- the view's mouse mode (ViewMouseMode.h) and pointer
    virtual int GetMouseMode() = 0;
    virtual void SetMouseMode(int mode) = 0;
    // The cursor the view shows (ViewCursorId, ViewResources.h), until its
    // hover or mode sets another; a page's drag (mode 2) keeps it.
    virtual void SetViewCursor(int cursorId) = 0;
    // On: the pointer stays within the 3D view while the left button drags;
    // off (or the button's release) frees it.
    virtual void ConfineCursor(bool confine) = 0;
};

// ---------------------------------------------------------------- picking and rays

class PagePicking
{
public:
    virtual ~PagePicking() = default;

    // The overlay object under the cursor.
    virtual ZtAuxObject* GetHitObject() = 0;
    virtual void SetHitObject(ZtAuxObject* object) = 0;
    virtual void HitTest(const QPoint& point) = 0;
    // The point of the polyline its last hit test found; -1 for none.
    virtual int GetHitPointIdx(const ZtAuxPolyline* polyline) = 0;
    // The scene object the view picks at a screen point (the picking filter
    // applies); nullptr for none.
    virtual ZtObject* PickAt(const QPoint& point) = 0;
    // Whether the cursor rests on an entity the filter accepts, or on the
    // view's corner pictures.
    virtual bool IsOverEntity() = 0;
    virtual bool IsOverViewIcon() = 0;

    virtual ZtLine GetCursorRay(const QPoint& point) = 0;
    // The view's latest left press (or double click) and what lay under it
    // then (ZtRenderStatus.h): a click is read from it, not from where the
    // pointer went since.
    virtual ZtPressPick GetPressPick() = 0;
    // The cursor's screen point at the view's last mouse event.
    virtual QPoint GetLastCursorPoint() = 0;
    virtual QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible) = 0;
    // The screen point on the plane through the view centre.
    virtual ZtPoint MapScreenPointToModel(const QPoint& point) = 0;
    // The point of the scene's surface under the screen point; on the plane
    // through the view centre where no surface is.
    virtual ZtPoint MapScreenPointToSurface(const QPoint& point) = 0;

    // What the view lets the user pick (ObjectType_e values), whether several
    // objects at once, and the selection itself.
    virtual std::vector<std::uint64_t> GetSelectType() = 0;
    virtual void SetSelectType(const std::vector<std::uint64_t>& types) = 0;
    virtual void SetAllowMultiSel(bool allow) = 0;
    virtual void ClearSelection() = 0;
    virtual void SelectEntity(int entityId, bool additive, bool select) = 0;
};

// ---------------------------------------------------------------- messages and waiting

// The box a message is shown in: the control library's information, warning
// and error boxes, or the plain box with OK (the pages whose messages come in
// it).
enum class PageMessageKind
{
    Info,
    Warning,
    Error,
    Plain,
};

// The answers a question offers: yes and no (no, or yes, the default
// answer), or the plain box's OK and cancel.
enum class PageQuestion
{
    YesNo,
    YesNoDefaultYes,
    OkCancel,
};

class PageMessages
{
public:
    virtual ~PageMessages() = default;

    // The tooltip at the cursor for that long; an empty text hides it.
    virtual void ShowPageTip(const std::string& text, int milliseconds) = 0;
    // A message in its box; the page goes on once the user closed it.
    virtual void Tell(PageMessageKind kind, const std::string& text) = 0;
    // A question; true when the user answers yes (or OK).
    virtual bool Ask(const std::string& text, PageQuestion question = PageQuestion::YesNo) = 0;

    void ShowInfo(const std::string& text) { Tell(PageMessageKind::Info, text); }
    void ShowWarn(const std::string& text) { Tell(PageMessageKind::Warning, text); }
    void ShowError(const std::string& text) { Tell(PageMessageKind::Error, text); }
    bool AskYesNo(const std::string& text, bool yesByDefault = false)
    {
        return Ask(text, yesByDefault ? PageQuestion::YesNoDefaultYes : PageQuestion::YesNo);
    }
    // A yes-or-no question about places of the scene (the teeth it names):
    // its box stands clear of where the 3D view shows them. Without a view,
    // the plain question.
    virtual bool AskYesNoAbout(const std::string& text, const std::vector<ZtPoint>& places)
    {
        (void)places;
        return AskYesNo(text);
    }

    // Runs work that waits for an outside program behind the wait dialog,
    // which names it and lets the user cancel (the work polls `cancelled`);
    // gives the work's answer.
    using WaitingWork = std::function<bool(const std::function<bool()>& cancelled)>;
    virtual bool RunWaiting(const std::string& what, const WaitingWork& work) = 0;
    // Runs the page's long work on a worker (ToolPageRunLong): the window
    // goes on drawing, and the wait dialog with "取消" shows when it takes
    // more than a moment. The work touches nothing the view shows nor the
    // case model; false when the user cancelled. Without a window it runs
    // here.
    virtual bool RunLong(const std::function<void(const std::function<bool()>& cancelled)>& work)
    {
        work([] { return false; });
        return true;
    }

    // The autosave service of the open case: a page switches it off around
    // work that a save must not read half done.
    virtual AutoSaveMgr& AutoSave() = 0;
    // Switches the autosave off and returns once no save step runs (the
    // caller switches it on again).
    virtual void WaitForAutoSaveIdle() = 0;

    // The web service's planned gaps of the open case, as a call that may run
    // on a worker thread (it holds copies of the case's launch values):
    // fills the map (FDI of a pair's first tooth -> planned gap in
    // millimetres); true when the service answered.
    using ToothGapQueryCall = std::function<bool(std::map<int, float>&)>;
    virtual ToothGapQueryCall ToothGapQuery() = 0;
    // Starts the outside 3D model (imaging) program.
    virtual void Launch3DModel() = 0;
};

// ---------------------------------------------------------------- undo

class PageUndo
{
public:
    virtual ~PageUndo() = default;

    virtual void AddUndoData(ZtUndoData* record) = 0;
    // The newest record (or group) undone and deleted.
    virtual void UndoNewest() = 0;
    // Undo stops here (a jaw change, a start from the AI's answer): the
    // records the user could undo go, without being undone. What only the
    // page's "取消" takes back (the teeth its opener deleted, the records
    // sealed out of the user's reach) stays for it (ZtPage::ClearUserUndoData).
    virtual void ClearUndoData() = 0;
};

class ToolPageContext : public PageScene, public PagePicking, public PageMessages, public PageUndo
{
};

// The context of a page that no main window serves (made alone): no case and
// no view (nothing is shown, nothing is hit, rays and points are empty), its
// messages go to the log and its questions are answered no, nothing waits,
// and its undo is the stack it is given (a record given without one is
// deleted).
class DetachedPageContext : public ToolPageContext
{
public:
    explicit DetachedPageContext(ZtUndoStack* undo = nullptr) : m_undo(undo) {}
    ~DetachedPageContext() override;

    ZtModel* GetModel() override { return nullptr; }
    void AddEntity(ZtObject* object) override;
    void RemoveEntity(ZtObject* object) override;
    void ShowAuxObject(ZtObject* object, bool show) override;
    void DrawAuxObject(ZtAuxObject*) override {}
    const ZtViewRegion* DrawingView() override { return nullptr; }
    const ZtViewRegion* ActiveView() override { return nullptr; }
    QObject* ViewLifetime() override { return nullptr; }
    void ShowJaw(bool, bool, bool) override {}
    void SetWholeJaws(bool, bool) override {}
    void ShowJawParts(bool, bool, bool) override {}
    void SyncTreeVisibility() override {}
    void UpdateGumItem(int, bool, bool) override {}
    void ChangeGumItem(ZtGum*, unsigned) override {}
    void DeleteEntityItem(int) override {}
    void ShowToothReferences(bool) override {}
    void UpdateToothReferences() override {}
    void ShowBackupRoots(bool) override {}
    void RefreshCollisionInfo() override {}
    void ClearCollisionInfo() override {}
    bool IsGapRepaired() override { return false; }
    void SetGapRepaired(bool) override {}
    PhotoViewerOwner PhotoViewHost() override { return {}; }
    void Redraw(bool, bool) override {}
    void RedrawNow() override {}
    void FitActiveView() override {}
    void LookAt(const ZtPoint&, const ZtVector&, const ZtVector&) override {}
    int GetMouseMode() override { return 0; }
    void SetMouseMode(int) override {}
    void SetViewCursor(int) override {}
    void ConfineCursor(bool) override {}

    ZtAuxObject* GetHitObject() override { return nullptr; }
    void SetHitObject(ZtAuxObject*) override {}
    void HitTest(const QPoint&) override {}
    int GetHitPointIdx(const ZtAuxPolyline*) override { return -1; }
    ZtObject* PickAt(const QPoint&) override { return nullptr; }
    bool IsOverEntity() override { return false; }
    bool IsOverViewIcon() override { return false; }
    ZtLine GetCursorRay(const QPoint&) override { return {}; }
    ZtPressPick GetPressPick() override;
    QPoint GetLastCursorPoint() override { return {}; }
    QPoint MapModelPointToScreen(const ZtPoint&, bool* visible) override;
    ZtPoint MapScreenPointToModel(const QPoint&) override { return {}; }
    ZtPoint MapScreenPointToSurface(const QPoint&) override { return {}; }
    std::vector<std::uint64_t> GetSelectType() override { return m_selectTypes; }
    void SetSelectType(const std::vector<std::uint64_t>& types) override { m_selectTypes = types; }
    void SetAllowMultiSel(bool) override {}
    void ClearSelection() override {}
    void SelectEntity(int, bool, bool) override {}

    void ShowPageTip(const std::string&, int) override {}
    void Tell(PageMessageKind kind, const std::string& text) override;
    bool Ask(const std::string& text, PageQuestion question = PageQuestion::YesNo) override;
    // The work runs here; nothing can cancel it.
    bool RunWaiting(const std::string& what, const WaitingWork& work) override;
    // A service of its own, never switched on.
    AutoSaveMgr& AutoSave() override;
    void WaitForAutoSaveIdle() override {}
    ToothGapQueryCall ToothGapQuery() override { return {}; }
    void Launch3DModel() override {}

    void AddUndoData(ZtUndoData* record) override;
    void UndoNewest() override;
    void ClearUndoData() override;

private:
    ZtUndoStack* m_undo;
    std::vector<std::uint64_t> m_selectTypes;
    std::vector<ZtObject*> m_overlays;  // shown: deleted when removed, or with the context
    AutoSaveMgr* m_autoSave = nullptr;  // made when first asked for
};
