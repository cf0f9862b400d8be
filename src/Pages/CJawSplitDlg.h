#pragma once
// The jaw pre-processing page: closes the gingival gaps between the teeth.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class CJawSplitDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CJawSplitDlg)

public:
    static constexpr UINT IDD = 606;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;
};
