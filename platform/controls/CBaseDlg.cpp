/*
 * Gives CBaseDlg ZtDialog's dynamic type support and forwards construction.
 */
#include "CBaseDlg.h"

ZT_IMPLEMENT_DYNAMIC(CBaseDlg, ZtDialog)

CBaseDlg::CBaseDlg(UINT templateId, QWidget* parent) : ZtDialog(templateId, parent) {}
