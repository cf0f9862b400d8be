#include "MeshDoctorDlg.h"

#include "ToolPageKit.h"

ZT_IMPLEMENT_DYNCREATE(MeshDoctorDlg, ZtPage)

BOOL MeshDoctorDlg::OnInitDialog() { return InitToolPage(*this, &m_entryJaws); }

void MeshDoctorDlg::RevertAll() { RevertToolPage(*this, &m_entryJaws); }

ZtRuntimeClass* MeshDoctorDlg::GetNextPage() const { return NextToolPage(*this); }

BOOL MeshDoctorDlg::PreTranslateMessage(MSG* msg) { return PreTranslateToolPage(*this, msg); }
