#include "MainPageContext.h"

#include "CGraphicDispDlg.h"
#include "CModelTreeDlg.h"
#include "CVarnelloDlg.h"
#include "ZtPage.h"
#include "ZtUndoData.h"

CVarnelloDlg& MainPageContext::Main() { return static_cast<CVarnelloDlg&>(*this); }

void MainPageContext::AddEntity(ZtObject* object)
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg())
        view->AddEntity(object);
    else
        BasicPageContext::AddEntity(object);
}

void MainPageContext::RemoveEntity(ZtObject* object)
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg())
        view->RemoveEntity(object);
    else
        BasicPageContext::RemoveEntity(object);
}

void MainPageContext::ShowAuxObject(ZtObject* object, bool show)
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg())
        view->ShowAuxObject(object, show);
    else
        BasicPageContext::ShowAuxObject(object, show);
}

void MainPageContext::ShowJaw(bool upper, bool show, bool withJawMesh)
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg())
        view->ShowJaw(upper, show, withJawMesh);
    else
        BasicPageContext::ShowJaw(upper, show, withJawMesh);
}

QObject* MainPageContext::ViewLifetime() { return Main().GetGraphicDispDlg(); }

int MainPageContext::GetMouseMode()
{
    CGraphicDispDlg* view = Main().GetGraphicDispDlg();
    return view ? view->GetMouseMode() : BasicPageContext::GetMouseMode();
}

void MainPageContext::SetMouseMode(int mode)
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg()) view->SetMouseMode(mode);
}

void MainPageContext::SetViewCursor(int cursorId)
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg()) view->SetPageCursor(cursorId);
}

void MainPageContext::ConfineCursor(bool confine)
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg()) view->ConfineCursor(confine);
}

void MainPageContext::FitActiveView()
{
    if (CGraphicDispDlg* view = Main().GetGraphicDispDlg()) view->FitActiveView();
}

void MainPageContext::DeleteEntityItem(int entityId) { Main().GetModelTreeDlg()->DeleteEntityItem(entityId); }

void MainPageContext::AddUndoData(ZtUndoData* record)
{
    if (ZtPage* page = Main().GetCurrentPage())
        page->AddUndoData(record);
    else
        delete record;
}

void MainPageContext::UndoNewest()
{
    if (ZtPage* page = Main().GetCurrentPage()) page->ZtPage::Undo();
}

void MainPageContext::ClearUndoData()
{
    if (ZtPage* page = Main().GetCurrentPage()) page->ClearUndoData();
}

std::size_t MainPageContext::GetUndoCount()
{
    ZtPage* page = Main().GetCurrentPage();
    return page ? page->GetUndoCount() : 0;
}
