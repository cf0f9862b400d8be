#include "MainPageContext.h"

#include <algorithm>

#include "CGraphicDispDlg.h"
#include "CModelTreeDlg.h"
#include "CVarnelloDlg.h"
#include "ToolPage.h"
#include "ZtModelEntities.h"
#include "ZtUndoData.h"

MainPageContext::~MainPageContext()
{
    for (const QPointer<ToolPage>& page : m_served)
        if (page) page->Detach();
}

void MainPageContext::Serve(ToolPage& page)
{
    m_served.erase(std::remove_if(m_served.begin(), m_served.end(), [](const QPointer<ToolPage>& p) { return !p; }),
                   m_served.end());
    m_served.emplace_back(&page);
    m_page = &page;
    page.Attach(*this);
}

// ---------------------------------------------------------------- scene and overlays

ZtModel* MainPageContext::GetModel() { return m_window.GetModel(); }

void MainPageContext::AddEntity(ZtObject* object)
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg())
        view->AddEntity(object);
    else
        BasicPageContext::AddEntity(object);
}

void MainPageContext::RemoveEntity(ZtObject* object)
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg())
        view->RemoveEntity(object);
    else
        BasicPageContext::RemoveEntity(object);
}

void MainPageContext::ShowAuxObject(ZtObject* object, bool show)
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg())
        view->ShowAuxObject(object, show);
    else
        BasicPageContext::ShowAuxObject(object, show);
}

QObject* MainPageContext::ViewLifetime() { return m_window.GetGraphicDispDlg(); }

void MainPageContext::ShowJaw(bool upper, bool show, bool withJawMesh)
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg())
        view->ShowJaw(upper, show, withJawMesh);
    else
        BasicPageContext::ShowJaw(upper, show, withJawMesh);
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

void MainPageContext::ChangeGumItem(ZtGum* gum, unsigned flags)
{
    // Only a gum of the case.
    if (ZtModel* model = GetModel())
        for (ZtGum* g : model->GetGums())
            if (g == gum) m_window.Scene().UpdateGumItem(gum, flags);
}

void MainPageContext::DeleteEntityItem(int entityId) { m_window.GetModelTreeDlg()->DeleteEntityItem(entityId); }

void MainPageContext::RefreshCollisionInfo() { m_window.RefreshCollisionInfo(); }

bool MainPageContext::IsGapRepaired() { return m_window.IsGapRepaired(); }

void MainPageContext::SetGapRepaired(bool repaired) { m_window.SetGapRepaired(repaired); }

CImageViewDlg::Host MainPageContext::PhotoViewHost() { return m_window.Photos().PhotoViewHost(); }

void MainPageContext::Redraw(bool view, bool tree) { m_window.Redraw(view, tree); }

void MainPageContext::RedrawNow() { m_window.RedrawNow(); }

void MainPageContext::Refresh() { m_window.Refresh(); }

void MainPageContext::FitActiveView()
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg()) view->FitActiveView();
}

int MainPageContext::GetMouseMode()
{
    CGraphicDispDlg* view = m_window.GetGraphicDispDlg();
    return view ? view->GetMouseMode() : BasicPageContext::GetMouseMode();
}

void MainPageContext::SetMouseMode(int mode)
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg()) view->SetMouseMode(mode);
}

void MainPageContext::SetViewCursor(int cursorId)
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg()) view->SetPageCursor(cursorId);
}

void MainPageContext::ConfineCursor(bool confine)
{
    if (CGraphicDispDlg* view = m_window.GetGraphicDispDlg()) view->ConfineCursor(confine);
}

// ---------------------------------------------------------------- picking

void MainPageContext::ClearSelection() { m_window.ClearSelection(); }

void MainPageContext::SelectEntity(int entityId, bool additive, bool select)
{
    m_window.SelectEntity(entityId, additive, select);
}

// ---------------------------------------------------------------- messages and waiting

void MainPageContext::ShowPageTip(const std::string& text, int milliseconds)
{
    m_window.Notices().ShowTip(QString::fromStdString(text), unsigned(std::max(milliseconds, 0)));
}

void MainPageContext::WaitForAutoSaveIdle() { m_window.AutoSave().WaitForAutoSaveIdle(); }

MainPageContext::ToothGapQueryCall MainPageContext::ToothGapQuery() { return m_window.ToothGapQuery(); }

void MainPageContext::Launch3DModel() { m_window.Launch3DModel(); }

// ---------------------------------------------------------------- undo

void MainPageContext::AddUndoData(ZtUndoData* record)
{
    if (ToolPage* page = Page())
        page->AddUndoData(record);
    else
        delete record;
}

void MainPageContext::UndoNewest()
{
    if (ToolPage* page = Page()) page->GetUndoStack().UndoNewest();
}

void MainPageContext::ClearUndoData()
{
    if (ToolPage* page = Page()) page->ClearUndoData();
}

std::size_t MainPageContext::GetUndoCount()
{
    ToolPage* page = Page();
    return page ? page->GetUndoCount() : 0;
}
