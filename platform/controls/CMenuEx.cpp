/*
 * Holds a menu as a tree of ZtMenuItem loaded from ZtMenuResources. Lookups by id search popups
 * recursively; lookups by position see only the top level. Submenus are CMenuEx objects made on
 * demand and cached by position, and LoadMenu clears that cache. TrackPopupMenu lets the owner
 * prepare the menu, asks the installed tracker (or a QMenu built from the items) for an id, drops
 * ids that are unknown or disabled, then either returns the id or posts it as WM_COMMAND.
 */
#include "CMenuEx.h"

#include <QMenu>

#include "ZtMessageRouter.h"

namespace {
CMenuEx::Tracker& TrackerSlot()
{
    // A single tracker is shared by every CMenuEx; while it is empty, the QMenu-based tracker is
    // used.
    static CMenuEx::Tracker tracker;
    return tracker;
}

// Searches depth-first and returns the first match. Popups are searched into but never match
// themselves, and separators are skipped.
const ZtMenuItem* FindById(const std::vector<ZtMenuItem>& items, UINT id)
{
    for (const ZtMenuItem& it : items)
    {
        if (it.IsPopup())
        {
            if (const ZtMenuItem* found = FindById(it.items, id)) return found;
        }
        else if (!it.IsSeparator() && it.id == id)
            return &it;
    }
    return nullptr;
}

// Choosing an item writes its id through `chosen`, which points at a local in UserTracker that
// outlives the blocking exec.
void Fill(QMenu* menu, const std::vector<ZtMenuItem>& items, UINT* chosen)
{
    for (const ZtMenuItem& it : items)
    {
        if (it.IsSeparator())
        {
            menu->addSeparator();
            continue;
        }
        if (it.IsPopup())
        {
            QMenu* sub = menu->addMenu(QString::fromStdString(it.text));
            sub->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            Fill(sub, it.items, chosen);
            continue;
        }
        QAction* a = menu->addAction(QString::fromStdString(it.text));
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (it.flags & MF_CHECKED)
        {
            a->setCheckable(true);
            a->setChecked(true);
        }
        const UINT id = it.id;
        // The connection uses the menu as its context, so it goes away with the menu.
        QObject::connect(a, &QAction::triggered, menu, [chosen, id] { *chosen = id; });
    }
}

UINT UserTracker(const CMenuEx& menu, const QPoint& p)
{
    QMenu qmenu;
    UINT chosen = 0;
    Fill(&qmenu, menu.Items(), &chosen);
    // exec blocks until the menu closes; closing without a choice leaves `chosen` at 0.
    qmenu.exec(p);
    return chosen;
}
}  // namespace

void CMenuEx::SetTracker(Tracker tracker) { TrackerSlot() = std::move(tracker); }

bool CMenuEx::LoadMenu(UINT menuId)
{
    std::optional<std::vector<ZtMenuItem>> items = ZtMenuResources::Find(menuId);
    // An unknown menu id leaves the current items and submenus untouched.
    if (!items) return false;
    m_items = std::move(*items);
    // The cached submenus were built from the old items, so they are discarded and rebuilt from
    // the new ones on request.
    m_subMenus.clear();
    m_subMenuPos.clear();
    return true;
}

CMenuEx* CMenuEx::GetSubMenu(int pos)
{
    // Returns null for positions out of range and for items that are not popups.
    if (pos < 0 || pos >= int(m_items.size()) || !m_items[pos].IsPopup()) return nullptr;
    for (std::size_t i = 0; i < m_subMenuPos.size(); ++i)
        if (m_subMenuPos[i] == pos) return m_subMenus[i].get();
    auto sub = std::make_unique<CMenuEx>(m_items[pos].items);
    m_subMenus.push_back(std::move(sub));
    m_subMenuPos.push_back(pos);
    // The submenu is owned by this menu and lives until the next LoadMenu or until this menu is
    // destroyed.
    return m_subMenus.back().get();
}

UINT CMenuEx::GetMenuItemID(int pos) const
{
    if (pos < 0 || pos >= int(m_items.size())) return 0;
    const ZtMenuItem& it = m_items[pos];
    // A popup gives UINT(-1); a separator or a bad position gives 0.
    if (it.IsPopup()) return UINT(-1);
    return it.IsSeparator() ? 0 : it.id;
}

ZtMenuItem* CMenuEx::FindItem(UINT item, UINT flags)
{
    return const_cast<ZtMenuItem*>(static_cast<const CMenuEx*>(this)->FindItem(item, flags));
}

const ZtMenuItem* CMenuEx::FindItem(UINT item, UINT flags) const
{
    // MF_BYPOSITION indexes only the top level. Otherwise `item` is an id and the other bits of
    // `flags` are ignored.
    if (flags & MF_BYPOSITION) return item < m_items.size() ? &m_items[item] : nullptr;
    return FindById(m_items, item);
}

std::string CMenuEx::GetMenuString(UINT item, UINT flags) const
{
    const ZtMenuItem* it = FindItem(item, flags);
    return it ? it->text : std::string();
}

UINT CMenuEx::CheckMenuItem(UINT item, UINT check)
{
    // The one argument carries both the lookup mode (MF_BYPOSITION) and the new MF_CHECKED bit.
    // The result is the old checked bit, or UINT(-1) when there is no such item.
    ZtMenuItem* it = FindItem(item, check);
    if (!it) return UINT(-1);
    const UINT old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

UINT CMenuEx::EnableMenuItem(UINT item, UINT enable)
{
    ZtMenuItem* it = FindItem(item, enable);
    if (!it) return UINT(-1);
    const UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenuEx::GetMenuState(UINT item, UINT flags) const
{
    const ZtMenuItem* it = FindItem(item, flags);
    return it ? it->flags : UINT(-1);
}

UINT CMenuEx::TrackPopupMenu(UINT flags, int x, int y, ZtMsgTarget* owner)
{
    // Sent synchronously before the menu is shown, with this menu's address in wParam, so the
    // owner can set check and enable states first.
    if (owner) SendMessage(owner, WM_INITMENUPOPUP, WPARAM(reinterpret_cast<std::uintptr_t>(this)), 0);
    const Tracker& tracker = TrackerSlot();
    const UINT chosen = tracker ? tracker(*this, QPoint(x, y)) : UserTracker(*this, QPoint(x, y));
    if (chosen != 0)
    {
        // The chosen id is looked up again in this menu's tree, so a tracker that returns an
        // unknown or disabled id yields 0, even with TPM_RETURNCMD.
        const ZtMenuItem* it = FindById(m_items, chosen);
        if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) return 0;  // only live commands count
    }
    // With TPM_RETURNCMD the id is returned and nothing is posted. Otherwise the command is posted
    // to the owner and the result is 1 or 0.
    if (flags & TPM_RETURNCMD) return chosen;
    if (chosen != 0 && owner) PostMessage(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen != 0 ? 1 : 0;
}
