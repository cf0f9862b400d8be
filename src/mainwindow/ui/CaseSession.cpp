// The case commands the main window's messages and buttons lead to, and the
// open case's state.
#include <chrono>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QFileDialog>
#include <QImage>
#include <QStringList>
#include <QTime>

#include "CaseSession.h"

#include "CVarnelloDlg.h"

#include "CGraphicDispDlg.h"

#include "CAbtDlg.h"
#include "CFileOpenDlg.h"
#include "CaseSnapshot.h"
#include "FileDialogRules.h"
#include "PatientInfoPage.h"
#include "SkullMatchRules.h"
#include "ToothSideGeometry.h"
#include "VarnelloSettings.h"
#include "ZtProcess.h"
#include "WaitCursor.h"
#include "ZtAuxRender.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtOBBTreeMgr.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"
#include "ZtMeshTree.h"
#include "ZtMessageBox.h"
#include "ZtPage.h"
#include "ZtProgressMgr.h"
#include "ZtReadWriteFile.h"
#include "ZtRenderStatus.h"
#include "ZtSystemOption.h"
#include "ZtToothRef.h"
#include "ZtWait.h"
#include "ZtWaitAdapter.h"
#include "ZtWinMessages.h"

namespace fs = std::filesystem;

namespace {

// A case file keeps a tooth reference's points, not its curves: the FACC,
// mid and tooth-side curves are made again from the points of every tooth
// that is not missing, so the reference page shows them as they were drawn
// before the case was saved.
void RebuildLoadedReferenceCurves(ZtModel& model)
{
    for (const auto& [id, ref] : model.GetReferences().GetAll())
        if (ref && ref->GetToothKind() != TOOTH_KIND_MISSING && !ztseg::UpdateToothCurve(*ref))
            ZT_LOG_WARN(ztlog::Morvik(), "the curves of tooth reference " << ref->GetFDI() << " could not be made");
}

// The arrays the collision trees of a loaded case's teeth are built from,
// taken on the loader while the case is not yet shown.
ZtBackgroundTreeBuild::Arrays TakeTreeArrays(const ZtModel& model)
{
    const std::vector<ZtTooth*> teeth = model.GetTeeth();
    return ZtBackgroundTreeBuild::TakeArrays(std::vector<const ZtMesh*>(teeth.begin(), teeth.end()));
}

std::function<void(ZtWait&)>& WaitHook()
{
    static std::function<void(ZtWait&)> hook;
    return hook;
}

// The end of a background load goes to its wait dialog only once the
// dialog's window exists and has had half a second to finish showing, so the
// dialog never flashes up and away. The dialog makes its window before it
// starts the worker; the polling only covers a dialog still on its way.
void PostLoadFinished(HWND wait, bool ok)
{
    for (int i = 0; i < 250 && !IsWindow(wait); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!IsWindow(wait)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PostMessage(wait, WM_WAIT_FINISHED, ok ? 1 : 0, 0);
}

const char* const kZtmFilter = "ZTM Files (*.ZTM)|*.ZTM||";
constexpr unsigned kSaveOpenFlags = CFileOpenDlg::kOFN_HIDEREADONLY | CFileOpenDlg::kOFN_OVERWRITEPROMPT;

}  // namespace

ZtModel& CaseSession::Model() { return *m_w.GetModel(); }

void CaseSession::SetWaitDialogHookForTest(std::function<void(ZtWait&)> hook) { WaitHook() = std::move(hook); }

// ---------------------------------------------------------------- the case files' boxes

void CaseSession::Boxes::ShowError(const std::string& text)
{
    if (!Hold(Held::Error, text)) ::ShowError(text);
}
void CaseSession::Boxes::ShowWarn(const std::string& text)
{
    if (!Hold(Held::Warn, text)) ::ShowWarn(text);
}
void CaseSession::Boxes::ShowInfo(const std::string& text)
{
    if (!Hold(Held::Info, text)) ::ShowInfo(text);
}
bool CaseSession::Boxes::AskQuestion(const std::string& text)
{
    // What was said before a question is read before it is answered.
    ShowHeld();
    return ::ShowQuestion(text, 1);
}

bool CaseSession::Boxes::Hold(Held::Kind kind, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_heldMutex);
    if (m_holding == 0) return false;
    m_held.push_back({kind, text});
    return true;
}

void CaseSession::Boxes::ShowHeld()
{
    std::vector<Held> held;
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        held.swap(m_held);
    }
    for (const Held& h : held)
    {
        if (h.kind == Held::Error) ::ShowError(h.text);
        if (h.kind == Held::Warn) ::ShowWarn(h.text);
        if (h.kind == Held::Info) ::ShowInfo(h.text);
    }
}

CaseSession::Boxes::Holding::Holding(Boxes& boxes) : m_boxes(boxes)
{
    std::lock_guard<std::mutex> lock(m_boxes.m_heldMutex);
    ++m_boxes.m_holding;
}

CaseSession::Boxes::Holding::~Holding()
{
    std::lock_guard<std::mutex> lock(m_boxes.m_heldMutex);
    --m_boxes.m_holding;
}

std::optional<fs::path> CaseSession::Boxes::AskSavePath(const fs::path& folder, const std::string& name)
{
    std::optional<fs::path> chosen;
    uiCalls.Run([&] {
        CFileOpenDlg dialog(false, ".ZTM", name, kSaveOpenFlags, kZtmFilter, &owner);
        if (!folder.empty()) dialog.SetInitialDir(folder.string());
        if (dialog.DoModal() == IDOK && !dialog.GetPathName().empty()) chosen = fs::path(dialog.GetPathName());
    });
    return chosen;
}

bool CaseSession::Boxes::AskPatientRecord(ZtPatientInfo& record)
{
    bool given = false;
    uiCalls.Run([&] {
        PatientInfoPage dialog(record, &owner);
        given = dialog.DoModal() == IDOK && !record.GetPatientNum().empty();
    });
    return given;
}

bool CaseSession::Boxes::RunWaiting(const std::string&, unsigned progressId, const std::function<bool()>& work)
{
    // The dialog shows the counter's text and position as the worker sets them.
    ZtWait wait(progressId, [&work] { return work(); });
    wait.setParent(&owner, wait.windowFlags());
    if (WaitHook()) WaitHook()(wait);
    return wait.DoModal() != 0;  // returns once the worker has ended
}

// ---------------------------------------------------------------- naming and loading

std::optional<LaunchCaseValues> CaseSession::LaunchValuesForNamedCase() const
{
    const LaunchInfo& launch = m_w.Web().Exchange().Launch();
    LaunchCaseValues v;
    v.caseId = launch.GetCaseId();
    v.phase = launch.GetPhase();
    v.periodNumber = launch.GetPeriodNumber();
    const CaseExchange::PatientValues p = m_w.Web().Exchange().PatientValuesForNewCase();
    v.name = p.name;
    v.sex = p.sex;
    v.birthday = p.birthday;
    const CaseFileState& s = m_files.State();
    if (!v.IsLaunchedCase(s.patientNumber, s.phaseFolder)) return std::nullopt;
    return v;
}

CaseSession::CaseSession(CVarnelloDlg& window, UiCallGate& uiCalls) : m_w(window), m_boxes(window, uiCalls)
{
    m_files.SetAutoSaveHold([this] { return m_w.AutoSave().HoldForSave(); });
}

bool CaseSession::OpenCaseFile(const std::string& folder, const std::string& type)
{
    return m_files.OpenCaseFile(folder, type);
}

bool CaseSession::LoadCaseInBackground() { return ReadAndShow({}, false); }

bool CaseSession::ReadAndShow(const fs::path& vxFile, bool replacesOpenCase)
{
    m_w.HideWelcome();
    CaseLoadJob job;
    job.state = m_files.State();
    job.autoSaveDir = AutoSaveMgr::GetInstance().GetDir();
    job.vxFile = vxFile;
    job.launch = vxFile.empty() ? LaunchValuesForNamedCase() : std::nullopt;
    const bool launchedCase = job.launch.has_value();
    ReadCase read;
    m_loadSucceeded = ReadInBackground(std::move(job), read);
    if (m_loadSucceeded)
    {
        if (launchedCase) m_launchedCaseOpened = true;
        // A file chosen from disk replaces the open case, whose autosave goes with it.
        if (replacesOpenCase) m_w.AutoSave().RemoveAutoSaveFiles();
        AutoSavePause pause;
        m_w.ShowReadCase(read);
        return true;
    }
    const CaseLoadResult& result = read.result;
    if (IsCaseOpen())
    {
        // The open case was never touched: it stays as it was, named as before.
        m_files.State() = m_openCaseState;
        return false;
    }
    if (result.state.loadMode == LOAD_NEW_CASE && !result.cancelled)
    {
        ShowCaseSelection();
        return false;
    }
    m_w.ClearCase();
    m_w.ResetCaseView(true);
    return false;
}

bool CaseSession::ReadInBackground(CaseLoadJob job, ReadCase& read)
{
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    const unsigned counter = progress.count();
    job.progressId = counter;
    const bool cancellable = job.state.loadMode == LOAD_MODEL_FILE || !job.vxFile.empty();
    // The wait dialog shows the download's counter while the case is
    // fetched (each download reports to a counter of its own), then the load's.
    std::atomic<unsigned> shown{counter};
    if (job.launch)
    {
        // The launched case is fetched from the web service first.
        if (job.launch->periodNumber > 0) job.state.period = job.launch->periodNumber;
        const std::string server = m_w.GetServerPath();
        CaseExchange* exchange = &m_w.Web().Exchange();
        job.download = [exchange, server, &shown, counter] {
            ZtProgressMgr& p = ZtProgressMgr::GetInstance();
            shown = p.count();
            exchange->DownloadWebCase(server, shown);
            const unsigned last = shown.exchange(counter);
            p.uncount(last);
        };
    }
    CaseLoadResult& result = read.result;
    {
        // No autosave while the case is read: a save step would read a model
        // that may be replaced at any moment after.
        AutoSavePause pause;
        // What the load tells the user waits until the wait dialog is gone.
        Boxes::Holding holding(m_boxes);
        CaseFiles* files = &m_files;
        const bool vx = !job.vxFile.empty();
        HWND waitHandle = 0;  // set before the dialog starts the worker
        ZtWait wait(counter, [files, &job, &result, &waitHandle, &read, vx] {
            result = files->LoadCase(std::move(job));
            if (result.ok && result.model && !vx) RebuildLoadedReferenceCurves(*result.model);
            // Still on the worker: the collision trees built after the first
            // picture copy nothing on the user-interface thread.
            if (result.ok && result.model && !vx && result.state.loadMode == LOAD_MODEL_FILE)
                read.trees = TakeTreeArrays(*result.model);
            PostLoadFinished(waitHandle, result.ok);
            return result.ok;
        });
        waitHandle = wait.GetSafeHwnd();
        wait.setParent(&m_w, wait.windowFlags());
        wait.ShowCancel(cancellable);
        wait.SetShownCounter([&shown] { return shown.load(); });
        if (WaitHook()) WaitHook()(wait);
        wait.DoModal();  // returns once the worker has ended
    }
    m_boxes.ShowHeld();
    // "取消" pressed after the read ended (while the worker still made the
    // case ready) is still a cancel: the case read is not shown.
    if (progress.IsCancelRequested(counter) && result.ok)
    {
        result.ok = false;
        result.cancelled = true;
    }
    progress.uncount(counter);
    return result.ok;
}

void CaseSession::TakeReadCase(ReadCase& read)
{
    CaseLoadResult& result = read.result;
    Model().Swap(*result.model);
    result.model.reset();  // the emptied model of before
    m_files.State() = result.state;
    m_files.State().caseOpen = false;  // the case read is shown anew
    // The teeth of a case model file go to the collision detection (their
    // trees are built once the case is on the screen).
    if (result.state.loadMode == LOAD_MODEL_FILE) m_w.RebuildOBBTreesAfterFirstPicture(std::move(read.trees));
    if (!result.recentEntry.empty()) AddRecentCase(result.recentEntry);
    if (result.restoredFromAutoSave)
    {
        AutoSaveMgr::GetInstance().SetRestoredCase(true);
        // The autosave kept what the page open then showed and hid: the
        // recovered case opens with everything shown.
        for (ZtEntity* e : Model().GetEntities())
            if (!e->IsDeleted()) e->SetVisible(true);
    }
    if (result.fitView) FitViewFront();
    SyncCaseTitle();
}

void CaseSession::FitViewFront()
{
    m_w.GetGraphicView().FitActiveView();
    ZtMatrix identity(3, 3);
    for (int i = 0; i < 3; ++i) identity[i][i] = 1;
    m_w.GetGraphicView().SetActiveViewRotation(identity);
}

void CaseSession::SyncCaseTitle() { m_w.SetCaseTitle(m_files.State().caseTitle); }

bool CaseSession::LoadStl(const std::string& path, bool upper)
{
    return m_files.LoadStl(Model(), path, upper, 0);
}

void CaseSession::ApplyLaunchPatientValues()
{
    if (!LaunchValuesForNamedCase()) return;  // another case keeps its own record
    const CaseExchange::PatientValues v = m_w.Web().Exchange().PatientValuesAfterLoad();
    ZtPatientInfo& p = Model().GetPatientInfo();
    if (v.name) p.SetName(*v.name);
    if (v.sex) p.SetSex(*v.sex);
    if (v.birthday) p.SetBirthDay(*v.birthday);
    if (v.patientNumber) p.SetPatientNum(*v.patientNumber);
}


void CaseSession::CaseShown()
{
    m_files.State().caseOpen = true;
    m_openCaseState = m_files.State();
}

void CaseSession::RememberCaseAsSaved() { m_savedFingerprint = FingerprintOfCase(Model()); }

bool CaseSession::IsCaseModified()
{
    if (Model().GetJaws().empty()) return false;
    if (ZtPage* page = m_w.GetCurrentPage(); page && !page->IsUndoEmpty()) return true;
    return !m_savedFingerprint || !(FingerprintOfCase(Model()) == *m_savedFingerprint);
}

// ---------------------------------------------------------------- the commands

bool CaseSession::SaveCase()
{
    WaitCursor cursor;
    // The open page puts its work into the case first; what it cannot apply
    // (it says why) stays out, and the case is saved as it stands.
    const bool ok = m_files.SaveCase(Model(), m_w.CaseViewForm(), [this] {
        ZtPage* page = m_w.GetCurrentPage();
        return !page || page->AboutToSave(true);
    });
    SyncCaseTitle();
    const CaseFileState& state = m_files.State();
    if (ok)
    {
        RememberCaseAsSaved();
        // The file the case now has is kept when a later open fails.
        if (IsCaseOpen()) m_openCaseState = state;
        const bool pageLeftOut = m_files.LastSaveLeftPageWorkOut();
        m_w.Notices().ShowStatusLine(
            QStringLiteral("%1 %2  %3")
                .arg(QString::fromUtf8(pageLeftOut ? kMsgSavedWithoutPageWork : kMsgSaved),
                     QString::fromStdString(state.casePath.string()),
                     QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))),
            pageLeftOut);
    }
    else if (m_files.LastSaveFailedToWrite())
        m_w.Notices().ShowStatusLine(QString::fromUtf8(kMsgSaveFailed), true);
    else
        m_w.Notices().ShowStatusLine(QString::fromUtf8(kMsgNotSaved), true);
    return ok;
}

void CaseSession::UpdateZTM()
{
    WaitCursor cursor;
    if (m_files.UpdateZTM(Model(), m_w.CaseViewForm())) RememberCaseAsSaved();
}

void CaseSession::UploadInBackground()
{
    ZtWaitAdapter wait(&m_w);
    if (WaitHook()) wait.SetHook(WaitHook());
    m_w.Web().Exchange().UploadInBackground([this] { return SaveCase(); }, wait);
}

void CaseSession::RefreshWelcomeWithoutCase()
{
    CWelcomeDlg* welcome = m_w.GetWelcomeDlg();
    if (CVarnelloDlg::IsWndValid(welcome) && !IsCaseOpen()) welcome->Refresh();
}

bool CaseSession::RunCaseSelection()
{
    if (m_caseSelection) return m_caseSelection(m_w);
    // The case-selection dialog names the case; the load is posted here.
    CPatientSelectDlg dialog(&m_w);
    dialog.SetOwner(&m_w);
    // Until the case the web link named has been opened (its selection at
    // start may have been cancelled), it is the one offered.
    const auto launched = m_w.Web().Exchange().PrefillFromLaunch();
    if (!m_launchedCaseOpened && !launched.caseId.empty())
        dialog.PrefillWhenOpened(launched.caseId, launched.stage, launched.originalModel);
    return dialog.DoModal() == IDOK;
}

bool CaseSession::AskSaveBeforeLeaving()
{
    if (!IsCaseModified()) return true;
    const int answer = ShowQuestionWithCancel(kAskSaveChanges);
    if (answer == IDCANCEL) return false;
    return answer != IDYES || SaveBeforeLeaving();
}

bool CaseSession::SaveBeforeLeaving()
{
    if (!SaveCase()) return false;
    if (!m_files.LastSaveLeftPageWorkOut()) return true;
    // The case is saved, but the open page holds work it could not apply:
    // leaving would lose it, so the case stays open with the page.
    ::ShowWarn(kMsgPageWorkNotSaved);
    return false;
}

int CaseSession::SelectCase()
{
    m_w.HideWelcome();
    if (!AskSaveBeforeLeaving()) return -1;
    if (ZtConfigMgr::GetInstance().GetStringValue(CFG_SERVER_PATH).empty())
    {
        ::ShowWarn(kMsgConfigureServer);
        RefreshWelcomeWithoutCase();
        return -1;
    }
    // The open case goes only once another one was chosen.
    if (!RunCaseSelection())
    {
        RefreshWelcomeWithoutCase();
        return -1;
    }
    StartLoadOfNamedCase();
    return 0;
}

void CaseSession::StartLoadOfNamedCase()
{
    m_w.AutoSave().RemoveAutoSaveFiles();
    const CaseFileState named = m_files.State();
    m_w.ClearCase();
    m_w.ResetCaseView(false);
    m_files.State() = named;
    m_files.State().casePath.clear();
    m_files.State().caseTitle.clear();
    m_files.State().caseOpen = false;
    AutoSaveMgr::GetInstance().SetEnabled(true);
    PostMessage(&m_w, WM_LOAD_CASE);
}

bool CaseSession::OpenChosenCase(const std::string& folder, const std::string& type)
{
    if (!AskSaveBeforeLeaving()) return false;
    if (!OpenCaseFile(folder, type)) return false;
    StartLoadOfNamedCase();
    return true;
}

void CaseSession::OnOpenFile()
{
    if (!AskSaveBeforeLeaving()) return;
    CFileOpenDlg dialog(true, ".ZTM", "", kSaveOpenFlags, kZtmFilter, m_w.GetWelcomeDlg());
    if (dialog.DoModal() != IDOK)
    {
        RefreshWelcomeWithoutCase();
        return;
    }
    const std::string path = dialog.GetPathName();
    std::string ending = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : ending) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (ending != ".VX" && ending != "ZTM")
    {
        ::ShowError(kMsgUnknownFileFormat);  // nothing is read and the open case stays
        return;
    }
    // The file is named as a case model file of its own (its folder names the
    // case and phase when it is a phase folder), then read and shown as any
    // named case: its autosave offered, what a killed save left removed, the
    // recent list told. A cancelled or failed read keeps the open case.
    if (ending == ".VX")
        ReadAndShow(path, true);
    else if (m_files.OpenCaseFile(path, "ZTM"))
        ReadAndShow({}, true);
}

void CaseSession::ImportStl()
{
    bool hasUpper = false, hasLower = false;
    for (ZtJaw* jaw : Model().GetJaws())
        if (!jaw->IsDeleted()) (jaw->IsUp() ? hasUpper : hasLower) = true;
    if (hasUpper && hasLower)
    {
        ::ShowInfo(kMsgBothJawsPresent);
        return;
    }
    CaseFileState& s = m_files.State();
    m_w.HideWelcome();
    CFileImportDlg dialog(ImportModeFor(hasUpper, hasLower), m_w.GetWelcomeDlg());
    dialog.SetExistingPaths(s.importPath[0].string(), s.importPath[1].string());
    if (dialog.DoModal() != IDOK)
    {
        RefreshWelcomeWithoutCase();
        return;
    }
    const std::string upper = hasUpper ? std::string() : dialog.GetUpperPath();
    const std::string lower = hasLower ? std::string() : dialog.GetLowerPath();
    // One file for both jaws, or the file of the jaw already there: refused
    // before anything is read or deleted.
    if ((!upper.empty() && (upper == lower || fs::path(upper) == s.importPath[1])) ||
        (!lower.empty() && fs::path(lower) == s.importPath[0]))
    {
        ::ShowWarn(kMsgJawAlreadyImported);
        return;
    }
    WaitCursor cursor;
    // Scans imported into an empty window are a new case of their own: the
    // case named before (a launched one among them) gives it neither its
    // number nor its patient, so its saves, autosaves and exports never go
    // under that case.
    if (Model().GetJaws().empty()) ForgetNamedCase();
    bool changed = false;
    const auto import = [&](const std::string& path, bool up) {
        if (path.empty()) return true;
        ZtJaw* recycled = Model().GetJaw(up);  // a jaw of that side now can only be in the recycle bin
        const int recycledId = recycled ? recycled->GetID() : -1;
        if (!m_files.LoadStl(Model(), path, up, 0)) return false;
        // The recycled jaw goes only now that the new one is read.
        if (recycledId >= 0)
        {
            m_w.GetModelTreeDlg()->DeleteRecycledItem(recycledId);
            Model().DelEntityByID(recycledId);
        }
        s.importPath[up ? 0 : 1] = path;
        changed = true;
        return true;
    };
    const bool ok = import(upper, true) && import(lower, false);
    if (!changed)
    {
        RefreshWelcomeWithoutCase();  // nothing read: the window as before the import
        return;
    }
    m_w.GetModelTreeDlg()->ClearTree();
    m_w.FillModelTree();
    m_w.ShowCase();
    // The view takes in what was imported, wherever its scanner put it (the
    // camera of the case before, or of the jaw imported first, may show
    // nothing of it).
    m_w.GetGraphicView().FitActiveView();
    (void)ok;
}

int CaseSession::CloseCase()
{
    // Cancelled (2), or the wanted save failed (0): the case and its autosave
    // files stay. A case without unsaved work closes without a question.
    if (IsCaseModified())
    {
        const int answer = ShowQuestionWithCancel(kAskSaveChanges);
        if (answer == IDCANCEL) return 2;
        if (answer == IDYES && !SaveBeforeLeaving()) return 0;
    }
    m_w.AutoSave().RemoveAutoSaveFiles();
    m_w.ClearCase();
    if (m_w.GetImageViewDlg()) m_w.GetImageViewDlg()->ClearPhotos();
    m_w.ResetCaseView(true);
    ForgetNamedCase();
    AutoSaveMgr::GetInstance().SetEnabled(true);
    return 1;
}

void CaseSession::ForgetNamedCase()
{
    const CaseFileState was = m_files.State();
    CaseFileState& s = m_files.State();
    s = CaseFileState{};
    s.importPath[0] = was.importPath[0];
    s.importPath[1] = was.importPath[1];
}

bool CaseSession::OpenRecentFile(int index)
{
    return m_files.OpenRecentFile(index, [this] { return LoadCaseInBackground(); });
}



// Closing the program: a case open is offered to be saved; a failed save
// keeps the window, the case and its autosave files.
bool CaseSession::QueryCloseCase()
{
    WaitCursor cursor;
    if (IsCaseOpen() && !AskSaveBeforeLeaving()) return false;
    m_w.AutoSave().RemoveAutoSaveFiles();
    return true;
}

void CaseSession::ShowCaseSelection()
{
    // Prefilled from the launch information: case number, stage, and whether
    // the original model is wanted.
    if (!m_w.GetPatientSelectDlg() || !m_w.GetPatientSelectDlg()->IsWindow()) return;
    const auto prefill = m_w.Web().Exchange().PrefillFromLaunch();
    m_w.GetPatientSelectDlg()->ShowPrefilled(prefill.caseId, prefill.stage, prefill.originalModel);
}
