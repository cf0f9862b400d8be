#include "CCarveDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CCarveDlg, ZtPage)

BOOL CCarveDlg::OnInitDialog()
{
    ZtPage::OnInitDialog();
    LoadToolPageTexts(*this);
    return TRUE;
}

void CCarveDlg::RevertAll() { RevertUndoUntilEmpty(); }
