/*
 * A QWidget that hosts the 3D view of a ZtModel, either the caller's model or its own, and routes
 * mouse input to navigation, picking, selection and the current tool page. Drawing, picking and
 * view layout go through shared singletons: ZtRenderStatus with its renderer, selecter and overlay
 * renderer, ZtViewManager, ZtCacheStuff and ZtVBOHandleMgr. OnCreate binds them to this model, and
 * the destructor unbinds them. Qt mouse events pass through the press filter into the OnXButton
 * handlers, which drive the m_mode state machine (normal, zoom area, pan, rotate, rotate about a
 * point, page drag) and keep the button-down flags. The press pick is stored in ZtRenderStatus,
 * and each page sees input through CallPage. A clicked frame-gizmo handle opens one
 * CDimensionInputWnd at a time, and the values entered in it reach the page through
 * OnDimensionValue.
 */
#include "CGraphicDispDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include "CButtonEx.h"
#include "CDimensionInputWnd.h"
#include "CMenuEx.h"
#include "GraphicViewHost.h"
#include "ToolPageTable.h"
#include "VarnelloSettings.h"
#include "ViewResources.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtCacheStuff.h"
#include "ZtConfigMgr.h"
#include "ZtKeyState.h"
#include "ZtLogger.h"
#include "ZtMessageBox.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtPage.h"
#include "ZtRenderStatus.h"
#include "ZtSystemOption.h"
#include "ZtVBOHandleMgr.h"
#include "ZtViewManager.h"
#include "ZtWinMessages.h"

namespace {

// Looked up again on every call, so it always returns the overlay renderer that the render-status
// singleton currently holds.
ZtAuxRender* Aux() { return ZtRenderStatus::GetInstance().GetAuxRender(); }

// Timer id passed to OnTimer for the middle-button hold.
constexpr int kHoldTimer = 1;
// A middle press held this long over the model switches rotation to turning about the held point.
constexpr int kHoldMilliseconds = 500;
// Largest allowed drift, in pixels and measured as |dx| + |dy|, between the press point and the
// last cursor point while the hold is pending.
constexpr int kHoldDrift = 5;

}  // namespace

// m_model binds to *model when one is given, otherwise to m_ownModel; the press filter takes the
// platform's double-click interval and distance to tell repeated presses from double clicks.
CGraphicDispDlg::CGraphicDispDlg(GraphicViewHost* mainWnd, QWidget* parent, ZtModel* model)
    : QWidget(parent),
      m_model(model ? *model : m_ownModel),
      m_mainWnd(mainWnd),
      m_pressFilter(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
                    QGuiApplication::styleHints()->mouseDoubleClickDistance())
{
    // Moves without a button must reach OnMouseMove for hover hit tests, feedback and activating
    // the view under the pointer.
    setMouseTracking(true);
    // paintEvent fills the whole rectangle when no renderer draws, so Qt need not clear the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    RegisterViewResources();
    m_holdTimer.setInterval(kHoldMilliseconds);
    // The interval is set here, but the timer only starts in OnMButtonDown, and only when the
    // press lands on the model.
    QObject::connect(&m_holdTimer, &QTimer::timeout, this, [this] { OnTimer(kHoldTimer); });
}

CGraphicDispDlg::~CGraphicDispDlg()
{
    // The popup holds a pointer to an aux frame, so it goes before the overlays are cleared.
    ClosePopup();
    m_holdTimer.stop();
    m_holdArmed = false;
    ZtCacheStuff::GetInstance().Clear();
    Aux()->Clear();
    // Forgotten after the overlays are cleared, so nothing later tries to remove it a second time.
    m_marker = nullptr;
    // Nothing may draw or pick this model once it is gone.
    ZtOpenGLRender* r = Render();
    // The shared renderer is detached, and its surface deleted, only while it still draws this
    // model; another view may own it by now.
    if (r && r->GetModel() == &m_model) {
        if (QWidget* surface = r->GetSurface()) delete surface;
        r->SetModel(nullptr);
    }
    if (ZtRenderStatus::GetInstance().GetSelecter()->GetModel() == &m_model)
        ZtRenderStatus::GetInstance().GetSelecter()->SetModel(nullptr);
    if (ZtCacheStuff::GetInstance().GetModel() == &m_model) ZtCacheStuff::GetInstance().SetModel(nullptr);
    ZtVBOHandleMgr::GetInstance().Clear();
}

ZtOpenGLRender* CGraphicDispDlg::Render() const { return ZtRenderStatus::GetInstance().GetRender(); }

// ---- creation ----------------------------------------------------------------

bool CGraphicDispDlg::OnCreate(bool withRenderer)
{
    // A second call returns true and creates nothing.
    if (m_created) return true;
    m_created = true;
    m_closeButton = new CButtonEx(this, IDC_VIEW_CLOSE_CASE);
    m_closeButton->hide();
    m_closeButton->LoadImageW(IDB_VIEW_CLOSE_CASE, false);
    m_treeButton = new CButtonEx(this, IDC_VIEW_TREE_TOGGLE);
    m_treeButton->hide();
    m_treeButton->LoadImageW(IDB_TREE_PANEL_SHOWN, false);
    // Each button takes its image's size, but at least 1 x 1, so a missing image still leaves a
    // valid widget.
    for (CButtonEx* b : {m_closeButton, m_treeButton}) b->resize(std::max(1, b->Width()), std::max(1, b->Height()));
    QObject::connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_mainWnd) m_mainWnd->CloseCase();
    });
    QObject::connect(m_treeButton, &QAbstractButton::clicked, this, [this] { SendToParent(WM_TOGGLE_MODEL_TREE); });
    // Without a renderer, the error text is what paintEvent shows in place of the scene.
    if (withRenderer) {
        CreateRenderer();
    } else {
        m_renderError = QStringLiteral("the display platform \"%1\" has no OpenGL windows")
                            .arg(QGuiApplication::platformName());
        ZT_LOG_INFO(ztlog::Morvik(), "3D view without drawing: " << m_renderError.toStdString());
    }
    ZtVBOHandleMgr::GetInstance();
    // Placed even without a renderer, so the tree button can still be used.
    PlaceButtons();
    return true;
}

// Drops everything that points into the current model (popup, press pick, caches, buffers,
// selection) while keeping the renderer and views.
void CGraphicDispDlg::ReleaseModelResources()
{
    ClosePopup();
    ZtRenderStatus::GetInstance().SetPressPick({});
    ZtCacheStuff::GetInstance().Clear();
    ZtVBOHandleMgr::GetInstance().Clear();
    ZtRenderStatus::GetInstance().GetSelecter()->Clear();
}

// The model and bitmaps are handed to the renderer before Create; on failure, the error is kept
// for paintEvent and the widget repaints. On success, painting goes through OnPaint, the cache and
// the selecter are bound to this model, and a single view is sized to the widget.
bool CGraphicDispDlg::CreateRenderer()
{
    ZtOpenGLRender* r = Render();
    const QString folder = QCoreApplication::applicationDirPath();
    r->SetModel(&m_model);
    r->SetBkGround(folder + "/bkg.bmp");
    r->SetLeftDownBmp(folder + "/rotate.bmp", folder + "/translate.bmp", folder + "/scale.bmp", folder + "/point_rotate.bmp");
    if (!r->Create(this, 24, 8)) {
        m_renderError = QString::fromStdString(r->GetLastError());
        ShowError(QStringLiteral("三维视图无法启动，模型不能显示：%1").arg(m_renderError));
        update();
        return false;
    }
    m_renderError.clear();
    r->SetPaintHandler([this] { OnPaint(); });
    ZtCacheStuff::GetInstance().SetModel(&m_model);
    ZtRenderStatus::GetInstance().GetSelecter()->SetModel(&m_model);
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.CreateSingleView();
    vm.SetTotalViewSize(width(), height());
    vm.AdjustSingleView();
    r->ResizeViewport(width(), height());
    return true;
}

bool CGraphicDispDlg::IsRendererValid() const
{
    const ZtOpenGLRender* r = Render();
    return r && r->IsValid();
}

// ---- scene operations ----------------------------------------------------------

void CGraphicDispDlg::AddEntity(ZtObject* object)
{
    if (!object) return;
    // Overlays go only to the overlay renderer; they never enter the model or the host's tree.
    if (object->IsKindOf(ZT_OBJ_AUX)) {
        if (auto* aux = dynamic_cast<ZtAuxObject*>(object)) Aux()->AddAuxObject(aux);
        return;
    }
    if (!object->IsKindOf(ZT_OBJ_ENTITY)) return;
    auto* entity = dynamic_cast<ZtEntity*>(object);
    if (!entity) return;
    // A tooth needs the dentition of its side first; a new list takes the tooth's parent jaw, and
    // a list marked deleted is revived. In both cases the list is added to the host's tree before
    // the tooth.
    if (entity->GetObjectType() == ZT_OBJ_TOOTH) {
        // A tooth needs its dentition: made, or taken back from the recycle bin.
        auto* tooth = static_cast<ZtTooth*>(entity);
        ZtToothList* list = m_model.GetToothList(tooth->IsUp());
        if (!list) {
            list = new ZtToothList;
            list->SetParent(tooth->GetParent());
            m_model.AddEntity(list);
            if (m_mainWnd) m_mainWnd->AddEntityItem(list);
        } else if (list->IsDeleted()) {
            list->SetDeleted(false);
            if (m_mainWnd) m_mainWnd->AddEntityItem(list);
        }
    }
    m_model.AddEntity(entity);
    if (m_mainWnd) m_mainWnd->AddEntityItem(entity);
}

void CGraphicDispDlg::RemoveEntity(ZtObject* object)
{
    if (!object) return;
    if (object->IsKindOf(ZT_OBJ_AUX)) {
        auto* aux = dynamic_cast<ZtAuxObject*>(object);
        if (!aux) return;
        // Closing the popup first keeps it from holding a frame that is about to be removed, and
        // m_marker is cleared so the hold marker is never removed twice.
        if (m_popup && m_popup->GetAuxFrame() == aux) ClosePopup();
        if (aux == m_marker) m_marker = nullptr;
        Aux()->RemoveAuxObject(aux, true);
        return;
    }
    auto* entity = dynamic_cast<ZtEntity*>(object);
    if (!entity) return;
    // The id is read first, because RemoveDependants deletes the entity from the model by id.
    const int id = entity->GetID();
    RemoveDependants(entity);
    if (m_mainWnd) m_mainWnd->DeleteEntityItem(id);
}

// Removes an entity together with what depends on it. A jaw takes its dentitions (each with its
// teeth), its gums and its teeth's buffers. A dentition takes the teeth whose parent is its jaw.
// Example: removing a jaw with one dentition of 14 teeth and two gums drops the 14 teeth, the
// dentition, both gums and then the jaw.
void CGraphicDispDlg::RemoveDependants(ZtObject* object)
{
    auto* entity = dynamic_cast<ZtEntity*>(object);
    if (!entity) return;
    // Mesh buffers are released before the model deletes the entity, while the pointer still names
    // a live mesh.
    auto drop = [this](ZtEntity* e) {
        if (auto* mesh = dynamic_cast<ZtMesh*>(e)) ZtVBOHandleMgr::GetInstance().RemoveMesh(mesh);
        m_model.DelEntityByID(e->GetID());
    };
    const std::uint64_t type = entity->GetObjectType();
    if (type == ZT_OBJ_JAW) {
        const auto* jaw = static_cast<ZtJaw*>(entity);
        const std::vector<ZtToothList*> lists = m_model.GetToothLists();
        // Copies are walked backward, since every drop changes the model's lists.
        for (size_t i = lists.size(); i-- > 0;)
            if (lists[i]->GetParent() == jaw) RemoveDependants(lists[i]);
        const std::vector<ZtGum*> gums = m_model.GetGums();
        for (size_t i = gums.size(); i-- > 0;)
            if (gums[i]->GetParent() == jaw) drop(gums[i]);
        // Teeth of the jaw outside any dentition go with the jaw in the model;
        // their buffers go now.
        for (ZtTooth* t : m_model.GetTeeth())
            if (t->GetParent() == jaw) ZtVBOHandleMgr::GetInstance().RemoveMesh(t);
    } else if (type == ZT_OBJ_DENTITION) {
        // Teeth belong to a dentition through its parent jaw, not through the list itself.
        const ZtJaw* jaw = static_cast<ZtToothList*>(entity)->GetParent();
        const std::vector<ZtTooth*> teeth = m_model.GetTeeth();
        for (size_t i = teeth.size(); i-- > 0;)
            if (teeth[i]->GetParent() == jaw) drop(teeth[i]);
    }
    drop(entity);
}

void CGraphicDispDlg::ShowJaw(bool upper, bool show, bool withJawMesh)
{
    // Changed entities are gathered so the host hears about them in one call.
    std::vector<ZtEntity*> changed;
    auto set = [&](ZtEntity* e) {
        e->SetVisible(show);
        changed.push_back(e);
    };
    if (withJawMesh)
        for (ZtJaw* j : m_model.GetJaws())
            if (j->IsUp() == upper) set(j);
    for (ZtGum* g : m_model.GetGums())
        if (g->IsUp() == upper) set(g);
    if (ZtToothList* list = m_model.GetToothList(upper)) set(list);
    for (ZtTooth* t : m_model.GetTeeth())
        if (t->IsUp() == upper) set(t);
    if (m_mainWnd) m_mainWnd->OnEntitiesVisibilityChanged(changed);
    Invalidate();
}

void CGraphicDispDlg::ShowAuxObject(ZtObject* object, bool show)
{
    if (!object) return;
    // Frames are shown through SetShown rather than SetVisible; hiding the frame whose popup is
    // open also closes the popup.
    if (object->IsKindOf(ZT_OBJ_AUX_FRAME)) {
        if (auto* frame = dynamic_cast<ZtAuxFrame*>(object)) {
            frame->SetShown(show ? 1 : 0);
            if (!show && m_popup && m_popup->GetAuxFrame() == frame) ClosePopup();
        }
        return;
    }
    object->SetVisible(show);
}

void CGraphicDispDlg::SetMouseMode(int mode)
{
    // The mode before the change is kept so that a middle-button release can restore it.
    m_prevMode = m_mode;
    m_mode = mode;
}

// Leaves m_prevMode as it is, unlike SetMouseMode.
void CGraphicDispDlg::ToggleZoomAreaMode() { m_mode = m_mode == MOUSE_ZOOM_AREA ? MOUSE_NORMAL : MOUSE_ZOOM_AREA; }

void CGraphicDispDlg::ZoomOut()
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* active = vm.GetActiveView();
    if (!active) return;
    // Each call scales by 0.9; there is no lower bound here.
    vm.ScaleView(active, 0.9);
    Invalidate();
}

void CGraphicDispDlg::ZoomIn()
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* active = vm.GetActiveView();
    if (!active) return;
    vm.ScaleView(active, 1.1);
    // Each call scales by 1.1, capped at kMaxScale.
    if (active->GetXForm().GetScale() > ZtViewManager::kMaxScale) active->GetXForm().SetScale(ZtViewManager::kMaxScale);
    Invalidate();
}

ZtBBox CGraphicDispDlg::SceneBox() const
{
    // Only visible entities that are not deleted count; with none, the box stays as
    // default-constructed.
    ZtBBox box;
    for (ZtEntity* e : m_model.GetEntities())
        if (e->IsVisible() && !e->IsDeleted()) box.Add(e->GetBBox());
    return box;
}

void CGraphicDispDlg::FitActiveView()
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    // Repaints only when FitView reports a change.
    if (vm.FitView(vm.GetActiveView(), SceneBox())) Invalidate();
}

void CGraphicDispDlg::FitOtherViews()
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    const ZtBBox box = SceneBox();
    const std::vector<ZtViewRegion*> views = vm.GetAllViews();
    // Starts at index 1, so the first view keeps its framing; nothing is repainted here.
    for (size_t i = 1; i < views.size(); ++i) vm.FitView(views[i], box);
}

void CGraphicDispDlg::ShowViewButtons(int showCommand)
{
    // The close-case button shows with the case, so that the case can be closed.
    if (m_closeButton)
    {
        // Any show command other than SW_HIDE shows both buttons.
        m_closeButton->setVisible(showCommand != SW_HIDE);
        m_closeButton->SetToolTipText(QStringLiteral("关闭病例"));
        m_closeButton->raise();
    }
    if (m_treeButton) m_treeButton->setVisible(showCommand != SW_HIDE);
}

void CGraphicDispDlg::SetTreeButtonImage(bool treeShown)
{
    if (m_treeButton) m_treeButton->LoadImageW(treeShown ? IDB_TREE_PANEL_SHOWN : IDB_TREE_PANEL_HIDDEN, false);
}

void CGraphicDispDlg::Invalidate()
{
    ZtOpenGLRender* r = Render();
    // With no valid renderer, the Qt repaint draws the fallback background and error text.
    if (r && r->IsValid()) r->Invalidate();
    else update();
}

// Queues fn to run after the next picture. Without a renderer it runs on the next event-loop turn.
// With one, OnPaint schedules it after the frame, and the 1000 ms timer covers the case of no
// frame.
void CGraphicDispDlg::AfterNextPicture(std::function<void()> fn)
{
    m_afterPicture.push_back(std::move(fn));
    if (!IsRendererValid()) {
        QTimer::singleShot(0, this, [this] { RunAfterPicture(); });
        return;
    }
    Invalidate();
    QTimer::singleShot(1000, this, [this] { RunAfterPicture(); });
}

void CGraphicDispDlg::RunAfterPicture()
{
    std::vector<std::function<void()>> due;
    // The list is emptied before running, so callbacks that queue more land in the fresh list, and
    // a later run (such as the 1 s fallback) finds nothing to repeat.
    due.swap(m_afterPicture);
    for (auto& fn : due) fn();
}

void CGraphicDispDlg::SendToParent(UINT message)
{
    // A parent that is not a ZtMsgTarget gets nothing.
    if (auto* parent = dynamic_cast<ZtMsgTarget*>(parentWidget())) SendMessage(parent, message, 0, 0);
}

void CGraphicDispDlg::CallPage(const std::function<void(ZtPage*)>& call)
{
    // With no host or no current page, the call is dropped.
    if (!m_mainWnd || !m_mainWnd->GetCurrentPage()) return;
    m_mainWnd->ForwardToPage(call);
}

// ---- painting and size ---------------------------------------------------------

bool CGraphicDispDlg::PageDrawsIn(ZtPage* page, bool mainView) const
{
    // Pages that say so in their row (the bite page and its alignment copy draw
    // their baselines) draw in every view, during drags too.
    const ZtRuntimeClass* cls = page->GetRuntimeClass();
    // The traits are looked up by the page's class name in the tool-page table.
    const bool everyView = cls && (ToolPageViewTraitsOf(cls->m_lpszClassName) & kDrawsInEveryView);
    // Example: during a pan in the main view, only pages flagged kDrawsInEveryView draw there; in
    // normal mode, every page draws in the main view.
    return mainView ? (m_mode == MOUSE_NORMAL || everyView) : everyView;
}

void CGraphicDispDlg::OnPaint()
{
    ZtOpenGLRender* r = Render();
    if (!r || !r->IsValid()) return;
    ZtViewManager& vm = ZtViewManager::GetInstance();
    // Each view gets the scene, then the overlays, then the page drawing, in that order, so pages
    // draw over the overlays.
    for (ZtViewRegion* view : vm.GetAllViews()) {
        r->BeginView(view);
        r->RenderScene(true);
        Aux()->Render();
        const bool mainView = view == vm.GetActiveView();
        CallPage([&](ZtPage* page) {
            if (PageDrawsIn(page, mainView)) page->Draw();
        });
    }
    // Drawn once, over all views, after the loop.
    if (m_mode == MOUSE_ZOOM_AREA) r->DrawZoomArea();
    r->Flush();
    ++m_pictures;
    // Callbacks queued by AfterNextPicture run after this frame instead of waiting for the 1 s
    // fallback.
    if (!m_afterPicture.empty()) QTimer::singleShot(0, this, [this] { RunAfterPicture(); });
    // The buttons take the pixels under them as their background.
    for (CButtonEx* b : {m_closeButton, m_treeButton}) {
        if (!b) continue;
        // Each button takes the rendered pixels under its own geometry as its background.
        const QImage snapshot = r->CreateSnapshot(b->geometry());
        if (!snapshot.isNull()) b->SetTransparentOnView(snapshot);
    }
}

void CGraphicDispDlg::paintEvent(QPaintEvent*)
{
    // A valid renderer's surface covers the widget, so only the fallback paints here.
    if (IsRendererValid()) return;  // the OpenGL surface covers the window
    QPainter p(this);
    p.fillRect(rect(), QColor(60, 70, 90));
    if (!m_renderError.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("三维视图无法启动：%1").arg(m_renderError));
    }
}

void CGraphicDispDlg::OnSize(UINT, int cx, int cy)
{
    PlaceButtons();  // the tree button stays usable without a renderer
    ZtOpenGLRender* r = Render();
    if (!r || !r->IsValid()) return;
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.SetTotalViewSize(cx, cy);
    r->ResizeViewport(cx, cy);
    // Layout follows the current mode: the multi-view layout when several views are shown, the
    // single layout otherwise.
    if (vm.IsMultiView()) vm.AdjustMultiView();
    else vm.AdjustSingleView();
    // The views changed size: all of them are drawn again, the part that came in too.
    r->Invalidate();
}

void CGraphicDispDlg::PlaceButtons()
{
    const QRect client = rect();
    // x is the width minus the button width minus 1. Example: a width of 800 and a button 24 wide
    // give x = 775, with y one pixel below the top.
    if (m_closeButton) m_closeButton->move(client.right() + 1 - m_closeButton->Width() - 1, client.top() + 1);
    if (m_treeButton) {
        const int w = m_treeButton->Width(), h = m_treeButton->Height();
        const int bottom = client.bottom() + 1;
        // Example: a height of 600 and a button 40 high give y = 550 with the handle at the
        // bottom, and 600 - (600 + 40) / 2 = 280 when centred.
        const int y = ZtConfigMgr::GetInstance().GetBoolValue(CFG_IS_TREE_HANDLE_BOTTOM) ? bottom - h - 10
                                                                                      : bottom - (client.height() + h) / 2;
        m_treeButton->move(client.right() + 1 - w, y);
    }
}

void CGraphicDispDlg::resizeEvent(QResizeEvent*) { OnSize(0, width(), height()); }

// ---- left button -----------------------------------------------------------------

void CGraphicDispDlg::OnLButtonDown(UINT flags, const QPoint& point)
{
    m_leftDown = true;
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    if (m_mode == MOUSE_ZOOM_AREA) rs.StartZoomArea(point);
    // Additive selection needs Ctrl, normal mode and multi-selection allowed; the release resets
    // it to 0.
    if ((flags & MK_CONTROL) && m_mode == MOUSE_NORMAL && rs.IsAllowMultiSel()) m_additive = 1;
    // The pick is stored before the page callback, so the page can read the press pick during
    // LButtonDownCallback.
    PickAtPress(point);
    CallPage([&](ZtPage* p) { p->LButtonDownCallback(flags, point); });
    // Any move clears this; the release uses it to tell a click from a drag.
    m_clickWithoutMove = true;
}

void CGraphicDispDlg::PickAtPress(const QPoint& point)
{
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    // A press where no move brought the pointer (input that queued while the
    // window was busy): the overlays are hit where the press is.
    if (m_mode == MOUSE_NORMAL && point != rs.GetLastCursorPoint()) Aux()->HitTest(point);
    ZtPressPick pick;
    pick.point = point;
    pick.overlayHit = Aux()->GetHitObject();
    if (ZtViewRegion* active = ZtViewManager::GetInstance().GetActiveView()) pick.ray = active->CursorRay(QPointF(point));
    // In the other modes, picked stays empty.
    if (m_mode == MOUSE_NORMAL || m_mode == MOUSE_PAGE_DRAG) pick.picked = rs.GetSelecter()->DoSelect(point);
    if (const auto* vertex = dynamic_cast<const ZtVertexObject*>(pick.picked)) pick.vertex = vertex->GetVertex();
    // Each press gets a new serial, so readers of the press pick can tell two presses at the same
    // point apart.
    pick.serial = ++m_presses;
    rs.SetPressPick(pick);
}

void CGraphicDispDlg::OnLButtonUp(UINT flags, const QPoint& point)
{
    // A release with no press recorded here (filtered out, or pressed outside the view) only
    // resets the click state.
    if (!m_leftDown) {
        // The press was dropped or never reached the view: nothing goes to the page.
        m_additive = 0;
        m_clickWithoutMove = false;
        return;
    }
    m_leftDown = false;
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    switch (m_mode) {
    case MOUSE_NORMAL: SelectAtPoint(point); break;
    case MOUSE_ZOOM_AREA:
        // The rectangle is applied before the mode returns to normal and the parent is told the
        // zoom is done.
        ZoomToArea();
        m_mode = MOUSE_NORMAL;
        rs.FinishZoomArea();
        SendToParent(WM_ZOOM_AREA_DONE);
        break;
    case MOUSE_PAGE_DRAG:
    case MOUSE_PAN:
    case MOUSE_ROTATE:
    case MOUSE_ROTATE_POINT: m_mode = MOUSE_NORMAL; break;
    default: break;
    }
    m_additive = 0;
    ZtAuxObject* hit = Aux()->GetHitObject();
    // The popup opens only for a frame hit clicked without a move since the press.
    if (hit && hit->IsKindOf(ZT_OBJ_AUX_FRAME) && m_clickWithoutMove) OpenPopupFor(hit, point);
    CallPage([&](ZtPage* p) { p->LButtonUpCallback(flags, point); });
    m_confined = false;  // a confinement lasts no longer than the press
    Invalidate();
    m_clickWithoutMove = false;
}

QPoint CGraphicDispDlg::ConfinedPoint(const QPoint& point) const
{
    // Only applies while confined and while the widget has a size. Example: with a width of 800, x
    // = 812 is clamped to 799.
    if (!m_confined || width() <= 0 || height() <= 0) return point;
    return QPoint(std::clamp(point.x(), 0, width() - 1), std::clamp(point.y(), 0, height() - 1));
}

void CGraphicDispDlg::OpenPopupFor(ZtObject* object, const QPoint& point)
{
    auto* frame = dynamic_cast<ZtAuxFrame*>(object);
    if (!frame) return;
    // Any previous popup goes first, so at most one exists.
    ClosePopup();
    const int mode = frame->GetOperMode();
    // An operation mode of 1 gives a rotation popup, 0 a translation popup and any other value the
    // kind with no label or range.
    const int kind = mode == 1 ? CDimensionInputWnd::KIND_ROTATION
                               : (mode == 0 ? CDimensionInputWnd::KIND_TRANSLATION : CDimensionInputWnd::KIND_OTHER);
    m_popup = new CDimensionInputWnd(kind, point, this);
    m_popup->Create(IDD_DIMENSION_INPUT, this);
    m_popup->SetAuxFrame(frame);
    m_popup->ShowInput();
}

void CGraphicDispDlg::ClosePopup()
{
    if (!m_popup) return;
    CDimensionInputWnd* popup = m_popup;
    // m_popup is cleared before the window is destroyed, so any ClosePopup reached from inside
    // returns early.
    m_popup = nullptr;
    if (popup->IsWindow()) popup->DestroyWindow();
    // A popup closed from its own value handler goes once that returns.
    if (popup->IsInCall()) popup->deleteLater();
    else delete popup;
}

void CGraphicDispDlg::SelectAtPoint(const QPoint& point)
{
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    // When the select types include ZT_OBJ_NONE, a click selects nothing and the tree is not
    // synced.
    if (rs.ExistSelectType(ZT_OBJ_NONE)) return;
    Aux()->DoSelect(point);
    // An overlay hit takes the click; scene selection runs only when the click missed every
    // overlay.
    if (!Aux()->GetHitObject()) {
        ClosePopup();
        // Without additive selection, entity states, and mesh element states when faces, edges or
        // vertices are selectable, are reset before the new pick.
        if (m_additive != 1) {
            m_model.ResetObjectState(ZT_OBJ_ENTITY, 0);
            if (rs.ExistSelectType(ZT_OBJ_FACE) || rs.ExistSelectType(ZT_OBJ_EDGE) || rs.ExistSelectType(ZT_OBJ_VERTEX))
                ResetMeshElementStates();
        }
        ZtObject* picked = rs.GetSelecter()->DoSelect(point);
        // The picked object's selection is toggled; the page is told even when nothing was picked
        // (picked is null).
        if (picked) picked->SetSelected(!picked->IsSelected());
        CallPage([&](ZtPage* p) { p->DoSelect(picked); });
    }
    // The tree is synced whether the click hit an overlay or the scene.
    if (m_mainWnd) m_mainWnd->SyncSelectionFromScene();
}

void CGraphicDispDlg::ResetMeshElementStates()
{
    ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
    for (ZtEntity* e : m_model.GetEntities())
        if (auto* mesh = dynamic_cast<ZtMesh*>(e)) picker->ResetElementStates(mesh);
}

void CGraphicDispDlg::OnLButtonDblClk(UINT flags, const QPoint& point)
{
    // The release after a double click belongs to it.
    m_leftDown = true;
    // The pick is refreshed for the double click before the page sees it.
    PickAtPress(point);
    CallPage([&](ZtPage* p) { p->OnLButtonDblClkCallback(flags, point); });
}

// ---- right button ----------------------------------------------------------------

void CGraphicDispDlg::OnRButtonDown(UINT, const QPoint&) { m_rightDown = true; }

void CGraphicDispDlg::OnRButtonUp(UINT flags, const QPoint& point)
{
    if (!m_rightDown) return;
    m_rightDown = false;
    // The page sees the right release first; the menu opens afterwards.
    CallPage([&](ZtPage* p) { p->RButtonUpCallback(flags, point); });
    auto* frame = dynamic_cast<ZtAuxFrame*>(Aux()->GetHitObject());
    // A hit index of -1 means no handle was hit; the menu is offered only for frames in operation
    // mode 1.
    if (frame && frame->GetHitIndex() != -1 && frame->GetOperMode() == 1) {
        CMenuEx menu;
        if (menu.LoadMenuW(IDR_AUX_FRAME_MENU))
            if (CMenuEx* sub = menu.GetSubMenu(0)) {
                const QPoint at = mapToGlobal(point) + QPoint(10, 0);
                sub->TrackPopupMenu(TPM_LEFTBUTTON, at.x(), at.y(), this);
            }
    }
}

LRESULT CGraphicDispDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == ID_LOOK_ALONG_FRAME_AXIS) {
        OnLookAlongFrameAxis();
        return 0;
    }
    return ZtMsgTarget::OnMessage(message, wParam, lParam);
}

void CGraphicDispDlg::OnLookAlongFrameAxis()
{
    ClosePopup();
    // Only the first selected jaw counts: 0 for upper, 1 for lower, -1 for none. Any value other
    // than 0, including -1, takes the lower-jaw signs.
    int side = -1;
    for (ZtJaw* jaw : m_model.GetJaws())
        if (jaw->IsSelected()) {
            side = jaw->IsUp() ? 0 : 1;
            break;
        }
    if (auto* frame = dynamic_cast<ZtAuxFrame*>(Aux()->GetHitObject())) {
        const int i = frame->GetHitIndex();
        const ZtFrame& f = frame->GetFrame();
        const ZtVector &X = f.DirX(), &Y = f.DirY(), &Z = f.DirZ();
        const bool upper = side == 0;
        ZtVector a, b;
        bool ok = true;
        // Handles 0 to 2 each pick a pair of frame axes, negated for the lower jaw; any other
        // handle leaves the view as it is.
        switch (i) {
        case 0: a = upper ? Y : -Y; b = upper ? Z : -Z; break;
        case 1: a = upper ? -X : X; b = upper ? Z : -Z; break;
        case 2: a = upper ? Y : -Y; b = upper ? X : -X; break;
        default: ok = false; break;
        }
        ZtViewManager& vm = ZtViewManager::GetInstance();
        if (ok) vm.ViewLookAt(vm.GetActiveView(), f.GetOrigin(), a, b);
    }
    Invalidate();
}

// ---- middle button ----------------------------------------------------------------

void CGraphicDispDlg::OnMButtonDown(UINT flags, const QPoint& point)
{
    m_middleDown = true;
    // Ctrl selects panning; otherwise the drag rotates, and the hold timer is armed only when the
    // press is on the model.
    if (flags & MK_CONTROL) {
        SetMouseMode(MOUSE_PAN);
    } else {
        SetMouseMode(MOUSE_ROTATE);
        ZtOpenGLRender* r = Render();
        if (r && r->IsMouseOnModel(point)) {
            m_holdTimer.start();
            m_holdPoint = point;
            m_holdArmed = true;
        }
    }
    UpdateCursor();
}

void CGraphicDispDlg::OnTimer(UINT id)
{
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    const QPoint last = rs.GetLastCursorPoint();
    // Example: a press at (100,100) with the last cursor at (103,104) gives d = 7, so this tick
    // does nothing; the timer keeps running and checks again on the next tick.
    const int d = std::abs(m_holdPoint.x() - last.x()) + std::abs(m_holdPoint.y() - last.y());
    if (d > kHoldDrift) return;
    if (id == kHoldTimer && m_holdArmed) {
        // m_mode is restored first, so SetMouseMode stores the mode from before the middle press
        // in m_prevMode rather than MOUSE_ROTATE, and the release returns to it.
        m_mode = m_prevMode;
        SetMouseMode(MOUSE_ROTATE_POINT);
        ZtOpenGLRender* r = Render();
        // The screen point maps to the model, and that model point maps to the world; RotateByDrag
        // uses both to keep the view turning about it.
        m_centreModel = r->MapScreenPointToModel(last);
        m_centreWorld = r->MapModelPointToWorld(m_centreModel);
        m_holdTimer.stop();
        m_holdArmed = false;
        // A leftover marker is removed before a new one is made.
        if (m_marker) RemoveEntity(m_marker);
        m_marker = new ZtAuxText;
        m_marker->SetSize(40);
        m_marker->SetColor(ZtColor(0, 125, 255, 100));
        m_marker->SetTextType(AUX_TEXT_SCREEN);
        m_marker->SetText("+");
        m_marker->SetVisible(true);
        m_marker->SetTextPos(QPoint(last.x() - 11, last.y() + 19));
        AddEntity(m_marker);
    }
    Invalidate();
}

void CGraphicDispDlg::OnMButtonUp(UINT, const QPoint&)
{
    if (!m_middleDown) return;
    m_middleDown = false;
    // A release before the timer fires disarms the hold.
    if (m_holdArmed) {
        m_holdTimer.stop();
        m_holdArmed = false;
    }
    m_mode = m_prevMode;
    if (m_marker) {
        // m_marker is cleared before RemoveEntity, so the marker check in RemoveEntity has nothing
        // to clear.
        ZtAuxText* marker = m_marker;
        m_marker = nullptr;
        RemoveEntity(marker);
    }
    UpdateCursor();
    Invalidate();
}

// ---- moves, navigation -----------------------------------------------------------

void CGraphicDispDlg::OnMouseMove(UINT flags, const QPoint& point)
{
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    const bool middle = flags & MK_MBUTTON, ctrl = flags & MK_CONTROL;
    // Ctrl with the middle button pans unless the view is turning about a point; pressing or
    // releasing Ctrl in mid-drag switches between pan and rotate.
    if (middle && ctrl && m_mode != MOUSE_ROTATE_POINT) {
        if (m_mode == MOUSE_ROTATE) {
            m_mode = MOUSE_PAN;
            UpdateCursor();
        }
        PanByDrag(point);
    } else if (middle) {
        if (m_mode == MOUSE_PAN) {
            m_mode = MOUSE_ROTATE;
            UpdateCursor();
        }
        RotateByDrag(point);
    } else if (flags & MK_RBUTTON) {
        // nothing
    } else {
        if (flags & MK_LBUTTON) {
            // A left drag only updates the zoom rectangle; it skips hover hit tests and feedback.
            if (m_mode == MOUSE_ZOOM_AREA) rs.UnderZoomArea(point);
        } else {
            ZtViewManager& vm = ZtViewManager::GetInstance();
            ZtViewRegion* under = vm.GetView(point);
            // Moving over another view makes it active and closes the popup, which belongs to the
            // old view's frame.
            if (under && under != vm.GetActiveView()) {
                ClosePopup();
                vm.SetActiveView(under);
            }
            Aux()->HitTest(point);
            // Renderer feedback is updated only when no overlay is under the pointer.
            if (!Aux()->GetHitObject()) Render()->ProcessFeedback(point);
        }
        if (m_mode == MOUSE_NORMAL) HighlightAtCursor(point);
    }
    // The page sees moves only in normal and page-drag modes.
    if (m_mode == MOUSE_NORMAL || m_mode == MOUSE_PAGE_DRAG) CallPage([&](ZtPage* p) { p->MouseMoveCallback(flags, point); });
    // Stored after the handlers, so RotateByDrag and PanByDrag read the previous point as the
    // drag's start.
    rs.SetLastCursorPoint(point);
    Invalidate();
    m_clickWithoutMove = false;
    UpdateHitPrecision();
}

void CGraphicDispDlg::HighlightAtCursor(const QPoint& point)
{
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    // Hover highlighting runs only while vertices or edges are selectable.
    if (!rs.ExistSelectType(ZT_OBJ_VERTEX) && !rs.ExistSelectType(ZT_OBJ_EDGE)) return;
    ZtObject* hovered = rs.GetSelecter()->DoSelect(point);
    // When nothing is hovered but the renderer shows feedback, the page is not told, so the
    // feedback is kept.
    if (!hovered && rs.GetFeedbackType() != FEEDBACK_NONE) return;
    CallPage([&](ZtPage* p) { p->HighLightObjectCallback(hovered); });
}

void CGraphicDispDlg::RotateByDrag(const QPoint& point)
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* active = vm.GetActiveView();
    if (!active) return;
    ZtOpenGLRender* r = Render();
    const ZtVector a = r->MapScreenCoordToSphere(ZtRenderStatus::GetInstance().GetLastCursorPoint()).ToVector();
    const ZtVector b = r->MapScreenCoordToSphere(point).ToVector();
    // The rotation takes the angle between the sphere vectors of the last point and this one,
    // around the axis a * b, and is applied at twice that angle.
    const double angle = a.AngleWith(b);
    const ZtVector axis = a * b;
    // No move, or none the sphere can turn: the view stays as it is.
    if (!(angle > 0) || !std::isfinite(angle) || axis.IsZero(1e-12)) return;
    vm.RotateView(active, ZtMatrix::s_GetRotationMatrix(axis, 2 * angle));
    if (m_mode == MOUSE_ROTATE_POINT) {
        // The view is shifted by the difference between where the centre's world point now maps
        // and the stored model point.
        const ZtPoint p = r->MapScreenPoint(m_centreWorld);
        vm.TranslateView(active, p - m_centreModel);
    }
    Invalidate();
}

void CGraphicDispDlg::PanByDrag(const QPoint& point)
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* active = vm.GetActiveView();
    if (!active) return;
    ZtOpenGLRender* r = Render();
    // Both cursor points are mapped at depth 0.0, and the view moves by their difference.
    const ZtPoint p0 = r->MapScreenPointToModel(ZtRenderStatus::GetInstance().GetLastCursorPoint(), 0.0);
    const ZtPoint p1 = r->MapScreenPointToModel(point, 0.0);
    vm.TranslateView(active, p1 - p0);
    Invalidate();
}

bool CGraphicDispDlg::OnMouseWheel(UINT, short delta, const QPoint&)
{
    ZtViewRegion* active = ZtViewManager::GetInstance().GetActiveView();
    if (!active) return false;
    ZtXForm& xf = active->GetXForm();
    const double s = xf.GetScale();
    // Each wheel unit changes the scale by 0.1 %. Example: at s = 2, a delta of 120 gives 2.024
    // and -120 gives 1.976. The result is capped at kMaxScale, and a result of 0 or less (delta of
    // -1000 or lower) leaves the scale unchanged.
    const double next = s + 0.01 * s * (delta / 10.0);
    if (next > 0 && next <= ZtViewManager::kMaxScale) xf.SetScale(next);
    else if (next > ZtViewManager::kMaxScale) xf.SetScale(ZtViewManager::kMaxScale);
    Invalidate();
    return true;
}

void CGraphicDispDlg::ZoomToArea()
{
    ZtViewManager& vm = ZtViewManager::GetInstance();
    const QRect r = ZtRenderStatus::GetInstance().GetZoomArea();
    // An empty rectangle does nothing; the view is the one under the rectangle's top-left corner.
    if (r.isEmpty()) return;
    ZtViewRegion* v = vm.GetView(r.topLeft());
    if (!v) return;
    // The larger ratio makes the whole rectangle fit. Example: a 200 x 100 area in an 800 x 400
    // view gives 0.25, so the scale is multiplied by 4, capped at kMaxScale.
    const double ratio = std::max(double(r.width()) / v->Width(), double(r.height()) / v->Height());
    // The view centre's y is counted from the total height minus the view's origin y.
    const QPoint c(v->Origin().x() + v->Width() / 2, vm.GetTotalViewSize().height() - v->Origin().y() - v->Height() / 2);
    const QPointF rc(r.x() + r.width() / 2.0, r.y() + r.height() / 2.0);
    const ZtPoint pr = v->ScreenToModel(rc, 0.0);
    const ZtPoint pc = v->ScreenToModel(QPointF(c), 0.0);
    ZtXForm& xf = v->GetXForm();
    // The translation moves the model point under the rectangle's centre to the model point under
    // the view's centre.
    xf.SetTranslation(xf.GetTranslation() + (pc - pr));
    xf.SetScale(std::min(xf.GetScale() / ratio, ZtViewManager::kMaxScale));
}

void CGraphicDispDlg::UpdateHitPrecision()
{
    ZtViewRegion* active = ZtViewManager::GetInstance().GetActiveView();
    const ZtBBox box = SceneBox();
    // An invalid box or a zero diagonal leaves the hit precision as it was.
    if (!active || !box.IsValid() || !(box.Diagonal() > 0)) return;
    // Example: a diagonal of 100 gives fit = 0.02.
    const double fit = 2.0 / box.Diagonal();
    const double s = active->GetXForm().GetScale();
    ZtSystemOption::GetInstance().SetHitPrecision(HitPrecisionAtScale(s, fit));
}

// ---- cursor ------------------------------------------------------------------------

void CGraphicDispDlg::SetCursorId(int id)
{
    // Both the widget and the renderer's surface get the cursor, since the surface covers the
    // widget.
    if (id == m_cursorId) return;
    m_cursorId = id;
    setCursor(ViewCursor(id));
    if (QWidget* surface = Render() ? Render()->GetSurface() : nullptr) surface->setCursor(ViewCursor(id));
}

// Returns true when a cursor was chosen or deliberately left as it is; id 0 stands for the
// widget's own arrow.
bool CGraphicDispDlg::UpdateCursor()
{
    const ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    int id = 0;
    bool handled = false;
    switch (m_mode) {
    case MOUSE_NORMAL:
        if (ZtAuxObject* hit = Aux()->GetHitObject()) {
            const std::uint64_t t = hit->GetObjectType();
            if (t == ZT_OBJ_AUX_POINT) id = CURSOR_AUX_POINT;
            else if (t == ZT_OBJ_AUX_POLYLINE) id = CURSOR_AUX_POLYLINE;
            else if (t == ZT_OBJ_AUX_HOLE_MARKER) id = CURSOR_HOLE_MARKER;
            else handled = true;  // the cursor stays as it is
        } else if (rs.ExistSelectType(ZT_OBJ_VERTEX)) {
            id = CURSOR_AUX_POINT;
        } else if (rs.ExistSelectType(ZT_OBJ_EDGE)) {
            id = CURSOR_HOLE_MARKER;
        } else {
            switch (rs.GetFeedbackType()) {
            case FEEDBACK_ROTATE_ICON: id = CURSOR_FEEDBACK_ROTATE; break;
            case FEEDBACK_TRANSLATE_ICON: id = CURSOR_FEEDBACK_TRANSLATE; break;
            case FEEDBACK_SCALE_ICON: id = CURSOR_FEEDBACK_SCALE; break;
            case FEEDBACK_ENTITY: id = CURSOR_FEEDBACK_ENTITY; break;
            case FEEDBACK_SELECTED_ENTITY: id = CURSOR_FEEDBACK_SELECTED; break;
            default: break;
            }
        }
        break;
    case MOUSE_ZOOM_AREA: id = CURSOR_ZOOM_AREA; break;
    case MOUSE_PAN: id = CURSOR_PAN; break;
    case MOUSE_ROTATE:
    case MOUSE_ROTATE_POINT: id = CURSOR_ROTATE; break;
    // A page's drag: the cursor is the one the page shows.
    case MOUSE_PAGE_DRAG: handled = true; break;
    default: break;
    }
    if (id) {
        SetCursorId(id);
        return true;
    }
    // Falls back to the arrow only when no case claimed the cursor and the arrow is not already
    // set.
    if (!handled && m_cursorId != 0) SetCursorId(0);  // the window's own arrow
    return handled;
}

void CGraphicDispDlg::OnDimensionValue(double value)
{
    // With no page, the value is dropped.
    if (!m_mainWnd || !m_mainWnd->GetCurrentPage()) return;
    CallPage([&](ZtPage* p) { p->UseDlgData(value); });
    Invalidate();
}

// ---- Qt events ----------------------------------------------------------------------

void CGraphicDispDlg::mousePressEvent(QMouseEvent* e)
{
    const UINT flags = ZtKeyState::MouseFlags(e->buttons(), e->modifiers());
    const QPoint p = e->position().toPoint();
    ViewPressFilter::Kind kind;
    switch (e->button()) {
    case Qt::LeftButton: kind = ViewPressFilter::LEFT_DOWN; break;
    case Qt::RightButton: kind = ViewPressFilter::RIGHT_DOWN; break;
    case Qt::MiddleButton: kind = ViewPressFilter::MIDDLE_DOWN; break;
    // Buttons other than left, right and middle are ignored.
    default: return;
    }
    // Presses the filter classes as repeated never reach the handlers.
    if (m_pressFilter.Classify(kind, e->timestamp(), p) == ViewPressFilter::REPEATED) return;
    if (kind == ViewPressFilter::LEFT_DOWN) OnLButtonDown(flags, p);
    else if (kind == ViewPressFilter::RIGHT_DOWN) OnRButtonDown(flags, p);
    else OnMButtonDown(flags, p);
}

void CGraphicDispDlg::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        // Other buttons' second press counts as a press.
        mousePressEvent(e);
        return;
    }
    const UINT flags = ZtKeyState::MouseFlags(e->buttons(), e->modifiers());
    const QPoint p = e->position().toPoint();
    // A left double click is dropped as repeated, handled as a plain press, or handled as a double
    // click, depending on the filter.
    switch (m_pressFilter.Classify(ViewPressFilter::LEFT_DOUBLE, e->timestamp(), p)) {
    case ViewPressFilter::REPEATED: return;
    case ViewPressFilter::AS_PRESS: OnLButtonDown(flags, p); return;
    case ViewPressFilter::HANDLE: OnLButtonDblClk(flags, p); return;
    }
}

void CGraphicDispDlg::mouseReleaseEvent(QMouseEvent* e)
{
    const UINT flags = ZtKeyState::MouseFlags(e->buttons(), e->modifiers());
    const QPoint p = e->position().toPoint();
    // Releases skip the filter; each OnXButtonUp checks its own down flag instead.
    switch (e->button()) {
    case Qt::LeftButton: OnLButtonUp(flags, p); break;
    case Qt::RightButton: OnRButtonUp(flags, p); break;
    case Qt::MiddleButton: OnMButtonUp(flags, p); break;
    default: break;
    }
}

void CGraphicDispDlg::mouseMoveEvent(QMouseEvent* e)
{
    // The cursor is updated from the state before this move is handled.
    UpdateCursor();
    QPoint point = e->position().toPoint();
    if (const QPoint inside = ConfinedPoint(point); inside != point) {
        // The pointer goes back to the edge it crossed.
        QCursor::setPos(mapToGlobal(inside));
        point = inside;
    }
    OnMouseMove(ZtKeyState::MouseFlags(e->buttons(), e->modifiers()), point);
}

void CGraphicDispDlg::wheelEvent(QWheelEvent* e)
{
    // Clamped to the short range before narrowing; with no active view the event is ignored, so it
    // can propagate to the parent.
    const int delta = std::clamp(e->angleDelta().y(), -32768, 32767);
    if (OnMouseWheel(ZtKeyState::MouseFlags(e->buttons(), e->modifiers()), short(delta), e->position().toPoint()))
        e->accept();
    else
        e->ignore();
}
