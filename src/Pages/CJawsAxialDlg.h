#pragma once
// The jaw axis page: sets the coordinate frame of each jaw.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class ZtMainPage;

class CJawsAxialDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CJawsAxialDlg)

public:
    static constexpr UINT IDD = 575;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;

    // The page's class when the case has one or two jaws and one of them is
    // usable; otherwise a warning and null.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);
};
