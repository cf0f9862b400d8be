#pragma once
// The trimming page.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class JawTailorDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(JawTailorDlg)

public:
    static constexpr UINT IDD = 870;

    JawTailorDlg();
    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
};
