#pragma once
// The virtual gum page.
// Its controls and work come with the page itself; here it is what the page
// host needs: its run-time class, dialog template, title and help, and the
// page that follows it in the wizard.
#include "ZtPage.h"

class CVirtualGumDlg : public ZtPage
{
    ZT_DECLARE_DYNCREATE(CVirtualGumDlg)

public:
    static constexpr UINT IDD = 233;

    UINT GetTemplateId() override { return IDD; }
    BOOL OnInitDialog() override;
    void RevertAll() override;

    // Makes the jaw the page's working jaw when it is not already.
    void SelectJaw(bool upper);
    bool IsUpperJawSelected() const { return m_upper; }

private:
    bool m_upper = true;
};
