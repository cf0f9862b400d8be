#pragma once
// The bite page: brings the two jaws into occlusion.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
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
    BOOL PreTranslateMessage(MSG* msg) override;

    // The page's class when both jaws are present, neither deleted nor empty,
    // and the lower jaw has a tooth; otherwise an error box saying which is
    // missing, and null.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);
    // Places the photo overlay again after the main window's layout changed.
    void RelocateImageView();
};
