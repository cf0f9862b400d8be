#pragma once
// The tooth reference and cut-preview page.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
#include "ZtPage.h"

class CToothReferenceDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CToothReferenceDlg)

public:
    static constexpr UINT IDD = 671;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;
};
