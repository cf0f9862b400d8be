#include "JawSimplifyDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(JawSimplifyDlg, ZtPage)

BOOL JawSimplifyDlg::OnInitDialog() { return InitToolPage(*this, &m_entryJaws); }

void JawSimplifyDlg::RevertAll() { RevertToolPage(*this, &m_entryJaws); }

ZtRuntimeClass* JawSimplifyDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL JawSimplifyDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
