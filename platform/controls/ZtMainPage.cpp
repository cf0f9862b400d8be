/*
 * Gives the main window's base behaviour: one current page, a user-interface enable state shared
 * with related pop-up windows, and the making and releasing of pages. A page change runs
 * SwitchPage, which checks CanLeavePage, releases the old page with ReleasePage and makes the new
 * one with CreatePage. A finished page comes back as WM_PAGE_FINISHED, whose handler is registered
 * in the constructor. Related windows are counted in m_related through QPointer, so a deleted
 * window drops out of every loop. New pages and newly related windows copy the enabled state of
 * the nesting count m_uiDisable.
 */
#include "ZtMainPage.h"

#include <QApplication>

#include <algorithm>
#include <cwchar>

#include <QGuiApplication>
#include <QScreen>

#include "ZtPage.h"
#include "ZtWinMessages.h"

ZT_IMPLEMENT_DYNAMIC(ZtMainPage, ZtDialog)

ZtMainPage::ZtMainPage(UINT templateId, QWidget* parent) : ZtDialog(templateId, parent)
{
    // PageFinished sends this message synchronously, so the page is closed before PageFinished
    // returns.
    SetMessageHandler(WM_PAGE_FINISHED, [this](WPARAM w, LPARAM l) { return OnPageFinishedBase(w, l); });
}

ZtMainPage::~ZtMainPage()
{
    delete m_pCurPage;
    m_pCurPage = nullptr;
}

void ZtMainPage::EnableUI(bool enable)
{
    // Apply folds this call into the nesting count and gives the resulting state. After two
    // disables and one enable, the result is still disabled.
    const bool enabled = m_uiDisable.Apply(enable);
    if (m_pCurPage && m_pCurPage->IsWindow()) m_pCurPage->setEnabled(enabled);
    for (auto& r : m_related)
        if (r.wnd) r.wnd->setEnabled(enabled);
}

bool ZtMainPage::GetPopupWindowsState()
{
    for (auto& r : m_related)
        if (r.wnd && r.wnd->isWindow() && r.wnd->isVisible()) return true;
    return false;
}

void ZtMainPage::PageFinished(int continueWizard) { SendMessage(this, WM_PAGE_FINISHED, WPARAM(continueWizard), 0); }

LRESULT ZtMainPage::OnPageFinishedBase(WPARAM, LPARAM)
{
    SwitchPage(nullptr);
    return 0;
}

void ZtMainPage::SwitchPage(ZtRuntimeClass* pageClass)
{
    // A locked page blocks both closing and switching, and the old page stays in place.
    if (!CanLeavePage()) return;
    ReleasePage(m_pCurPage);
    // For nullptr, ReleasePage has already left m_pCurPage null, so no page remains.
    if (pageClass) m_pCurPage = CreatePage(pageClass);
}

void ZtMainPage::ClosePage() { SwitchPage(nullptr); }

void ZtMainPage::Redraw(bool, bool) { update(); }

void ZtMainPage::Refresh()
{
    Redraw(true, true);
    update();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void ZtMainPage::RelatedCountPlus(QWidget* wnd)
{
    if (!wnd) return;
    // Registering the same window again only raises its count. A new window takes on the current
    // enabled state at once.
    for (auto& r : m_related)
        if (r.wnd == wnd)
        {
            ++r.count;
            return;
        }
    m_related.push_back({wnd, 1});
    wnd->setEnabled(m_uiDisable.IsEnabled());
}

void ZtMainPage::RelatedCountMinus(QWidget* wnd)
{
    for (auto it = m_related.begin(); it != m_related.end(); ++it)
        if (it->wnd == wnd)
        {
            // The window leaves the list when its count reaches 0. A window that was never
            // registered is ignored.
            if (--it->count <= 0) m_related.erase(it);
            return;
        }
}

std::vector<QWidget*> ZtMainPage::GetRelatedWindows() const
{
    std::vector<QWidget*> out;
    for (const auto& r : m_related)
        if (r.wnd) out.push_back(r.wnd.data());
    return out;
}

bool ZtMainPage::JudgeResponedWnd(const QPoint& screenPoint)
{
    if (isVisible() && frameGeometry().contains(screenPoint)) return true;
    for (auto& r : m_related)
        if (r.wnd && r.wnd->isVisible() && QRect(r.wnd->mapToGlobal(QPoint(0, 0)), r.wnd->size()).contains(screenPoint))
            return true;
    return false;
}

void ZtMainPage::ClearSelection() {}
void ZtMainPage::SelectEntity(int, bool, bool) {}
std::string ZtMainPage::GetServerPath() { return {}; }
ZtModel* ZtMainPage::GetModel() { return nullptr; }
ZtPage* ZtMainPage::GetCurrentPage() { return m_pCurPage; }
bool ZtMainPage::OpenRecentFile(int) { return false; }
bool ZtMainPage::FindXmlFile(const std::string&, std::string&) { return false; }
CGraphicDispDlg* ZtMainPage::GetGraphicDispDlg() { return nullptr; }
void ZtMainPage::UpdateCollision(int) { Redraw(true, false); }

void ZtMainPage::SetFullScreen()
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    m_fullScreenRect = s->availableGeometry();
    setGeometry(m_fullScreenRect);
}

int ZtMainPage::IsCommonFullScreen() const
{
    // Any move or resize after SetFullScreen gives 0, and so does a window that never called it,
    // because the rectangle is still empty.
    return !m_fullScreenRect.isEmpty() && geometry() == m_fullScreenRect ? 1 : 0;
}

bool ZtMainPage::IsWndValid(const ZtDialog* wnd) { return ZtMsgTarget::IsAlive(wnd) && wnd->IsWindow(); }

char* ZtMainPage::w2c(char* buffer, const wchar_t* text, int size)
{
    if (!buffer || size <= 0) return buffer;
    int used = 0;
    for (const wchar_t* p = text; p && *p; ++p)
    {
        char32_t c = char32_t(*p);
        // Surrogate halves and values above U+10FFFF are written as U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        char bytes[4];
        int n;
        if (c < 0x80)
        {
            bytes[0] = char(c);
            n = 1;
        }
        else if (c < 0x800)
        {
            bytes[0] = char(0xC0 | (c >> 6));
            bytes[1] = char(0x80 | (c & 0x3F));
            n = 2;
        }
        else if (c < 0x10000)
        {
            bytes[0] = char(0xE0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = char(0x80 | (c & 0x3F));
            n = 3;
        }
        else
        {
            bytes[0] = char(0xF0 | (c >> 18));
            bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = char(0x80 | (c & 0x3F));
            n = 4;
        }
        // One byte is kept for the terminator. With size 4, "aé" uses 1 + 2 = 3 bytes, and any
        // further character stops the copy.
        if (used + n > size - 1) break;  // never a cut character
        std::copy(bytes, bytes + n, buffer + used);
        used += n;
    }
    buffer[used] = '\0';
    return buffer;
}

ZtMainPage* ZtMainPage::GetAppMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* page = dynamic_cast<ZtMainPage*>(w)) return page;
    return nullptr;
}

void ZtMainPage::DisableUIFor(ZtUIDisableHold& hold)
{
    // The hold may outlive this window; the guarded pointer turns a late enable into nothing.
    QPointer<ZtMainPage> self(this);
    hold.SetTarget([self](bool enable) {
        if (self) self->EnableUI(enable);
    });
    hold.Disable();
}

void ZtMainPage::ForwardToPage(const std::function<void(ZtPage*)>& call)
{
    ZtPage* page = GetCurrentPage();
    if (!page || !call) return;
    // The scope marks the page busy, so a release triggered inside the call defers the delete.
    CallScope scope(page);
    call(page);
}

ZtPage* ZtMainPage::CreatePage(ZtRuntimeClass* pageClass)
{
    ZtPage* page = pageClass ? pageClass->CreateObjectAs<ZtPage>() : nullptr;
    if (!page) return nullptr;
    page->SetMainWnd(this);
    page->Create(page->GetTemplateId(), this);
    // A page opened while the user interface is disabled starts disabled.
    page->setEnabled(m_uiDisable.IsEnabled());
    page->show();
    return page;
}

void ZtMainPage::ReleasePage(ZtPage*& page)
{
    ZtPage* p = page;
    // The caller's pointer is cleared before DestroyWindow runs, so code reached from the page's
    // OnDestroy already sees no current page.
    page = nullptr;
    if (!p) return;
    if (p->IsWindow()) p->DestroyWindow();
    // A page with a method on the stack is deleted from the event loop instead, after that method
    // has returned.
    if (p->IsInCall())
        p->deleteLater();
    else
        delete p;
}

bool ZtMainPage::CanLeavePage() const { return !m_pCurPage || !m_pCurPage->IsLocked(); }
