/*
 * Periodic autosave of the open case, with recovery bookkeeping for its files. A background thread
 * wakes each tick, asks AutoSaveSchedule which kinds are due from the configured intervals, and
 * calls Save. Save either has the client snapshot the case, which is written to a temporary file
 * renamed over the autosave, or tells the page to save its cut lines. m_saveLock together with
 * m_enabled lets DisableAndWaitIdle wait out a running step, and m_saving lets WaitIdle poll. A
 * declined recovery renames both files aside with a time suffix, and DeclinedFor lists these
 * copies newest first.
 */
#include "AutoSaveMgr.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"

namespace fs = std::filesystem;

const char* const kMsgAutoSaveFailed = "自动保存失败，请检查自动保存文件夹的磁盘空间和写入权限!";

namespace {
std::unique_ptr<AutoSaveMgr>& Instance()
{
    // The holder is created on first use; ResetInstance replaces the object inside it, so each
    // GetInstance call after a reset returns the new object.
    static std::unique_ptr<AutoSaveMgr> inst = std::make_unique<AutoSaveMgr>();
    return inst;
}

// Creates the folder one level deep, as the service always has.
void EnsureFolder(const fs::path& dir)
{
    std::error_code ec;
    // Errors land in ec and are ignored; a folder that cannot be made shows only when the later
    // open or write fails.
    if (!dir.empty() && !fs::exists(dir, ec)) fs::create_directory(dir, ec);
}

// Clears the saving flag however the step ends.
struct SavingScope
{
    std::atomic<bool>& flag;
    explicit SavingScope(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~SavingScope() { flag = false; }
};
}  // namespace

int AutoSaveSchedule::Tick(int caseInterval, int cutLineInterval)
{
    int due = 0;
    // From a zero counter and interval 1, ticks one to six only count and the seventh is due, then
    // counting restarts; an interval of 0 makes the kind due on every tick.
    if (m_caseTicks < 6 * caseInterval) {
        ++m_caseTicks;
    } else {
        due |= AUTOSAVE_CASE;
        m_caseTicks = 0;
    }
    if (m_cutTicks < 6 * cutLineInterval) {
        ++m_cutTicks;
    } else {
        due |= AUTOSAVE_CUTLINES;
        m_cutTicks = 0;
    }
    return due;
}

AutoSaveMgr& AutoSaveMgr::GetInstance() { return *Instance(); }

void AutoSaveMgr::ResetInstance()
{
    Instance()->StopThread();
    Instance() = std::make_unique<AutoSaveMgr>();
}

AutoSaveMgr::~AutoSaveMgr() { StopThread(); }

void AutoSaveMgr::SetEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_enableLock);
    m_enabled = enabled;
}

// Each getter reads the configuration on every call, so a changed setting applies from the next
// tick.
std::string AutoSaveMgr::GetDir() const { return ZtConfigMgr::GetInstance().GetStringValue(CFG_AUTO_SAVE_DIR); }
int AutoSaveMgr::GetCaseInterval() const { return ZtConfigMgr::GetInstance().GetIntValue(CFG_AUTO_SAVE_INTERVAL); }
int AutoSaveMgr::GetCutLineInterval() const
{
    return ZtConfigMgr::GetInstance().GetIntValue(CFG_AUTO_SAVE_INTERVAL_CUTLINE);
}

fs::path AutoSaveMgr::FilePathFor(const fs::path& dir, const std::string& patientNumber, int kind)
{
    if (dir.empty()) return {};
    // A number holding "..", an empty number or an unknown kind gives an empty path, which the
    // callers shown here treat as nothing to do.
    if (patientNumber.find("..") != std::string::npos) return {};
    const char* suffix = kind == AUTOSAVE_CUTLINES ? ".teethcut.autosave" : kind == AUTOSAVE_CASE ? ".ztm.autosave" : nullptr;
    if (!suffix || patientNumber.empty()) return {};
    // Patient number 123 with the case kind gives m123.ztm.autosave; when JoinOutsideName yields
    // nothing, the path is empty as well.
    const auto joined = ztfile::JoinOutsideName(dir, "m" + patientNumber + suffix);
    return joined ? *joined : fs::path();
}

namespace {

constexpr const char* kDeclinedMark = ".declined";

// The local time a file was written, as "yyyymmdd-hhmmss" (for names) and
// "yyyy-mm-dd hh:mm:ss" (for people); now when the file has no time.
std::pair<std::string, std::string> WrittenAt(const fs::path& file)
{
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    const std::time_t t = ec ? std::time(nullptr)
                             : std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local{};
    // Both strings come from the same local time, so the name form and the shown form agree.
    localtime_r(&t, &local);
    char stamp[32], shown[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &local);
    return {stamp, shown};
}

// "yyyymmdd-hhmmss[-n]" as "yyyy-mm-dd hh:mm:ss"; empty when it is not one.
std::string ShownStamp(const std::string& stamp)
{
    // Only the first 15 characters are checked, so a trailing "-n" counter is dropped from the
    // shown form.
    if (stamp.size() < 15 || stamp[8] != '-') return {};
    for (size_t i = 0; i < 15; ++i)
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(stamp[i]))) return {};
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(9, 2) + ":" +
           stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
}

bool AllDigits(const std::string& s, size_t from, size_t n)
{
    // A range running past the end gives false instead of reading beyond the string.
    if (from + n > s.size()) return false;
    for (size_t i = from; i < from + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Whether `name` is a declined copy of the autosave file named `autosave`:
// exactly "<autosave>.declined" (kept before declined copies had a time) or
// "<autosave>.declined-yyyymmdd-hhmmss", optionally followed by "-<n>". The
// stamp ("" for the first form) goes to `stamp`. Another case's autosave
// whose patient number merely begins the same way (a number may hold dots
// and dashes) is not one.
bool IsDeclinedCopy(const std::string& name, const std::string& autosave, std::string& stamp)
{
    const std::string prefix = autosave + kDeclinedMark;
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    stamp.clear();
    if (rest.empty()) return true;
    // "-" yyyymmdd "-" hhmmss
    if (rest.size() < 16 || rest[0] != '-' || !AllDigits(rest, 1, 8) || rest[9] != '-' || !AllDigits(rest, 10, 6))
        return false;
    // A counter must be a dash followed by at least one digit and nothing else; a bare trailing
    // dash fails.
    if (rest.size() > 16 && (rest[16] != '-' || rest.size() == 17 || !AllDigits(rest, 17, rest.size() - 17)))
        return false;
    // The stamp keeps its counter, as in yyyymmdd-hhmmss-3, without the leading dash.
    stamp = rest.substr(1);
    return true;
}

}  // namespace

void AutoSaveMgr::KeepDeclined(const fs::path& dir, const std::string& patientNumber)
{
    const fs::path caseFile = FilePathFor(dir, patientNumber, AUTOSAVE_CASE);
    const fs::path cutFile = FilePathFor(dir, patientNumber, AUTOSAVE_CUTLINES);
    if (caseFile.empty() || cutFile.empty()) return;
    std::error_code ec;
    const bool hasCase = fs::exists(caseFile, ec), hasCut = fs::exists(cutFile, ec);
    if (!hasCase && !hasCut) return;
    // Both under the case file's time, at a name neither of an earlier refusal has.
    const std::string stamp = WrittenAt(hasCase ? caseFile : cutFile).first;
    std::string suffix;
    // The first try has no counter and later tries add -2, -3 and so on; the loop stops at the
    // first suffix free for both names, so the two files share one suffix even when only one
    // exists.
    for (int n = 1;; ++n) {
        suffix = std::string(kDeclinedMark) + "-" + stamp + (n > 1 ? "-" + std::to_string(n) : "");
        fs::path a = caseFile, b = cutFile;
        a += suffix;
        b += suffix;
        if (!fs::exists(a, ec) && !fs::exists(b, ec)) break;
    }
    // A failed rename is logged and leaves that file in place, while the other file is still
    // moved.
    for (const fs::path& file : {caseFile, cutFile}) {
        if (!fs::exists(file, ec)) continue;
        fs::path aside = file;
        aside += suffix;
        fs::rename(file, aside, ec);
        if (ec)
            ZT_LOG_ERROR(ztlog::Morvik(), "cannot keep the declined autosave " << file.string() << " aside: " << ec.message());
        else
            ZT_LOG_INFO(ztlog::Morvik(), "recovery declined: " << file.string() << " kept as " << aside.string()
                                                                << " until the case is saved");
    }
}

std::vector<AutoSaveMgr::Declined> AutoSaveMgr::DeclinedFor(const fs::path& dir, const std::string& patientNumber)
{
    std::vector<Declined> out;
    const fs::path caseFile = FilePathFor(dir, patientNumber, AUTOSAVE_CASE);
    const fs::path cutFile = FilePathFor(dir, patientNumber, AUTOSAVE_CUTLINES);
    if (caseFile.empty() || cutFile.empty()) return out;
    // Only copies of the case file are scanned; a cut-line copy is attached as a partner and is
    // never listed alone.
    const std::string autosaveName = caseFile.filename().string();
    std::vector<std::pair<std::string, Declined>> found;  // by stamp
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        std::string stamp;
        if (!IsDeclinedCopy(name, autosaveName, stamp)) continue;
        // The rest is everything after ".declined", so the partner is the cut-line name with the
        // same tail.
        const std::string rest = name.substr(autosaveName.size() + std::string(kDeclinedMark).size());
        if (stamp.empty()) stamp = WrittenAt(entry.path()).first;  // an older refusal: its file's time
        Declined d;
        d.caseFile = entry.path();
        fs::path partner = cutFile;
        partner += kDeclinedMark + rest;
        if (fs::exists(partner, ec)) d.cutLineFile = partner;
        d.time = ShownStamp(stamp);
        // "-2" after "-1": a name's number counts as part of its stamp.
        const auto dash = stamp.find('-', 9);
        // A stamp without a counter counts as 1, and the counter is zero-padded to six digits so
        // that string order matches number order: -10 sorts after -9.
        const int n = dash == std::string::npos ? 1 : std::atoi(stamp.c_str() + dash + 1);
        char key[48];
        std::snprintf(key, sizeof key, "%s-%06d", stamp.substr(0, 15).c_str(), n);
        found.emplace_back(key, std::move(d));
    }
    // Keys sorted in descending order put the newest refusal first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

void AutoSaveMgr::RemoveDeclined(const fs::path& dir, const std::string& patientNumber)
{
    // Both kinds are scanned, so a cut-line copy whose case copy is gone is still removed.
    for (int kind : {AUTOSAVE_CASE, AUTOSAVE_CUTLINES}) {
        const fs::path file = FilePathFor(dir, patientNumber, kind);
        if (file.empty()) continue;
        const std::string autosaveName = file.filename().string();
        std::error_code ec;
        std::vector<fs::path> gone;
        std::string stamp;
        for (const auto& entry : fs::directory_iterator(dir, ec))
            if (IsDeclinedCopy(entry.path().filename().string(), autosaveName, stamp)) gone.push_back(entry.path());
        // Matches are collected first and removed after the scan, so the directory does not change
        // while it is iterated; removal errors are ignored.
        for (const fs::path& g : gone) fs::remove(g, ec);
    }
}

fs::path AutoSaveMgr::GetFilePath(int kind) const
{
    // m_client is read once into a local, so the check and the use see the same pointer.
    AutoSaveClient* client = m_client;
    if (!client) return {};
    return FilePathFor(GetDir(), client->GetPatientNumber(), kind);
}

std::unique_ptr<ZtFStream> AutoSaveMgr::OpenForRead(int kind, int mode)
{
    EnsureFolder(GetDir());
    const fs::path path = GetFilePath(kind);
    if (path.empty()) return nullptr;
    return std::make_unique<ZtFStream>(path, mode | ZtFStream::kIn, ZtFStream::kShareDenyNone);
}

bool AutoSaveMgr::WriteFile(int kind, std::string_view bytes)
{
    EnsureFolder(GetDir());
    const fs::path path = GetFilePath(kind);
    if (path.empty()) return false;
    std::string error;
    const bool ok = ztfile::WriteFileAtomically(path, bytes, &error);
    if (!ok) ZT_LOG_ERROR(ztlog::Morvik(), "autosave file not written: " << error);
    NoteOutcome(ok);
    return ok;
}

void AutoSaveMgr::NoteOutcome(bool ok)
{
    if (ok) {
        m_failureTold = false;
        return;
    }
    // exchange reports only the first failure of a run to the client; the next success clears the
    // flag so a later failure is reported again.
    if (m_failureTold.exchange(true)) return;
    if (AutoSaveClient* client = m_client) client->AutoSaveFailed();
}

bool AutoSaveMgr::SaveCaseFile(const fs::path& path)
{
    AutoSaveClient* client = m_client;
    std::unique_ptr<AutoSaveSnapshot> snapshot = client ? client->TakeCaseSnapshot() : nullptr;
    if (!snapshot) return true;  // the case went away meanwhile: nothing to save
    fs::path tmp = path;
    tmp += ".tmp";
    // Only the temporary file is removed on failure, so the previous autosave stays untouched.
    if (!snapshot->WriteTo(tmp)) {
        std::error_code ec;
        fs::remove(tmp, ec);
        ZT_LOG_ERROR(ztlog::Morvik(), "autosave of the case failed; the previous autosave file is kept");
        return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);  // replaces the old autosave in one step
    if (ec) {
        fs::remove(tmp, ec);
        ZT_LOG_ERROR(ztlog::Morvik(), "autosave could not replace " << path.string() << ": " << ec.message());
        return false;
    }
    return true;
}

bool AutoSaveMgr::Save(int flags)
{
    AutoSaveClient* client = m_client;
    // Disabled, no client or no open case all count as success, so no failure is reported for
    // them.
    if (!m_enabled || !client) return true;
    std::string patientNumber;
    if (!client->QueryCase(patientNumber)) return true;
    const fs::path dir = GetDir();
    EnsureFolder(dir);
    const fs::path path = FilePathFor(dir, patientNumber, AUTOSAVE_CASE);
    if (path.empty()) return true;

    bool ok = true;
    // The flag is read again under the lock: DisableAndWaitIdle relies on no
    // step starting once it has held the lock.
    if ((flags & AUTOSAVE_CUTLINES) && m_enabled) {
        std::lock_guard<std::mutex> lock(m_saveLock);
        if (m_enabled) {
            SavingScope saving(m_saving);
            // The page saves its cut lines itself when notified; this path never sets wrote, so it
            // reports no outcome and leaves ok true.
            client->NotifyPageAboutToSave(false);
        }
    }
    bool wrote = false;
    // The case save takes the lock separately, so a DisableAndWaitIdle that runs between the two
    // kinds stops the second.
    if ((flags & AUTOSAVE_CASE) && m_enabled) {
        std::lock_guard<std::mutex> lock(m_saveLock);
        if (m_enabled) {
            SavingScope saving(m_saving);
            ok = SaveCaseFile(path);
            wrote = true;
        }
    }
    if (wrote) NoteOutcome(ok);  // outside the lock: the client must not hold a save up
    return ok;
}

bool AutoSaveMgr::WaitIdle(int n)
{
    int i = 0;
    // Polls once per millisecond: with n of 3 it checks four times and then returns false if a
    // save still runs; a negative n returns false at once, even when idle.
    while (m_saving && i <= n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++i;
    }
    return i <= n;
}

void AutoSaveMgr::WaitIdleForever()
{
    while (m_saving) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AutoSaveMgr::DisableAndWaitIdle()
{
    // The flag is cleared before the lock is taken, so a step blocked on the lock finds it false
    // and does nothing.
    SetEnabled(false);
    std::lock_guard<std::mutex> lock(m_saveLock);  // a running step ends before this returns
}

void AutoSaveMgr::RemoveFiles(int kind)
{
    std::error_code ec;
    // AUTOSAVE_ALL removes both files; a missing file or a removal error is ignored.
    if (kind == AUTOSAVE_CASE || kind == AUTOSAVE_ALL) {
        const fs::path p = GetFilePath(AUTOSAVE_CASE);
        if (!p.empty()) fs::remove(p, ec);
    }
    if (kind == AUTOSAVE_CUTLINES || kind == AUTOSAVE_ALL) {
        const fs::path p = GetFilePath(AUTOSAVE_CUTLINES);
        if (!p.empty()) fs::remove(p, ec);
    }
}

void AutoSaveMgr::StartThread()
{
    // Starting again while the thread runs does nothing.
    if (m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        // m_stop is reset under the mutex, so a stop request from an earlier StopThread does not
        // end the new thread.
        m_stop = false;
    }
    m_ticks = 0;
    m_thread = std::thread(&AutoSaveMgr::AutoSaveThreadProc, this);
}

void AutoSaveMgr::StopThread()
{
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCv.notify_all();
    // The join also waits for any save in progress, since the thread checks m_stop only between
    // ticks.
    m_thread.join();
}

void AutoSaveMgr::AutoSaveThreadProc(AutoSaveMgr* self)
{
    AutoSaveSchedule schedule;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(self->m_stopMutex);
            // With the predicate, wait_for returns true only once stopped, so a spurious wakeup
            // neither ends the loop nor cuts the tick short.
            if (self->m_stopCv.wait_for(lock, self->m_tickPeriod, [self] { return self->m_stop; })) return;
        }
        ++self->m_ticks;
        // A new schedule is made each time the thread starts, so counting does not carry over from
        // an earlier run.
        const int due = schedule.Tick(self->GetCaseInterval(), self->GetCutLineInterval());
        // When both kinds are due on one tick, they run as two separate Save calls, the case
        // first.
        if (due & AUTOSAVE_CASE) self->Save(AUTOSAVE_CASE);
        if (due & AUTOSAVE_CUTLINES) self->Save(AUTOSAVE_CUTLINES);
    }
}

std::string AutoSaveMgr::WrittenTime(const fs::path& file) { return WrittenAt(file).second; }
