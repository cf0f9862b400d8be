// The case files without a window: naming a case, a new case from its
// scans, the case model file with recovery from its autosave (checked by the
// files left on disk), saving, re-writing in the file's own version, recent
// entries and the file dialogs' rules.
#include <clocale>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "MeshFixtures.h"
#include "AutoSaveMgr.h"
#include "CaseFixtures.h"
#include "CaseScene.h"
#include "CaseFiles.h"
#include "FileDialogRules.h"
#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtProgressMgr.h"
#include "ZtCaseFileContainer.h"
#include "ZtFileVersionMgr.h"
#include "ZtReadWriteFile.h"
#include "ZtStl.h"
#include "ZtSystemOption.h"

namespace fs = std::filesystem;

namespace {

// Whether `text` is a time as people read it, "yyyy-mm-dd hh:mm:ss".
bool IsShownTime(const std::string& text)
{
    return text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
           text[16] == ':';
}

// A question as the tables name it: a recovery question ends with the time
// the case model file was saved when there is one, and the first recovery
// question goes on with the time its autosave was written; both must be
// there as times.
std::string QuestionWithoutTime(std::string q)
{
    const std::string fileNote = "\n（病例文件保存于 ";
    if (const auto at = q.rfind(fileNote); at != std::string::npos && q.size() == at + fileNote.size() + 19 + 3 &&
                                           IsShownTime(q.substr(at + fileNote.size(), 19)) && q.ends_with("）"))
        q.erase(at);
    const std::string head = std::string(kAskRecoverAutoSave) + "\n（自动保存于 ";
    if (q.rfind(head, 0) != 0) return q;
    const bool whole = IsShownTime(q.substr(head.size(), 19)) && q.substr(head.size() + 19) == "）";
    return whole ? std::string(kAskRecoverAutoSave) : q;
}

class ScriptedCaseUi : public CaseFileUi
{
public:
    void ShowError(const std::string& t) override { shown.push_back("error:" + t); }
    void ShowWarn(const std::string& t) override { shown.push_back("warn:" + t); }
    void ShowInfo(const std::string& t) override { shown.push_back("info:" + t); }
    bool AskQuestion(const std::string& t) override
    {
        shown.push_back("ask:" + t);
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<fs::path> AskSavePath(const fs::path& folder, const std::string& name) override
    {
        ++saveAsked;
        proposedFolder = folder;
        proposedName = name;
        return savePath;
    }
    // The patient dialog: gives `record` its number when one is set.
    bool AskPatientRecord(ZtPatientInfo& record) override
    {
        shown.push_back("record");
        if (!recordNumber) return false;
        record.SetPatientNum(*recordNumber);
        record.SetPeriod(recordStage);
        return true;
    }

    std::optional<std::string> recordNumber;
    int recordStage = 1;
    std::vector<std::string> shown;
    std::deque<bool> answers;
    std::optional<fs::path> savePath;
    int saveAsked = 0;
    fs::path proposedFolder;
    std::string proposedName;
};

std::string Read(const fs::path& p) { return ztfile::ReadWholeFile(p).value_or("<none>"); }

void WriteText(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(ztfile::WriteFileAtomically(p, text));
}

// A case of `jaws` jaws (grids of different sizes) with a patient number.
std::unique_ptr<ZtModel> MakeCase(int jaws, const std::string& number = "1234")
{
    auto m = std::make_unique<ZtModel>();
    for (int i = 0; i < jaws; ++i)
    {
        auto* jaw = new ZtJaw;
        jaw->CopyGeometry(fixtures::Grid(3 + i));
        jaw->SetUp(i == 0);
        jaw->InitFace2ToothIndex();
        m->AddEntity(jaw);
    }
    m->GetPatientInfo().SetPatientNum(number);
    return m;
}

void WriteCase(const ZtModel& model, const fs::path& file)
{
    fs::create_directories(file.parent_path());
    ZtReadWriteFile w(const_cast<ZtModel*>(&model));
    ASSERT_TRUE(w.WriteZTM(file)) << w.GetError();
}

// An autosave of `model` from a case and phase; `damaged` cuts its last block short.
void WriteAutoSave(const ZtModel& model, const fs::path& file, const ZtAutoSaveOrigin& origin, bool damaged = false)
{
    fs::create_directories(file.parent_path());
    ZtReadWriteFile w(const_cast<ZtModel*>(&model));
    w.SetAutoSaveOrigin(origin);
    std::string body;
    int tag = -1;
    ASSERT_TRUE(w.SerializeBody(body, tag));
    if (!damaged)
    {
        ASSERT_TRUE(ZtReadWriteFile::WriteBody(file, body, tag, nullptr));
        return;
    }
    // The program never writes such a file (it reads a body back first): the
    // damaged body goes into the container as it is.
    body.resize(body.size() - 10);
    const std::string name = ZtFileVersionMgr::GetInstance().GetVersionName(ZT_FILE_CASE_MODEL, tag);
    ASSERT_TRUE(ztcase::WriteEnvelope(file, ztcase::Envelope{name, tag, body, {}}, nullptr));
}

std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    {
        std::string name = it->path().filename().string();
        const auto d = name.find(".damaged-");
        if (d != std::string::npos) name = name.substr(0, d) + ".damaged";
        // A declined recovery is named by the time its autosave was written.
        const auto k = name.find(".declined-");
        if (k != std::string::npos) name = name.substr(0, k) + ".declined-<time>";
        out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class CaseFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZtSystemOption::ResetInstance();
        ZtSystemOption::GetInstance().SetRecentFilePath(temp / "recent.list");
    }
    void TearDown() override
    {
        ZtSystemOption::ResetInstance();
    }

    TempDir temp;
    ScriptedCaseUi ui;
    CaseFiles files{ui};
};

}  // namespace

// ---------------------------------------------------------------- naming a case

struct NamingRow
{
    const char* name;
    const char* folder;
    const char* type;
    bool ok;
    int mode;
    const char* number;
    int period;
    const char* loadPath;  // mode 2: the case model file; mode 1: the phase folder
    const char* message;
};

class OpenCaseFileTable : public CaseFilesTest, public ::testing::WithParamInterface<NamingRow>
{
};

TEST_P(OpenCaseFileTable, NamesTheCase)
{
    const NamingRow& r = GetParam();
    files.State().loadMode = 7;  // untouched by a refusal
    EXPECT_EQ(files.OpenCaseFile(r.folder, r.type), r.ok);
    EXPECT_EQ(files.State().loadMode, r.ok ? r.mode : 7);
    if (r.ok)
    {
        EXPECT_EQ(files.State().patientNumber, r.number);
        EXPECT_EQ(files.State().period, r.period);
        const fs::path named = r.mode == LOAD_MODEL_FILE ? files.State().loadPath[0] : files.State().stlCaseFolder;
        EXPECT_EQ(named, fs::path(r.loadPath));
    }
    EXPECT_EQ(ui.shown, r.message ? std::vector<std::string>{std::string("error:") + r.message}
                                  : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpenCaseFileTable,
    ::testing::Values(
        NamingRow{"ZtmLowerCase", "/cases/1234/Data3", "ztm", true, 2, "1234", 3, "/cases/1234/Data3/m1234.ztm", nullptr},
        NamingRow{"ZtmTrailingSeparator", "/cases/1234/Data3/", "ZTM", true, 2, "1234", 3,
                  "/cases/1234/Data3/m1234.ztm", nullptr},
        NamingRow{"StlTwoDigitPeriod", "/cases/1234/Data12", "StL", true, 1, "1234", 12, "/cases/1234/Data12", nullptr},
        NamingRow{"ZtmTwoDigitPeriod", "/cases/1234/Data12", "ztm", true, 2, "1234", 12,
                  "/cases/1234/Data12/m1234.ztm", nullptr},
        NamingRow{"UnicodeFolders", "/病例/张三/Data2", "ZTM", true, 2, "张三", 2, "/病例/张三/Data2/m张三.ztm", nullptr},
        NamingRow{"NoParent", "Data3", "ZTM", false, 0, "", 0, "", nullptr},
        NamingRow{"RootParent", "/Data3", "STL", false, 0, "", 0, "", nullptr},
        NamingRow{"OtherType", "/cases/1234/Data3", "vx", false, 0, "", 0, "", kMsgUnknownFileFormat}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a new case from its scans

struct NewCaseRow
{
    const char* name;
    const char* phase;
    bool upper, lower;
    bool launched;
    bool ok;
    const char* message;
    int period;
};

class PrepareNewCaseTable : public CaseFilesTest, public ::testing::WithParamInterface<NewCaseRow>
{
};

TEST_P(PrepareNewCaseTable, FindsTheScansAndFillsTheRecord)
{
    const NewCaseRow& r = GetParam();
    const fs::path folder = temp / "cases" / "1234" / r.phase;
    fs::create_directories(folder);
    if (r.upper) WriteText(folder / "u.stl", "scan");
    if (r.lower) WriteText(folder / "l.stl", "scan");
    ASSERT_TRUE(files.OpenCaseFile(folder.string(), "STL"));
    LaunchCaseValues launch;
    launch.caseId = "1234";
    launch.name = "张三";
    launch.sex = "男";
    launch.birthday = "1990-05-07";
    ZtPatientInfo patient;
    CaseFileState state = files.State();
    EXPECT_EQ(files.PrepareNewCase(patient, state, r.launched ? &launch : nullptr), r.ok);
    EXPECT_EQ(patient.GetPatientNum(), "1234");
    EXPECT_EQ(patient.GetPeriod(), r.period);
    EXPECT_EQ(state.loadPath[0], folder / "u.stl");
    EXPECT_EQ(state.loadPath[1], folder / "l.stl");
    EXPECT_EQ(patient.GetName(), r.launched ? "张三" : "");
    EXPECT_EQ(patient.GetBirthDay(), r.launched ? "1990/05/07" : "");
    EXPECT_EQ(ui.shown, r.message ? std::vector<std::string>{std::string("error:") + r.message}
                                  : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PrepareNewCaseTable,
    ::testing::Values(NewCaseRow{"BothScans", "Data3", true, true, false, true, nullptr, 3},
                      NewCaseRow{"LaunchedCaseTakesThePatientData", "Data3", true, true, true, true, nullptr, 3},
                      NewCaseRow{"TwoDigitPeriodSameFolder", "Data12", true, true, false, true, nullptr, 12},
                      NewCaseRow{"LeadingZeroFolderReadAsItIs", "Data03", true, true, false, true, nullptr, 3},
                      NewCaseRow{"UpperMissing", "Data3", false, true, false, false, kMsgUpperStlMissing, 3},
                      NewCaseRow{"LowerMissing", "Data3", true, false, false, false, kMsgLowerStlMissing, 3},
                      NewCaseRow{"NoneMissingUpperFirst", "Data3", false, false, false, false, kMsgUpperStlMissing, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaseFilesTest, PrepareNewCaseIsNothingForAModelFile)
{
    ASSERT_TRUE(files.OpenCaseFile("/nowhere/1234/Data3", "ZTM"));
    ZtPatientInfo patient;
    CaseFileState state = files.State();
    EXPECT_TRUE(files.PrepareNewCase(patient, state, nullptr));
    EXPECT_TRUE(patient.GetPatientNum().empty());
}

TEST_F(CaseFilesTest, NewCaseFromScansRemembersOnlyTheUpperPathAndNamesItsModelFile)
{
    const fs::path folder = temp / "cases" / "1234" / "Data3";
    fs::create_directories(folder);
    ASSERT_TRUE(fixtures::Grid(4).SaveAsStlFile(folder / "u.stl"));
    ASSERT_TRUE(fixtures::Grid(5).SaveAsStlFile(folder / "l.stl"));
    ASSERT_TRUE(files.OpenCaseFile(folder.string(), "STL"));
    CaseLoadJob job;
    job.state = files.State();
    job.autoSaveDir = temp / "auto";
    CaseLoadResult r = files.LoadCase(job);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.model->GetJaws().size(), 2u);
    EXPECT_TRUE(r.model->GetJaw(true));
    EXPECT_TRUE(r.model->GetJaw(false));
    EXPECT_EQ(r.state.importPath[0], folder / "u.stl");
    EXPECT_TRUE(r.state.importPath[1].empty());
    EXPECT_EQ(r.state.casePath, folder / "m1234.ztm");
    EXPECT_EQ(r.state.caseTitle, "m1234.ztm");
    EXPECT_FALSE(fs::exists(folder / "m1234.ztm"));
    EXPECT_EQ(r.recentEntry, "1" + folder.string());
    EXPECT_EQ(r.referenceKey, "1234Data3");
    EXPECT_TRUE(r.fitView);
}

// A scan the reader refuses fails the load, and the user is told which file
// and why (for a coordinate no scan has: which triangle), in the program's
// language only.
TEST_F(CaseFilesTest, ARefusedScanFailsTheLoadAndSaysWhichFileAndWhy)
{
    const fs::path folder = temp / "cases" / "1234" / "Data3";
    fs::create_directories(folder);
    ZtMesh far = fixtures::Grid(5);
    far.SetVertex(far.GetFaceVtx(0)[1], ZtPoint(0, 1e31, 0));
    const struct
    {
        const char* name;
        std::function<void()> write;  // the lower scan
        const char* why;              // in the message
    } rows[] = {
        {"not a scan", [&] { WriteText(folder / "l.stl", "not a scan"); }, "该文件不是STL文件"},
        {"a vertex at 1e31 mm", [&] { ASSERT_TRUE(far.SaveAsStlFile(folder / "l.stl")); }, "（第 1 个三角形）"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(fixtures::Grid(5).SaveAsStlFile(folder / "u.stl"));
        row.write();
        ASSERT_TRUE(files.OpenCaseFile(folder.string(), "STL"));
        ui.shown.clear();
        CaseLoadJob job;
        job.state = files.State();
        EXPECT_FALSE(files.LoadCase(job).ok);
        ASSERT_EQ(ui.shown.size(), 1u);
        const std::string& said = ui.shown[0];
        EXPECT_EQ(said.rfind(std::string("error:") + kMsgStlReadFailed, 0), 0u) << said;
        EXPECT_NE(said.find((folder / "l.stl").string()), std::string::npos) << said;
        EXPECT_NE(said.find(row.why), std::string::npos) << said;
        // No English in the box: beyond the file's name, the format's name
        // and the number, no Latin letters.
        std::string text = said.substr(std::string("error:").size());
        for (const std::string& allowed : {(folder / "l.stl").string(), std::string("STL"), std::string("1e+31")})
            for (std::size_t at; (at = text.find(allowed)) != std::string::npos;) text.erase(at, allowed.size());
        EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return std::isalpha((unsigned char)c) != 0; }), 0)
            << said;
    }
}

TEST_F(CaseFilesTest, CancelStopsTheLoad)
{
    const fs::path folder = temp / "cases" / "1234" / "Data3";
    auto model = MakeCase(2);
    WriteCase(*model, folder / "m1234.ztm");
    ASSERT_TRUE(files.OpenCaseFile(folder.string(), "ZTM"));
    CaseLoadJob job;
    job.state = files.State();
    job.progressId = ZtProgressMgr::GetInstance().count();
    bool downloaded = false;
    job.download = [&] {
        downloaded = true;
        ZtProgressMgr::GetInstance().RequestCancel(job.progressId);  // the user presses cancel meanwhile
    };
    const unsigned id = job.progressId;
    CaseLoadResult r = files.LoadCase(std::move(job));
    ZtProgressMgr::GetInstance().uncount(id);
    EXPECT_TRUE(downloaded);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(ui.shown.empty());
}

// ---------------------------------------------------------------- recovery

enum class AutoSaveOnDisk
{
    None,
    Mine,
    MineDamaged,
    OtherPhase,
};

struct RecoveryRow
{
    const char* name;
    AutoSaveOnDisk autosave;
    bool modelFileGood;
    std::vector<bool> answers;  // recover?, then load the local file?
    bool ok;
    const char* loaded;  // what the loaded case is: "file" (the case model file), "autosave", "scans"
    std::vector<std::string> questions;
    std::vector<std::string> caseFolder;  // files left in the phase folder (its scans aside)
    std::vector<std::string> autoFolder;  // files left in the autosave folder
    std::string modelFileHolds;          // "case", "autosave" or "garbage"; "" for none
    const char* type = "ZTM";            // how the case is opened: its case model file, or "STL" its scans
    bool savedAfterAutoSave = false;     // the case model file was written after the autosave
    std::string backupHolds;             // what "m1234.ztm.bak.auto" holds, as modelFileHolds
};

class RecoveryMatrix : public CaseFilesTest, public ::testing::WithParamInterface<RecoveryRow>
{
};

// The case model file holds one jaw, the autosave three, the scans are two.
TEST_P(RecoveryMatrix, LeavesTheRightFiles)
{
    const RecoveryRow& r = GetParam();
    const bool scans = std::string(r.type) == "STL";
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    const fs::path modelFile = phase / "m1234.ztm";
    const fs::path autoDir = temp / "auto";
    const fs::path autosave = autoDir / "m1234.ztm.autosave";
    fs::create_directories(autoDir);
    auto saved = MakeCase(1);
    auto unsaved = MakeCase(3);
    if (r.modelFileGood)
        WriteCase(*saved, modelFile);
    else if (!scans)
        WriteText(modelFile, "garbage");
    fs::create_directories(phase);
    if (scans)
        for (const char* name : {"u.stl", "l.stl"}) ASSERT_TRUE(ztstl::WriteBinary(phase / name, fixtures::Grid(4)));
    const std::string caseBytes = Read(modelFile);
    if (r.autosave == AutoSaveOnDisk::Mine) WriteAutoSave(*unsaved, autosave, {"1234", "Data3"});
    if (r.autosave == AutoSaveOnDisk::MineDamaged) WriteAutoSave(*unsaved, autosave, {"1234", "Data3"}, true);
    if (r.autosave == AutoSaveOnDisk::OtherPhase) WriteAutoSave(*unsaved, autosave, {"1234", "Data2"});
    const std::string autosaveBytes = Read(autosave);
    if (r.savedAfterAutoSave && fs::exists(autosave))
        fs::last_write_time(autosave, fs::last_write_time(modelFile) - std::chrono::minutes(5));

    ASSERT_TRUE(files.OpenCaseFile(phase.string(), r.type));
    for (bool a : r.answers) ui.answers.push_back(a);
    CaseLoadJob job;
    job.state = files.State();
    job.autoSaveDir = autoDir;
    CaseLoadResult result = files.LoadCase(job);

    EXPECT_EQ(result.ok, r.ok);
    if (r.ok)
    {
        const size_t jaws = result.model->GetJaws().size();
        EXPECT_STREQ(jaws == 1 ? "file" : jaws == 3 ? "autosave" : "scans", r.loaded);
        EXPECT_EQ(result.state.casePath, modelFile);
        const bool fromFile = std::string(r.loaded) != "scans";
        EXPECT_EQ(result.recentEntry, (fromFile ? "2" : "1") + phase.string());
        EXPECT_EQ(result.state.loadMode, fromFile ? LOAD_MODEL_FILE : LOAD_NEW_CASE);
        EXPECT_EQ(result.restoredFromAutoSave, std::string(r.loaded) == "autosave");
    }
    std::vector<std::string> questions;
    for (const auto& s : ui.shown)
        if (s.rfind("ask:", 0) == 0) questions.push_back(QuestionWithoutTime(s.substr(4)));
    EXPECT_EQ(questions, r.questions);
    std::vector<std::string> caseFolder = FilesIn(phase);
    std::erase_if(caseFolder, [](const std::string& f) { return f == "u.stl" || f == "l.stl"; });
    EXPECT_EQ(caseFolder, r.caseFolder);
    EXPECT_EQ(FilesIn(autoDir), r.autoFolder);
    const auto what = [&](const fs::path& file) -> std::string {
        const std::string holds = Read(file);
        return holds == "<none>"         ? ""
               : holds == caseBytes     ? (r.modelFileGood ? "case" : "garbage")
               : holds == autosaveBytes ? "autosave"
                                        : "other";
    };
    EXPECT_EQ(what(modelFile), r.modelFileHolds);
    EXPECT_EQ(what(phase / "m1234.ztm.bak.auto"), r.backupHolds);
}

namespace {
const std::string kRecover = kAskRecoverAutoSave;
const std::string kLocal = kAskLoadLocalFile;
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Matrix, RecoveryMatrix,
    ::testing::Values(
        RecoveryRow{"NoAutoSave", AutoSaveOnDisk::None, true, {}, true, "file", {}, {"m1234.ztm"}, {}, "case"},
        RecoveryRow{"NoAutoSaveBadFile", AutoSaveOnDisk::None, false, {}, false, "", {}, {"m1234.ztm"}, {}, "garbage"},
        // The file a recovery replaced stays beside it until the next save.
        RecoveryRow{"Recovered", AutoSaveOnDisk::Mine, true, {true}, true, "autosave", {kRecover},
                    {"m1234.ztm", "m1234.ztm.bak.auto"}, {}, "autosave", "ZTM", false, "case"},
        RecoveryRow{"RecoveredOverBadModelFile", AutoSaveOnDisk::Mine, false, {true}, true, "autosave", {kRecover},
                    {"m1234.ztm", "m1234.ztm.bak.auto"}, {}, "autosave", "ZTM", false, "garbage"},
        // Saved after the autosave was written (killed before the save took
        // the autosave away): the autosave would take the case back in time.
        RecoveryRow{"SavedAfterTheAutoSaveNotOffered", AutoSaveOnDisk::Mine, true, {}, true, "file", {},
                    {"m1234.ztm"}, {"m1234.ztm.autosave.declined-<time>"}, "case", "ZTM", true},
        RecoveryRow{"ScansSavedAfterTheAutoSaveNotOffered", AutoSaveOnDisk::Mine, true, {}, true, "scans", {},
                    {"m1234.ztm"}, {"m1234.ztm.autosave.declined-<time>"}, "case", "STL", true},
        RecoveryRow{"DeclinedKeepsTheAutoSaveAside", AutoSaveOnDisk::Mine, true, {false}, true, "file", {kRecover},
                    {"m1234.ztm"}, {"m1234.ztm.autosave.declined-<time>"}, "case"},
        RecoveryRow{"DeclinedBadFileKeepsAutoSave", AutoSaveOnDisk::Mine, false, {false}, false, "", {kRecover},
                    {"m1234.ztm"}, {"m1234.ztm.autosave"}, "garbage"},
        RecoveryRow{"DamagedAutoSaveLocalFile", AutoSaveOnDisk::MineDamaged, true, {true, true}, true, "file",
                    {kRecover, kLocal}, {"m1234.ztm"}, {"m1234.ztm.autosave.damaged"}, "case"},
        RecoveryRow{"DamagedAutoSaveNoLocalFile", AutoSaveOnDisk::MineDamaged, true, {true, false}, false, "",
                    {kRecover, kLocal}, {"m1234.ztm"}, {"m1234.ztm.autosave"}, "case"},
        RecoveryRow{"DamagedAutoSaveBadLocalFile", AutoSaveOnDisk::MineDamaged, false, {true, true}, false, "",
                    {kRecover, kLocal}, {"m1234.ztm"}, {"m1234.ztm.autosave"}, "garbage"},
        RecoveryRow{"OtherPhaseNotOffered", AutoSaveOnDisk::OtherPhase, true, {}, true, "file", {}, {"m1234.ztm"},
                    {"m1234.ztm.autosave.damaged"}, "case"},
        // Started again from the scans (the web link names them): the
        // autosave is offered all the same, before anything is read.
        RecoveryRow{"ScansNoAutoSave", AutoSaveOnDisk::None, false, {}, true, "scans", {}, {}, {}, "", "STL"},
        RecoveryRow{"ScansRecovered", AutoSaveOnDisk::Mine, false, {true}, true, "autosave", {kRecover},
                    {"m1234.ztm"}, {}, "autosave", "STL"},
        RecoveryRow{"ScansRecoveredOverTheSavedCase", AutoSaveOnDisk::Mine, true, {true}, true, "autosave",
                    {kRecover}, {"m1234.ztm", "m1234.ztm.bak.auto"}, {}, "autosave", "STL", false, "case"},
        RecoveryRow{"ScansDeclinedKeepsTheAutoSaveAside", AutoSaveOnDisk::Mine, false, {false}, true, "scans",
                    {kRecover}, {}, {"m1234.ztm.autosave.declined-<time>"}, "", "STL"},
        RecoveryRow{"ScansDamagedAutoSaveReadsTheScans", AutoSaveOnDisk::MineDamaged, false, {true, true}, true,
                    "scans", {kRecover, kLocal}, {}, {"m1234.ztm.autosave.damaged"}, "", "STL"},
        RecoveryRow{"ScansDamagedAutoSaveNeither", AutoSaveOnDisk::MineDamaged, false, {true, false}, false, "",
                    {kRecover, kLocal}, {}, {"m1234.ztm.autosave"}, "", "STL"}),
    [](const auto& info) { return std::string(info.param.name); });

// A declined autosave stays aside until the case is saved; the save then
// lets it go.
TEST_F(CaseFilesTest, ADeclinedAutoSaveGoesWithTheNextSave)
{
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    const fs::path autoDir = temp / "auto";
    WriteCase(*MakeCase(1), phase / "m1234.ztm");
    WriteAutoSave(*MakeCase(3), autoDir / "m1234.ztm.autosave", {"1234", "Data3"});
    WriteText(autoDir / "m1234.teethcut.autosave", "cut lines");
    ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
    ui.answers.push_back(false);
    CaseLoadJob job;
    job.state = files.State();
    job.autoSaveDir = autoDir;
    CaseLoadResult result = files.LoadCase(job);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(FilesIn(autoDir),
              (std::vector<std::string>{"m1234.teethcut.autosave.declined-<time>", "m1234.ztm.autosave.declined-<time>"}));
    files.State() = result.state;
    ZtConfigMgr::ResetInstance();
    ZtConfigMgr::GetInstance().SetStoreFile(temp / "settings.ini");
    RegisterSettingsTable();
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, autoDir.string());
    const bool saved = files.SaveCase(*result.model, ZtXForm(), {});
    ZtConfigMgr::ResetInstance();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(FilesIn(autoDir).empty());
}

// A save leaves nothing older than itself to be offered: the case's
// autosave (written before the save), the recoveries declined before and the
// file an earlier recovery replaced all go, so the next open, whenever the
// program dies after the save, reads what was saved without a question.
TEST_F(CaseFilesTest, ASaveLeavesNoAutoSaveOrBackupOlderThanItself)
{
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    const fs::path autoDir = temp / "auto";
    const fs::path modelFile = phase / "m1234.ztm";
    WriteCase(*MakeCase(1), modelFile);
    WriteAutoSave(*MakeCase(2), autoDir / "m1234.ztm.autosave", {"1234", "Data3"});
    ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
    ui.answers = {true};
    CaseLoadJob job;
    job.state = files.State();
    job.autoSaveDir = autoDir;
    CaseLoadResult recovered = files.LoadCase(job);
    ASSERT_TRUE(recovered.ok);
    ASSERT_TRUE(fs::exists(phase / "m1234.ztm.bak.auto"));
    files.State() = recovered.state;
    // The service autosaves the recovered case (three jaws by then), and an
    // older recovery was declined before.
    WriteAutoSave(*MakeCase(3), autoDir / "m1234.ztm.autosave", {"1234", "Data3"});
    WriteAutoSave(*MakeCase(3), autoDir / "m1234.ztm.autosave.declined-20260101-120000", {"1234", "Data3"});
    ZtConfigMgr::ResetInstance();
    ZtConfigMgr::GetInstance().SetStoreFile(temp / "settings.ini");
    RegisterSettingsTable();
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, autoDir.string());
    auto work = MakeCase(4);
    const bool saved = files.SaveCase(*work, ZtXForm(), {});
    ZtConfigMgr::ResetInstance();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(FilesIn(autoDir).empty());
    EXPECT_EQ(FilesIn(phase), std::vector<std::string>{"m1234.ztm"});

    // The program dies before its next autosave: the next open asks nothing
    // and reads the saved case.
    ui.shown.clear();
    files.State() = CaseFileState();
    ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
    job.state = files.State();
    const CaseLoadResult reopened = files.LoadCase(job);
    ASSERT_TRUE(reopened.ok);
    EXPECT_EQ(reopened.model->GetJaws().size(), 4u);
    EXPECT_TRUE(ui.shown.empty()) << ::testing::PrintToString(ui.shown);
}

// Every declined recovery is kept, named by its time, none over another:
// decline A, autosave B, decline B, and A is still there. The next open
// offers them again, the newest first, each with its time; the one taken
// becomes the case (its cut lines its cut-line autosave), the others stay
// until the case is saved.
TEST_F(CaseFilesTest, EveryDeclinedRecoveryIsKeptAndOfferedAgainNewestFirst)
{
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    const fs::path autoDir = temp / "auto";
    const fs::path modelFile = phase / "m1234.ztm";
    const fs::path live = autoDir / "m1234.ztm.autosave", liveCut = autoDir / "m1234.teethcut.autosave";
    const auto open = [&](std::deque<bool> answers) {
        ui.shown.clear();
        ui.answers = std::move(answers);
        files.State() = CaseFileState();
        EXPECT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
        CaseLoadJob job;
        job.state = files.State();
        job.autoSaveDir = autoDir;
        return files.LoadCase(job);
    };
    const auto asked = [&] {
        std::vector<std::string> q;
        for (const auto& s : ui.shown)
            if (s.rfind("ask:", 0) == 0) q.push_back(QuestionWithoutTime(s.substr(4)));
        return q;
    };
    const auto declinedAt = [](const std::string& time) {
        char q[512];
        std::snprintf(q, sizeof q, kAskRecoverDeclined, time.c_str());
        return std::string(q);
    };
    // A (2 jaws, written an hour ago), declined.
    const auto writeAutoSave = [&](int jaws, const char* cutLines, int minutesAgo) {
        WriteAutoSave(*MakeCase(jaws), live, {"1234", "Data3"});
        WriteText(liveCut, cutLines);
        const auto when = fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo);
        fs::last_write_time(live, when);
        fs::last_write_time(liveCut, when);
    };
    // The case was saved two hours ago, before any of the autosaves.
    const auto savedAt = fs::file_time_type::clock::now() - std::chrono::minutes(120);
    WriteCase(*MakeCase(1), modelFile);
    fs::last_write_time(modelFile, savedAt);
    writeAutoSave(2, "cut lines of A", 60);
    ASSERT_TRUE(open({false}).ok);
    EXPECT_EQ(asked(), std::vector<std::string>{kAskRecoverAutoSave});
    ASSERT_EQ(AutoSaveMgr::DeclinedFor(autoDir, "1234").size(), 1u);
    const std::string timeA = AutoSaveMgr::DeclinedFor(autoDir, "1234")[0].time;
    ASSERT_EQ(timeA.size(), 19u) << timeA;
    // The recovery question told when the work it offers was written, and
    // when the case model file was saved.
    EXPECT_NE(std::find(ui.shown.begin(), ui.shown.end(),
                        std::string("ask:") + kAskRecoverAutoSave + "\n（自动保存于 " + timeA + "）\n（病例文件保存于 " +
                            AutoSaveMgr::WrittenTime(modelFile) + "）"),
              ui.shown.end());
    // B (3 jaws, half an hour ago), declined as well: A is offered after it and kept.
    writeAutoSave(3, "cut lines of B", 30);
    CaseLoadResult r = open({false, false});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.model->GetJaws().size(), 1u) << "the case model file";
    EXPECT_EQ(asked(), (std::vector<std::string>{kAskRecoverAutoSave, declinedAt(timeA)}));
    const std::vector<AutoSaveMgr::Declined> kept = AutoSaveMgr::DeclinedFor(autoDir, "1234");
    ASSERT_EQ(kept.size(), 2u) << "A is kept beside B";
    const std::string timeB = kept[0].time;
    EXPECT_EQ(kept[1].time, timeA);
    EXPECT_GT(timeB, timeA) << "the newest first";
    EXPECT_FALSE(fs::exists(live));

    const struct
    {
        const char* name;
        std::deque<bool> answers;
        size_t jaws;         // of the case opened
        const char* cutLines;  // the cut-line autosave then, "" for none
        size_t keptAfter;    // declined recoveries left
    } rows[] = {
        {"both declined again", {false, false}, 1, "", 2},
        {"B taken", {true}, 3, "cut lines of B", 1},
        {"B declined, A taken", {false, true}, 2, "cut lines of A", 1},
    };
    const std::string caseBytes = Read(modelFile);
    const fs::path stash = temp / "stash";
    fs::create_directories(stash);
    for (const auto& entry : fs::directory_iterator(autoDir)) fs::copy_file(entry.path(), stash / entry.path().filename());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(autoDir);
        fs::create_directories(autoDir);
        for (const auto& entry : fs::directory_iterator(stash)) fs::copy_file(entry.path(), autoDir / entry.path().filename());
        WriteText(modelFile, caseBytes);
        fs::last_write_time(modelFile, savedAt);
        r = open(row.answers);
        ASSERT_TRUE(r.ok);
        std::vector<std::string> expected = {declinedAt(timeB)};
        if (row.answers.size() > 1) expected.push_back(declinedAt(timeA));
        EXPECT_EQ(asked(), expected);
        EXPECT_EQ(r.model->GetJaws().size(), row.jaws);
        EXPECT_EQ(r.restoredFromAutoSave, row.jaws != 1);
        if (row.jaws != 1) {
            ZtModel onDisk;
            ZtReadWriteFile reader(&onDisk);
            ASSERT_TRUE(reader.ReadZTM(modelFile)) << reader.GetError();
            EXPECT_EQ(onDisk.GetJaws().size(), row.jaws) << "the taken recovery is the case model file now";
        }
        EXPECT_EQ(Read(liveCut), *row.cutLines ? std::string(row.cutLines) : std::string("<none>"));
        EXPECT_EQ(AutoSaveMgr::DeclinedFor(autoDir, "1234").size(), row.keptAfter);
    }
}

TEST_F(CaseFilesTest, AnUnreadableCaseModelFileIsLoggedAsAnErrorAtItsFixedLocation)
{
    const fs::path file = temp / "cases" / "1234" / "Data3" / "m1234.ztm";
    WriteText(file, "garbage");
    // The log lines of the kits' logger, as level and text, in a file of their own.
    LogCapture log(ztlog::Kits(), temp / "kits.log", "%p|%m%n");
    ZtModel model;
    CaseLoadResult out;
    // The log takes its text in the program's own encoding.
    const std::string oldLocale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    const bool read = files.LoadZTMFile(model, file, 0, out);
    std::setlocale(LC_ALL, oldLocale.c_str());
    const std::string logged = log.Stop();

    EXPECT_FALSE(read);
    // The user is told why in the program's language, and which file.
    EXPECT_EQ(ui.shown, std::vector<std::string>{std::string("error:") + kMsgZtmLoadFailed +
                                                 "：文件已损坏，或不是病例文件\n" + file.string()});
    EXPECT_EQ(logged, "ERROR|CVarnelloDlg::LoadZTMFile(1514) 打开ZTM文件失败！" + file.string() + "\n");
}

// Why a case model file was not read, in the program's language.
TEST(ZtmLoadFailure, TellsWhyInTheProgramsLanguage)
{
    TempDir dir;
    const fs::path damaged = dir / "m1.ztm";
    WriteText(damaged, "garbage");
    const std::string head = std::string(kMsgZtmLoadFailed) + "：";
    EXPECT_EQ(ZtmLoadFailureText(dir / "gone.ztm", "cannot open"), head + "文件不存在\n" + (dir / "gone.ztm").string());
    EXPECT_EQ(ZtmLoadFailureText(damaged, "the case model file has an unknown version (999)"),
              head + "文件的版本不受支持（可能由更新版本的程序保存）\n" + damaged.string());
    EXPECT_EQ(ZtmLoadFailureText(damaged, "the case model file was shortened on disk while it was read"),
              head + "读取时文件在磁盘上被截短\n" + damaged.string());
    for (const char* damage : {"a jaw is damaged", "not a case model file (no version line)",
                               "the version line of the case model file is damaged"})
        EXPECT_EQ(ZtmLoadFailureText(damaged, damage), head + "文件已损坏，或不是病例文件\n" + damaged.string()) << damage;
}

TEST_F(CaseFilesTest, AStaleBackupIsReplacedByARecovery)
{
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    auto saved = MakeCase(1);
    auto unsaved = MakeCase(2);
    WriteCase(*saved, phase / "m1234.ztm");
    const std::string savedBytes = Read(phase / "m1234.ztm");
    WriteText(phase / "m1234.ztm.bak.auto", "left over");
    WriteAutoSave(*unsaved, temp / "auto" / "m1234.ztm.autosave", {"1234", "Data3"});
    ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
    ui.answers = {true};
    CaseLoadJob job;
    job.state = files.State();
    job.autoSaveDir = temp / "auto";
    ASSERT_TRUE(files.LoadCase(job).ok);
    // The backup now holds the case model file the recovery replaced.
    EXPECT_EQ(FilesIn(phase), (std::vector<std::string>{"m1234.ztm", "m1234.ztm.bak.auto"}));
    EXPECT_EQ(Read(phase / "m1234.ztm.bak.auto"), savedBytes);
}

// A crash between the two moves of a recovery left the case model file only
// as its backup (and the autosave in place). Declining the recovery then
// still opens the case: the backup is put back first.
TEST_F(CaseFilesTest, RecoveryCutOffBetweenItsMovesLeavesACaseThatOpens)
{
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    auto saved = MakeCase(1);
    auto unsaved = MakeCase(2);
    WriteCase(*saved, phase / "m1234.ztm.bak.auto");
    const std::string caseBytes = Read(phase / "m1234.ztm.bak.auto");
    WriteAutoSave(*unsaved, temp / "auto" / "m1234.ztm.autosave", {"1234", "Data3"});
    for (bool recover : {false, true})
    {
        SCOPED_TRACE(recover);
        if (recover)
        {
            fs::rename(phase / "m1234.ztm", phase / "m1234.ztm.bak.auto");
            WriteAutoSave(*unsaved, temp / "auto" / "m1234.ztm.autosave", {"1234", "Data3"});
        }
        ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
        ui.answers = {recover};
        CaseLoadJob job;
        job.state = files.State();
        job.autoSaveDir = temp / "auto";
        const CaseLoadResult r = files.LoadCase(job);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(int(r.model->GetJaws().size()), recover ? 2 : 1);
        const std::vector<std::string> left = recover ? std::vector<std::string>{"m1234.ztm", "m1234.ztm.bak.auto"}
                                                      : std::vector<std::string>{"m1234.ztm"};
        EXPECT_EQ(FilesIn(phase), left);
        EXPECT_EQ(Read(phase / (recover ? "m1234.ztm.bak.auto" : "m1234.ztm")), caseBytes);
    }
}

// Opening a case removes what killed saves left in its folder and in the
// autosave folder: temporary files whose writer is gone, and the case's
// half-done autosave. Files of a running writer and other files stay.
TEST_F(CaseFilesTest, OpeningACaseRemovesStaleTemporaryFiles)
{
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    const fs::path autoDir = temp / "auto";
    auto saved = MakeCase(1);
    WriteCase(*saved, phase / "m1234.ztm");
    // A process that has ended: a child that exits at once.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string deadTmp = ztfile::TempFileName("m1234.ztm", ztfile::TempFileMark(gone), "Ab1");
    const std::string liveTmp = ztfile::TempFileName("m1234.ztm", ztfile::TempFileMark(1), "Xy3");  // process 1 always runs
    // Written plainly: an atomic write would already clean the folder.
    fs::create_directories(autoDir);
    const auto plain = [](const fs::path& p, const char* text) { std::ofstream(p) << text; };
    plain(phase / deadTmp, "half a case");
    plain(phase / liveTmp, "someone's save");
    plain(phase / "notes.tmp-keep", "not ours");
    plain(autoDir / ztfile::TempFileName("m1234.ztm.autosave.tmp", ztfile::TempFileMark(gone), "Qw5"), "half");
    plain(autoDir / "m1234.ztm.autosave.tmp", "an autosave cut off before its rename");
    ASSERT_EQ(FilesIn(phase).size(), 4u);
    ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
    CaseLoadJob job;
    job.state = files.State();
    job.autoSaveDir = autoDir;
    ASSERT_TRUE(files.LoadCase(job).ok);
    EXPECT_EQ(FilesIn(phase), (std::vector<std::string>{"m1234.ztm", liveTmp, "notes.tmp-keep"}));
    EXPECT_TRUE(FilesIn(autoDir).empty());
}

TEST_F(CaseFilesTest, ModelFileLoadKeepsSideFileAndPhotosBesideIt)
{
    // A folder with a dot in its name still finds the side file beside the case model file.
    const fs::path phase = temp / "john.doe" / "1234" / "Data3";
    auto saved = MakeCase(1);
    WriteCase(*saved, phase / "m1234.ztm");
    for (int slot = 0; slot < ZT_PHOTO_COUNT; ++slot) WriteText(phase / ZtPatientInfo::PhotoFileName(slot), "jpeg");
    ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
    CaseLoadJob job;
    job.state = files.State();
    CaseLoadResult r = files.LoadCase(job);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.model->GetPatientInfo().GetPeriod(), 3);
    EXPECT_EQ(r.model->GetPatientInfo().GetPhoto(ZT_PHOTO_PANORAMIC).path, (phase / "Panoramic.jpg").string());
    EXPECT_TRUE(ui.shown.empty());
}

// A case without photographs (or without some) opens without a box, and the
// log names those it has not; a photograph that is there but cannot be read
// is a failure, and the box names its file. The case opens either way.
TEST_F(CaseFilesTest, ACaseWithoutPhotographsOpensSilentlyAndAnUnreadableOneIsNamed)
{
    const struct
    {
        const char* name;
        std::vector<const char*> present;  // written as photographs
        const char* unreadable;            // a file that is there but empty
        std::vector<int> loaded;           // slots read
        const char* logged;                // in the log line, "" for none
    } rows[] = {
        {"none", {}, nullptr, {}, "Anterior.jpg, Left.jpg, Right.jpg, Panoramic.jpg, Cephalometric.jpg"},
        {"some", {"Anterior.jpg", "Panoramic.jpg"}, nullptr, {ZT_PHOTO_FRONT, ZT_PHOTO_PANORAMIC},
         "Left.jpg, Right.jpg, Cephalometric.jpg"},
        {"all", {"Anterior.jpg", "Left.jpg", "Right.jpg", "Panoramic.jpg", "Cephalometric.jpg"}, nullptr,
         {ZT_PHOTO_FRONT, ZT_PHOTO_LEFT, ZT_PHOTO_RIGHT, ZT_PHOTO_PANORAMIC, ZT_PHOTO_CEPHALOMETRIC}, ""},
        {"one unreadable", {"Anterior.jpg"}, "Left.jpg", {ZT_PHOTO_FRONT}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path phase = temp / row.name / "1234" / "Data3";
        WriteCase(*MakeCase(1), phase / "m1234.ztm");
        for (const char* p : row.present) WriteText(phase / p, "jpeg");
        if (row.unreadable) {
            std::ofstream(phase / row.unreadable).flush();  // there, but nothing to read
        }
        LogCapture log(ztlog::Morvik(), temp / (std::string(row.name) + ".log"), "%p|%m%n");
        ui.shown.clear();
        files.State() = CaseFileState();
        ASSERT_TRUE(files.OpenCaseFile(phase.string(), "ZTM"));
        CaseLoadJob job;
        job.state = files.State();
        const CaseLoadResult r = files.LoadCase(job);
        const std::string logged = log.Stop();
        EXPECT_TRUE(r.ok);
        if (row.unreadable)
            EXPECT_EQ(ui.shown, std::vector<std::string>{std::string("error:") + kMsgPhotoLoadFailed + "\n" +
                                                         (phase / row.unreadable).string()});
        else
            EXPECT_TRUE(ui.shown.empty()) << ui.shown.front();
        for (int slot = 0; slot < ZT_PHOTO_COUNT; ++slot)
            EXPECT_EQ(!r.model->GetPatientInfo().GetPhoto(slot).IsEmpty(),
                      std::find(row.loaded.begin(), row.loaded.end(), slot) != row.loaded.end())
                << slot;
        if (*row.logged)
            EXPECT_NE(logged.find("INFO|the case has no photograph " + std::string(row.logged) + " in " + phase.string()),
                      std::string::npos)
                << logged;
        else
            EXPECT_EQ(logged.find("has no photograph"), std::string::npos) << logged;
    }
}

// ---------------------------------------------------------------- saving

TEST_F(CaseFilesTest, SaveCaseWithoutPatientRecordWritesNothing)
{
    auto model = MakeCase(1, "");
    files.State().casePath = temp / "m.ztm";
    EXPECT_FALSE(files.SaveCase(*model, ZtXForm(), nullptr));
    EXPECT_EQ(ui.shown, (std::vector<std::string>{std::string("warn:") + kMsgCompletePatientInfo, "record"}));
    EXPECT_FALSE(fs::exists(temp / "m.ztm"));
}

// A case made from imported scans has no record: the save asks for one, then
// for its file; the file is listed in the recent list as itself and opens
// from there with the record as it was given (its stage too: the file lies
// in no phase folder that could name one).
TEST_F(CaseFilesTest, ACaseWithoutARecordIsGivenOneSavedWhereChosenAndOpensFromTheRecentList)
{
    auto model = MakeCase(2, "");
    // Made from scans imported from a folder of their own.
    const fs::path scans = temp / "scans of A-17";
    files.State().importPath[0] = scans / "upper.stl";
    files.State().importPath[1] = scans / "lower.stl";
    ui.recordNumber = "A-17";
    ui.recordStage = 2;
    ui.savePath = temp / "work" / "new case.ztm";
    fs::create_directories(temp / "work");
    ASSERT_TRUE(files.SaveCase(*model, ZtXForm(), nullptr));
    EXPECT_EQ(ui.shown, (std::vector<std::string>{std::string("warn:") + kMsgCompletePatientInfo, "record"}));
    EXPECT_EQ(ui.saveAsked, 1);
    // The save dialog proposed the record's file name and no folder of its
    // own: it starts in the case folder, never in the scans' (often shared,
    // read-only) folder.
    EXPECT_EQ(ui.proposedFolder, fs::path());
    EXPECT_EQ(ui.proposedName, "mA-17.ztm");
    ASSERT_TRUE(fs::exists(*ui.savePath));
    EXPECT_EQ(model->GetPatientInfo().GetPatientNum(), "A-17");
    ZtSystemOption& list = ZtSystemOption::GetInstance();
    ASSERT_EQ(list.GetRecentFile(0), "2" + ui.savePath->string());

    // A second save asks nothing.
    ui.shown.clear();
    ASSERT_TRUE(files.SaveCase(*model, ZtXForm(), nullptr));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ui.saveAsked, 1);

    files.State() = CaseFileState();
    ASSERT_TRUE(files.OpenRecentFile(0, [] { return true; }));
    EXPECT_EQ(files.State().loadMode, LOAD_MODEL_FILE);
    EXPECT_EQ(files.State().loadPath[0], *ui.savePath);
    CaseLoadJob job;
    job.state = files.State();
    job.autoSaveDir = temp / "auto";
    CaseLoadResult loaded = files.LoadCase(std::move(job));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.model->GetJaws().size(), 2u);
    EXPECT_EQ(loaded.model->GetPatientInfo().GetPatientNum(), "A-17");
    EXPECT_EQ(loaded.model->GetPatientInfo().GetPeriod(), 2);
    EXPECT_EQ(loaded.recentEntry, "2" + ui.savePath->string()) << "listed as the file again";
    EXPECT_EQ(loaded.state.casePath, *ui.savePath);

    // No record given (the dialog closed): nothing is written.
    auto other = MakeCase(1, "");
    ui.recordNumber.reset();
    files.State().casePath.clear();
    ui.savePath = temp / "work" / "other.ztm";
    EXPECT_FALSE(files.SaveCase(*other, ZtXForm(), nullptr));
    EXPECT_EQ(ui.saveAsked, 1);
    EXPECT_FALSE(fs::exists(*ui.savePath));
}

TEST_F(CaseFilesTest, SaveCaseAsksForAPathTheFirstTime)
{
    auto model = MakeCase(1);
    EXPECT_FALSE(files.SaveCase(*model, ZtXForm(), nullptr));  // dialog cancelled
    EXPECT_EQ(ui.saveAsked, 1);
    EXPECT_TRUE(files.State().casePath.empty());

    ui.savePath = temp / "chosen.ZTM";
    int flushed = 0;
    // A page that cannot apply its work: the case is saved as it stands all
    // the same, and the save tells that the page's work is not in it.
    EXPECT_TRUE(files.SaveCase(*model, ZtXForm(), [&] { return ++flushed == 0; }));
    EXPECT_TRUE(files.LastSaveLeftPageWorkOut());
    EXPECT_TRUE(std::filesystem::exists(temp / "chosen.ZTM"));
    std::filesystem::remove(temp / "chosen.ZTM");
    files.State().casePath.clear();
    EXPECT_TRUE(files.SaveCase(*model, ZtXForm(), [&] { return ++flushed > 0; }));
    EXPECT_FALSE(files.LastSaveLeftPageWorkOut());
    EXPECT_EQ(flushed, 2);
    EXPECT_EQ(files.State().casePath, temp / "chosen.ZTM");
    EXPECT_EQ(files.State().caseTitle, "chosen.ZTM");
    ZtModel back;
    ZtReadWriteFile reader(&back);
    ASSERT_TRUE(reader.ReadZTM(temp / "chosen.ZTM"));
    EXPECT_EQ(back.GetJaws().size(), 1u);

    // Known path: no second question.
    EXPECT_TRUE(files.SaveCase(*MakeCase(2), ZtXForm(), nullptr));
    EXPECT_EQ(ui.saveAsked, 3);
    ASSERT_TRUE(reader.ReadZTM(temp / "chosen.ZTM"));
    EXPECT_EQ(back.GetJaws().size(), 2u);
}

TEST_F(CaseFilesTest, AFailedSaveIsReportedAndKeepsTheOldPathAndFile)
{
    auto model = MakeCase(1);
    files.State().casePath = temp / "case.ztm";
    ASSERT_TRUE(files.SaveCase(*model, ZtXForm(), nullptr));
    const std::string before = Read(temp / "case.ztm");

    ui.savePath = temp / "no-such-folder" / "x.ztm";
    files.State().casePath.clear();
    EXPECT_FALSE(files.SaveCase(*MakeCase(2), ZtXForm(), nullptr));
    EXPECT_TRUE(files.State().casePath.empty());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].rfind(std::string("error:") + kMsgSaveFailed, 0), 0u);
    EXPECT_EQ(Read(temp / "case.ztm"), before);
}

// ---------------------------------------------------------------- re-writing in the file's version

struct FirstLineRow
{
    const char* line;
    std::optional<std::string> version;
};

class VersionOfFirstLine : public ::testing::TestWithParam<FirstLineRow>
{
};

TEST_P(VersionOfFirstLine, IsBetweenVAndParenthesis)
{
    EXPECT_EQ(VersionNameOfFirstLine(GetParam().line), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Rows, VersionOfFirstLine,
                         ::testing::Values(FirstLineRow{"ZTM V3.0(300)", "3.0"}, FirstLineRow{"ZTM V2.0(200)@17", "2.0"},
                                           FirstLineRow{"ZTM 3.0(300)", std::nullopt},
                                           FirstLineRow{"ZTM V3.0", std::nullopt}, FirstLineRow{"", std::nullopt},
                                           FirstLineRow{"ZTM (300) V3.0", std::nullopt},
                                           FirstLineRow{"ZTM V(300)", ""}));

struct UpdateRow
{
    const char* name;
    const char* firstLine;  // of the file on disk; null: a real 3.0 file
    int loadMode;
    bool written;
    const char* message;
};

class UpdateZTMTable : public CaseFilesTest, public ::testing::WithParamInterface<UpdateRow>
{
};

TEST_P(UpdateZTMTable, WritesOnlyInTheFilesOwnVersion)
{
    const UpdateRow& r = GetParam();
    const fs::path file = temp / "m1234.ztm";
    if (r.firstLine)
        WriteText(file, std::string(r.firstLine) + "\nbody");
    else
        WriteCase(*MakeCase(1), file);
    const std::string before = Read(file);
    files.State().casePath = file;
    files.State().loadMode = r.loadMode;
    auto model = MakeCase(2);
    EXPECT_EQ(files.UpdateZTM(*model, ZtXForm()), r.written);
    if (r.written)
    {
        ZtModel back;
        ZtReadWriteFile reader(&back);
        ASSERT_TRUE(reader.ReadZTM(file));
        EXPECT_EQ(reader.GetReadTag(), 300);
        EXPECT_EQ(back.GetJaws().size(), 2u);
    }
    else
    {
        EXPECT_EQ(Read(file), before);
    }
    if (r.message)
    {
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].rfind(std::string("error:") + r.message, 0), 0u);
    }
    else
    {
        EXPECT_TRUE(ui.shown.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateZTMTable,
    ::testing::Values(UpdateRow{"OwnVersion", nullptr, LOAD_MODEL_FILE, true, nullptr},
                      UpdateRow{"TooOld", "ZTM V2.0(200)", LOAD_MODEL_FILE, false, kMsgVersionTooOld},
                      UpdateRow{"NoParenthesis", "ZTM V3.0", LOAD_MODEL_FILE, false, nullptr},
                      UpdateRow{"NoV", "ZTM 3.0(300)", LOAD_MODEL_FILE, false, nullptr},
                      UpdateRow{"UnknownVersion", "ZTM V9.9(990)", LOAD_MODEL_FILE, false, kMsgSaveFailed},
                      UpdateRow{"NewCase", nullptr, LOAD_NEW_CASE, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaseFilesTest, UpdateZTMWithoutCasePathDoesNothing)
{
    EXPECT_FALSE(files.UpdateZTM(*MakeCase(1), ZtXForm()));
    EXPECT_TRUE(ui.shown.empty());
}

// ---------------------------------------------------------------- recent files

struct RecentRow
{
    const char* name;
    const char* entry;  // null: the list is empty
    bool loadResult;
    bool ok;
    int loads;
    const char* type;  // the load mode named: "STL", "ZTM" or ""
    const char* message;
};

class OpenRecentFileTable : public CaseFilesTest, public ::testing::WithParamInterface<RecentRow>
{
};

TEST_P(OpenRecentFileTable, NamesAndLoads)
{
    const RecentRow& r = GetParam();
    ZtSystemOption& list = ZtSystemOption::GetInstance();
    if (r.entry)
    {
        ASSERT_TRUE(list.AddToRecentFiles(r.entry));
    }
    ASSERT_TRUE(list.AddToRecentFiles("2/other/9/Data1"));
    int loads = 0;
    const int index = r.entry ? 1 : 5;
    EXPECT_EQ(files.OpenRecentFile(index, [&] { ++loads; return r.loadResult; }), r.ok);
    EXPECT_EQ(loads, r.loads);
    const std::string type = r.type;
    if (type == "ZTM")
    {
        EXPECT_EQ(files.State().loadMode, LOAD_MODEL_FILE);
        EXPECT_EQ(files.State().loadPath[0], fs::path("/cases/1234/Data3/m1234.ztm"));
    }
    else if (type == "STL")
    {
        EXPECT_EQ(files.State().loadMode, LOAD_NEW_CASE);
        EXPECT_EQ(files.State().stlCaseFolder, fs::path("/cases/1234/Data3"));
    }
    else
    {
        EXPECT_EQ(files.State().loadMode, LOAD_NOTHING);
    }
    if (r.entry)
    {
        EXPECT_EQ(list.GetRecentFile(0), r.entry);  // the entry became the newest
    }
    EXPECT_EQ(ui.shown, r.message ? std::vector<std::string>{std::string("error:") + r.message}
                                  : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OpenRecentFileTable,
    ::testing::Values(RecentRow{"ModelFile", "2/cases/1234/Data3", true, true, 1, "ZTM", nullptr},
                      RecentRow{"NewCase", "1/cases/1234/Data3", true, true, 1, "STL", nullptr},
                      RecentRow{"LoadFails", "2/cases/1234/Data3", false, false, 1, "ZTM", nullptr},
                      RecentRow{"OnlyTypeCharacter", "2", true, true, 0, "", nullptr},
                      RecentRow{"UnknownType", "3/cases/1234/Data3", true, false, 0, "", kMsgRecentPathError},
                      RecentRow{"NoParentFolder", "2Data3", true, false, 0, "", nullptr},
                      RecentRow{"OutOfRange", nullptr, true, false, 0, "", kMsgRecentPathError}),
    [](const auto& info) { return std::string(info.param.name); });

// The open case's folder (where its photographs are read from): where its
// case model file is; for a new case never saved, the phase folder that
// named it; scans imported into an empty window have none, whatever case the
// recent list names last, so they never show another case's photographs.
TEST_F(CaseFilesTest, TheCaseFolderIsTheCasesOwnNeverTheNewestRecentEntrys)
{
    CaseFileState state;
    EXPECT_EQ(CaseFolderOf(state), fs::path());
    ASSERT_TRUE(ZtSystemOption::GetInstance().AddToRecentFiles("1/cases/1234/Data3"));
    EXPECT_EQ(GetLastRecentPath(), "/cases/1234/Data3");
    state.importPath[0] = "/scans/upper.stl";  // imported scans
    EXPECT_EQ(CaseFolderOf(state), fs::path()) << "not the recent web case's folder";
    state.loadMode = LOAD_NEW_CASE;
    state.stlCaseFolder = "/cases/55/Data2";
    EXPECT_EQ(CaseFolderOf(state), fs::path("/cases/55/Data2"));
    state.casePath = "/cases/77/Data1/m77.ztm";
    EXPECT_EQ(CaseFolderOf(state), fs::path("/cases/77/Data1"));
}

// A case first opened from its scans and saved as its case model file: the
// save turns its recent entry into the model file's, and an older entry of
// the scans (a list written before the save) opens the saved file, not the
// scans again. The folder is listed once either way.
TEST_F(CaseFilesTest, ASavedNewCaseIsReopenedFromItsCaseModelFile)
{
    ZtSystemOption& list = ZtSystemOption::GetInstance();
    const fs::path phase = temp / "cases" / "1234" / "Data3";
    fs::create_directories(phase);
    const std::string scans = "1" + phase.string();
    const std::string modelFile = "2" + phase.string();
    const auto entries = [&] {
        std::vector<std::string> all;
        for (int i = 0; i < list.GetAvailableRecordNum(); ++i) all.push_back(list.GetRecentFile(i));
        return all;
    };

    // Before any save the scans' entry opens the scans.
    ASSERT_TRUE(list.AddToRecentFiles(scans));
    ASSERT_TRUE(list.AddToRecentFiles("2/other/9/Data1"));
    int loads = 0;
    ASSERT_TRUE(files.OpenRecentFile(1, [&] { ++loads; return true; }));
    EXPECT_EQ(files.State().loadMode, LOAD_NEW_CASE);
    EXPECT_EQ(entries(), (std::vector<std::string>{scans, "2/other/9/Data1"}));

    // The save writes the case model file of the folder and lists it instead.
    files.State().casePath = phase / "m1234.ztm";
    ASSERT_TRUE(files.SaveCase(*MakeCase(2), ZtXForm(), nullptr));
    EXPECT_EQ(entries(), (std::vector<std::string>{modelFile, "2/other/9/Data1"}));

    // A list from before the save still names the scans: the model file opens.
    ASSERT_TRUE(list.DeleteRecordFromHistory(0));
    ASSERT_TRUE(list.AddToRecentFiles(scans));
    ASSERT_TRUE(list.AddToRecentFiles("2/other/9/Data1"));
    ASSERT_TRUE(files.OpenRecentFile(1, [&] { ++loads; return true; }));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(files.State().loadMode, LOAD_MODEL_FILE);
    EXPECT_EQ(files.State().loadPath[0], phase / "m1234.ztm");
    EXPECT_EQ(entries(), (std::vector<std::string>{modelFile, "2/other/9/Data1"}));

    // Saved anywhere else (another name), the entry stays as it was.
    files.State().casePath = phase / "copy.ztm";
    ASSERT_TRUE(files.SaveCase(*MakeCase(2), ZtXForm(), nullptr));
    EXPECT_EQ(entries(), (std::vector<std::string>{modelFile, "2/other/9/Data1"}));
}

// ---------------------------------------------------------------- the file dialogs' rules

TEST(FileDialogRules, FilterPatterns)
{
    EXPECT_EQ(ParseFilterPatterns("stl Files (*.stl)|*.stl||"), std::vector<std::string>{"*.stl"});
    EXPECT_EQ(ParseFilterPatterns("A (*.a)|*.a|B (*.b;*.c)|*.b;*.c||"), (std::vector<std::string>{"*.a", "*.b;*.c"}));
    EXPECT_TRUE(ParseFilterPatterns("no bars").empty());
    EXPECT_EQ(AnyCaseNamePattern("*.ZTM"), "*.[zZ][tT][mM]");
}

TEST(FileDialogRules, OpenCheckTakesTheExtensionInAnyCase)
{
    TempDir temp;
    WriteText(temp / "m1.ztm", "x");
    WriteText(temp / "scan.STL", "x");
    WriteText(temp / "scan.st", "x");
    WriteText(temp / "noext", "x");
    EXPECT_EQ(CheckOpenFileName((temp / "m1.ztm").string(), "*.ZTM"), FileNameCheck::Accept);
    EXPECT_EQ(CheckOpenFileName((temp / "scan.STL").string(), "*.stl"), FileNameCheck::Accept);
    EXPECT_EQ(CheckOpenFileName((temp / "scan.st").string(), "*.stl"), FileNameCheck::WrongType);
    EXPECT_EQ(CheckOpenFileName((temp / "noext").string(), "*.stl"), FileNameCheck::WrongType);
    EXPECT_EQ(CheckOpenFileName((temp / "gone.stl").string(), "*.stl"), FileNameCheck::Missing);
    EXPECT_EQ(CheckOpenFileName((temp / "gone.xyz").string(), "All Files"), FileNameCheck::Accept);
    EXPECT_EQ(FileNameCheckMessage(FileNameCheck::Missing, "/a/b.stl"), "文件 /a/b.stl 不存在!");
}

// The file dialogs start in the case folder of the settings, else in the
// user's documents, else at home: never where the program runs from.
TEST(FileDialogRules, TheDialogsStartInTheCaseFolder)
{
    TempDir dir;
    const fs::path cases = dir / "cases", documents = dir / "Documents", home = dir / "home";
    fs::create_directories(cases);
    fs::create_directories(documents);
    const struct
    {
        std::string setting;
        fs::path documents;
        fs::path expected;
    } rows[] = {
        {cases.string(), documents, cases},
        {(dir / "not-mounted").string(), documents, documents},
        {"", documents, documents},
        {(dir / "not-mounted").string(), dir / "no-documents", home},
        {"", fs::path(), home},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CaseDialogFolder(r.setting, r.documents, home), r.expected) << r.setting << " | " << r.documents;
}

TEST(FileDialogRules, ImportAcceptance)
{
    EXPECT_TRUE(ImportAccepts(JAW_IMPORT_ANY, "u", ""));
    EXPECT_TRUE(ImportAccepts(JAW_IMPORT_ANY, "", "l"));
    EXPECT_FALSE(ImportAccepts(JAW_IMPORT_ANY, "", ""));
    EXPECT_TRUE(ImportAccepts(JAW_IMPORT_UPPER, "u", "l"));
    EXPECT_FALSE(ImportAccepts(JAW_IMPORT_LOWER, "u", ""));
    EXPECT_EQ(ImportModeFor(false, false), JAW_IMPORT_ANY);
    EXPECT_EQ(ImportModeFor(false, true), JAW_IMPORT_UPPER);
    EXPECT_EQ(ImportModeFor(true, false), JAW_IMPORT_LOWER);
}

// ---------------------------------------------------------------- filling the model tree

TEST(CaseView, FillModelTreeAddsJawsDentitionsTeethGumsInOrderAndRecycledOnesToTheBin)
{
    ZtModel model;
    ZtJaw* upper = casefx::AddJaw(model, true);
    ZtJaw* lower = casefx::AddJaw(model, false);
    ZtGum* gum = casefx::AddGum(model, upper);
    ZtToothList* list = casefx::AddDentition(model, upper);
    ZtTooth* t11 = casefx::AddTooth(model, upper, 11);
    ZtTooth* t12 = casefx::AddTooth(model, upper, 12);
    model.SetEntityDelTag(lower->GetID(), true);
    model.SetEntityDelTag(t12->GetID(), true);
    casefx::RecordingTree tree;
    casefx::RecordingView view;
    WholeJawFlags whole;
    CaseScene(model, tree, view, whole).FillModelTree();
    const auto id = [](ZtEntity* e) { return std::to_string(e->GetID()); };
    EXPECT_EQ(tree.calls, (std::vector<std::string>{
                              "AddEntityItem(" + id(upper) + ")", "MoveToRecycleBin(" + id(lower) + ",0)",
                              "AddEntityItem(" + id(list) + ")", "AddEntityItem(" + id(t11) + ")",
                              "MoveToRecycleBin(" + id(t12) + ",0)", "AddEntityItem(" + id(gum) + ")",
                              "ExpandAll(1)"}));
}
