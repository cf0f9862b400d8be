#pragma once
// The main window's part of the case exchange: the launch record, the launch
// string and server choice kept by the update check, the web requests, the
// upload command with its worker, and the downloads of a case load. The main
// window owns one CaseExchange and forwards its commands to it.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ExchangeUi.h"
#include "LaunchInfo.h"
#include "WebRequests.h"
#include "ZtHttpClient.h"

class CaseExchange
{
public:
    explicit CaseExchange(ExchangeUi& ui);
    CaseExchange(const CaseExchange&) = delete;
    CaseExchange& operator=(const CaseExchange&) = delete;

    LaunchInfo& Launch() { return m_launch; }
    const LaunchInfo& Launch() const { return m_launch; }

    // Main-window initialisation: parses the launch string (launch values
    // refused for control characters are named in one message) and fetches
    // the patient record (its failure is shown, not returned).
    void InitLaunch(const std::string& launchString);

    // The time limits of the checks made at start-up (the update check and the
    // patient record): the program waits no longer for them and goes on
    // without them. Shorter than the server configuration's, which the
    // transfers of a case load use.
    static constexpr ZtHttpTimeouts kStartupTimeouts{5, 5, 10};
    void SetStartupTimeouts(const ZtHttpTimeouts& t) { m_startupTimeouts = t; }
    const ZtHttpTimeouts& StartupTimeouts() const { return m_startupTimeouts; }

    // --- update check (start-up, before the main window shows) ---

    // How the update check starts the updater and ends the process; tests
    // replace both.
    struct UpdateHooks
    {
        std::function<bool(const std::filesystem::path& updater, const std::string& launchString)> startUpdater;
        std::function<void(int exitCode)> exitProcess;
        std::filesystem::path programFolder;
    };
    void SetUpdateHooks(UpdateHooks hooks) { m_hooks = std::move(hooks); }
    // Keeps the launch string and whether it holds the pair "Nationality=2",
    // asks the service whether `exeVersion` is out of date and, when it is,
    // starts the updater (launch string on its standard input) and ends the
    // process with exit code 0. Shows nothing.
    void CheckAutoUpdate(std::string launchString, const std::string& exeVersion);
    const std::string& StoredLaunchString() const { return m_choice.launchString; }
    int ServerConfigPos() const { return m_choice.serverConfigPos; }
    const ServerChoice& GetServerChoice() const { return m_choice; }

    // --- web requests ---
    int UploadCase();
    int SubmitResult();
    bool QueryToothGaps(PlannedGapMap& out);
    // The same query as a call that may run on a worker thread: it holds
    // copies of the launch values and the server choice.
    std::function<bool(PlannedGapMap&)> ToothGapQuery() const;

    // --- upload command (UI thread) ---

    // Saves the case with `saveCase` (a failed save stops here: no stale file
    // is sent), runs the upload on a worker under the modal wait dialog, and
    // ends with "上传成功!" or "上传失败".
    void UploadInBackground(const std::function<bool()>& saveCase, WaitDialog& wait);
    bool UploadSucceeded() const { return m_uploadSucceeded.load(); }
    // The counter the running transfer reports to; 0 while none runs.
    unsigned ProgressCounter() const { return m_progressCounter.load(); }

    // --- case load (case-load worker) ---

    // The downloads of a web case before it loads: photographs, jaw scans and
    // the case model file, each reporting to `counter` (the main window's
    // counter, replaced by a fresh one after each step). The local model path,
    // or "" when there is none.
    std::string DownloadWebCase(const std::string& serverFolder, std::atomic<unsigned>& counter);

    // --- values for the main window ---

    // What the case selection dialog is prefilled with.
    struct CaseSelectionPrefill
    {
        std::string caseId;
        std::string stage;
        bool originalModel = false;
    };
    CaseSelectionPrefill PrefillFromLaunch() const;

    // Patient values to put into a loaded case's record (unset: keep).
    struct PatientValues
    {
        std::optional<std::string> name, sex, birthday, patientNumber;
    };
    // After any load: the service's patient record and the case number.
    PatientValues PatientValuesAfterLoad() const;
    // For a new case from jaw scans: the patient data of the launch link.
    PatientValues PatientValuesForNewCase() const;

    // The worker of the upload command.
    static unsigned UploadThreadProc(CaseExchange* self);

private:
    ExchangeUi& m_ui;
    LaunchInfo m_launch;
    ServerChoice m_choice;
    UpdateHooks m_hooks;
    ZtHttpTimeouts m_startupTimeouts = kStartupTimeouts;
    std::atomic<bool> m_uploadSucceeded{false};
    std::atomic<unsigned> m_progressCounter{0};
    std::atomic<WaitDialog*> m_wait{nullptr};
};
