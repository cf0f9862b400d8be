// The main window as page host: switching, closing and finishing pages, the
// wizard, enabling the user interface, and the tool openers.
#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QPointer>

#include "CGraphicDispDlg.h"
#include "CVarnelloDlg.h"
#include "PageHostRules.h"
#include "PagePreconditions.h"
#include "ReferenceAdvice.h"
#include "ToolOpeners.h"
#include "VarnelloSettings.h"
#include "ZtAuxRender.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtOpenGLSelect.h"
#include "ToolPage.h"
#include "ZtRenderStatus.h"
#include "ZtToothRef.h"
#include "ZtViewManager.h"
#include "ZtWinMessages.h"

// ---------------------------------------------------------------- enabling the user interface

void CVarnelloDlg::EnableUI(bool enable)
{
    const bool enabled = m_uiDisable.Apply(enable);
    const auto apply = [enabled](QWidget* w) {
        if (w) w->setEnabled(enabled);
    };
    apply(m_pLeftToolBar);
    apply(m_pViewBar);
    apply(m_pWelcome);
    if (m_pCurPage && m_pCurPage->IsWindow()) m_pCurPage->setEnabled(enabled);
    apply(m_pCaptionBar);
    apply(m_pImageView);
    for (QWidget* w : GetRelatedWindows()) w->setEnabled(enabled);
}

// ---------------------------------------------------------------- switching pages

void CVarnelloDlg::SaveSelectionFilter()
{
    m_keptSelectTypes = m_graphicView->GetSelectType();
    m_keptMultiSel = m_graphicView->IsAllowMultiSel();
}

void CVarnelloDlg::RestoreSelectionFilter()
{
    m_graphicView->SetSelectType(m_keptSelectTypes);
    m_graphicView->SetAllowMultiSel(m_keptMultiSel);
}

void CVarnelloDlg::WaitForAutoSaveIdle() { m_autoSave.WaitForAutoSaveIdle(); }

void CVarnelloDlg::SwitchPage(ZtRuntimeClass* pageClass)
{
    // A locked page is still at work (its workers run): it stays.
    if (!CanLeavePage()) return;
    std::unique_ptr<OpenerUndo> opened = std::move(m_openerUndo);
    WaitForAutoSaveIdle();
    ZtPage* leaving = m_pCurPage;
    QPointer<ZtPage> leavingPage = leaving;
    ReleasePage(m_pCurPage);
    if (leaving) GiveBackPageDisplay(leavingPage.data());
    RestoreSelectionFilter();
    UpdateToolBarStates();
    if (leaving && !pageClass) TellIncompleteReferences();

    UINT templateId = 0;
    if (pageClass)
    {
        m_pCurPage = pageClass->CreateObjectAs<ZtPage>();
        if (m_pCurPage)
        {
            // The page's door to the program, before its window is made.
            if (ToolPage* page = GetToolPage()) m_pageContext.Serve(*page);
            m_pageDisplay = opened ? opened->GetDisplay() : Scene().RecordDisplay();
            m_pageViewForm = CaseViewForm();
            // What the opener changed for the page: only its cancel gives it back.
            if (opened) m_pCurPage->AddEntryUndoData(opened.release());
            m_pageOverlays.clear();
            if (ZtRenderStatus::Exists())
                if (ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender())
                    m_pageOverlays.assign(aux->GetObjects().begin(), aux->GetObjects().end());
            SaveSelectionFilter();
            ApplyPageSelection(*m_pCurPage);
            templateId = m_pCurPage->GetTemplateId();
            m_pCurPage->SetMainWnd(this);
            m_pCurPage->Create(templateId, this);
            m_pCurPage->setEnabled(m_uiDisable.IsEnabled());
            m_pCurPage->adjustSize();
            PlacePage();
            m_pCurPage->show();
            m_pCurPage->raise();
        }
    }
    UpdateToothReferenceDisplay();

    int button = 0;
    if (m_pLeftToolBar)
    {
        button = int(ToolBarHighlight(m_pCurPage ? templateId : 0));
        m_pLeftToolBar->SetActiveTool(UINT(button));
    }
    if (m_pCaptionBar) m_pCaptionBar->DisableOpenButton(button != 0);
    AutoSaveMgr::GetInstance().SetEnabled(true);
}

// The page that closed gives back what it hid and drew: the scene is shown
// as when it opened (the user's own changes meanwhile kept), and the overlay
// objects it left registered go once the page object itself is gone (a page
// closed from its own button is deleted a moment later, and may still take
// its objects back then).
void CVarnelloDlg::GiveBackPageDisplay(ZtPage* leaving)
{
    Scene().RestoreDisplay(m_pageDisplay);
    m_pageDisplay = PageDisplayRecord();
    // The vertices and edges the page marked (the one under the pointer too).
    if (ZtRenderStatus::Exists())
        if (ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter())
            for (ZtEntity* e : m_model.GetEntities())
                if (auto* mesh = dynamic_cast<ZtMeshEntity*>(e)) picker->ResetElementStates(mesh);
    std::vector<ZtAuxObject*> left;
    if (ZtRenderStatus::Exists())
        if (ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender())
            for (ZtAuxObject* o : aux->GetObjects())
                if (std::find(m_pageOverlays.begin(), m_pageOverlays.end(), o) == m_pageOverlays.end()) left.push_back(o);
    m_pageOverlays.clear();
    if (left.empty()) return;
    const auto removeLeftOvers = [this, left] {
        if (!ZtRenderStatus::Exists()) return;
        ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender();
        bool removed = false;
        for (ZtAuxObject* o : left)
        {
            if (!aux || !aux->Contains(o)) continue;  // the page took it back
            if (m_pGraphicDisp)
                m_pGraphicDisp->RemoveEntity(o);
            else
                aux->RemoveAuxObject(o, true);
            removed = true;
        }
        if (removed) Redraw(true, false);
    };
    if (leaving)
        connect(leaving, &QObject::destroyed, this, removeLeftOvers);
    else
        removeLeftOvers();
}

void CVarnelloDlg::UpdateToothReferenceDisplay()
{
    ZtPage* page = m_pCurPage;
    const ZtRuntimeClass* cls = page ? page->GetRuntimeClass() : nullptr;
    const bool hides = cls && (ToolPageViewTraitsOf(cls->m_lpszClassName) & kHidesToothReference);
    if (hides)
    {
        m_graphicView->SetShowToothRef(false);
        if (m_pViewBar) m_pViewBar->EnableButton(false, kToothReferenceViewButton);
    }
    else
    {
        if (m_pViewBar) m_pViewBar->EnableButton(true, kToothReferenceViewButton);
        m_graphicView->UpdateToothRef();
        SyncToothReferenceButton();
    }
}

void CVarnelloDlg::RunWizardOpener(ZtRuntimeClass* nextPage)
{
    if (!nextPage) return;
    const int tool = WizardOpenerTool(nextPage->m_lpszClassName);
    if (tool >= 0) m_openers.Open(tool);
}

// The selection types of the page's row, while the page is open (the host
// gives the kept ones back when it goes).
void CVarnelloDlg::ApplyPageSelection(const ZtPage& page)
{
    const ZtRuntimeClass* cls = page.GetRuntimeClass();
    const ToolPageRow* row = cls ? FindToolPageByClass(cls->m_lpszClassName) : nullptr;
    if (!row || !row->setsSelection) return;
    m_graphicView->SetSelectType(row->selectionTypes);
    if (row->singleSelection) m_graphicView->SetAllowMultiSel(false);
}

void CVarnelloDlg::ClosePage()
{
    if (!ZtConfigMgr::GetInstance().GetBoolValue(CFG_WIZARD_MODE))
    {
        SwitchPage(nullptr);
        return;
    }
    ZtRuntimeClass* next = m_pCurPage ? m_pCurPage->GetNextPage() : nullptr;
    SwitchPage(nullptr);
    RunWizardOpener(next);
}

LRESULT CVarnelloDlg::OnPageFinished(WPARAM wParam, LPARAM)
{
    ZtRuntimeClass* next = m_pCurPage ? m_pCurPage->GetNextPage() : nullptr;
    // A cancelled page (the only one that ends without going on) leaves the
    // case as it found it, its view too.
    const std::optional<ZtXForm> viewForm = wParam == 0 && m_pCurPage ? m_pageViewForm : std::nullopt;
    SwitchPage(nullptr);
    if (viewForm && m_pGraphicDisp)
        if (ZtViewRegion* v = ZtViewManager::GetInstance().GetView(0))
        {
            v->SetXForm(*viewForm);
            m_graphicView->Invalidate();
        }
    if (wParam == 1 && ZtConfigMgr::GetInstance().GetBoolValue(CFG_WIZARD_MODE)) RunWizardOpener(next);
    return 0;
}

// ---------------------------------------------------------------- what pages and panels call

void CVarnelloDlg::Redraw(bool view, bool tree)
{
    if (view)
    {
        m_graphicView->Invalidate();
        if (m_pGraphicSlot) m_pGraphicSlot->update();
    }
    if (tree) m_modelTree.InvalidateTree();
}

void CVarnelloDlg::ClearSelection()
{
    m_model.ResetObjectState(ZT_OBJ_ENTITY, 0);
    m_modelTree.SyncSelectionFromScene();
    Redraw(true, true);
}

void CVarnelloDlg::SelectEntity(int entityId, bool additive, bool select)
{
    m_modelTree.SelectEntityItem(entityId, additive, select);
    Redraw(true, true);
}

std::string CVarnelloDlg::GetServerPath()
{
    return ServerPathWithSeparator(ZtConfigMgr::GetInstance().GetStringValue(CFG_SERVER_PATH));
}

bool CVarnelloDlg::FindXmlFile(const std::string& folder, std::string& path) { return FindFirstXmlFile(folder, path); }

void CVarnelloDlg::RedrawNow()
{
    if (m_pLeftToolBar && m_pLeftToolBar->IsWindow()) m_pLeftToolBar->repaint();
    if (m_pViewBar && m_pViewBar->IsWindow()) m_pViewBar->repaint();
    repaint();
}

void CVarnelloDlg::KeepUserVisibility(const std::vector<ZtEntity*>& entities)
{
    Scene().UpdateRecord(m_pageDisplay, entities);
}

void CVarnelloDlg::OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities)
{
    ForwardToPage([&](ZtPage* page) { page->ChangeEntityVisibleCallback(entities); });
    m_graphicView->UpdateToothRef();
    Redraw(true, true);
}

namespace {
// The head of the status line after a page that leaves references incomplete.
constexpr const char* kIncompleteReferencesLine = "基准未完成，牙冠切分、牙颌咬合、牙颌轴向调整、虚拟牙根和虚拟牙龈不可用：";
}  // namespace

// A page that leaves references incomplete leaves the tools that need them
// greyed: the status line says which teeth keep them so and what to do.
void CVarnelloDlg::TellIncompleteReferences()
{
    const ZtToothRefStore& refs = m_model.GetReferences();
    if (refs.GetAll().empty() || refs.AllRefComplete()) return;
    m_notices.ShowStatusLine(QString::fromUtf8(kIncompleteReferencesLine) +
                                 QString::fromStdString("\n" + IncompleteReferencesAdvice(refs)),
                             true);
}

void CVarnelloDlg::UpdateToolBarStates()
{
    if (m_pLeftToolBar) m_pLeftToolBar->UpdateButtonStates(&m_model);
}

void CVarnelloDlg::OnSettingsSaved()
{
    if (IsWndValid(m_pWelcome) && m_pWelcome->isVisible()) m_pWelcome->Refresh();
    ForwardToPage([](ZtPage* page) { page->ModifyConfiguration(); });
    // Autosaving follows its setting at once.
    m_autoSave.FollowSetting();
}

void CVarnelloDlg::HideWelcome()
{
    if (m_pWelcome && m_pWelcome->IsWindow()) m_pWelcome->Dismiss();
}

void CVarnelloDlg::FlushInput()
{
    static const QEvent::Type input[] = {QEvent::MouseMove,  QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::Wheel,    QEvent::KeyPress,
                                         QEvent::KeyRelease};
    for (QEvent::Type t : input) QCoreApplication::removePostedEvents(nullptr, t);
}

ToolPage* CVarnelloDlg::GetToolPage() const { return dynamic_cast<ToolPage*>(m_pCurPage); }


// ---------------------------------------------------------------- tool openers

LRESULT CVarnelloDlg::OnOpenToolPage(WPARAM tool, LPARAM)
{
    if (tool >= WPARAM(GetToolPageTable().size())) return 0;  // also a negative number
    m_openers.Open(int(tool));
    return 0;
}
