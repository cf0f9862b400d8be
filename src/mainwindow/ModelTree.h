#pragma once
// The model tree without a window: the items of the case's jaws, gums,
// dentitions and teeth, the recycle-bin branch with the deleted objects, the
// restore of deleted objects with what hangs on them, the check-box and
// visibility rules, the labels of teeth and their renaming, the context-menu
// choice and commands, and the tree's own selection set kept in step with the
// selected flags of the scene.
//
// The panel's window (CModelTreeDlg) is a thin shell over it: it shows the
// items as they stand here, turns clicks into the calls below and carries
// what the tree asks of the main window (ModelTreeHost).
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "IModelTree.h"
#include "ZtObjectType.h"

class ZtEntity;
class ZtModel;
class ZtTooth;

// The record behind every item.
struct ModelTreeItemData
{
    int objectType = 0;         // ObjectType_e: 64 jaw, 128 tooth, 256 gum, 1024 dentition, 0 the recycle bin
    int entityId = -1;          // ZtEntity::GetID; 1 for the recycle-bin root
    bool inRecycleBin = false;  // the item belongs to the recycle-bin branch
    bool showWhole = true;      // false only for a jaw shown through its teeth and gum
};

// One row of the tree.
struct ModelTreeItem
{
    std::string label;
    int image = -1;  // icon index 0 to 14, -1 none
    bool checked = false;
    bool expanded = false;
    std::unique_ptr<ModelTreeItemData> data;
    ModelTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<ModelTreeItem>> children;
    std::uint64_t serial = 0;  // creation order, unique for the tree's life
};
using HTREEITEM = ModelTreeItem*;

// Icons of the tree, by index.
enum ModelTreeIcon : int
{
    TREE_ICON_NONE = -1,
    TREE_ICON_UPPER_JAW = 0,
    TREE_ICON_UPPER_DENTITION = 2,
    TREE_ICON_TOOTH = 4,
    TREE_ICON_GUM = 6,
    TREE_ICON_GUM_RECALC = 8,
    TREE_ICON_LOWER_JAW = 10,
    TREE_ICON_LOWER_DENTITION = 12,
    TREE_ICON_RECYCLE_BIN = 14,
    TREE_ICON_COUNT = 15,
};

// Menus and commands of the tree's context menu.
enum ModelTreeMenuId : unsigned
{
    IDR_TREE_JAW = 145,        // "ORIGINAL"
    IDR_TREE_DENTITION = 146,  // "ToothList"
    IDR_TREE_GUM = 147,        // "Gum"
    IDR_TREE_TOOTH = 148,      // "Tooth"
    IDR_TREE_RESTORE = 580,    // "Undo"
};
enum ModelTreeCommand : unsigned
{
    ID_TREE_DELETE_JAW = 32826,
    ID_TREE_DELETE_GUM = 32838,
    ID_TREE_DELETE_TOOTH = 32843,
    ID_TREE_DELETE_DENTITION = 32846,
    ID_TREE_DELETE_JAW_LINE = 32850,
    ID_TREE_EDIT_JAW_LINE = 32851,
    ID_TREE_DELETE_BITE_FRAME = 32854,
    ID_TREE_EDIT_BITE_FRAME = 32855,
    ID_TREE_RESTORE = 32908,
    ID_TREE_KIND_IMPLANT = 32952,
    ID_TREE_KIND_PORCELAIN = 32953,
    ID_TREE_KIND_DECIDUOUS = 32966,
};

struct ModelTreeMenuEntry
{
    unsigned command = 0;  // 0: a separator
    std::string text;
    bool enabled = true;
    bool checked = false;
};
struct ModelTreeMenu
{
    unsigned id = 0;
    std::vector<ModelTreeMenuEntry> entries;
};

// Texts of the tree.
extern const char* const kTreeUpperJaw;          // "上牙颌"
extern const char* const kTreeLowerJaw;          // "下牙颌"
extern const char* const kTreeGum;               // "牙龈"
extern const char* const kTreeDentition;         // "牙列"
extern const char* const kTreeRecycleBin;        // "回收站"
extern const char* const kTreeUnnamedTooth;      // "未命名"
extern const char* const kTreeAskDelete;         // "是否确认要删除该节点？"
extern const char* const kTreeBadToothNumber;    // "牙位命名不符合规范！"
extern const char* const kTreeDuplicateNumber;   // "牙位命名不能重复！"

// What the tree asks of the main window, the open page and the 3D view.
class ModelTreeHost
{
public:
    virtual ~ModelTreeHost() = default;

    virtual ZtModel* GetModel() = 0;
    // The open tool page: whether there is one, and its hand-over of a picked entity.
    virtual bool IsPageOpen() { return false; }
    virtual void DoSelectOnPage(ZtEntity* entity) { (void)entity; }
    // The picking filter and the multi-selection switch of the render state.
    virtual std::vector<std::uint64_t> GetSelectType() { return {}; }
    virtual bool IsAllowMultiSel() { return true; }
    virtual void Redraw(bool view, bool tree) { (void)view, (void)tree; }
    virtual void InvalidateView() {}
    virtual void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities) { (void)entities; }
    virtual void RefreshCollisionInfo() {}
    virtual void SetWholeJaws(bool fromTeeth, bool whole) { (void)fromTeeth, (void)whole; }
    virtual void UpdateToolBarStates() {}
    // The collision detection takes a restored tooth back.
    virtual void CancelExtractedTooth(ZtTooth* tooth) { (void)tooth; }
    virtual void UpdateToothRef() {}
    virtual void SetShowToothFDI(bool show) { (void)show; }
    // The user messages: WM_DELETE_ENTITY, WM_SET_TOOTH_FDI and WM_EDIT_ENTITY
    // to the main window; WM_RESTORE_ENTITY to the panel, which restores.
    virtual void SendDeleteEntity(int objectType, int entityId) { (void)objectType, (void)entityId; }
    virtual void SendSetToothFdi(int entityId, int fdi) { (void)entityId, (void)fdi; }
    virtual void SendEditEntity(int objectType, int entityId) { (void)objectType, (void)entityId; }
    virtual void SendRestoreEntity(int entityId, int objectType) = 0;
    // A yes-or-no question (true for yes) and a plain box with OK.
    virtual bool AskQuestion(const std::string& text) { (void)text; return false; }
    virtual void ShowPlainMessage(const std::string& text) { (void)text; }
    // The items changed: the window shows them anew.
    virtual void TreeChanged() {}
};

class ModelTree : public IModelTree
{
public:
    explicit ModelTree(ModelTreeHost* host = nullptr) : m_host(host) {}
    ~ModelTree() override = default;
    ModelTree(const ModelTree&) = delete;
    ModelTree& operator=(const ModelTree&) = delete;

    void SetHost(ModelTreeHost* host) { m_host = host; }

    // ---- items ------------------------------------------------------------------
    const std::vector<std::unique_ptr<ModelTreeItem>>& RootItems() const { return m_roots; }
    HTREEITEM GetRootItem() const { return m_roots.empty() ? nullptr : m_roots.front().get(); }
    HTREEITEM GetNextSibling(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const { return item ? item->parent : nullptr; }
    // Inserts at the index among the parent's children (root items for none);
    // an index past the end appends.
    HTREEITEM InsertItem(const std::string& label, HTREEITEM parent, std::size_t index,
                         std::unique_ptr<ModelTreeItemData> data);
    void DeleteItem(HTREEITEM item);
    HTREEITEM FindBySerial(std::uint64_t serial) const;
    // Whether the item still belongs to the tree.
    bool Contains(HTREEITEM item) const;
    std::size_t CountItems() const;

    // ---- the control's operations -----------------------------------------------
    // Depth first from the item: the item, its children, then its next
    // siblings; -1 finds nothing.
    HTREEITEM FindItemByEntityId(HTREEITEM first, int entityId) const;
    void CollectRootItems(std::vector<HTREEITEM>& out) const;
    void CollectChildItems(HTREEITEM parent, std::vector<HTREEITEM>& out, bool recursive) const;
    void CollectAllItems(std::vector<HTREEITEM>& out) const;
    void FreeItemData(HTREEITEM item, bool recursive);
    void FreeAllItemData();
    bool DeleteItemByEntityId(int entityId);
    // Deletes the item with its subtree, then every parent left without a child.
    void DeleteItemAndEmptyParents(HTREEITEM item);
    void UpdateItemIcon(HTREEITEM item, bool visible);
    void CheckChildItems(HTREEITEM item, bool check);
    void SyncItemFromScene(HTREEITEM item);
    void SetEntityVisible(bool visible, int entityId, int objectType);
    void SyncSelection(bool fromScene);
    void UpdateSelectionSet(bool additive, HTREEITEM item, bool select);
    bool IsLastUncheckedChild(HTREEITEM dentitionItem, HTREEITEM item) const;

    // The selection set (the rows drawn as selected), in creation order.
    std::vector<HTREEITEM> GetSelectionSet() const;
    bool IsInSelectionSet(HTREEITEM item) const { return m_selection.count(item) != 0; }
    // The caret item, which the context-menu commands act on.
    HTREEITEM GetCaretItem() const { return m_caret; }
    void SetCaretItem(HTREEITEM item) { m_caret = item; }

    // ---- mouse, menu, commands and labels ------------------------------------------
    // A left press on an item (or none), on its check box or elsewhere. False
    // when the press is swallowed (the row's kind may not be picked): the
    // window's own handling and the click that follows do not happen.
    bool OnLButtonDown(HTREEITEM item, bool onCheckBox, bool ctrl);
    // The click that follows a press: turns over the check box with its
    // cascades, or makes the item the caret item.
    void OnClick(HTREEITEM item, bool onCheckBox);
    // A right press: the menu to open, none when no menu opens.
    std::optional<ModelTreeMenu> OnRButtonDown(HTREEITEM item);
    // A command of the menu, on the caret item.
    void OnCommand(unsigned command);
    // A label edit ended with the text (empty when cancelled); true when the
    // new label is taken.
    bool EndLabelEdit(HTREEITEM item, const std::string& text);
    // The label a tooth row shows for its tooth's kind (written into the item).
    void ApplyToothLabelRules();
    // The tooth's kind colour (2 or 3), 0 for none; the window fills the row with it.
    int ToothKindOf(HTREEITEM item) const;

    // ---- the panel's operations (IModelTree and its own) -------------------------------
    // Inserts the item of a jaw, gum, dentition or tooth; false when refused.
    bool AddEntity(ZtEntity* entity);
    HTREEITEM FindOrCreateRecycleItem(int entityId, std::uint64_t type, bool upper, bool create);
    void RestoreParents(int entityId, std::uint64_t type);
    void RestoreChildren(int entityId, std::uint64_t type);
    void ExpandSubtree(HTREEITEM item, bool expand);
    // The tooth-number check box of the panel.
    void SetShowToothNumbers(bool show);
    bool IsShowToothNumbers() const { return m_showToothNumbers; }

    void AddEntityItem(ZtEntity* entity) override { AddEntity(entity); }
    void DeleteEntityItem(int entityId) override;
    void MoveToRecycleBin(int entityId, bool withChildren) override;
    void DeleteRecycledItem(int entityId) override;
    void OnRestoreEntity(int entityId, std::uint64_t type) override;
    void ResetRecycledToothLabels(int dentitionId, bool upper) override;
    void SetGumItemImage(int gumId, bool visible, bool needsRecalc) override;
    void SetItemDisplayState(int entityId, bool visible, bool whole) override;
    void CheckSiblingItems(bool check, int entityId) override;
    void SyncVisibilityFromScene() override;
    void SyncSelectionFromScene() override;
    void SelectEntityItem(int entityId, bool additive, bool select) override;
    void InvalidateTree() override { Changed(); }
    void ClearTree() override;
    void ExpandAll(bool expand) override;

private:
    struct SerialLess
    {
        bool operator()(const ModelTreeItem* a, const ModelTreeItem* b) const { return a->serial < b->serial; }
    };

    ZtModel* Model() const;
    ZtEntity* EntityOf(HTREEITEM item) const;
    std::vector<std::unique_ptr<ModelTreeItem>>& SiblingsOf(HTREEITEM parent);
    const std::vector<std::unique_ptr<ModelTreeItem>>& SiblingsOf(HTREEITEM parent) const;
    HTREEITEM InsertRecord(const std::string& label, HTREEITEM parent, std::size_t index, int type, int id,
                           bool inRecycleBin);
    void Forget(HTREEITEM item);
    void Restore(ZtEntity* entity);
    void Changed();

    ModelTreeHost* m_host = nullptr;
    std::vector<std::unique_ptr<ModelTreeItem>> m_roots;
    std::set<HTREEITEM, SerialLess> m_selection;
    HTREEITEM m_caret = nullptr;
    std::uint64_t m_nextSerial = 1;
    bool m_showToothNumbers = false;
};

// The panel's layout and sizing rules.
struct ModelTreePanelLayout
{
    static constexpr int kBandHeight = 48;
    static constexpr int kMinWidth = 40;
    static constexpr int kMaxWidth = 400;
    static constexpr int kInitialWidth = 220;

    // What a size change does.
    struct SizeResult
    {
        bool layOut = false;           // the panel is laid out and repainted
        bool reportWidth = false;      // WM_TREE_PANEL_RESIZED goes to the owner
        int widthChange = 0;           // its wParam: the absolute change
        int treeX = 1, treeY = 0, treeWidth = 0, treeHeight = 0;
        int checkX = 9, checkY = 0;    // the tooth-number check box
    };
    // The first non-empty size after creation or after an empty size only
    // marks the panel as sized; later ones lay it out; an empty size clears the mark.
    SizeResult OnSize(int width, int height);
    // The width a drag of the left edge may give.
    static int ClampTrackingWidth(int width);
    // A point (relative to the panel's top-left corner) on the left sizing border.
    static bool IsOnLeftSizingBorder(int x, int y) { return x >= 0 && x <= 3 && y >= 32; }
    // The grey level of line i of the bottom band, for a client height.
    static int BandLevel(int line, int clientHeight);

    int width = kInitialWidth;
    bool sizedOnce = false;
};
