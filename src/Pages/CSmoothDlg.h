#pragma once
// The smoothing brush page.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
#include "ZtPage.h"

class CSmoothDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CSmoothDlg)

public:
    static constexpr UINT IDD = 237;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
};
