// The controls: numeric edit, picture button, bar, menu, radios, link,
// settings page.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "CBaseDlg.h"
#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "CMenuEx.h"
#include "CMetroBar.h"
#include "COptionPane.h"
#include "TempDir.h"
#include "ZtButtons.h"
#include "ZtConfigMgr.h"
#include "ZtKeyState.h"
#include "ZtResources.h"
#include "ZtWinMessages.h"

namespace {
// A dialog that records the numeric edits' notices and the commands.
class Recorder : public CBaseDlg
{
public:
    // The dialog's template id is 576; each change notice of a numeric edit adds its kind (the
    // LPARAM) and its WPARAM to the two lists, in the order they arrive.
    Recorder() : CBaseDlg(576)
    {
        SetMessageHandler(WM_DIGITAL_EDIT_CHANGED, [this](WPARAM w, LPARAM l) {
            notices.push_back(l);
            wparams.push_back(w);
            return LRESULT(0);
        });
    }
    // The command id is taken from the low word and recorded, then passed on to the base class so
    // normal handling still takes place.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return CBaseDlg::OnCommand(wParam, lParam);
    }
    std::vector<LPARAM> notices;
    std::vector<WPARAM> wparams;
    std::vector<UINT> commands;
};
}  // namespace

TEST(DigitalEdit, EnterConfirmsWithinRangeAndTellsTheDialog)
{
    Recorder dlg;
    auto* edit = new CDigitalEdit(&dlg, 1090);
    edit->SetDotPlaces(1);
    // The arguments are step, maximum and minimum: a step of 0.1 with a range from 3 to 20, shown
    // with one decimal.
    edit->SetDeltaAndRange(0.1, 20, 3);
    edit->SetInit(3.0);
    EXPECT_EQ(edit->text(), QStringLiteral("3.0"));
    // Typed 25 lies above the maximum, so the current value reads as 20 while the text still says
    // 25.
    edit->setText("25");
    EXPECT_DOUBLE_EQ(edit->GetCurrentValue(), 20.0) << "the shown value, within the range, before it is confirmed";
    // Return confirms the value: the text is set to the clamped 20.0, and exactly one ENTERED
    // notice arrives with a WPARAM of 0.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("20.0"));
    ASSERT_EQ(dlg.notices.size(), 1u);
    EXPECT_EQ(dlg.notices[0], DIGITAL_EDIT_ENTERED);
    EXPECT_EQ(dlg.wparams[0], 0u);
    // Down goes one step of 0.1 from 20.0 to 19.9 and sends a STEPPED notice, so the notices add
    // up to two.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), QStringLiteral("19.9"));
    ASSERT_EQ(dlg.notices.size(), 2u);
    EXPECT_EQ(dlg.notices[1], DIGITAL_EDIT_STEPPED);
    // The edit made with id 1090 can be found again through its dialog by that id.
    EXPECT_EQ(dlg.GetDlgItem(1090), edit);
}

TEST(DigitalEdit, TypingIsLimitedToTheDecimals)
{
    Recorder dlg;
    auto* edit = new CDigitalEdit(&dlg, 1404);
    edit->SetDotPlaces(2);
    edit->SetDeltaAndRange(0.1, 1, 0);
    edit->SetInit(0.96);
    edit->clear();
    // The minus sign is refused because the minimum is 0, and digits after the second decimal are
    // dropped, which leaves 0.12.
    QTest::keyClicks(edit, "-0.1234");
    EXPECT_EQ(edit->text(), QStringLiteral("0.12")) << "no minus below a range from 0, two decimals at most";
    edit->SetInit(0);
    EXPECT_EQ(edit->text(), QStringLiteral("0.00")) << "0 is the minimum and accepted";
}

TEST(ButtonEx, SvgPictureBecomesFourStateFrames)
{
    // A 32 by 32 SVG becomes a strip of four frames, 4 * 32 = 128 pixels wide.
    ZtImageRegistry::Register(90001, {":/ztcontrols/icons/msg_info.svg", false, 32, 32});
    CButtonEx button(nullptr, 1189);
    EXPECT_TRUE(button.LoadImageW(90001, false));
    EXPECT_EQ(button.Width(), 32);
    EXPECT_EQ(button.Height(), 32);
    EXPECT_EQ(button.Strip().width(), 128);
    const QImage strip = button.Strip().toImage();
    // The disabled frame is grey where the normal frame is blue.
    const QRgb normal = strip.pixel(16, 4);
    const QRgb disabled = strip.pixel(3 * 32 + 16, 4);
    EXPECT_GT(qBlue(normal), qRed(normal) + 50);
    // Equal red and blue is taken as grey in the disabled frame, while blue has to exceed red by
    // more than 50 in the normal one.
    EXPECT_EQ(qRed(disabled), qBlue(disabled));
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentFrame(), CButtonEx::FRAME_DISABLED);
    // After a failed load the button's width falls back to 0.
    EXPECT_FALSE(button.LoadImage(90002, false)) << "an image that is not registered";
    EXPECT_EQ(button.Width(), 0);
}

TEST(ButtonEx, PngStripIsCutIntoItsFrames)
{
    TempDir dir;
    // Four 30-pixel frames side by side in red, green, blue and grey; the button takes one frame's
    // size, 30 by 32.
    QImage img(4 * 30, 32, QImage::Format_ARGB32);
    QPainter p(&img);
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
    for (int i = 0; i < 4; ++i) p.fillRect(i * 30, 0, 30, 32, colors[i]);
    p.end();
    const std::string path = (dir / "close.png").string();
    ASSERT_TRUE(img.save(QString::fromStdString(path)));
    ZtImageRegistry::Register(572, {path, true, 0, 0});
    CButtonEx button(nullptr, 1267);
    ASSERT_TRUE(button.LoadImage(572, true));
    EXPECT_EQ(button.Width(), 30);
    EXPECT_EQ(button.Height(), 32);
    EXPECT_EQ(button.size(), QSize(30, 32));
    button.SetButtonStyle(BS_AUTOCHECKBOX);
    EXPECT_EQ(button.CurrentFrame(), CButtonEx::FRAME_NORMAL);
    // As an auto check box, a click checks the button and shows the third frame, so x = 2 * 30 + 5
    // falls in the blue frame.
    button.click();
    EXPECT_EQ(button.GetCheck(), BST_CHECKED);
    EXPECT_EQ(button.CurrentFrame(), CButtonEx::FRAME_PRESSED);
    EXPECT_EQ(button.Strip().toImage().pixelColor(2 * 30 + 5, 5), QColor(Qt::blue));
}

TEST(MetroBar, ButtonsCarryTheirIdsAndSendCommands)
{
    class Bar : public CMetroBar
    {
    public:
        // Every button is 42 by 42 and they are laid out from left to right.
        Bar() : CMetroBar(42, 42) {}
        std::vector<UINT> clicks;
        BOOL OnCommand(WPARAM w, LPARAM l) override
        {
            clicks.push_back(LOWORD(w));
            return CMetroBar::OnCommand(w, l);
        }
    } bar;
    bar.Create(488, nullptr);
    // The arguments are button id, image id, tooltip and style; only style 3 toggles.
    bar.AddButton(1145, 397, QStringLiteral("缩小模型"), 0);
    bar.AddButton(1152, 489, QStringLiteral("隐藏上颌"), 3);
    bar.AddButton(1154, 391, QStringLiteral("四窗口分割"), 0);
    EXPECT_EQ(bar.GetBtnCount(), 3);
    EXPECT_EQ(bar.FindBtnIndexByID(1152), 1);
    auto* jaw = dynamic_cast<CButtonEx*>(bar.GetDlgItem(1152));
    ASSERT_NE(jaw, nullptr);
    // The second button lies one button width to the right, at x 42.
    EXPECT_EQ(jaw->geometry(), QRect(42, 0, 42, 42));
    EXPECT_EQ(jaw->toolTip(), QStringLiteral("隐藏上颌"));
    jaw->click();
    EXPECT_EQ(jaw->GetCheck(), BST_CHECKED) << "style 3 toggles";
    EXPECT_EQ(bar.clicks, (std::vector<UINT>{1152}));

    // Once button 1 is hidden, repositioning moves button 2 into its place at x 42, and the bar
    // shrinks to two buttons, 84 pixels wide, at its new position.
    bar.HideBtn(1);
    EXPECT_FALSE(bar.IsBtnShow(1));
    bar.RePosAllBtns();
    EXPECT_EQ(bar.GetBtn(2)->geometry().x(), 42);
    bar.RePosition(100, 20);
    EXPECT_EQ(bar.geometry(), QRect(100, 20, 84, 42));
    // Resetting the positions shows the hidden button again.
    bar.ResetAllBtnsPos();
    EXPECT_TRUE(bar.IsBtnShow(1));
    bar.ChangeSkinAndTip(2, 561, QStringLiteral("取消窗口分割"));
    EXPECT_EQ(bar.GetBtn(2)->toolTip(), QStringLiteral("取消窗口分割"));
    EXPECT_EQ(bar.GetBtn(2)->GetImageId(), 561u);
    bar.EnableAllBtn(FALSE);
    EXPECT_FALSE(bar.GetBtn(0)->isEnabled());
}

TEST(MenuEx, OwnerUpdatesItemsBeforeTheMenuOpensAndGetsTheCommand)
{
    // Menu 465 holds one popup with a submenu, a separator, a command and a greyed command.
    ZtMenuResources::Register(465, {ZtMenuItem::Popup(
                                       "Debug", {ZtMenuItem::Popup("Display Mode", {ZtMenuItem::Command(32865, "Shaded Edge"),
                                                                                    ZtMenuItem::Command(32866, "Shaded")}),
                                                 ZtMenuItem::Separator(), ZtMenuItem::Command(32919, "Open STL"),
                                                 ZtMenuItem::Command(32870, "Edge", MF_GRAYED)})});
    CBaseDlg owner(102);
    UINT commanded = 0;
    owner.SetCommandHandler(32866, [&] { commanded = 32866; });
    // The owner gets the menu in WPARAM before the menu opens and checks 32866; the tracker seeing
    // the mark proves this happens before tracking.
    owner.SetMessageHandler(WM_INITMENUPOPUP, [](WPARAM w, LPARAM) {
        reinterpret_cast<CMenuEx*>(w)->CheckMenuItem(32866, MF_BYCOMMAND | MF_CHECKED);
        return LRESULT(0);
    });
    UINT seenChecked = 0;
    // The tracker takes the place of interactive tracking and returns the item that was chosen.
    CMenuEx::SetTracker([&](const CMenuEx& m, const QPoint&) {
        seenChecked = m.GetMenuState(32866);
        return 32866u;
    });
    CMenuEx menu;
    ASSERT_TRUE(menu.LoadMenuW(465));
    EXPECT_FALSE(CMenuEx().LoadMenu(999));
    CMenuEx* debug = menu.GetSubMenu(0);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(menu.GetSubMenu(0), debug);
    EXPECT_EQ(debug->GetMenuItemCount(), 4);
    // A submenu item reports -1 as its id and a separator reports 0.
    EXPECT_EQ(debug->GetMenuItemID(0), UINT(-1));
    EXPECT_EQ(debug->GetMenuItemID(1), 0u);
    EXPECT_EQ(debug->GetMenuItemID(2), 32919u);
    // Without TPM_RETURNCMD the call returns 1, and the command is posted to the owner, so it
    // arrives only after the posted events are processed.
    EXPECT_EQ(debug->TrackPopupMenu(TPM_RIGHTBUTTON, 10, 20, &owner), 1u);
    EXPECT_TRUE(seenChecked & MF_CHECKED);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(commanded, 32866u) << "the command reached the owner through its queue";

    CMenuEx::SetTracker([](const CMenuEx&, const QPoint&) { return 32870u; });
    // A greyed item yields 0; with TPM_RETURNCMD and no owner, the chosen id is returned.
    EXPECT_EQ(debug->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0u) << "a greyed item gives no command";
    CMenuEx::SetTracker([](const CMenuEx&, const QPoint&) { return 32919u; });
    EXPECT_EQ(debug->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 32919u);
    // The tracker is shared by every menu, so it is reset for the tests that follow.
    CMenuEx::SetTracker(nullptr);
}

TEST(RadioEx, GroupsFollowTheirGroupStarts)
{
    CBaseDlg dlg(870);
    // A true argument starts a new group, which runs until the next radio that starts one, so p1,
    // p2 and p3 form a group.
    auto* upper = new CRadioEx("上牙颌", &dlg, 1431, true);
    auto* lower = new CRadioEx("下牙颌", &dlg, 1430);
    auto* p1 = new CRadioEx("第一个点", &dlg, 1504, true);
    auto* p2 = new CRadioEx("第二个点", &dlg, 1505);
    auto* p3 = new CRadioEx("第三个点", &dlg, 1506);
    EXPECT_EQ(p2->GroupMembers(), (std::vector<CRadioEx*>{p1, p2, p3}));
    upper->click();
    p2->click();
    EXPECT_TRUE(upper->isChecked()) << "another group leaves it alone";
    EXPECT_TRUE(p2->isChecked());
    lower->click();
    EXPECT_FALSE(upper->isChecked());
    lower->click();
    EXPECT_TRUE(lower->isChecked()) << "clicking a checked radio keeps it checked";
    // CheckRadioButton checks 1506 and clears the others from 1504 to 1506.
    dlg.CheckRadioButton(1504, 1506, 1506);
    EXPECT_FALSE(p2->isChecked());
    EXPECT_EQ(dlg.IsDlgButtonChecked(1506), UINT(BST_CHECKED));
}

TEST(HyperLink, ClickMarksVisitedAndTellsTheDialog)
{
    Recorder dlg;
    // A click marks the link as visited and sends a command with its id, 1083, to the dialog.
    auto* link = new CHyperLink("123-Data1", &dlg, 1083);
    link->resize(100, 20);
    link->SetURL("/srv/123/Data1");
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(link->IsVisited());
    EXPECT_EQ(dlg.commands, (std::vector<UINT>{1083}));
    EXPECT_EQ(link->GetURL(), QStringLiteral("/srv/123/Data1"));
}

TEST(GroupBox, KeepsItsColoursAndCaptionStyle)
{
    GroupboxEx box("颅颌匹配", nullptr, 1489);
    // Colours are read as 0xBBGGRR, so 0x97C9C9 gives red 201, green 201 and blue 151 (0x97), and
    // 0xCCFFFF gives 255, 255, 204.
    box.SetBackgroundColor(0x97C9C9, 0xCCFFFF);
    EXPECT_EQ(box.CaptionColor(), QColor(201, 201, 151));
    EXPECT_EQ(box.BodyColor(), QColor(255, 255, 204));
    box.SetFontBold(1);
    EXPECT_TRUE(box.font().bold());
    box.SetCurtail(false);
    EXPECT_FALSE(box.IsCurtailed());
    box.resize(120, 60);
    QImage shot(box.size(), QImage::Format_ARGB32);
    box.render(&shot);
    // Point (110, 50) of a 120 by 60 box lies in the body, away from the caption.
    EXPECT_EQ(shot.pixelColor(110, 50), QColor(255, 255, 204));
}

TEST(KeyState, FlagsAndKeys)
{
    // The second argument is a flag mask: 4 matches MK_SHIFT, while 8 (MK_CONTROL) is not set.
    EXPECT_TRUE(ZtKeyState::IsPressed(MK_LBUTTON | MK_SHIFT, 4));
    EXPECT_FALSE(ZtKeyState::IsPressed(MK_LBUTTON | MK_SHIFT, 8));
    EXPECT_EQ(ZtKeyState::MouseFlags(Qt::LeftButton, Qt::ControlModifier), MK_LBUTTON | MK_CONTROL);
    EXPECT_EQ(ZtKeyState::VirtualKey(Qt::Key_Z), UINT('Z'));
    EXPECT_EQ(ZtKeyState::VirtualKey(Qt::Key_F11), VK_F11);
    EXPECT_EQ(ZtKeyState::VirtualKey(Qt::Key_Escape), VK_ESCAPE);
    EXPECT_EQ(ZtKeyState::QtKey(VK_F12), int(Qt::Key_F12));
    // A key with no virtual-key counterpart maps to 0.
    EXPECT_EQ(ZtKeyState::VirtualKey(Qt::Key_Launch0), 0u);
}

// A settings page with one boolean, one number and one text setting.
class TestOptionPage : public COptionPane
{
public:
    TestOptionPage() : COptionPane(604)
    {
        // Each control id matches the control id of a setting item, which is how the page finds
        // the settings it is bound to.
        new CCheckEx("启用功能向导模式", this, 1379);
        edit = new CDigitalEdit(this, 1384);
        path = new QLineEdit(this);
        // A plain QLineEdit gets its id through ZtCtrl::SetId so that it can be bound like the
        // other controls.
        ZtCtrl::SetId(path, 1378);
    }
    UINT GetTemplateId() override { return 604; }
    std::pair<UINT, UINT> GetPageButton() override { return {1249, 663}; }
    // Counted so the test can check that Create calls this once; it sets a step of 0.01, a range
    // from 0.1 to 1 and two decimals.
    void InitControls() override
    {
        ++inits;
        edit->SetDeltaAndRange(0.01, 1, 0.1);
        edit->SetDotPlaces(2);
    }
    CDigitalEdit* edit = nullptr;
    QLineEdit* path = nullptr;
    int inits = 0;
};

TEST(OptionPane, ReadsSavesAndResetsTheBoundSettings)
{
    TempDir dir;
    // The settings singleton is rebuilt so that items left by other tests are gone; it is rebuilt
    // again at the end for the same reason.
    ZtConfigMgr::ResetInstance();
    auto& store = ZtConfigMgr::GetInstance();
    store.SetStoreFile(dir / "Varnello.ini");
    store.AddItem(20, ConfigurationItem("GeneralSettings", "WizardMode", "1", CFG_TYPE_BOOL, 1379));
    store.AddItem(33, ConfigurationItem("ParameterSettings", "SmoothFactor", "0.3", CFG_TYPE_DOUBLE, 1384));
    store.AddItem(0, ConfigurationItem("GeneralSettings", "ServerPath", "/srv", CFG_TYPE_STRING, 1378));
    // Control 1380 is not on this page, so setting 23 stays unbound, and BoundSettings lists only
    // 20, 33 and 0, in the order they were added.
    store.AddItem(23, ConfigurationItem("ViewSettings", "ShowTree", "1", CFG_TYPE_BOOL, 1380));  // on another page
    // The stored 0.55 differs from the 0.3 default, so the edit is shown to be filled from the
    // store.
    store.SetDoubleValue(33, 0.55);

    TestOptionPage page;
    page.Create(604, nullptr);
    EXPECT_EQ(page.inits, 1);
    EXPECT_EQ(page.BoundSettings(), (std::vector<int>{20, 33, 0}));
    EXPECT_EQ(page.IsDlgButtonChecked(1379), UINT(BST_CHECKED));
    EXPECT_EQ(page.edit->text(), QStringLiteral("0.55"));
    EXPECT_EQ(page.path->text(), QStringLiteral("/srv"));

    page.CheckDlgButton(1379, BST_UNCHECKED);
    page.edit->setText("0.75");
    page.path->setText("/data/cases");
    // Apply writes the three controls' values into the store.
    page.Apply();
    EXPECT_FALSE(store.GetBoolValue(20));
    EXPECT_DOUBLE_EQ(store.GetDoubleValue(33), 0.75);
    EXPECT_EQ(store.GetStringValue(0), "/data/cases");

    // Reset puts the defaults back into the controls, 0.30 with two decimals and the box checked,
    // but leaves the store as it was.
    page.Reset();
    EXPECT_EQ(page.edit->text(), QStringLiteral("0.30"));
    EXPECT_EQ(page.IsDlgButtonChecked(1379), UINT(BST_CHECKED));
    EXPECT_DOUBLE_EQ(store.GetDoubleValue(33), 0.75) << "reset stores nothing";
    ZtConfigMgr::ResetInstance();
}
