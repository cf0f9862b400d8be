#include "CCarveDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CCarveDlg, ZtPage)

BOOL CCarveDlg::OnInitDialog() { return InitToolPage(*this); }

void CCarveDlg::RevertAll() { RevertUndoUntilEmpty(); }
