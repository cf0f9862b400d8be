#include "JawTailorDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(JawTailorDlg, ZtPage)

JawTailorDlg::JawTailorDlg() { SetButtonType(BUTTON_UNDO | BUTTON_FINISH | BUTTON_CANCEL); }

BOOL JawTailorDlg::OnInitDialog() { return InitToolPage(*this, &m_entryJaws); }

void JawTailorDlg::RevertAll() { RevertToolPage(*this, &m_entryJaws); }

ZtRuntimeClass* JawTailorDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL JawTailorDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
