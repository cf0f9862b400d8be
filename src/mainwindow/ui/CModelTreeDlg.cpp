/*
 * Mirrors a ModelTree in a Qt tree widget and hosts it in a resizable side panel. Each sync walks
 * the rule tree's items level by level, reusing, moving, creating or deleting rows keyed by each
 * item's serial, then copies label, icon, check state and row colour. Presses, right clicks,
 * expand and collapse, and label edits go to the ModelTree first and are followed by
 * SyncFromLogic. Host turns the ModelTree's requests into calls on the owner page and, when that
 * page is a CVarnelloDlg, on its graphic view, or into messages. The panel puts the tree above a
 * bottom band holding the tooth-number check box and the colour legend, and lets its left edge be
 * dragged, also over the tree's viewport through an event filter.
 */
#include "CModelTreeDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QSvgRenderer>

#include "CVarnelloDlg.h"
#include "ZtButtons.h"
#include "ZtMainPage.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtPage.h"
#include "ZtWinMessages.h"

namespace {

// Each row keeps its item's serial under this role rather than a pointer. LogicItem and Forget
// read it back, so a row is always matched to the ModelTree through FindBySerial.
constexpr int kSerialRole = Qt::UserRole + 1;
// Rows in the ModelTree's selection set get this colour. The porcelain and implant colours are
// used both for rows and for the legend swatches in paintEvent.
const QColor kSelectedRow(254, 240, 183);
const QColor kImplantRow(115, 115, 115);
const QColor kPorcelainRow(128, 128, 230);
const QColor kDefaultBackground(240, 240, 240);

// Renders the SVG resource into a transparent square pixmap of the given size. A file that cannot
// be read gives a blank, fully transparent pixmap of that size, so the icon slot still holds a
// value.
QPixmap SvgPixmap(const char* path, int size)
{
    QSvgRenderer svg(QString::fromLatin1(path));
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (!svg.isValid()) return pixmap;
    QPainter painter(&pixmap);
    svg.render(&painter);
    return pixmap;
}

}  // namespace

// Row height, the label edit (at most 10 characters) and its end, which the
// tree's rules decide.
class ModelTreeDelegate : public QStyledItemDelegate
{
public:
    // Parented to the tree, so Qt deletes it together with the tree.
    explicit ModelTreeDelegate(CModelTreeCtrl* tree) : QStyledItemDelegate(tree), m_tree(tree) {}
    using QStyledItemDelegate::initStyleOption;

    // Every row is kItemHeight (26) pixels high, which matches setUniformRowHeights in the tree's
    // constructor.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(CModelTreeCtrl::kItemHeight);
        return s;
    }
    // The 10-character cap applies only when the default editor is a QLineEdit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(10);
        return editor;
    }
    // The model is never written here. The text goes to ModelTree::EndLabelEdit, which decides
    // what label the item keeps, and SyncFromLogic then copies that label back to the row.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        // A box shown while the edit ends takes the focus from the editor,
        // which would end the edit a second time.
        if (m_ending) return;
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return;
        m_ending = true;
        HTREEITEM item = m_tree->LogicItem(m_tree->itemFromIndex(index));
        m_tree->m_logic.EndLabelEdit(item, line->text().toStdString());
        m_ending = false;
        m_tree->SyncFromLogic();
    }

private:
    CModelTreeCtrl* m_tree;
    // Mutable because setModelData is a const override.
    mutable bool m_ending = false;
};

// ---------------------------------------------------------------- the tree control

CModelTreeCtrl::CModelTreeCtrl(ModelTree& logic, QWidget* parent) : QTreeWidget(parent), m_logic(logic)
{
    // Gives the widget control id 1011 (ID_TREE).
    ZtCtrl::SetId(this, CModelTreeDlg::ID_TREE);
    setHeaderHidden(true);
    setColumnCount(1);
    // Qt's selection is off. The selection lives in the ModelTree and is shown only as the row
    // background set in ApplyItem.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // A double click starts a label edit (see the edit triggers) instead of toggling the branch.
    setExpandsOnDoubleClick(false);
    setIconSize(QSize(24, 24));
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // Move events reach the panel's event filter even with no button held, so the cursor can
    // change over the left edge.
    viewport()->setMouseTracking(true);
    m_delegate = new ModelTreeDelegate(this);
    setItemDelegate(m_delegate);
    QFont f(QStringLiteral("SimSun"));
    f.setPixelSize(14);
    f.setWeight(QFont::Normal);
    f.setStyleHint(QFont::SansSerif);
    setFont(f);
    // Window and base get the same colour; changeEvent keeps them equal afterwards.
    QPalette p = palette();
    p.setColor(QPalette::Window, kDefaultBackground);
    p.setColor(QPalette::Base, kDefaultBackground);
    setPalette(p);
    LoadIcons();

    // setExpanded inside SyncChildren emits itemExpanded and itemCollapsed. Without the m_syncing
    // guard, every sync would feed those signals back into ExpandSubtree and start another sync.
    const auto expanded = [this](QTreeWidgetItem* q, bool expand) {
        if (m_syncing) return;
        m_logic.ExpandSubtree(LogicItem(q), expand);
        SyncFromLogic();
    };
    connect(this, &QTreeWidget::itemExpanded, this, [expanded](QTreeWidgetItem* q) { expanded(q, true); });
    connect(this, &QTreeWidget::itemCollapsed, this, [expanded](QTreeWidgetItem* q) { expanded(q, false); });
}

CModelTreeCtrl::~CModelTreeCtrl() = default;

// m_icons holds pairs: the even index is the plain picture and the odd index is the style's
// disabled (grey) version of it. The order of plain fixes the indices; for example the gum
// picture, fourth in the list, is at 6 plain and 7 grey. The recycle bin has only the slot
// TREE_ICON_RECYCLE_BIN.
void CModelTreeCtrl::LoadIcons()
{
    const auto grey = [this](const QPixmap& p) {
        QStyleOption opt;
        opt.initFrom(this);
        return QIcon(style()->generatedIconPixmap(QIcon::Disabled, p, &opt));
    };
    // mirrored(false, true) flips the image top to bottom.
    const auto flipped = [](const QPixmap& p) { return QPixmap::fromImage(p.toImage().mirrored(false, true)); };
    const QPixmap jaw = SvgPixmap(":/varnello/images/tree_jaw.svg", 24);
    const QPixmap dentition = SvgPixmap(":/varnello/images/tree_dentition.svg", 24);
    const QPixmap tooth = SvgPixmap(":/varnello/images/tree_tooth.svg", 24);
    const QPixmap gum = SvgPixmap(":/varnello/images/tree_gum.svg", 24);
    const QPixmap recalc = SvgPixmap(":/varnello/images/tree_gum_recalc.svg", 24);
    const QPixmap bin = SvgPixmap(":/varnello/images/tree_recycle_bin.svg", 24);
    // The upper jaw's pictures seen from below; the lower jaw's upside down.
    const QPixmap plain[] = {flipped(jaw), flipped(dentition), tooth, gum, recalc, jaw, dentition};
    for (int i = 0; i < 7; ++i)
    {
        m_icons[2 * i] = QIcon(plain[i]);
        m_icons[2 * i + 1] = grey(plain[i]);
    }
    m_icons[TREE_ICON_RECYCLE_BIN] = QIcon(bin);
}

// Returns nullptr for a null item or for one whose serial has no row yet, that is, before the next
// sync.
QTreeWidgetItem* CModelTreeCtrl::WidgetItem(HTREEITEM item) const
{
    if (!item) return nullptr;
    auto it = m_items.find(item->serial);
    return it == m_items.end() ? nullptr : it->second;
}

HTREEITEM CModelTreeCtrl::LogicItem(const QTreeWidgetItem* q) const
{
    if (!q) return nullptr;
    return m_logic.FindBySerial(q->data(0, kSerialRole).toULongLong());
}

// The tooth label rules run first, so the labels copied below are already up to date. The old
// m_syncing value is restored rather than cleared, so a sync nested inside another does not lift
// the outer guard too early.
void CModelTreeCtrl::SyncFromLogic()
{
    m_logic.ApplyToothLabelRules();
    const bool was = m_syncing;
    m_syncing = true;
    SyncChildren(nullptr, m_logic.RootItems());
    QTreeWidgetItem* caret = WidgetItem(m_logic.GetCaretItem());
    // NoUpdate moves only the current-item caret; the selection model is left untouched.
    if (currentItem() != caret) setCurrentItem(caret, 0, QItemSelectionModel::NoUpdate);
    m_syncing = was;
    viewport()->update();
}

// Reconciles one level. For each index i it finds or creates the row for items[i] by serial, moves
// it to position i under parent if it is elsewhere (even under another parent), applies the item
// and recurses. Rows left past items.size() are stale. Example: rows [B,A,C] and items [A,B]. At
// i=0, A is taken from index 1 and inserted at 0, giving [A,B,C]. At i=1, B is already in place.
// C, at index 2, is then taken and deleted.
void CModelTreeCtrl::SyncChildren(QTreeWidgetItem* parent, const std::vector<std::unique_ptr<ModelTreeItem>>& items)
{
    const auto childAt = [this, parent](int i) -> QTreeWidgetItem* {
        if (parent) return i < parent->childCount() ? parent->child(i) : nullptr;
        return i < topLevelItemCount() ? topLevelItem(i) : nullptr;
    };
    for (int i = 0; i < int(items.size()); ++i)
    {
        const ModelTreeItem& it = *items[std::size_t(i)];
        QTreeWidgetItem* q = nullptr;
        if (auto f = m_items.find(it.serial); f != m_items.end()) q = f->second;
        if (!q)
        {
            q = new QTreeWidgetItem;
            q->setData(0, kSerialRole, QVariant::fromValue<qulonglong>(it.serial));
            m_items[it.serial] = q;
        }
        if (childAt(i) != q)
        {
            if (QTreeWidgetItem* p = q->parent()) p->removeChild(q);
            else if (int top = indexOfTopLevelItem(q); top >= 0) takeTopLevelItem(top);
            if (parent) parent->insertChild(i, q);
            else insertTopLevelItem(i, q);
        }
        ApplyItem(q, it);
        SyncChildren(q, it.children);
        // This emits expand or collapse signals, which the m_syncing guard ignores.
        q->setExpanded(it.expanded);
    }
    const int count = parent ? parent->childCount() : topLevelItemCount();
    // Stale rows are removed from the end backwards, so the indices still to be visited stay
    // valid.
    for (int k = count - 1; k >= int(items.size()); --k)
    {
        QTreeWidgetItem* stale = parent ? parent->takeChild(k) : takeTopLevelItem(k);
        // Deleting a row also frees its child rows, so all their serials leave m_items first;
        // otherwise the map would keep pointers to freed rows.
        Forget(stale);
        delete stale;
    }
}

void CModelTreeCtrl::Forget(QTreeWidgetItem* q)
{
    m_items.erase(q->data(0, kSerialRole).toULongLong());
    for (int i = 0; i < q->childCount(); ++i) Forget(q->child(i));
}

// An image index outside 0..TREE_ICON_COUNT-1 gives an empty icon. Only tooth items are editable,
// and no row is selectable.
void CModelTreeCtrl::ApplyItem(QTreeWidgetItem* q, const ModelTreeItem& item)
{
    const QString text = QString::fromStdString(item.label);
    if (q->text(0) != text) q->setText(0, text);
    q->setIcon(0, item.image >= 0 && item.image < TREE_ICON_COUNT ? m_icons[item.image] : QIcon());
    const bool tooth = item.data && item.data->objectType == ZT_OBJ_TOOTH;
    q->setFlags(Qt::ItemIsEnabled | (tooth ? Qt::ItemIsEditable : Qt::NoItemFlags));
    // Only items with data that are not in the recycle bin get a check box. For every other row
    // the role is cleared, so CheckBoxRect returns an empty rectangle and a click there does not
    // count as a check box click.
    if (item.data && !item.data->inRecycleBin)
        q->setData(0, Qt::CheckStateRole, item.checked ? Qt::Checked : Qt::Unchecked);
    else if (q->data(0, Qt::CheckStateRole).isValid())
        q->setData(0, Qt::CheckStateRole, QVariant());
    // ModelTree's queries take a non-const pointer. The selection colour wins over the tooth-kind
    // colours, and the empty brush restores the default.
    auto* self = const_cast<ModelTreeItem*>(&item);
    QBrush background;
    if (m_logic.IsInSelectionSet(self)) background = kSelectedRow;
    else if (const int kind = m_logic.ToothKindOf(self); kind == TOOTH_KIND_IMPLANT) background = kImplantRow;
    else if (kind == TOOTH_KIND_PORCELAIN) background = kPorcelainRow;
    q->setBackground(0, background);
}

// Builds the same style option the delegate paints with and asks the style where the check
// indicator lies. The result is in viewport coordinates because visualRect returns those.
QRect CModelTreeCtrl::CheckBoxRect(QTreeWidgetItem* q) const
{
    if (!q || !q->data(0, Qt::CheckStateRole).isValid()) return {};
    const QModelIndex index = indexFromItem(q);
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    m_delegate->initStyleOption(&opt, index);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

void CModelTreeCtrl::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    QTreeWidgetItem* q = itemAt(pos);
    HTREEITEM item = LogicItem(q);
    // Right clicks go only to the context menu; Qt's own press handling never sees them.
    if (e->button() == Qt::RightButton)
    {
        ContextMenu(e, item, q);
        return;
    }
    if (e->button() != Qt::LeftButton)
    {
        QTreeWidget::mousePressEvent(e);
        return;
    }
    const bool onCheckBox = q && CheckBoxRect(q).contains(pos);
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    // The serial is taken now because Qt's handling below can run the expand lambda, which syncs
    // the tree. After that handling the item is looked up again instead of reusing the pointer.
    const std::uint64_t serial = item ? item->serial : 0;
    // A false result means the ModelTree has used up the press. Qt then never sees it: the current
    // row does not change and no edit starts.
    if (!m_logic.OnLButtonDown(item, onCheckBox, ctrl))
    {
        e->accept();
        return;
    }
    QTreeWidget::mousePressEvent(e);
    m_logic.OnClick(serial ? m_logic.FindBySerial(serial) : nullptr, onCheckBox);
    SyncFromLogic();
}

void CModelTreeCtrl::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click on a check box turns it over once more, as two clicks.
    const QPoint pos = e->position().toPoint();
    QTreeWidgetItem* q = itemAt(pos);
    if (e->button() == Qt::LeftButton && q && CheckBoxRect(q).contains(pos))
    {
        mousePressEvent(e);
        return;
    }
    // Any other double click goes to Qt's handling, which starts a label edit on editable (tooth)
    // rows.
    QTreeWidget::mouseDoubleClickEvent(e);
}

void CModelTreeCtrl::ContextMenu(QMouseEvent* e, HTREEITEM item, QTreeWidgetItem* q)
{
    const std::optional<ModelTreeMenu> menu = [&]() -> std::optional<ModelTreeMenu> {
        // The tree takes focus only when the click hit a row. The ModelTree returns the menu to
        // show, or nothing.
        if (item) setFocus(Qt::MouseFocusReason);
        return m_logic.OnRButtonDown(item);
    }();
    // The sync runs before the menu opens, so selection changes made by OnRButtonDown are visible
    // behind it.
    SyncFromLogic();
    if (!menu || !q) return;
    // Beside the label's text; right-aligned at its left when it would leave the screen.
    const QRect r = visualItemRect(q);
    const int textWidth = fontMetrics().horizontalAdvance(q->text(0));
    const int left = viewport()->mapToGlobal(r.topLeft()).x();
    // Example: row left 1000, icon 24 and text 40 give x = 1070; a tooth row gives 1052, and a
    // tooth in the recycle bin gives 1036.
    int x = left + iconSize().width() + textWidth + 6;
    if (item->data && item->data->objectType == ZT_OBJ_TOOTH) x -= 18;
    if (item->data && item->data->inRecycleBin) x -= 16;
    const QScreen* screen = this->screen();
    // With no screen the width is huge, so the menu is never right-aligned.
    const int screenWidth = screen ? screen->availableGeometry().right() : 1 << 20;
    const bool rightAligned = x > screenWidth - 160;
    const QPoint at(rightAligned ? left - 33 : x, int(e->globalPosition().y()));
    const std::uint64_t serial = item->serial;
    unsigned command = 0;
    if (m_menuRunner)
        command = m_menuRunner(*menu, at, rightAligned);
    else
    {
        QMenu popup(this);
        for (const ModelTreeMenuEntry& entry : menu->entries)
        {
            // An entry with command 0 becomes a separator. The checked field is used both for
            // checkable and for checked, so unchecked entries show no check mark.
            if (entry.command == 0)
            {
                popup.addSeparator();
                continue;
            }
            QAction* a = popup.addAction(QString::fromStdString(entry.text));
            a->setData(entry.command);
            a->setEnabled(entry.enabled);
            a->setCheckable(entry.checked);
            a->setChecked(entry.checked);
        }
        const QPoint where = rightAligned ? at - QPoint(popup.sizeHint().width(), 0) : at;
        if (QAction* chosen = popup.exec(where)) command = chosen->data().toUInt();
    }
    // The menu ran its own loop: the row may be gone.
    if (command && m_logic.FindBySerial(serial)) m_logic.OnCommand(command);
    SyncFromLogic();
}

void CModelTreeCtrl::changeEvent(QEvent* e)
{
    // The background colour is set as the window colour (ModelTreeBkColor);
    // the rows are drawn on the base colour.
    if (e->type() == QEvent::PaletteChange && palette().color(QPalette::Base) != palette().color(QPalette::Window))
    {
        // setPalette raises another PaletteChange; by then both colours are equal, which ends the
        // loop.
        QPalette p = palette();
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        setPalette(p);
    }
    QTreeWidget::changeEvent(e);
}

// ---------------------------------------------------------------- what the tree asks of the main window

class CModelTreeDlg::Host : public ModelTreeHost
{
public:
    // Owner() may be any ZtMainPage. Main() is a dynamic_cast, so every call that needs the
    // graphic view does nothing when the owner is missing or is not a CVarnelloDlg.
    explicit Host(CModelTreeDlg& panel) : m_panel(panel) {}

    ZtModel* GetModel() override { return Owner() ? Owner()->GetModel() : nullptr; }
    bool IsPageOpen() override { return Owner() && Owner()->GetCurrentPage(); }
    void DoSelectOnPage(ZtEntity* entity) override
    {
        if (Owner()) Owner()->ForwardToPage([entity](ZtPage* page) { page->DoSelect(entity); });
    }
    std::vector<std::uint64_t> GetSelectType() override { return Main() ? Main()->GetGraphicView().GetSelectType() : std::vector<std::uint64_t>{}; }
    bool IsAllowMultiSel() override { return Main() && Main()->GetGraphicView().IsAllowMultiSel(); }
    void Redraw(bool view, bool tree) override
    {
        if (Owner()) Owner()->Redraw(view, tree);
    }
    void InvalidateView() override
    {
        if (Main()) Main()->GetGraphicView().Invalidate();
    }
    void OnEntitiesVisibilityChanged(const std::vector<ZtEntity*>& entities) override
    {
        if (!Main()) return;
        // This order is kept: the user's visibility choice is recorded before the main window
        // reacts to the change.
        Main()->KeepUserVisibility(entities);  // ticked in the tree: the user's choice
        Main()->OnEntitiesVisibilityChanged(entities);
    }
    void RefreshCollisionInfo() override
    {
        if (Main()) Main()->RefreshCollisionInfo();
    }
    void SetWholeJaws(bool fromTeeth, bool whole) override
    {
        if (Main()) Main()->SetWholeJaws(fromTeeth, whole);
    }
    void UpdateToolBarStates() override
    {
        if (Main()) Main()->UpdateToolBarStates();
    }
    void CancelExtractedTooth(ZtTooth* tooth) override
    {
        if (Main()) Main()->GetGraphicView().CancelExtractedTooth(tooth);
    }
    void UpdateToothRef() override
    {
        if (Main()) Main()->GetGraphicView().UpdateToothRef();
    }
    void SetShowToothFDI(bool show) override
    {
        if (Main()) Main()->GetGraphicView().SetShowToothFDI(show);
    }
    void SendDeleteEntity(int type, int id) override
    {
        // Deletion, FDI changes and edits go as messages to the owner page. Restore (below) is
        // sent to the panel itself, with the id first and the type second.
        if (Owner()) SendMessage(Owner(), WM_DELETE_ENTITY, WPARAM(type), LPARAM(id));
    }
    void SendSetToothFdi(int id, int fdi) override
    {
        if (Owner()) SendMessage(Owner(), WM_SET_TOOTH_FDI, WPARAM(id), LPARAM(fdi));
    }
    void SendEditEntity(int type, int id) override
    {
        if (Owner()) SendMessage(Owner(), WM_EDIT_ENTITY, WPARAM(type), LPARAM(id));
    }
    void SendRestoreEntity(int id, int type) override
    {
        SendMessage(&m_panel, WM_RESTORE_ENTITY, WPARAM(id), LPARAM(type));
    }
    bool AskQuestion(const std::string& text) override { return ShowQuestion(text, 1); }
    void ShowPlainMessage(const std::string& text) override { ZtMessageBox(QString::fromStdString(text)); }
    void TreeChanged() override
    {
        // The widget may not exist yet or any more, for example while the panel is being
        // destroyed.
        if (m_panel.m_tree) m_panel.m_tree->SyncFromLogic();
    }

private:
    ZtMainPage* Owner() const { return m_panel.m_owner; }
    CVarnelloDlg* Main() const { return dynamic_cast<CVarnelloDlg*>(m_panel.m_owner); }

    CModelTreeDlg& m_panel;
};

// ---------------------------------------------------------------- the panel

CModelTreeDlg::CModelTreeDlg() : ZtDialog(IDD), m_host(std::make_unique<Host>(*this)), m_logic(m_host.get())
{
    // m_host is declared before m_logic, so the Host already exists when m_logic is built with its
    // pointer. The tree control keeps a reference to m_logic.
    m_tree = new CModelTreeCtrl(m_logic, this);
    m_toothNumbers = new CCheckEx(QStringLiteral("牙位"), this, ID_TOOTH_NUMBERS);
    m_toothNumbers->setChecked(false);
    // Toggling the check box only tells the ModelTree to show or hide the teeth's numbers.
    QObject::connect(m_toothNumbers, &QCheckBox::toggled, this,
                     [this](bool checked) { m_logic.SetShowToothNumbers(checked); });
    // The filter lets the left-edge drag start over the tree's viewport as well.
    m_tree->viewport()->installEventFilter(this);
    setMouseTracking(true);
    // WM_RESTORE_ENTITY, sent by Host::SendRestoreEntity, arrives here.
    SetMessageHandler(WM_RESTORE_ENTITY, [this](WPARAM w, LPARAM l) { return OnRestoreEntityMessage(w, l); });
    resize(256, 611);  // the template's size, 171 x 376 dialog units
}

CModelTreeDlg::~CModelTreeDlg()
{
    // The tree widget shows the rules' items: it goes before them.
    m_logic.SetHost(nullptr);
    // Its viewport's last events (while it is torn down) are not the panel's.
    if (m_tree) m_tree->viewport()->removeEventFilter(this);
    // Deleted here, while m_logic still exists, because the widget holds a reference to it.
    delete m_tree;
    m_tree = nullptr;
}

BOOL CModelTreeDlg::OnInitDialog()
{
    ZtDialog::OnInitDialog();
    m_tree->show();
    // The size the window is made with counts as its first size; the
    // controls take their places in it.
    m_layout.OnSize(width(), height());
    PlaceControls(width(), height());
    // The panel starts hidden, and ShowPanel records SW_HIDE as the shown state.
    ShowPanel(SW_HIDE);
    return TRUE;
}

void CModelTreeDlg::ShowPanel(int showCommand)
{
    m_shown = showCommand;
    setVisible(showCommand != SW_HIDE);
}

BOOL CModelTreeDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
    {
        auto* target = qobject_cast<QWidget*>(msg->target);
        const bool inTree = target && (target == m_tree || m_tree->isAncestorOf(target));
        const auto* key = dynamic_cast<QKeyEvent*>(msg->event);
        const bool ctrl = key && key->modifiers().testFlag(Qt::ControlModifier);
        // Only the label editor (a QLineEdit inside the tree) receives Enter, and only without
        // Ctrl. Any Enter inside the tree, Ctrl+Enter included, stops here and never reaches the
        // main window.
        if (inTree && !ctrl && qobject_cast<QLineEdit*>(target)) DispatchToTarget(msg);
        if (inTree) return TRUE;
    }
    return ZtDialog::PreTranslateMessage(msg);
}

LRESULT CModelTreeDlg::OnRestoreEntityMessage(WPARAM entityId, LPARAM objectType)
{
    m_logic.OnRestoreEntity(int(entityId), std::uint64_t(objectType));
    return 0;
}

void CModelTreeDlg::InvalidateTree()
{
    m_logic.InvalidateTree();
    update();
}

void CModelTreeDlg::ExpandAll(bool expand)
{
    m_logic.ExpandAll(expand);
    // After the expand or collapse, the view scrolls back to the first top-level row, if there is
    // one.
    if (m_tree->topLevelItemCount() > 0) m_tree->scrollToItem(m_tree->topLevelItem(0));
}

void CModelTreeDlg::LayOut(const ModelTreePanelLayout::SizeResult& r)
{
    if (!r.layOut) return;
    // The owner is told the width change and the new width only when the layout asks for it.
    if (r.reportWidth && m_owner)
        SendMessage(m_owner, WM_TREE_PANEL_RESIZED, WPARAM(r.widthChange), LPARAM(m_layout.width));
    // The band height is added back because PlaceControls subtracts it for the tree.
    PlaceControls(r.treeWidth, r.treeHeight + ModelTreePanelLayout::kBandHeight);
    update();
}

void CModelTreeDlg::PlaceControls(int w, int h)
{
    const int band = ModelTreePanelLayout::kBandHeight;
    // The tree starts one pixel in from the left. Its height is the panel height minus the band,
    // never below 0, and the check box sits at the top of the band.
    m_tree->setGeometry(1, 0, w, std::max(0, h - band));
    m_toothNumbers->move(9, h - band);
}

void CModelTreeDlg::resizeEvent(QResizeEvent* e)
{
    ZtDialog::resizeEvent(e);
    LayOut(m_layout.OnSize(width(), height()));
}

void CModelTreeDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect c = rect();
    const int band = ModelTreePanelLayout::kBandHeight;
    // Everything above the band is white. The band is drawn line by line, each line in the grey
    // level that BandLevel gives for its row and the panel height.
    p.fillRect(QRect(c.left(), c.top(), c.width(), c.height() - band), Qt::white);
    for (int i = 0; i < band; ++i)
    {
        const int level = ModelTreePanelLayout::BandLevel(i, c.height());
        p.setPen(QColor(level, level, level));
        const int y = c.bottom() + 1 - band + i;
        p.drawLine(c.left(), y, c.right(), y);
    }
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(14);
    p.setFont(f);
    const int bottom = c.bottom() + 1;
    // QRect built from two corner points includes both, so each legend swatch is 35 by 20 pixels,
    // with its label 6 pixels to the right.
    p.fillRect(QRect(QPoint(c.left() + 10, bottom - 30), QPoint(c.left() + 44, bottom - 11)), kPorcelainRow);
    p.fillRect(QRect(QPoint(c.left() + 98, bottom - 30), QPoint(c.left() + 132, bottom - 11)), kImplantRow);
    p.setPen(Qt::black);
    // The legend text's top lies 27 pixels above the panel's bottom, so the baseline is that top
    // plus the font's ascent.
    const int baseline = bottom - 27 + p.fontMetrics().ascent();
    p.drawText(c.left() + 50, baseline, QStringLiteral("烤瓷牙"));
    p.drawText(c.left() + 138, baseline, QStringLiteral("种植牙"));
}

// Uses global x, because the panel itself moves under the cursor while it is being dragged.
// Example: start width 256 and a drag 20 pixels to the left give 276, before ClampTrackingWidth.
// The right edge stays fixed, because x = right + 1 - w.
bool CModelTreeDlg::EdgeDrag(QEvent::Type type, const QPoint& panelPos, const QPoint& globalPos, Qt::MouseButton button)
{
    switch (type)
    {
    case QEvent::MouseButtonPress:
        if (button != Qt::LeftButton || !ModelTreePanelLayout::IsOnLeftSizingBorder(panelPos.x(), panelPos.y()))
            return false;
        m_dragging = true;
        m_dragStartX = globalPos.x();
        m_dragStartWidth = width();
        return true;
    case QEvent::MouseMove:
    {
        if (!m_dragging)
        {
            const bool edge = ModelTreePanelLayout::IsOnLeftSizingBorder(panelPos.x(), panelPos.y());
            // Without a drag, moving over the border only changes the cursor, and the event goes
            // on.
            if (edge) setCursor(Qt::SizeHorCursor);
            else unsetCursor();
            return false;
        }
        const int w = ModelTreePanelLayout::ClampTrackingWidth(m_dragStartWidth + m_dragStartX - globalPos.x());
        if (w != width())
        {
            const QRect g = geometry();
            setGeometry(g.right() + 1 - w, g.top(), w, g.height());
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!m_dragging) return false;
        m_dragging = false;
        unsetCursor();
        return true;
    default: return false;
    }
}

void CModelTreeDlg::mousePressEvent(QMouseEvent* e)
{
    // Events the edge drag does not claim go to the dialog's usual handling, as in the two
    // handlers below.
    if (!EdgeDrag(e->type(), e->position().toPoint(), e->globalPosition().toPoint(), e->button()))
        ZtDialog::mousePressEvent(e);
}

void CModelTreeDlg::mouseMoveEvent(QMouseEvent* e)
{
    if (!EdgeDrag(e->type(), e->position().toPoint(), e->globalPosition().toPoint(), e->button()))
        ZtDialog::mouseMoveEvent(e);
}

void CModelTreeDlg::mouseReleaseEvent(QMouseEvent* e)
{
    if (!EdgeDrag(e->type(), e->position().toPoint(), e->globalPosition().toPoint(), e->button()))
        ZtDialog::mouseReleaseEvent(e);
}

bool CModelTreeDlg::eventFilter(QObject* watched, QEvent* e)
{
    // The edge's few pixels lie over the tree's rows.
    if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseMove ||
         e->type() == QEvent::MouseButtonRelease) &&
        m_tree && watched == m_tree->viewport())
    {
        auto* m = static_cast<QMouseEvent*>(e);
        // The viewport position is mapped to panel coordinates, so the same border test applies. A
        // press that starts a drag is claimed here and never reaches the tree.
        const QPoint panelPos = m_tree->viewport()->mapTo(this, m->position().toPoint());
        if (EdgeDrag(e->type(), panelPos, m->globalPosition().toPoint(), m->button())) return true;
    }
    return ZtDialog::eventFilter(watched, e);
}
