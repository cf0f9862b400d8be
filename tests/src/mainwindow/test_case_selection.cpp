// The case-selection dialog: looking a case number up in the server folder,
// the stages it lists, and the case it names for the main window's load.
#include <filesystem>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "CPatientSelectDlg.h"
#include "CaseFiles.h"
#include "CaseSelection.h"
#include "CWelcomeDlg.h"
#include "MainWindowFixture.h"

namespace fs = std::filesystem;

// Data3 is created before Data1, yet the rows expect the stages as Data1, Data3, so the listing is
// compared in name order rather than creation order.
TEST(CaseSelectionRules, LookUpTable)
{
    TempDir home;
    const fs::path server = home.Path() / "cases";
    fs::create_directories(server / "1001" / "Data3");
    fs::create_directories(server / "1001" / "Data1");
    // A folder whose name starts with a dot, which the rows expect to be left out of the stages.
    fs::create_directories(server / "1001" / ".trash");
    fs::create_directories(server / "2002");
    {
        // The inner braces close the stream so the file is written before any lookup runs.
        std::ofstream(server / "1001" / "notes.txt") << "x";
    }
    // One lookup case: the typed text, then the expected found flag, case number, error message
    // and stage names.
    struct Row
    {
        std::string typed;
        bool found;
        std::string number;
        std::string error;
        std::vector<std::string> stages;
    };
    // Blank input asks for a number; surrounding spaces and tabs are trimmed from a found number;
    // path-like input is refused as not found, even where it would reach an existing case folder.
    const std::vector<Row> rows = {
        {"1001", true, "1001", "", {"Data1", "Data3"}},   // files and hidden folders are not stages
        {"  1001\t", true, "1001", "", {"Data1", "Data3"}},
        {"2002", true, "2002", "", {}},                   // a case without stages is found
        {"", false, "", kMsgEnterCaseNumber, {}},
        {"   ", false, "", kMsgEnterCaseNumber, {}},
        {"9999", false, "9999", kMsgCaseNotFound, {}},
        {"../cases/1001", false, "../cases/1001", kMsgCaseNotFound, {}},
        {"..", false, "..", kMsgCaseNotFound, {}},
        {"/etc", false, "/etc", kMsgCaseNotFound, {}},
    };
    for (const Row& r : rows) {
        const CaseLookup got = FindCaseStages(server, r.typed);
        EXPECT_EQ(got.found, r.found) << r.typed;
        EXPECT_EQ(got.number, r.number) << r.typed;
        EXPECT_EQ(got.error, r.error) << r.typed;
        EXPECT_EQ(got.stages, r.stages) << r.typed;
    }
    // An empty server folder finds nothing, even for a number that exists.
    EXPECT_FALSE(FindCaseStages("", "1001").found) << "no server folder, no case";
    EXPECT_EQ(ChosenPhaseFolder(server, "1001", "Data3"), server / "1001" / "Data3");
    // A stage or case number that climbs out of the case folder yields no folder.
    EXPECT_FALSE(ChosenPhaseFolder(server, "1001", "../../x"));
    EXPECT_FALSE(ChosenPhaseFolder(server, "..", "Data3"));
}

// Adds to the main-window fixture a server folder holding case 1001 with one stage, Data3, and
// case 2002 with none.
class CaseSelectionDialog : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The server path setting points at the test's folder, so FindCase searches only there.
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, server.string());
        fs::create_directories(server / "1001" / "Data3");
        fs::create_directories(server / "2002");
        select = dlg->GetPatientSelectDlg();
        ASSERT_NE(select, nullptr);
    }
    QLineEdit* NumberEdit() { return qobject_cast<QLineEdit*>(ZtCtrl::Find(select, CPatientSelectDlg::ID_CASE_NUMBER)); }
    void ClickOk() { qobject_cast<QAbstractButton*>(ZtCtrl::Find(select, IDOK))->click(); }

    // Initialised at construction, before SetUp, from m_home, which the base class constructs
    // first.
    fs::path server = m_home.Path() / "cases";
    CPatientSelectDlg* select = nullptr;
};

// The typed number is trimmed back into the edit, and a single stage is chosen by itself; the
// case's load state is set only on OK.
TEST_F(CaseSelectionDialog, AStageOfAFoundCaseNamesItsModelFileForTheLoad)
{
    select->ShowPrefilled("", "", false);
    NumberEdit()->setText(" 1001 ");
    select->FindCase();
    EXPECT_EQ(NumberEdit()->text(), QString("1001"));
    ASSERT_EQ(select->GetStageCount(), 1);
    EXPECT_EQ(select->GetStage(), "Data3");
    EXPECT_TRUE(select->IsOkEnabled());
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "") << "a look-up leaves the case's record alone";
    ClickOk();
    const CaseFileState& s = dlg->Cases().Files().State();
    EXPECT_EQ(s.patientNumber, "1001");
    EXPECT_EQ(s.phaseFolder, "Data3");
    EXPECT_EQ(s.loadMode, LOAD_MODEL_FILE);
    // The load path is a model file inside the chosen stage's folder.
    EXPECT_EQ(s.loadPath[0].parent_path(), server / "1001" / "Data3");
    EXPECT_FALSE(select->isVisible()) << "the dialog closes once the case is named";
}

// The third argument of ShowPrefilled ticks the original-scans box, which turns the load into a
// new case built from the stage folder's scans.
TEST_F(CaseSelectionDialog, PrefilledFromTheLaunchWithTheOriginalScansNamesANewCase)
{
    select->ShowPrefilled("1001", "Data3", true);
    EXPECT_TRUE(select->isVisible());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(ZtCtrl::Find(select, CPatientSelectDlg::ID_ORIGINAL))->isChecked());
    EXPECT_TRUE(select->IsOkEnabled());
    ClickOk();
    const CaseFileState& s = dlg->Cases().Files().State();
    EXPECT_EQ(s.loadMode, LOAD_NEW_CASE);
    EXPECT_EQ(s.stlCaseFolder, server / "1001" / "Data3");
}

// A missing case keeps OK disabled; a stageless case enables it, but OK then answers with a
// message and leaves the dialog open.
TEST_F(CaseSelectionDialog, RefusalsLeaveTheDialogOpen)
{
    select->ShowPrefilled("", "", false);
    NumberEdit()->setText("9999");
    select->FindCase();
    EXPECT_FALSE(select->IsOkEnabled());
    NumberEdit()->setText("2002");  // a case without stages
    select->FindCase();
    EXPECT_TRUE(select->IsOkEnabled());
    EXPECT_EQ(select->GetStageCount(), 0);
    ClickOk();
    EXPECT_TRUE(select->isVisible());
    // Both refusals are recorded in order: the failed lookup first, then the OK without a stage.
    EXPECT_EQ(answers->Texts(), (std::vector<std::string>{kMsgCaseNotFound, kMsgChooseStage}));
    EXPECT_EQ(dlg->Cases().Files().State().patientNumber, "") << "nothing was named";
}

// Only Data3 exists on disk here, so the second prefill lists Data1 as well, and Data1 stays
// chosen as the first listed.
TEST_F(CaseSelectionDialog, PrefillingAgainAddsTheStageAndChoosesTheFirstListed)
{
    select->ShowPrefilled("1001", "Data1", false);
    EXPECT_EQ(select->GetStage(), "Data1");
    select->ShowPrefilled("1001", "Data3", false);
    ASSERT_EQ(select->GetStageCount(), 2);
    EXPECT_EQ(select->GetStage(), "Data1");
    EXPECT_TRUE(select->IsOkEnabled());
}

// "取消" on the case selection shown at start leaves no blank window: the
// welcome screen with the recent cases takes its place; a case opened since
// keeps the window as it is.
TEST_F(CaseSelectionDialog, CancelOfTheSelectionShownAtStartShowsTheWelcomeScreen)
{
    ASSERT_TRUE(select->isVisible()) << "the case selection is shown at start";
    EXPECT_FALSE(dlg->GetWelcomeDlg()->isVisible());
    qobject_cast<QAbstractButton*>(ZtCtrl::Find(select, IDCANCEL))->click();
    EXPECT_FALSE(select->isVisible());
    EXPECT_TRUE(dlg->GetWelcomeDlg()->isVisible()) << "the welcome screen, not a blank window";
    // Shown again and closed by its title bar's close button: the same.
    dlg->GetWelcomeDlg()->Dismiss();
    select->ShowPrefilled("1001", "Data3", false);
    ASSERT_TRUE(select->isVisible());
    EXPECT_FALSE(dlg->GetWelcomeDlg()->isVisible());
    // Closing by the window's own close path behaves like the cancel button.
    select->close();
    EXPECT_FALSE(select->isVisible());
    EXPECT_TRUE(dlg->GetWelcomeDlg()->isVisible());
}
