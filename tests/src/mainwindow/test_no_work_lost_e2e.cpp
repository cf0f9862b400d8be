// No work lost, and none filed under the wrong patient, as a technician meets
// it in the real main window on an X display: a case launched from the web
// and killed during work comes back from the same link, whatever the case
// selection's tick; a cancelled case selection of the launch can be opened
// again; exports go under the case that is open; a save never waits on the
// open page.
#include <chrono>
#include <fstream>

#include <QInputMethodEvent>

#include "CDigitalEdit.h"
#include "CWelcomeDlg.h"
#include "CaseFiles.h"
#include "CaseSelection.h"
#include "DemoServiceProcess.h"
#include "DeveloperCommands.h"
#include "FileDialogRules.h"
#include "PatientInfoPage.h"
#include "TopBarRules.h"
#include "ViewResources.h"
#include "WindowNotices.h"
#include "WorkstationFixture.h"
#include "ZtButtons.h"
#include "ZtFileUtil.h"
#include "ZtReadWriteFile.h"

namespace fs = std::filesystem;

namespace {

// A page that cannot put its work into the case before a save (as the
// crown-cut page whose lines do not close): it says why, and the save goes
// on without it.
const char* const kPageCannotApply = "页面的修改无法应用";
class ApplyFailsPage : public ZtPage
{
    ZT_DECLARE_DYNCREATE(ApplyFailsPage)

public:
    UINT GetTemplateId() override { return 4101; }
    void RevertAll() override {}
    bool AboutToSave(bool forSave) override
    {
        if (!forSave) return true;
        ++refusals;
        ShowError(kPageCannotApply);
        return false;
    }
    int refusals = 0;
};
ZT_IMPLEMENT_DYNCREATE(ApplyFailsPage, ZtPage)

std::vector<std::string> FilesUnder(const fs::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

class NoWorkLost : public Workstation
{
protected:
    void TearDown() override
    {
        Workstation::TearDown();
        ::unsetenv("VARNELLO_SERVER_CONFIG");
    }

    // The demo web service program with case `id`: scans of stage Data1 and
    // a patient record, in the service's own folder.
    void ServeCase(const std::string& id)
    {
        Generate(remote / id / "Data1");
        std::string error;
        ASSERT_TRUE(ztfile::WriteFileAtomically(remote / id / "patient.json",
                                                R"({"PatientName":"网上病人","PatientBirthday":"2001-02-03","PatientSex":2})",
                                                &error))
            << error;
        const fs::path config = m_home.Path() / "ServerConfig.xml";
        ::unsetenv("VARNELLO_DEMO_TOKEN");
        service = std::make_unique<DemoServiceProcess>();
        ASSERT_TRUE(service->Start(VARNELLO_WEBSERVICE_PROGRAM,
                                   {"--root", remote.string(), "--write-config", config.string()}));
        ::setenv("VARNELLO_SERVER_CONFIG", config.c_str(), 1);
    }
    // A program start as the browser makes it, with the launch link of case
    // `id` naming its scans and no case model file: the window comes up with
    // the case selection prefilled, "原始模型" ticked. The window before it
    // goes without a word, as when the program is killed.
    void StartFromLink(const std::string& id)
    {
        dlg.reset();
        AutoSaveMgr::ResetInstance();
        dlg = std::make_unique<CVarnelloDlg>();
        dlg->Web().SetLaunchString("webvarnello://ID=" + id +
                                   "&phase=Data1&picPhase=Data1&StlUrl=Data1/u.stl;Data1/l.stl&UserID=u1"
                                   "&DesginBillNo=G&DemandBillNo=D&Token=" +
                                   service->token);
        dlg->Create(CVarnelloDlg::IDD, nullptr);
        dlg->show();
        ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
        CPatientSelectDlg* select = dlg->GetPatientSelectDlg();
        ASSERT_TRUE(PumpUntil([&] { return select->isVisible(); }, 5000)) << "the case selection, prefilled";
        ASSERT_EQ(select->GetCaseNumber(), id);
        ASSERT_TRUE(select->IsOriginalModel()) << "the link names scans and no case model file";
    }
    // "确定" of the case selection shown at start; the case opens.
    void ConfirmSelection()
    {
        Click(dlg->GetPatientSelectDlg()->GetDlgItem(IDOK));
        ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 30000));
    }
    // Asked a question that begins with `text` (the recovery question goes on with its time).
    bool Asked(const std::string& text) const
    {
        const auto all = answers->Texts();
        return std::any_of(all.begin(), all.end(), [&](const std::string& t) { return t.rfind(text, 0) == 0; });
    }
    // Scans imported into the empty window ("导入"), given the record of case
    // `number` when the caption bar's save asks for it, and saved as `file`
    // (a folder the user chose, no case folder); `beforeSave` runs between.
    void ImportScansAndSaveAs(const std::string& number, const fs::path& file,
                              const std::function<void()>& beforeSave = {})
    {
        const fs::path scans = m_home.Path() / ("scans " + number);
        Generate(scans, 3000);
        WhenModal<CFileImportDlg>([&](CFileImportDlg* d) {
            d->GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_UPPER_PATH)->setText(QString::fromStdString((scans / "u.stl").string()));
            d->GetDlgItemAs<QLineEdit>(CFileImportDlg::ID_LOWER_PATH)->setText(QString::fromStdString((scans / "l.stl").string()));
            Click(d->GetDlgItem(IDOK));
        });
        ClickCaption(captionbar::ID_IMPORT);
        ASSERT_TRUE(dlg->Cases().IsCaseOpen());
        EXPECT_FALSE(Model().HasPatientInfo()) << "imported scans are no case of the launch";
        if (beforeSave) beforeSave();
        bool recordAsked = false;
        WhenModal<PatientInfoPage>([&](PatientInfoPage* p) {
            recordAsked = true;
            auto* edit = p->GetDlgItemAs<QLineEdit>(PatientInfoPage::ID_CASE_NUMBER);
            Click(edit);
            QTest::keyClicks(edit, QString::fromStdString(number));
            QTest::mouseClick(qobject_cast<QAbstractButton*>(p->GetDlgItem(PatientInfoPage::ID_SAVE)), Qt::LeftButton);
        });
        fs::create_directories(file.parent_path());
        chosen.push_back(file.string());
        offered.clear();
        ClickCaption(captionbar::ID_SAVE);
        ASSERT_TRUE(recordAsked);
        ASSERT_TRUE(fs::exists(file));
        // The save dialog proposed the case folder (the settings' one, else the
        // user's documents), never the scans' folder, often a shared one; and
        // the record's file name.
        ASSERT_EQ(offered.size(), 1u);
        const fs::path proposed = fs::path(offered[0].first);
        EXPECT_NE(proposed, scans);
        const std::string inScans = proposed.lexically_relative(scans).generic_string();
        EXPECT_TRUE(inScans.empty() || inScans.rfind("..", 0) == 0)
            << proposed << " lies in the scans' folder " << scans;
        EXPECT_EQ(offered[0].second, "m" + number + ".ztm");
    }
    void CloseWithTheViewsButton() { Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE)); }

    fs::path remote = m_home.Path() / "remote";
    fs::path autosave = m_home.Path() / "AutoSave" / "m10001.ztm.autosave";
    std::unique_ptr<DemoServiceProcess> service;
};

// Killed in the middle of work and started again from the same link: the
// case selection comes up with "原始模型" ticked as before, and "确定" first
// offers the autosave. Accepted, the work is back and the autosave has
// become the case model file. Declined, the scans open and the autosave is
// kept aside until the case is saved.
TEST_F(NoWorkLost, AKilledWebCaseIsOfferedBackFromTheSameLinkWhateverTheTick)
{
    ASSERT_NO_FATAL_FAILURE(ServeCase("10001"));
    ASSERT_NO_FATAL_FAILURE(StartFromLink("10001"));
    ASSERT_NO_FATAL_FAILURE(ConfirmSelection());
    // Work: the lower jaw goes to the recycle bin; an autosave tick keeps it.
    ZtJaw* lower = Model().GetJaw(false);
    ASSERT_TRUE(Model().SetEntityDelTag(lower->GetID(), true));
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    ASSERT_TRUE(fs::exists(autosave));

    for (const bool recover : {false, true})
    {
        SCOPED_TRACE(recover ? "recovered" : "declined");
        ASSERT_NO_FATAL_FAILURE(StartFromLink("10001"));
        ASSERT_TRUE(fs::exists(autosave)) << "a kill leaves the autosave behind";
        Screenshot(recover ? "relaunched_selection_recover.png" : "relaunched_selection.png");
        answers->Clear();
        answers->Push(recover ? IDYES : IDNO);
        ASSERT_NO_FATAL_FAILURE(ConfirmSelection());
        EXPECT_TRUE(Asked(kAskRecoverAutoSave)) << "asked before anything is read, with the box ticked";
        ASSERT_EQ(Model().GetJaws().size(), 2u);
        const auto jaws = Model().GetJaws();
        EXPECT_EQ(std::count_if(jaws.begin(), jaws.end(), [](const ZtJaw* j) { return j->IsDeleted(); }),
                  recover ? 1 : 0)
            << "the recycled jaw comes back with the work";
        if (!recover)
        {
            // The scans opened; the work waits aside, out of the next autosave's way.
            EXPECT_FALSE(fs::exists(autosave));
            EXPECT_EQ(AutoSaveMgr::DeclinedFor(autosave.parent_path(), "10001").size(), 1u);
            // ... and it is worked again, and killed again.
            ZtJaw* again = nullptr;
            for (ZtJaw* j : Model().GetJaws())
                if (!j->IsUp()) again = j;
            ASSERT_NE(again, nullptr);
            ASSERT_TRUE(Model().SetEntityDelTag(again->GetID(), true));
            ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
            continue;
        }
        Screenshot("relaunched_recovered.png");
        EXPECT_TRUE(fs::exists(phase / "m10001.ztm")) << "the recovered case is the case model file";
        EXPECT_FALSE(fs::exists(autosave));
        EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "10001");
        // The next save of the case lets the declined autosave go.
        EXPECT_EQ(AutoSaveMgr::DeclinedFor(autosave.parent_path(), "10001").size(), 1u);
        ClickCaption(captionbar::ID_SAVE);
        EXPECT_TRUE(AutoSaveMgr::DeclinedFor(autosave.parent_path(), "10001").empty());
    }
}

// "取消" on the case selection the launch showed, then "打开": the launched
// case is offered again, and its number is found before it was ever fetched.
TEST_F(NoWorkLost, TheLaunchedCaseIsStillThereAfterItsSelectionWasCancelled)
{
    ASSERT_NO_FATAL_FAILURE(ServeCase("10001"));
    ASSERT_NO_FATAL_FAILURE(StartFromLink("10001"));
    CPatientSelectDlg* select = dlg->GetPatientSelectDlg();
    Click(select->GetDlgItem(IDCANCEL));
    ASSERT_TRUE(PumpUntil([&] { return !select->isVisible(); }, 3000));
    ASSERT_FALSE(fs::exists(phase)) << "nothing fetched yet";

    bool offered = false;
    WhenModal<CPatientSelectDlg>([&](CPatientSelectDlg* d) {
        offered = true;
        EXPECT_EQ(d->GetCaseNumber(), "10001");
        EXPECT_EQ(d->GetStage(), "Data1");
        EXPECT_TRUE(d->IsOriginalModel());
        // Looked up again by its number: found, with its stage.
        answers->Clear();
        Click(d->GetDlgItem(CPatientSelectDlg::ID_FIND));
        EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
        EXPECT_EQ(d->GetStageCount(), 1);
        EXPECT_EQ(d->GetStage(), "Data1");
        Screenshot("cancelled_launch_opened_again.png");
        Click(d->GetDlgItem(IDOK));
    });
    ClickCaption(captionbar::ID_OPEN);
    ASSERT_TRUE(offered);
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 30000));
    EXPECT_EQ(Model().GetJaws().size(), 2u);
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "10001");
    EXPECT_EQ(Model().GetPatientInfo().GetName(), "网上病人");
    EXPECT_TRUE(fs::exists(phase / "u.stl")) << "fetched from the web service";
}

// Case A (launched from the web) open and exported; closed; scans imported
// as case B, given B's record at the save and exported: B's teeth go under
// B, and nothing new under A.
TEST_F(NoWorkLost, ExportsGoUnderTheCaseThatIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(ServeCase("10001"));
    ASSERT_NO_FATAL_FAILURE(StartFromLink("10001"));
    ASSERT_NO_FATAL_FAILURE(ConfirmSelection());
    ASSERT_NO_FATAL_FAILURE(ChooseAuxCommand(ID_EXPORT_TEETH_STL));
    const fs::path underA = m_home.Path() / "ExportSTL" / "10001";
    ASSERT_TRUE(fs::exists(underA / "UpperJaw.stl"));
    const std::vector<std::string> filesOfA = FilesUnder(underA);
    const auto timeOfA = fs::last_write_time(underA / "UpperJaw.stl");

    answers->Clear();
    answers->Push(IDNO);
    CloseWithTheViewsButton();
    ASSERT_FALSE(dlg->Cases().IsCaseOpen());
    answers->Clear();

    // Case B: scans imported, exported before it was saved (it has no
    // number yet: the box says to save it first, and nothing is written),
    // then given its record at the save.
    const fs::path fileOfB = m_home.Path() / "work" / "m20001.ztm";
    ASSERT_NO_FATAL_FAILURE(ImportScansAndSaveAs("20001", fileOfB, [&] {
        answers->Clear();
        ChooseAuxCommand(ID_EXPORT_TEETH_STL);
        EXPECT_EQ(answers->Texts(), std::vector<std::string>{kMsgExportSaveFirst});
        EXPECT_EQ(FilesUnder(m_home.Path() / "ExportSTL"), std::vector<std::string>{"10001"});
        answers->Clear();
    }));
    ZtModel saved;
    ASSERT_TRUE(ZtReadWriteFile(&saved).ReadZTM(fileOfB));
    EXPECT_EQ(saved.GetPatientInfo().GetPatientNum(), "20001");
    EXPECT_NE(saved.GetPatientInfo().GetName(), "网上病人") << "B is not filed under A's patient";

    ASSERT_NO_FATAL_FAILURE(ChooseAuxCommand(ID_EXPORT_TEETH_STL));
    const fs::path underB = m_home.Path() / "ExportSTL" / "20001";
    EXPECT_TRUE(fs::exists(underB / "UpperJaw.stl"));
    EXPECT_EQ(FaceCount(underB / "UpperJaw.stl"), Model().GetJaw(true)->GetFaceCount());
    EXPECT_EQ(FilesUnder(underA), filesOfA) << "nothing new under A";
    EXPECT_EQ(fs::last_write_time(underA / "UpperJaw.stl"), timeOfA);
}

// Scans imported and saved as a case model file in a folder of the user's
// choice (no case folder), worked on and killed: reopened from the recent
// list, the autosave is offered before the next autosave could overwrite
// it, and the work comes back.
TEST_F(NoWorkLost, AKilledCaseSavedOutsideACaseFolderIsOfferedBack)
{
    const fs::path file = m_home.Path() / "work" / "m20001.ztm";
    ASSERT_NO_FATAL_FAILURE(ImportScansAndSaveAs("20001", file));
    ZtJaw* lower = Model().GetJaw(false);
    ASSERT_NE(lower, nullptr);
    ASSERT_TRUE(Model().SetEntityDelTag(lower->GetID(), true));
    ASSERT_TRUE(AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE));
    const fs::path autosaveOfB = m_home.Path() / "AutoSave" / "m20001.ztm.autosave";
    ASSERT_TRUE(fs::exists(autosaveOfB));

    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_TRUE(fs::exists(autosaveOfB)) << "a kill leaves the autosave behind";
    // "打开", its case selection cancelled: the welcome screen lists the case.
    WhenModal<CPatientSelectDlg>([&](CPatientSelectDlg* d) { Click(d->GetDlgItem(IDCANCEL)); });
    ClickCaption(captionbar::ID_OPEN);
    CWelcomeDlg* welcome = dlg->GetWelcomeDlg();
    ASSERT_TRUE(PumpUntil([&] { return welcome->isVisible(); }, 3000));
    answers->Clear();
    answers->Push(IDYES);
    QTest::mouseClick(welcome->GetLink(0), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return dlg->Cases().IsCaseOpen(); }, 30000));
    EXPECT_TRUE(Asked(kAskRecoverAutoSave));
    EXPECT_EQ(Model().GetPatientInfo().GetPatientNum(), "20001");
    const auto jaws = Model().GetJaws();
    ASSERT_EQ(jaws.size(), 2u);
    EXPECT_EQ(std::count_if(jaws.begin(), jaws.end(), [](const ZtJaw* j) { return j->IsDeleted(); }), 1)
        << "the recycled jaw comes back with the work";
    EXPECT_FALSE(fs::exists(autosaveOfB)) << "the recovered autosave is the case model file now";
    ZtModel saved;
    ASSERT_TRUE(ZtReadWriteFile(&saved).ReadZTM(file));
    const auto savedJaws = saved.GetJaws();
    EXPECT_EQ(std::count_if(savedJaws.begin(), savedJaws.end(), [](const ZtJaw* j) { return j->IsDeleted(); }), 1);
}

// A page that cannot apply its work: the caption bar's save writes the case
// as it stands and says what was left out; closing saves too, but keeps the
// case and the page open, so the page's work is not lost.
TEST_F(NoWorkLost, ASaveNeverWaitsOnThePagesApply)
{
    ASSERT_NO_FATAL_FAILURE(ChooseGeneratedCase());
    dlg->SwitchPage(ZT_RUNTIME_CLASS(ApplyFailsPage));
    auto* page = dynamic_cast<ApplyFailsPage*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr);
    const fs::path file = phase / "m10001.ztm";
    ASSERT_FALSE(fs::exists(file));

    answers->Clear();
    ClickCaption(captionbar::ID_SAVE);
    EXPECT_EQ(page->refusals, 1);
    EXPECT_TRUE(Asked(kPageCannotApply)) << "the page says what it could not apply";
    ASSERT_TRUE(fs::exists(file)) << "the case is saved as it stands";
    EXPECT_TRUE(dlg->Notices().GetStatusLineText().startsWith(QString::fromUtf8(kMsgSavedWithoutPageWork)))
        << dlg->Notices().GetStatusLineText().toStdString();
    Screenshot("saved_without_the_pages_work.png");
    ZtModel saved;
    ASSERT_TRUE(ZtReadWriteFile(&saved).ReadZTM(file));
    EXPECT_EQ(saved.GetJaws().size(), 2u);

    // Closing with a save: written again, and the case stays with its page.
    Model().GetPatientInfo().SetName("改过");
    answers->Clear();
    answers->Push(IDYES);
    CloseWithTheViewsButton();
    EXPECT_TRUE(Asked(kAskSaveChanges));
    EXPECT_TRUE(Asked(kMsgPageWorkNotSaved));
    EXPECT_TRUE(dlg->Cases().IsCaseOpen());
    EXPECT_EQ(dlg->GetCurrentPage(), page);
    ASSERT_TRUE(ZtReadWriteFile(&saved).ReadZTM(file));
    EXPECT_EQ(saved.GetPatientInfo().GetName(), "改过");
}
