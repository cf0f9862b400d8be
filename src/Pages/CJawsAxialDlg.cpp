#include "CJawsAxialDlg.h"

#include "ToolPageKit.h"
#include "PagePreconditions.h"

ZT_IMPLEMENT_DYNCREATE(CJawsAxialDlg, ZtPage)

BOOL CJawsAxialDlg::OnInitDialog() { return InitToolPage(*this); }

void CJawsAxialDlg::RevertAll() { RevertToolPage(*this); }

ZtRuntimeClass* CJawsAxialDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CJawsAxialDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }


ZtRuntimeClass* CJawsAxialDlg::CheckPrecondition(ZtMainPage* mainWnd) { return RunPrecondition(mainWnd, GetThisClass()); }
