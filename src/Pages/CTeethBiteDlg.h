#pragma once
// The bite page: brings the two jaws into occlusion.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class ZtMainPage;

class CTeethBiteDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CTeethBiteDlg)

public:
    static constexpr UINT IDD = 135;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;

    // The page's class when both jaws are present, neither deleted nor empty,
    // and the lower jaw has a tooth; otherwise an error box saying which is
    // missing, and null.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);
    // Places the photo overlay again after the main window's layout changed.
    void RelocateImageView();
};
