#include "CVirtualRootDlg.h"

#include "CVirtualGumDlg.h"
#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CVirtualRootDlg, ZtPage)

BOOL CVirtualRootDlg::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CVirtualRootDlg::RevertAll() {}

ZtRuntimeClass* CVirtualRootDlg::GetNextPage() const { return ZT_RUNTIME_CLASS(CVirtualGumDlg); }
