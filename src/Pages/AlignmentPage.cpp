#include "AlignmentPage.h"

#include "ToolPageKit.h"
#include "PagePreconditions.h"

ZT_IMPLEMENT_DYNCREATE(AlignmentPage, ZtPage)

BOOL AlignmentPage::OnInitDialog() { return InitToolPage(*this); }

void AlignmentPage::RevertAll() { RevertToolPage(*this); }

ZtRuntimeClass* AlignmentPage::GetNextPage() const { return NextToolPage(*this); }

BOOL AlignmentPage::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }

ZtRuntimeClass* AlignmentPage::CheckPrecondition(ZtMainPage* mainWnd) { return RunPrecondition(mainWnd, GetThisClass()); }
