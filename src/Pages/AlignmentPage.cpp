#include "AlignmentPage.h"

#include "ToolPageTexts.h"
#include "PagePreconditions.h"

ZT_IMPLEMENT_DYNCREATE(AlignmentPage, ZtPage)

BOOL AlignmentPage::OnInitDialog() { return InitToolPage(*this); }

void AlignmentPage::RevertAll() { RevertUndoOncePerRecord(); }

ZtRuntimeClass* AlignmentPage::CheckPrecondition(ZtMainPage* mainWnd)
{
    return RunPrecondition(mainWnd, GetThisClass(), PreconditionBox::Error, &AlignmentPreconditionFailure);
}
