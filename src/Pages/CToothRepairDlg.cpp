#include "CToothRepairDlg.h"

#include "CVirtualRootDlg.h"
#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CToothRepairDlg, ZtPage)

BOOL CToothRepairDlg::OnInitDialog() { return InitToolPage(*this); }

void CToothRepairDlg::RevertAll() { RevertUndoOncePerRecord(); }

ZtRuntimeClass* CToothRepairDlg::GetNextPage() const { return ZT_RUNTIME_CLASS(CVirtualRootDlg); }
