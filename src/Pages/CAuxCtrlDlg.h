#pragma once
// The collision and gap repair page.
// Its controls and work come with the page itself; its row of the page table
// (ToolPageTable.h) gives the rest: title and help, the next page, how it
// reverts, its keys.
#include "ZtPage.h"

class CAuxCtrlDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CAuxCtrlDlg)

public:
    static constexpr UINT IDD = 860;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
    ZtRuntimeClass* GetNextPage() const override;
    BOOL PreTranslateMessage(MSG* msg) override;

    static constexpr int ID_ADJACENT_COLLISIONS = 1374;
    static constexpr int ID_OPPOSING_COLLISIONS = 1038;
    // Whether check box 1374 (collisions between neighbouring teeth) or 1038
    // (collisions with the opposing jaw) of a page window is checked; false
    // on a page without that control.
    static bool IsAdjacentCollisionShown(const ZtPage* page);
    static bool IsOpposingCollisionShown(const ZtPage* page);
};
