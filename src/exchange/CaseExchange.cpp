/*
 * Runs the case exchange for the main window. The constructor installs the default update hooks.
 * InitLaunch parses the launch string into m_launch and fetches the patient record under
 * m_startupTimeouts, and CheckAutoUpdate stores the launch string and server choice in m_choice.
 * The web requests, the tooth-gap query and the upload worker read m_launch and m_choice as those
 * calls left them. UploadInBackground and UploadThreadProc share m_progressCounter,
 * m_uploadSucceeded and m_wait through atomics. DownloadWebCase and the value builders turn the
 * launch record into downloads and dialog values.
 */
#include "CaseExchange.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "FileImpl.h"
#include "UpdateHelper.h"
#include "XMLParser.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"
#include "ZtProgressMgr.h"

namespace fs = std::filesystem;

// Installs the default hooks that SetUpdateHooks can replace: a failed updater start is logged and
// reported as false, and ending the process calls std::exit.
CaseExchange::CaseExchange(ExchangeUi& ui) : m_ui(ui)
{
    m_launch.SetUi(&ui);
    m_hooks.startUpdater = [](const fs::path& updater, const std::string& launchString) {
        std::string error;
        const bool ok = UpdateHelper::StartUpdater(updater, launchString, &error);
        if (!ok) ZT_LOG_ERROR(ztlog::Morvik(), "cannot start the updater: " << error);
        return ok;
    };
    m_hooks.exitProcess = [](int code) { std::exit(code); };
    m_hooks.programFolder = ztfile::ExecutableFolder();
}

void CaseExchange::InitLaunch(const std::string& launchString)
{
    // Each refused key is collected once by Parse; the keys are joined with "、" into a single
    // error, e.g. refused ID and Token give "ID、Token".
    m_launch.Parse(launchString);
    if (!m_launch.RefusedKeys().empty()) {
        std::string keys;
        for (const std::string& k : m_launch.RefusedKeys()) keys += (keys.empty() ? "" : "、") + k;
        m_ui.ShowError("启动链接中的 " + keys + " 含有控制字符，已拒绝!");
    }
    // The patient record is fetched under the short start-up limits, so a slow service delays
    // start-up by at most those time-outs.
    m_launch.DownloadPatientInfo(&m_startupTimeouts);
}

void CaseExchange::CheckAutoUpdate(std::string launchString, const std::string& exeVersion)
{
    m_choice.launchString = launchString;
    // FindLaunchPair yields -1 when the launch string lacks Nationality=2, and then the transfer
    // is built with its default configuration instead of from the launch string.
    m_choice.serverConfigPos = FindLaunchPair(launchString, "Nationality", "2");
    bool due = false;
    {
        auto transfer = m_choice.serverConfigPos == -1 ? std::make_unique<FileImpl>()
                                                       : std::make_unique<FileImpl>(launchString);
        transfer->LimitTimeouts(m_startupTimeouts);
        // An unanswered query is only logged; IsNeedAutoUpdate is still read afterwards, so the
        // process goes on unless the transfer reports an update as due.
        if (!transfer->QueryAutoUpdate(exeVersion, 2))
            ZT_LOG_WARN(ztlog::Morvik(), "update check without an answer, going on: " << transfer->GetLastError());
        due = transfer->IsNeedAutoUpdate();
    }
    if (!due) return;
    const fs::path updater = m_hooks.programFolder / UpdateHelper::kUpdaterName;
    ZT_LOG_INFO(ztlog::Morvik(), "an update is due; starting " << updater.string());
    // Without an updater the program goes on rather than end at every start.
    if (!m_hooks.startUpdater(updater, launchString)) return;
    // Reached only when the updater started; with the default hook this ends the process here,
    // with exit code 0.
    m_hooks.exitProcess(0);
}

int CaseExchange::UploadCase()
{
    // m_progressCounter is the counter taken by UploadInBackground while an upload runs, and 0
    // otherwise.
    return ::UploadCase(m_launch, int(m_progressCounter.load()), m_choice, m_ui);
}

int CaseExchange::SubmitResult()
{
    return ::SubmitResult(m_launch, m_choice, m_ui);
}

bool CaseExchange::QueryToothGaps(PlannedGapMap& out)
{
    return ::QueryToothGaps(m_launch, m_choice, out);
}

std::function<bool(PlannedGapMap&)> CaseExchange::ToothGapQuery() const
{
    // Copies, so the returned call keeps working after this object changes or is destroyed.
    const LaunchParams launch = m_launch;
    const ServerChoice choice = m_choice;
    return [launch, choice](PlannedGapMap& out) { return ::QueryToothGaps(launch, choice, out); };
}

void CaseExchange::UploadInBackground(const std::function<bool()>& saveCase, WaitDialog& wait)
{
    // An empty or failing save shows the failure and starts no worker.
    if (!saveCase || !saveCase()) {
        m_ui.ShowInfo("上传失败");
        return;
    }
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    // A fresh progress counter is taken for this upload and released after the join, before the
    // counter is reset to 0.
    m_progressCounter = progress.count();
    m_uploadSucceeded = false;
    // Published before DoModal so the worker can find the dialog; cleared only after the join, so
    // the worker never sees a dangling pointer.
    m_wait = &wait;
    std::thread worker;
    // The joinable check keeps it to one thread even if startWorker were called twice; worker is
    // captured by reference and lives until the join below.
    wait.DoModal(m_progressCounter.load(), [&] {
        if (!worker.joinable()) worker = std::thread(&CaseExchange::UploadThreadProc, this);
    });
    // The transfer has its time-outs, so the worker always ends.
    if (worker.joinable()) worker.join();
    m_wait = nullptr;
    progress.uncount(m_progressCounter.load());
    m_progressCounter = 0;
    // If DoModal returned without starting the worker, m_uploadSucceeded is still false and the
    // failure message is shown.
    m_ui.ShowInfo(m_uploadSucceeded ? "上传成功!" : "上传失败");
}

unsigned CaseExchange::UploadThreadProc(CaseExchange* self)
{
    if (!self) return 0;
    // Reset first, so readers see false while the upload runs; it becomes true only when
    // UploadCase returns 0.
    self->m_uploadSucceeded = false;
    self->m_uploadSucceeded = self->UploadCase() == 0;

    WaitDialog* wait = self->m_wait.load();
    if (!wait) return 0;
    // Waits at most 10 s for the dialog's window, and not at all once it is gone.
    for (int i = 0; i < 500 && !wait->IsWindowValid() && !wait->IsGone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A closed dialog no longer waits for the completion, so nothing is posted.
    if (wait->IsGone()) return 0;
    // If the window never appeared within the 10 s, the completion is posted at once; the dialog
    // then closes as it opens.
    if (wait->IsWindowValid()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    wait->PostWaitFinished(self->m_uploadSucceeded);
    return 0;
}

std::string CaseExchange::DownloadWebCase(const std::string& serverFolder, std::atomic<unsigned>& counter)
{
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    m_launch.SetBaseDir(serverFolder);
    // Each step reports to the caller's counter, releases it afterwards and stores a fresh one in
    // `counter`, so the next step and the caller see the new id.
    const auto step = [&](bool (LaunchInfo::*download)()) {
        m_launch.SetProgressCounter(int(counter.load()));
        const bool ok = (m_launch.*download)();
        progress.uncount(counter.load());
        counter = progress.count();
        return ok;
    };
    // Failures of the photo and scan downloads are ignored; only the model file decides the
    // result.
    step(&LaunchInfo::DownloadPhotos);
    step(&LaunchInfo::DownloadStlFiles);
    if (!step(&LaunchInfo::DownloadModelFile) || m_launch.modelFileName.empty()) return {};
    // E.g. baseDir "S", ID "7", phase "P" and model "m.ztm" give S/7/P/m.ztm.
    return (fs::path(m_launch.baseDir) / m_launch.ID / m_launch.phase / m_launch.modelFileName).string();
}

CaseExchange::CaseSelectionPrefill CaseExchange::PrefillFromLaunch() const
{
    // originalModel is true only when the link gave scan URLs and no model file.
    return {m_launch.ID, m_launch.picPhase, !m_launch.StlUrl.empty() && m_launch.modelfile.empty()};
}

CaseExchange::PatientValues CaseExchange::PatientValuesAfterLoad() const
{
    PatientValues v;
    const ServerPatientRecord& r = m_launch.patientRecord;
    // Only non-empty record values are set, so empty ones keep what the case already holds.
    if (!r.name.empty()) v.name = r.name;
    if (!r.sex.empty()) v.sex = r.sex;
    if (!r.birthday.empty()) {
        std::string birthday = r.birthday;
        // Dashes become slashes, e.g. "a-b-c" becomes "a/b/c".
        LaunchInfo::ReplaceAll(birthday, "-", "/");
        v.birthday = birthday;
    }
    if (!m_launch.ID.empty()) v.patientNumber = m_launch.ID;
    return v;
}

CaseExchange::PatientValues CaseExchange::PatientValuesForNewCase() const
{
    PatientValues v;
    // All three are set, even when empty, so they overwrite the case's values.
    v.name = m_launch.patientname;
    v.sex = m_launch.patientsex;
    v.birthday = m_launch.patientbirday;
    return v;
}
