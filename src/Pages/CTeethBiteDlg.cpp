#include "CTeethBiteDlg.h"

#include "ToolPageKit.h"
#include "PagePreconditions.h"

ZT_IMPLEMENT_DYNCREATE(CTeethBiteDlg, ZtPage)

BOOL CTeethBiteDlg::OnInitDialog() { return InitToolPage(*this); }

void CTeethBiteDlg::RevertAll() { RevertToolPage(*this); }

ZtRuntimeClass* CTeethBiteDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CTeethBiteDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }


ZtRuntimeClass* CTeethBiteDlg::CheckPrecondition(ZtMainPage* mainWnd) { return RunPrecondition(mainWnd, GetThisClass()); }

// The page has no photo overlay yet.
void CTeethBiteDlg::RelocateImageView() {}
