#pragma once
// The settings dialog: a borderless dialog with a painted title strip, the
// page buttons down its left edge and one settings page beside them, which
// scrolls when it is taller than the page area. Its pages edit the settings
// bound to their controls (COptionPane); "保存" stores every page, "重置" puts
// the page on show back to the defaults, "关闭" leaves without storing. The
// rules are SettingsDialogRules'.
#include <map>
#include <vector>

#include "CBaseDlg.h"
#include "COptionPane.h"

class CButtonEx;
class CDigitalEdit;
class QLineEdit;
class QScrollBar;

// "常规设置": the server folder, the wizard mode and autosaving.
class CGeneralSetPage : public COptionPane
{
    ZT_DECLARE_DYNCREATE(CGeneralSetPage)

public:
    static constexpr UINT IDD = 601;
    static constexpr int ID_SERVER_PATH = 1378;
    static constexpr int ID_WIZARD_MODE = 1379;

    CGeneralSetPage();
    UINT GetTemplateId() override { return IDD; }
    std::pair<UINT, UINT> GetPageButton() override;
    void InitControls() override {}
    QLineEdit* ServerPathEdit() const { return m_serverPath; }
    // The check when the server path field loses the focus to `to`.
    void OnKillFocusServerPath(QWidget* to);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QLineEdit* m_serverPath = nullptr;
};

// "视图设置": whether the model tree shows with a case.
class CViewSetPage : public COptionPane
{
    ZT_DECLARE_DYNCREATE(CViewSetPage)

public:
    static constexpr UINT IDD = 602;
    static constexpr int ID_SHOW_TREE = 1380;

    CViewSetPage();
    UINT GetTemplateId() override { return IDD; }
    std::pair<UINT, UINT> GetPageButton() override;
    void InitControls() override;
};

// "参数设置": the parameters of the tool pages, the autosave intervals, the
// crown cut and the AI segmentation.
class CParameterSetPage : public COptionPane
{
    ZT_DECLARE_DYNCREATE(CParameterSetPage)

public:
    static constexpr UINT IDD = 604;

    CParameterSetPage();
    UINT GetTemplateId() override { return IDD; }
    std::pair<UINT, UINT> GetPageButton() override;
    void InitControls() override;
};

class COptionDlg : public CBaseDlg
{
public:
    static constexpr UINT IDD = 570;

    explicit COptionDlg(QWidget* parent = nullptr);
    ~COptionDlg() override;

    BOOL OnInitDialog() override;
    void AddPage(ZtRuntimeClass* pageClass);
    // WM_SHOW_OPTION_PAGE: shows the page of that id (scrolled to its top).
    void ShowPage(UINT pageId);
    // "保存": every page's values are stored (a server path that does not
    // exist refuses the whole save), then the main window is told.
    bool OnSave();
    // "重置": the page on show gets the registered defaults; nothing is stored.
    void OnReset();
    // WM_VSCROLL: a scroll request (optiondlg::ScrollCode).
    void OnVScroll(int code, int thumb = 0);

    COptionPane* GetPageOnShow() const { return m_pageOnShow; }
    COptionPane* GetPage(UINT pageId) const;
    QScrollBar* GetScrollBar() const { return m_scroll; }
    int GetScrollPosition() const { return m_scrollPos; }
    CButtonEx* GetPageButton(UINT pageId) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    std::map<UINT, COptionPane*> m_pages;  // owned
    std::vector<CButtonEx*> m_buttons;     // in the order added
    COptionPane* m_pageOnShow = nullptr;
    QWidget* m_pageArea = nullptr;         // clips the page on show to the page area
    QScrollBar* m_scroll = nullptr;
    int m_scrollPos = 0;
    int m_scrollMax = 0;
    CButtonEx* m_closeImage = nullptr;
};

// Registers the dialog's pictures (once).
void RegisterOptionDialogResources();
