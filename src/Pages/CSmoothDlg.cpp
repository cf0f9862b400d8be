#include "CSmoothDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CSmoothDlg, ZtPage)

BOOL CSmoothDlg::OnInitDialog()
{
    ZtPage::OnInitDialog();
    LoadToolPageTexts(*this);
    return TRUE;
}

void CSmoothDlg::RevertAll() { RevertUndoUntilEmpty(); }
