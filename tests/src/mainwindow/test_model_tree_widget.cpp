// The model tree panel in the main window on the offscreen platform: the
// rows shown, clicks on check boxes and rows, the context menu's delete and
// restore through the main window, renaming by editing a label, the tooth
// number switch and the drag of the panel's left edge.
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "MainWindowFixture.h"
#include "ZtButtons.h"

using namespace casefx;

namespace {

// A graphic view that keeps what the panel asks of it: the last tooth number setting and every
// tooth whose extraction is cancelled, so the tests can check that panel actions reach the view.
class TreeView : public RecordingView
{
public:
    bool toothFdi = false;
    // Filled in call order; the restore test expects exactly one entry, the restored tooth 21.
    std::vector<ZtTooth*> cancelled;
    void SetShowToothFDI(bool show) override { toothFdi = show; }
    void CancelExtractedTooth(ZtTooth* t) override { cancelled.push_back(t); }
};

class ModelTreePanelTest : public MainWindowTest
{
protected:
    // The view is set before any entity gets a row. Tooth 21 is added before 11, yet
    // ShowsTheTreeRows expects 11 above 21.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        treeView.SetSelectType({ZT_OBJ_JAW, ZT_OBJ_TOOTH, ZT_OBJ_GUM, ZT_OBJ_DENTITION});
        dlg->SetGraphicView(&treeView);
        upper = AddJaw(Model(), true);
        lower = AddJaw(Model(), false);
        upperTeeth = AddDentition(Model(), upper);
        t21 = AddTooth(Model(), upper, 21);
        t11 = AddTooth(Model(), upper, 11);
        gum = AddGum(Model(), upper);
        // Every row is expanded because visualItemRect gives an empty rect for rows hidden under a
        // collapsed parent, and the click helpers need real rects.
        for (ZtEntity* e : Model().GetEntities()) Panel()->AddEntityItem(e);
        Panel()->ExpandAll(true);
        // The panel starts hidden until this toggle. processEvents lets the layout settle so that
        // row rects and the panel width are final before a test starts.
        Send(WM_TOGGLE_MODEL_TREE);
        QApplication::processEvents();
    }

    CModelTreeDlg* Panel() { return dlg->GetModelTreeDlg(); }
    CModelTreeCtrl* Tree() { return Panel()->GetTreeCtrl(); }
    // Finds the model tree item by entity id, starting from the root, and maps it to its widget
    // row. The result can be null, which RestoreMessageToThePanel checks.
    QTreeWidgetItem* Row(const ZtEntity* e)
    {
        ModelTree& t = Panel()->GetTree();
        return Tree()->WidgetItem(t.FindItemByEntityId(t.GetRootItem(), e->GetID()));
    }
    // Clicks at the horizontal middle of the row's rect, in viewport coordinates because
    // visualItemRect uses them. A failed ASSERT returns from the helper without clicking.
    void Click(QTreeWidgetItem* row, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(row, nullptr);
        QRect r = Tree()->visualItemRect(row);
        QTest::mouseClick(Tree()->viewport(), button, {}, QPoint(r.left() + r.width() / 2, r.center().y()));
    }
    void ClickCheckBox(QTreeWidgetItem* row)
    {
        ASSERT_NE(row, nullptr);
        const QRect box = Tree()->CheckBoxRect(row);
        // A row with no check box fails here instead of sending a click somewhere else on the row.
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, box.center());
    }
    // A mouse event on the tree's rows at a point given in panel coordinates.
    void EdgeMouse(QEvent::Type type, QPoint panelPoint)
    {
        QWidget* vp = Tree()->viewport();
        const QPoint local = vp->mapFrom(Panel(), panelPoint);
        const QPoint global = Panel()->mapToGlobal(panelPoint);
        // The left button counts as held for press and move, so a move is a drag. It counts as
        // released only on release. Panel points outside the panel, such as x = -38, are mapped
        // without clamping.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        // The event is delivered synchronously, so widths can be checked right after each call.
        QCoreApplication::sendEvent(vp, &e);
    }

    TreeView treeView;
    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
    ZtToothList* upperTeeth = nullptr;
    ZtTooth* t11 = nullptr;
    ZtTooth* t21 = nullptr;
    ZtGum* gum = nullptr;
};

}  // namespace

TEST_F(ModelTreePanelTest, ShowsTheTreeRows)
{
    ASSERT_TRUE(dlg->IsModelTreeVisible());
    // The two top rows are the upper and lower jaws. The gum and the dentition sit under the upper
    // jaw, and the teeth sit under the dentition.
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    QTreeWidgetItem* top = Tree()->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("上牙颌"));
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("牙龈"));
    EXPECT_EQ(top->child(1)->child(0)->text(0), QStringLiteral("11"));
    EXPECT_EQ(top->child(1)->child(1)->text(0), QStringLiteral("21"));
    EXPECT_TRUE(top->isExpanded());
    EXPECT_FALSE(top->icon(0).isNull());
    EXPECT_TRUE(top->child(1)->child(0)->icon(0).isNull()) << "teeth have no icon";
    EXPECT_EQ(Row(t11)->checkState(0), Qt::Checked);
    EXPECT_EQ(Tree()->visualItemRect(top).height(), CModelTreeCtrl::kItemHeight);
    EXPECT_EQ(Panel()->GetDlgItem(CModelTreeDlg::ID_TREE), static_cast<QWidget*>(Tree()));

    // The row colour comes from the entity's state when the tree is refreshed. Changing the tooth
    // kind alone does not repaint the row; InvalidateTree does.
    t11->SetToothKind(TOOTH_KIND_PORCELAIN);
    Panel()->InvalidateTree();
    EXPECT_EQ(Row(t11)->background(0).color(), QColor(128, 128, 230));
    Panel()->ClearTree();
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
}

TEST_F(ModelTreePanelTest, CheckBoxClicksHideToothAndDentition)
{
    // Hiding only tooth 11 of the two teeth already unchecks and hides the dentition. Checking 11
    // again brings the dentition back.
    ClickCheckBox(Row(t11));
    EXPECT_FALSE(t11->IsVisible());
    EXPECT_EQ(Row(t11)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Row(upperTeeth)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(upperTeeth->IsVisible());
    ClickCheckBox(Row(t11));
    EXPECT_TRUE(t11->IsVisible());
    EXPECT_EQ(Row(upperTeeth)->checkState(0), Qt::Checked);
    EXPECT_TRUE(upperTeeth->IsVisible());
}

TEST_F(ModelTreePanelTest, RowClickSelectsIntoTheScene)
{
    Click(Row(t21));
    EXPECT_TRUE(t21->IsSelected());
    // The selection shows as a row background. Clicking a second row deselects the first.
    EXPECT_EQ(Row(t21)->background(0).color(), QColor(254, 240, 183));
    EXPECT_EQ(Tree()->currentItem(), Row(t21));
    Click(Row(t11));
    EXPECT_FALSE(t21->IsSelected());
    EXPECT_TRUE(t11->IsSelected());

    // The main window's selection reaches the rows.
    dlg->ClearSelection();
    // A selection change made by the main window clears or sets the row backgrounds as well.
    EXPECT_EQ(Row(t11)->background(0).style(), Qt::NoBrush);
    dlg->SelectEntity(gum->GetID(), false, true);
    EXPECT_TRUE(gum->IsSelected());
    EXPECT_EQ(Row(gum)->background(0).color(), QColor(254, 240, 183));
}

TEST_F(ModelTreePanelTest, DeleteAndRestoreThroughTheMenu)
{
    std::vector<unsigned> menus;
    unsigned choice = ID_TREE_DELETE_TOOTH;
    // The menu runner replaces the popup. It records each menu id and returns `choice` as if that
    // command had been picked.
    Tree()->SetMenuRunner([&](const ModelTreeMenu& m, const QPoint&, bool) {
        menus.push_back(m.id);
        return choice;
    });
    Click(Row(t21), Qt::RightButton);
    EXPECT_TRUE(t21->IsDeleted());
    EXPECT_EQ(answers->Texts().back(), kTreeAskDelete);
    // Deleting the tooth adds a third top row, the recycle bin. The deleted tooth sits three
    // levels below it.
    ASSERT_EQ(Tree()->topLevelItemCount(), 3);
    EXPECT_EQ(Tree()->topLevelItem(2)->text(0), QStringLiteral("回收站"));
    QTreeWidgetItem* binTooth = Tree()->topLevelItem(2)->child(0)->child(0)->child(0);
    EXPECT_EQ(binTooth->text(0), QStringLiteral("21"));
    EXPECT_FALSE(binTooth->data(0, Qt::CheckStateRole).isValid()) << "no check box in the bin";

    // The same right-click flow is used on the bin's row. It shows the restore menu, asks the view
    // to cancel the extraction, removes the emptied bin and returns the tooth under the dentition.
    choice = ID_TREE_RESTORE;
    Click(binTooth, Qt::RightButton);
    EXPECT_EQ(menus, (std::vector<unsigned>{IDR_TREE_TOOTH, IDR_TREE_RESTORE}));
    EXPECT_FALSE(t21->IsDeleted());
    EXPECT_EQ(treeView.cancelled, std::vector<ZtTooth*>{t21});
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(Row(t21)->parent(), Row(upperTeeth));
    EXPECT_TRUE(gum->NeedReCalc());
}

TEST_F(ModelTreePanelTest, RestoreMessageToThePanel)
{
    // Deleting the jaw deletes its teeth too. The restore message carries the id in WPARAM and the
    // type in LPARAM, the reverse of the order given to Send.
    Send(WM_DELETE_ENTITY, ZT_OBJ_JAW, upper->GetID());
    EXPECT_TRUE(t11->IsDeleted());
    SendMessage(Panel(), WM_RESTORE_ENTITY, WPARAM(upper->GetID()), LPARAM(ZT_OBJ_JAW));
    for (ZtEntity* e : Model().GetEntities()) EXPECT_FALSE(e->IsDeleted()) << e->GetID();
    EXPECT_NE(Row(t11), nullptr);
}

TEST_F(ModelTreePanelTest, RenameByEditingTheLabel)
{
    const auto edit = [&](ZtTooth* tooth, const char* text) {
        QTreeWidgetItem* row = Row(tooth);
        // editItem puts a QLineEdit into the viewport, and Return commits it. The deferred delete
        // removes the finished editor, so the next findChild cannot return the old one.
        Tree()->editItem(row);
        auto* line = Tree()->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->maxLength(), 10);
        line->setText(QString::fromUtf8(text));
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The number 5 is refused with kTreeBadToothNumber and the label stays 11. The number 19 is
    // accepted and updates both the FDI value and the label.
    edit(t11, "5");
    ASSERT_FALSE(answers->Texts().empty());
    EXPECT_EQ(answers->Texts().back(), kTreeBadToothNumber);
    EXPECT_EQ(Row(t11)->text(0), QStringLiteral("11"));
    edit(t11, "19");
    EXPECT_EQ(t11->GetFDI(), 19);
    EXPECT_EQ(Row(t11)->text(0), QStringLiteral("19"));
}

TEST_F(ModelTreePanelTest, ToothNumberSwitch)
{
    // One click on the check box switches the view's tooth numbering on.
    QTest::mouseClick(Panel()->GetToothNumberCheck(), Qt::LeftButton);
    EXPECT_TRUE(treeView.toothFdi);
    EXPECT_EQ(Panel()->GetDlgItem(CModelTreeDlg::ID_TOOTH_NUMBERS), static_cast<QWidget*>(Panel()->GetToothNumberCheck()));
}

TEST_F(ModelTreePanelTest, LeftEdgeDragWithinLimits)
{
    // The panel starts 220 wide and is anchored to the window's right edge. Dragging from x = 2 to
    // -38 widens it by 40 to 260, and its x becomes the window width minus 260.
    const int start = Panel()->width();
    ASSERT_EQ(start, 220);
    EdgeMouse(QEvent::MouseButtonPress, {2, 100});
    EdgeMouse(QEvent::MouseMove, {2 - 40, 100});
    EXPECT_EQ(Panel()->width(), 260);
    EXPECT_EQ(dlg->GetTreePanelWidth(), 260);
    EXPECT_EQ(Panel()->x(), dlg->width() - 260);
    // A drag far to the left stops at 400, and one far to the right stops at 40.
    EdgeMouse(QEvent::MouseMove, {2 - 40 - 1000, 100});
    EXPECT_EQ(dlg->GetTreePanelWidth(), 400);
    EdgeMouse(QEvent::MouseMove, {2 + 1000, 100});
    EXPECT_EQ(dlg->GetTreePanelWidth(), 40);
    EdgeMouse(QEvent::MouseButtonRelease, {2 + 1000, 100});
    EXPECT_EQ(Panel()->width(), 40);
    EXPECT_EQ(Tree()->width(), 40);

    // Below the top 32 pixels only.
    EdgeMouse(QEvent::MouseButtonPress, {2, 10});
    EdgeMouse(QEvent::MouseMove, {2 - 100, 10});
    EdgeMouse(QEvent::MouseButtonRelease, {2 - 100, 10});
    EXPECT_EQ(dlg->GetTreePanelWidth(), 40);
}

TEST_F(ModelTreePanelTest, CollapsingAJawRowCollapsesItsDentition)
{
    // The dentition row follows its jaw row when the jaw is collapsed and again when it is
    // expanded.
    Tree()->collapseItem(Row(upper));
    EXPECT_FALSE(Row(upperTeeth)->isExpanded());
    Tree()->expandItem(Row(upper));
    EXPECT_TRUE(Row(upperTeeth)->isExpanded());
    EXPECT_TRUE(Row(upper)->isExpanded());
}

TEST_F(ModelTreePanelTest, KeysInTheTreeReachTheMainWindow)
{
    QWidget* aux = dlg->GetMenuButton(CVarnelloDlg::ID_AUX_MENU);
    const bool before = aux->isVisible();
    // The check compares against the starting state, so it holds whether the button began shown or
    // hidden.
    QTest::keyClick(Tree(), Qt::Key_F12, Qt::ControlModifier);
    EXPECT_NE(aux->isVisible(), before) << "Ctrl+F12 shows or hides the auxiliary menu button";
}
