#include "MeshDoctorDlg.h"

#include "ToolPageTexts.h"

ZT_IMPLEMENT_DYNCREATE(MeshDoctorDlg, ZtPage)

BOOL MeshDoctorDlg::OnInitDialog() { return InitToolPage(*this); }

// The saved jaws are taken and given back by the page's own work.
void MeshDoctorDlg::RevertAll() {}
