#include "ToolPageContext.h"

#include "AutoSaveMgr.h"
#include "ViewMouseMode.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtCacheStuff.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtProgressMgr.h"
#include "ZtRenderStatus.h"
#include "ZtUndoStack.h"
#include "ZtViewManager.h"
#include "ZtWait.h"

namespace {

ZtAuxRender* Overlays() { return ZtRenderStatus::GetInstance().GetAuxRender(); }

}  // namespace

// ---------------------------------------------------------------- scene and overlays

void BasicPageContext::AddEntity(ZtObject* object)
{
    // Without a view an entity goes into the model, an overlay object to the overlay renderer.
    if (auto* aux = dynamic_cast<ZtAuxObject*>(object)) {
        Overlays()->AddAuxObject(aux);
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
    // Without an overlay renderer (it went with the view) the object is held nowhere.
    auto* aux = dynamic_cast<ZtAuxObject*>(object);
    if (!aux || !ZtRenderStatus::Exists() || !Overlays()->RemoveAuxObject(aux, true)) delete object;
}

void BasicPageContext::ShowAuxObject(ZtObject* object, bool show)
{
    if (!object) return;
    if (auto* frame = dynamic_cast<ZtAuxFrame*>(object))
        frame->SetShown(show ? 1 : 0);
    else
        object->SetVisible(show);
}

void BasicPageContext::DrawAuxObject(ZtAuxObject* object) { Overlays()->DrawAuxObject(object); }

const ZtViewRegion* BasicPageContext::DrawingView()
{
    ZtAuxPainter* painter = Overlays() ? Overlays()->GetPainter() : nullptr;
    return painter ? painter->CurrentView() : nullptr;
}

const ZtViewRegion* BasicPageContext::ActiveView() { return ZtViewManager::GetInstance().GetActiveView(); }

void BasicPageContext::LookAt(const ZtPoint& target, const ZtVector& direction, const ZtVector& up)
{
    ZtViewManager& views = ZtViewManager::GetInstance();
    if (ZtViewRegion* view = views.GetActiveView()) views.ViewLookAt(view, target, direction, up);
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

void BasicPageContext::ShowToothReferences(bool show) { ZtCacheStuff::GetInstance().SetShowToothRef(show); }

void BasicPageContext::UpdateToothReferences() { ZtCacheStuff::GetInstance().UpdateToothRef(); }

void BasicPageContext::ShowBackupRoots(bool show) { ZtRenderStatus::GetInstance().SetShowBackupRoot(show); }

void BasicPageContext::ClearCollisionInfo()
{
    ZtCacheStuff::GetInstance().ShowCollisionInfo(std::vector<ZtCollisionPatch>{});
}

int BasicPageContext::GetMouseMode() { return MOUSE_NORMAL; }

// ---------------------------------------------------------------- picking and rays

ZtAuxObject* BasicPageContext::GetHitObject() { return Overlays()->GetHitObject(); }

void BasicPageContext::SetHitObject(ZtAuxObject* object) { Overlays()->SetHitObject(object); }

void BasicPageContext::HitTest(const QPoint& point) { Overlays()->HitTest(point); }

int BasicPageContext::GetHitPointIdx(const ZtAuxPolyline* polyline) { return polyline ? polyline->GetHitPointIdx() : -1; }

ZtObject* BasicPageContext::PickAt(const QPoint& point)
{
    ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
    return picker ? picker->DoSelect(point) : nullptr;
}

bool BasicPageContext::IsOverEntity()
{
    const int feedback = ZtRenderStatus::GetInstance().GetFeedbackType();
    return feedback == FEEDBACK_ENTITY || feedback == FEEDBACK_SELECTED_ENTITY;
}

bool BasicPageContext::IsOverViewIcon()
{
    const int feedback = ZtRenderStatus::GetInstance().GetFeedbackType();
    return feedback == FEEDBACK_ROTATE_ICON || feedback == FEEDBACK_TRANSLATE_ICON || feedback == FEEDBACK_SCALE_ICON;
}

ZtLine BasicPageContext::GetCursorRay(const QPoint& point)
{
    return ZtRenderStatus::GetInstance().GetRender()->GetCursorRay(point);
}

ZtPressPick BasicPageContext::GetPressPick() { return ZtRenderStatus::GetInstance().GetPressPick(); }

QPoint BasicPageContext::GetLastCursorPoint() { return ZtRenderStatus::GetInstance().GetLastCursorPoint(); }

QPoint BasicPageContext::MapModelPointToScreen(const ZtPoint& p, bool* visible)
{
    return ZtRenderStatus::GetInstance().GetRender()->MapModelPointToScreen(p, visible);
}

ZtPoint BasicPageContext::MapScreenPointToModel(const QPoint& point)
{
    return ZtRenderStatus::GetInstance().GetRender()->MapScreenPointToModel(point, 0.0);
}

ZtPoint BasicPageContext::MapScreenPointToSurface(const QPoint& point)
{
    ZtOpenGLRender* render = ZtRenderStatus::GetInstance().GetRender();
    return render ? render->MapScreenPointToModel(point) : ZtPoint();
}

std::vector<std::uint64_t> BasicPageContext::GetSelectType() { return ZtRenderStatus::GetInstance().GetSelectType(); }

void BasicPageContext::SetSelectType(const std::vector<std::uint64_t>& types)
{
    ZtRenderStatus::GetInstance().SetSelectType(types);
}

void BasicPageContext::SetAllowMultiSel(bool allow) { ZtRenderStatus::GetInstance().SetAllowMultiSel(allow); }

// ---------------------------------------------------------------- messages and waiting

void BasicPageContext::ShowInfo(const std::string& text) { ::ShowInfo(text); }

void BasicPageContext::ShowWarn(const std::string& text) { ::ShowWarn(text); }

void BasicPageContext::ShowError(const std::string& text) { ::ShowError(text); }

bool BasicPageContext::AskYesNo(const std::string& text, bool yesByDefault)
{
    return ::ShowQuestion(text, yesByDefault ? 1 : 0);
}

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

AutoSaveMgr& BasicPageContext::AutoSave() { return AutoSaveMgr::GetInstance(); }

void BasicPageContext::WaitForAutoSaveIdle() { AutoSave().DisableAndWaitIdle(); }

// ---------------------------------------------------------------- undo

void BasicPageContext::AddUndoData(ZtUndoData* record)
{
    if (m_undo)
        m_undo->Add(record);
    else
        delete record;
}

void BasicPageContext::UndoNewest()
{
    if (m_undo) m_undo->UndoNewest();
}

void BasicPageContext::ClearUndoData()
{
    if (m_undo) m_undo->Clear();
}

std::size_t BasicPageContext::GetUndoCount() { return m_undo ? m_undo->Size() : 0; }
