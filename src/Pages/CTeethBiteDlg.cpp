#include "CTeethBiteDlg.h"

#include "CJawsAxialDlg.h"
#include "ToolPageTexts.h"
#include "PagePreconditions.h"

ZT_IMPLEMENT_DYNCREATE(CTeethBiteDlg, ZtPage)

BOOL CTeethBiteDlg::OnInitDialog() { return InitToolPage(*this); }

void CTeethBiteDlg::RevertAll() { RevertUndoOncePerRecord(); }

ZtRuntimeClass* CTeethBiteDlg::GetNextPage() const { return ZT_RUNTIME_CLASS(CJawsAxialDlg); }

ZtRuntimeClass* CTeethBiteDlg::CheckPrecondition(ZtMainPage* mainWnd)
{
    return RunPrecondition(mainWnd, GetThisClass(), PreconditionBox::Error, &TeethBitePreconditionFailure);
}

// The page has no photo overlay yet.
void CTeethBiteDlg::RelocateImageView() {}
