/*
 * Keeps a tree of items that mirrors the model's entities, with jaws at the top, the gum and
 * dentition under a jaw, and teeth under the dentition. A recycle-bin root holds the same shape
 * for deleted entities. Items own their children through unique_ptr and point at entities by id. A
 * serial that is never reused finds an item again after a host call may have rebuilt the tree.
 * Mouse, check-box and menu handlers first change the items, the selection set and the caret, then
 * push visibility or selection into the model and notify the host. Every change ends in Changed().
 * ModelTreePanelLayout separately computes the panel's sizes.
 */
#include "ModelTree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ZtModel.h"

const char* const kTreeUpperJaw = "上牙颌";
const char* const kTreeLowerJaw = "下牙颌";
const char* const kTreeGum = "牙龈";
const char* const kTreeDentition = "牙列";
const char* const kTreeRecycleBin = "回收站";
const char* const kTreeUnnamedTooth = "未命名";
const char* const kTreeAskDelete = "是否确认要删除该节点？";
const char* const kTreeBadToothNumber = "牙位命名不符合规范！";
const char* const kTreeDuplicateNumber = "牙位命名不能重复！";

namespace {

// The recycle-bin root's entityId. EntityOf and FindItemByEntityId recognise the root by
// objectType 0 together with inRecycleBin, so an entity whose id is also 1 still finds its own
// item.
constexpr int kRecycleBinId = 1;

// The side of a jaw, tooth, gum or dentition; false for any other entity.
bool SideOf(const ZtEntity* e, bool& upper)
{
    // The four types are tried in turn. When false is returned, upper is left untouched, which is
    // why the callers set their side to true beforehand.
    if (const auto* j = dynamic_cast<const ZtJaw*>(e)) upper = j->IsUp();
    else if (const auto* t = dynamic_cast<const ZtTooth*>(e)) upper = t->IsUp();
    else if (const auto* g = dynamic_cast<const ZtGum*>(e)) upper = g->IsUp();
    else if (const auto* d = dynamic_cast<const ZtToothList*>(e)) upper = d->IsUp();
    else return false;
    return true;
}

// Orders teeth inside a dentition. Anything that is not a tooth gets ZtFDI::kInvalidCmpIndex.
int CmpIndexOf(const ZtEntity* e)
{
    const auto* t = dynamic_cast<const ZtTooth*>(e);
    return t ? t->GetFDIEx().GetCmpIndex() : ZtFDI::kInvalidCmpIndex;
}

// Characters of UTF-8 text.
std::size_t CharCount(const std::string& text)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "18" counts
    // 2, and "未命名" (9 bytes) counts 3.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Compares byte by byte with ASCII case folding. Texts of different byte lengths are never equal.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// At most 8 digits, so the label's value is at most 99999999 and atoi in ApplyToothLabelRules
// stays inside a 32-bit int.
bool AllDigits(const std::string& s)
{
    return !s.empty() && s.size() < 9 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Each of these six commands takes the same path in OnCommand: one confirmation, then a delete
// request with the caret item's type and id.
bool IsDeleteCommand(unsigned c)
{
    return c == ID_TREE_DELETE_JAW || c == ID_TREE_DELETE_GUM || c == ID_TREE_DELETE_TOOTH ||
           c == ID_TREE_DELETE_DENTITION || c == ID_TREE_DELETE_JAW_LINE || c == ID_TREE_DELETE_BITE_FRAME;
}

}  // namespace

// ---------------------------------------------------------------- items

ZtModel* ModelTree::Model() const { return m_host ? m_host->GetModel() : nullptr; }

// Returns null for a null item, for an item whose data was freed, and for the recycle-bin root.
// Any other item resolves through the model by its entityId.
ZtEntity* ModelTree::EntityOf(HTREEITEM item) const
{
    // The recycle-bin root stands for no entity, whatever its id.
    if (!item || !item->data || (item->data->objectType == 0 && item->data->inRecycleBin)) return nullptr;
    ZtModel* m = Model();
    return m ? m->GetEntityByID(item->data->entityId) : nullptr;
}

// Every change to items, checks, icons or the selection ends here. Without a host, nothing is
// told.
void ModelTree::Changed()
{
    if (m_host) m_host->TreeChanged();
}

// A null parent stands for the top level, so roots are siblings of one another.
std::vector<std::unique_ptr<ModelTreeItem>>& ModelTree::SiblingsOf(HTREEITEM parent)
{
    return parent ? parent->children : m_roots;
}

const std::vector<std::unique_ptr<ModelTreeItem>>& ModelTree::SiblingsOf(HTREEITEM parent) const
{
    return parent ? parent->children : m_roots;
}

// A linear search through the parent's list. The last sibling, or an item not in the list, gives
// null.
HTREEITEM ModelTree::GetNextSibling(HTREEITEM item) const
{
    if (!item) return nullptr;
    const auto& s = SiblingsOf(item->parent);
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i].get() == item) return s[i + 1].get();
    return nullptr;
}

// Because SiblingsOf(nullptr) is the top level, GetChildItem(nullptr) returns the first root.
HTREEITEM ModelTree::GetChildItem(HTREEITEM item) const
{
    const auto& s = SiblingsOf(item);
    return s.empty() ? nullptr : s.front().get();
}

// The index is clamped to the list's size, so any index past the end appends. Serials only grow,
// so a serial names one item even after other items are deleted. The tree owns the item, and the
// caller gets a non-owning pointer.
HTREEITEM ModelTree::InsertItem(const std::string& label, HTREEITEM parent, std::size_t index,
                                std::unique_ptr<ModelTreeItemData> data)
{
    auto item = std::make_unique<ModelTreeItem>();
    item->label = label;
    item->parent = parent;
    item->data = std::move(data);
    item->serial = m_nextSerial++;
    auto& s = SiblingsOf(parent);
    HTREEITEM raw = item.get();
    s.insert(s.begin() + std::ptrdiff_t(std::min(index, s.size())), std::move(item));
    return raw;
}

HTREEITEM ModelTree::InsertRecord(const std::string& label, HTREEITEM parent, std::size_t index, int type, int id,
                                  bool inRecycleBin)
{
    auto data = std::make_unique<ModelTreeItemData>();
    data->objectType = type;
    data->entityId = id;
    data->inRecycleBin = inRecycleBin;
    HTREEITEM item = InsertItem(label, parent, index, std::move(data));
    // The parent is expanded so the new child is visible at once.
    if (parent) parent->expanded = true;
    return item;
}

// The selection set and the caret hold raw pointers. They must drop the item and all its
// descendants before the unique_ptr destroys them.
void ModelTree::Forget(HTREEITEM item)
{
    m_selection.erase(item);
    if (m_caret == item) m_caret = nullptr;
    for (auto& c : item->children) Forget(c.get());
}

void ModelTree::DeleteItem(HTREEITEM item)
{
    if (!item) return;
    Forget(item);
    auto& s = SiblingsOf(item->parent);
    // Erasing the unique_ptr destroys the item together with its whole subtree.
    s.erase(std::remove_if(s.begin(), s.end(), [item](const auto& p) { return p.get() == item; }), s.end());
}

// Looks through every item, so it still works after a host call has inserted or deleted items. It
// returns null once the item is gone.
HTREEITEM ModelTree::FindBySerial(std::uint64_t serial) const
{
    std::vector<HTREEITEM> all;
    CollectAllItems(all);
    for (HTREEITEM i : all)
        if (i->serial == serial) return i;
    return nullptr;
}

bool ModelTree::Contains(HTREEITEM item) const
{
    std::vector<HTREEITEM> all;
    CollectAllItems(all);
    return std::find(all.begin(), all.end(), item) != all.end();
}

std::size_t ModelTree::CountItems() const
{
    std::vector<HTREEITEM> all;
    CollectAllItems(all);
    return all.size();
}

// ---------------------------------------------------------------- the control's operations

HTREEITEM ModelTree::FindItemByEntityId(HTREEITEM first, int entityId) const
{
    // Id -1 never matches. The search is depth-first from first through its later siblings, and
    // the first match wins. AddEntity keeps jaw roots ahead of the recycle-bin root, so a scene
    // item is found before a recycled item with the same id.
    if (entityId == -1) return nullptr;
    for (HTREEITEM it = first; it; it = GetNextSibling(it))
    {
        // The recycle-bin root carries id 1 but is no entity's item.
        const bool binRoot = it->data && it->data->objectType == 0 && it->data->inRecycleBin;
        if (it->data && !binRoot && it->data->entityId == entityId) return it;
        if (HTREEITEM c = FindItemByEntityId(GetChildItem(it), entityId)) return c;
    }
    return nullptr;
}

void ModelTree::CollectRootItems(std::vector<HTREEITEM>& out) const
{
    for (const auto& r : m_roots) out.push_back(r.get());
}

void ModelTree::CollectChildItems(HTREEITEM parent, std::vector<HTREEITEM>& out, bool recursive) const
{
    if (!parent) return;
    for (const auto& c : parent->children)
    {
        out.push_back(c.get());
        if (recursive) CollectChildItems(c.get(), out, true);
    }
}

void ModelTree::CollectAllItems(std::vector<HTREEITEM>& out) const
{
    // All roots come first, then the descendants of each root in turn; this is not a single
    // pre-order walk.
    std::vector<HTREEITEM> roots;
    CollectRootItems(roots);
    out.insert(out.end(), roots.begin(), roots.end());
    for (HTREEITEM r : roots) CollectChildItems(r, out, true);
}

void ModelTree::FreeItemData(HTREEITEM item, bool recursive)
{
    if (!item) return;
    // The item stays in the tree but no longer stands for any entity. EntityOf and UpdateItemIcon
    // then skip it.
    item->data.reset();
    m_selection.erase(item);
    if (recursive)
        for (auto& c : item->children) FreeItemData(c.get(), true);
}

void ModelTree::FreeAllItemData()
{
    for (auto& r : m_roots) FreeItemData(r.get(), true);
}

bool ModelTree::DeleteItemByEntityId(int entityId)
{
    // Without a scene item, the first match may be a recycled item.
    HTREEITEM item = FindItemByEntityId(GetRootItem(), entityId);
    if (!item) return false;
    FreeItemData(item, true);
    DeleteItem(item);
    Changed();
    return true;
}

void ModelTree::DeleteItemAndEmptyParents(HTREEITEM item)
{
    if (!item) return;
    HTREEITEM parent = item->parent;
    FreeItemData(item, true);
    DeleteItem(item);
    // Climbs and removes each ancestor left with no children. For example, restoring the last
    // recycled tooth of a side also removes its recycled dentition and jaw, and the bin root if
    // nothing else is left in it. A childless parent needs only its own data freed.
    while (parent && parent->children.empty())
    {
        HTREEITEM up = parent->parent;
        FreeItemData(parent, false);
        DeleteItem(parent);
        parent = up;
    }
    Changed();
}

// Icons come in pairs: base means shown and base+1 means hidden. A jaw or dentition uses the shown
// icon only when it is visible and showWhole is set, so a visible upper jaw with showWhole false
// gets TREE_ICON_UPPER_JAW+1. A gum keeps its needs-rebuilding mark by reading its current image.
void ModelTree::UpdateItemIcon(HTREEITEM item, bool visible)
{
    if (!item || !item->data) return;
    const bool whole = item->data->showWhole;
    switch (item->data->objectType)
    {
    case ZT_OBJ_NONE: item->image = TREE_ICON_RECYCLE_BIN; break;
    case ZT_OBJ_JAW:
        if (const auto* jaw = dynamic_cast<const ZtJaw*>(EntityOf(item)))
            item->image = (jaw->IsUp() ? TREE_ICON_UPPER_JAW : TREE_ICON_LOWER_JAW) + (visible && whole ? 0 : 1);
        break;
    case ZT_OBJ_DENTITION:
        if (const auto* d = dynamic_cast<const ZtToothList*>(EntityOf(item)))
            item->image =
                (d->IsUp() ? TREE_ICON_UPPER_DENTITION : TREE_ICON_LOWER_DENTITION) + (visible && whole ? 0 : 1);
        break;
    case ZT_OBJ_GUM:
    {
        const bool recalc = item->image == TREE_ICON_GUM_RECALC || item->image == TREE_ICON_GUM_RECALC + 1;
        item->image = (recalc ? TREE_ICON_GUM_RECALC : TREE_ICON_GUM) + (visible ? 0 : 1);
        break;
    }
    case ZT_OBJ_TOOTH: item->image = TREE_ICON_NONE; break;
    default: break;
    }
}

// Changes only the descendants, never the item itself. Each descendant's icon follows its new
// check.
void ModelTree::CheckChildItems(HTREEITEM item, bool check)
{
    if (!item) return;
    for (auto& c : item->children)
    {
        c->checked = check;
        UpdateItemIcon(c.get(), check);
        CheckChildItems(c.get(), check);
    }
}

void ModelTree::SyncItemFromScene(HTREEITEM item)
{
    if (!item) return;
    // Recycled items and items without data keep their box, but their children are still visited.
    if (item->data && !item->data->inRecycleBin)
        if (ZtEntity* e = EntityOf(item))
        {
            item->checked = e->IsVisible();
            UpdateItemIcon(item, e->IsVisible());
        }
    for (auto& c : item->children) SyncItemFromScene(c.get());
}

// A dentition also shows or hides every tooth whose parent is the dentition's parent (the jaw),
// and those teeth go into the list for the host. Types outside these four return without telling
// the host.
void ModelTree::SetEntityVisible(bool visible, int entityId, int objectType)
{
    ZtModel* m = Model();
    ZtEntity* e = m ? m->GetEntityByID(entityId) : nullptr;
    if (!e) return;
    std::vector<ZtEntity*> changed{e};
    switch (objectType)
    {
    case ZT_OBJ_DENTITION:
    {
        e->SetVisible(visible);
        const auto* d = dynamic_cast<const ZtToothList*>(e);
        for (ZtTooth* t : m->GetTeeth())
            if (d && t->GetParent() == d->GetParent())
            {
                t->SetVisible(visible);
                changed.push_back(t);
            }
        break;
    }
    case ZT_OBJ_JAW:
    case ZT_OBJ_TOOTH:
    case ZT_OBJ_GUM: e->SetVisible(visible); break;
    default: return;
    }
    if (!m_host) return;
    m_host->OnEntitiesVisibilityChanged(changed);
    m_host->RefreshCollisionInfo();
}

// fromScene rebuilds the set from the entities' IsSelected. Otherwise it goes the other way: every
// entity in the model is deselected, and then each selected item's entity is selected.
void ModelTree::SyncSelection(bool fromScene)
{
    if (fromScene)
    {
        std::vector<HTREEITEM> all;
        CollectAllItems(all);
        m_selection.clear();
        for (HTREEITEM i : all)
            if (ZtEntity* e = EntityOf(i); e && e->IsSelected()) m_selection.insert(i);
        return;
    }
    ZtModel* m = Model();
    if (!m) return;
    m->ResetObjectState(ZT_OBJ_ENTITY, 0);
    for (HTREEITEM i : m_selection)
        if (ZtEntity* e = EntityOf(i)) e->SetSelected(true);
}

void ModelTree::UpdateSelectionSet(bool additive, HTREEITEM item, bool select)
{
    // A null item empties the set without calling Changed.
    if (!item)
    {
        m_selection.clear();
        return;
    }
    // Dentition items, recycled items and items without data can never be selected. They are
    // ignored silently.
    if (!item->data || item->data->objectType == ZT_OBJ_DENTITION || item->data->inRecycleBin) return;
    if (!additive)
    {
        m_selection.clear();
        if (select) m_selection.insert(item);
    }
    else if (select)
        m_selection.insert(item);
    else
        m_selection.erase(item);
    Changed();
}

// True when item is still unchecked and every other child of the dentition is checked, so checking
// item leaves all children checked.
bool ModelTree::IsLastUncheckedChild(HTREEITEM dentitionItem, HTREEITEM item) const
{
    if (!dentitionItem || !item || !dentitionItem->data || dentitionItem->data->objectType != ZT_OBJ_DENTITION)
        return false;
    for (const auto& c : dentitionItem->children)
        if (c.get() != item && !c->checked) return false;
    return !item->checked;
}

std::vector<HTREEITEM> ModelTree::GetSelectionSet() const { return {m_selection.begin(), m_selection.end()}; }

// ---------------------------------------------------------------- mouse, menu, commands, labels

namespace {

bool InFilter(const std::vector<std::uint64_t>& filter, std::uint64_t type)
{
    return std::find(filter.begin(), filter.end(), type) != filter.end();
}

}  // namespace

// A click on an item whose type is not in the host's pick filter is refused (false). An item
// without data counts as type 0. With Ctrl and multi-select allowed, the item toggles in and out
// of the set; otherwise it becomes the only item in the set.
bool ModelTree::OnLButtonDown(HTREEITEM item, bool onCheckBox, bool ctrl)
{
    const std::vector<std::uint64_t> filter = m_host ? m_host->GetSelectType() : std::vector<std::uint64_t>{};
    if (item && !onCheckBox)
    {
        const int type = item->data ? item->data->objectType : 0;
        // The int is widened through uint32 so it compares with the 64-bit filter values without
        // sign extension.
        if (!InFilter(filter, std::uint64_t(std::uint32_t(type)))) return false;
        if (ctrl && m_host && m_host->IsAllowMultiSel())
            UpdateSelectionSet(true, item, !IsInSelectionSet(item));
        else
            UpdateSelectionSet(false, item, true);
    }
    // Runs for every click that gets this far, including clicks on a check box or on empty space,
    // so the model's selection is always rewritten from the set.
    SyncSelection(false);
    if (m_host)
    {
        if (!onCheckBox && m_host->IsPageOpen() && !m_selection.empty())
            m_host->DoSelectOnPage(EntityOf(*m_selection.begin()));
        m_host->Redraw(true, false);
    }
    Changed();
    return true;
}

// A box on a recycled item, or on an item without data, only flips.
void ModelTree::OnClick(HTREEITEM item, bool onCheckBox)
{
    if (item && onCheckBox)
    {
        const bool old = item->checked;
        if (!item->data || item->data->inRecycleBin)
        {
            item->checked = !old;  // the box's own turning over; nothing else
            Changed();
            return;
        }
        const int type = item->data->objectType;
        // A dentition's box carries all of its teeth's boxes with it.
        if (type == ZT_OBJ_DENTITION && !item->children.empty()) CheckChildItems(item, !old);
        if (type == ZT_OBJ_TOOTH)
            if (HTREEITEM p = item->parent)
            {
                // A tooth's click sets its dentition's box. The dentition stays checked only if
                // this click checks the last unchecked tooth. For example, unchecking one tooth
                // out of 14 unchecks the dentition and hides it.
                const bool dentitionShown = !old && IsLastUncheckedChild(p, item);
                p->checked = dentitionShown;
                if (ZtEntity* d = EntityOf(p)) d->SetVisible(dentitionShown);
                UpdateItemIcon(p, dentitionShown);
            }
        // Only showWhole items change their own entity's visibility and their own box here. Other
        // items keep both.
        if (item->data && item->data->showWhole)
        {
            SetEntityVisible(!old, item->data->entityId, type);
            UpdateItemIcon(item, !old);
            item->checked = !old;
        }
        Changed();
        return;
    }
    if (onCheckBox) return;
    // Outside the box, the caret moves only to items whose type passes the pick filter. Items
    // without data always pass.
    if (item && item->data && !InFilter(m_host ? m_host->GetSelectType() : std::vector<std::uint64_t>{},
                                        std::uint64_t(std::uint32_t(item->data->objectType))))
        return;
    m_caret = item;
    Changed();
}

std::optional<ModelTreeMenu> ModelTree::OnRButtonDown(HTREEITEM item)
{
    // When the pick filter holds ZT_OBJ_NONE, there is no menu at all.
    if (InFilter(m_host ? m_host->GetSelectType() : std::vector<std::uint64_t>{}, ZT_OBJ_NONE)) return std::nullopt;
    if (!item) return std::nullopt;
    // Right-clicking an item other than the caret first makes it the only selection and the caret,
    // since OnCommand acts on the caret.
    if (item != m_caret)
    {
        UpdateSelectionSet(false, item, true);
        SyncSelection(false);
        m_caret = item;
        if (m_host) m_host->InvalidateView();
        Changed();
    }
    if (!item->data) return std::nullopt;
    const ModelTreeItemData& d = *item->data;
    ModelTreeMenu menu;
    if (d.objectType == ZT_OBJ_NONE) return std::nullopt;
    // Recycled jaws, dentitions, gums and teeth offer only restore. The recycle-bin root and other
    // recycled types get no menu.
    if (d.inRecycleBin)
    {
        if (d.objectType != ZT_OBJ_JAW && d.objectType != ZT_OBJ_DENTITION && d.objectType != ZT_OBJ_GUM &&
            d.objectType != ZT_OBJ_TOOTH)
            return std::nullopt;
        menu.id = IDR_TREE_RESTORE;
        menu.entries.push_back({ID_TREE_RESTORE, "还原 "});
    }
    else
    {
        switch (d.objectType)
        {
        case ZT_OBJ_JAW: menu = {IDR_TREE_JAW, {{ID_TREE_DELETE_JAW, "删除"}}}; break;
        case ZT_OBJ_DENTITION: menu = {IDR_TREE_DENTITION, {{ID_TREE_DELETE_DENTITION, "删除"}}}; break;
        case ZT_OBJ_GUM: menu = {IDR_TREE_GUM, {{ID_TREE_DELETE_GUM, "删除"}}}; break;
        case ZT_OBJ_TOOTH:
            menu = {IDR_TREE_TOOTH,
                    {{ID_TREE_DELETE_TOOTH, "删除"},
                     {0, ""},
                     {ID_TREE_KIND_IMPLANT, "种植牙"},
                     {ID_TREE_KIND_PORCELAIN, "烤瓷牙"},
                     {ID_TREE_KIND_DECIDUOUS, "乳牙"}}};
            break;
        default: return std::nullopt;
        }
    }
    // While a tool page is open, every entry is disabled except separators (command 0). The
    // trailing space of the restore text is also dropped.
    if (m_host && m_host->IsPageOpen())
    {
        for (auto& e : menu.entries)
        {
            e.enabled = e.command == 0;
            if (e.command == ID_TREE_RESTORE) e.text = "还原";
        }
        return menu;
    }
    // For a tooth whose kind is set, that kind's entry is checked. Every other entry numbered at
    // or above ID_TREE_KIND_IMPLANT is disabled, so the kind must first be cleared by choosing it
    // again (see OnCommand).
    if (menu.id == IDR_TREE_TOOTH)
        if (const auto* tooth = dynamic_cast<const ZtTooth*>(EntityOf(item)))
        {
            const int kind = tooth->GetToothKind();
            unsigned checked = 0;
            if (kind == TOOTH_KIND_IMPLANT) checked = ID_TREE_KIND_IMPLANT;
            if (kind == TOOTH_KIND_PORCELAIN) checked = ID_TREE_KIND_PORCELAIN;
            if (kind == TOOTH_KIND_DECIDUOUS) checked = ID_TREE_KIND_DECIDUOUS;
            if (checked)
                for (auto& e : menu.entries)
                {
                    if (e.command == checked) e.checked = true;
                    else if (e.command >= ID_TREE_KIND_IMPLANT) e.enabled = false;
                }
        }
    return menu;
}

void ModelTree::OnCommand(unsigned command)
{
    // Commands act on the caret item, not on the selection set.
    HTREEITEM item = m_caret;
    if (!item || !item->data || !m_host) return;
    const int type = item->data->objectType;
    const int id = item->data->entityId;
    if (IsDeleteCommand(command))
    {
        if (m_host->AskQuestion(kTreeAskDelete)) m_host->SendDeleteEntity(type, id);
        return;
    }
    switch (command)
    {
    case ID_TREE_EDIT_JAW_LINE: m_host->SendEditEntity(ZT_OBJ_JAW_LINE, id); return;
    case ID_TREE_EDIT_BITE_FRAME: m_host->SendEditEntity(ZT_OBJ_BITE_FRAME, id); return;
    case ID_TREE_KIND_IMPLANT:
    case ID_TREE_KIND_PORCELAIN:
    case ID_TREE_KIND_DECIDUOUS:
    {
        if (type != ZT_OBJ_TOOTH) return;
        auto* tooth = dynamic_cast<ZtTooth*>(EntityOf(item));
        if (!tooth) return;
        const int kind = command == ID_TREE_KIND_IMPLANT     ? TOOTH_KIND_IMPLANT
                         : command == ID_TREE_KIND_PORCELAIN ? TOOTH_KIND_PORCELAIN
                                                             : TOOTH_KIND_DECIDUOUS;
        // Choosing the tooth's current kind again clears it: an implant tooth plus the implant
        // command becomes TOOTH_KIND_NORMAL.
        tooth->SetToothKind(tooth->GetToothKind() == kind ? TOOTH_KIND_NORMAL : kind);
        // Re-applies the current tooth-number switch so the drawn numbers follow the new kind.
        m_host->SetShowToothFDI(m_showToothNumbers);
        Changed();
        m_host->InvalidateView();
        return;
    }
    case ID_TREE_RESTORE:
    {
        // The serial is taken before the host call because the restore goes back into this tree
        // (adding scene items). The recycled item and any ancestors left empty are then removed;
        // if the item is already gone, DeleteItemAndEmptyParents(nullptr) does nothing.
        const std::uint64_t serial = item->serial;
        m_host->SendRestoreEntity(id, type);
        // The restore may have changed the tree; the item is looked up again.
        DeleteItemAndEmptyParents(FindBySerial(serial));
        m_host->UpdateToothRef();
        m_host->Redraw(true, true);
        return;
    }
    default: return;
    }
}

bool ModelTree::EndLabelEdit(HTREEITEM item, const std::string& text)
{
    // Only tooth items can be renamed. Returning false leaves the label unchanged by this code.
    if (!item || !item->data || item->data->objectType != ZT_OBJ_TOOTH) return false;
    const std::size_t chars = CharCount(text);
    // One or two UTF-8 characters. The text is copied into a zero-filled 16-byte buffer, so atoi
    // always sees a terminated string.
    if (chars < 1 || chars > 2) return false;
    char narrow[16] = {};
    std::strncpy(narrow, text.c_str(), sizeof narrow - 1);
    const int n = std::atoi(narrow);
    // The tens must be 1 to 4 and the units 1 to 9. "18" passes; "50" and "9" (tens 0) fail, and
    // so do non-digits, because atoi gives 0.
    if (n % 10 < 1 || n % 10 > 9 || n / 10 < 1 || n / 10 > 4)
    {
        if (m_host) m_host->ShowPlainMessage(kTreeBadToothNumber);
        return false;
    }
    // The item is among its own siblings, so re-entering its current label is also refused as a
    // duplicate.
    for (const auto& s : SiblingsOf(item->parent))
        if (EqualNoCase(s->label, text))
        {
            if (m_host) m_host->ShowPlainMessage(kTreeDuplicateNumber);
            return false;
        }
    const std::uint64_t serial = item->serial;
    const int id = item->data->entityId;
    // The label changes only if the tooth really carries n afterwards. It is set through a fresh
    // lookup by serial because the host call may have rebuilt the items.
    if (m_host) m_host->SendSetToothFdi(id, n);
    // The label follows the tooth: when the main window kept the old number
    // (another tooth of the jaw carries it), the old label stays.
    ZtModel* m = Model();
    const auto* tooth = m ? dynamic_cast<const ZtTooth*>(m->GetEntityByID(id)) : nullptr;
    if (tooth && tooth->GetFDI() != n) return false;
    if (HTREEITEM again = FindBySerial(serial)) again->label = text;
    Changed();
    return true;
}

// Keeps numeric tooth labels in line with the deciduous kind for teeth of FDI type 0. A normal
// tooth whose last two digits exceed 48 loses 40 ("55" becomes "15"). A deciduous tooth at 48 or
// below gains 40 ("15" becomes "55"). Implant and porcelain labels are left alone.
void ModelTree::ApplyToothLabelRules()
{
    std::vector<HTREEITEM> all;
    CollectAllItems(all);
    for (HTREEITEM i : all)
    {
        if (!i->data || i->data->objectType != ZT_OBJ_TOOTH || !AllDigits(i->label)) continue;
        const auto* tooth = dynamic_cast<const ZtTooth*>(EntityOf(i));
        if (!tooth || tooth->GetFDIEx().GetFDIType() != 0) continue;
        const int n = std::atoi(i->label.c_str());
        const int lastTwo = std::atoi(i->label.substr(i->label.size() >= 2 ? i->label.size() - 2 : 0).c_str());
        const int kind = tooth->GetToothKind();
        if (kind == TOOTH_KIND_NORMAL && lastTwo > 48) i->label = std::to_string(n - 40);
        else if (kind == TOOTH_KIND_DECIDUOUS && lastTwo <= 48) i->label = std::to_string(n + 40);
    }
}

// Only implant and porcelain are reported. Normal and deciduous teeth, and non-teeth, give 0.
int ModelTree::ToothKindOf(HTREEITEM item) const
{
    if (!item || !item->data || item->data->objectType != ZT_OBJ_TOOTH) return 0;
    const auto* tooth = dynamic_cast<const ZtTooth*>(EntityOf(item));
    const int kind = tooth ? tooth->GetToothKind() : 0;
    return kind == TOOTH_KIND_IMPLANT || kind == TOOTH_KIND_PORCELAIN ? kind : 0;
}

// ---------------------------------------------------------------- the panel's operations

bool ModelTree::AddEntity(ZtEntity* entity)
{
    // Returns false when the entity cannot be placed. A gum, dentition or tooth needs its jaw's
    // scene item, and duplicates are refused: one jaw per side and one gum and one dentition per
    // jaw. Unknown types return true and add nothing.
    if (!entity) return false;
    const std::uint64_t type = entity->GetObjectType();
    const int id = entity->GetID();
    const bool visible = entity->IsVisible();
    // The scene item of a jaw; an item of the recycle bin does not count.
    const auto sceneJawItem = [this](const ZtJaw* jaw) -> HTREEITEM {
        HTREEITEM i = jaw ? FindItemByEntityId(GetRootItem(), jaw->GetID()) : nullptr;
        return i && i->data && !i->data->inRecycleBin ? i : nullptr;
    };
    HTREEITEM item = nullptr;
    switch (type)
    {
    case ZT_OBJ_GUM:
    {
        auto* gum = static_cast<ZtGum*>(entity);
        HTREEITEM parent = sceneJawItem(gum->GetParent());
        if (!parent) return false;
        for (const auto& c : parent->children)
            if (c->data && c->data->objectType == ZT_OBJ_GUM) return false;
        // A gum goes first under its jaw, with its own icon pair that keeps the needs-rebuilding
        // mark. It returns before the common tail.
        item = InsertRecord(kTreeGum, parent, 0, ZT_OBJ_GUM, id, false);
        item->checked = visible;
        item->image = (gum->NeedReCalc() ? TREE_ICON_GUM_RECALC : TREE_ICON_GUM) + (visible ? 0 : 1);
        Changed();
        return true;
    }
    case ZT_OBJ_JAW:
    {
        const bool up = static_cast<ZtJaw*>(entity)->IsUp();
        std::size_t after = 0;
        for (std::size_t i = 0; i < m_roots.size(); ++i)
        {
            const ModelTreeItem* r = m_roots[i].get();
            if (!r->data || r->data->objectType == 0) continue;
            if (const auto* j = dynamic_cast<const ZtJaw*>(EntityOf(m_roots[i].get())); j && j->IsUp() == up)
                return false;
            after = i + 1;
        }
        // The upper jaw goes first. The lower jaw goes right after the last root that is not the
        // bin root, so both jaws stay ahead of the recycle bin.
        item = InsertRecord(up ? kTreeUpperJaw : kTreeLowerJaw, nullptr, up ? 0 : after, ZT_OBJ_JAW, id, false);
        break;
    }
    case ZT_OBJ_TOOTH:
    {
        auto* tooth = static_cast<ZtTooth*>(entity);
        HTREEITEM jawItem = sceneJawItem(tooth->GetParent());
        HTREEITEM dentition = nullptr;
        if (jawItem)
            for (const auto& c : jawItem->children)
                if (dynamic_cast<const ZtToothList*>(EntityOf(c.get())))
                {
                    dentition = c.get();
                    break;
                }
        if (!dentition) return false;
        const ZtFDI& fdi = tooth->GetFDIEx();
        // A tooth with a valid FDI goes before the first tooth with a greater compare index,
        // keeping the dentition sorted. A tooth without one is appended as unnamed.
        if (fdi.CheckFDI())
        {
            const int own = fdi.GetCmpIndex();
            std::size_t at = dentition->children.size();
            for (std::size_t i = 0; i < dentition->children.size(); ++i)
                if (const ZtEntity* t = EntityOf(dentition->children[i].get());
                    dynamic_cast<const ZtTooth*>(t) && CmpIndexOf(t) > own)
                {
                    at = i;
                    break;
                }
            item = InsertRecord(fdi.toString(0), dentition, at, ZT_OBJ_TOOTH, id, false);
        }
        else
        {
            item = InsertRecord(kTreeUnnamedTooth, dentition, dentition->children.size(), ZT_OBJ_TOOTH, id, false);
        }
        item->checked = visible;
        Changed();
        return true;
    }
    case ZT_OBJ_DENTITION:
    {
        HTREEITEM parent = sceneJawItem(static_cast<ZtToothList*>(entity)->GetParent());
        if (!parent) return false;
        for (const auto& c : parent->children)
            if (c->data && c->data->objectType == ZT_OBJ_DENTITION) return false;
        item = InsertRecord(kTreeDentition, parent, parent->children.size(), ZT_OBJ_DENTITION, id, false);
        break;
    }
    default: return true;
    }
    item->checked = visible;
    UpdateItemIcon(item, visible);
    Changed();
    return true;
}

// Builds or finds the recycled chain: bin, then jaw, then gum or dentition, then tooth. Each level
// asks the level above for its parent first. With create false, it stops with null at the first
// missing level. Recycled jaw, gum and dentition items take the ids of the model's current
// entities for that side; entityId matters only at the tooth level.
HTREEITEM ModelTree::FindOrCreateRecycleItem(int entityId, std::uint64_t type, bool upper, bool create)
{
    ZtModel* m = Model();
    if (!m) return nullptr;
    const auto child = [](HTREEITEM parent, int id) -> HTREEITEM {
        for (const auto& c : parent->children)
            if (c->data && c->data->entityId == id) return c.get();
        return nullptr;
    };
    const auto made = [this](HTREEITEM item) {
        // New recycled items start with their hidden icon.
        UpdateItemIcon(item, false);
        Changed();
        return item;
    };
    switch (type)
    {
    case ZT_OBJ_NONE:
        for (const auto& r : m_roots)
            if (r->data && r->data->objectType == 0 && r->data->entityId == kRecycleBinId) return r.get();
        if (!create) return nullptr;
        return made(InsertRecord(kTreeRecycleBin, nullptr, m_roots.size(), ZT_OBJ_NONE, kRecycleBinId, true));
    case ZT_OBJ_JAW:
    {
        const ZtJaw* jaw = m->GetJaw(upper);
        if (!jaw) return nullptr;
        HTREEITEM bin = FindOrCreateRecycleItem(entityId, ZT_OBJ_NONE, upper, create);
        if (!bin) return nullptr;
        if (HTREEITEM found = child(bin, jaw->GetID())) return found;
        if (!create) return nullptr;
        return made(InsertRecord(upper ? kTreeUpperJaw : kTreeLowerJaw, bin, upper ? 0 : bin->children.size(),
                                 ZT_OBJ_JAW, jaw->GetID(), true));
    }
    case ZT_OBJ_GUM:
    case ZT_OBJ_DENTITION:
    {
        const ZtEntity* e = type == ZT_OBJ_GUM ? static_cast<const ZtEntity*>(m->GetGum(upper))
                                               : static_cast<const ZtEntity*>(m->GetToothList(upper));
        if (!e) return nullptr;
        HTREEITEM jaw = FindOrCreateRecycleItem(entityId, ZT_OBJ_JAW, upper, create);
        if (!jaw) return nullptr;
        if (HTREEITEM found = child(jaw, e->GetID())) return found;
        if (!create) return nullptr;
        return made(InsertRecord(type == ZT_OBJ_GUM ? kTreeGum : kTreeDentition, jaw, 0, int(type), e->GetID(), true));
    }
    case ZT_OBJ_TOOTH:
    {
        const auto* tooth = dynamic_cast<const ZtTooth*>(m->GetEntityByID(entityId));
        if (!tooth) return nullptr;
        HTREEITEM dentition = FindOrCreateRecycleItem(entityId, ZT_OBJ_DENTITION, upper, create);
        if (!dentition) return nullptr;
        if (HTREEITEM found = child(dentition, entityId)) return found;
        if (!create) return nullptr;
        const ZtFDI& fdi = tooth->GetFDIEx();
        if (!fdi.CheckFDI())
            return made(InsertRecord(kTreeUnnamedTooth, dentition, dentition->children.size(), ZT_OBJ_TOOTH,
                                     entityId, true));
        // A recycled tooth goes after the last tooth with a smaller compare index.
        std::size_t at = 0;
        for (std::size_t i = 0; i < dentition->children.size(); ++i)
            if (const ZtEntity* t = EntityOf(dentition->children[i].get());
                dynamic_cast<const ZtTooth*>(t) && CmpIndexOf(t) < fdi.GetCmpIndex())
                at = i + 1;
        return made(InsertRecord(fdi.toString(0), dentition, at, ZT_OBJ_TOOTH, entityId, true));
    }
    default: return nullptr;
    }
}

void ModelTree::DeleteEntityItem(int entityId) { DeleteItemByEntityId(entityId); }

void ModelTree::MoveToRecycleBin(int entityId, bool withChildren)
{
    ZtModel* m = Model();
    ZtEntity* e = m ? m->GetEntityByID(entityId) : nullptr;
    // Object types that use the upper 32 bits are not mirrored in the bin.
    if (!e || (e->GetObjectType() >> 32) != 0) return;
    bool side = true;
    if (!SideOf(e, side)) return;
    switch (e->GetObjectType())
    {
    case ZT_OBJ_JAW:
    {
        bool found = false;
        // A jaw deleted with its children puts its teeth and its side's gum into the bin. Those
        // calls build the recycled jaw item as their ancestor. The jaw alone is added only when
        // nothing was found.
        if (withChildren)
        {
            for (ZtTooth* t : m->GetTeeth())
                if (t->GetParent() == e)
                {
                    FindOrCreateRecycleItem(t->GetID(), ZT_OBJ_TOOTH, side, true);
                    found = true;
                }
            if (ZtGum* gum = m->GetGum(side))
            {
                FindOrCreateRecycleItem(gum->GetID(), ZT_OBJ_GUM, side, true);
                found = true;
            }
        }
        if (!withChildren || !found) FindOrCreateRecycleItem(entityId, ZT_OBJ_JAW, side, true);
        break;
    }
    case ZT_OBJ_TOOTH:
    case ZT_OBJ_GUM: FindOrCreateRecycleItem(entityId, e->GetObjectType(), side, true); break;
    case ZT_OBJ_DENTITION:
    {
        bool found = false;
        // With children, a dentition sends every tooth of its side to the bin.
        if (withChildren)
            for (ZtTooth* t : m->GetTeeth())
                if (t->IsUp() == side)
                {
                    FindOrCreateRecycleItem(t->GetID(), ZT_OBJ_TOOTH, side, true);
                    found = true;
                }
        if (!withChildren || !found) FindOrCreateRecycleItem(entityId, ZT_OBJ_DENTITION, side, true);
        break;
    }
    default: break;
    }
    Changed();
}

void ModelTree::DeleteRecycledItem(int entityId)
{
    ZtModel* m = Model();
    ZtEntity* e = m ? m->GetEntityByID(entityId) : nullptr;
    bool side = true;
    if (!e || !SideOf(e, side)) return;
    // Looks up without creating, so an entity with nothing in the bin changes nothing.
    if (HTREEITEM item = FindOrCreateRecycleItem(entityId, e->GetObjectType(), side, false))
        DeleteItemAndEmptyParents(item);
}

// Parents must already be restored, because AddEntity needs the parent's scene item. AddEntity
// also refuses a second item for the same place.
void ModelTree::Restore(ZtEntity* entity)
{
    entity->SetDeleted(false);
    entity->SetVisible(true);
    AddEntity(entity);
}

void ModelTree::OnRestoreEntity(int entityId, std::uint64_t type)
{
    ZtModel* m = Model();
    ZtEntity* e = m ? m->GetEntityByID(entityId) : nullptr;
    if (!e) return;
    // Any restore that touches a jaw side marks that side's gum for rebuilding and shows the mark
    // on its icon. A restored tooth also goes back into collision detection first.
    ZtGum* gum = nullptr;
    bool side = true;
    const bool sided = SideOf(e, side);
    switch (type)
    {
    case ZT_OBJ_JAW:
    case ZT_OBJ_DENTITION: gum = sided ? m->GetGum(side) : nullptr; break;
    case ZT_OBJ_TOOTH:
        if (auto* tooth = dynamic_cast<ZtTooth*>(e))
        {
            if (m_host) m_host->CancelExtractedTooth(tooth);
            gum = m->GetGum(tooth->IsUp());
        }
        break;
    case ZT_OBJ_GUM: gum = dynamic_cast<ZtGum*>(e); break;
    default: break;
    }
    if (gum)
    {
        gum->SetReCalc(true);
        SetGumItemImage(gum->GetID(), gum->IsVisible(), true);
    }
    // Parents are restored before the entity and children after it, so each AddEntity finds its
    // parent's scene item.
    if (e->IsDeleted())
    {
        RestoreParents(entityId, type);
        Restore(e);
    }
    RestoreChildren(entityId, type);
    if (m_host)
    {
        m_host->SetWholeJaws(true, true);
        m_host->UpdateToolBarStates();
        m_host->Redraw(true, false);
    }
    Changed();
}

void ModelTree::RestoreParents(int entityId, std::uint64_t type)
{
    ZtModel* m = Model();
    ZtEntity* e = m ? m->GetEntityByID(entityId) : nullptr;
    if (!e) return;
    switch (type)
    {
    case ZT_OBJ_TOOTH:
    {
        const auto* tooth = dynamic_cast<const ZtTooth*>(e);
        ZtToothList* d = tooth ? m->GetToothList(tooth->IsUp()) : nullptr;
        if (!d) return;
        // A deleted dentition is restored together with its own deleted jaw first. A dentition
        // that exists but is hidden is shown again only when no tooth of that side is still
        // hidden.
        if (d->IsDeleted())
        {
            RestoreParents(d->GetID(), ZT_OBJ_DENTITION);
            Restore(d);
        }
        else if (!d->IsVisible())
        {
            bool anyHidden = false;
            for (const ZtTooth* t : m->GetTeeth()) anyHidden = anyHidden || (t->IsUp() == tooth->IsUp() && !t->IsVisible());
            if (!anyHidden)
            {
                d->SetVisible(true);
                UpdateItemIcon(FindItemByEntityId(GetRootItem(), d->GetID()), true);
            }
        }
        return;
    }
    case ZT_OBJ_GUM:
    case ZT_OBJ_DENTITION:
    {
        ZtJaw* jaw = nullptr;
        if (const auto* g = dynamic_cast<const ZtGum*>(e)) jaw = g->GetParent();
        if (const auto* d = dynamic_cast<const ZtToothList*>(e)) jaw = d->GetParent();
        // A jaw has no parent, so it is only restored.
        if (jaw && jaw->IsDeleted()) Restore(jaw);
        return;
    }
    default: return;
    }
}

void ModelTree::RestoreChildren(int entityId, std::uint64_t type)
{
    ZtModel* m = Model();
    ZtEntity* e = m ? m->GetEntityByID(entityId) : nullptr;
    bool side = true;
    if (!e || !SideOf(e, side)) return;
    // A jaw brings back its side's gum and dentition, and through the dentition every deleted
    // tooth of that side. A dentition brings back only its teeth. Teeth and gums have no children
    // to restore.
    if (type == ZT_OBJ_JAW)
    {
        if (ZtGum* gum = m->GetGum(side); gum && gum->IsDeleted()) Restore(gum);
        if (ZtToothList* d = m->GetToothList(side))
        {
            if (d->IsDeleted()) Restore(d);
            RestoreChildren(d->GetID(), ZT_OBJ_DENTITION);
        }
    }
    else if (type == ZT_OBJ_DENTITION)
    {
        for (ZtTooth* t : m->GetTeeth())
            if (t->IsUp() == side && t->IsDeleted()) Restore(t);
    }
}

void ModelTree::ClearTree()
{
    // Data is freed before the items are destroyed. The selection and the caret are cleared so no
    // raw pointer outlives the items.
    FreeAllItemData();
    m_roots.clear();
    m_selection.clear();
    m_caret = nullptr;
    Changed();
}

void ModelTree::ExpandSubtree(HTREEITEM item, bool expand)
{
    if (!item) return;
    // Children are set first, then the item itself.
    for (auto& c : item->children) ExpandSubtree(c.get(), expand);
    item->expanded = expand;
}

void ModelTree::ExpandAll(bool expand)
{
    for (auto& r : m_roots) ExpandSubtree(r.get(), expand);
    Changed();
}

void ModelTree::ResetRecycledToothLabels(int dentitionId, bool upper)
{
    HTREEITEM d = FindOrCreateRecycleItem(dentitionId, ZT_OBJ_DENTITION, upper, false);
    if (!d) return;
    // Every recycled tooth of that side's dentition loses its number label.
    for (auto& c : d->children) c->label = kTreeUnnamedTooth;
    Changed();
}

void ModelTree::SetGumItemImage(int gumId, bool visible, bool needsRecalc)
{
    // The first item found for the id, which is the scene gum when one exists.
    HTREEITEM item = FindItemByEntityId(GetRootItem(), gumId);
    if (!item) return;
    item->image = (needsRecalc ? TREE_ICON_GUM_RECALC : TREE_ICON_GUM) + (visible ? 0 : 1);
    Changed();
}

void ModelTree::CheckSiblingItems(bool check, int entityId)
{
    HTREEITEM item = FindItemByEntityId(GetRootItem(), entityId);
    if (!item || !item->parent) return;
    // Sets the whole subtree of the item's parent, the item included. A root item has no parent
    // and is left alone.
    CheckChildItems(item->parent, check);
    Changed();
}

void ModelTree::SetItemDisplayState(int entityId, bool visible, bool whole)
{
    HTREEITEM item = FindItemByEntityId(GetRootItem(), entityId);
    if (!item || !item->data || item->data->inRecycleBin) return;
    // The icon is recomputed only when showWhole changes. The box always follows visible.
    if (item->data->showWhole != whole)
    {
        item->data->showWhole = whole;
        UpdateItemIcon(item, visible);
    }
    item->checked = visible;
    Changed();
}

void ModelTree::SyncVisibilityFromScene()
{
    for (auto& r : m_roots) SyncItemFromScene(r.get());
    Changed();
}

void ModelTree::SyncSelectionFromScene()
{
    SyncSelection(true);
    Changed();
}

void ModelTree::SelectEntityItem(int entityId, bool additive, bool select)
{
    // An entity with no item gives null, which empties the selection.
    UpdateSelectionSet(additive, FindItemByEntityId(GetRootItem(), entityId), select);
    SyncSelection(false);
    Changed();
}

void ModelTree::SetShowToothNumbers(bool show)
{
    // Kept so OnCommand can re-apply it after a tooth's kind changes.
    m_showToothNumbers = show;
    if (!m_host) return;
    m_host->SetShowToothFDI(show);
    m_host->Redraw(true, false);
}

// ---------------------------------------------------------------- the panel's layout

ModelTreePanelLayout::SizeResult ModelTreePanelLayout::OnSize(int w, int h)
{
    SizeResult r;
    // A zero size resets sizedOnce. The first non-zero size after that only sets sizedOnce and
    // lays nothing out. It does not store the width either, so the next size reports its change
    // against the width kept before.
    if (w <= 0 || h <= 0)
    {
        sizedOnce = false;
        return r;
    }
    if (!sizedOnce)
    {
        sizedOnce = true;
        return r;
    }
    // The tree fills the width above the bottom band, and the check box sits in the band. For
    // example, a width going from 200 to 230 reports a widthChange of 30.
    r.layOut = true;
    if (w != width)
    {
        r.reportWidth = true;
        r.widthChange = std::abs(w - width);
    }
    r.treeX = 1;
    r.treeY = 0;
    r.treeWidth = w;
    r.treeHeight = h - kBandHeight;
    r.checkX = 9;
    r.checkY = h - kBandHeight;
    width = w;
    return r;
}

// Keeps the width between kMinWidth and kMaxWidth.
int ModelTreePanelLayout::ClampTrackingWidth(int w) { return std::clamp(w, kMinWidth, kMaxWidth); }

int ModelTreePanelLayout::BandLevel(int line, int clientHeight)
{
    if (clientHeight <= 0) return 218;
    return 218 + line * (177 - 218) / clientHeight;
}
