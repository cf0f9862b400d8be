#pragma once
// The jaw axis page: sets the coordinate frame of each jaw.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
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
    BOOL PreTranslateMessage(MSG* msg) override;

    // The page's class when the case has one or two jaws and one of them is
    // usable; otherwise a warning and null.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);
};
