#include "CJawSplitDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CJawSplitDlg, ZtPage)

BOOL CJawSplitDlg::OnInitDialog()
{
    ZtPage::OnInitDialog();
    LoadToolPageTexts(*this);
    return TRUE;
}

// Nothing to take back until the page changes the case.
void CJawSplitDlg::RevertAll() {}
