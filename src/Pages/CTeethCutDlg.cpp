#include "CTeethCutDlg.h"

#include "CTeethBiteDlg.h"
#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CTeethCutDlg, ZtPage)

BOOL CTeethCutDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CTeethCutDlg::RevertAll() {}

ZtRuntimeClass* CTeethCutDlg::GetNextPage() const { return ZT_RUNTIME_CLASS(CTeethBiteDlg); }
