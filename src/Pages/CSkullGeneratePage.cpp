#include "CSkullGeneratePage.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CSkullGeneratePage, ZtPage)

BOOL CSkullGeneratePage::OnInitDialog()
{
    ZtPage::OnInitDialog();
    LoadToolPageTexts(*this);
    return TRUE;
}

// Nothing to take back until the page changes the case.
void CSkullGeneratePage::RevertAll() {}
