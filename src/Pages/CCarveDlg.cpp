#include "CCarveDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(CCarveDlg, ZtPage)

BOOL CCarveDlg::OnInitDialog() { return InitToolPage(*this); }

void CCarveDlg::RevertAll() { RevertToolPage(*this); }

ZtRuntimeClass* CCarveDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL CCarveDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
