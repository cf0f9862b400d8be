#include "CFillHolePage.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CFillHolePage, ZtPage)

BOOL CFillHolePage::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CFillHolePage::RevertAll() {}
