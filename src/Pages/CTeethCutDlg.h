#pragma once
// The crown-cut page: cuts the crowns out of the jaws into numbered teeth.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class CTeethCutDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CTeethCutDlg)

public:
    static constexpr UINT IDD = 131;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
};
