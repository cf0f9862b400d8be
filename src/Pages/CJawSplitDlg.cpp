#include "CJawSplitDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CJawSplitDlg, ZtPage)

BOOL CJawSplitDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CJawSplitDlg::RevertAll() {}
