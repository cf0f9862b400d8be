// The main window as page host: switching, closing and finishing pages, the
// wizard, enabling the user interface, and the tool openers.
#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QPointer>

#include "CGraphicDispDlg.h"
#include "CTeethBiteDlg.h"
#include "CTeethCutDlg.h"
#include "CToothReferenceDlg.h"
#include "CVarnelloDlg.h"
#include "PageHostRules.h"
#include "PagePreconditions.h"
#include "ToolOpeners.h"
#include "VarnelloSettings.h"
#include "ZtAuxRender.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtToothRef.h"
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

void CVarnelloDlg::WaitForAutoSaveIdle()
{
    // A running save may be waiting for this thread (a snapshot of the case):
    // it gives up instead, so the wait always ends.
    UiCallGateClosed closed(m_uiCalls);
    AutoSaveMgr::GetInstance().DisableAndWaitIdle();
}

void CVarnelloDlg::SwitchPage(ZtRuntimeClass* pageClass)
{
    // A locked page is still at work (its workers run): it stays.
    if (!CanLeavePage()) return;
    WaitForAutoSaveIdle();
    ZtPage* leaving = m_pCurPage;
    QPointer<ZtPage> leavingPage = leaving;
    ReleasePage(m_pCurPage);
    if (leaving) GiveBackPageDisplay(leavingPage.data());
    RestoreSelectionFilter();
    UpdateToolBarStates();

    UINT templateId = 0;
    if (pageClass)
    {
        m_pCurPage = pageClass->CreateObjectAs<ZtPage>();
        if (m_pCurPage)
        {
            m_pageDisplay = Scene().RecordDisplay();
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
    const bool hides = page && (page->IsKindOf(ZT_RUNTIME_CLASS(CToothReferenceDlg)) ||
                                page->IsKindOf(ZT_RUNTIME_CLASS(CTeethBiteDlg)) ||
                                page->IsKindOf(ZT_RUNTIME_CLASS(CTeethCutDlg)));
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
    if (tool >= 0) RunOpener(tool);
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
    SwitchPage(nullptr);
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

void CVarnelloDlg::UpdateToolBarStates()
{
    if (m_pLeftToolBar) m_pLeftToolBar->UpdateButtonStates(&m_model);
}

void CVarnelloDlg::OnSettingsSaved()
{
    if (IsWndValid(m_pWelcome) && m_pWelcome->isVisible()) m_pWelcome->Refresh();
    ForwardToPage([](ZtPage* page) { page->ModifyConfiguration(); });
    // Autosaving follows its setting at once.
    const bool autoSave = ZtConfigMgr::GetInstance().GetBoolValue(CFG_ENABLE_AUTO_SAVE);
    if (autoSave != AutoSaveMgr::GetInstance().IsThreadRunning())
    {
        if (autoSave)
            StartAutoSave();
        else
            StopAutoSave();
    }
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

void CVarnelloDlg::ShowPageTip(const std::string& text, int milliseconds)
{
    ShowTip(QString::fromStdString(text), UINT(std::max(milliseconds, 0)));
}

void CVarnelloDlg::SyncTreeVisibility() { GetModelTreeDlg()->SyncVisibilityFromScene(); }

void CVarnelloDlg::UpdateGumItem(int gumId, bool visible, bool needsRecalc)
{
    GetModelTreeDlg()->SetGumItemImage(gumId, visible, needsRecalc);
}

void CVarnelloDlg::NotifyPageAboutToSave(bool forSave)
{
    // On the autosave thread the page cannot go meanwhile: a page switch
    // waits for the save step to end first.
    if (ZtPage* page = m_pCurPage) page->AboutToSave(forSave);
}

// ---------------------------------------------------------------- tool openers

ZtRuntimeClass* CVarnelloDlg::ToolPageClass(int tool)
{
    const char* name = ToolPageClassName(tool);
    return name ? ZtRuntimeClass::FromName(name) : nullptr;
}

// The main window as the openers see it.
class CVarnelloDlg::OpenerHost : public ToolOpenerHost
{
public:
    explicit OpenerHost(CVarnelloDlg& w) : m_w(w) {}
    void RecalcLayout() override { m_w.RecalcLayout(); }
    bool IsReferenceComplete() override { return m_w.IsReferenceComplete(); }
    bool HasOpenPage() override { return m_w.m_pCurPage != nullptr; }
    bool HasTeeth() override { return m_w.Scene().HasTeeth(); }
    bool IsAllToothNamed() override { return m_w.Scene().IsAllToothNamed(); }
    bool HasLiveDentition() override { return m_w.Scene().HasLiveDentition(); }
    bool HasLiveTeethInBothJaws() override { return m_w.Scene().HasLiveTeethInBothJaws(); }
    bool ConfirmDeleteTeeth() override { return m_w.ConfirmDeleteTeeth(); }
    bool RestoreRecycleBinForToothCut() override
    {
        if (!m_w.Scene().RestoreRecycleBinForToothCut(&AskQuestion)) return false;
        m_w.repaint();
        return true;
    }
    void SwitchToToolPage(int tool) override { m_w.SwitchPage(ToolPageClass(tool)); }
    void SwitchToCheckedToolPage(int tool) override { m_w.SwitchPage(RunPrecondition(&m_w, ToolPageClass(tool))); }
    void ShowOpenerWarning(const std::string& text) override { ShowWarn(text); }
    void ShowOpenerError(const std::string& text) override { ShowError(text); }

    static bool AskQuestion(const std::string& text) { return ShowQuestion(text, 1); }

private:
    CVarnelloDlg& m_w;
};

void CVarnelloDlg::RunOpener(int tool)
{
    OpenerHost host(*this);
    RunToolOpener(tool, host);
}

LRESULT CVarnelloDlg::OnOpenToolPage(WPARAM tool, LPARAM)
{
    if (tool > WPARAM(kLastTool)) return 0;  // also a negative number
    RunOpener(int(tool));
    return 0;
}

void CVarnelloDlg::OpenJawAxisPage() { RunOpener(TOOL_JAW_AXIS); }
void CVarnelloDlg::OpenBitePage() { RunOpener(TOOL_BITE); }
void CVarnelloDlg::OpenToothCutPage() { RunOpener(TOOL_TOOTH_CUT); }
void CVarnelloDlg::OpenToothRepairPage() { RunOpener(TOOL_TOOTH_REPAIR); }
void CVarnelloDlg::OpenVirtualGumPage() { RunOpener(TOOL_VIRTUAL_GUM); }
void CVarnelloDlg::OpenFillHolePage() { RunOpener(TOOL_FILL_HOLE); }
void CVarnelloDlg::OpenVirtualRootPage() { RunOpener(TOOL_VIRTUAL_ROOT); }
void CVarnelloDlg::OpenSmoothPage() { RunOpener(TOOL_SMOOTH); }
void CVarnelloDlg::OpenCarvePage() { RunOpener(TOOL_CARVE); }
void CVarnelloDlg::OpenJawPlanePage() { RunOpener(TOOL_JAW_PLANE); }
void CVarnelloDlg::OpenJawSplitPage() { RunOpener(TOOL_JAW_SPLIT); }
void CVarnelloDlg::OpenToothReferencePage() { RunOpener(TOOL_TOOTH_REFERENCE); }
void CVarnelloDlg::OpenSkullPage() { RunOpener(TOOL_SKULL); }
void CVarnelloDlg::OpenJawTrimPage() { RunOpener(TOOL_JAW_TRIM); }
void CVarnelloDlg::OpenJawSimplifyPage() { RunOpener(TOOL_JAW_SIMPLIFY); }
void CVarnelloDlg::OpenAlignmentPage() { RunOpener(TOOL_ALIGNMENT); }
void CVarnelloDlg::OpenCollisionPage() { RunOpener(TOOL_COLLISION); }
void CVarnelloDlg::OpenMeshDoctorPage() { RunOpener(TOOL_MESH_DOCTOR); }

bool CVarnelloDlg::IsReferenceComplete() { return ZtReferenceMgr::GetInstance().AllRefComplete(); }

bool CVarnelloDlg::ConfirmDeleteTeeth() { return Scene().ConfirmDeleteTeeth(&OpenerHost::AskQuestion); }
