#include "CToothRepairDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CToothRepairDlg, ZtPage)

BOOL CToothRepairDlg::OnInitDialog() { return InitToolPage(*this); }

void CToothRepairDlg::RevertAll() { RevertToolPage(*this); }

ZtRuntimeClass* CToothRepairDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CToothRepairDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

