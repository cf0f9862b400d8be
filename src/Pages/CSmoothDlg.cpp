#include "CSmoothDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CSmoothDlg, ZtPage)

BOOL CSmoothDlg::OnInitDialog() { return InitToolPage(*this); }

void CSmoothDlg::RevertAll() { RevertToolPage(*this); }

ZtRuntimeClass* CSmoothDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CSmoothDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
