#pragma once
// The hole filling page.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
#include "ZtPage.h"

class CFillHolePage : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CFillHolePage)

public:
    static constexpr UINT IDD = 234;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
};
