#include "CJawSplitDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CJawSplitDlg, ZtPage)

BOOL CJawSplitDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CJawSplitDlg::RevertAll() {}

ZtRuntimeClass* CJawSplitDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CJawSplitDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
