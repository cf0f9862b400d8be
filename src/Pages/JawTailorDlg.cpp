#include "JawTailorDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(JawTailorDlg, ZtPage)

JawTailorDlg::JawTailorDlg() { SetButtonType(BUTTON_UNDO | BUTTON_FINISH | BUTTON_CANCEL); }

BOOL JawTailorDlg::OnInitDialog() { return InitToolPage(*this); }

// The saved jaws are taken and given back by the page's own work.
void JawTailorDlg::RevertAll() {}
