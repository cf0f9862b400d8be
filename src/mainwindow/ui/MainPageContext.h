#pragma once
// The tool pages' door to the main window (ToolPageContext.h): an object the
// main window owns and gives to every page it makes (ToolPage::Attach). It
// answers from what the window owns: the case model; the 3D view window and
// its adapter (GraphicViewAdapter: hits, picks, rays, points, picking
// filter, drawing, the tooth-reference and collision displays); the
// model tree; the window's notices, photographs, autosave, gap state and
// launch values; the control library's message boxes and wait dialog. Its
// undo is the stack of the page it serves. Without a 3D view window nothing
// is shown, hit or picked: entities still go into the case, overlay objects
// are kept until removed.
//
// A page outlives the context only when the window ends while the page is
// busy (its deletion then waits for the event loop): the context gives every
// page it served back its own context first.
#include <vector>

#include <QPointer>

#include "ToolPage.h"

class CGraphicDispDlg;
class CVarnelloDlg;
class GraphicViewAdapter;
class IGraphicView;

class MainPageContext : public ToolPageContext
{
public:
    explicit MainPageContext(CVarnelloDlg& window) : m_window(window) {}
    ~MainPageContext() override;
    MainPageContext(const MainPageContext&) = delete;
    MainPageContext& operator=(const MainPageContext&) = delete;

    // The page made now: attached to this context; undo goes to its stack.
    void Serve(ToolPage& page);

    // --- scene and overlays
    ZtModel* GetModel() override;
    void AddEntity(ZtObject* object) override;
    void RemoveEntity(ZtObject* object) override;
    void ShowAuxObject(ZtObject* object, bool show) override;
    void DrawAuxObject(ZtAuxObject* object) override;
    const ZtViewRegion* DrawingView() override;
    const ZtViewRegion* ActiveView() override;
    QObject* ViewLifetime() override;
    void ShowJaw(bool upper, bool show, bool withJawMesh) override;
    void SetWholeJaws(bool fromTeeth, bool whole) override;
    void ShowJawParts(bool show, bool upper, bool jawMeshOnly) override;
    void SyncTreeVisibility() override;
    void UpdateGumItem(int gumId, bool visible, bool needsRecalc) override;
    void ChangeGumItem(ZtGum* gum, unsigned flags) override;
    void DeleteEntityItem(int entityId) override;
    void ShowToothReferences(bool show) override;
    void UpdateToothReferences() override;
    void ShowBackupRoots(bool show) override;
    void RefreshCollisionInfo() override;
    void ClearCollisionInfo() override;
    bool IsGapRepaired() override;
    void SetGapRepaired(bool repaired) override;
    PhotoViewerOwner PhotoViewHost() override;
    void Redraw(bool view, bool tree) override;
    void RedrawNow() override;
    void FitActiveView() override;
    void LookAt(const ZtPoint& target, const ZtVector& direction, const ZtVector& up) override;
    int GetMouseMode() override;
    void SetMouseMode(int mode) override;
    void SetViewCursor(int cursorId) override;
    void ConfineCursor(bool confine) override;

    // --- picking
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
    void ClearSelection() override;
    void SelectEntity(int entityId, bool additive, bool select) override;

    // --- messages and waiting
    void ShowPageTip(const std::string& text, int milliseconds) override;
    void Tell(PageMessageKind kind, const std::string& text) override;
    bool Ask(const std::string& text, PageQuestion question = PageQuestion::YesNo) override;
    bool AskYesNoAbout(const std::string& text, const std::vector<ZtPoint>& places) override;
    bool RunWaiting(const std::string& what, const WaitingWork& work) override;
    bool RunLong(const std::function<void(const std::function<bool()>& cancelled)>& work) override;
    AutoSaveMgr& AutoSave() override;
    void WaitForAutoSaveIdle() override;
    ToothGapQueryCall ToothGapQuery() override;
    void Launch3DModel() override;

    // --- undo: the stack of the page served (a record given when it is gone is deleted)
    void AddUndoData(ZtUndoData* record) override;
    void UndoNewest() override;
    void ClearUndoData() override;

private:
    ToolPage* Page() const { return m_page.data(); }
    CGraphicDispDlg* View() const;
    // The view window's adapter; null without the window.
    GraphicViewAdapter* Adapter() const;
    // The calls on the view window: its adapter, or the main window's stand-in without the window.
    IGraphicView& ViewCalls() const;

    CVarnelloDlg& m_window;
    QPointer<ToolPage> m_page;
    std::vector<QPointer<ToolPage>> m_served;
    // Overlay objects given while the window has no 3D view: deleted when removed, or with the context.
    std::vector<ZtObject*> m_unshown;
};
