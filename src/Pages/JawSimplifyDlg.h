#pragma once
// The simplification page.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
#include "ToolPageKit.h"
#include "ZtPage.h"

class JawSimplifyDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(JawSimplifyDlg)

public:
    static constexpr UINT IDD = 874;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;

private:
    ZtEntryJaws m_entryJaws;
};
