#include "CFillHolePage.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(CFillHolePage, ZtPage)

BOOL CFillHolePage::OnInitDialog()
{
    ZtPage::OnInitDialog();
    LoadToolPageTexts(*this);
    return TRUE;
}

// Nothing to take back until the page changes the case.
void CFillHolePage::RevertAll() {}
