// The case view of the main window: the case cleared, its model tree filled,
// the workspace reset to no case and shown around a case. The case commands
// that lead here live in CaseSession.
#include "CVarnelloDlg.h"

#include "CGraphicDispDlg.h"
#include "VarnelloSettings.h"
#include "WaitCursor.h"
#include "ZtAuxRender.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtConfigMgr.h"
#include "ZtMeshTree.h"
#include "ZtOBBTreeMgr.h"
#include "ZtPage.h"
#include "ZtRenderStatus.h"
#include "ZtToothRef.h"

void CVarnelloDlg::ClearCase()
{
    if (m_pCurPage && m_pCurPage->IsWindow())
    {
        m_pCurPage->Cancel();
        SwitchPage(nullptr);  // a page never outlives its case
    }
    // Nothing drawn or picked may keep a mesh that is going.
    if (m_pGraphicDisp) m_pGraphicDisp->ReleaseModelResources();
    m_model.Clear();
    m_graphicView->SwitchToSingleView();
    m_modelTree.ClearTree();
    CaseFileState& s = m_cases.Files().State();
    s.importPath[0].clear();
    s.importPath[1].clear();
    m_whole = WholeJawFlags();
    if (ZtRenderStatus::Exists())
        if (ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender()) aux->Clear();
    // The cut lines of a recovered case are not another case's.
    AutoSaveMgr::GetInstance().SetRestoredCase(false);
    // Nor its collisions, search trees and repaired gaps.
    m_graphicView->ShowCollisionInfo({});
    ++m_treeGeneration;
    m_treeBuild.reset();
    ZtCollisionDetectMgr::GetInstance().Clear();
    ZtOBBTreeMgr::GetInstance().ReleaseAll();
    m_gapRepaired = false;
    m_cases.CaseCleared();
}

void CVarnelloDlg::FillModelTree()
{
    WaitCursor cursor;
    Scene().FillModelTree();
}

void CVarnelloDlg::ResetCaseView(bool showWelcome)
{
    if (IsWndValid(m_pWelcome))
    {
        if (showWelcome && m_pWelcome->isHidden())
            m_pWelcome->Refresh();
        else
            m_pWelcome->Dismiss();
    }
    if (m_pViewBar)
    {
        m_pViewBar->hide();
        m_pViewBar->UpdateButtonState(0, false);
        SyncToothReferenceButton();
    }
    if (m_pLeftToolBar) m_pLeftToolBar->hide();
    HideViewCtrl();
    if (m_modelTree.IsWindow()) m_modelTree.ShowPanel(SW_HIDE);
    RecalcLayout();
    if (m_pGraphicDisp)
    {
        m_pGraphicDisp->ShowViewButtons(SW_HIDE);
        PlaceChildWindows();
    }
    CaseFileState& s = m_cases.Files().State();
    s.casePath.clear();
    s.caseTitle.clear();
    SetCaseTitle(s.caseTitle);
    if (m_pCaptionBar) m_pCaptionBar->EnableCaseButtons(false);
}

void CVarnelloDlg::ShowReadCase(CaseSession::ReadCase& read)
{
    HideWelcome();
    ClearCase();
    ResetCaseView(false);
    m_cases.TakeReadCase(read);
    FillModelTree();
    ShowCase();
}

void CVarnelloDlg::ShowCase()
{
    const bool newlyShown = !m_cases.IsCaseOpen();
    if (IsWndValid(m_pPatientSelect)) m_pPatientSelect->hide();
    m_cases.ApplyLaunchPatientValues();
    if (m_pViewBar && m_pViewBar->IsWindow()) m_pViewBar->show();
    if (m_pLeftToolBar && m_pLeftToolBar->IsWindow()) m_pLeftToolBar->show();
    HideViewCtrl();
    const bool showTree = ZtConfigMgr::GetInstance().GetBoolValue(CFG_SHOW_TREE);
    m_modelTree.ShowPanel(showTree ? SW_SHOW : SW_HIDE);
    m_graphicView->SetTreeButtonImage(showTree);
    if (m_pCaptionBar) m_pCaptionBar->EnableCaseButtons(true);
    RecalcLayout();
    PlaceChildWindows();
    if (m_pGraphicDisp) m_pGraphicDisp->ShowViewButtons(SW_SHOWNORMAL);
    if (newlyShown) ApplyCaseViewForm();
    update();
    Redraw(false, true);
    m_cases.CaseShown();
    SetWholeJaws(true, true);
    UpdateToolBarStates();
    // A case just opened is as its files are: closing it asks nothing yet.
    if (newlyShown) m_cases.RememberCaseAsSaved();
}


void CVarnelloDlg::Launch3DModel() { m_dialogs.Launch3DModel(); }

bool CVarnelloDlg::OpenRecentFile(int index) { return m_cases.OpenRecentFile(index); }

