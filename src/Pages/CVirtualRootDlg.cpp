#include "CVirtualRootDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CVirtualRootDlg, ZtPage)

BOOL CVirtualRootDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CVirtualRootDlg::RevertAll() {}

ZtRuntimeClass* CVirtualRootDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CVirtualRootDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

