#pragma once
// The files of a case and how the main window reads and writes them, without
// a window: naming a case from its phase folder, a new case from the scans
// "u.stl" and "l.stl", the case model file with recovery from its autosave,
// the photographs, saving, re-writing a file in its own version and the
// recent-file entries.
//
// Case folders: <server folder>/<case number>/Data<period>/ holding
// "u.stl", "l.stl", "m<case number>.ztm" (with its side file ".zth") and the
// photographs. During a recovery the case model file is kept as
// "m<case number>.ztm.bak.auto" until the recovered case has replaced it.
//
// A case is loaded on a worker into a model of its own (LoadCase); the
// user-interface thread swaps that model in. Everything the worker asks the
// user goes through CaseFileUi, which the main window carries to its thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZtXForm.h"

class ZtModel;
class ZtPatientInfo;
struct ZtAutoSaveOrigin;

// Texts the user sees.
extern const char* const kMsgUnknownFileFormat;   // "未知文件格式，打开失败"
extern const char* const kMsgUpperStlMissing;     // "上颌STL文件丢失，打开失败"
extern const char* const kMsgLowerStlMissing;     // "下颌STL文件丢失，打开失败"
extern const char* const kMsgStlReadFailed;       // "STL文件读取失败，未导入：", then the reader's reason
extern const char* const kAskRecoverAutoSave;     // "检测到当前病历矫治上次未保存的修改，是否恢复？"
extern const char* const kAskLoadLocalFile;       // "自动保存文件损坏,加载本地文件？"
// Asked for each recovery declined before, the newest first, with the time its
// autosave was written: "检测到此前放弃恢复的修改（自动保存于 %s），是否恢复？"
extern const char* const kAskRecoverDeclined;
// The recovery question of an autosave: kAskRecoverAutoSave, then on a line
// of its own when the autosave was written ("（自动保存于 yyyy-mm-dd hh:mm:ss）")
// and, when the case model file exists, CaseFileTimeNote of it.
std::string RecoverAutoSaveQuestion(const std::filesystem::path& autosave, const std::filesystem::path& modelFile);
// When the case model file was saved, on a line of its own
// ("（病例文件保存于 yyyy-mm-dd hh:mm:ss）"); "" when there is no such file.
std::string CaseFileTimeNote(const std::filesystem::path& modelFile);
// Whether an autosave was written after the case model file (or in the same
// tick of the file system's clock; true when that file does not exist): only
// such an autosave is offered, none takes the case back behind its last save.
bool IsNewerThanCaseFile(const std::filesystem::path& autosave, const std::filesystem::path& modelFile);
// The copy of the case model file a recovery replaced: "<file>.bak.auto",
// kept until the case is saved again.
std::filesystem::path BackupOfCaseFile(const std::filesystem::path& modelFile);
extern const char* const kMsgZtmLoadFailed;       // "ZTM导入失败", then "：", the reason and the file
// The box of a case model file that was not read: kMsgZtmLoadFailed, why in
// the program's language (the reader's own words go to the log), the file.
std::string ZtmLoadFailureText(const std::filesystem::path& file, const std::string& readerError);
extern const char* const kMsgPhotoLoadFailed;     // "图片导入失败"
extern const char* const kMsgVxReadFailed;        // "VX文件读取失败"
extern const char* const kMsgCompletePatientInfo; // "请完善病例信息"
extern const char* const kMsgSaveFailed;          // "病例保存失败！" (followed by the reason)
extern const char* const kMsgSavingCase;          // "正在保存病例" (the wait dialog of a save)
extern const char* const kMsgSaved;               // "病例已保存" (the status line after a save)
extern const char* const kMsgNotSaved;            // "病例未保存" (a save cancelled or refused)
// The status line after a save the open page could not put its work into.
extern const char* const kMsgSavedWithoutPageWork;  // "病例已保存，当前页面未应用的修改不在其中"
// Told when closing stops because the page's work is not in the saved case.
extern const char* const kMsgPageWorkNotSaved;
extern const char* const kMsgVersionTooOld;       // "Varnello2.0版本过旧，暂不更新！"
extern const char* const kMsgRecentPathError;     // "路径错误!"
extern const char* const kAskSaveChanges;         // "是否保存修改后的文件？"
extern const char* const kMsgConfigureServer;     // "请配置服务器地址，设置->常规"
extern const char* const kMsgBothJawsPresent;     // "文档中已包含上下颌模型"
extern const char* const kMsgJawAlreadyImported;  // "牙颌模型已存在，不能重复导入"
// What the wait dialog of a load says while each file is read (the file name follows).
extern const char* const kMsgReadingUpperScan;    // "正在读取上颌模型"
extern const char* const kMsgReadingLowerScan;    // "正在读取下颌模型"
extern const char* const kMsgReadingCaseFile;     // "正在读取病例文件"

// What the case files ask of the user. Every call may come from a worker;
// the implementation carries it to the user-interface thread.
class CaseFileUi
{
public:
    virtual ~CaseFileUi() = default;
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowWarn(const std::string& text) = 0;
    virtual void ShowInfo(const std::string& text) = 0;
    // True for yes.
    virtual bool AskQuestion(const std::string& text) = 0;
    // The save dialog of the case model file, opened in `folder` with `name`
    // proposed (either may be empty: the dialog's own); nullopt when cancelled.
    virtual std::optional<std::filesystem::path> AskSavePath(const std::filesystem::path& folder,
                                                             const std::string& name) = 0;
    // The case to be saved has no patient record (a case made from imported
    // scans): the user is asked for one (the patient-information dialog);
    // true when the record was given.
    virtual bool AskPatientRecord(ZtPatientInfo& record)
    {
        (void)record;
        return false;
    }
    // Runs `work` off the user-interface thread behind the wait dialog, which
    // shows `text` and the progress counter `progressId` (the caller's), and
    // gives its result; the window keeps answering meanwhile. Here: run at once.
    virtual bool RunWaiting(const std::string& text, unsigned progressId, const std::function<bool()>& work)
    {
        (void)text;
        (void)progressId;
        return work();
    }
};

enum CaseLoadMode : int
{
    LOAD_NOTHING = 0,
    LOAD_NEW_CASE = 1,    // a new case from the jaw scans of a phase folder
    LOAD_MODEL_FILE = 2,  // the case model file of a phase folder
};

// The case the launch link named, and the values it gives a case. Applied
// only to that case: a case opened later from the recent list or a file
// keeps its own record.
struct LaunchCaseValues
{
    std::string caseId;  // the case number
    std::string phase;   // the phase folder ("Data3")
    int periodNumber = 0;
    // For a new case from scans: the patient data of the launch link.
    std::optional<std::string> name, sex, birthday;
    // True when the phase folder belongs to the launched case.
    bool IsLaunchedCase(const std::string& caseNumber, const std::string& phaseFolder) const;
};

// What the main window keeps of the case files.
struct CaseFileState
{
    int loadMode = LOAD_NOTHING;
    std::filesystem::path stlCaseFolder;  // load mode 1: the phase folder
    std::filesystem::path loadPath[2];    // upper and lower scan; mode 2: [0] the case model file
    std::filesystem::path importPath[2];  // the scans last read for the upper and the lower jaw
    std::filesystem::path casePath;       // where saving writes; empty before the first save
    std::string caseTitle;                // file name of casePath
    // Named by OpenCaseFile: the case number and phase of the case to load.
    std::string patientNumber;
    std::string phaseFolder;
    int period = 0;
    bool caseOpen = false;
};

// The number after "Data" of a phase folder name ("Data12": 12); 0 when the
// name has no such number.
int PeriodOfPhaseFolder(const std::string& phaseFolder);
// The origin an autosave of the open case records, as opening its file again
// reads it: the folders of the file the case is saved as, else of the phase
// folder it was opened from, else the stage of its record.
ZtAutoSaveOrigin AutoSaveOriginOf(const CaseFileState& state, const ZtPatientInfo& patient);
// The file-name part of a path; "" when the path names a folder.
std::string GetFileName(const std::filesystem::path& path);
// A folder split into its case folder's name (the case number) and its own
// name (the phase folder); false when it has no parent folder.
bool SplitPhaseFolder(const std::filesystem::path& folder, std::filesystem::path& caseFolder,
                      std::string& caseNumber, std::string& phaseFolder);
// "m<number>.ztm" in a folder; nullopt when the number could name another folder.
std::optional<std::filesystem::path> CaseModelFileIn(const std::filesystem::path& folder, const std::string& number);
// The version name in a case model file's first line: the text after the
// first 'V' and before the first '(' that follows it; nullopt without them.
std::optional<std::string> VersionNameOfFirstLine(const std::string& line);
// A recent-file entry: its type ("STL" for '1', "ZTM" for '2') and path;
// nullopt for another type character or an empty entry.
struct RecentEntry
{
    std::string type;
    std::string path;
};
std::optional<RecentEntry> ParseRecentEntry(const std::string& entry);
// The entry of a phase folder, or (type "2") of a case model file saved
// outside one.
std::string MakeRecentEntry(int loadMode, const std::filesystem::path& phaseFolder);
// Makes the entry the newest of the recent-file list; another entry of the
// same folder (of either type) goes, so a case is listed once, as it opens now.
void AddRecentCase(const std::string& entry);
// The path of the newest recent-file entry ("" when the list is empty).
std::string GetLastRecentPath();
// The folder of the open case: its case model file's folder, or for a new
// case never saved the phase folder that named it; none for scans imported
// into an empty window.
std::filesystem::path CaseFolderOf(const CaseFileState& state);
// A recent entry of type "2" names a phase folder, or a case model file
// saved outside one: an existing file ending ".ztm" (any letter case).
bool IsCaseModelFilePath(const std::filesystem::path& path);
// The recent entry of a case model file: its phase folder when it is that
// folder's "m<case number>.ztm", else the file itself.
std::string RecentEntryOfModelFile(const std::filesystem::path& file);
// The case model file "m<case number>.ztm" of a phase folder
// (<case number>/Data<n>) when it exists; nullopt otherwise.
std::optional<std::filesystem::path> ExistingCaseModelFile(const std::filesystem::path& phaseFolder);

// One background load: what it reads and what it gives back.
struct CaseLoadJob
{
    CaseFileState state;  // as OpenCaseFile left it
    std::filesystem::path autoSaveDir;
    unsigned progressId = 0;
    // Set only when the case is the launched one.
    std::optional<LaunchCaseValues> launch;
    // Runs first on the worker (the downloads of a web case); may be empty.
    std::function<void()> download;
    // A VX tooth file to read instead of the named case (its teeth as a case
    // of no file yet); empty for the named case.
    std::filesystem::path vxFile;
};

struct CaseLoadResult
{
    bool ok = false;
    bool cancelled = false;
    std::unique_ptr<ZtModel> model;  // the loaded case, for the user-interface thread to swap in
    CaseFileState state;             // the state after the load
    std::string referenceKey;        // names the case the tooth references belong to
    std::string recentEntry;         // the entry the recent-file list gets
    bool restoredFromAutoSave = false;
    bool fitView = false;            // a new case: fit the view, rotation identity
    ZtXForm viewForm;                // a case model file: the view stored in it
    bool hasViewForm = false;
};

// The case file operations. One object per main window; its state is changed
// on the user-interface thread, a load works on a copy (CaseLoadJob).
class CaseFiles
{
public:
    explicit CaseFiles(CaseFileUi& ui) : m_ui(ui) {}

    CaseFileState& State() { return m_state; }
    const CaseFileState& State() const { return m_state; }
    CaseFileUi& Ui() { return m_ui; }

    // Names the case of a phase folder for the next load: "STL" a new case
    // from its scans, "ZTM" its case model file (any letter case; or a case
    // model file named by itself, IsCaseModelFilePath). Nothing
    // is read. False (state unchanged) for a folder without a parent, a case
    // number that cannot name a file, or another type (with a message).
    bool OpenCaseFile(const std::string& folder, const std::string& type);

    // --- the worker's steps; each works on the model it is given ---
    // Mode 1: the patient record of the new case and the two scan paths.
    bool PrepareNewCase(ZtPatientInfo& patient, CaseFileState& state, const LaunchCaseValues* launch);
    // Reads the case named in `state` into `model` (mode 1 scans, mode 2
    // the case model file with recovery).
    bool OpenCase(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out);
    // One scan as the model's new jaw of that side.
    bool LoadStl(ZtModel& model, const std::filesystem::path& file, bool upper, unsigned progressId);
    // The case model file, its side file and the photographs of its folder.
    bool LoadZTMFile(ZtModel& model, const std::filesystem::path& file, unsigned progressId, CaseLoadResult& out,
                     bool reportFailure = true);
    // The five photographs of a phase folder; the first that fails ends it (false).
    bool LoadCasePhotos(ZtPatientInfo& patient, const std::filesystem::path& folder);

    // The whole background load (worker): downloads, new case or case model
    // file. The result carries the new model.
    CaseLoadResult LoadCase(CaseLoadJob job);

    // --- the user-interface thread ---
    // Saves the case (asks for a path the first time). False, with a
    // message, when it was not written. `flushPage` runs before writing: the
    // open page puts its pending work into the case. When it answers false
    // (the page could not apply its work; it has told the user why) the case
    // is saved all the same, as it stands: no save waits on a page.
    bool SaveCase(ZtModel& model, const ZtXForm& view, const std::function<bool()>& flushPage);
    // Holds the autosave back while a save writes the case model file and
    // removes the case's autosave, and gives what ends the hold: no autosave
    // of the state before the save may land after it. The main window sets
    // it (its autosave thread may wait for the user-interface thread); by
    // default the autosave service is switched off and waited for.
    using AutoSaveHold = std::function<std::function<void()>()>;
    void SetAutoSaveHold(AutoSaveHold hold) { m_autoSaveHold = std::move(hold); }
    // Whether the last SaveCase tried to write and failed (not cancelled or refused before).
    bool LastSaveFailedToWrite() const { return m_lastWriteFailed; }
    // Whether the open page could not apply its work before the last SaveCase
    // (the file, if written, holds the case without it).
    bool LastSaveLeftPageWorkOut() const { return m_lastPageWorkLeftOut; }
    // Writes the case model file in the version named; false with the reason.
    // The case is taken in memory here and written by `ui`'s wait dialog's
    // worker (none: here).
    static bool SaveZTMTo(ZtModel& model, const ZtXForm& view, const std::filesystem::path& file,
                          const std::string& versionName, std::string* error, CaseFileUi* ui = nullptr);
    // Re-writes the open case model file in the version its first line names.
    // Returns whether a file was written.
    bool UpdateZTM(ZtModel& model, const ZtXForm& view);

    // Reopens recent entry `index`: the entry becomes the newest, names its
    // case (OpenCaseFile) and `load` loads it. An entry of a case opened from
    // its scans whose folder now holds the case model file opens that file:
    // what was saved last, not the scans again. An entry of another type:
    // "路径错误!" and false; an entry without a path: true, nothing else.
    bool OpenRecentFile(int index, const std::function<bool()>& load);

private:
    // Reads `readFrom` (the case model file or its autosave) as the case
    // model file `file`: side file, photographs and the case path are file's.
    bool LoadZTMFileFrom(ZtModel& model, const std::filesystem::path& readFrom, const std::filesystem::path& file,
                         unsigned progressId, CaseLoadResult& out, bool reportFailure);
    bool OpenModelFileWithRecovery(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out);
    // The case's autosave when one of this case and phase waits to be
    // offered, else empty; what a killed save left behind goes first, an
    // autosave of another case or phase is kept aside. `number`: the case
    // number the autosave goes by (the one the case model file's record
    // holds, as the open case's autosave is named after its record).
    std::filesystem::path WaitingAutoSave(const CaseLoadJob& job, const CaseFileState& state,
                                          const std::filesystem::path& modelFile, std::string& number);
    // What became of the autosave offered (the recovery question).
    enum class Offer
    {
        None,       // no autosave to offer
        Declined,   // the user chose the case's own files
        Recovered,  // read as the case model file `modelFile`, which it replaced
        Damaged,    // unreadable, and the user chose the case's own files
        Stop,       // cancelled, or the user wants neither
    };
    Offer OfferAutoSave(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out, const std::filesystem::path& autosave,
                        const std::filesystem::path& modelFile, const std::string& question);
    // The recoveries declined before (AutoSaveMgr::DeclinedFor) of this case
    // and phase, offered the newest first, each with the time it was written:
    // Recovered when one was taken (its cut lines come back with it), None
    // when none was (they stay kept), Stop when the open is to end. One that
    // cannot be read is kept aside for good.
    Offer OfferDeclined(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out, const std::filesystem::path& modelFile,
                        const std::string& number, std::filesystem::path& cutLines);
    // The cut lines kept with a declined recovery that was taken become the
    // case's cut-line autosave.
    void TakeDeclinedCutLines(const std::filesystem::path& declined, const CaseLoadJob& job, const std::string& number);
    // Once the case's own files have loaded: a declined autosave is kept
    // aside until the case is next saved, a damaged one for good.
    void SetAsideOffered(const std::filesystem::path& autosave, Offer offer, const CaseLoadJob& job,
                         const std::string& number);
    bool Cancelled(unsigned progressId) const;
    // Writes the case model file with the autosave held back; once written,
    // what is older than the file goes: the case's autosave, the recoveries
    // declined before and the backup an earlier recovery kept.
    bool WriteCaseModelFile(ZtModel& model, const ZtXForm& view, const std::filesystem::path& file,
                            const std::string& versionName, std::string* error);

    CaseFileUi& m_ui;
    AutoSaveHold m_autoSaveHold;
    CaseFileState m_state;
    bool m_lastWriteFailed = false;
    bool m_lastPageWorkLeftOut = false;
};
