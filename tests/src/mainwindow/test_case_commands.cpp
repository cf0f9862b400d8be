// The main window's case commands on the offscreen platform: a new case from
// generated scans loaded behind the wait dialog, saved, recovered after a
// kill-style restart; choosing and opening cases without losing the open one;
// closing with and without a good save; importing scans; and the road of a
// web case: download on loading, upload through the wait dialog.
#include <chrono>

#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "CFileOpenDlg.h"
#include "CPatientSelectDlg.h"
#include "DemoWebService.h"
#include "FileDialogRules.h"
#include "ExchangeTestSupport.h"
#include "JawCase.h"
#include "JawGen.h"
#include "PhotoGen.h"
#include "MainWindowFixture.h"
#include "PatientInfoPage.h"
#include "ZtReadWriteFile.h"
#include "ZtSystemOption.h"
#include "ZtWait.h"
#include "TestWait.h"
#include "ZtWaitAdapter.h"

namespace fs = std::filesystem;

namespace {

// What a case holds, for comparing two models.
struct JawSummary
{
    bool up = false;
    bool deleted = false;
    int vertices = 0;
    int faces = 0;
    double firstX = 0, lastZ = 0;
    bool operator==(const JawSummary&) const = default;
};

struct CaseSummary
{
    std::vector<JawSummary> jaws;
    std::string number, name;
    bool operator==(const CaseSummary&) const = default;
};

CaseSummary Summarise(const ZtModel& m)
{
    CaseSummary s;
    for (ZtJaw* j : m.GetJaws())
    {
        JawSummary js{j->IsUp(), j->IsDeleted(), j->GetVertexCount(), j->GetFaceCount(), 0, 0};
        if (j->GetVertexCount() > 0)
        {
            js.firstX = j->GetVertex(0).GetPos().x;
            js.lastZ = j->GetVertex(j->GetVertexCount() - 1).GetPos().z;
        }
        s.jaws.push_back(js);
    }
    s.number = m.GetPatientInfo().GetPatientNum();
    s.name = m.GetPatientInfo().GetName();
    return s;
}

// Writes generated jaws of about `triangles` triangles as u.stl and l.stl.
void GenerateScans(const fs::path& folder, int triangles = 5000)
{
    fs::create_directories(folder);
    jawgen::Options o;
    o.triangles = triangles;
    for (bool upper : {true, false})
    {
        std::string error;
        ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(upper, o), folder, &error)) << error;
    }
}

// Notes that the widget it watches was shown.
class ShowSpy : public QObject
{
public:
    ShowSpy(QObject* parent, bool& shown) : QObject(parent), m_shown(shown) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show) m_shown = true;
        return QObject::eventFilter(o, e);
    }

private:
    bool& m_shown;
};

bool HasText(const std::vector<std::string>& texts, const std::string& t)
{
    return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// A text that begins so (the recovery question goes on with its time).
bool HasTextStarting(const std::vector<std::string>& texts, const std::string& t)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& x) { return x.rfind(t, 0) == 0; });
}

}  // namespace

class CaseCommands : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ConfigureStore();
        CFileOpenDlg::SetChooserForTest(nullptr);
        CFileImportDlg::SetRunnerForTest(nullptr);
    }
    void TearDown() override
    {
        CFileOpenDlg::SetChooserForTest(nullptr);
        CFileImportDlg::SetRunnerForTest(nullptr);
        MainWindowTest::TearDown();
    }
    void ConfigureStore()
    {
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, autoDir.string());
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, (m_home / "cases").string());
    }
    // A new process: the window goes without closing (as when killed), the
    // services start afresh, and a new window opens.
    void KillAndRestart()
    {
        dlg.reset();
        AutoSaveMgr::ResetInstance();
        dlg = std::make_unique<CVarnelloDlg>();
        dlg->SetGraphicView(&view);
        dlg->Create(CVarnelloDlg::IDD, nullptr);
        dlg->show();
        QApplication::processEvents();
        ConfigureStore();
    }
    bool OpenNewCase()
    {
        GenerateScans(phase);
        return dlg->Cases().OpenCaseFile(phase.string(), "STL") && dlg->Cases().LoadCaseInBackground();
    }
    fs::path ModelFile() const { return phase / "m1234.ztm"; }
    fs::path AutoSaveFile() const { return autoDir / "m1234.ztm.autosave"; }

    fs::path autoDir = m_home / "auto";
    fs::path phase = m_home / "cases" / "1234" / "Data3";
};

TEST_F(CaseCommands, NewCaseSavedThenRecoveredAfterAKill)
{
    ASSERT_TRUE(OpenNewCase());
    ASSERT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(dlg->GetCaseTitle(), "m1234.ztm");
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "1234");
    EXPECT_EQ(Model().GetPatientInfo().GetPeriod(), 3);
    EXPECT_EQ(ZtSystemOption::GetInstance().GetRecentFile(0), "1" + phase.string());
    EXPECT_GE(view.fits, 1);
    EXPECT_TRUE(dlg->GetCaptionBar()->AreCaseButtonsEnabled());

    ASSERT_TRUE(dlg->Cases().SaveCase());
    ASSERT_TRUE(fs::exists(ModelFile()));
    const std::string saved = ztfile::ReadWholeFile(ModelFile()).value_or("");

    // Work after the save: the lower jaw goes to the recycle bin, the name changes.
    ZtJaw* lower = Model().GetJaw(false);
    ASSERT_TRUE(Model().SetEntityDelTag(lower->GetID(), true));
    Model().GetPatientInfo().SetName("王五");
    const CaseSummary worked = Summarise(Model());
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    ASSERT_TRUE(fs::exists(AutoSaveFile()));

    KillAndRestart();
    EXPECT_TRUE(fs::exists(AutoSaveFile()));  // a kill leaves the autosave behind
    answers->Clear();
    answers->Push(IDYES);  // recover
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), "ZTM"));
    ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
    EXPECT_TRUE(HasTextStarting(answers->Texts(), kAskRecoverAutoSave));
    EXPECT_EQ(Summarise(Model()), worked);
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsRestoredCase());
    EXPECT_FALSE(fs::exists(AutoSaveFile()));
    EXPECT_NE(ztfile::ReadWholeFile(ModelFile()).value_or(""), saved);  // the recovered case took its place
    // The file it replaced stays beside it until the case is saved again.
    EXPECT_EQ(ztfile::ReadWholeFile(phase / "m1234.ztm.bak.auto").value_or(""), saved);
    ASSERT_TRUE(dlg->Cases().SaveCase());
    EXPECT_FALSE(fs::exists(phase / "m1234.ztm.bak.auto"));
    EXPECT_EQ(dlg->GetCaseTitle(), "m1234.ztm");
    EXPECT_EQ(ZtSystemOption::GetInstance().GetRecentFile(0), "2" + phase.string());
}

// An autosave that cannot be written is told to the user once, in a box of
// the main window, not on every tick.
TEST_F(CaseCommands, AFailedAutoSaveIsToldOnce)
{
    ASSERT_TRUE(OpenNewCase());
    fs::remove_all(autoDir);
    ASSERT_TRUE(ztfile::WriteFileAtomically(autoDir, "a file where the autosave folder should be"));
    answers->Clear();
    for (int tick = 0; tick < 3; ++tick)
    {
        EXPECT_FALSE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
        QApplication::processEvents();
    }
    const auto texts = answers->Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(kMsgAutoSaveFailed)), 1);
}

TEST_F(CaseCommands, CancelOnTheWaitDialogStopsTheLoadAndKeepsNothingHalfLoaded)
{
    GenerateScans(phase);
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), "STL"));
    ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
    ASSERT_TRUE(dlg->Cases().SaveCase());
    answers->Clear();
    answers->Push(IDNO);
    ASSERT_EQ(dlg->Cases().CloseCase(), 1);
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), "ZTM"));
    // The cancel request arrives before the reading starts.
    CaseSession::SetWaitDialogHookForTest([](ZtWait& wait) {
        EXPECT_TRUE(wait.IsCancelShown());
        ZtProgressMgr::GetInstance().RequestCancel(wait.GetProgressId());
    });
    const bool loaded = dlg->Cases().LoadCaseInBackground();
    CaseSession::SetWaitDialogHookForTest(nullptr);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(Model().GetJaws().empty());
    EXPECT_FALSE(dlg->Cases().IsCaseOpen());
    EXPECT_TRUE(fs::exists(ModelFile()));
}

TEST_F(CaseCommands, AFailedLoadOfANewCaseShowsTheCaseSelectionAgain)
{
    fs::create_directories(phase);
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), "STL"));
    EXPECT_FALSE(dlg->Cases().LoadCaseInBackground());
    EXPECT_TRUE(HasText(answers->Texts(), kMsgUpperStlMissing));
    EXPECT_FALSE(dlg->Cases().IsCaseOpen());
    EXPECT_TRUE(dlg->GetPatientSelectDlg()->isVisible());
}

TEST_F(CaseCommands, TheWaitDialogOfALoadIsShownAndStaysUpHalfASecond)
{
    // A load that fails at once still ends its wait dialog only after the
    // dialog's window exists and half a second more.
    fs::create_directories(phase);
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), "STL"));
    using Clock = std::chrono::steady_clock;
    Clock::time_point made;
    bool shown = false;
    QObject watcher;
    CaseSession::SetWaitDialogHookForTest([&](ZtWait& wait) {
        made = Clock::now();
        wait.installEventFilter(new ShowSpy(&watcher, shown));
    });
    EXPECT_FALSE(dlg->Cases().LoadCaseInBackground());
    const auto held = Clock::now() - made;
    CaseSession::SetWaitDialogHookForTest(nullptr);
    EXPECT_TRUE(HasText(answers->Texts(), kMsgUpperStlMissing));
    EXPECT_TRUE(shown);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(held).count(), 500);
}

// The wait dialog of a load says which file it reads: the last one read
// stays on show while the dialog holds its last half second.
TEST_F(CaseCommands, TheWaitDialogOfALoadSaysWhatItReads)
{
    GenerateScans(phase);
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), "STL"));
    std::vector<QString> texts;
    QObject watcher;
    CaseSession::SetWaitDialogHookForTest([&](ZtWait& wait) {
        auto* probe = new QTimer(&watcher);
        QPointer<ZtWait> shown = &wait;
        QObject::connect(probe, &QTimer::timeout, [&texts, shown] {
            if (shown && (texts.empty() || texts.back() != shown->ShownText())) texts.push_back(shown->ShownText());
        });
        probe->start(20);
    });
    EXPECT_TRUE(dlg->Cases().LoadCaseInBackground());
    CaseSession::SetWaitDialogHookForTest(nullptr);
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromUtf8(kMsgReadingLowerScan) + " l.stl"), texts.end())
        << texts.size() << " texts shown";
}

TEST_F(CaseCommands, RecentEntryOpensItsCaseInTheBackground)
{
    GenerateScans(phase);
    ZtSystemOption::GetInstance().AddToRecentFiles("1" + phase.string());
    ZtSystemOption::GetInstance().AddToRecentFiles("2/somewhere/else/Data1");
    EXPECT_EQ(Send(WM_OPEN_RECENT_FILE, 1), 1);
    EXPECT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_EQ(ZtSystemOption::GetInstance().GetRecentFile(0), "1" + phase.string());
}

TEST_F(CaseCommands, AFailedLoadLeavesTheOpenCaseAsItWas)
{
    ASSERT_TRUE(OpenNewCase());
    ZtSystemOption::GetInstance().AddToRecentFiles("2" + (m_home / "cases" / "9999" / "Data12").string());
    answers->Clear();
    EXPECT_EQ(Send(WM_OPEN_RECENT_FILE, 0), 0);
    EXPECT_TRUE(HasTextStarting(answers->Texts(), kMsgZtmLoadFailed));
    EXPECT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(dlg->Cases().Files().State().patientNumber, "1234");
    // Naming the other case wrote nothing into the open case's record.
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "1234");
    EXPECT_EQ(Model().GetPatientInfo().GetPeriod(), 3);
    // Its autosave still says where it came from.
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    ZtAutoSaveOrigin origin;
    ASSERT_TRUE(ZtReadWriteFile::ReadAutoSaveOrigin(AutoSaveFile(), origin));
    EXPECT_EQ(origin, (ZtAutoSaveOrigin{"1234", "Data3"}));
}

// ---------------------------------------------------------------- choosing, opening, closing

TEST_F(CaseCommands, SelectCaseKeepsTheOpenCaseUntilAnotherIsChosen)
{
    ASSERT_TRUE(OpenNewCase());
    Model().GetPatientInfo().SetName("王五");  // work to leave unsaved
    answers->Clear();
    answers->Push(IDNO);  // do not save
    dlg->Cases().SetCaseSelectionRunner([](CVarnelloDlg&) { return false; });
    EXPECT_EQ(dlg->Cases().SelectCase(), -1);
    EXPECT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());

    // Chosen: the open case goes, the chosen one loads.
    const fs::path other = m_home / "cases" / "5678" / "Data1";
    GenerateScans(other);
    answers->Push(IDNO);
    dlg->Cases().SetCaseSelectionRunner([&](CVarnelloDlg& w) { return w.Cases().OpenCaseFile(other.string(), "STL"); });
    EXPECT_EQ(dlg->Cases().SelectCase(), 0);
    EXPECT_TRUE(Model().GetJaws().empty());
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 20000));
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "5678");
}

TEST_F(CaseCommands, SelectCaseWithoutServerFolderWarnsAndKeepsTheCase)
{
    ASSERT_TRUE(OpenNewCase());
    ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, "");
    answers->Clear();
    answers->Push(IDNO);
    int asked = 0;
    dlg->Cases().SetCaseSelectionRunner([&](CVarnelloDlg&) { return ++asked > 0; });
    EXPECT_EQ(dlg->Cases().SelectCase(), -1);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(HasText(answers->Texts(), kMsgConfigureServer));
    EXPECT_EQ(Model().GetJaws().size(), 2u);
}

TEST_F(CaseCommands, OnOpenFileRefusesAnotherTypeAndKeepsTheCase)
{
    ASSERT_TRUE(OpenNewCase());
    ASSERT_TRUE(dlg->Cases().SaveCase());
    const fs::path text = m_home / "notes.txt";
    ASSERT_TRUE(ztfile::WriteFileAtomically(text, "x"));
    const fs::path partial = m_home / "m1234.zt";  // a part of the extension is not the extension
    ASSERT_TRUE(ztfile::WriteFileAtomically(partial, "x"));
    std::vector<std::vector<std::string>> script = {{text.string()}, {partial.string()}, {}};
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg& d) {
        EXPECT_TRUE(d.IsOpen());
        auto next = script.front();
        script.erase(script.begin());
        return next;
    });
    answers->Clear();
    answers->Push(IDNO);
    Send(WM_COMMAND, 1021);
    const auto texts = answers->Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "尝试打开的文件为系统不支持的类型!"), 2);
    EXPECT_TRUE(script.empty()) << "both names were refused, then the dialog was cancelled";
    EXPECT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(dlg->GetUIDisableCount(), 0);  // the dialog gave the user interface back

    // A case model file in any letter case opens.
    const fs::path upperCase = m_home / "copy" / "M1234.ZTM";
    fs::create_directories(upperCase.parent_path());
    fs::copy_file(ModelFile(), upperCase);
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg&) { return std::vector<std::string>{upperCase.string()}; });
    answers->Push(IDNO);
    dlg->Cases().OnOpenFile();
    EXPECT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_EQ(dlg->GetCaseTitle(), "M1234.ZTM");
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
}

// "打开本地文件" reads the chosen case on a worker behind the wait dialog,
// which offers "取消"; the window goes on answering meanwhile. A cancelled
// or failed read leaves the open case, its title and its autosave as they
// were; a read that completes replaces the case and shows it.
TEST_F(CaseCommands, OpenFileReadsOnAWorkerAndACancelOrAFailureKeepsTheOpenCase)
{
    ASSERT_TRUE(OpenNewCase());
    ASSERT_TRUE(dlg->Cases().SaveCase());
    Model().GetPatientInfo().SetName("王五");  // work not yet saved, in the autosave
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    ASSERT_TRUE(fs::exists(AutoSaveFile()));
    const CaseSummary open = Summarise(Model());

    // Another case, in a phase folder of its own.
    const fs::path other = m_home / "cases" / "5678" / "Data1" / "m5678.ztm";
    fs::create_directories(other.parent_path());
    {
        ZtModel model;
        jawgen::CaseOptions o;
        o.jaw.triangles = 6000;
        jawgen::BuildCase(model, o);
        model.GetPatientInfo().SetPatientNum("5678");
        ZtReadWriteFile writer(&model);
        ASSERT_TRUE(writer.WriteZTM(other)) << writer.GetError();
    }
    const fs::path damaged = m_home / "damaged" / "m9.ztm";
    fs::create_directories(damaged.parent_path());
    {
        std::string bytes = ztfile::ReadWholeFile(other).value_or("");
        ASSERT_GT(bytes.size(), 1000u);
        bytes[bytes.size() / 2] ^= 0x5A;
        ASSERT_TRUE(ztfile::WriteFileAtomically(damaged, bytes));
    }
    std::string chosen;
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg&) { return std::vector<std::string>{chosen}; });
    int dialogs = 0;
    bool cancel = false, answeredMeanwhile = false;
    CaseSession::SetWaitDialogHookForTest([&](ZtWait& wait) {
        ++dialogs;
        EXPECT_TRUE(wait.IsCancelShown());
        // Runs only while the dialog stands: the window's events go on.
        QTimer::singleShot(0, &wait, [&answeredMeanwhile] { answeredMeanwhile = true; });
        if (!cancel) return;
        // The dialog's own button, before its worker reads the first block.
        for (QAbstractButton* b : wait.findChildren<QAbstractButton*>())
            if (b->text() == QStringLiteral("取消")) b->click();
    });

    // Cancelled: nothing of the open case changes, and nothing is said but
    // the question whether to save it first (no).
    chosen = other.string();
    cancel = true;
    answers->Clear();
    answers->Push(IDNO);
    Send(WM_COMMAND, 1021);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Summarise(Model()), open);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(dlg->GetCaseTitle(), "m1234.ztm");
    EXPECT_TRUE(fs::exists(AutoSaveFile()));
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{kAskSaveChanges});

    // Damaged: the error, and the open case as it was.
    chosen = damaged.string();
    cancel = false;
    answers->Push(IDNO);
    Send(WM_COMMAND, 1021);
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(HasTextStarting(answers->Texts(), kMsgZtmLoadFailed));
    EXPECT_EQ(Summarise(Model()), open);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(dlg->GetCaseTitle(), "m1234.ztm");
    EXPECT_TRUE(fs::exists(AutoSaveFile()));

    // Read whole: the other case is shown in place of the open one, whose
    // autosave goes with it.
    chosen = other.string();
    answeredMeanwhile = false;
    answers->Push(IDNO);
    Send(WM_COMMAND, 1021);
    CaseSession::SetWaitDialogHookForTest(nullptr);
    EXPECT_EQ(dialogs, 3);
    EXPECT_TRUE(answeredMeanwhile) << "the window answered while the file was read";
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(dlg->GetCaseTitle(), "m5678.ztm");
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "5678");
    ASSERT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_FALSE(Model().GetTeeth().empty());
    EXPECT_NE(Summarise(Model()), open);
    EXPECT_FALSE(fs::exists(AutoSaveFile()));
    EXPECT_FALSE(dlg->Cases().IsCaseModified()) << "a case just opened asks nothing when closed";
}

TEST_F(CaseCommands, ClosingAfterAFailedSaveKeepsTheCaseAndItsAutoSave)
{
    ASSERT_TRUE(OpenNewCase());
    Model().GetPatientInfo().SetName("王五");  // work to save
    dlg->Cases().Files().State().casePath = m_home / "no-such-folder" / "m1234.ztm";
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    ASSERT_TRUE(fs::exists(AutoSaveFile()));
    answers->Clear();
    answers->Push(IDYES);  // save: fails
    EXPECT_FALSE(dlg->Cases().QueryCloseCase());
    EXPECT_TRUE(fs::exists(AutoSaveFile()));
    EXPECT_EQ(answers->Texts().back().rfind(kMsgSaveFailed, 0), 0u);
    answers->Push(IDYES);
    EXPECT_EQ(dlg->Cases().CloseCase(), 0);
    EXPECT_TRUE(fs::exists(AutoSaveFile()));

    answers->Push(IDCANCEL);
    EXPECT_EQ(dlg->Cases().CloseCase(), 2);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());

    answers->Push(IDNO);  // leave without saving
    EXPECT_TRUE(dlg->Cases().QueryCloseCase());
    EXPECT_FALSE(fs::exists(AutoSaveFile()));
}

TEST_F(CaseCommands, CloseCaseAfterASaveRemovesTheAutoSaveAndShowsTheWelcomeScreen)
{
    ASSERT_TRUE(OpenNewCase());
    Model().GetPatientInfo().SetName("王五");  // work to save
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    answers->Clear();
    answers->Push(IDYES);
    EXPECT_EQ(dlg->Cases().CloseCase(), 1);
    EXPECT_TRUE(fs::exists(ModelFile()));
    EXPECT_FALSE(fs::exists(AutoSaveFile()));
    EXPECT_TRUE(Model().GetJaws().empty());
    EXPECT_FALSE(dlg->Cases().IsCaseOpen());
    EXPECT_TRUE(dlg->GetWelcomeDlg()->isVisible());
    EXPECT_EQ(dlg->GetCaseTitle(), "");
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsEnabled());
}

// A case opened from its scans, worked on and saved at the close: the recent
// list reopens what was saved (the model file with its references and the
// recycled jaw), not the scans; closing it again unchanged asks nothing and
// leaves the file as it was.
TEST_F(CaseCommands, ACaseSavedAtTheCloseReopensFromTheRecentListWithItsWork)
{
    ASSERT_TRUE(OpenNewCase());
    ASSERT_TRUE(Model().SetEntityDelTag(Model().GetJaw(false)->GetID(), true));
    auto missing = std::make_unique<ZtToothRef>(ZtFDI(18), Model().GetJaw(true));
    missing->SetToothKind(TOOTH_KIND_MISSING);
    Model().GetReferences().Add(std::move(missing));
    answers->Clear();
    answers->Push(IDYES);  // save the changes
    ASSERT_EQ(dlg->Cases().CloseCase(), 1);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{kAskSaveChanges});
    ASSERT_TRUE(fs::exists(ModelFile()));
    const std::string saved = ztfile::ReadWholeFile(ModelFile()).value_or("");
    EXPECT_EQ(ZtSystemOption::GetInstance().GetRecentFile(0), "2" + phase.string());
    EXPECT_EQ(ZtSystemOption::GetInstance().GetAvailableRecordNum(), 1);  // the scans' entry went

    answers->Clear();
    ASSERT_EQ(Send(WM_OPEN_RECENT_FILE, 0), 1);
    EXPECT_EQ(dlg->Cases().Files().State().loadMode, LOAD_MODEL_FILE);
    ASSERT_NE(Model().GetJaw(false), nullptr);
    EXPECT_TRUE(Model().GetJaw(false)->IsDeleted());
    const auto refs = Model().GetReferences().GetAll();
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs.begin()->second->GetToothKind(), TOOTH_KIND_MISSING);
    EXPECT_FALSE(dlg->Cases().IsCaseModified());
    answers->Clear();
    EXPECT_EQ(dlg->Cases().CloseCase(), 1);
    EXPECT_FALSE(HasText(answers->Texts(), kAskSaveChanges));
    EXPECT_EQ(ztfile::ReadWholeFile(ModelFile()).value_or(""), saved);
}

// What counts as unsaved work: every change the case file keeps; turning the
// view and a save do not, and undoing a change back to the saved case does
// not either.
struct ChangeRow
{
    const char* name;
    std::function<void(ZtModel&)> change;
    bool asks;
};

class CaseChanges : public CaseCommands, public ::testing::WithParamInterface<ChangeRow>
{
};

TEST_P(CaseChanges, AskToSaveOnlyWhenTheCaseChanged)
{
    ASSERT_TRUE(OpenNewCase());
    EXPECT_FALSE(dlg->Cases().IsCaseModified());
    GetParam().change(Model());
    answers->Clear();
    answers->Push(IDCANCEL);
    const int closed = dlg->Cases().CloseCase();
    EXPECT_EQ(answers->Texts().size(), GetParam().asks ? 1u : 0u);
    EXPECT_EQ(closed, GetParam().asks ? 2 : 1);
    EXPECT_EQ(dlg->Cases().IsCaseOpen(), GetParam().asks);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CaseChanges,
    ::testing::Values(
        ChangeRow{"Nothing", [](ZtModel&) {}, false},
        ChangeRow{"PatientName", [](ZtModel& m) { m.GetPatientInfo().SetName("王五"); }, true},
        ChangeRow{"JawToRecycleBin", [](ZtModel& m) { m.SetEntityDelTag(m.GetJaw(false)->GetID(), true); }, true},
        ChangeRow{"VertexMoved",
                  [](ZtModel& m) {
                      ZtJaw* j = m.GetJaw(true);
                      j->SetVertex(0, j->GetPos(0) + ZtVector(0, 0, 0.01));
                  },
                  true},
        ChangeRow{"FaceToToothIndex", [](ZtModel& m) { m.GetJaw(true)->GetFace2ToothIndex()[0] = 11; }, true},
        ChangeRow{"ViewTurned",
                  [](ZtModel& m) {
                      ZtXForm x;
                      x.SetScale(2.0);
                      m.SetViewForm(x);
                  },
                  false},
        ChangeRow{"VertexMovedAndBack",
                  [](ZtModel& m) {
                      ZtJaw* j = m.GetJaw(true);
                      const ZtPoint p = j->GetPos(0);
                      j->SetVertex(0, p + ZtVector(0, 0, 0.01));
                      j->SetVertex(0, p);
                  },
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaseCommands, ASaveLeavesNothingToAskAndTheNextChangeAsksAgain)
{
    ASSERT_TRUE(OpenNewCase());
    Model().GetPatientInfo().SetName("王五");
    EXPECT_TRUE(dlg->Cases().IsCaseModified());
    ASSERT_TRUE(dlg->Cases().SaveCase());
    EXPECT_FALSE(dlg->Cases().IsCaseModified());
    answers->Clear();
    EXPECT_TRUE(dlg->Cases().QueryCloseCase());  // closing the program asks nothing
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{});
    Model().GetPatientInfo().SetName("赵六");
    answers->Push(IDCANCEL);
    EXPECT_FALSE(dlg->Cases().QueryCloseCase());
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{kAskSaveChanges});
}

// Every save says how it went in the status line over the view: where the
// case was written, that the write failed, or that nothing was written.
TEST_F(CaseCommands, ASaveSaysHowItWentInTheStatusLine)
{
    ASSERT_TRUE(OpenNewCase());
    EXPECT_EQ(dlg->Notices().GetStatusLineText(), QString());
    ASSERT_TRUE(dlg->Cases().SaveCase());
    const QString saved = dlg->Notices().GetStatusLineText();
    EXPECT_TRUE(saved.startsWith(QString::fromUtf8(kMsgSaved))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QString::fromStdString(ModelFile().string()))) << saved.toStdString();

    dlg->Cases().Files().State().casePath = m_home / "no-such-folder" / "m1234.ztm";
    answers->Clear();
    EXPECT_FALSE(dlg->Cases().SaveCase());
    EXPECT_EQ(dlg->Notices().GetStatusLineText(), QString::fromUtf8(kMsgSaveFailed));

    // No record, and none given in the patient dialog the save opens: nothing is written.
    Model().GetPatientInfo().SetPatientNum("");
    bool asked = false;
    WhenModal<PatientInfoPage>([&](PatientInfoPage* p) {
        asked = p->IsNewRecord();
        p->OnClose();
    });
    EXPECT_FALSE(dlg->Cases().SaveCase());
    EXPECT_TRUE(asked);
    EXPECT_EQ(dlg->Notices().GetStatusLineText(), QString::fromUtf8(kMsgNotSaved));
}

// "保存" takes the case in memory and writes the file on a worker behind the
// wait dialog: nothing is on disk yet when the dialog comes, the file reads
// back as the case after, and a change made since the save is told again.
TEST_F(CaseCommands, ASaveWritesTheCaseBehindTheWaitDialog)
{
    ASSERT_TRUE(OpenNewCase());
    ASSERT_FALSE(fs::exists(ModelFile()));
    int dialogs = 0;
    bool writtenBeforeTheDialog = false;
    CaseSession::SetWaitDialogHookForTest([&](ZtWait&) {
        ++dialogs;
        writtenBeforeTheDialog = writtenBeforeTheDialog || fs::exists(ModelFile());
    });
    const bool saved = dlg->Cases().SaveCase();
    CaseSession::SetWaitDialogHookForTest(nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(writtenBeforeTheDialog);
    ZtModel read;
    ZtReadWriteFile reader(&read);
    ASSERT_TRUE(reader.ReadZTM(ModelFile())) << reader.GetError();
    EXPECT_EQ(Summarise(read), Summarise(Model()));
    EXPECT_FALSE(dlg->Cases().IsCaseModified());
    Model().GetJaw(true)->SetVertex(0, Model().GetJaw(true)->GetPos(0) + ZtVector(0.5, 0, 0));
    EXPECT_TRUE(dlg->Cases().IsCaseModified());
}

TEST_F(CaseCommands, PanoramicPhotoOfTheOpenCase)
{
    ASSERT_TRUE(OpenNewCase());
    answers->Clear();
    Send(WM_COMMAND, 32943);
    EXPECT_TRUE(HasText(answers->Texts(), "文件异常，曲面断层片导入失败"));
    EXPECT_FALSE(dlg->GetImageViewDlg()->isVisible());
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::gray);
    ASSERT_TRUE(photo.save(QString::fromStdString((phase / "Panoramic.jpg").string()), "JPG"));
    answers->Clear();
    Send(WM_COMMAND, 32943);
    EXPECT_TRUE(answers->Texts().empty());
    EXPECT_TRUE(dlg->GetImageViewDlg()->isVisible());
}

// ---------------------------------------------------------------- importing scans

class ImportCommand : public CaseCommands
{
protected:
    void Choose(const std::string& upper, const std::string& lower)
    {
        CFileImportDlg::SetRunnerForTest([this, upper, lower](CFileImportDlg& d) {
            mode = d.GetMode();
            d.GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_UPPER_PATH)->setText(QString::fromStdString(upper));
            d.GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_LOWER_PATH)->setText(QString::fromStdString(lower));
            d.OnImport();
            return d.Result() == IDOK ? IDOK : IDCANCEL;
        });
    }
    int mode = -1;
};

TEST_F(ImportCommand, OneFileForBothJawsIsRefusedBeforeAnythingIsRead)
{
    GenerateScans(phase);
    Choose((phase / "u.stl").string(), (phase / "u.stl").string());
    dlg->Cases().ImportStl();
    EXPECT_EQ(mode, JAW_IMPORT_ANY);
    EXPECT_TRUE(HasText(answers->Texts(), kMsgJawAlreadyImported));
    EXPECT_TRUE(Model().GetJaws().empty());
    EXPECT_FALSE(dlg->Cases().IsCaseOpen());
}

// A path typed into the dialog's field is checked as the file dialog checks
// a chosen one: an STL file that exists; the dialog stays until it is.
TEST_F(ImportCommand, ATypedPathIsCheckedBeforeTheDialogCloses)
{
    GenerateScans(phase);
    const fs::path text = m_home / "notes.txt";
    ASSERT_TRUE(ztfile::WriteFileAtomically(text, "no scan"));
    const std::string missing = (m_home / "none.stl").string();
    const struct
    {
        std::string upper;
        std::string said;
    } refused[] = {{text.string(), FileNameCheckMessage(FileNameCheck::WrongType, text.string())},
                   {missing, FileNameCheckMessage(FileNameCheck::Missing, missing)}};
    for (const auto& r : refused) {
        answers->Clear();
        Choose(r.upper, "");
        dlg->Cases().ImportStl();
        EXPECT_TRUE(HasText(answers->Texts(), r.said)) << r.upper;
        EXPECT_TRUE(Model().GetJaws().empty()) << r.upper;
    }
    // Blanks typed around a good path do not matter.
    answers->Clear();
    Choose("  " + (phase / "u.stl").string() + " ", "");
    dlg->Cases().ImportStl();
    EXPECT_TRUE(answers->Texts().empty());
    ASSERT_EQ(Model().GetJaws().size(), 1u);
    EXPECT_TRUE(Model().GetJaw(true)->IsUp());
}

TEST_F(ImportCommand, ARecycledJawGoesOnlyAfterItsReplacementWasRead)
{
    GenerateScans(phase);
    Choose((phase / "u.stl").string(), "");
    dlg->Cases().ImportStl();
    ASSERT_EQ(Model().GetJaws().size(), 1u);
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    const int recycled = Model().GetJaw(true)->GetID();
    ASSERT_TRUE(Model().SetEntityDelTag(recycled, true));

    // A scan that cannot be read: the recycled jaw stays.
    const fs::path bad = m_home / "bad.stl";
    ASSERT_TRUE(ztfile::WriteFileAtomically(bad, "no scan"));
    Choose(bad.string(), "");
    dlg->Cases().ImportStl();
    ASSERT_EQ(Model().GetJaws().size(), 1u);
    EXPECT_EQ(Model().GetJaws()[0]->GetID(), recycled);

    // The file the upper jaw came from is refused for the lower jaw.
    Choose("", (phase / "u.stl").string());
    dlg->Cases().ImportStl();
    EXPECT_TRUE(HasText(answers->Texts(), kMsgJawAlreadyImported));
    ASSERT_EQ(Model().GetJaws().size(), 1u);

    // A good one: it replaces the recycled jaw; the lower file is taken too.
    const fs::path other = m_home / "cases" / "1234" / "Data4";
    GenerateScans(other);
    Choose((other / "u.stl").string(), (phase / "l.stl").string());
    dlg->Cases().ImportStl();
    ASSERT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_EQ(Model().GetEntityByID(recycled), nullptr);
    EXPECT_FALSE(Model().GetJaw(true)->IsDeleted());
    EXPECT_FALSE(Model().GetJaw(false)->IsDeleted());

    Choose("", "");
    dlg->Cases().ImportStl();
    EXPECT_TRUE(HasText(answers->Texts(), kMsgBothJawsPresent));
}

// Scans imported from a scan folder of their own: the save dialog starts in
// the case folder of the settings and proposes the record's file name, never
// the scans' folder (often shared and read-only).
TEST_F(ImportCommand, TheSaveDialogOfImportedScansStartsInTheCaseFolder)
{
    const fs::path scans = m_home / "shared scans";
    GenerateScans(scans);
    fs::create_directories(m_home / "cases");
    Choose((scans / "u.stl").string(), (scans / "l.stl").string());
    dlg->Cases().ImportStl();
    ASSERT_EQ(Model().GetJaws().size(), 2u);
    Model().GetPatientInfo().SetPatientNum("A-17");
    std::string startedIn, proposed;
    int dialogs = 0;
    const fs::path chosen = m_home / "cases" / "mA-17.ztm";
    fs::path next = chosen;
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg& d) {
        ++dialogs;
        startedIn = d.GetInitialDir();
        proposed = d.GetFileName();
        return std::vector<std::string>{next.string()};
    });
    ASSERT_TRUE(dlg->Cases().SaveCase());
    EXPECT_EQ(startedIn, (m_home / "cases").string());
    EXPECT_EQ(proposed, "mA-17.ztm");
    EXPECT_TRUE(fs::exists(chosen));
    EXPECT_FALSE(fs::exists(scans / "mA-17.ztm"));

    // A file that fails to open afterwards leaves the case with the file it
    // was saved as: the next save asks nothing.
    const fs::path damaged = m_home / "damaged.ztm";
    ASSERT_TRUE(ztfile::WriteFileAtomically(damaged, "no case"));
    next = damaged;
    Send(WM_COMMAND, 1021);
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(HasTextStarting(answers->Texts(), kMsgZtmLoadFailed));
    EXPECT_EQ(dlg->Cases().Files().State().casePath, chosen);
    ASSERT_TRUE(dlg->Cases().SaveCase());
    EXPECT_EQ(dialogs, 2) << "no save dialog";
}

// ---------------------------------------------------------------- a web case

class WebCaseCommands : public LoopbackService
{
protected:
    void SetUp() override
    {
        LoopbackService::SetUp();
        setenv("XDG_CONFIG_HOME", (temp / "home").c_str(), 1);
        ZtConfigMgr::ResetInstance();
        ZtConfigMgr::GetInstance().SetInstallPath((temp / "home").string());
        ZtSystemOption::ResetInstance();
        AutoSaveMgr::ResetInstance();
        RegisterShellResources();
        answers = std::make_shared<ZtScriptedAnswerer>(IDNO);
        SetMessageBoxAnswerer(answers);
        ServerFile("1001/patient.json", R"({"PatientName":"Li","PatientBirthday":"1985-02-03","PatientSex":1})");
        GenerateScans(serverRoot / "1001" / "Data3");
        Launch();
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, localBase.string());
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (temp / "auto").string());
    }
    // The program started by the case's web link: a new window, given the launch.
    void Launch()
    {
        dlg.reset();
        dlg = std::make_unique<CVarnelloDlg>();
        dlg->SetGraphicView(&view);
        dlg->Web().SetLaunchString(std::string("webvarnello://ID=1001&phase=Data3&picPhase=Data3&Token=") + kToken +
                             "&DesginBillNo=G&DemandBillNo=D&UserID=U&StlUrl=Data3/u.stl;Data3/l.stl"
                             "&patientname=Li");
        dlg->Create(CVarnelloDlg::IDD, nullptr);
        dlg->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        dlg.reset();
        SetMessageBoxAnswerer(nullptr);
        AutoSaveMgr::ResetInstance();
        ZtConfigMgr::ResetInstance();
        LoopbackService::TearDown();
    }

    std::shared_ptr<ZtScriptedAnswerer> answers;
    casefx::RecordingView view;
    std::unique_ptr<CVarnelloDlg> dlg;
};

TEST_F(WebCaseCommands, TheLaunchedCaseIsDownloadedOpenedAndUploaded)
{
    const fs::path stage = localBase / "1001" / "Data3";
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(stage.string(), "STL"));
    ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
    EXPECT_TRUE(fs::exists(stage / "u.stl"));
    EXPECT_TRUE(fs::exists(stage / "l.stl"));
    EXPECT_EQ(service->Requests("file").size(), 2u);
    ASSERT_EQ(Summarise(*dlg->GetModel()).jaws.size(), 2u);
    EXPECT_EQ(dlg->GetModel()->GetPatientInfo().GetName(), "Li");
    EXPECT_EQ(dlg->GetModel()->GetPatientInfo().GetBirthDay(), "1985/02/03");

    dlg->Cases().UploadInBackground();
    ASSERT_TRUE(fs::exists(stage / "m1001.ztm"));
    const auto uploads = service->Requests("upload");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].content, ztfile::ReadWholeFile(stage / "m1001.ztm").value_or(""));
    EXPECT_EQ(service->Requests("result").size(), 1u);
    EXPECT_TRUE(HasText(answers->Texts(), "上传成功!"));
}

TEST_F(WebCaseCommands, ConfirmingThePrefilledCaseSelectionDownloadsAndOpensTheLaunchedCase)
{
    CPatientSelectDlg* select = dlg->GetPatientSelectDlg();
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(select->isVisible()) << "shown at start, prefilled from the launch";
    EXPECT_EQ(select->GetCaseNumber(), "1001");
    EXPECT_EQ(select->GetStage(), "Data3");
    EXPECT_TRUE(select->IsOriginalModel()) << "scans named and no model file";
    qobject_cast<QAbstractButton*>(ZtCtrl::Find(select, IDOK))->click();
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 20000));
    const fs::path stage = localBase / "1001" / "Data3";
    EXPECT_TRUE(fs::exists(stage / "u.stl"));
    EXPECT_EQ(Summarise(*dlg->GetModel()).jaws.size(), 2u);
    EXPECT_EQ(dlg->GetModel()->GetPatientInfo().GetName(), "Li");
}

// The demo case as the run command makes it: scans, photographs and a
// patient record on the service. Confirming the case selection at start opens
// it without a single box.
TEST_F(WebCaseCommands, TheDemoCaseOpensWithoutABox)
{
    std::string error;
    ASSERT_TRUE(photogen::WritePhotos(serverRoot / "1001" / "Data3", 7, &error)) << error;
    qobject_cast<QAbstractButton*>(ZtCtrl::Find(dlg->GetPatientSelectDlg(), IDOK))->click();
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 20000));
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    const fs::path stage = localBase / "1001" / "Data3";
    for (const std::string& name : photogen::PhotoNames())
    {
        QImage photo;
        EXPECT_TRUE(photo.load(QString::fromStdString((stage / name).string()))) << name;
        EXPECT_GT(photo.width(), 0) << name;
    }
    EXPECT_TRUE(dlg->Photos().HasPanoramicPhoto());
}

// The service answers the upper scan once with its JSON error (status 200),
// then with the scan: the first launch tells why and keeps nothing of that
// answer; the second launch fetches the scan again and opens the case.
TEST_F(WebCaseCommands, AScanAnsweredWithAnErrorIsFetchedAgainAndTheSecondLaunchOpensTheCase)
{
    const fs::path stage = localBase / "1001" / "Data3";
    const std::string scan = ztfile::ReadWholeFile(serverRoot / "1001" / "Data3" / "u.stl").value_or("");
    ASSERT_FALSE(scan.empty());
    ServerFile("1001/Data3/u.stl", R"({"Code":500,"Message":"file service unavailable","Data":null})");
    qobject_cast<QAbstractButton*>(ZtCtrl::Find(dlg->GetPatientSelectDlg(), IDOK))->click();
    ASSERT_TRUE(PumpUntil([&] { return !answers->Texts().empty(); }, 20000));
    PumpUntil([&] { return dlg->GetPatientSelectDlg()->isVisible(); }, 5000);
    EXPECT_FALSE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(answers->Texts()[0].rfind("服务器发来的文件 u.stl 不是可读取的STL模型", 0), 0u) << answers->Texts()[0];
    EXPECT_FALSE(fs::exists(stage / "u.stl")) << "the error is not kept as the scan";

    // The service mended; the technician launches the case again.
    ServerFile("1001/Data3/u.stl", scan);
    answers->Clear();
    Launch();
    ASSERT_TRUE(dlg->GetPatientSelectDlg()->isVisible());
    qobject_cast<QAbstractButton*>(ZtCtrl::Find(dlg->GetPatientSelectDlg(), IDOK))->click();
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 20000));
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_EQ(ztfile::ReadWholeFile(stage / "u.stl").value_or(""), scan);
    EXPECT_EQ(Summarise(*dlg->GetModel()).jaws.size(), 2u);
}

TEST_F(WebCaseCommands, AnotherCaseIsNeitherDownloadedNorGivenTheLaunchedPatient)
{
    const fs::path other = localBase / "2002" / "Data1";
    GenerateScans(other);
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(other.string(), "STL"));
    ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
    EXPECT_TRUE(service->Requests("file").empty());
    EXPECT_EQ(dlg->GetModel()->GetPatientInfo().GetPatientNum(), "2002");
    EXPECT_EQ(dlg->GetModel()->GetPatientInfo().GetName(), "");
}

TEST_F(WebCaseCommands, AFailedSaveStopsTheUpload)
{
    const fs::path stage = localBase / "1001" / "Data3";
    ASSERT_TRUE(dlg->Cases().OpenCaseFile(stage.string(), "STL"));
    ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
    dlg->Cases().Files().State().casePath = temp / "no-such-folder" / "m1001.ztm";
    dlg->Cases().UploadInBackground();
    EXPECT_TRUE(service->Requests("upload").empty());
    EXPECT_TRUE(HasText(answers->Texts(), "上传失败"));
}

TEST_F(CaseCommands, TheCaseSelectionShownAtStartAsksBeforeReplacingAnOpenCase)
{
    ASSERT_TRUE(OpenNewCase());
    Model().GetPatientInfo().SetName("王五");  // work to save
    const fs::path other = m_home / "cases" / "5678" / "Data1";
    GenerateScans(other);
    CPatientSelectDlg* select = dlg->GetPatientSelectDlg();
    EXPECT_FALSE(select->isVisible()) << "a shown case hides it";
    select->ShowPrefilled("5678", "Data1", true);
    auto clickOk = [&] { qobject_cast<QAbstractButton*>(ZtCtrl::Find(select, IDOK))->click(); };

    answers->Clear();
    answers->Push(IDCANCEL);
    clickOk();
    EXPECT_TRUE(HasText(answers->Texts(), kAskSaveChanges));
    EXPECT_TRUE(select->isVisible()) << "cancelled: the dialog stays";
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "1234") << "cancelled: the open case stays";
    EXPECT_EQ(dlg->Cases().Files().State().phaseFolder, "Data3");

    answers->Push(IDNO);
    clickOk();
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen() && Model().GetPatientInfo().GetPatientNum() == "5678"; },
                          20000));
    EXPECT_FALSE(select->isVisible());
    EXPECT_EQ(Model().GetJaws().size(), 2u);
}

// ---------------------------------------------------------------- the exchange's wait dialog

TEST(WaitAdapter, ACompletionFromTheWorkerClosesTheDialogOnceItIsShown)
{
    ZtWaitAdapter wait(nullptr);
    std::thread worker;
    bool sawWindow = false;
    wait.DoModal(0, [&] {
        worker = std::thread([&] {
            sawWindow = WaitUntil([&] { return wait.IsWindowValid(); });
            wait.PostWaitFinished(true);
        });
    });
    worker.join();
    EXPECT_TRUE(sawWindow);
    EXPECT_TRUE(wait.Succeeded());
    EXPECT_TRUE(wait.IsGone());
    EXPECT_FALSE(wait.IsWindowValid());
}

TEST(WaitAdapter, ACompletionBeforeTheWindowClosesItAndOneAfterItHasGoneIsDropped)
{
    ZtWaitAdapter wait(nullptr);
    wait.DoModal(0, [&] { wait.PostWaitFinished(false); });
    EXPECT_TRUE(wait.IsGone());
    EXPECT_FALSE(wait.Succeeded());
    wait.PostWaitFinished(true);  // returns at once: nobody waits any more
    EXPECT_FALSE(wait.Succeeded());
}

// ---------------------------------------------------------------- "打开本地文件" as any case open

namespace {

// Answers as scripted, noting for every box whether a wait dialog still stood.
class WaitWatchingAnswerer : public ZtScriptedAnswerer
{
public:
    using ZtScriptedAnswerer::ZtScriptedAnswerer;
    int Answer(const ZtMsgBoxRequest& request) override
    {
        bool standing = false;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* wait = dynamic_cast<ZtWait*>(w); wait && wait->isVisible()) standing = true;
        waitStood.push_back(standing);
        return ZtScriptedAnswerer::Answer(request);
    }
    std::vector<bool> waitStood;
};

}  // namespace

// A case model file opened with "打开本地文件" is opened as every case is: the
// dialog starts in the case folder; what a killed save left in its folder is
// removed; its autosave is offered with the time it was written, and a
// recovered case opens with everything shown; the recent list takes it. A
// damaged file is told in the program's language, with the reason, once the
// wait dialog is gone.
TEST_F(CaseCommands, OpenFileOpensACaseModelFileAsEveryCaseOpens)
{
    ASSERT_TRUE(OpenNewCase());
    ASSERT_TRUE(dlg->Cases().SaveCase());
    // Work after the save, with the lower jaw hidden as a page hides it, in the autosave.
    Model().GetPatientInfo().SetName("王五");
    Model().GetJaw(false)->SetVisible(false);
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    const std::string autosavedAt = AutoSaveMgr::WrittenTime(AutoSaveFile());
    const std::string savedAt = AutoSaveMgr::WrittenTime(ModelFile());
    // A save killed mid-way left its temporary file beside the case.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const fs::path killedSave = phase / ztfile::TempFileName("m1234.ztm", ztfile::TempFileMark(gone), "kS1");
    ASSERT_TRUE(ztfile::WriteFileAtomically(killedSave, std::string(4096, 'x')));
    KillAndRestart();
    while (ZtSystemOption::GetInstance().GetAvailableRecordNum() > 0) ZtSystemOption::GetInstance().DeleteRecordFromHistory(0);

    auto watcher = std::make_shared<WaitWatchingAnswerer>(IDNO);
    SetMessageBoxAnswerer(watcher);
    std::string startedIn;
    fs::path chosen = ModelFile();
    CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg& d) {
        startedIn = d.GetInitialDir();
        return std::vector<std::string>{chosen.string()};
    });
    watcher->Push(IDYES);  // recover
    Send(WM_COMMAND, 1021);
    EXPECT_EQ(startedIn, (m_home / "cases").string()) << "the case folder of the settings";
    EXPECT_FALSE(fs::exists(killedSave)) << "the killed save's temporary file is removed";
    ASSERT_FALSE(watcher->Texts().empty());
    EXPECT_EQ(watcher->Texts()[0], std::string(kAskRecoverAutoSave) + "\n（自动保存于 " + autosavedAt +
                                       "）\n（病例文件保存于 " + savedAt + "）");
    ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(Model().GetPatientInfo().GetName(), "王五") << "the recovered work";
    for (ZtJaw* jaw : Model().GetJaws()) EXPECT_TRUE(jaw->IsVisible()) << "a recovered case shows its jaws";
    EXPECT_EQ(ZtSystemOption::GetInstance().GetRecentFile(0), "2" + phase.string()) << "in the recent list";

    // A damaged case model file: the reason in Chinese, after the wait dialog.
    const fs::path damaged = m_home / "elsewhere" / "m9.ztm";
    fs::create_directories(damaged.parent_path());
    std::string bytes = ztfile::ReadWholeFile(ModelFile()).value_or("");
    ASSERT_GT(bytes.size(), 1000u);
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(ztfile::WriteFileAtomically(damaged, bytes));
    chosen = damaged;
    watcher->Clear();
    watcher->waitStood.clear();
    watcher->Push(IDNO);  // no save of the open case, if asked
    Send(WM_COMMAND, 1021);
    const auto texts = watcher->Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), std::string(kMsgZtmLoadFailed) + "：文件已损坏，或不是病例文件\n" + damaged.string());
    EXPECT_FALSE(watcher->waitStood.back()) << "the box comes once the wait dialog is gone";
    EXPECT_EQ(Model().GetPatientInfo().GetName(), "王五") << "the open case stays";
    SetMessageBoxAnswerer(answers);
}
