#include "CSkullGeneratePage.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CSkullGeneratePage, ZtPage)

BOOL CSkullGeneratePage::OnInitDialog() { return InitToolPage(*this); }

// Nothing to take back until the page changes the case.
void CSkullGeneratePage::RevertAll() {}
