/*
 * Gives pages one object through which they reach the 3D display. Some calls pass straight to the
 * held view m_view. Others go to process-wide singletons (render status, cache, view manager,
 * collision manager), and most of these then invalidate m_view so the change gets drawn. Calls
 * that need the renderer, the overlay renderer or the picker first check that render status hands
 * one out. When it does not, they do nothing or return a default: null, a default point or line,
 * or an empty screen point.
 */
#include "GraphicViewAdapter.h"

#include <algorithm>

#include "CGraphicDispDlg.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "OpenGLVersion.h"
#include "ZtCacheStuff.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtModelEntities.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"
#include "ZtViewRegion.h"

void GraphicViewAdapter::Invalidate() { m_view.Invalidate(); }
void GraphicViewAdapter::ZoomIn() { m_view.ZoomIn(); }
void GraphicViewAdapter::ZoomOut() { m_view.ZoomOut(); }
void GraphicViewAdapter::FitActiveView() { m_view.FitActiveView(); }
void GraphicViewAdapter::FitOtherViews() { m_view.FitOtherViews(); }
void GraphicViewAdapter::ToggleZoomAreaMode() { m_view.ToggleZoomAreaMode(); }
void GraphicViewAdapter::ShowJaw(bool upper, bool show, bool withJawMesh) { m_view.ShowJaw(upper, show, withJawMesh); }
void GraphicViewAdapter::SetTreeButtonImage(bool treeShown) { m_view.SetTreeButtonImage(treeShown); }

// The selection types live in the render status singleton, not in the view.
std::vector<std::uint64_t> GraphicViewAdapter::GetSelectType() const
{
    return ZtRenderStatus::GetInstance().GetSelectType();
}

void GraphicViewAdapter::SetSelectType(const std::vector<std::uint64_t>& types)
{
    ZtRenderStatus::GetInstance().SetSelectType(types);
}

bool GraphicViewAdapter::IsAllowMultiSel() const { return ZtRenderStatus::GetInstance().IsAllowMultiSel(); }
void GraphicViewAdapter::SetAllowMultiSel(bool allow) { ZtRenderStatus::GetInstance().SetAllowMultiSel(allow); }

void GraphicViewAdapter::ToggleTestVersion()
{
    // After the OpenGLVersion call, the view is invalidated so the next picture is drawn with it.
    OpenGLVersion::Set_btestversion();
    m_view.Invalidate();
}

void GraphicViewAdapter::SetShowToothRef(bool show) { ZtCacheStuff::GetInstance().SetShowToothRef(show); }
bool GraphicViewAdapter::IsShowToothRef() const { return ZtCacheStuff::GetInstance().IsShowToothRef(); }
void GraphicViewAdapter::UpdateToothRef()
{
    // The reference is recomputed in the cache first, then the view is invalidated to show it.
    ZtCacheStuff::GetInstance().UpdateToothRef();
    m_view.Invalidate();
}

bool GraphicViewAdapter::IsMultiView() const { return ZtViewManager::GetInstance().IsMultiView(); }

void GraphicViewAdapter::SwitchToSingleView()
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    // With no views there is nothing to switch. Adjusting comes after switching so the regions are
    // fitted to the new mode.
    if (vm.GetViewCount() == 0) return;
    vm.SwitchToSingleView();
    vm.AdjustSingleView();
}

void GraphicViewAdapter::SwitchToMultiView()
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    if (vm.GetViewCount() == 0) return;
    vm.SwitchToMultiView();
    vm.AdjustMultiView();
}

ActiveViewPlacement GraphicViewAdapter::GetActiveViewPlacement() const
{
    ActiveViewPlacement p;
    // With an active view, its region supplies the origin and sizes. Otherwise the whole widget is
    // used, with the origin left at its default and the total height equal to the height.
    if (const ZtViewRegion* v = ZtViewManager::GetInstance().GetActiveView()) {
        p.origin = {v->Origin().x(), v->Origin().y()};
        p.width = v->Width();
        p.height = v->Height();
        p.totalHeight = v->TotalHeight();
        return p;
    }
    p.width = m_view.width();
    p.height = m_view.height();
    p.totalHeight = m_view.height();
    return p;
}

void GraphicViewAdapter::SetActiveViewRotation(const ZtMatrix& rotation)
{
    // Without an active view nothing changes and nothing is redrawn.
    if (ZtViewRegion* v = ZtViewManager::GetInstance().GetActiveView()) {
        v->GetXForm().SetRotation(rotation);
        m_view.Invalidate();
    }
}

void GraphicViewAdapter::ExtractToothFromCollision(ZtTooth* tooth)
{
    if (!tooth) return;
    ZtCollisionDetectMgr::GetInstance().ExtractTooth(tooth);
    ZtCacheStuff& cache = ZtCacheStuff::GetInstance();
    std::vector<ZtCollisionPatch> patches = cache.GetCollisionInfo();
    // A patch belongs to the tooth when its mesh pointer equals the tooth seen as a mesh. For
    // patches [A(tooth), B, C(tooth)], remove_if packs B to the front and erase leaves [B] to be
    // shown.
    const auto gone = std::remove_if(patches.begin(), patches.end(), [tooth](const ZtCollisionPatch& p) {
        return p.mesh == static_cast<ZtMesh*>(tooth);
    });
    // When no patch was the tooth's, the shown collisions are left as they are.
    if (gone == patches.end()) return;
    patches.erase(gone, patches.end());
    cache.ShowCollisionInfo(std::move(patches));
}

void GraphicViewAdapter::CancelExtractedTooth(ZtTooth* tooth) { ZtCollisionDetectMgr::GetInstance().CancelExtractedTooth(tooth); }

void GraphicViewAdapter::ShowCollisionInfo(const std::vector<ZtGapInfo*>& results)
{
    // The results are shown from the cache, then the view is invalidated.
    ZtCacheStuff::GetInstance().ShowCollisionInfo(results);
    m_view.Invalidate();
}

// The function is handed to the view's AfterNextPicture.
void GraphicViewAdapter::AfterNextPicture(std::function<void()> fn) { m_view.AfterNextPicture(std::move(fn)); }

void GraphicViewAdapter::SetShowToothFDI(bool show)
{
    ZtCacheStuff::GetInstance().SetShowToothFDI(show);
    m_view.Invalidate();
}

// ---------------------------------------------------------------- the open page's view

namespace {

ZtAuxRender* Overlays() { return ZtRenderStatus::GetInstance().GetAuxRender(); }
ZtOpenGLRender* Render() { return ZtRenderStatus::GetInstance().GetRender(); }

}  // namespace

// Null when render status has no overlay renderer.
ZtAuxObject* GraphicViewAdapter::GetHitObject() const { return Overlays() ? Overlays()->GetHitObject() : nullptr; }

void GraphicViewAdapter::SetHitObject(ZtAuxObject* object)
{
    if (ZtAuxRender* overlays = Overlays()) overlays->SetHitObject(object);
}

void GraphicViewAdapter::HitTest(const QPoint& point)
{
    if (ZtAuxRender* overlays = Overlays()) overlays->HitTest(point);
}

ZtObject* GraphicViewAdapter::PickAt(const QPoint& point)
{
    ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
    // Null when there is no picker.
    return picker ? picker->DoSelect(point) : nullptr;
}

bool GraphicViewAdapter::IsOverEntity() const
{
    const int feedback = ZtRenderStatus::GetInstance().GetFeedbackType();
    // Both the plain entity feedback and the selected entity feedback count as over an entity.
    return feedback == FEEDBACK_ENTITY || feedback == FEEDBACK_SELECTED_ENTITY;
}

bool GraphicViewAdapter::IsOverViewIcon() const
{
    const int feedback = ZtRenderStatus::GetInstance().GetFeedbackType();
    // Any of the three manipulator icon feedbacks counts.
    return feedback == FEEDBACK_ROTATE_ICON || feedback == FEEDBACK_TRANSLATE_ICON || feedback == FEEDBACK_SCALE_ICON;
}

ZtLine GraphicViewAdapter::CursorRay(const QPoint& point) const
{
    ZtOpenGLRender* render = Render();
    // A default line when there is no renderer.
    return render ? render->GetCursorRay(point) : ZtLine();
}

ZtPressPick GraphicViewAdapter::PressPick() const { return ZtRenderStatus::GetInstance().GetPressPick(); }

QPoint GraphicViewAdapter::LastCursorPoint() const { return ZtRenderStatus::GetInstance().GetLastCursorPoint(); }

QPoint GraphicViewAdapter::ModelToScreen(const ZtPoint& p, bool* visible) const
{
    if (ZtOpenGLRender* render = Render()) return render->MapModelPointToScreen(p, visible);
    // visible is written only through a non-null pointer.
    if (visible) *visible = false;
    return {};
}

ZtPoint GraphicViewAdapter::ScreenToPlane(const QPoint& point) const
{
    ZtOpenGLRender* render = Render();
    // The only difference from ScreenToSurface is the explicit 0.0 argument; ScreenToSurface
    // leaves that argument at its default.
    return render ? render->MapScreenPointToModel(point, 0.0) : ZtPoint();
}

ZtPoint GraphicViewAdapter::ScreenToSurface(const QPoint& point) const
{
    ZtOpenGLRender* render = Render();
    return render ? render->MapScreenPointToModel(point) : ZtPoint();
}

void GraphicViewAdapter::DrawAuxObject(ZtAuxObject* object)
{
    if (ZtAuxRender* overlays = Overlays()) overlays->DrawAuxObject(object);
}

const ZtViewRegion* GraphicViewAdapter::DrawingView() const
{
    // The view the overlay painter is drawing into, or null when there is no overlay renderer or
    // painter.
    ZtAuxPainter* painter = Overlays() ? Overlays()->GetPainter() : nullptr;
    return painter ? painter->CurrentView() : nullptr;
}

const ZtViewRegion* GraphicViewAdapter::ActiveView() const { return ZtViewManager::GetInstance().GetActiveView(); }

void GraphicViewAdapter::LookAt(const ZtPoint& target, const ZtVector& direction, const ZtVector& up)
{
    ZtViewManager& views = ZtViewManager::GetInstance();
    // Without an active view, the camera is left as it is.
    if (ZtViewRegion* view = views.GetActiveView()) views.ViewLookAt(view, target, direction, up);
}

void GraphicViewAdapter::ShowBackupRoots(bool show) { ZtRenderStatus::GetInstance().SetShowBackupRoot(show); }
