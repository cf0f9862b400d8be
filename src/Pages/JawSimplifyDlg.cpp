#include "JawSimplifyDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(JawSimplifyDlg, ZtPage)

BOOL JawSimplifyDlg::OnInitDialog() { return InitToolPage(*this); }

// The saved jaws are taken and given back by the page's own work.
void JawSimplifyDlg::RevertAll() {}
