#pragma once
// The pop-up dialog base of the program's own dialogs (welcome screen,
// settings, patient dialogs, photo viewer): a ZtDialog made with its template
// number and parent, run with DoModal or created modeless.
#include "ZtDialog.h"

class CBaseDlg : public ZtDialog
{
    ZT_DECLARE_DYNAMIC(CBaseDlg)

public:
    explicit CBaseDlg(UINT templateId, QWidget* parent = nullptr);
    // Creates the window with the template number given at construction.
    BOOL Create() { return ZtDialog::Create(TemplateId(), parentWidget()); }
    using ZtDialog::Create;
};
