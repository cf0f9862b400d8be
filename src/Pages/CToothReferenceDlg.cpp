#include "CToothReferenceDlg.h"

#include "CTeethCutDlg.h"
#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CToothReferenceDlg, ZtPage)

BOOL CToothReferenceDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CToothReferenceDlg::RevertAll() {}

ZtRuntimeClass* CToothReferenceDlg::GetNextPage() const { return ZT_RUNTIME_CLASS(CTeethCutDlg); }
