#include "AlignmentPage.h"

#include "ToolPageTexts.h"
#include "PagePreconditions.h"

ZT_IMPLEMENT_DYNCREATE(AlignmentPage, ZtPage)

BOOL AlignmentPage::OnInitDialog()
{
    ZtPage::OnInitDialog();
    LoadToolPageTexts(*this);
    return TRUE;
}

void AlignmentPage::RevertAll() { RevertUndoOncePerRecord(); }

ZtRuntimeClass* AlignmentPage::CheckPrecondition(ZtMainPage* mainWnd)
{
    return RunPrecondition(mainWnd, GetThisClass(), PreconditionBox::Error, &AlignmentPreconditionFailure);
}
