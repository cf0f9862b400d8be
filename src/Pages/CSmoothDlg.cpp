#include "CSmoothDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CSmoothDlg, ZtPage)

BOOL CSmoothDlg::OnInitDialog() { return InitToolPage(*this); }

void CSmoothDlg::RevertAll() { RevertUndoUntilEmpty(); }
