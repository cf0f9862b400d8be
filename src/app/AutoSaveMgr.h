#pragma once
// The autosave service: while a case is open, a background thread saves it
// into an autosave file at intervals and asks the open tool page to flush its
// cut lines into a second file, so that work survives a crash.
//
// Files, in the folder of the setting CFG_AUTO_SAVE_DIR, named by the case's
// patient number: "m<number>.teethcut.autosave" (cut lines) and
// "m<number>.ztm.autosave" (case), the latter written as "<name>.tmp" and
// renamed over the old file only once the write has succeeded, so the last
// good autosave is never lost. A patient number that could name another
// folder (empty, "..", a separator) gives no file at all.
//
// The case is never serialised while the user-interface thread changes it:
// the client takes an in-memory snapshot on the user-interface thread, and the
// autosave thread writes that snapshot.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ZtFStream.h"

// Told once when autosaving fails: "自动保存失败，请检查自动保存文件夹的磁盘空间和写入权限!"
extern const char* const kMsgAutoSaveFailed;

enum AutoSaveKind : int
{
    AUTOSAVE_CUTLINES = 1,
    AUTOSAVE_CASE = 2,
    AUTOSAVE_ALL = 255,
};

// A copy of the case taken on the user-interface thread; written on the autosave thread.
class AutoSaveSnapshot
{
public:
    virtual ~AutoSaveSnapshot() = default;
    // Writes the whole case file at `file` (flushed to disk); false on failure.
    virtual bool WriteTo(const std::filesystem::path& file) = 0;
};

// What the service needs of the main window. The implementation carries the
// first two calls to the user-interface thread.
class AutoSaveClient
{
public:
    virtual ~AutoSaveClient() = default;
    // Whether a case with at least one jaw is open, and its patient number.
    virtual bool QueryCase(std::string& patientNumber) = 0;
    // A snapshot of the open case; null when there is none.
    virtual std::unique_ptr<AutoSaveSnapshot> TakeCaseSnapshot() = 0;
    // Tells the open tool page to flush its pending state (false: an autosave).
    // Runs on the autosave thread, inside the save lock.
    virtual void NotifyPageAboutToSave(bool forSave) = 0;
    // The patient number of the open case, asked on the calling thread.
    virtual std::string GetPatientNumber() = 0;
    // An autosave could not be written. Called on the autosave thread (for
    // the cut lines inside the save lock), once for a run of failures (again
    // only after a save has succeeded); must not wait for the user-interface
    // thread.
    virtual void AutoSaveFailed() {}
};

// Tick counting of the autosave thread: a kind falls due on the tick after its
// counter has reached 6 x its interval (minutes of 10-second ticks), and its
// counter starts again at 0. An interval of 0 or less is due on every tick.
class AutoSaveSchedule
{
public:
    // Advances one tick; returns the kinds due (bits AUTOSAVE_CASE, AUTOSAVE_CUTLINES).
    int Tick(int caseIntervalMinutes, int cutLineIntervalMinutes);
    void Reset() { m_caseTicks = m_cutTicks = 0; }

private:
    int m_caseTicks = 0;
    int m_cutTicks = 0;
};

class AutoSaveMgr
{
public:
    static AutoSaveMgr& GetInstance();
    // Stops the thread and gives a fresh service (tests).
    static void ResetInstance();

    AutoSaveMgr() = default;
    ~AutoSaveMgr();
    AutoSaveMgr(const AutoSaveMgr&) = delete;
    AutoSaveMgr& operator=(const AutoSaveMgr&) = delete;

    void SetClient(AutoSaveClient* client) { m_client = client; }
    AutoSaveClient* GetClient() const { return m_client; }

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // True while a save step (the page flush or the case file) is running.
    bool IsSaving() const { return m_saving; }
    void SetRestoredCase(bool restored) { m_restoredCase = restored; }
    bool IsRestoredCase() const { return m_restoredCase; }

    std::string GetDir() const;
    int GetCaseInterval() const;
    int GetCutLineInterval() const;

    // The file of a kind for the open case's patient number; empty when there
    // is no safe name (or for another kind).
    std::filesystem::path GetFilePath(int kind) const;
    static std::filesystem::path FilePathFor(const std::filesystem::path& dir, const std::string& patientNumber,
                                             int kind);

    // A declined recovery: the case's autosave files are kept aside, out of
    // the way of the next autosave, as "<name>.declined-<yyyymmdd-hhmmss>",
    // the local time the case autosave was written (both files under the
    // case file's time; "-2", "-3" ... when that name is taken). Every
    // declined recovery is kept so, none over another, until the case is
    // next saved; the next open offers them again (DeclinedFor).
    static void KeepDeclined(const std::filesystem::path& dir, const std::string& patientNumber);
    // The case was saved: the autosave files every recovery declined go.
    static void RemoveDeclined(const std::filesystem::path& dir, const std::string& patientNumber);
    // A declined recovery kept aside.
    struct Declined
    {
        std::filesystem::path caseFile;     // the case autosave
        std::filesystem::path cutLineFile;  // its cut-line autosave, when one was kept with it
        std::string time;                   // when it was written: "yyyy-mm-dd hh:mm:ss", local time
    };
    // When a file was written, as people read it: "yyyy-mm-dd hh:mm:ss", local time.
    static std::string WrittenTime(const std::filesystem::path& file);
    // The declined recoveries of a case kept in `dir`, the newest first.
    static std::vector<Declined> DeclinedFor(const std::filesystem::path& dir, const std::string& patientNumber);

    // Opens the kind's file for reading (the folder is created when missing);
    // null only when there is no path. The caller tests IsOpen.
    std::unique_ptr<ZtFStream> OpenForRead(int kind, int mode);
    // Writes the kind's file whole, through a temporary file and rename (the
    // folder is created when missing): a crash while writing never leaves a
    // half-written autosave. False when there is no path or the write failed
    // (the old file is then kept).
    bool WriteFile(int kind, std::string_view bytes);

    // One autosave step for the given kinds (bits of AutoSaveKind); the case
    // goes first. Returns false when a case file write failed.
    bool Save(int flags);
    // Waits while a save step runs, at most n + 1 sleeps of 1 ms; true when
    // none runs any more.
    bool WaitIdle(int n);
    // Waits, without limit, until no save step runs.
    void WaitIdleForever();
    // Switches autosaving off and returns once no save step runs; none
    // starts afterwards until autosaving is switched on again. For code that
    // is about to take away what a save step reads (the open page).
    void DisableAndWaitIdle();
    void RemoveFiles(int kind);

    // The thread: wakes every tick period (10 s) until stopped; Stop returns as
    // soon as a running save step has finished.
    void StartThread();
    void StopThread();
    bool IsThreadRunning() const { return m_thread.joinable(); }
    void SetTickPeriod(std::chrono::milliseconds period) { m_tickPeriod = period; }
    // Ticks the thread has counted since it started (tests).
    int TickCount() const { return m_ticks; }

private:
    static void AutoSaveThreadProc(AutoSaveMgr* self);
    bool SaveCaseFile(const std::filesystem::path& path);
    // Tells the client of the first failure of a run; a success ends the run.
    void NoteOutcome(bool ok);

    std::atomic<AutoSaveClient*> m_client{nullptr};
    std::atomic<bool> m_enabled{true};
    std::mutex m_enableLock;
    std::mutex m_saveLock;
    std::atomic<bool> m_saving{false};
    std::atomic<bool> m_restoredCase{false};
    std::atomic<bool> m_failureTold{false};

    std::thread m_thread;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stop = false;
    std::chrono::milliseconds m_tickPeriod{10000};
    std::atomic<int> m_ticks{0};
};

// Keeps autosaving off for its lifetime and switches it on again at the end.
class AutoSavePause
{
public:
    AutoSavePause() { AutoSaveMgr::GetInstance().SetEnabled(false); }
    ~AutoSavePause() { AutoSaveMgr::GetInstance().SetEnabled(true); }
    AutoSavePause(const AutoSavePause&) = delete;
    AutoSavePause& operator=(const AutoSavePause&) = delete;
};
