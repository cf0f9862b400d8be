// The settings dialog on the offscreen platform: its pages read the settings
// bound to their controls, "保存" stores every page (and refuses a server
// folder that does not exist), "重置" gives the page on show its defaults,
// the parameter page scrolls, and autosaving follows its setting.
#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "CButtonEx.h"
#include "CDigitalEdit.h"
#include "COptionDlg.h"
#include "MainWindowFixture.h"
#include "SettingsDialogRules.h"

using namespace optiondlg;

class SettingsDialog : public MainWindowTest
{
protected:
    // The server folder is set to the existing home folder before the dialog is built, so the
    // general page reads it and a save passes the folder check.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, m_home.Path().string());
        options = std::make_unique<COptionDlg>(dlg.get());
        options->Create(COptionDlg::IDD, dlg.get());
    }
    void TearDown() override
    {
        // The dialog is destroyed before the base teardown so that its parent window still exists
        // while it goes.
        options.reset();
        MainWindowTest::TearDown();
    }
    // Pages are indexed by their order in OptionPages; index 0 is the general page and index 2 the
    // parameter page, which holds every numeric field the tests use.
    COptionPane* Page(int index) { return options->GetPage(OptionPages()[size_t(index)].pageId); }
    CDigitalEdit* Field(int control) { return Page(2)->GetDlgItemAs<CDigitalEdit>(control); }
    // Both helpers click the real buttons, so the dialog's own signal handling runs rather than a
    // direct call.
    void ChoosePage(int index) { QTest::mouseClick(options->GetPageButton(OptionPages()[size_t(index)].pageId), Qt::LeftButton); }
    void Press(UINT id) { QTest::mouseClick(qobject_cast<QAbstractButton*>(options->GetDlgItem(int(id))), Qt::LeftButton); }

    std::unique_ptr<COptionDlg> options;
};

TEST_F(SettingsDialog, PagesReadTheirSettingsWithTheirRanges)
{
    // Pages read their settings when created, so the dialog from SetUp is replaced after the
    // smoothing factor is changed.
    ZtConfigMgr::GetInstance().SetDoubleValue(CFG_SMOOTH_FACTOR, 0.45);
    options = std::make_unique<COptionDlg>(dlg.get());
    options->Create(COptionDlg::IDD, dlg.get());
    EXPECT_EQ(options->GetPageOnShow(), Page(0)) << "the general page shows first";
    EXPECT_EQ(options->size(), QSize(kWidth, kHeight));
    EXPECT_EQ(Page(0)->GetDlgItemText(CGeneralSetPage::ID_SERVER_PATH), QString::fromStdString(m_home.Path().string()));
    EXPECT_EQ(Page(0)->IsDlgButtonChecked(CGeneralSetPage::ID_WIZARD_MODE), UINT(BST_CHECKED));
    EXPECT_EQ(Page(0)->IsDlgButtonChecked(ID_AUTO_SAVE_ENABLE), UINT(BST_CHECKED));
    // The stored 0.45 is shown with the field's two decimals.
    EXPECT_EQ(Field(1384)->text(), QStringLiteral("0.45"));
    EXPECT_EQ(Field(1404)->text(), QStringLiteral("0.96"));
    // A negative decimals value in the table means the control keeps its own, so only non-negative
    // ones are compared.
    for (const NumericField& f : ParameterFields())
    {
        const ZtDigitalValue& rules = Field(f.control)->Rules();
        EXPECT_DOUBLE_EQ(rules.Minimum(), f.minimum) << f.label;
        EXPECT_DOUBLE_EQ(rules.Maximum(), f.maximum) << f.label;
        if (f.decimals >= 0) EXPECT_EQ(rules.DotPlaces(), f.decimals) << f.label;
    }
    // -3 lies below this field's minimum of -2, and the value is clamped to -2.
    Field(2407)->setText("-3");
    EXPECT_DOUBLE_EQ(Field(2407)->GetCurrentValue(), -2) << "kept within the range";
}

TEST_F(SettingsDialog, SaveStoresEveryPageNotOnlyTheOneOnShow)
{
    // The change is made on the general page and the parameter page is then shown, so the save
    // must collect pages other than the one on show.
    Page(0)->CheckDlgButton(CGeneralSetPage::ID_WIZARD_MODE, BST_UNCHECKED);
    ChoosePage(2);
    EXPECT_EQ(options->GetPageOnShow(), Page(2));
    Field(1402)->setText("3");
    Press(ID_SAVE);
    EXPECT_FALSE(ZtConfigMgr::GetInstance().GetBoolValue(CFG_WIZARD_MODE));
    EXPECT_EQ(ZtConfigMgr::GetInstance().GetIntValue(CFG_AUTO_SAVE_INTERVAL), 3);
    EXPECT_TRUE(options->IsWindow()) << "the dialog stays open";
}

TEST_F(SettingsDialog, AServerFolderThatDoesNotExistIsRefused)
{
    // The auto-save interval is typed before the bad folder, to show that a refused save stores no
    // page at all, leaving the interval at 10 rather than 7.
    const std::string before = ZtConfigMgr::GetInstance().GetStringValue(CFG_SERVER_PATH);
    ChoosePage(2);
    Field(1402)->setText("7");
    Page(0)->SetDlgItemText(CGeneralSetPage::ID_SERVER_PATH, QString::fromStdString((m_home.Path() / "nowhere").string()));
    answers->Clear();
    Press(ID_SAVE);
    // Exactly one message box, the invalid-path one, is shown.
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{kMsgServerPathInvalid});
    EXPECT_EQ(ZtConfigMgr::GetInstance().GetStringValue(CFG_SERVER_PATH), before);
    EXPECT_EQ(ZtConfigMgr::GetInstance().GetIntValue(CFG_AUTO_SAVE_INTERVAL), 10) << "nothing is stored";
    EXPECT_EQ(options->GetPageOnShow(), Page(0)) << "the general page shows the field";

    // Leaving the field for the close button closes without the box.
    auto* general = static_cast<CGeneralSetPage*>(Page(0));
    answers->Clear();
    // Focus moving to the close button counts as leaving to close, so no message box is shown.
    general->OnKillFocusServerPath(options->GetDlgItem(ID_CLOSE));
    QApplication::processEvents();
    EXPECT_TRUE(answers->Texts().empty());
    general->OnKillFocusServerPath(Field(1402));
}

TEST_F(SettingsDialog, ResetGivesThePageOnShowItsDefaultsWithoutStoring)
{
    ChoosePage(2);
    // The value is saved first so that the reset can be shown to change only the field, not the
    // stored setting.
    Field(1384)->setText("0.9");
    Press(ID_SAVE);
    ASSERT_DOUBLE_EQ(ZtConfigMgr::GetInstance().GetDoubleValue(CFG_SMOOTH_FACTOR), 0.9);
    Press(ID_RESET);
    // 0.30 is the default the reset puts in the field.
    EXPECT_EQ(Field(1384)->text(), QStringLiteral("0.30"));
    EXPECT_DOUBLE_EQ(ZtConfigMgr::GetInstance().GetDoubleValue(CFG_SMOOTH_FACTOR), 0.9);
}

TEST_F(SettingsDialog, OnlyTheTallParameterPageScrolls)
{
    QScrollBar* bar = options->GetScrollBar();
    // The general page fits, so its bar is hidden.
    EXPECT_FALSE(bar->isVisibleTo(options.get())) << "the general page fits";
    ChoosePage(2);
    ASSERT_TRUE(bar->isVisibleTo(options.get()));
    // ScrollMaximum gives a value only for a page taller than the view, which the parameter page
    // is, so dereferencing it is expected to hold.
    const int max = *ScrollMaximum(Page(2)->height());
    EXPECT_EQ(bar->maximum(), max);
    // Scrolling up at the top stays at 0, and scrolling down at the bottom stays at the maximum.
    options->OnVScroll(SB_LINEUP);
    EXPECT_EQ(options->GetScrollPosition(), 0);
    options->OnVScroll(SB_BOTTOM);
    EXPECT_EQ(options->GetScrollPosition(), max);
    // The page is moved up by whole scroll units, max of them at the bottom.
    EXPECT_EQ(Page(2)->y(), -max * kScrollUnit);
    options->OnVScroll(SB_LINEDOWN);
    EXPECT_EQ(options->GetScrollPosition(), max);
    // The wheel: one notch back up moves half the range.
    QWheelEvent wheel(QPointF(200, 100), options->mapToGlobal(QPointF(200, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(options.get(), &wheel);
    EXPECT_EQ(options->GetScrollPosition(), max - max / 2);
    // Choosing the page on show again scrolls it back to its top.
    ChoosePage(2);
    EXPECT_EQ(options->GetScrollPosition(), 0);
    EXPECT_EQ(Page(2)->y(), 0);
    ChoosePage(1);
    EXPECT_FALSE(bar->isVisibleTo(options.get()));
}

TEST_F(SettingsDialog, AutosavingFollowsItsSetting)
{
    // The autosave thread is expected to run on the default setting, and a save starts or stops it
    // to follow the checkbox.
    AutoSaveMgr& autosave = AutoSaveMgr::GetInstance();
    ASSERT_TRUE(autosave.IsThreadRunning()) << "on by default";
    Page(0)->CheckDlgButton(ID_AUTO_SAVE_ENABLE, BST_UNCHECKED);
    Press(ID_SAVE);
    EXPECT_FALSE(ZtConfigMgr::GetInstance().GetBoolValue(CFG_ENABLE_AUTO_SAVE));
    EXPECT_FALSE(autosave.IsThreadRunning());
    Page(0)->CheckDlgButton(ID_AUTO_SAVE_ENABLE, BST_CHECKED);
    Press(ID_SAVE);
    EXPECT_TRUE(autosave.IsThreadRunning());
}
