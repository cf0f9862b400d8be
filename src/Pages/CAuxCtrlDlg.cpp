#include "CAuxCtrlDlg.h"

#include "ToolPageKit.h"
#include "ZtDialog.h"

ZT_IMPLEMENT_DYNCREATE(CAuxCtrlDlg, ZtPage)

BOOL CAuxCtrlDlg::OnInitDialog() { return InitToolPage(*this); }

void CAuxCtrlDlg::RevertAll() { RevertToolPage(*this); }

ZtRuntimeClass* CAuxCtrlDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CAuxCtrlDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

namespace {
bool IsChecked(const ZtPage* page, int id)
{
    return page && page->IsWindow() && page->IsDlgButtonChecked(id) == BST_CHECKED;
}
}  // namespace

bool CAuxCtrlDlg::IsAdjacentCollisionShown(const ZtPage* page) { return IsChecked(page, ID_ADJACENT_COLLISIONS); }
bool CAuxCtrlDlg::IsOpposingCollisionShown(const ZtPage* page) { return IsChecked(page, ID_OPPOSING_COLLISIONS); }
