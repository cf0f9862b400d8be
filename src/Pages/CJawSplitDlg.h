#pragma once
// The jaw pre-processing page: closes the gingival gaps between the teeth.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
#include "ZtPage.h"

class CJawSplitDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CJawSplitDlg)

public:
    static constexpr UINT IDD = 606;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
};
