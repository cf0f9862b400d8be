#pragma once
// Menus from the menu resources (ZtMenuResources). LoadMenu takes a menu by
// number; GetSubMenu picks one of its pop-ups; TrackPopupMenu shows a pop-up
// at a screen point. Before it opens, the owner gets WM_INITMENUPOPUP (wParam:
// the menu) so that it can check and enable items. The chosen command goes to
// the owner as a posted WM_COMMAND, or with TPM_RETURNCMD is returned.
//
// Who picks the item is replaceable: by default the user in a Qt pop-up
// menu; tests install a tracker that picks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>

#include "ZtResources.h"

class ZtMsgTarget;

class CMenuEx
{
public:
    // Picks an item of the shown menu: its command id, or 0 for none.
    using Tracker = std::function<UINT(const CMenuEx& menu, const QPoint& screenPoint)>;

    CMenuEx() = default;
    explicit CMenuEx(std::vector<ZtMenuItem> items) : m_items(std::move(items)) {}

    // The menu resource of that number; false when there is none.
    bool LoadMenu(UINT menuId);
    bool LoadMenuW(UINT menuId) { return LoadMenu(menuId); }
    // The pop-up at a position, owned by this menu (the same object at every
    // call); nullptr when that item is no pop-up.
    CMenuEx* GetSubMenu(int pos);

    int GetMenuItemCount() const { return int(m_items.size()); }
    // The command id at a position; UINT(-1) for a pop-up, 0 for a separator.
    UINT GetMenuItemID(int pos) const;
    std::string GetMenuString(UINT item, UINT flags = MF_BYCOMMAND) const;
    // MF_CHECKED or MF_UNCHECKED, by command or position; gives the previous
    // state, or UINT(-1) when there is no such item.
    UINT CheckMenuItem(UINT item, UINT check);
    // MF_ENABLED, MF_GRAYED or MF_DISABLED, by command or position; the
    // previous state or UINT(-1).
    UINT EnableMenuItem(UINT item, UINT enable);
    // The item's flags, or UINT(-1).
    UINT GetMenuState(UINT item, UINT flags = MF_BYCOMMAND) const;
    const std::vector<ZtMenuItem>& Items() const { return m_items; }

    // Shows the menu; the command id with TPM_RETURNCMD, otherwise nonzero
    // when a command was chosen (posted to the owner).
    UINT TrackPopupMenu(UINT flags, int x, int y, ZtMsgTarget* owner);

    static void SetTracker(Tracker tracker);

private:
    ZtMenuItem* FindItem(UINT item, UINT flags);
    const ZtMenuItem* FindItem(UINT item, UINT flags) const;

    std::vector<ZtMenuItem> m_items;
    std::vector<std::unique_ptr<CMenuEx>> m_subMenus;
    std::vector<int> m_subMenuPos;
};
