#pragma once
// Everything a tool page asks of the program around it, in one place: the
// case model, the hit and the cursor ray of the 3D view, the objects it shows
// over the view, the view's mouse mode and picking, redraws, the model tree's
// display of the jaws, messages to the user, waiting for long work, and the
// undo stack of the open page.
//
// The main window implements it (MainPageContext); a page finds it with
// PageContext(page) and never sees the 3D view window or the main window.
// Page rules that run without a widget (the crown-cut page, the reference
// page) are handed a host derived from it; tests put one recording fake in
// its place (tests/fixtures/FakePageContext.h).
//
// Without a 3D view (the view window not made yet, or gone) the model and the
// overlay renderer stand in: an entity shown or removed goes into or out of
// the model, an overlay object into or out of the overlay renderer (removed,
// it is deleted).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPoint>

#include "CImageViewDlg.h"
#include "CutLinePreview.h"
#include "ZtLine.h"

class QObject;
class ZtAuxObject;
class ZtAuxPolyline;
class ZtEntity;
class ZtModel;
class ZtObject;
class ZtPage;
class ZtUndoData;

class ToolPageContext : public TeethCutView
{
public:
    ~ToolPageContext() override = default;

    // --- the case model (nullptr without one)
    virtual ZtModel* GetModel() = 0;

    // --- objects over the view (TeethCutView: AddEntity, RemoveEntity)
    // A frame gizmo is shown or hidden (its popup closes with it); any other
    // object's visibility.
    virtual void ShowAuxObject(ZtObject* object, bool show) = 0;
    // Draws an overlay object now (from the page's Draw).
    virtual void DrawAuxObject(ZtAuxObject* object) = 0;
    // A jaw's gum, dentition and teeth, and the jaw mesh when withJawMesh.
    virtual void ShowJaw(bool upper, bool show, bool withJawMesh) = 0;
    // An object that lives as long as the 3D view and the overlay objects it
    // holds (nullptr without a view): a page whose objects may outlive the
    // view keeps a QPointer to it.
    virtual QObject* ViewLifetime() = 0;

    // --- the hit and the ray
    virtual ZtAuxObject* GetHitObject() = 0;
    virtual void SetHitObject(ZtAuxObject* object) = 0;
    virtual void HitTest(const QPoint& point) = 0;
    // The point of the polyline its last hit test found; -1 for none.
    virtual int GetHitPointIdx(const ZtAuxPolyline* polyline) = 0;
    virtual ZtLine GetCursorRay(const QPoint& point) = 0;
    virtual QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible) = 0;
    // The screen point on the plane through the view centre.
    virtual ZtPoint MapScreenPointToModel(const QPoint& point) = 0;

    // --- the view's mouse mode (ViewMouseMode.h) and picking
    virtual int GetMouseMode() = 0;
    virtual void SetMouseMode(int mode) = 0;
    virtual std::vector<std::uint64_t> GetSelectType() = 0;
    virtual void SetSelectType(const std::vector<std::uint64_t>& types) = 0;
    virtual void ClearSelection() = 0;
    virtual void SelectEntity(int entityId, bool additive, bool select) = 0;

    // --- the pointer over the view
    // The cursor the view shows (ViewCursorId, ViewResources.h), until its
    // hover or mode sets another; a page's drag (mode 2) keeps it.
    virtual void SetViewCursor(int cursorId) = 0;
    // On: the pointer stays within the 3D view while the left button drags;
    // off (or the button's release) frees it.
    virtual void ConfineCursor(bool confine) = 0;

    // --- redraws
    virtual void Redraw(bool view, bool tree) = 0;
    // Paints the view at once (a drag's feedback).
    virtual void RedrawNow() = 0;
    // Redraw(true, true) and a repaint of the whole main window.
    virtual void Refresh() = 0;
    virtual void FitActiveView() = 0;

    // --- the jaws' display and the model tree
    virtual void SetWholeJaws(bool fromTeeth, bool whole) = 0;
    virtual void ShowJawParts(bool show, bool upper, bool jawMeshOnly) = 0;
    // The model tree's check boxes from the scene's visibility.
    virtual void SyncTreeVisibility() = 0;
    virtual void UpdateGumItem(int gumId, bool visible, bool needsRecalc) = 0;
    // An entity the model lost leaves the tree.
    virtual void DeleteEntityItem(int entityId) = 0;

    // --- messages
    // The tooltip at the cursor for that long; an empty text hides it.
    virtual void ShowPageTip(const std::string& text, int milliseconds) = 0;
    virtual void ShowWarn(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
    // A question; true when the user answers yes (no is the default).
    virtual bool AskYesNo(const std::string& text) = 0;

    // --- waiting
    // Runs work that waits for an outside program behind the wait dialog,
    // which names it and lets the user cancel (the work polls `cancelled`);
    // gives the work's answer.
    using WaitingWork = std::function<bool(const std::function<bool()>& cancelled)>;
    virtual bool RunWaiting(const std::string& what, const WaitingWork& work) = 0;
    // Switches the autosave off and returns once no save step runs (the
    // caller switches it on again).
    virtual void WaitForAutoSaveIdle() = 0;

    // --- the undo stack of the open page
    virtual void AddUndoData(ZtUndoData* record) = 0;
    // The newest record (or group) undone and deleted.
    virtual void UndoNewest() = 0;
    virtual void ClearUndoData() = 0;
    virtual std::size_t GetUndoCount() = 0;

    // --- the case around the page
    // The open case's photographs, its folder and the model tree's width,
    // for a page's photo viewer.
    virtual CImageViewDlg::Host PhotoViewHost() = 0;
    // Starts the outside 3D model (imaging) program.
    virtual void Launch3DModel() = 0;
};

// What does not need the main window: hits, rays and picking from the
// render state, the control library's message boxes and wait dialog, the
// autosave service. Without a model or a view: the overlay renderer takes
// the overlay objects, an entity goes nowhere, the mouse mode stays normal,
// the undo stack is empty (a record given to it is deleted). The main
// window's context builds on it.
class BasicPageContext : public virtual ToolPageContext
{
public:
    ZtModel* GetModel() override { return nullptr; }
    void AddEntity(ZtObject* object) override;
    void RemoveEntity(ZtObject* object) override;
    void ShowAuxObject(ZtObject* object, bool show) override;
    void DrawAuxObject(ZtAuxObject* object) override;
    void ShowJaw(bool upper, bool show, bool withJawMesh) override;
    QObject* ViewLifetime() override;
    ZtAuxObject* GetHitObject() override;
    void SetHitObject(ZtAuxObject* object) override;
    void HitTest(const QPoint& point) override;
    int GetHitPointIdx(const ZtAuxPolyline* polyline) override;
    ZtLine GetCursorRay(const QPoint& point) override;
    QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible) override;
    ZtPoint MapScreenPointToModel(const QPoint& point) override;
    int GetMouseMode() override;
    void SetMouseMode(int) override {}
    std::vector<std::uint64_t> GetSelectType() override;
    void SetSelectType(const std::vector<std::uint64_t>& types) override;
    void ClearSelection() override {}
    void SelectEntity(int, bool, bool) override {}
    void SetViewCursor(int) override {}
    void ConfineCursor(bool) override {}
    void Redraw(bool, bool) override {}
    void RedrawNow() override {}
    void Refresh() override {}
    void FitActiveView() override {}
    void SetWholeJaws(bool, bool) override {}
    void ShowJawParts(bool, bool, bool) override {}
    void SyncTreeVisibility() override {}
    void UpdateGumItem(int, bool, bool) override {}
    void DeleteEntityItem(int) override {}
    void ShowPageTip(const std::string&, int) override {}
    void ShowWarn(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    bool RunWaiting(const std::string& what, const WaitingWork& work) override;
    void WaitForAutoSaveIdle() override;
    void AddUndoData(ZtUndoData* record) override;
    void UndoNewest() override {}
    void ClearUndoData() override {}
    std::size_t GetUndoCount() override { return 0; }
    CImageViewDlg::Host PhotoViewHost() override { return {}; }
    void Launch3DModel() override {}
};

// What the main window asks of the open page beyond the page base (ZtPage),
// for the pages that answer: such a page derives from this too, and the main
// window finds it with dynamic_cast, never by the page's class.
class ToolPageRequests
{
public:
    virtual ~ToolPageRequests() = default;
    // Work on this entity (opened by a double click on it in the model tree).
    virtual void EditEntity(ZtEntity* entity) { (void)entity; }
    // The collisions the page's check boxes ask the view to colour.
    virtual bool ShowsAdjacentCollisions() const { return false; }
    virtual bool ShowsOpposingCollisions() const { return false; }
    // The jaws' visibility changed (the view bar, the model tree): overlays
    // that stand for a jaw's parts show with their jaw.
    virtual void JawVisibilityChanged() {}
};

// The context of a page: its main window's, or a BasicPageContext for a page
// without a main window.
ToolPageContext& PageContext(const ZtPage& page);

// A page that is a host of page rules (a host derived from ToolPageContext)
// gives every call to its main window's context, and undo to its own stack.
// The page derives from ZtPage first, then from this and its host:
//
//   class MyPage : public ZtPage, public ToolPageContextRelay, public MyRulesHost
//   { MyPage() : ToolPageContextRelay(static_cast<ZtPage&>(*this)) {} ... };
class ToolPageContextRelay : public virtual ToolPageContext
{
public:
    explicit ToolPageContextRelay(ZtPage& page) : m_page(page) {}

    ZtModel* GetModel() override;
    void AddEntity(ZtObject* object) override;
    void RemoveEntity(ZtObject* object) override;
    void ShowAuxObject(ZtObject* object, bool show) override;
    void DrawAuxObject(ZtAuxObject* object) override;
    void ShowJaw(bool upper, bool show, bool withJawMesh) override;
    QObject* ViewLifetime() override;
    ZtAuxObject* GetHitObject() override;
    void SetHitObject(ZtAuxObject* object) override;
    void HitTest(const QPoint& point) override;
    int GetHitPointIdx(const ZtAuxPolyline* polyline) override;
    ZtLine GetCursorRay(const QPoint& point) override;
    QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible) override;
    ZtPoint MapScreenPointToModel(const QPoint& point) override;
    int GetMouseMode() override;
    void SetMouseMode(int mode) override;
    std::vector<std::uint64_t> GetSelectType() override;
    void SetSelectType(const std::vector<std::uint64_t>& types) override;
    void ClearSelection() override;
    void SelectEntity(int entityId, bool additive, bool select) override;
    void SetViewCursor(int cursorId) override;
    void ConfineCursor(bool confine) override;
    void Redraw(bool view, bool tree) override;
    void RedrawNow() override;
    void Refresh() override;
    void FitActiveView() override;
    void SetWholeJaws(bool fromTeeth, bool whole) override;
    void ShowJawParts(bool show, bool upper, bool jawMeshOnly) override;
    void SyncTreeVisibility() override;
    void UpdateGumItem(int gumId, bool visible, bool needsRecalc) override;
    void DeleteEntityItem(int entityId) override;
    void ShowPageTip(const std::string& text, int milliseconds) override;
    void ShowWarn(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    bool RunWaiting(const std::string& what, const WaitingWork& work) override;
    void WaitForAutoSaveIdle() override;
    void AddUndoData(ZtUndoData* record) override;
    void UndoNewest() override;
    void ClearUndoData() override;
    std::size_t GetUndoCount() override;
    CImageViewDlg::Host PhotoViewHost() override;
    void Launch3DModel() override;

private:
    ToolPageContext& Target() const { return PageContext(m_page); }
    ZtPage& m_page;
};
