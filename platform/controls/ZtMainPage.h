#pragma once
// The base of the main window: the page host's virtual operations that the
// pages and the page base call, with the base's own implementation of each
// (the main window overrides most of them), and helpers to make and release
// pages safely.
//
// A page is never deleted while one of its own methods is on the stack:
// ReleasePage ends the page's window at once and deletes the page at once
// when it is idle, or from the event loop when it is busy (it asked to be
// closed from one of its handlers). Code outside the page that calls it
// (the 3D view) goes through ForwardToPage so that the page counts as busy.
#include <functional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QRect>

#include "ZtDialog.h"
#include "ZtUIDisable.h"

class ZtPage;
class ZtModel;
class CGraphicDispDlg;

class ZtMainPage : public ZtDialog
{
    ZT_DECLARE_DYNAMIC(ZtMainPage)

public:
    explicit ZtMainPage(UINT templateId, QWidget* parent = nullptr);
    ~ZtMainPage() override;

    // --- virtual operations, in the order the base declares them
    // Disabling nests (ZtUIDisableCount); the base enables or disables the
    // current page and the related windows when the count changes to or from 0.
    virtual void EnableUI(bool enable);
    // Whether a related pop-up window (RelatedCountPlus) is shown.
    virtual bool GetPopupWindowsState();
    // Sends WM_PAGE_FINISHED (continueWizard, 0) to this window; the base's
    // handler of it closes the page.
    virtual void PageFinished(int continueWizard);
    // Base: releases the current page and makes and shows one of the class
    // (none for nullptr or a class that creates nothing). Nothing happens
    // while the current page is locked.
    virtual void SwitchPage(ZtRuntimeClass* pageClass);
    // Base: SwitchPage(nullptr).
    virtual void ClosePage();
    // Base: repaints this window.
    virtual void Redraw(bool view, bool tree);
    // Redraw(true, true) and a repaint of this window and everything in it.
    virtual void Refresh();
    // Windows that belong to the main window's work (pop-ups it shows): they
    // are disabled with the user interface and count for GetPopupWindowsState.
    virtual void RelatedCountPlus(QWidget* wnd);
    virtual void RelatedCountMinus(QWidget* wnd);
    // Whether a screen point lies on this window or a shown related window.
    virtual bool JudgeResponedWnd(const QPoint& screenPoint);
    virtual void ClearSelection();
    virtual void SelectEntity(int entityId, bool additive, bool select);
    virtual std::string GetServerPath();
    virtual ZtModel* GetModel();
    virtual ZtPage* GetCurrentPage();
    virtual bool OpenRecentFile(int index);
    virtual bool FindXmlFile(const std::string& folder, std::string& path);
    virtual CGraphicDispDlg* GetGraphicDispDlg();
    virtual void UpdateCollision(int mode);
    // Starts the outside 3D model (imaging) program; base: nothing.
    virtual void Launch3DModel() {}

    // --- full screen: the window covers the work area of its screen
    void SetFullScreen();
    // Nonzero while the window still covers the area SetFullScreen gave it.
    int IsCommonFullScreen() const;

    // Whether a dialog pointer names a live dialog whose window exists.
    static bool IsWndValid(const ZtDialog* wnd);
    // The application's main window: the page host among the top-level windows; nullptr when none.
    static ZtMainPage* GetAppMainWindow();
    // Wide text to UTF-8 in a buffer of size bytes, cut at a character
    // boundary and always terminated; gives the buffer.
    static char* w2c(char* buffer, const wchar_t* text, int size);

    // Disables the user interface for a window that holds the hold: the hold
    // gives the disable back once, when released or destroyed, and only when
    // it took one (see ZtUIDisableHold).
    void DisableUIFor(ZtUIDisableHold& hold);
    // Calls the current page, if any, with the page counted as busy.
    void ForwardToPage(const std::function<void(ZtPage*)>& call);
    int GetUIDisableCount() const { return m_uiDisable.Count(); }
    bool IsUIEnabled() const { return m_uiDisable.IsEnabled(); }
    std::vector<QWidget*> GetRelatedWindows() const;

protected:
    // The page of a class: made, told its main window, its window created
    // as a child of this window and shown. nullptr when the class makes no
    // page.
    ZtPage* CreatePage(ZtRuntimeClass* pageClass);
    // Ends the page's window and deletes it (from the event loop when busy);
    // the pointer becomes nullptr.
    void ReleasePage(ZtPage*& page);
    // Whether the current page may be closed or switched (none open, or not locked).
    bool CanLeavePage() const;
    // Base handler of WM_PAGE_FINISHED: closes the page; 0.
    LRESULT OnPageFinishedBase(WPARAM wParam, LPARAM lParam);

    ZtPage* m_pCurPage = nullptr;
    ZtUIDisableCount m_uiDisable;

private:
    struct Related
    {
        QPointer<QWidget> wnd;
        int count = 0;
    };
    std::vector<Related> m_related;
    QRect m_fullScreenRect;
};
