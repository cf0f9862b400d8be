/*
 * Shows a centred welcome panel with buttons to open a case or import scans, plus one page of
 * recent-file links taken from the system-option history. The `m_paging` object decides which
 * history entries fill the rows and whether the previous and next buttons are shown and enabled.
 * `Refresh`, `Reload`, `OnNext` and `OnPrevious` each update `m_paging` first and then redraw the
 * buttons and links from it. Button and link clicks are posted as messages to the parent window. A
 * link to a missing file asks whether to delete its history entry.
 */
#include "CWelcomeDlg.h"

#include <filesystem>

#include <QPainter>

#include "BarImages.h"
#include "CButtonEx.h"
#include "ShellResources.h"
#include "VarnelloSettings.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtMessageRouter.h"
#include "ZtSystemOption.h"
#include "ZtWinMessages.h"

namespace {
CButtonEx* MakeButton(QWidget* parent, UINT id, UINT image, const QRect& place)
{
    auto* b = new CButtonEx(parent, id);
    b->setGeometry(place);
    b->LoadImage(image, false);
    b->show();
    return b;
}
}  // namespace

CWelcomeDlg::CWelcomeDlg(QWidget* parent) : CBaseDlg(IDD, parent)
{
    RegisterBarImages();
    SetChildDialog(true);
    // Empty paths count as missing. The error_code overload returns false on a filesystem error
    // instead of throwing.
    m_exists = [](const std::string& path) {
        std::error_code ec;
        return !path.empty() && std::filesystem::exists(path, ec);
    };
    resize(kWidth, kHeight);
}

BOOL CWelcomeDlg::OnInitDialog()
{
    CBaseDlg::OnInitDialog();
    m_background = RegisteredPixmap(IDB_WELCOME_BACKGROUND);
    m_caseFileIcon = RegisteredPixmap(IDB_RECENT_CASE_FILE);
    m_scanIcon = RegisteredPixmap(IDB_RECENT_SCANS);
    resize(kWidth, kHeight);
    hide();
    // Button rectangles are fixed pixel positions inside the kWidth by kHeight panel. The import
    // button is created but starts hidden.
    m_open = MakeButton(this, ID_OPEN_CASE, IDB_WELCOME_OPEN, QRect(445, 260, 121, 52));
    m_open->SetToolTipText(QStringLiteral("打开病例"));
    m_import = MakeButton(this, ID_IMPORT, IDB_WELCOME_IMPORT, QRect(320, 260, 121, 52));
    m_previous = MakeButton(this, ID_PREVIOUS, IDB_SCROLL_UP_64, QRect(250, 178, 32, 32));
    m_next = MakeButton(this, ID_NEXT, IDB_SCROLL_DOWN_64, QRect(250, 210, 32, 32));
    m_import->hide();
    // One link per row, 30 px apart from y 138, so row 2 sits at 198. Each link's click calls
    // OnLink with its row.
    for (int i = 0; i < welcome::kRows; ++i)
    {
        auto* link = new CHyperLink(QString(), this, ID_FIRST_LINK + UINT(i));
        link->setGeometry(60, 138 + 30 * i, 180, 20);
        link->hide();
        m_links[std::size_t(i)] = link;
        SetCommandHandler(ID_FIRST_LINK + UINT(i), [this, i] { OnLink(i); }, STN_CLICKED);
    }
    SetCommandHandler(ID_OPEN_CASE, [this] { Post(WM_OPEN_CASE); });
    SetCommandHandler(ID_IMPORT, [this] { Post(WM_IMPORT_STL); });
    SetCommandHandler(ID_NEXT, [this] { OnNext(); });
    SetCommandHandler(ID_PREVIOUS, [this] { OnPrevious(); });
    return TRUE;
}

welcome::History CWelcomeDlg::RecentHistory() const
{
    ZtSystemOption& options = ZtSystemOption::GetInstance();
    // The three callables refer to the options singleton, so each paging call reads the current
    // history.
    return {[&options] { return options.GetAvailableRecordNum(); },
            [&options](int i) { return options.GetRecentFile(i); },
            [&options](int i) { return options.DeleteRecordFromHistory(i); }};
}

void CWelcomeDlg::Post(UINT message, WPARAM wParam)
{
    // If the parent is not a message target, the message is dropped.
    if (auto* parent = dynamic_cast<ZtMsgTarget*>(parentWidget())) PostMessage(parent, message, wParam, 0);
}

CHyperLink* CWelcomeDlg::GetLink(int k) const
{
    // Rows outside 0 to kRows-1 give nullptr.
    return k >= 0 && k < welcome::kRows ? m_links[std::size_t(k)] : nullptr;
}

void CWelcomeDlg::Refresh()
{
    // The row limit is read from the configuration on every refresh. The panel is centred on its
    // parent: a 1000 px parent and a 600 px panel give x 200.
    m_paging.SetLimit(ZtConfigMgr::GetInstance().GetIntValue(CFG_RECENT_FILES_NUM));
    m_paging.Refresh(RecentHistory());
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    ShowPaging();
    ShowLinks();
    show();
    raise();
}

void CWelcomeDlg::Reload()
{
    m_paging.SetLimit(ZtConfigMgr::GetInstance().GetIntValue(CFG_RECENT_FILES_NUM));
    m_paging.Reload(RecentHistory());
    ShowPaging();
    ShowLinks();
}

void CWelcomeDlg::Dismiss()
{
    ClearLinks();
    hide();
    m_paging.Dismiss();
    // The buttons are enabled again so the next Refresh starts from a known state.
    if (m_previous) m_previous->setEnabled(true);
    if (m_next) m_next->setEnabled(true);
}

void CWelcomeDlg::OnNext()
{
    m_paging.Next(RecentHistory());
    ShowPaging();
    ShowLinks();
}

void CWelcomeDlg::OnPrevious()
{
    m_paging.Previous(RecentHistory());
    ShowPaging();
    ShowLinks();
}

void CWelcomeDlg::OnLink(int k)
{
    const welcome::LinkClick click = welcome::OnLink(m_paging, k, RecentHistory(), m_exists);
    switch (click.action)
    {
    // The history index, not the row, is posted, because the page may start past entry 0.
    case welcome::LinkAction::Open: Post(WM_OPEN_RECENT_FILE, WPARAM(click.historyIndex)); break;
    case welcome::LinkAction::Missing: {
        // The path is read before RemoveEntry changes the links.
        const std::string path = m_paging.Links()[std::size_t(k)].path;
        if (!ShowQuestion(welcome::MissingEntryQuestion(path))) break;  // the entry stays
        welcome::RemoveEntry(m_paging, RecentHistory(), click.historyIndex);
        ShowPaging();
        ShowLinks();
        break;
    }
    case welcome::LinkAction::None: break;
    }
}

void CWelcomeDlg::ClearLinks()
{
    for (CHyperLink* link : m_links)
    {
        if (!link) continue;
        link->SetVisited(false);
        link->SetHovered(false);
        link->hide();
        link->SetLinkCursor(false);
    }
}

void CWelcomeDlg::ShowLinks()
{
    ClearLinks();
    const std::vector<welcome::Link>& links = m_paging.Links();
    // Rows past the link count stay hidden from ClearLinks.
    for (std::size_t k = 0; k < links.size() && k < m_links.size(); ++k)
    {
        CHyperLink* link = m_links[k];
        link->setText(QString::fromStdString(links[k].label));
        link->SetURL(QString::fromStdString(links[k].path));
        link->setToolTip(QString::fromStdString(links[k].path));
        link->SetLinkCursor(true);
        link->show();
    }
    repaint();
}

void CWelcomeDlg::ShowPaging()
{
    if (!m_previous || !m_next) return;
    const bool shown = m_paging.PagingShown();
    m_previous->setVisible(shown);
    m_next->setVisible(shown);
    m_previous->setEnabled(m_paging.PreviousEnabled());
    m_next->setEnabled(m_paging.NextEnabled());
}

void CWelcomeDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_background.isNull())
        p.drawPixmap(rect(), m_background);
    else
        p.fillRect(rect(), Qt::white);
    // Each row's icon follows the type of its entry.
    const std::vector<welcome::Link>& links = m_paging.Links();
    for (std::size_t i = 0; i < links.size() && i < std::size_t(welcome::kRows); ++i)
    {
        const QPixmap& icon = links[i].caseFile ? m_caseFileIcon : m_scanIcon;
        // Icons sit at x 34, two pixels above their link's row.
        if (!icon.isNull()) p.drawPixmap(34, 136 + 30 * int(i), icon);
    }
}
