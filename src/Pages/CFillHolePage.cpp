#include "CFillHolePage.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CFillHolePage, ZtPage)

BOOL CFillHolePage::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CFillHolePage::RevertAll() {}

ZtRuntimeClass* CFillHolePage::GetNextPage() const { return NextToolPage(*this); }

BOOL CFillHolePage::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
