#pragma once
// The jaw alignment page.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class ZtMainPage;

class AlignmentPage : public ZtPage
{
    ZT_DECLARE_DYNCREATE(AlignmentPage)

public:
    static constexpr UINT IDD = 858;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;

    // As the bite page's check, and the upper jaw must have a tooth too.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);
};
