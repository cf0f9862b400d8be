#pragma once
// The virtual gum page.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
#include "ZtPage.h"

class CVirtualGumDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CVirtualGumDlg)

public:
    static constexpr UINT IDD = 233;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Makes the jaw the page's working jaw when it is not already.
    void SelectJaw(bool upper);
    bool IsUpperJawSelected() const { return m_upper; }

private:
    bool m_upper = true;
};
