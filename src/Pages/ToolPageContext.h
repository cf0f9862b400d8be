#pragma once
// Everything a tool page asks of the program around it, through one door in
// four parts:
//
//   PageScene     the case model and how it is shown: the objects a page
//                 shows over the view, the jaws' display and the model tree,
//                 the tooth-reference and collision displays, redraws, the
//                 view's mouse mode and pointer;
//   PagePicking   the hit and the cursor ray of the 3D view, screen and model
//                 points, what the view lets the user pick;
//   PageMessages  messages to the user, waiting for long work, the autosave
//                 service the page pauses, the web service's planned gaps,
//                 the outside 3D model program;
//   PageUndo      the undo stack of the page.
//
// ToolPageContext is the four together. The main window owns one
// (MainPageContext) and gives it to each page it makes (ToolPage::Attach); a
// page never finds it by itself and never sees the 3D view window or the main
// window. Page rules that run without a widget (the crown-cut page, the
// reference page) are handed the context of their page; tests put one
// recording fake in its place (tests/fixtures/FakePageContext.h).
//
// BasicPageContext is the context without a main window: the render state's
// hits and rays, the control library's message boxes and wait dialog, the
// process's autosave service, no model. A page that was never attached (made
// alone, in a tool or a test) works on one of its own, whose undo is the
// page's own stack.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QPoint>

#include "CImageViewDlg.h"
#include "CutLinePreview.h"
#include "ZtLine.h"
#include "ZtRenderStatus.h"

class AutoSaveMgr;
class QObject;
class ZtAuxObject;
class ZtAuxPolyline;
class ZtEntity;
class ZtGum;
class ZtModel;
class ZtObject;
class ZtUndoData;
class ZtUndoStack;
class ZtViewRegion;

// ---------------------------------------------------------------- scene and overlays

class PageScene : public TeethCutView
{
public:
    // The case model (nullptr without one).
    virtual ZtModel* GetModel() = 0;

    // --- objects over the view (TeethCutView: AddEntity, RemoveEntity)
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
    // for a page's photo viewer.
    virtual CImageViewDlg::Host PhotoViewHost() = 0;

    // --- redraws
    virtual void Redraw(bool view, bool tree) = 0;
    // Paints the view at once (a drag's feedback).
    virtual void RedrawNow() = 0;
    // Redraw(true, true) and a repaint of the whole main window.
    virtual void Refresh() = 0;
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
    // then: a click is read from it, not from where the pointer went since.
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

class PageMessages
{
public:
    virtual ~PageMessages() = default;

    // The tooltip at the cursor for that long; an empty text hides it.
    virtual void ShowPageTip(const std::string& text, int milliseconds) = 0;
    virtual void ShowInfo(const std::string& text) = 0;
    virtual void ShowWarn(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
    // A question; true when the user answers yes (the default answer is no,
    // or yes when yesByDefault).
    virtual bool AskYesNo(const std::string& text, bool yesByDefault = false) = 0;

    // Runs work that waits for an outside program behind the wait dialog,
    // which names it and lets the user cancel (the work polls `cancelled`);
    // gives the work's answer.
    using WaitingWork = std::function<bool(const std::function<bool()>& cancelled)>;
    virtual bool RunWaiting(const std::string& what, const WaitingWork& work) = 0;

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
    virtual void ClearUndoData() = 0;
    virtual std::size_t GetUndoCount() = 0;
};

class ToolPageContext : public PageScene, public PagePicking, public PageMessages, public PageUndo
{
};

// The context without a main window (see above). Its undo is the stack it is
// given (a record given without one is deleted).
class BasicPageContext : public ToolPageContext
{
public:
    explicit BasicPageContext(ZtUndoStack* undo = nullptr) : m_undo(undo) {}

    ZtModel* GetModel() override { return nullptr; }
    void AddEntity(ZtObject* object) override;
    void RemoveEntity(ZtObject* object) override;
    void ShowAuxObject(ZtObject* object, bool show) override;
    void DrawAuxObject(ZtAuxObject* object) override;
    const ZtViewRegion* DrawingView() override;
    const ZtViewRegion* ActiveView() override;
    QObject* ViewLifetime() override { return nullptr; }
    void ShowJaw(bool upper, bool show, bool withJawMesh) override;
    void SetWholeJaws(bool, bool) override {}
    void ShowJawParts(bool, bool, bool) override {}
    void SyncTreeVisibility() override {}
    void UpdateGumItem(int, bool, bool) override {}
    void ChangeGumItem(ZtGum*, unsigned) override {}
    void DeleteEntityItem(int) override {}
    void ShowToothReferences(bool show) override;
    void UpdateToothReferences() override;
    void ShowBackupRoots(bool show) override;
    void RefreshCollisionInfo() override {}
    void ClearCollisionInfo() override;
    bool IsGapRepaired() override { return false; }
    void SetGapRepaired(bool) override {}
    CImageViewDlg::Host PhotoViewHost() override { return {}; }
    void Redraw(bool, bool) override {}
    void RedrawNow() override {}
    void Refresh() override {}
    void FitActiveView() override {}
    void LookAt(const ZtPoint& target, const ZtVector& direction, const ZtVector& up) override;
    int GetMouseMode() override;
    void SetMouseMode(int) override {}
    void SetViewCursor(int) override {}
    void ConfineCursor(bool) override {}

    ZtAuxObject* GetHitObject() override;
    void SetHitObject(ZtAuxObject* object) override;
    void HitTest(const QPoint& point) override;
    int GetHitPointIdx(const ZtAuxPolyline* polyline) override;
    ZtObject* PickAt(const QPoint& point) override;
    bool IsOverEntity() override;
    bool IsOverViewIcon() override;
    ZtLine GetCursorRay(const QPoint& point) override;
    ZtPressPick GetPressPick() override;
    QPoint GetLastCursorPoint() override;
    QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible) override;
    ZtPoint MapScreenPointToModel(const QPoint& point) override;
    ZtPoint MapScreenPointToSurface(const QPoint& point) override;
    std::vector<std::uint64_t> GetSelectType() override;
    void SetSelectType(const std::vector<std::uint64_t>& types) override;
    void SetAllowMultiSel(bool allow) override;
    void ClearSelection() override {}
    void SelectEntity(int, bool, bool) override {}

    void ShowPageTip(const std::string&, int) override {}
    void ShowInfo(const std::string& text) override;
    void ShowWarn(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool AskYesNo(const std::string& text, bool yesByDefault = false) override;
    bool RunWaiting(const std::string& what, const WaitingWork& work) override;
    AutoSaveMgr& AutoSave() override;
    void WaitForAutoSaveIdle() override;
    ToothGapQueryCall ToothGapQuery() override { return {}; }
    void Launch3DModel() override {}

    void AddUndoData(ZtUndoData* record) override;
    void UndoNewest() override;
    void ClearUndoData() override;
    std::size_t GetUndoCount() override;

private:
    ZtUndoStack* m_undo;
};
