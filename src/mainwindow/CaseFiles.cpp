#include "CaseFiles.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "AutoSaveMgr.h"
#include "CaseSnapshot.h"
#include "ZtFileUtil.h"
#include "ZtFileVersionMgr.h"
#include "ZtLogger.h"
#include "ZtModel.h"
#include "ZtProgressMgr.h"
#include "ZtReadWriteFile.h"
#include "ZtSystemOption.h"

namespace fs = std::filesystem;

const char* const kMsgUnknownFileFormat = "未知文件格式，打开失败";
const char* const kMsgUpperStlMissing = "上颌STL文件丢失，打开失败";
const char* const kMsgLowerStlMissing = "下颌STL文件丢失，打开失败";
const char* const kMsgStlReadFailed = "STL文件读取失败，未导入：";
const char* const kAskRecoverAutoSave = "检测到当前病历矫治上次未保存的修改，是否恢复？";
const char* const kAskLoadLocalFile = "自动保存文件损坏,加载本地文件？";
const char* const kAskRecoverDeclined = "检测到此前放弃恢复的修改（自动保存于 %s），是否恢复？";
const char* const kMsgZtmLoadFailed = "ZTM导入失败";
const char* const kMsgPhotoLoadFailed = "图片导入失败";
const char* const kMsgVxReadFailed = "VX文件读取失败";
const char* const kMsgCompletePatientInfo = "请完善病例信息";
const char* const kMsgSaveFailed = "病例保存失败！";
const char* const kMsgSavingCase = "正在保存病例";
const char* const kMsgSaved = "病例已保存";
const char* const kMsgNotSaved = "病例未保存";
const char* const kMsgSavedWithoutPageWork = "病例已保存，当前页面未应用的修改不在其中";
const char* const kMsgPageWorkNotSaved =
    "病例已保存，但当前页面未能应用的修改不在其中。病例保持打开：请在页面中改正后再保存，或取消页面后关闭。";
const char* const kMsgVersionTooOld = "Varnello2.0版本过旧，暂不更新！";
const char* const kMsgRecentPathError = "路径错误!";
const char* const kAskSaveChanges = "是否保存修改后的文件？";
const char* const kMsgConfigureServer = "请配置服务器地址，设置->常规";
const char* const kMsgBothJawsPresent = "文档中已包含上下颌模型";
const char* const kMsgJawAlreadyImported = "牙颌模型已存在，不能重复导入";
const char* const kMsgReadingUpperScan = "正在读取上颌模型";
const char* const kMsgReadingLowerScan = "正在读取下颌模型";
const char* const kMsgReadingCaseFile = "正在读取病例文件";

namespace {

// The log line of a case model file that could not be read: its fixed
// location and the text before the path.
const char* const kZtmLoadFailureLocation = "CVarnelloDlg::LoadZTMFile(1514)";
const char* const kLogZtmLoadFailed = "打开ZTM文件失败！";

bool Exists(const fs::path& p)
{
    std::error_code ec;
    return !p.empty() && fs::exists(p, ec);
}

bool RemoveFile(const fs::path& p)
{
    std::error_code ec;
    fs::remove(p, ec);
    if (ec) ZT_LOG_ERROR(ztlog::Morvik(), "cannot remove " << p.string() << ": " << ec.message());
    return !ec;
}

bool MoveFile(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) ZT_LOG_ERROR(ztlog::Morvik(), "cannot move " << from.string() << " to " << to.string() << ": " << ec.message());
    return !ec;
}

// Keeps a file that must not be offered again, under a name of its own.
void KeepAside(const fs::path& file, const char* why)
{
    const fs::path aside = ztfile::MoveAside(file);
    ZT_LOG_WARN(ztlog::Morvik(), why << ": " << file.string() << " kept as " << aside.string());
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// A folder without the separators it may end in.
fs::path WithoutTrailingSeparators(const std::string& folder)
{
    std::string f = folder;
    while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
    return fs::path(f);
}

// "1990-05-07" as "1990/05/07".
std::string BirthdayWithSlashes(std::string birthday)
{
    for (int i = 0; i < 2; ++i)
    {
        const auto dash = birthday.find('-');
        if (dash == std::string::npos) break;
        birthday[dash] = '/';
    }
    return birthday;
}

// The load's counter shows which file is read now, from its start.
void SayReading(unsigned progressId, const char* what, const fs::path& file)
{
    ZtProgressMgr::GetInstance().SetPosAndMessage(progressId, 0, std::string(what) + " " + file.filename().string());
}

}  // namespace

fs::path BackupOfCaseFile(const fs::path& modelFile)
{
    fs::path b = modelFile;
    b += ".bak.auto";
    return b;
}

// ---------------------------------------------------------------- names

bool LaunchCaseValues::IsLaunchedCase(const std::string& caseNumber, const std::string& phaseFolder) const
{
    if (caseId.empty() || caseId != caseNumber) return false;
    return phase.empty() || phase == phaseFolder;
}

int PeriodOfPhaseFolder(const std::string& phaseFolder)
{
    if (phaseFolder.size() <= 4 || Lower(phaseFolder.substr(0, 4)) != "data") return 0;
    int period = 0;
    for (std::size_t i = 4; i < phaseFolder.size(); ++i)
    {
        const char c = phaseFolder[i];
        if (c < '0' || c > '9') return 0;
        if (period > 100000) return 0;
        period = period * 10 + (c - '0');
    }
    return period;
}

std::string GetFileName(const fs::path& path) { return path.filename().string(); }

bool SplitPhaseFolder(const fs::path& folder, fs::path& caseFolder, std::string& caseNumber, std::string& phaseFolder)
{
    const fs::path f = WithoutTrailingSeparators(folder.string());
    const std::string phase = f.filename().string();
    const fs::path parent = f.parent_path();
    const std::string number = parent.filename().string();
    if (phase.empty() || number.empty() || parent == f) return false;
    caseFolder = parent;
    caseNumber = number;
    phaseFolder = phase;
    return true;
}

ZtAutoSaveOrigin AutoSaveOriginOf(const CaseFileState& state, const ZtPatientInfo& patient)
{
    fs::path caseFolder;
    std::string number, phase;
    if (!state.casePath.empty() && SplitPhaseFolder(state.casePath.parent_path(), caseFolder, number, phase))
        return {number, phase};
    if (!state.patientNumber.empty() && !state.phaseFolder.empty()) return {state.patientNumber, state.phaseFolder};
    return {patient.GetPatientNum(), "Data" + std::to_string(patient.GetPeriod())};
}

std::optional<fs::path> CaseModelFileIn(const fs::path& folder, const std::string& number)
{
    if (!ztfile::IsSafeOutsideName(number)) return std::nullopt;
    return ztfile::JoinOutsideName(folder, "m" + number + ".ztm");
}

std::optional<std::string> VersionNameOfFirstLine(const std::string& line)
{
    const auto paren = line.find('(');
    const auto v = line.find('V');
    if (paren == std::string::npos || v == std::string::npos || v > paren) return std::nullopt;
    return line.substr(v + 1, paren - v - 1);
}

std::optional<RecentEntry> ParseRecentEntry(const std::string& entry)
{
    if (entry.empty()) return std::nullopt;
    if (entry[0] == '1') return RecentEntry{"STL", entry.substr(1)};
    if (entry[0] == '2') return RecentEntry{"ZTM", entry.substr(1)};
    return std::nullopt;
}

std::string MakeRecentEntry(int loadMode, const fs::path& phaseFolder)
{
    return (loadMode == LOAD_NEW_CASE ? "1" : "2") + phaseFolder.string();
}

void AddRecentCase(const std::string& entry)
{
    ZtSystemOption& options = ZtSystemOption::GetInstance();
    const auto added = ParseRecentEntry(entry);
    if (added && !added->path.empty())
    {
        const fs::path folder = WithoutTrailingSeparators(added->path);
        for (int i = options.GetAvailableRecordNum() - 1; i >= 0; --i)
        {
            const std::string other = options.GetRecentFile(i);
            const auto parsed = ParseRecentEntry(other);
            if (other != entry && parsed && !parsed->path.empty() &&
                WithoutTrailingSeparators(parsed->path) == folder)
                options.DeleteRecordFromHistory(i);
        }
    }
    options.AddToRecentFiles(entry);
}

std::string RecentEntryOfModelFile(const fs::path& file)
{
    std::error_code ec;
    if (const auto own = ExistingCaseModelFile(file.parent_path()); own && fs::equivalent(*own, file, ec))
        return MakeRecentEntry(LOAD_MODEL_FILE, file.parent_path());
    return MakeRecentEntry(LOAD_MODEL_FILE, file);
}

bool IsCaseModelFilePath(const fs::path& path)
{
    std::error_code ec;
    return Lower(path.extension().string()) == ".ztm" && fs::is_regular_file(path, ec);
}

std::optional<fs::path> ExistingCaseModelFile(const fs::path& phaseFolder)
{
    fs::path caseFolder;
    std::string number, phase;
    if (!SplitPhaseFolder(phaseFolder, caseFolder, number, phase)) return std::nullopt;
    const auto file = CaseModelFileIn(caseFolder / phase, number);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) return std::nullopt;
    return file;
}

// ---------------------------------------------------------------- naming a case

bool CaseFiles::OpenCaseFile(const std::string& folder, const std::string& type)
{
    // A case model file named by itself (a case saved outside a case folder).
    if (Lower(type) == "ztm" && IsCaseModelFilePath(folder))
    {
        const fs::path file(folder);
        m_state.patientNumber.clear();
        m_state.phaseFolder.clear();
        m_state.period = 0;
        fs::path caseFolder;
        std::string number, phase;
        if (SplitPhaseFolder(file.parent_path(), caseFolder, number, phase))
        {
            m_state.patientNumber = number;
            m_state.phaseFolder = phase;
            m_state.period = PeriodOfPhaseFolder(phase);
        }
        m_state.loadMode = LOAD_MODEL_FILE;
        m_state.loadPath[0] = file;
        m_state.loadPath[1].clear();
        return true;
    }
    fs::path caseFolder;
    std::string number, phase;
    if (!SplitPhaseFolder(folder, caseFolder, number, phase)) return false;
    const fs::path phaseFolder = caseFolder / phase;
    const auto modelFile = CaseModelFileIn(phaseFolder, number);
    if (!modelFile) return false;  // a case number that is no plain name
    const std::string t = Lower(type);
    if (t != "stl" && t != "ztm")
    {
        m_ui.ShowError(kMsgUnknownFileFormat);
        return false;
    }
    m_state.patientNumber = number;
    m_state.phaseFolder = phase;
    m_state.period = PeriodOfPhaseFolder(phase);
    if (t == "stl")
    {
        m_state.loadMode = LOAD_NEW_CASE;
        m_state.stlCaseFolder = phaseFolder;
    }
    else
    {
        m_state.loadMode = LOAD_MODEL_FILE;
        m_state.loadPath[0] = *modelFile;
        m_state.loadPath[1].clear();
    }
    return true;
}

// ---------------------------------------------------------------- the worker's steps

bool CaseFiles::PrepareNewCase(ZtPatientInfo& patient, CaseFileState& state, const LaunchCaseValues* launch)
{
    if (state.loadMode != LOAD_NEW_CASE) return true;
    fs::path caseFolder;
    std::string number, phase;
    if (!SplitPhaseFolder(state.stlCaseFolder, caseFolder, number, phase)) return false;
    patient.SetPatientNum(number);
    if (launch)
    {
        if (launch->name) patient.SetName(*launch->name);
        if (launch->birthday) patient.SetBirthDay(BirthdayWithSlashes(*launch->birthday));
        if (launch->sex) patient.SetSex(*launch->sex);
    }
    patient.SetPeriod(PeriodOfPhaseFolder(phase));
    // The scans of the folder that was chosen (a folder "Data03" is read as it is).
    const fs::path folder = caseFolder / phase;
    state.loadPath[0] = folder / "u.stl";
    state.loadPath[1] = folder / "l.stl";
    if (!Exists(state.loadPath[0]))
    {
        m_ui.ShowError(kMsgUpperStlMissing);
        return false;
    }
    if (!Exists(state.loadPath[1]))
    {
        m_ui.ShowError(kMsgLowerStlMissing);
        return false;
    }
    return true;
}

bool CaseFiles::LoadStl(ZtModel& model, const fs::path& file, bool upper, unsigned progressId)
{
    ZtReadWriteFile reader(&model, progressId);
    if (!reader.ReadSTL(file))
    {
        ZT_LOG_ERROR(ztlog::Morvik(), "STL file not read: " << file.string() << ": " << reader.GetError());
        // The reason names the file and, where one is at fault, the triangle.
        if (!Cancelled(progressId)) m_ui.ShowError(std::string(kMsgStlReadFailed) + "\n" + reader.GetError());
        return false;
    }
    ZtJaw* jaw = model.GetLastJaw();
    if (!jaw) return false;
    jaw->SetUp(upper);
    return true;
}

bool CaseFiles::LoadCasePhotos(ZtPatientInfo& patient, const fs::path& folder)
{
    static const int order[] = {ZT_PHOTO_FRONT, ZT_PHOTO_LEFT, ZT_PHOTO_RIGHT, ZT_PHOTO_PANORAMIC,
                                ZT_PHOTO_CEPHALOMETRIC};
    // A case without photographs (or without some) is no failure: the log
    // says which it has not. A photograph that is there but cannot be read
    // is one, and the box names it.
    std::string missing;
    bool ok = true;
    for (int slot : order)
    {
        const fs::path file = folder / ZtPatientInfo::PhotoFileName(slot);
        if (!Exists(file))
        {
            missing += (missing.empty() ? "" : ", ") + std::string(ZtPatientInfo::PhotoFileName(slot));
            continue;
        }
        if (!patient.LoadPhoto(slot, file))
        {
            ZT_LOG_ERROR(ztlog::Morvik(), "photograph not read: " << file.string());
            m_ui.ShowError(std::string(kMsgPhotoLoadFailed) + "\n" + file.string());
            ok = false;
            break;
        }
    }
    if (!missing.empty())
        ZT_LOG_INFO(ztlog::Morvik(), "the case has no photograph " << missing << " in " << folder.string());
    return ok && missing.empty();
}

bool CaseFiles::Cancelled(unsigned progressId) const
{
    return progressId && ZtProgressMgr::GetInstance().IsCancelRequested(progressId);
}

bool CaseFiles::LoadZTMFile(ZtModel& model, const fs::path& file, unsigned progressId, CaseLoadResult& out,
                            bool reportFailure)
{
    return LoadZTMFileFrom(model, file, file, progressId, out, reportFailure);
}

std::string RecoverAutoSaveQuestion(const fs::path& autosave, const fs::path& modelFile)
{
    std::string text = kAskRecoverAutoSave;
    text += "\n（自动保存于 ";
    text += AutoSaveMgr::WrittenTime(autosave);
    text += "）";
    text += CaseFileTimeNote(modelFile);
    return text;
}

std::string CaseFileTimeNote(const fs::path& modelFile)
{
    if (!Exists(modelFile)) return {};
    return "\n（病例文件保存于 " + AutoSaveMgr::WrittenTime(modelFile) + "）";
}

bool IsNewerThanCaseFile(const fs::path& autosave, const fs::path& modelFile)
{
    std::error_code ec;
    const auto saved = fs::last_write_time(modelFile, ec);
    if (ec) return true;  // no case model file: whatever the autosave holds is newer
    // Written in the same clock tick as the file (the file system's times
    // are that coarse) the order is unknown: it is offered, as it was.
    const auto written = fs::last_write_time(autosave, ec);
    return !ec && written >= saved;
}

std::string ZtmLoadFailureText(const fs::path& file, const std::string& readerError)
{
    // The reader's own words go to the log; the user reads why in the
    // program's language.
    std::error_code ec;
    std::string why;
    if (!fs::exists(file, ec))
        why = "文件不存在";
    else if (!std::ifstream(file, std::ios::binary).is_open())
        why = "无法读取该文件（没有权限或磁盘出错）";
    else if (readerError.find("unknown version") != std::string::npos)
        why = "文件的版本不受支持（可能由更新版本的程序保存）";
    else if (readerError.find("shortened") != std::string::npos)
        why = "读取时文件在磁盘上被截短";
    else if (readerError.find("cancel") != std::string::npos)
        why = "读取已取消";
    else
        why = "文件已损坏，或不是病例文件";
    std::string text = kMsgZtmLoadFailed;
    text += "：";
    text += why;
    text += "\n";
    text += file.string();
    return text;
}

bool CaseFiles::LoadZTMFileFrom(ZtModel& model, const fs::path& readFrom, const fs::path& file, unsigned progressId,
                                CaseLoadResult& out, bool reportFailure)
{
    SayReading(progressId, kMsgReadingCaseFile, file);
    ZtReadWriteFile reader(&model, progressId);
    if (!reader.ReadZTM(readFrom))
    {
        // One error line at the fixed location that names this failure in
        // the log, the reader's reason after it.
        ZtLogger::OutputDebugInfo(1, kZtmLoadFailureLocation, std::string(kLogZtmLoadFailed) + readFrom.string());
        ZT_LOG_DEBUG(ztlog::Morvik(), "case model file not read: " << reader.GetError());
        if (reportFailure && !Cancelled(progressId)) m_ui.ShowError(ZtmLoadFailureText(readFrom, reader.GetError()));
        return false;
    }
    // The side file beside the case model file; missing or unreadable is no error.
    fs::path side = file;
    side.replace_extension(".zth");
    if (Exists(side)) reader.ReadZTH(side);
    // The stage of the folder the case was named by; a file outside a phase
    // folder keeps its own.
    if (out.state.period > 0) model.GetPatientInfo().SetPeriod(out.state.period);
    if (file.has_parent_path()) LoadCasePhotos(model.GetPatientInfo(), file.parent_path());
    out.viewForm = reader.GetViewForm();
    out.hasViewForm = true;
    out.state.casePath = file;
    out.state.caseTitle = GetFileName(file);
    return true;
}

fs::path CaseFiles::WaitingAutoSave(const CaseLoadJob& job, const CaseFileState& state, const fs::path& modelFile,
                                    std::string& number)
{
    const fs::path backup = BackupOfCaseFile(modelFile);
    // A recovery that was cut off between its two moves left the case model
    // file only as its backup: it is put back before anything else.
    if (!Exists(modelFile) && Exists(backup) && MoveFile(backup, modelFile))
        ZT_LOG_WARN(ztlog::Morvik(), "the case model file was restored from " << backup.string());
    // The open case's autosave is named after its record's case number: a
    // case model file saved outside a case folder (imported scans saved
    // where the user chose) has no case folder to name it.
    number = state.patientNumber;
    std::string recorded;
    if (Exists(modelFile) && ZtReadWriteFile::ReadPatientNumber(modelFile, recorded) && !recorded.empty())
        number = recorded;
    fs::path autosave = AutoSaveMgr::FilePathFor(job.autoSaveDir, number, AUTOSAVE_CASE);

    // What a killed save left behind goes first: the temporary files of the
    // case folder and the autosave folder whose writer is gone, and the
    // case's half-done autosave (nothing autosaves while a case loads).
    ztfile::RemoveStaleTempFiles(modelFile.parent_path());
    if (!autosave.empty()) {
        ztfile::RemoveStaleTempFiles(autosave.parent_path());
        fs::path pending = autosave;
        pending += ".tmp";
        if (Exists(pending)) RemoveFile(pending);
    }
    if (!Exists(autosave)) return {};

    // Only an autosave made from this case and phase is offered; another
    // one is kept aside, so the next autosave does not overwrite it.
    ZtAutoSaveOrigin origin;
    const ZtAutoSaveOrigin mine{state.patientNumber, state.phaseFolder};
    if (!ZtReadWriteFile::ReadAutoSaveOrigin(autosave, origin) || !(origin == mine))
    {
        KeepAside(autosave, "an autosave of another case or phase");
        return {};
    }
    // The case was saved after the autosave was written (a save cut short
    // before it could remove it, or the file came anew from the web
    // service): the autosave would take the case back in time. It is not
    // offered, and kept aside until the case is next saved.
    if (!IsNewerThanCaseFile(autosave, modelFile))
    {
        ZT_LOG_WARN(ztlog::Morvik(), "the autosave " << autosave.string() << " (" << AutoSaveMgr::WrittenTime(autosave)
                                                     << ") is older than the case model file " << modelFile.string()
                                                     << " (" << AutoSaveMgr::WrittenTime(modelFile)
                                                     << "): not offered, kept aside until the case is saved");
        AutoSaveMgr::KeepDeclined(job.autoSaveDir, number);
        return {};
    }
    return autosave;
}

CaseFiles::Offer CaseFiles::OfferAutoSave(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out,
                                          const fs::path& autosave, const fs::path& modelFile, const std::string& question)
{
    if (!m_ui.AskQuestion(question)) return Offer::Declined;
    const unsigned progress = job.progressId;
    // The autosave is read first; the files change only once it has loaded.
    if (LoadZTMFileFrom(model, autosave, modelFile, progress, out, true))
    {
        if (Cancelled(progress)) return Offer::Stop;  // nothing on disk changes
        const fs::path backup = BackupOfCaseFile(modelFile);
        bool moved = true;
        if (Exists(backup)) RemoveFile(backup);
        const bool hadModelFile = Exists(modelFile);
        if (hadModelFile) moved = MoveFile(modelFile, backup);
        if (moved && !MoveFile(autosave, modelFile))
        {
            // The autosave stays where it was, and the case model file too.
            if (hadModelFile) MoveFile(backup, modelFile);
            moved = false;
        }
        // The file the recovery replaced stays beside it as its backup
        // until the case is saved again.
        if (moved && hadModelFile)
            ZT_LOG_INFO(ztlog::Morvik(), "recovered from " << autosave.string() << "; the replaced case model file is kept as "
                                                           << backup.string() << " until the case is saved");
        out.restoredFromAutoSave = true;
        return Offer::Recovered;
    }
    if (Cancelled(progress)) return Offer::Stop;
    if (!m_ui.AskQuestion(kAskLoadLocalFile)) return Offer::Stop;  // nothing on disk changes
    return Offer::Damaged;
}

CaseFiles::Offer CaseFiles::OfferDeclined(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out,
                                          const fs::path& modelFile, const std::string& number, fs::path& cutLines)
{
    const ZtAutoSaveOrigin mine{out.state.patientNumber, out.state.phaseFolder};
    for (const AutoSaveMgr::Declined& d : AutoSaveMgr::DeclinedFor(job.autoSaveDir, number)) {
        if (Cancelled(job.progressId)) return Offer::Stop;
        ZtAutoSaveOrigin origin;
        if (!ZtReadWriteFile::ReadAutoSaveOrigin(d.caseFile, origin) || !(origin == mine)) continue;
        if (!IsNewerThanCaseFile(d.caseFile, modelFile)) continue;  // the case was saved since
        char question[512];
        std::snprintf(question, sizeof question, kAskRecoverDeclined, d.time.c_str());
        const Offer offer =
            OfferAutoSave(model, job, out, d.caseFile, modelFile, question + CaseFileTimeNote(modelFile));
        if (offer == Offer::Declined) continue;  // kept for a later open, until a save
        if (offer == Offer::Damaged) {
            KeepAside(d.caseFile, "a damaged autosave");
            model.Clear();
            continue;
        }
        if (offer == Offer::Recovered) {
            cutLines = d.cutLineFile;
            ZT_LOG_INFO(ztlog::Morvik(), "the recovery declined at " << d.time << " was taken: " << d.caseFile.string());
        }
        return offer;
    }
    return Offer::None;
}

void CaseFiles::TakeDeclinedCutLines(const fs::path& declined, const CaseLoadJob& job, const std::string& number)
{
    // They are the crown-cut page's to restore, as a recovered autosave's are.
    const fs::path live = AutoSaveMgr::FilePathFor(job.autoSaveDir, number, AUTOSAVE_CUTLINES);
    if (declined.empty() || live.empty()) return;
    if (Exists(live)) RemoveFile(live);
    MoveFile(declined, live);
}

void CaseFiles::SetAsideOffered(const fs::path& autosave, Offer offer, const CaseLoadJob& job,
                                const std::string& number)
{
    if (autosave.empty()) return;
    if (offer == Offer::Damaged)
        KeepAside(autosave, "a damaged autosave");
    else if (offer == Offer::Declined)
        AutoSaveMgr::KeepDeclined(job.autoSaveDir, number);
}

bool CaseFiles::OpenModelFileWithRecovery(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out)
{
    const fs::path modelFile = out.state.loadPath[0];
    std::string number;
    const fs::path autosave = WaitingAutoSave(job, out.state, modelFile, number);
    const Offer offer =
        autosave.empty() ? Offer::None
                         : OfferAutoSave(model, job, out, autosave, modelFile, RecoverAutoSaveQuestion(autosave, modelFile));
    if (offer == Offer::Recovered) return true;
    if (offer == Offer::Stop) return false;
    if (offer == Offer::Damaged) model.Clear();
    // The recoveries declined at earlier opens are offered again.
    fs::path cutLines;
    const Offer earlier = OfferDeclined(model, job, out, modelFile, number, cutLines);
    if (earlier == Offer::Recovered) {
        SetAsideOffered(autosave, offer, job, number);
        TakeDeclinedCutLines(cutLines, job, number);
        return true;
    }
    if (earlier == Offer::Stop) return false;
    if (!LoadZTMFile(model, modelFile, job.progressId, out)) return false;  // the autosave, if any, stays
    SetAsideOffered(autosave, offer, job, number);
    return true;
}

bool CaseFiles::OpenCase(ZtModel& model, CaseLoadJob& job, CaseLoadResult& out)
{
    CaseFileState& s = out.state;
    out.referenceKey = s.patientNumber + s.phaseFolder;
    if (s.loadMode == LOAD_NEW_CASE)
    {
        const fs::path folder = !s.loadPath[0].empty() ? s.loadPath[0].parent_path() : s.loadPath[1].parent_path();
        const auto file = CaseModelFileIn(folder, model.GetPatientInfo().GetPatientNum());
        // A case started again from its scans (a web link names them) still
        // offers the work its autosave holds first: the scans are read only
        // when that is declined, and the declined autosave is kept aside.
        std::string number;
        const fs::path autosave = file ? WaitingAutoSave(job, s, *file, number) : fs::path();
        Offer offer = autosave.empty()
                          ? Offer::None
                          : OfferAutoSave(model, job, out, autosave, *file, RecoverAutoSaveQuestion(autosave, *file));
        if (offer == Offer::Stop) return false;
        // The recoveries declined at earlier opens are offered again.
        if (offer != Offer::Recovered && file)
        {
            fs::path cutLines;
            const Offer earlier = OfferDeclined(model, job, out, *file, number, cutLines);
            if (earlier == Offer::Stop) return false;
            if (earlier == Offer::Recovered)
            {
                SetAsideOffered(autosave, offer, job, number);
                TakeDeclinedCutLines(cutLines, job, number);
                offer = Offer::Recovered;
            }
        }
        if (offer == Offer::Recovered)
        {
            // From now on the case is its case model file.
            s.loadMode = LOAD_MODEL_FILE;
            s.loadPath[0] = *file;
            s.loadPath[1].clear();
            out.recentEntry = RecentEntryOfModelFile(*file);
            return true;
        }
        if (!s.loadPath[0].empty())
        {
            SayReading(job.progressId, kMsgReadingUpperScan, s.loadPath[0]);
            if (!LoadStl(model, s.loadPath[0], true, job.progressId)) return false;
            s.importPath[0] = s.loadPath[0];
        }
        if (!s.loadPath[1].empty())
        {
            SayReading(job.progressId, kMsgReadingLowerScan, s.loadPath[1]);
            if (!LoadStl(model, s.loadPath[1], false, job.progressId)) return false;
            if (s.loadPath[0].empty()) s.importPath[1] = s.loadPath[1];
        }
        ztfile::RemoveStaleTempFiles(folder);
        SetAsideOffered(autosave, offer, job, number);
        out.recentEntry = MakeRecentEntry(LOAD_NEW_CASE, folder);
        s.casePath = file ? *file : fs::path();
        s.caseTitle = GetFileName(s.casePath);
        out.fitView = true;
        return true;
    }
    if (s.loadMode != LOAD_MODEL_FILE) return false;
    if (!OpenModelFileWithRecovery(model, job, out)) return false;
    out.recentEntry = RecentEntryOfModelFile(s.loadPath[0]);
    return true;
}

CaseLoadResult CaseFiles::LoadCase(CaseLoadJob job)
{
    CaseLoadResult out;
    out.state = job.state;
    if (job.download) job.download();
    auto model = std::make_unique<ZtModel>();
    bool ok = !Cancelled(job.progressId);
    if (ok && !job.vxFile.empty())
    {
        // A VX tooth file: the teeth it holds, as a case of no file yet.
        ZtReadWriteFile reader(model.get(), job.progressId);
        ok = reader.ReadVX(job.vxFile);
        if (!ok && !Cancelled(job.progressId)) m_ui.ShowError(kMsgVxReadFailed);
        if (ok) model->SortTeeth();
        out.state = CaseFileState{};  // named by no case folder: no other case's photographs
        out.fitView = true;
    }
    else
    {
        if (ok) ok = PrepareNewCase(model->GetPatientInfo(), out.state, job.launch ? &*job.launch : nullptr);
        if (ok) ok = OpenCase(*model, job, out);
    }
    out.cancelled = Cancelled(job.progressId);
    out.ok = ok && !out.cancelled;
    // Still on the loading thread: the first autosave only copies.
    if (out.ok) PrepareCaseSnapshot(*model);
    out.model = std::move(model);
    return out;
}

// ---------------------------------------------------------------- saving

bool CaseFiles::SaveZTMTo(ZtModel& model, const ZtXForm& view, const fs::path& file, const std::string& versionName,
                          std::string* error, CaseFileUi* ui)
{
    const int tag = ZtFileVersionMgr::GetInstance().GetVersionTag(ZT_FILE_CASE_MODEL, versionName);
    if (tag < 0)
    {
        if (error) *error = "unknown case file version " + versionName;
        return false;
    }
    // The case as it stands now, taken here in memory (the meshes' arrays
    // shared, only what changed copied), written by a worker behind the
    // wait dialog while the window keeps answering.
    std::unique_ptr<CaseSnapshot> snapshot = TakeCaseSnapshotForSave(model, view, tag);
    if (!snapshot)
    {
        // A case without a jaw is a few records: written here.
        ZtReadWriteFile writer(&model, 0);
        writer.SetViewForm(view);
        if (writer.WriteZTM(file, tag)) return true;
        if (error) *error = writer.GetError();
        return false;
    }
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    const unsigned counter = progress.count();
    progress.SetPosAndMessage(counter, 0, kMsgSavingCase);
    std::string why;
    const auto write = [&snapshot, &file, &why, counter] { return snapshot->WriteTo(file, counter, &why); };
    const bool ok = ui ? ui->RunWaiting(kMsgSavingCase, counter, write) : write();
    progress.uncount(counter);
    if (!ok && error) *error = why.empty() ? std::string("the case was not written") : why;
    return ok;
}

bool CaseFiles::WriteCaseModelFile(ZtModel& model, const ZtXForm& view, const fs::path& file,
                                   const std::string& versionName, std::string* error)
{
    AutoSaveMgr& autosave = AutoSaveMgr::GetInstance();
    const std::function<void()> resume = m_autoSaveHold ? m_autoSaveHold() : [&autosave, was = autosave.IsEnabled()] {
        autosave.DisableAndWaitIdle();
        return std::function<void()>([&autosave, was] {
            if (was) autosave.SetEnabled(true);
        });
    }();
    const bool ok = SaveZTMTo(model, view, file, versionName, error, &m_ui);
    if (ok)
    {
        // A later open offers nothing older than this file: the autosave
        // goes (the next one is written from the saved case on), and with
        // it the recoveries declined before and the file a recovery replaced.
        const fs::path dir = autosave.GetDir();
        const std::string& number = model.GetPatientInfo().GetPatientNum();
        if (const fs::path caseAutoSave = AutoSaveMgr::FilePathFor(dir, number, AUTOSAVE_CASE);
            !caseAutoSave.empty() && Exists(caseAutoSave))
            RemoveFile(caseAutoSave);
        AutoSaveMgr::RemoveDeclined(dir, number);
        if (const fs::path backup = BackupOfCaseFile(file); Exists(backup)) RemoveFile(backup);
    }
    if (resume) resume();
    return ok;
}

bool CaseFiles::SaveCase(ZtModel& model, const ZtXForm& view, const std::function<bool()>& flushPage)
{
    m_lastWriteFailed = false;
    m_lastPageWorkLeftOut = false;
    if (!model.HasPatientInfo())
    {
        // The user completes the case information, then the save goes on.
        m_ui.ShowWarn(kMsgCompletePatientInfo);
        if (!m_ui.AskPatientRecord(model.GetPatientInfo()) || !model.HasPatientInfo()) return false;
    }
    const std::string version = ZtFileVersionMgr::GetInstance().GetLatestVersionName(ZT_FILE_CASE_MODEL);
    if (flushPage && !flushPage())
    {
        // The page has said what it could not apply; the case is saved as
        // it stands, so no work already applied waits on the page.
        m_lastPageWorkLeftOut = true;
        ZT_LOG_WARN(ztlog::Morvik(), "the open page could not apply its work; the case is saved without it");
    }
    fs::path path = m_state.casePath;
    const bool chosen = path.empty();
    if (chosen)
    {
        // The case's own phase folder when it has one, else the dialog's
        // case folder (never the folder the scans were imported from, often
        // a shared scan folder), and the patient's file name are proposed.
        const fs::path folder = m_state.stlCaseFolder;
        const std::string& number = model.GetPatientInfo().GetPatientNum();
        const auto name = CaseModelFileIn(fs::path("."), number);
        const auto answer = m_ui.AskSavePath(folder, name ? name->filename().string() : std::string());
        if (!answer || answer->empty()) return false;
        path = *answer;
    }
    std::string error;
    if (!WriteCaseModelFile(model, view, path, version, &error))
    {
        ZT_LOG_ERROR(ztlog::Morvik(), "case not saved to " << path.string() << ": " << error);
        m_lastWriteFailed = true;
        m_ui.ShowError(std::string(kMsgSaveFailed) + "\n" + path.string() + "\n" + error);
        return false;
    }
    m_state.casePath = path;
    m_state.caseTitle = GetFileName(path);
    // Saved as the case model file of its phase folder, the recent list
    // reopens this file from now on, not the scans it was made from; a file
    // the save dialog chose elsewhere (a case made from imported scans) is
    // listed as the file itself.
    std::error_code ec;
    if (const auto own = ExistingCaseModelFile(path.parent_path()); own && fs::equivalent(*own, path, ec))
        AddRecentCase(MakeRecentEntry(LOAD_MODEL_FILE, path.parent_path()));
    else if (chosen)
        AddRecentCase(MakeRecentEntry(LOAD_MODEL_FILE, path));
    return true;
}

bool CaseFiles::UpdateZTM(ZtModel& model, const ZtXForm& view)
{
    if (m_state.casePath.empty() || m_state.loadMode == LOAD_NEW_CASE) return false;
    std::string line;
    {
        std::ifstream in(m_state.casePath, std::ios::in | std::ios::binary);
        if (!in) return false;
        std::getline(in, line);
    }
    const auto name = VersionNameOfFirstLine(line);
    if (!name) return false;
    const int tag = ZtFileVersionMgr::GetInstance().GetVersionTag(ZT_FILE_CASE_MODEL, *name);
    if (tag == 200)
    {
        m_ui.ShowError(kMsgVersionTooOld);
        return false;
    }
    std::string error;
    if (!WriteCaseModelFile(model, view, m_state.casePath, *name, &error))
    {
        ZT_LOG_ERROR(ztlog::Morvik(), "case not re-written in version " << *name << ": " << error);
        m_ui.ShowError(std::string(kMsgSaveFailed) + "\n" + m_state.casePath.string() + "\n" + error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- recent files

bool CaseFiles::OpenRecentFile(int index, const std::function<bool()>& load)
{
    ZtSystemOption& options = ZtSystemOption::GetInstance();
    std::string entry = options.GetRecentFile(index);
    auto parsed = ParseRecentEntry(entry);
    // A case first opened from its scans and saved since: its case model file.
    if (parsed && parsed->type == "STL" && !parsed->path.empty() && ExistingCaseModelFile(parsed->path))
    {
        parsed->type = "ZTM";
        entry = MakeRecentEntry(LOAD_MODEL_FILE, WithoutTrailingSeparators(parsed->path));
    }
    if (!entry.empty()) AddRecentCase(entry);
    if (!parsed)
    {
        m_ui.ShowError(kMsgRecentPathError);
        return false;
    }
    if (parsed->path.empty()) return true;
    if (!OpenCaseFile(parsed->path, parsed->type)) return false;
    return load ? load() : false;
}

std::string GetLastRecentPath()
{
    const std::string entry = ZtSystemOption::GetInstance().GetRecentFile(0);
    return entry.empty() ? std::string() : entry.substr(1);
}

fs::path CaseFolderOf(const CaseFileState& state)
{
    if (!state.casePath.empty()) return state.casePath.parent_path();
    // A case of no file yet has a folder only when a phase folder named it:
    // scans imported into an empty window have none (and so no other case's
    // photographs, whatever the recent list holds).
    return state.loadMode == LOAD_NEW_CASE ? state.stlCaseFolder : fs::path();
}
