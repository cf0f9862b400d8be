#include "CToothReferenceDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CToothReferenceDlg, ZtPage)

BOOL CToothReferenceDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CToothReferenceDlg::RevertAll() {}

ZtRuntimeClass* CToothReferenceDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CToothReferenceDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

