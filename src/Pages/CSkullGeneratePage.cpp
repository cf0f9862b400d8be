#include "CSkullGeneratePage.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CSkullGeneratePage, ZtPage)

BOOL CSkullGeneratePage::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CSkullGeneratePage::RevertAll() {}

ZtRuntimeClass* CSkullGeneratePage::GetNextPage() const { return NextToolPage(*this); }

BOOL CSkullGeneratePage::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
