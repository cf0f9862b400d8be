#include "CTeethCutDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CTeethCutDlg, ZtPage)

BOOL CTeethCutDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CTeethCutDlg::RevertAll() {}

ZtRuntimeClass* CTeethCutDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CTeethCutDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

