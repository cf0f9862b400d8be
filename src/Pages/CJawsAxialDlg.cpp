#include "CJawsAxialDlg.h"

#include "CVirtualRootDlg.h"
#include "ToolPageTexts.h"
#include "PagePreconditions.h"

ZT_IMPLEMENT_DYNCREATE(CJawsAxialDlg, ZtPage)

BOOL CJawsAxialDlg::OnInitDialog() { return InitToolPage(*this); }

void CJawsAxialDlg::RevertAll() { RevertUndoOncePerRecord(); }

ZtRuntimeClass* CJawsAxialDlg::GetNextPage() const { return ZT_RUNTIME_CLASS(CVirtualRootDlg); }

ZtRuntimeClass* CJawsAxialDlg::CheckPrecondition(ZtMainPage* mainWnd)
{
    return RunPrecondition(mainWnd, GetThisClass(), PreconditionBox::Warning,
                           [](const ZtModel& m) { return PreconditionFailure{0, JawsAxialPreconditionFailure(m)}; });
}
