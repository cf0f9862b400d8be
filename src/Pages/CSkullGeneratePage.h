#pragma once
// The skull matching page.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class CSkullGeneratePage : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CSkullGeneratePage)

public:
    static constexpr UINT IDD = 549;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
};
