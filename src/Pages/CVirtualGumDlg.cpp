#include "CVirtualGumDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CVirtualGumDlg, ZtPage)

BOOL CVirtualGumDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CVirtualGumDlg::RevertAll() {}

ZtRuntimeClass* CVirtualGumDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CVirtualGumDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

// The page's radio buttons and jaw display come with the page's work.
void CVirtualGumDlg::SelectJaw(bool upper) { m_upper = upper; }
