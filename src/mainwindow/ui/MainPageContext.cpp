/*
 * Serves as the main window's ToolPageContext, passing each page request on to the case model, the
 * 3D view window, its GraphicViewAdapter, the model tree or the main window. View() and Adapter()
 * are looked up again on every call, so a page's calls follow the view window as it comes and
 * goes. Without a view, the scene calls fall back to the model or to m_unshown, and the picking
 * calls return empty values. Undo, RunLong and the destructor go through the pages that Serve has
 * recorded, with m_page as the newest one.
 */
#include "MainPageContext.h"

#include "ToolPageKit.h"

#include <algorithm>

#include "AutoSaveMgr.h"
#include "CGraphicDispDlg.h"
#include "CModelTreeDlg.h"
#include "CVarnelloDlg.h"
#include "GraphicViewAdapter.h"
#include "ToolPage.h"
#include "ViewMouseMode.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtMessageBox.h"
#include "ZtModelEntities.h"
#include "ZtProgressMgr.h"
#include "ZtRenderStatus.h"
#include "ZtUndoData.h"
#include "ZtWait.h"

MainPageContext::~MainPageContext()
{
    // QPointer is null for pages already destroyed, so only live pages are detached; this happens
    // before the overlay objects are deleted.
    for (const QPointer<ToolPage>& page : m_served)
        if (page) page->Detach();
    for (ZtObject* o : m_unshown) delete o;
}

void MainPageContext::Serve(ToolPage& page)
{
    // Dead entries are pruned first, so the list does not grow without end as pages are made and
    // destroyed.
    m_served.erase(std::remove_if(m_served.begin(), m_served.end(), [](const QPointer<ToolPage>& p) { return !p; }),
                   m_served.end());
    m_served.emplace_back(&page);
    // Only the newest page is current; undo calls and RunLong use it from now on.
    m_page = &page;
    page.Attach(*this);
}

CGraphicDispDlg* MainPageContext::View() const { return m_window.GetGraphicDispDlg(); }

GraphicViewAdapter* MainPageContext::Adapter() const { return m_window.GetViewAdapter(); }

// With no adapter, calls go to the main window's own IGraphicView, so this reference is always
// valid.
IGraphicView& MainPageContext::ViewCalls() const
{
    if (GraphicViewAdapter* view = Adapter()) return *view;
    return m_window.GetGraphicView();
}

// ---------------------------------------------------------------- scene and overlays

ZtModel* MainPageContext::GetModel() { return m_window.GetModel(); }

void MainPageContext::AddEntity(ZtObject* object)
{
    // A present view takes every object and owns what happens to it.
    if (CGraphicDispDlg* view = View()) {
        view->AddEntity(object);
        return;
    }
    if (auto* entity = dynamic_cast<ZtEntity*>(object)) {
        if (ZtModel* model = GetModel()) model->AddEntity(entity);
    } else if (object && std::find(m_unshown.begin(), m_unshown.end(), object) == m_unshown.end()) {
        m_unshown.push_back(object);
    }
}

void MainPageContext::RemoveEntity(ZtObject* object)
{
    if (!object) return;
    if (CGraphicDispDlg* view = View()) {
        view->RemoveEntity(object);
        return;
    }
    if (auto* entity = dynamic_cast<ZtEntity*>(object)) {
        // Entities are removed from the model by ID, not by pointer.
        if (ZtModel* model = GetModel()) model->DelEntityByID(entity->GetID());
        return;
    }
    // A non-entity object is deleted here whether or not it was in the list.
    m_unshown.erase(std::remove(m_unshown.begin(), m_unshown.end(), object), m_unshown.end());
    delete object;
}

void MainPageContext::ShowAuxObject(ZtObject* object, bool show)
{
    if (CGraphicDispDlg* view = View()) {
        view->ShowAuxObject(object, show);
        return;
    }
    // Frames use SetShown; any other non-null object uses SetVisible.
    if (auto* frame = dynamic_cast<ZtAuxFrame*>(object))
        frame->SetShown(show ? 1 : 0);
    else if (object)
        object->SetVisible(show);
}

void MainPageContext::DrawAuxObject(ZtAuxObject* object)
{
    // Like the other adapter-only calls, this does nothing without the view window.
    if (GraphicViewAdapter* view = Adapter()) view->DrawAuxObject(object);
}

const ZtViewRegion* MainPageContext::DrawingView()
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->DrawingView() : nullptr;
}

const ZtViewRegion* MainPageContext::ActiveView()
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->ActiveView() : nullptr;
}

QObject* MainPageContext::ViewLifetime() { return View(); }

void MainPageContext::ShowJaw(bool upper, bool show, bool withJawMesh)
{
    if (CGraphicDispDlg* view = View()) {
        view->ShowJaw(upper, show, withJawMesh);
        return;
    }
    // Without the view, the model's objects themselves.
    ZtModel* model = GetModel();
    if (!model) return;
    // The jaw meshes change only when withJawMesh is set; gums, the tooth list and the teeth of
    // that jaw always change.
    if (withJawMesh)
        for (ZtJaw* j : model->GetJaws())
            if (j->IsUp() == upper) j->SetVisible(show);
    for (ZtGum* g : model->GetGums())
        if (g->IsUp() == upper) g->SetVisible(show);
    if (ZtToothList* list = model->GetToothList(upper)) list->SetVisible(show);
    for (ZtTooth* t : model->GetTeeth())
        if (t->IsUp() == upper) t->SetVisible(show);
}

void MainPageContext::SetWholeJaws(bool fromTeeth, bool whole) { m_window.SetWholeJaws(fromTeeth, whole); }

void MainPageContext::ShowJawParts(bool show, bool upper, bool jawMeshOnly)
{
    m_window.ShowJawParts(show, upper, jawMeshOnly);
}

void MainPageContext::SyncTreeVisibility() { m_window.GetModelTreeDlg()->SyncVisibilityFromScene(); }

void MainPageContext::UpdateGumItem(int gumId, bool visible, bool needsRecalc)
{
    m_window.GetModelTreeDlg()->SetGumItemImage(gumId, visible, needsRecalc);
}

// A gum that is not in the current model is ignored; each matching entry triggers one tree update.
void MainPageContext::ChangeGumItem(ZtGum* gum, unsigned flags)
{
    // Only a gum of the case.
    if (ZtModel* model = GetModel())
        for (ZtGum* g : model->GetGums())
            if (g == gum) m_window.Scene().UpdateGumItem(gum, flags);
}

void MainPageContext::DeleteEntityItem(int entityId) { m_window.GetModelTreeDlg()->DeleteEntityItem(entityId); }

void MainPageContext::ShowToothReferences(bool show) { ViewCalls().SetShowToothRef(show); }

void MainPageContext::UpdateToothReferences() { ViewCalls().UpdateToothRef(); }

void MainPageContext::ShowBackupRoots(bool show)
{
    if (GraphicViewAdapter* view = Adapter()) view->ShowBackupRoots(show);
}

void MainPageContext::RefreshCollisionInfo() { m_window.RefreshCollisionInfo(); }

// An empty list clears the collision display.
void MainPageContext::ClearCollisionInfo() { ViewCalls().ShowCollisionInfo({}); }

bool MainPageContext::IsGapRepaired() { return m_window.IsGapRepaired(); }

void MainPageContext::SetGapRepaired(bool repaired) { m_window.SetGapRepaired(repaired); }

PhotoViewerOwner MainPageContext::PhotoViewHost() { return m_window.Photos().PhotoViewHost(); }

void MainPageContext::Redraw(bool view, bool tree) { m_window.Redraw(view, tree); }

void MainPageContext::RedrawNow() { m_window.RedrawNow(); }

void MainPageContext::FitActiveView()
{
    if (CGraphicDispDlg* view = View()) view->FitActiveView();
}

void MainPageContext::LookAt(const ZtPoint& target, const ZtVector& direction, const ZtVector& up)
{
    if (GraphicViewAdapter* view = Adapter()) view->LookAt(target, direction, up);
}

int MainPageContext::GetMouseMode()
{
    CGraphicDispDlg* view = View();
    // Without a view, pages see the normal mouse mode.
    return view ? view->GetMouseMode() : MOUSE_NORMAL;
}

void MainPageContext::SetMouseMode(int mode)
{
    if (CGraphicDispDlg* view = View()) view->SetMouseMode(mode);
}

void MainPageContext::SetViewCursor(int cursorId)
{
    if (CGraphicDispDlg* view = View()) view->SetPageCursor(cursorId);
}

void MainPageContext::ConfineCursor(bool confine)
{
    if (CGraphicDispDlg* view = View()) view->ConfineCursor(confine);
}

// ---------------------------------------------------------------- picking

ZtAuxObject* MainPageContext::GetHitObject()
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->GetHitObject() : nullptr;
}

void MainPageContext::SetHitObject(ZtAuxObject* object)
{
    if (GraphicViewAdapter* view = Adapter()) view->SetHitObject(object);
}

void MainPageContext::HitTest(const QPoint& point)
{
    if (GraphicViewAdapter* view = Adapter()) view->HitTest(point);
}

// -1 means no polyline, matching the "no hit point" result.
int MainPageContext::GetHitPointIdx(const ZtAuxPolyline* polyline) { return polyline ? polyline->GetHitPointIdx() : -1; }

ZtObject* MainPageContext::PickAt(const QPoint& point)
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->PickAt(point) : nullptr;
}

bool MainPageContext::IsOverEntity()
{
    GraphicViewAdapter* view = Adapter();
    return view && view->IsOverEntity();
}

bool MainPageContext::IsOverViewIcon()
{
    GraphicViewAdapter* view = Adapter();
    return view && view->IsOverViewIcon();
}

ZtLine MainPageContext::GetCursorRay(const QPoint& point)
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->CursorRay(point) : ZtLine();
}

ZtPressPick MainPageContext::GetPressPick()
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->PressPick() : ZtPressPick();
}

QPoint MainPageContext::GetLastCursorPoint()
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->LastCursorPoint() : QPoint();
}

QPoint MainPageContext::MapModelPointToScreen(const ZtPoint& p, bool* visible)
{
    if (GraphicViewAdapter* view = Adapter()) return view->ModelToScreen(p, visible);
    // Without a view, the point counts as not visible and maps to (0,0).
    if (visible) *visible = false;
    return {};
}

ZtPoint MainPageContext::MapScreenPointToModel(const QPoint& point)
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->ScreenToPlane(point) : ZtPoint();
}

ZtPoint MainPageContext::MapScreenPointToSurface(const QPoint& point)
{
    GraphicViewAdapter* view = Adapter();
    return view ? view->ScreenToSurface(point) : ZtPoint();
}

std::vector<std::uint64_t> MainPageContext::GetSelectType() { return ViewCalls().GetSelectType(); }

void MainPageContext::SetSelectType(const std::vector<std::uint64_t>& types)
{
    ViewCalls().SetSelectType(types);
}

void MainPageContext::SetAllowMultiSel(bool allow) { ViewCalls().SetAllowMultiSel(allow); }

void MainPageContext::ClearSelection() { m_window.ClearSelection(); }

void MainPageContext::SelectEntity(int entityId, bool additive, bool select)
{
    m_window.SelectEntity(entityId, additive, select);
}

// ---------------------------------------------------------------- messages and waiting

void MainPageContext::ShowPageTip(const std::string& text, int milliseconds)
{
    // Negative durations are clamped before the unsigned cast: -5 becomes 0, not a huge value.
    m_window.Notices().ShowTip(QString::fromStdString(text), unsigned(std::max(milliseconds, 0)));
}

void MainPageContext::Tell(PageMessageKind kind, const std::string& text)
{
    switch (kind) {
    case PageMessageKind::Info: ::ShowInfo(text); return;
    case PageMessageKind::Warning: ::ShowWarn(text); return;
    case PageMessageKind::Error: ::ShowError(text); return;
    // Plain is a bare OK box with an empty title.
    case PageMessageKind::Plain: ZtMessageBox(QString::fromStdString(text), QString(), MB_OK); return;
    }
}

bool MainPageContext::Ask(const std::string& text, PageQuestion question)
{
    switch (question) {
    case PageQuestion::YesNo: return ::ShowQuestion(text, 0);
    case PageQuestion::YesNoDefaultYes: return ::ShowQuestion(text, 1);
    case PageQuestion::OkCancel: return ZtMessageBox(QString::fromStdString(text), QString(), MB_OKCANCEL) == IDOK;
    }
    // This is reached only for a PageQuestion value not listed above; it counts as "no".
    return false;
}

bool MainPageContext::AskYesNoAbout(const std::string& text, const std::vector<ZtPoint>& places)
{
    // Where the places show on the screen, those within the view: their
    // marks are drawn over the scan, so a place behind a surface shows too.
    std::vector<QPoint> keepClear;
    CGraphicDispDlg* view = View();
    // Each place is mapped to view coordinates; only those inside the view rectangle are kept,
    // converted to global coordinates. Without a view, the list stays empty and the question is
    // placed normally.
    for (const ZtPoint& p : places) {
        const QPoint at = MapModelPointToScreen(p, nullptr);
        if (view && view->rect().contains(at)) keepClear.push_back(view->mapToGlobal(at));
    }
    return ::ShowQuestionClearOf(QString::fromStdString(text), keepClear, 0);
}

bool MainPageContext::RunWaiting(const std::string& what, const WaitingWork& work)
{
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    // The progress counter ties the wait dialog, the message and the cancel check together. It is
    // released only after DoModal returns, so it stays valid for the whole run of the work.
    const unsigned counter = progress.count();
    progress.SetPosAndMessage(counter, 0, what);
    // The work receives a check that reads the cancel flag for this counter; its result becomes
    // the dialog's result.
    ZtWait wait(counter, [&] { return work([&] { return progress.IsCancelRequested(counter); }); }, true);
    const int ok = wait.DoModal();
    progress.uncount(counter);
    // Any nonzero dialog result counts as success.
    return ok != 0;
}

bool MainPageContext::RunLong(const std::function<void(const std::function<bool()>& cancelled)>& work)
{
    ToolPage* page = Page();
    // With no live served page, the base class's RunLong does the work.
    if (!page) return ToolPageContext::RunLong(work);
    // The lambda only adapts the cancel-check type; the page's runner decides the result.
    return ToolPageRunLong(*page, [&work](const ZtCancelCheck& cancelled) { work(cancelled); });
}

AutoSaveMgr& MainPageContext::AutoSave() { return AutoSaveMgr::GetInstance(); }

void MainPageContext::WaitForAutoSaveIdle() { m_window.AutoSave().WaitForAutoSaveIdle(); }

MainPageContext::ToothGapQueryCall MainPageContext::ToothGapQuery() { return m_window.ToothGapQuery(); }

void MainPageContext::Launch3DModel() { m_window.Launch3DModel(); }

// ---------------------------------------------------------------- undo

void MainPageContext::AddUndoData(ZtUndoData* record)
{
    // The record is owned by the context either way: it goes to the current page's stack, or it is
    // deleted so it does not leak.
    if (ToolPage* page = Page())
        page->AddUndoData(record);
    else
        delete record;
}

void MainPageContext::UndoNewest()
{
    // Without a live page there is nothing to undo, and this does nothing.
    if (ToolPage* page = Page()) page->GetUndoStack().UndoNewest();
}

void MainPageContext::ClearUndoData()
{
    // Only the page's user undo data is cleared, through the page's own call.
    if (ToolPage* page = Page()) page->ClearUserUndoData();
}
