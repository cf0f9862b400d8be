#pragma once
// The model tree panel right of the 3D view: the tree of the case's jaws,
// gums, dentitions and teeth with the recycle bin (control 1011), the check
// box that shows the teeth's numbers in the 3D view (control 1406) and the
// legend of the tooth-kind colours. Its left edge can be dragged.
//
// The rules live in ModelTree; the tree widget shows the items as they
// stand there and hands its clicks, menus and label edits to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include <QEvent>
#include <QIcon>
#include <QTreeWidget>

#include "IModelTree.h"
#include "ModelTree.h"
#include "ZtDialog.h"

class CCheckEx;
class ZtMainPage;
class ModelTreeDelegate;

// The tree control: a tree widget over the items of a ModelTree.
class CModelTreeCtrl : public QTreeWidget
{
public:
    static constexpr int kItemHeight = 26;

    explicit CModelTreeCtrl(ModelTree& logic, QWidget* parent = nullptr);
    ~CModelTreeCtrl() override;

    // Shows the items as they stand in the tree's rules.
    void SyncFromLogic();
    QTreeWidgetItem* WidgetItem(HTREEITEM item) const;
    HTREEITEM LogicItem(const QTreeWidgetItem* item) const;
    // The row's check box, in viewport coordinates (empty without one).
    QRect CheckBoxRect(QTreeWidgetItem* item) const;
    // The icon of an index 0 to 14.
    const QIcon& Icon(int index) const { return m_icons[index]; }

    // Opens the context menu and gives the command chosen, 0 for none.
    // Tests replace it.
    using MenuRunner = std::function<unsigned(const ModelTreeMenu& menu, const QPoint& screenPos, bool rightAligned)>;
    void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    friend class ModelTreeDelegate;
    void SyncChildren(QTreeWidgetItem* parent, const std::vector<std::unique_ptr<ModelTreeItem>>& items);
    void ApplyItem(QTreeWidgetItem* q, const ModelTreeItem& item);
    void Forget(QTreeWidgetItem* q);
    void ContextMenu(QMouseEvent* e, HTREEITEM item, QTreeWidgetItem* q);
    void LoadIcons();

    ModelTree& m_logic;
    ModelTreeDelegate* m_delegate = nullptr;
    std::unordered_map<std::uint64_t, QTreeWidgetItem*> m_items;  // serial -> row
    bool m_syncing = false;
    MenuRunner m_menuRunner;
    QIcon m_icons[TREE_ICON_COUNT];
};

class CModelTreeDlg : public ZtDialog, public IModelTree
{
public:
    static constexpr UINT IDD = 134;
    static constexpr int ID_TREE = 1011;
    static constexpr int ID_TOOTH_NUMBERS = 1406;

    CModelTreeDlg();
    ~CModelTreeDlg() override;

    void SetOwner(ZtMainPage* owner) { m_owner = owner; }
    ZtMainPage* GetOwner() const { return m_owner; }
    // Remembers the show command (SW_HIDE or SW_SHOW) and shows or hides the panel.
    void ShowPanel(int showCommand);
    int IsPanelShown() const { return m_shown; }

    ModelTree& GetTree() { return m_logic; }
    CModelTreeCtrl* GetTreeCtrl() const { return m_tree; }
    CCheckEx* GetToothNumberCheck() const { return m_toothNumbers; }
    bool AddEntity(ZtEntity* entity) { return m_logic.AddEntity(entity); }
    // Restores the entity (handler of WM_RESTORE_ENTITY); 0.
    LRESULT OnRestoreEntityMessage(WPARAM entityId, LPARAM objectType);

    // IModelTree
    void AddEntityItem(ZtEntity* entity) override { m_logic.AddEntityItem(entity); }
    void DeleteEntityItem(int entityId) override { m_logic.DeleteEntityItem(entityId); }
    void MoveToRecycleBin(int entityId, bool withChildren) override { m_logic.MoveToRecycleBin(entityId, withChildren); }
    void DeleteRecycledItem(int entityId) override { m_logic.DeleteRecycledItem(entityId); }
    void OnRestoreEntity(int entityId, std::uint64_t type) override { m_logic.OnRestoreEntity(entityId, type); }
    void ResetRecycledToothLabels(int dentitionId, bool upper) override
    {
        m_logic.ResetRecycledToothLabels(dentitionId, upper);
    }
    void SetGumItemImage(int gumId, bool visible, bool needsRecalc) override
    {
        m_logic.SetGumItemImage(gumId, visible, needsRecalc);
    }
    void SetItemDisplayState(int entityId, bool visible, bool whole) override
    {
        m_logic.SetItemDisplayState(entityId, visible, whole);
    }
    void CheckSiblingItems(bool check, int entityId) override { m_logic.CheckSiblingItems(check, entityId); }
    void SyncVisibilityFromScene() override { m_logic.SyncVisibilityFromScene(); }
    void SyncSelectionFromScene() override { m_logic.SyncSelectionFromScene(); }
    void SelectEntityItem(int entityId, bool additive, bool select) override
    {
        m_logic.SelectEntityItem(entityId, additive, select);
    }
    void InvalidateTree() override;
    void ClearTree() override { m_logic.ClearTree(); }
    void ExpandAll(bool expand) override;

    BOOL OnInitDialog() override;
    // Enter ends a label edit of the tree (and goes no further); every other
    // key goes on to the main window's keyboard handling.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnDestroy() override { m_logic.FreeAllItemData(); }
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class Host;
    void LayOut(const ModelTreePanelLayout::SizeResult& r);
    void PlaceControls(int width, int height);
    // The drag of the left edge, from panel coordinates; true when the event was its.
    bool EdgeDrag(QEvent::Type type, const QPoint& panelPos, const QPoint& globalPos, Qt::MouseButton button);

    ZtMainPage* m_owner = nullptr;
    int m_shown = 0;
    std::unique_ptr<Host> m_host;
    ModelTree m_logic;
    ModelTreePanelLayout m_layout;
    CModelTreeCtrl* m_tree = nullptr;
    CCheckEx* m_toothNumbers = nullptr;
    bool m_dragging = false;
    int m_dragStartX = 0;
    int m_dragStartWidth = 0;
};
