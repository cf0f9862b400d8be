#include "ToolPageContext.h"

#include "AutoSaveMgr.h"
#include "ViewMouseMode.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtMainPage.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtOpenGLRender.h"
#include "ZtPage.h"
#include "ZtProgressMgr.h"
#include "ZtRenderStatus.h"
#include "ZtUndoData.h"
#include "ZtWait.h"

// ---------------------------------------------------------------- without a main window

void BasicPageContext::AddEntity(ZtObject* object)
{
    // Without a view an entity goes into the model, an overlay object to the overlay renderer.
    if (auto* aux = dynamic_cast<ZtAuxObject*>(object)) {
        ZtRenderStatus::GetInstance().GetAuxRender()->AddAuxObject(aux);
        return;
    }
    ZtModel* model = GetModel();
    if (auto* entity = dynamic_cast<ZtEntity*>(object); entity && model) model->AddEntity(entity);
}

void BasicPageContext::RemoveEntity(ZtObject* object)
{
    if (!object) return;
    if (auto* entity = dynamic_cast<ZtEntity*>(object)) {
        if (ZtModel* model = GetModel()) model->DelEntityByID(entity->GetID());
        return;
    }
    auto* aux = dynamic_cast<ZtAuxObject*>(object);
    if (!aux || !ZtRenderStatus::GetInstance().GetAuxRender()->RemoveAuxObject(aux, true)) delete object;
}

void BasicPageContext::ShowAuxObject(ZtObject* object, bool show)
{
    if (!object) return;
    if (auto* frame = dynamic_cast<ZtAuxFrame*>(object))
        frame->SetShown(show ? 1 : 0);
    else
        object->SetVisible(show);
}

void BasicPageContext::DrawAuxObject(ZtAuxObject* object)
{
    ZtRenderStatus::GetInstance().GetAuxRender()->DrawAuxObject(object);
}

void BasicPageContext::ShowJaw(bool upper, bool show, bool withJawMesh)
{
    ZtModel* model = GetModel();
    if (!model) return;
    if (withJawMesh)
        for (ZtJaw* j : model->GetJaws())
            if (j->IsUp() == upper) j->SetVisible(show);
    for (ZtGum* g : model->GetGums())
        if (g->IsUp() == upper) g->SetVisible(show);
    if (ZtToothList* list = model->GetToothList(upper)) list->SetVisible(show);
    for (ZtTooth* t : model->GetTeeth())
        if (t->IsUp() == upper) t->SetVisible(show);
}

QObject* BasicPageContext::ViewLifetime() { return nullptr; }

ZtAuxObject* BasicPageContext::GetHitObject() { return ZtRenderStatus::GetInstance().GetAuxRender()->GetHitObject(); }

void BasicPageContext::SetHitObject(ZtAuxObject* object)
{
    ZtRenderStatus::GetInstance().GetAuxRender()->SetHitObject(object);
}

void BasicPageContext::HitTest(const QPoint& point) { ZtRenderStatus::GetInstance().GetAuxRender()->HitTest(point); }

int BasicPageContext::GetHitPointIdx(const ZtAuxPolyline* polyline) { return polyline ? polyline->GetHitPointIdx() : -1; }

ZtLine BasicPageContext::GetCursorRay(const QPoint& point)
{
    return ZtRenderStatus::GetInstance().GetRender()->GetCursorRay(point);
}

QPoint BasicPageContext::MapModelPointToScreen(const ZtPoint& p, bool* visible)
{
    return ZtRenderStatus::GetInstance().GetRender()->MapModelPointToScreen(p, visible);
}

ZtPoint BasicPageContext::MapScreenPointToModel(const QPoint& point)
{
    return ZtRenderStatus::GetInstance().GetRender()->MapScreenPointToModel(point, 0.0);
}

int BasicPageContext::GetMouseMode() { return MOUSE_NORMAL; }

std::vector<std::uint64_t> BasicPageContext::GetSelectType() { return ZtRenderStatus::GetInstance().GetSelectType(); }

void BasicPageContext::SetSelectType(const std::vector<std::uint64_t>& types)
{
    ZtRenderStatus::GetInstance().SetSelectType(types);
}

void BasicPageContext::ShowWarn(const std::string& text) { ::ShowWarn(text); }

void BasicPageContext::ShowError(const std::string& text) { ::ShowError(text); }

bool BasicPageContext::AskYesNo(const std::string& text) { return ::ShowQuestion(text, 0); }

bool BasicPageContext::RunWaiting(const std::string& what, const WaitingWork& work)
{
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    const unsigned counter = progress.count();
    progress.SetPosAndMessage(counter, 0, what);
    ZtWait wait(counter, [&] { return work([&] { return progress.IsCancelRequested(counter); }); }, true);
    const int ok = wait.DoModal();
    progress.uncount(counter);
    return ok != 0;
}

void BasicPageContext::WaitForAutoSaveIdle() { AutoSaveMgr::GetInstance().DisableAndWaitIdle(); }

void BasicPageContext::AddUndoData(ZtUndoData* record) { delete record; }

ToolPageContext& PageContext(const ZtPage& page)
{
    if (auto* context = dynamic_cast<ToolPageContext*>(page.GetMainWnd())) return *context;
    static BasicPageContext detached;
    return detached;
}

// ---------------------------------------------------------------- a page that hosts page rules

ZtModel* ToolPageContextRelay::GetModel() { return Target().GetModel(); }
void ToolPageContextRelay::AddEntity(ZtObject* object) { Target().AddEntity(object); }
void ToolPageContextRelay::RemoveEntity(ZtObject* object) { Target().RemoveEntity(object); }
void ToolPageContextRelay::ShowAuxObject(ZtObject* object, bool show) { Target().ShowAuxObject(object, show); }
void ToolPageContextRelay::DrawAuxObject(ZtAuxObject* object) { Target().DrawAuxObject(object); }
void ToolPageContextRelay::ShowJaw(bool upper, bool show, bool withJawMesh)
{
    Target().ShowJaw(upper, show, withJawMesh);
}
QObject* ToolPageContextRelay::ViewLifetime() { return Target().ViewLifetime(); }
ZtAuxObject* ToolPageContextRelay::GetHitObject() { return Target().GetHitObject(); }
void ToolPageContextRelay::SetHitObject(ZtAuxObject* object) { Target().SetHitObject(object); }
void ToolPageContextRelay::HitTest(const QPoint& point) { Target().HitTest(point); }
int ToolPageContextRelay::GetHitPointIdx(const ZtAuxPolyline* polyline) { return Target().GetHitPointIdx(polyline); }
ZtLine ToolPageContextRelay::GetCursorRay(const QPoint& point) { return Target().GetCursorRay(point); }
QPoint ToolPageContextRelay::MapModelPointToScreen(const ZtPoint& p, bool* visible)
{
    return Target().MapModelPointToScreen(p, visible);
}
ZtPoint ToolPageContextRelay::MapScreenPointToModel(const QPoint& point) { return Target().MapScreenPointToModel(point); }
int ToolPageContextRelay::GetMouseMode() { return Target().GetMouseMode(); }
void ToolPageContextRelay::SetMouseMode(int mode) { Target().SetMouseMode(mode); }
void ToolPageContextRelay::SetViewCursor(int cursorId) { Target().SetViewCursor(cursorId); }
void ToolPageContextRelay::ConfineCursor(bool confine) { Target().ConfineCursor(confine); }
std::vector<std::uint64_t> ToolPageContextRelay::GetSelectType() { return Target().GetSelectType(); }
void ToolPageContextRelay::SetSelectType(const std::vector<std::uint64_t>& types) { Target().SetSelectType(types); }
void ToolPageContextRelay::ClearSelection() { Target().ClearSelection(); }
void ToolPageContextRelay::SelectEntity(int entityId, bool additive, bool select)
{
    Target().SelectEntity(entityId, additive, select);
}
void ToolPageContextRelay::Redraw(bool view, bool tree) { Target().Redraw(view, tree); }
void ToolPageContextRelay::RedrawNow() { Target().RedrawNow(); }
void ToolPageContextRelay::Refresh() { Target().Refresh(); }
void ToolPageContextRelay::FitActiveView() { Target().FitActiveView(); }
void ToolPageContextRelay::SetWholeJaws(bool fromTeeth, bool whole) { Target().SetWholeJaws(fromTeeth, whole); }
void ToolPageContextRelay::ShowJawParts(bool show, bool upper, bool jawMeshOnly)
{
    Target().ShowJawParts(show, upper, jawMeshOnly);
}
void ToolPageContextRelay::SyncTreeVisibility() { Target().SyncTreeVisibility(); }
void ToolPageContextRelay::UpdateGumItem(int gumId, bool visible, bool needsRecalc)
{
    Target().UpdateGumItem(gumId, visible, needsRecalc);
}
void ToolPageContextRelay::DeleteEntityItem(int entityId) { Target().DeleteEntityItem(entityId); }
void ToolPageContextRelay::ShowPageTip(const std::string& text, int milliseconds)
{
    Target().ShowPageTip(text, milliseconds);
}
void ToolPageContextRelay::ShowWarn(const std::string& text) { Target().ShowWarn(text); }
void ToolPageContextRelay::ShowError(const std::string& text) { Target().ShowError(text); }
bool ToolPageContextRelay::AskYesNo(const std::string& text) { return Target().AskYesNo(text); }
bool ToolPageContextRelay::RunWaiting(const std::string& what, const WaitingWork& work)
{
    return Target().RunWaiting(what, work);
}
void ToolPageContextRelay::WaitForAutoSaveIdle() { Target().WaitForAutoSaveIdle(); }
// The page's own stack, whichever page the main window shows.
void ToolPageContextRelay::AddUndoData(ZtUndoData* record) { m_page.AddUndoData(record); }
void ToolPageContextRelay::UndoNewest() { m_page.ZtPage::Undo(); }
void ToolPageContextRelay::ClearUndoData() { m_page.ClearUndoData(); }
std::size_t ToolPageContextRelay::GetUndoCount() { return m_page.GetUndoCount(); }
CImageViewDlg::Host ToolPageContextRelay::PhotoViewHost() { return Target().PhotoViewHost(); }
void ToolPageContextRelay::Launch3DModel() { Target().Launch3DModel(); }
