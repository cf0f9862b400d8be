#pragma once
// The jaw alignment page.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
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
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // As the bite page's check, and the upper jaw must have a tooth too.
    static ZtRuntimeClass* CheckPrecondition(ZtMainPage* mainWnd);
};
