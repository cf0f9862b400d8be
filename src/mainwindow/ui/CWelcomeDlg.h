#pragma once
// The welcome screen: a borderless panel over the main window while no case
// is open, listing the most recent cases as links (paged five at a time) and
// offering a button to open a case. Its requests reach the main window as
// posted user messages. The rules are welcome::Paging's; this is the window.
#include <array>
#include <functional>
#include <string>

#include <QPixmap>

#include "CBaseDlg.h"
#include "WelcomeRules.h"

class CButtonEx;
class CHyperLink;

class CWelcomeDlg : public CBaseDlg
{
public:
    static constexpr UINT IDD = 240;
    static constexpr UINT ID_OPEN_CASE = 1088;
    static constexpr UINT ID_IMPORT = 1089;
    static constexpr UINT ID_PREVIOUS = 1262;
    static constexpr UINT ID_NEXT = 1019;
    static constexpr UINT ID_FIRST_LINK = 1083;  // 1083 to 1087
    static constexpr int kWidth = 593;
    static constexpr int kHeight = 334;

    explicit CWelcomeDlg(QWidget* parent = nullptr);

    BOOL OnInitDialog() override;
    // Shown centred on its parent with the newest recent cases.
    void Refresh();
    // Hidden, back at the top of the list.
    void Dismiss();
    // After a missing entry was dropped.
    void Reload();
    void OnNext();
    void OnPrevious();
    // Link k: opens its case, or drops it when it is gone.
    void OnLink(int k);

    const welcome::Paging& GetPaging() const { return m_paging; }
    CHyperLink* GetLink(int k) const;
    // Whether a path exists (tests replace it).
    void SetExistsForTest(std::function<bool(const std::string&)> exists) { m_exists = std::move(exists); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    welcome::History RecentHistory() const;
    void ShowLinks();
    void ClearLinks();
    void ShowPaging();
    void Post(UINT message, WPARAM wParam = 0);

    welcome::Paging m_paging{5};
    std::array<CHyperLink*, welcome::kRows> m_links{};
    CButtonEx* m_open = nullptr;
    CButtonEx* m_import = nullptr;
    CButtonEx* m_previous = nullptr;
    CButtonEx* m_next = nullptr;
    QPixmap m_background;
    QPixmap m_caseFileIcon;
    QPixmap m_scanIcon;
    std::function<bool(const std::string&)> m_exists;
};
