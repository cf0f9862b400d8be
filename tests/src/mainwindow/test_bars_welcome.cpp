// The bars, the welcome screen, the about box and the help command as
// windows on the offscreen platform: clicks on their real buttons, the
// messages they send, and what the main window answers.
#include <fstream>
#include <map>
#include <optional>

#include <QAbstractButton>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>

#include "BarImages.h"
#include "CAbtDlg.h"
#include "CButtonEx.h"
#include "CFileOpenDlg.h"
#include "CToothReferenceDlg.h"
#include "MainWindowFixture.h"
#include "PageHostRules.h"
#include "ZtButtons.h"
#include "ZtResources.h"

using namespace casefx;

namespace {

// A window that records the user messages its children send it.
class Recorder : public ZtDialog
{
public:
    // Each of the seven user messages gets its own handler; the lambda captures `m` by value, so
    // every entry in `got` carries the message that actually arrived, with its two parameters
    // unchanged. Each handler returns 0.
    Recorder()
    {
        for (UINT m : {WM_CAPTION_COMMAND, WM_VIEW_COMMAND, WM_VIEW_DIRECTION, WM_OPEN_TOOL_PAGE, WM_OPEN_RECENT_FILE,
                       WM_OPEN_CASE, WM_IMPORT_STL})
            SetMessageHandler(m, [this, m](WPARAM w, LPARAM l) {
                got.push_back({m, w, l});
                return LRESULT(0);
            });
        // Command 1021 arrives as a command rather than as one of the messages above. It is
        // recorded as a WM_COMMAND entry whose wparam is the id and whose lparam is 0, so it can
        // be compared like the others.
        SetCommandHandler(1021, [this] { got.push_back({WM_COMMAND, 1021, 0}); });
        // The left-bar test shrinks this to 800x600 to get a window too short for all its tools.
        resize(1280, 1024);
    }
    // Entries are kept in arrival order, so tests compare whole sequences, not sets.
    std::vector<BarCommand> got;
};

// The result is null when no control has the id or the control is not a CButtonEx, because
// dynamic_cast gives null for the wrong type. The caption test asserts non-null before using it.
CButtonEx* Button(QWidget* bar, UINT id) { return dynamic_cast<CButtonEx*>(ZtCtrl::Find(bar, int(id))); }

}  // namespace

// ---------------------------------------------------------------- caption bar

TEST(CaptionBarWindow, ClicksSendTheirCommandsToTheParent)
{
    Recorder parent;
    auto* bar = new CTopCaptionBar(30, 30);
    bar->Create(CTopCaptionBar::IDD, &parent);
    // These three ids stay disabled until a case exists.
    EXPECT_FALSE(bar->AreCaseButtonsEnabled()) << "no case yet";
    for (UINT id : {1044u, 1171u, 1359u}) EXPECT_FALSE(Button(bar, id)->isEnabled()) << id;
    // QAbstractButton::click does nothing on a disabled button. Enabling first makes each listed
    // button send exactly one message.
    bar->EnableCaseButtons(true);
    for (const BarButtonSpec& b : captionbar::Buttons())
    {
        CButtonEx* button = Button(bar, b.id);
        ASSERT_NE(button, nullptr) << b.id;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.tip));
        EXPECT_TRUE(button->HasImage()) << b.id;
        // Clicks follow the order of Buttons(), so the i-th recorded entry must equal CommandOf
        // for the i-th spec.
        button->click();
    }
    // An equal count shows that no click sent nothing and none sent twice.
    ASSERT_EQ(parent.got.size(), captionbar::Buttons().size());
    for (std::size_t i = 0; i < parent.got.size(); ++i)
        EXPECT_EQ(parent.got[i], captionbar::CommandOf(captionbar::Buttons()[i].id));
    // The page host takes the commands that replace the case away while a tool is active.
    bar->DisableOpenButton(true);
    EXPECT_TRUE(bar->IsOpenButtonDisabled());
    for (UINT id : {1168u, 1021u, 1169u}) EXPECT_FALSE(Button(bar, id)->isEnabled()) << id;
    // The collapse toggle (command 1167, without a button).
    SendMessage(bar, WM_COMMAND, MAKEWPARAM(captionbar::ID_COLLAPSE, BN_CLICKED));
    EXPECT_FALSE(bar->IsExpanded());
    EXPECT_TRUE(Button(bar, 1044)->isHidden());
    EXPECT_EQ(Button(bar, 1323)->toolTip(), QStringLiteral("展开"));
    // One step forward leaves the offset at 15.
    bar->StepSlide(true);
    EXPECT_EQ(bar->GetSlideOffset(), 15);
}

// ---------------------------------------------------------------- view bar and panel

TEST(ViewBarWindow, CheckButtonsSendWhetherToShowAndPanelButtonsTheirDirection)
{
    Recorder parent;
    auto* bar = new CTopViewBar(42, 42);
    bar->Create(CTopViewBar::IDD, &parent);
    auto* panel = new CViewCtrlDlg;
    panel->Create(CViewCtrlDlg::IDD, &parent);
    CButtonEx* upper = Button(bar, 1152);
    // The first click checks the button and sends lparam 0. The second unchecks it and sends 1. So
    // lparam is whether to show, the inverse of the checked state.
    upper->click();
    EXPECT_TRUE(upper->isChecked());
    upper->click();
    EXPECT_FALSE(upper->isChecked());
    // A plain button sends lparam 0. The panel button sends a direction message instead of a view
    // command.
    Button(bar, 1349)->click();
    Button(panel, 1164)->click();
    EXPECT_EQ(parent.got, (std::vector<BarCommand>{{WM_VIEW_COMMAND, VIEWCMD_UPPER_JAW, 0},
                                                   {WM_VIEW_COMMAND, VIEWCMD_UPPER_JAW, 1},
                                                   {WM_VIEW_COMMAND, VIEWCMD_TOOTH_REFERENCE, 0},
                                                   {WM_VIEW_DIRECTION, VIEWDIR_BACK, 0}}));
    // The panel is a 4 by 3 grid of 39-pixel buttons: 156 by 117. Button 1166 sits in column 0,
    // row 2, so its y is 2 × 39 = 78.
    EXPECT_EQ(panel->size(), QSize(4 * 39, 3 * 39));
    EXPECT_EQ(Button(panel, 1166)->geometry(), QRect(0, 78, 39, 39));
    EXPECT_EQ(Button(panel, 1166)->toolTip(), QStringLiteral("正交视图"));
}

TEST_F(MainWindowTest, HidingAJawByItsButtonNamesTheNextClick)
{
    // The fixture's view records each call as text, so the exact call a click makes can be
    // compared.
    AddJaw(Model(), true);
    CTopViewBar* bar = dlg->GetTopViewBar();
    CButtonEx* upper = Button(bar, 1152);
    upper->click();
    EXPECT_EQ(view.calls, std::vector<std::string>{"ShowJaw(upper,hide,whole)"});
    EXPECT_TRUE(upper->isChecked());
    // After hiding, the tip names the opposite action, the one the next click will do.
    EXPECT_EQ(upper->toolTip(), QStringLiteral("显示上颌"));
    upper->click();
    EXPECT_EQ(view.calls.back(), "ShowJaw(upper,show,whole)");
    EXPECT_FALSE(upper->isChecked());
    EXPECT_EQ(upper->toolTip(), QStringLiteral("隐藏上颌"));
}

TEST_F(MainWindowTest, TheReferenceButtonNamesTheNextClickAfterAPageHidThem)
{
    CButtonEx* refs = Button(dlg->GetTopViewBar(), 1349);
    EXPECT_TRUE(view.IsShowToothRef());
    EXPECT_EQ(refs->toolTip(), QStringLiteral("隐藏基准")) << "shown at start: a click hides them";
    // While the tool page is open, the reference button is disabled.
    Send(WM_OPEN_TOOL_PAGE, TOOL_TOOTH_REFERENCE);
    ASSERT_EQ(PageClass(), "CToothReferenceDlg");
    EXPECT_FALSE(refs->isEnabled());
    SetWizardMode(false);
    dlg->ClosePage();
    ASSERT_TRUE(refs->isEnabled());
    // After the page closes, the tip follows the view's actual state, not the button's last
    // toggle. The page hid the references, so the tip now offers to show them.
    EXPECT_FALSE(view.IsShowToothRef()) << "the page left them hidden";
    EXPECT_EQ(refs->toolTip(), QStringLiteral("显示基准"));
    refs->click();
    EXPECT_TRUE(view.IsShowToothRef()) << "the click did what the tip said";
    EXPECT_EQ(refs->toolTip(), QStringLiteral("隐藏基准"));
    refs->click();
    EXPECT_FALSE(view.IsShowToothRef());
    EXPECT_EQ(refs->toolTip(), QStringLiteral("显示基准"));
}

// ---------------------------------------------------------------- left tool bar

TEST_F(MainWindowTest, TheCollisionButtonNeedsACase)
{
    CButtonEx* collision = Button(dlg->GetLeftToolBar(), 109);
    CButtonEx* cut = Button(dlg->GetLeftToolBar(), 1159);
    // States are recomputed from the model only when this is called, so it is called again after
    // the jaw is added.
    dlg->UpdateToolBarStates();
    EXPECT_FALSE(collision->isEnabled()) << "no case";
    EXPECT_NE(collision->GetImageId(), cut->GetImageId()) << "pictures of its own";
    AddJaw(Model(), true);
    dlg->UpdateToolBarStates();
    EXPECT_TRUE(collision->isEnabled());
    // Without teeth the click tells why the tool is not available.
    collision->click();
    // The message box is answered by the fixture's scripted answerer, and its text is checked. No
    // page is opened.
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"牙齿未完成，碰撞检测不可用"});
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
}

TEST(LeftToolBarWindow, AShortWindowScrollsAndToolsReachTheParent)
{
    Recorder parent;
    parent.resize(800, 600);
    // QWidget::isVisible is true only when every ancestor is shown, so both parent and bar are
    // shown before the visibility checks.
    parent.show();
    auto* bar = new CLeftToolBar(64, 64);
    bar->Create(CLeftToolBar::IDD, &parent);
    bar->show();
    bar->RecalcLayout();
    // Only five 64-pixel slots fit: 5 × 64 = 320.
    EXPECT_EQ(bar->geometry(), QRect(6, 96, 64, 5 * 64));
    EXPECT_TRUE(Button(bar, 1207)->isVisible());
    EXPECT_FALSE(Button(bar, 1207)->isEnabled());
    EXPECT_FALSE(Button(bar, 1157)->isVisible());
    // Two scroll clicks bring 1157 into view and push 1346 out.
    Button(bar, 1208)->click();
    Button(bar, 1208)->click();
    EXPECT_TRUE(Button(bar, 1157)->isVisible());
    EXPECT_FALSE(Button(bar, 1346)->isVisible());
    ZtModel model;
    AddJaw(model, true);
    // With the reference query answering true and a jaw in the model, 1265 is enabled. Clicking it
    // asks for the jaw axis page.
    bar->SetReferenceQuery([] { return true; });
    bar->UpdateButtonStates(&model);
    Button(bar, 1265)->click();
    Button(bar, 1208)->click();  // a scroll button sends nothing
    EXPECT_EQ(parent.got, (std::vector<BarCommand>{{WM_OPEN_TOOL_PAGE, TOOL_JAW_AXIS, 0}}));
}

// ---------------------------------------------------------------- welcome screen

class WelcomeScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both singletons are reset, so nothing from an earlier test leaks in through their state.
        ZtConfigMgr::ResetInstance();
        // The settings file of the test's own (the user's would keep what
        // the test sets, and hand it to the next run).
        ZtConfigMgr::GetInstance().SetStoreFile(home.Path() / "Varnello.ini");
        RegisterSettingsTable();
        ZtSystemOption::ResetInstance();
        ZtSystemOption::GetInstance().SetRecentFilePath(home.Path() / "Varnello.recent");
        RegisterShellResources();
        // Cases are added from 1006 down to 1000. The screen then lists 1000 first. The prefix
        // alternates: odd numbers get "1", even numbers "2". The link text omits the prefix.
        for (int i = 6; i >= 0; --i)
        {
            const std::filesystem::path folder = home.Path() / "cases" / std::to_string(1000 + i) / "Data1";
            std::filesystem::create_directories(folder);
            ZtSystemOption::GetInstance().AddToRecentFiles((i % 2 ? "1" : "2") + folder.string());
        }
        // IDYES is the default answer. Push queues specific answers ahead of it.
        answers = std::make_shared<ZtScriptedAnswerer>(IDYES);
        SetMessageBoxAnswerer(answers);
        welcome = new CWelcomeDlg;
        // Made with the recorder as parent, so its messages land in `got`.
        welcome->Create(CWelcomeDlg::IDD, &parent);
    }
    void TearDown() override
    {
        // The answerer is detached and the singletons reset, so later tests start without this
        // list.
        SetMessageBoxAnswerer(nullptr);
        ZtSystemOption::ResetInstance();
        ZtConfigMgr::ResetInstance();
    }
    // Only visible links among the five slots are collected, in slot order. The size is therefore
    // the number of links shown.
    std::vector<QString> Shown() const
    {
        std::vector<QString> out;
        for (int k = 0; k < 5; ++k)
            if (welcome->GetLink(k)->isVisible()) out.push_back(welcome->GetLink(k)->text());
        return out;
    }

    // `home` is declared first, so it is destroyed after the windows.
    TempDir home;
    Recorder parent;
    // The fixture never deletes this pointer.
    CWelcomeDlg* welcome = nullptr;
    std::shared_ptr<ZtScriptedAnswerer> answers;
};

TEST_F(WelcomeScreen, PagesThroughTheRecentCasesTheSettingAllows)
{
    parent.show();
    welcome->Refresh();
    EXPECT_EQ(Shown(), (std::vector<QString>{"1000-Data1", "1001-Data1", "1002-Data1", "1003-Data1", "1004-Data1"}));
    QWidget* next = welcome->GetDlgItem(CWelcomeDlg::ID_NEXT);
    // With the default of five and five slots, paging controls stay hidden.
    EXPECT_FALSE(next->isVisible()) << "five recent cases by default: no paging";
    ZtConfigMgr::GetInstance().SetIntValue(CFG_RECENT_FILES_NUM, 10);
    welcome->Refresh();
    ASSERT_TRUE(next->isVisible());
    QWidget* previous = welcome->GetDlgItem(CWelcomeDlg::ID_PREVIOUS);
    EXPECT_FALSE(previous->isEnabled());
    // Each Next shifts the list by one entry. With seven records and five slots, the first shown
    // goes 1000, 1001, 1002, and then Next is disabled.
    static_cast<QAbstractButton*>(next)->click();
    static_cast<QAbstractButton*>(next)->click();
    EXPECT_EQ(Shown().front(), "1002-Data1");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());
    // The open button asks the main window to open a case.
    static_cast<QAbstractButton*>(welcome->GetDlgItem(CWelcomeDlg::ID_OPEN_CASE))->click();
    EXPECT_TRUE(welcome->GetDlgItem(CWelcomeDlg::ID_IMPORT)->isHidden());
    // Any queued delivery reaches the parent before the check.
    QApplication::processEvents();
    EXPECT_EQ(parent.got, (std::vector<BarCommand>{{WM_OPEN_CASE, 0, 0}}));
}

TEST_F(WelcomeScreen, AMovedCaseIsToldAndKeptUntilRemovedAndAPresentOneOpened)
{
    parent.show();
    welcome->Refresh();
    const auto moved = home.Path() / "cases" / "1002";
    // Folder 1002 backs the third link, index 2.
    std::filesystem::rename(moved, home.Path() / "elsewhere");
    // Told that it was moved or is not found; kept when the user says no.
    answers->Push(IDNO);
    QTest::mouseClick(welcome->GetLink(2), Qt::LeftButton);
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_NE(answers->Texts()[0].find("该文件已被移动或找不到"), std::string::npos);
    EXPECT_NE(answers->Texts()[0].find((moved / "Data1").string()), std::string::npos) << answers->Texts()[0];
    // Answering no keeps all seven records, and the link stays in place.
    EXPECT_EQ(ZtSystemOption::GetInstance().GetAvailableRecordNum(), 7);
    EXPECT_EQ(Shown().size(), 5u);
    EXPECT_EQ(Shown()[2], "1002-Data1");
    EXPECT_TRUE(parent.got.empty()) << "nothing is opened";
    // Removed when the user says yes.
    answers->Clear();
    answers->Push(IDYES);
    QTest::mouseClick(welcome->GetLink(2), Qt::LeftButton);
    // Answering yes drops the record. The list closes up, and 1005 enters the last slot.
    EXPECT_EQ(ZtSystemOption::GetInstance().GetAvailableRecordNum(), 6);
    EXPECT_EQ(Shown(), (std::vector<QString>{"1000-Data1", "1001-Data1", "1003-Data1", "1004-Data1", "1005-Data1"}));
    // The list on disk lost it too.
    ZtSystemOption::ResetInstance();
    ZtSystemOption::GetInstance().SetRecentFilePath(home.Path() / "Varnello.recent");
    ZtSystemOption::GetInstance().ReadFromRecentFile();
    EXPECT_EQ(ZtSystemOption::GetInstance().GetAvailableRecordNum(), 6);

    QTest::mouseClick(welcome->GetLink(3), Qt::LeftButton);
    QApplication::processEvents();
    // The parameter is the slot clicked, 3, which now holds 1004.
    EXPECT_EQ(parent.got, (std::vector<BarCommand>{{WM_OPEN_RECENT_FILE, 3, 0}}));
}

// ---------------------------------------------------------------- about box and help

TEST_F(MainWindowTest, AnAboutBoxNeverShownLeavesTheUserInterfaceAlone)
{
    {
        // A box that is destroyed without being created must not touch the disable count.
        CAbtDlg never;
    }
    EXPECT_EQ(dlg->GetUIDisableCount(), 0);
    {
        CAbtDlg shown;
        shown.Create(CAbtDlg::IDD);
        // Creating the box disables the UI once. Its destructor restores the count.
        EXPECT_EQ(dlg->GetUIDisableCount(), 1);
        EXPECT_EQ(shown.size(), QSize(320, 200));
    }
    EXPECT_EQ(dlg->GetUIDisableCount(), 0);
}

TEST_F(MainWindowTest, TheAboutBoxOfTheCaptionBar)
{
    std::vector<CAbtDlg::Line> lines;
    int lineHeight = 0;
    bool disabledWhileShown = false;
    // The callback runs while the box is modal. It captures the box's state and then closes it, so
    // Send can return.
    WhenModal<CAbtDlg>([&](CAbtDlg* box) {
        lines = box->TextLines();
        lineHeight = QFontMetrics(box->TextFont()).height();
        disabledWhileShown = !dlg->GetLeftToolBar()->isEnabled() && dlg->GetUIDisableCount() == 1;
        static_cast<QAbstractButton*>(box->GetDlgItem(CAbtDlg::ID_CLOSE))->click();
    });
    Send(WM_CAPTION_COMMAND, CAPTION_ABOUT);
    EXPECT_TRUE(disabledWhileShown);
    EXPECT_EQ(dlg->GetUIDisableCount(), 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Varnello V2.3"));
    // All lines start at x 85. Their y values step by 20, except for a 50-pixel gap between the
    // second and third lines.
    const std::vector<std::pair<int, int>> places = {{85, 51}, {85, 71}, {85, 121}, {85, 141}, {85, 161}};
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(std::make_pair(lines[i].x, lines[i].y), places[i]);
    // Every line is drawn whole: as tall as a line of its font, and the last
    // one (with the descender of "example") inside the box.
    for (const CAbtDlg::Line& line : lines) EXPECT_GE(line.height, lineHeight) << line.text.toStdString();
    EXPECT_LE(lines.back().y + lines.back().height, CAbtDlg::kHeight);
    // Title grey is 212 at step 0 and 179 at step 23.
    EXPECT_EQ(CAbtDlg::TitleGrey(0), 212);
    EXPECT_EQ(CAbtDlg::TitleGrey(23), 179);
}

TEST_F(MainWindowTest, HelpOpensTheHelpFileOrLetsTheUserFindOne)
{
    std::vector<std::string> opened;
    bool openWorks = true;
    // The opener records each path and reports success or failure according to `openWorks`, so the
    // failure branch can be driven.
    MainDialogs::SetShellOpenerForTest([&](const std::string& path) {
        opened.push_back(path);
        return openWorks;
    });
    const std::filesystem::path help = m_home.Path() / "Help" / "Varnello.chm";
    std::ofstream(help) << "chm";
    Send(WM_CAPTION_COMMAND, CAPTION_HELP);
    EXPECT_EQ(opened, std::vector<std::string>{help.string()});
    // A found and opened file raises no message box.
    EXPECT_TRUE(answers->Texts().empty());

    // Missing: the user may look for one; a file the desktop cannot open is reported.
    std::filesystem::remove(help);
    const std::filesystem::path other = m_home.Path() / "other.chm";
    std::ofstream(other) << "chm";
    std::string startFolder;
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg& d) {
        startFolder = d.GetInitialDir();
        return std::vector<std::string>{other.string()};
    });
    // The chosen file then fails to open. This produces the second message after the prompt.
    openWorks = false;
    Send(WM_CAPTION_COMMAND, CAPTION_HELP);
    // Both hooks are cleared before the checks, because their lambdas hold references to locals of
    // this test.
    CFileOpenDlg::SetChooserForTest(nullptr);
    MainDialogs::SetShellOpenerForTest(nullptr);
    // The chooser starts in the Help folder where the file was expected.
    EXPECT_EQ(startFolder, (m_home.Path() / "Help").string());
    EXPECT_EQ(opened.back(), other.string());
    EXPECT_EQ(answers->Texts(), (std::vector<std::string>{"帮助文档未找到，是否手动查找？", "文件打开错误"}));
}

// ---------------------------------------------------------------- pictures

// The tooth reference page registers its chart's pictures when it is made;
// every picture of the bars keeps its own file afterwards (seen: the
// collision and repair buttons turned into chart teeth).
TEST_F(MainWindowTest, TheToothChartsPicturesLeaveTheBarsPicturesAlone)
{
    std::map<UINT, std::string> files;
    // Each bar image's file is noted before the page exists.
    for (UINT id : BarImageIds())
    {
        const std::optional<ZtImageSource> source = ZtImageRegistry::Find(id);
        ASSERT_TRUE(source) << id;
        files[id] = source->path;
    }
    // The map is keyed by id, so a repeated id would shrink it below the list's size.
    EXPECT_EQ(files.size(), BarImageIds().size()) << "one picture per number";
    {
        // Constructing the page is enough to register its chart pictures. The block destroys it at
        // once.
        CToothReferenceDlg page;
    }
    for (const auto& [id, file] : files) EXPECT_EQ(ZtImageRegistry::Find(id)->path, file) << id;
    // One known id is also checked against its expected path.
    EXPECT_EQ(ZtImageRegistry::Find(IDB_COLLISION_64_ACTIVE)->path, ":/ztcontrols/icons/tool_collision_active.svg");
}
