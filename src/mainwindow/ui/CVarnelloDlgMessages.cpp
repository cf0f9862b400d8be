// The main window's user messages and its keyboard routing.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include "CButtonEx.h"
#include "CVarnelloDlg.h"
#include "KeyRouting.h"
#include "PageHostRules.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtKeyState.h"
#include "ZtMessageBox.h"
#include "ZtMeshTree.h"
#include "ZtOBBTreeMgr.h"
#include "ZtPage.h"
#include "ZtWinMessages.h"
#include "ZtThreadHandoff.h"

namespace {

// View-bar buttons the view commands set.
constexpr UINT kDirectionPanelButton = 1151;
// OnViewCommand sets the upper or lower jaw button by the side the command names. It sets the
// split button from whether four views are now shown.
constexpr UINT kUpperJawButton = 1152;
constexpr UINT kLowerJawButton = 1153;
constexpr UINT kSplitViewButton = 1154;

// A key-down the main window passed on to the open page; it is not passed on again.
class ForwardedKeyEvent : public QKeyEvent
{
public:
    // Copies type, key, modifiers, text, auto-repeat and count, so the page gets the same key.
    // IsEventForPage recognises the copy by its dynamic type, which stops it from being forwarded
    // a second time.
    explicit ForwardedKeyEvent(const QKeyEvent& e)
        : QKeyEvent(e.type(), e.key(), e.modifiers(), e.text(), e.isAutoRepeat(), ushort(e.count()))
    {
    }
};

}  // namespace

// The `on` helper wraps a member-function pointer in a lambda that captures `this`, so every
// handler registered here calls into this dialog.
void CVarnelloDlg::RegisterMessageHandlers()
{
    const auto on = [this](UINT message, LRESULT (CVarnelloDlg::*handler)(WPARAM, LPARAM)) {
        SetMessageHandler(message, [this, handler](WPARAM w, LPARAM l) { return (this->*handler)(w, l); });
    };
    on(WM_PAGE_FINISHED, &CVarnelloDlg::OnPageFinished);
    on(WM_DELETE_ENTITY, &CVarnelloDlg::OnDeleteEntity);
    on(WM_SHOW_JAW, &CVarnelloDlg::OnShowJaw);
    on(WM_UPDATE_GUM_ITEM, &CVarnelloDlg::OnUpdateGumItem);
    on(WM_EDIT_ENTITY, &CVarnelloDlg::OnEditEntity);
    on(WM_SELECT_ENTITY, &CVarnelloDlg::OnSelectEntity);
    on(WM_SORT_TEETH, &CVarnelloDlg::OnSortTeeth);
    on(WM_SET_TOOTH_FDI, &CVarnelloDlg::OnSetToothFdi);
    on(WM_VIEW_COMMAND, &CVarnelloDlg::OnViewCommand);
    on(WM_VIEW_DIRECTION, &CVarnelloDlg::OnViewDirection);
    on(WM_OPEN_TOOL_PAGE, &CVarnelloDlg::OnOpenToolPage);
    on(WM_TOGGLE_MODEL_TREE, &CVarnelloDlg::OnToggleModelTree);
    on(WM_CAPTION_COMMAND, &CVarnelloDlg::OnCaptionCommand);
    on(WM_TREE_PANEL_RESIZED, &CVarnelloDlg::OnTreePanelResized);
    on(WM_SYSCOMMAND, &CVarnelloDlg::OnSysCommand);
    // wParam carries a history index, such as the one the welcome panel posts from a link click.
    // The handler answers 1 when the file opened and 0 when it did not.
    SetMessageHandler(WM_OPEN_RECENT_FILE, [this](WPARAM w, LPARAM) { return LRESULT(OpenRecentFile(int(w)) ? 1 : 0); });
    SetMessageHandler(WM_OPEN_CASE, [this](WPARAM, LPARAM) {
        m_cases.SelectCase();
        return LRESULT(1);
    });
    SetMessageHandler(WM_IMPORT_STL, [this](WPARAM, LPARAM) {
        m_cases.ImportStl();
        return LRESULT(1);
    });
    SetMessageHandler(WM_LOAD_CASE, [this](WPARAM, LPARAM) {
        m_cases.LoadCaseInBackground();
        return LRESULT(1);
    });
    // The end of area zoom is accepted and does nothing.
    SetMessageHandler(WM_ZOOM_AREA_DONE, [](WPARAM, LPARAM) { return LRESULT(0); });
}

// ---------------------------------------------------------------- entities

LRESULT CVarnelloDlg::OnDeleteEntity(WPARAM type, LPARAM id)
{
    // Deleting is refused with a warning while a tool page is open, and nothing is moved.
    if (m_pCurPage)
    {
        ::ShowWarn(kRefuseWhilePageOpen);
        return 0;
    }
    // If the scene refuses the move, the toolbar and view are left as they were.
    if (!Scene().MoveToRecycleBin(std::uint64_t(type), int(id))) return 0;
    UpdateToolBarStates();
    m_graphicView->Invalidate();
    return 0;
}

// lParam 0 means the upper jaw. Showing acts on the parts other than the jaw mesh. Hiding runs a
// second pass for the jaw mesh too: show 0 and lower 1 gives `ShowJawParts(false, false, false)`
// and then `ShowJawParts(false, false, true)`.
LRESULT CVarnelloDlg::OnShowJaw(WPARAM show, LPARAM lower)
{
    const bool upper = lower == 0;
    ShowJawParts(show != 0, upper, false);
    if (show == 0) ShowJawParts(false, upper, true);
    return 0;
}

LRESULT CVarnelloDlg::OnUpdateGumItem(WPARAM gum, LPARAM flags)
{
    // Only a gum of the case: a stale or foreign pointer is ignored.
    ZtGum* target = nullptr;
    // wParam is only compared as a number and is never dereferenced. When no gum of the model
    // matches, nullptr is what reaches UpdateGumItem.
    for (ZtGum* g : m_model.GetGums())
        if (reinterpret_cast<WPARAM>(g) == gum) target = g;
    Scene().UpdateGumItem(target, flags);
    return 0;
}

LRESULT CVarnelloDlg::OnEditEntity(WPARAM type, LPARAM id)
{
    // A bite frame opens the bite tool, and a gum opens the virtual gum tool, both only when no
    // page is open. The new gum page is then given the gum found by id. If the id is not a gum,
    // the page stays open with no entity given.
    switch (type)
    {
    case ZT_OBJ_BITE_FRAME:
        if (!m_pCurPage) m_openers.Open(TOOL_BITE);
        break;
    case ZT_OBJ_GUM:
        if (m_pCurPage) break;
        m_openers.Open(TOOL_VIRTUAL_GUM);
        if (ToolPage* page = GetToolPage())
            if (auto* gum = dynamic_cast<ZtGum*>(m_model.GetEntityByID(int(id)))) page->EditEntity(gum);
        break;
    default: break;  // teeth and jaw lines: nothing
    }
    return 0;
}

LRESULT CVarnelloDlg::OnSelectEntity(WPARAM id, LPARAM bits)
{
    // The view is repainted only when the scene reports that the selection changed.
    if (Scene().SelectByMessage(std::intptr_t(id), bits)) m_graphicView->Invalidate();
    return 0;
}

LRESULT CVarnelloDlg::OnSortTeeth(WPARAM lower, LPARAM)
{
    // wParam 0 sorts the upper teeth, and any other value the lower.
    Scene().SortTeeth(lower == 0);
    return 0;
}

LRESULT CVarnelloDlg::OnSetToothFdi(WPARAM id, LPARAM fdi)
{
    Scene().SetToothFdi(int(id), int(fdi));
    return 0;
}

void CVarnelloDlg::SetWholeJaws(bool fromTeeth, bool whole) { Scene().SetWholeJaws(fromTeeth, whole); }

void CVarnelloDlg::ShowJawParts(bool show, bool upper, bool jawMeshOnly)
{
    Scene().ShowJawParts(show, upper, jawMeshOnly);
}

void CVarnelloDlg::RefreshCollisionInfo()
{
    // This only runs with a page open. The page's two flags choose which collision kinds step 0
    // reports; with no tool page both are false. The shared manager is pointed at this model
    // before the query.
    if (!m_pCurPage) return;
    ToolPage* page = GetToolPage();
    const bool adjacent = page && page->ShowsAdjacentCollisions();
    const bool opposing = page && page->ShowsOpposingCollisions();
    ZtCollisionDetectMgr& collisions = ZtCollisionDetectMgr::GetInstance();
    collisions.SetModel(&m_model);
    std::vector<ZtGapInfo*> results;
    collisions.GetStepResult(0, adjacent, opposing, results);
    m_graphicView->ShowCollisionInfo(results);
    if (page) page->JawVisibilityChanged();
    Redraw(true, false);
}

std::function<bool(std::map<int, float>&)> CVarnelloDlg::ToothGapQuery()
{
    // A query set on the dialog takes precedence over the one from the web exchange.
    return m_toothGapQuery ? m_toothGapQuery : m_web.Exchange().ToothGapQuery();
}

int CVarnelloDlg::RebuildOBBTrees()
{
    // Clears the shared tree manager and adds one item per tooth, returning the tooth count; 28
    // teeth gives 28.
    ZtCollisionDetectMgr::GetInstance().SetModel(&m_model);
    ZtOBBTreeMgr& trees = ZtOBBTreeMgr::GetInstance();
    trees.Clear();
    const std::vector<ZtTooth*> teeth = m_model.GetTeeth();
    for (ZtTooth* t : teeth) trees.AddItem(t);
    return int(teeth.size());
}

void CVarnelloDlg::RebuildOBBTreesAfterFirstPicture(ZtBackgroundTreeBuild::Arrays ahead)
{
    ZtCollisionDetectMgr::GetInstance().SetModel(&m_model);
    ZtOBBTreeMgr::GetInstance().Clear();
    // Each call bumps the generation, so callbacks from earlier calls see a mismatch and stop.
    // Trees are cleared at once, but the build starts only after the view's next picture. The
    // arrays sit in a shared_ptr so the copyable lambda can move them out once.
    const int generation = ++m_treeGeneration;
    m_treeBuild = std::make_unique<ZtBackgroundTreeBuild>();
    auto arrays = std::make_shared<ZtBackgroundTreeBuild::Arrays>(std::move(ahead));
    m_graphicView->AfterNextPicture([this, generation, arrays] {
        if (generation != m_treeGeneration || !m_treeBuild) return;
        const std::vector<ZtTooth*> teeth = m_model.GetTeeth();
        m_treeBuild->Start(std::vector<const ZtMesh*>(teeth.begin(), teeth.end()), std::move(*arrays), [this, generation] {
            // The completion callback queues FinishCollisionTrees onto the dialog's event loop via
            // QueuedConnection, bracketed by the handover on `uiQueue` and the takeover inside the
            // queued call.
            ZtHandOver(&zthandoff::uiQueue);
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    ZtTakeOver(&zthandoff::uiQueue);
                    FinishCollisionTrees(generation);
                },
                Qt::QueuedConnection);
        });
    });
}

void CVarnelloDlg::FinishCollisionTrees(int generation)
{
    // A stale generation or a build already reset does nothing. After adopting, the build is
    // dropped and RebuildOBBTrees lists every current tooth again.
    if (generation != m_treeGeneration || !m_treeBuild) return;
    // Trees of teeth changed meanwhile are not taken: listing builds those.
    const std::vector<ZtTooth*> teeth = m_model.GetTeeth();
    m_treeBuild->Adopt(std::vector<const ZtMesh*>(teeth.begin(), teeth.end()));
    m_treeBuild.reset();
    RebuildOBBTrees();
}

// ---------------------------------------------------------------- view

void CVarnelloDlg::HideViewCtrl()
{
    if (m_pViewCtrl) m_pViewCtrl->hide();
}

void CVarnelloDlg::SetViewBarButtonState(UINT id, bool state)
{
    if (m_pViewBar) m_pViewBar->UpdateButtonState(id, state);
}

void CVarnelloDlg::SyncToothReferenceButton()
{
    // The button is synced only while it is enabled.
    if (m_pViewBar && m_pViewBar->IsButtonEnabled(kToothReferenceViewButton))
        m_pViewBar->SetToothReferenceShown(m_graphicView->IsShowToothRef());
}

// Commands that `break` fall through to HideViewCtrl at the end. Commands that return handle the
// direction panel themselves.
LRESULT CVarnelloDlg::OnViewCommand(WPARAM command, LPARAM param)
{
    switch (command)
    {
    case VIEWCMD_ZOOM_OUT: m_graphicView->ZoomOut(); break;
    case VIEWCMD_ZOOM_IN: m_graphicView->ZoomIn(); break;
    case VIEWCMD_FIT: m_graphicView->FitActiveView(); break;
    case VIEWCMD_ZOOM_AREA: m_graphicView->ToggleZoomAreaMode(); break;
    case VIEWCMD_DIRECTION_PANEL:
        if (m_pViewCtrl)
        {
            const bool show = !m_pViewCtrl->isVisible();
            m_pViewCtrl->setVisible(show);
            SetViewBarButtonState(kDirectionPanelButton, show);
        }
        return 0;
    case VIEWCMD_UPPER_JAW:
    case VIEWCMD_LOWER_JAW:
    {
        const bool upper = command == VIEWCMD_UPPER_JAW;
        // The jaw button is shown pressed only when the scene found the jaw and param was 0.
        const bool found = Scene().ShowJawByView(upper, param == 1);
        // The user's choice outlasts the open page.
        std::vector<ZtEntity*> side;
        // Gathers that side's jaws, gums and teeth by IsUp, plus that side's tooth list, so
        // KeepUserVisibility records the choice for all of them.
        for (ZtEntity* e : m_model.GetEntities())
            if (const auto* j = dynamic_cast<ZtJaw*>(e); j && j->IsUp() == upper) side.push_back(e);
            else if (const auto* g = dynamic_cast<ZtGum*>(e); g && g->IsUp() == upper) side.push_back(e);
            else if (const auto* t = dynamic_cast<ZtTooth*>(e); t && t->IsUp() == upper) side.push_back(e);
            else if (const auto* l = dynamic_cast<ZtToothList*>(e); l && l == m_model.GetToothList(upper)) side.push_back(e);
        KeepUserVisibility(side);
        SetViewBarButtonState(upper ? kUpperJawButton : kLowerJawButton, found && param == 0);
        HideViewCtrl();
        RefreshCollisionInfo();
        return 0;
    }
    case VIEWCMD_SPLIT_VIEW:
    {
        // Toggles between single and four views, then moves the bar and direction panel to
        // positions computed from the view rectangle. Only four-view mode fits the extra views.
        const bool four = !m_graphicView->IsMultiView();
        if (four)
            m_graphicView->SwitchToMultiView();
        else
            m_graphicView->SwitchToSingleView();
        SetViewBarButtonState(kSplitViewButton, four);
        const ViewBarPlacement p = PlaceViewBarAfterSplit(m_layout.view, four);
        if (m_pViewBar) m_pViewBar->move(p.bar.x, p.bar.y);
        if (m_pViewCtrl) m_pViewCtrl->MoveTo(p.panel.x, p.panel.y);
        if (four) m_graphicView->FitOtherViews();
        m_graphicView->Invalidate();
        break;
    }
    case VIEWCMD_TOOTH_REFERENCE:
        m_graphicView->SetShowToothRef(param == 0);
        m_graphicView->UpdateToothRef();
        SetViewBarButtonState(kToothReferenceViewButton, param != 0);
        Redraw(true, false);
        return 0;
    default: return 0;
    }
    HideViewCtrl();
    return 0;
}

LRESULT CVarnelloDlg::OnViewDirection(WPARAM direction, LPARAM)
{
    // Directions above VIEWDIR_ISOMETRIC are ignored. The direction panel closes only when the
    // scene accepts the direction.
    if (direction > WPARAM(VIEWDIR_ISOMETRIC)) return 0;
    if (Scene().SetViewDirection(int(direction))) HideViewCtrl();
    return 0;
}

LRESULT CVarnelloDlg::OnToggleModelTree(WPARAM, LPARAM)
{
    // The panel toggles against SW_HIDE. The layout is recalculated before the child windows are
    // placed in it.
    const bool show = m_modelTree.IsPanelShown() == SW_HIDE;
    m_modelTree.ShowPanel(show ? SW_SHOW : SW_HIDE);
    m_graphicView->SetTreeButtonImage(show);
    RecalcLayout();
    PlaceChildWindows();
    return 0;
}

LRESULT CVarnelloDlg::OnTreePanelResized(WPARAM, LPARAM width)
{
    // The new width is stored first, then the layout, the children, and the view bar and panel are
    // placed, in that order.
    m_treePanelWidth = int(width);
    RecalcLayout();
    PlaceChildWindows();
    PlaceViewBarAndPanel();
    return 0;
}

LRESULT CVarnelloDlg::OnCaptionCommand(WPARAM command, LPARAM)
{
    switch (command)
    {
    case CAPTION_IMPORT_STL: m_cases.ImportStl(); break;
    case CAPTION_OPEN_CASE: m_cases.SelectCase(); break;
    case CAPTION_SAVE: m_cases.SaveCase(); break;
    case CAPTION_UPLOAD: m_cases.UploadInBackground(); break;
    case CAPTION_SETTINGS: m_dialogs.ShowSettingsDialog(); break;
    case CAPTION_HELP: m_dialogs.OnHelp(); break;
    case CAPTION_ABOUT: m_dialogs.OnAbout(); break;
    case CAPTION_PATIENT_INFO: m_dialogs.ShowPatientInfo(); break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------- keyboard and mouse

bool CVarnelloDlg::IsEventForPage(const MSG& msg) const
{
    // A forwarded copy always counts as the page's. Otherwise the target widget must be the page
    // itself or lie inside it.
    if (dynamic_cast<ForwardedKeyEvent*>(msg.event)) return true;
    auto* target = qobject_cast<QWidget*>(msg.target);
    return m_pCurPage && target && (target == m_pCurPage || m_pCurPage->isAncestorOf(target));
}

void CVarnelloDlg::ForwardKeyToPage(const MSG& msg)
{
    auto* key = dynamic_cast<QKeyEvent*>(msg.event);
    // Nothing is posted without a key event, an open page, or a live page window. Once posted, Qt
    // owns the copy and delivers it later from the event loop.
    if (!key || !m_pCurPage || !m_pCurPage->IsWindow()) return;
    QCoreApplication::postEvent(m_pCurPage, new ForwardedKeyEvent(*key));
}

// Shown once the key has gone its way: a tip window appearing while the key
// still travels up to the page's parents would make it look like a new key.
void CVarnelloDlg::TellNothingToUndo()
{
    QTimer::singleShot(0, this, [this] { m_notices.ShowTip(QString::fromUtf8(kMsgNothingToUndo), 4000); });
}

// Mouse moves track the caption hover and re-place the view bar. Key-downs go through
// RouteKeyDown. Alt+F4 closes the window. Anything not consumed passes to the base class.
BOOL CVarnelloDlg::PreTranslateMessage(MSG* msg)
{
    switch (msg->message)
    {
    case WM_MOUSEMOVE:
        TrackCaptionBarHover(*msg);
        PlaceViewBarAndPanel();
        break;
    case WM_KEYDOWN:
    {
        const auto* key = dynamic_cast<QKeyEvent*>(msg->event);
        // Ctrl comes from the Qt event when there is one; otherwise from GetKeyState, which is
        // negative while the key is down.
        const bool ctrl = key ? key->modifiers().testFlag(Qt::ControlModifier) : GetKeyState(VK_CONTROL) < 0;
        ZtPage* page = m_pCurPage;
        const KeyRoute route =
            RouteKeyDown(unsigned(msg->wParam), ctrl, page != nullptr, page && page->isEnabled(), IsEventForPage(*msg));
        switch (route.action)
        {
        case KeyAction::Escape: ForwardToPage([](ZtPage* p) { p->EscapeCallback(); }); break;
        case KeyAction::Space: ForwardToPage([](ZtPage* p) { p->SpaceCallback(); }); break;
        case KeyAction::ToggleTestVersion: m_graphicView->ToggleTestVersion(); break;
        case KeyAction::Undo:
        {
            // A page whose stack was empty and stays so had nothing to undo.
            const bool empty = page->GetUndoCount() == 0;
            ForwardToPage([](ZtPage* p) { p->UndoCallback(); });
            // The tip shows only when the count was 0 before and is still 0 on the same page: 0
            // then 0 gives the tip, while 2 then 1 does not.
            if (empty && m_pCurPage == page && page->GetUndoCount() == 0) TellNothingToUndo();
            break;
        }
        case KeyAction::ForwardToPage: ForwardKeyToPage(*msg); break;
        case KeyAction::None: break;
        }
        // Undo with no page open gives the tip only when a case is open.
        if (route.undoWithoutPage && m_cases.IsCaseOpen()) TellNothingToUndo();
        if (route.toggleAuxMenu)
        {
            // Ctrl+F12 the auxiliary menu's button; with Shift the Debug menu's.
            const bool shift = key && key->modifiers().testFlag(Qt::ShiftModifier);
            // The key toggles that button's visibility on each press.
            CButtonEx* button = shift ? m_btnDebug : m_btnAux;
            button->setVisible(!button->isVisible());
        }
        if (route.handled) return TRUE;
        break;
    }
    case WM_SYSKEYDOWN:
        if (msg->wParam == VK_F4)
        {
            // Alt+F4 becomes WM_CLOSE to this dialog and is consumed.
            SendMessage(this, WM_CLOSE);
            return TRUE;
        }
        break;
    default: break;
    }
    return ZtMainPage::PreTranslateMessage(msg);
}
