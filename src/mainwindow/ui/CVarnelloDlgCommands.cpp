// The case commands the main window's messages and buttons lead to, the case
// view, the background load and upload, and the main window as the autosave
// service's client. The rules of the case files live in CaseFiles; this file
// runs them on the right thread and brings the windows in line.
#include <chrono>
#include <thread>

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QFileDialog>
#include <QImage>
#include <QStringList>
#include <QTime>

#include "CVarnelloDlg.h"

#include "CGraphicDispDlg.h"

#include "CAbtDlg.h"
#include "CFileOpenDlg.h"
#include "CaseSnapshot.h"
#include "FileDialogRules.h"
#include "SkullMatchRules.h"
#include "VarnelloSettings.h"
#include "ZtProcess.h"
#include "WaitCursor.h"
#include "ZtAuxRender.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtOBBTreeMgr.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"
#include "ZtMessageBox.h"
#include "ZtPage.h"
#include "ZtProgressMgr.h"
#include "ZtReadWriteFile.h"
#include "ZtRenderStatus.h"
#include "ZtSystemOption.h"
#include "ZtWait.h"
#include "ZtWaitAdapter.h"
#include "ZtWinMessages.h"

namespace fs = std::filesystem;

namespace {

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

void CVarnelloDlg::SetWaitDialogHookForTest(std::function<void(ZtWait&)> hook) { WaitHook() = std::move(hook); }

// ---------------------------------------------------------------- the case files' boxes

void CVarnelloDlg::CaseBoxes::ShowError(const std::string& text) { ::ShowError(text); }
void CVarnelloDlg::CaseBoxes::ShowWarn(const std::string& text) { ::ShowWarn(text); }
void CVarnelloDlg::CaseBoxes::ShowInfo(const std::string& text) { ::ShowInfo(text); }
bool CVarnelloDlg::CaseBoxes::AskQuestion(const std::string& text) { return ::ShowQuestion(text, 1); }

std::optional<fs::path> CVarnelloDlg::CaseBoxes::AskSavePath()
{
    std::optional<fs::path> chosen;
    owner.m_uiCalls.Run([&] {
        CFileOpenDlg dialog(false, ".ZTM", "", kSaveOpenFlags, kZtmFilter, &owner);
        if (dialog.DoModal() == IDOK && !dialog.GetPathName().empty()) chosen = fs::path(dialog.GetPathName());
    });
    return chosen;
}

// ---------------------------------------------------------------- naming and loading

std::optional<LaunchCaseValues> CVarnelloDlg::LaunchValuesForNamedCase() const
{
    const LaunchInfo& launch = m_exchange->Launch();
    LaunchCaseValues v;
    v.caseId = launch.GetCaseId();
    v.phase = launch.GetPhase();
    v.periodNumber = launch.GetPeriodNumber();
    const CaseExchange::PatientValues p = m_exchange->PatientValuesForNewCase();
    v.name = p.name;
    v.sex = p.sex;
    v.birthday = p.birthday;
    const CaseFileState& s = m_caseFiles.State();
    if (!v.IsLaunchedCase(s.patientNumber, s.phaseFolder)) return std::nullopt;
    return v;
}

bool CVarnelloDlg::OpenCaseFile(const std::string& folder, const std::string& type)
{
    return m_caseFiles.OpenCaseFile(folder, type);
}

bool CVarnelloDlg::LoadCaseInBackground()
{
    HideWelcome();
    ZtProgressMgr& progress = ZtProgressMgr::GetInstance();
    const unsigned counter = progress.count();

    CaseLoadJob job;
    job.state = m_caseFiles.State();
    job.autoSaveDir = AutoSaveMgr::GetInstance().GetDir();
    job.progressId = counter;
    job.launch = LaunchValuesForNamedCase();
    // The wait dialog shows the download's counter while the case is
    // fetched (each download reports to a counter of its own), then the load's.
    std::atomic<unsigned> shown{counter};
    if (job.launch)
    {
        // The launched case is fetched from the web service first.
        if (job.launch->periodNumber > 0) job.state.period = job.launch->periodNumber;
        const std::string server = GetServerPath();
        CaseExchange* exchange = m_exchange.get();
        job.download = [exchange, server, &shown, counter] {
            ZtProgressMgr& p = ZtProgressMgr::GetInstance();
            shown = p.count();
            exchange->DownloadWebCase(server, shown);
            const unsigned last = shown.exchange(counter);
            p.uncount(last);
        };
    }

    CaseLoadResult result;
    {
        // No autosave while the case is replaced: a save step would read a
        // model that is about to go.
        AutoSavePause pause;
        CaseFiles* files = &m_caseFiles;
        const bool modelFile = job.state.loadMode == LOAD_MODEL_FILE;
        HWND waitHandle = 0;  // set before the dialog starts the worker
        ZtWait wait(counter, [files, &job, &result, &waitHandle] {
            result = files->LoadCase(std::move(job));
            PostLoadFinished(waitHandle, result.ok);
            return result.ok;
        });
        waitHandle = wait.GetSafeHwnd();
        wait.setParent(this, wait.windowFlags());
        wait.ShowCancel(modelFile);
        wait.SetShownCounter([&shown] { return shown.load(); });
        m_pWaitDlg = &wait;
        if (WaitHook()) WaitHook()(wait);
        wait.DoModal();  // returns once the worker has ended
        m_pWaitDlg = nullptr;
    }
    progress.uncount(counter);

    m_bLoadSucceeded = result.ok;
    if (result.ok)
    {
        ApplyLoadedCase(result);
        FillModelTree();
        ShowCase();
        return true;
    }
    if (IsCaseOpen())
    {
        // The open case was never touched: it stays as it was, named as before.
        m_caseFiles.State() = m_openCaseState;
        return false;
    }
    if (result.state.loadMode == LOAD_NEW_CASE && !result.cancelled)
    {
        ShowCaseSelection();
        return false;
    }
    ClearCase();
    ResetCaseView(true);
    return false;
}

void CVarnelloDlg::ApplyLoadedCase(CaseLoadResult& result)
{
    ClearCase();
    m_model.Swap(*result.model);
    result.model.reset();  // the emptied model of before
    ZtReferenceMgr::GetInstance().SetModelToothRefs(result.referenceKey);
    m_caseFiles.State() = result.state;
    // The teeth of a case model file go to the collision detection.
    if (result.state.loadMode == LOAD_MODEL_FILE) RebuildOBBTrees();
    if (!result.recentEntry.empty()) AddRecentCase(result.recentEntry);
    if (result.restoredFromAutoSave) AutoSaveMgr::GetInstance().SetRestoredCase(true);
    if (result.fitView)
    {
        FitViewFront();
    }
    SyncCaseTitle();
}

void CVarnelloDlg::FitViewFront()
{
    m_graphicView->FitActiveView();
    ZtMatrix identity(3, 3);
    for (int i = 0; i < 3; ++i) identity[i][i] = 1;
    m_graphicView->SetActiveViewRotation(identity);
}

// Autosaving stops (a running save ends first) and the open case's autosave
// files go: the user has saved the case or chosen to leave it unsaved.
void CVarnelloDlg::RemoveAutoSaveFiles()
{
    UiCallGateClosed closed(m_uiCalls);
    AutoSaveMgr::GetInstance().DisableAndWaitIdle();
    if (!m_model.GetJaws().empty()) AutoSaveMgr::GetInstance().RemoveFiles(AUTOSAVE_ALL);
}

void CVarnelloDlg::SyncCaseTitle() { SetCaseTitle(m_caseFiles.State().caseTitle); }

bool CVarnelloDlg::LoadStl(const std::string& path, bool upper)
{
    return m_caseFiles.LoadStl(m_model, path, upper, 0);
}

bool CVarnelloDlg::LoadZTMFile(const std::string& path)
{
    // Read into a model of its own: a failed read leaves the case as it is.
    CaseLoadResult result;
    result.state = m_caseFiles.State();
    fs::path caseFolder;
    std::string number, phase;
    if (SplitPhaseFolder(fs::path(path).parent_path(), caseFolder, number, phase))
    {
        result.state.patientNumber = number;
        result.state.phaseFolder = phase;
        result.state.period = PeriodOfPhaseFolder(phase);
    }
    result.state.loadMode = LOAD_MODEL_FILE;
    result.state.loadPath[0] = path;
    result.model = std::make_unique<ZtModel>();
    WaitCursor cursor;
    if (!m_caseFiles.LoadZTMFile(*result.model, path, 0, result)) return false;
    result.referenceKey = result.state.patientNumber + result.state.phaseFolder;
    ApplyLoadedCase(result);
    return true;
}

bool CVarnelloDlg::OpenVX(const std::string& path)
{
    WaitCursor cursor;
    HideWelcome();
    repaint();
    ZtReadWriteFile reader(&m_model, 0);
    if (!reader.ReadVX(path))
    {
        ::ShowError(kMsgVxReadFailed);
        m_model.Clear();
        return false;
    }
    m_model.SortTeeth();
    FitViewFront();
    return true;
}

// ---------------------------------------------------------------- the case view

void CVarnelloDlg::ClearCase()
{
    if (m_pCurPage && m_pCurPage->IsWindow())
    {
        m_pCurPage->Cancel();
        SwitchPage(nullptr);  // a page never outlives its case
    }
    // Nothing drawn or picked may keep a mesh that is going.
    if (m_pGraphicDisp) m_pGraphicDisp->ReleaseModelResources();
    m_model.Clear();
    m_graphicView->SwitchToSingleView();
    m_modelTree.ClearTree();
    CaseFileState& s = m_caseFiles.State();
    s.importPath[0].clear();
    s.importPath[1].clear();
    m_whole = WholeJawFlags();
    if (ZtRenderStatus::Exists())
        if (ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender()) aux->Clear();
    ZtReferenceMgr::GetInstance().Clear();
    // The cut lines of a recovered case are not another case's.
    AutoSaveMgr::GetInstance().SetRestoredCase(false);
    // Nor its collisions, search trees and repaired gaps.
    m_graphicView->ShowCollisionInfo({});
    ZtCollisionDetectMgr::GetInstance().Clear();
    ZtOBBTreeMgr::GetInstance().ReleaseAll();
    m_gapRepaired = false;
    m_savedFingerprint.reset();
}

void CVarnelloDlg::FillModelTree()
{
    WaitCursor cursor;
    Scene().FillModelTree();
}

void CVarnelloDlg::ResetCaseView(bool showWelcome)
{
    if (IsWndValid(m_pWelcome))
    {
        if (showWelcome && m_pWelcome->isHidden())
            m_pWelcome->Refresh();
        else
            m_pWelcome->Dismiss();
    }
    if (m_pViewBar)
    {
        m_pViewBar->hide();
        m_pViewBar->UpdateButtonState(0, false);
        SyncToothReferenceButton();
    }
    if (m_pLeftToolBar) m_pLeftToolBar->hide();
    HideViewCtrl();
    if (m_modelTree.IsWindow()) m_modelTree.ShowPanel(SW_HIDE);
    RecalcLayout();
    if (m_pGraphicDisp)
    {
        m_pGraphicDisp->ShowViewButtons(SW_HIDE);
        PlaceChildWindows();
    }
    CaseFileState& s = m_caseFiles.State();
    s.casePath.clear();
    s.caseTitle.clear();
    SyncCaseTitle();
    if (m_pCaptionBar) m_pCaptionBar->EnableCaseButtons(false);
}

void CVarnelloDlg::ApplyLaunchPatientValues()
{
    if (!LaunchValuesForNamedCase()) return;  // another case keeps its own record
    const CaseExchange::PatientValues v = m_exchange->PatientValuesAfterLoad();
    ZtPatientInfo& p = m_model.GetPatientInfo();
    if (v.name) p.SetName(*v.name);
    if (v.sex) p.SetSex(*v.sex);
    if (v.birthday) p.SetBirthDay(*v.birthday);
    if (v.patientNumber) p.SetPatientNum(*v.patientNumber);
}

void CVarnelloDlg::ShowCase()
{
    const bool newlyShown = !m_caseFiles.State().caseOpen;
    if (IsWndValid(m_pPatientSelect)) m_pPatientSelect->hide();
    ApplyLaunchPatientValues();
    if (m_pViewBar && m_pViewBar->IsWindow()) m_pViewBar->show();
    if (m_pLeftToolBar && m_pLeftToolBar->IsWindow()) m_pLeftToolBar->show();
    HideViewCtrl();
    const bool showTree = ZtConfigMgr::GetInstance().GetBoolValue(CFG_SHOW_TREE);
    m_modelTree.ShowPanel(showTree ? SW_SHOW : SW_HIDE);
    m_graphicView->SetTreeButtonImage(showTree);
    if (m_pCaptionBar) m_pCaptionBar->EnableCaseButtons(true);
    RecalcLayout();
    PlaceChildWindows();
    if (m_pGraphicDisp) m_pGraphicDisp->ShowViewButtons(SW_SHOWNORMAL);
    if (newlyShown) ApplyCaseViewForm();
    update();
    Redraw(false, true);
    m_caseFiles.State().caseOpen = true;
    m_openCaseState = m_caseFiles.State();
    SetWholeJaws(true, true);
    UpdateToolBarStates();
    // A case just opened is as its files are: closing it asks nothing yet.
    if (newlyShown) RememberCaseAsSaved();
}

void CVarnelloDlg::RememberCaseAsSaved() { m_savedFingerprint = FingerprintOfCase(m_model); }

bool CVarnelloDlg::IsCaseModified()
{
    if (m_model.GetJaws().empty()) return false;
    if (ZtPage* page = m_pCurPage; page && !page->IsUndoEmpty()) return true;
    return !m_savedFingerprint || !(FingerprintOfCase(m_model) == *m_savedFingerprint);
}

// ---------------------------------------------------------------- the commands

bool CVarnelloDlg::SaveCase()
{
    WaitCursor cursor;
    // The open page may refuse the save (the crown cut failed; it said why).
    const bool ok = m_caseFiles.SaveCase(m_model, CaseViewForm(), [this] {
        ZtPage* page = m_pCurPage;
        return !page || page->AboutToSave(true);
    });
    SyncCaseTitle();
    const CaseFileState& state = m_caseFiles.State();
    if (ok)
    {
        RememberCaseAsSaved();
        ShowStatusLine(QStringLiteral("%1 %2  %3")
                           .arg(QString::fromUtf8(kMsgSaved), QString::fromStdString(state.casePath.string()),
                                QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))),
                       false);
    }
    else if (m_caseFiles.LastSaveFailedToWrite())
        ShowStatusLine(QString::fromUtf8(kMsgSaveFailed), true);
    else
        ShowStatusLine(QString::fromUtf8(kMsgNotSaved), true);
    return ok;
}

void CVarnelloDlg::UpdateZTM()
{
    WaitCursor cursor;
    if (m_caseFiles.UpdateZTM(m_model, CaseViewForm())) RememberCaseAsSaved();
}

void CVarnelloDlg::UploadInBackground()
{
    ZtWaitAdapter wait(this);
    if (WaitHook()) wait.SetHook(WaitHook());
    m_exchange->UploadInBackground([this] { return SaveCase(); }, wait);
}

bool CVarnelloDlg::RunCaseSelection()
{
    if (m_caseSelection) return m_caseSelection(*this);
    // The case-selection dialog names the case; the load is posted here.
    CPatientSelectDlg dialog(this);
    dialog.SetOwner(this);
    return dialog.DoModal() == IDOK;
}

// Asks whether to save the open case when it holds unsaved work; false when
// the command is to stop (cancelled, or the wanted save failed).
static bool AskSaveBeforeLeaving(CVarnelloDlg& w)
{
    if (!w.IsCaseModified()) return true;
    const int answer = ShowQuestionWithCancel(kAskSaveChanges);
    if (answer == IDCANCEL) return false;
    return answer != IDYES || w.SaveCase();
}

int CVarnelloDlg::SelectCase()
{
    HideWelcome();
    if (!AskSaveBeforeLeaving(*this)) return -1;
    if (ZtConfigMgr::GetInstance().GetStringValue(CFG_SERVER_PATH).empty())
    {
        ::ShowWarn(kMsgConfigureServer);
        if (IsWndValid(m_pWelcome) && !IsCaseOpen()) m_pWelcome->Refresh();
        return -1;
    }
    // The open case goes only once another one was chosen.
    if (!RunCaseSelection())
    {
        if (IsWndValid(m_pWelcome) && !IsCaseOpen()) m_pWelcome->Refresh();
        return -1;
    }
    StartLoadOfNamedCase();
    return 0;
}

// The case just named replaces the open one: the open case's autosave files
// go, the case is cleared (the named one kept), and the load is posted.
void CVarnelloDlg::StartLoadOfNamedCase()
{
    RemoveAutoSaveFiles();
    const CaseFileState named = m_caseFiles.State();
    ClearCase();
    ResetCaseView(false);
    m_caseFiles.State() = named;
    m_caseFiles.State().casePath.clear();
    m_caseFiles.State().caseTitle.clear();
    m_caseFiles.State().caseOpen = false;
    AutoSaveMgr::GetInstance().SetEnabled(true);
    PostMessage(this, WM_LOAD_CASE);
}

bool CVarnelloDlg::OpenChosenCase(const std::string& folder, const std::string& type)
{
    if (!AskSaveBeforeLeaving(*this)) return false;
    if (!OpenCaseFile(folder, type)) return false;
    StartLoadOfNamedCase();
    return true;
}

void CVarnelloDlg::OnOpenFile()
{
    if (!AskSaveBeforeLeaving(*this)) return;
    CFileOpenDlg dialog(true, ".ZTM", "", kSaveOpenFlags, kZtmFilter, m_pWelcome);
    if (dialog.DoModal() != IDOK)
    {
        if (IsWndValid(m_pWelcome) && !IsCaseOpen()) m_pWelcome->Refresh();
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
    RemoveAutoSaveFiles();
    AutoSavePause pause;
    ClearCase();
    ResetCaseView(false);
    m_caseFiles.State().caseOpen = false;
    const bool ok = ending == ".VX" ? OpenVX(path) : LoadZTMFile(path);
    if (!ok)
    {
        ResetCaseView(true);
        return;
    }
    if (ending == "ZTM") FillModelTree();
    ShowCase();
}

void CVarnelloDlg::ImportStl()
{
    bool hasUpper = false, hasLower = false;
    for (ZtJaw* jaw : m_model.GetJaws())
        if (!jaw->IsDeleted()) (jaw->IsUp() ? hasUpper : hasLower) = true;
    if (hasUpper && hasLower)
    {
        ::ShowInfo(kMsgBothJawsPresent);
        return;
    }
    CaseFileState& s = m_caseFiles.State();
    HideWelcome();
    CFileImportDlg dialog(ImportModeFor(hasUpper, hasLower), m_pWelcome);
    dialog.SetExistingPaths(s.importPath[0].string(), s.importPath[1].string());
    if (dialog.DoModal() != IDOK)
    {
        if (IsWndValid(m_pWelcome) && !IsCaseOpen()) m_pWelcome->Refresh();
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
    bool changed = false;
    const auto import = [&](const std::string& path, bool up) {
        if (path.empty()) return true;
        ZtJaw* recycled = m_model.GetJaw(up);  // a jaw of that side now can only be in the recycle bin
        const int recycledId = recycled ? recycled->GetID() : -1;
        if (!m_caseFiles.LoadStl(m_model, path, up, 0)) return false;
        // The recycled jaw goes only now that the new one is read.
        if (recycledId >= 0)
        {
            m_modelTree.DeleteRecycledItem(recycledId);
            m_model.DelEntityByID(recycledId);
        }
        s.importPath[up ? 0 : 1] = path;
        changed = true;
        return true;
    };
    const bool ok = import(upper, true) && import(lower, false);
    if (!changed) return;
    m_modelTree.ClearTree();
    FillModelTree();
    ShowCase();
    (void)ok;
}

int CVarnelloDlg::CloseCase()
{
    // Cancelled (2), or the wanted save failed (0): the case and its autosave
    // files stay. A case without unsaved work closes without a question.
    if (IsCaseModified())
    {
        const int answer = ShowQuestionWithCancel(kAskSaveChanges);
        if (answer == IDCANCEL) return 2;
        if (answer == IDYES && !SaveCase()) return 0;
    }
    RemoveAutoSaveFiles();
    ClearCase();
    if (m_pImageView) m_pImageView->ClearPhotos();
    ResetCaseView(true);
    CaseFileState& s = m_caseFiles.State();
    s.caseOpen = false;
    AutoSaveMgr::GetInstance().SetEnabled(true);
    return 1;
}

bool CVarnelloDlg::OpenRecentFile(int index)
{
    return m_caseFiles.OpenRecentFile(index, [this] { return LoadCaseInBackground(); });
}

fs::path CVarnelloDlg::CaseFolder() const
{
    // The open case's folder; the newest recent entry only for a case never saved.
    const fs::path& casePath = m_caseFiles.State().casePath;
    return casePath.empty() ? fs::path(GetLastRecentPath()) : casePath.parent_path();
}

std::optional<std::vector<std::string>> CVarnelloDlg::ChooseFiles(const std::string& filter)
{
    CFileOpenDlg dialog(true, "", "", CFileOpenDlg::kOFN_FILEMUSTEXIST | CFileOpenDlg::kOFN_ALLOWMULTISELECT, filter,
                        this);
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.GetPathNames();
}

bool CVarnelloDlg::HasPanoramicPhoto() const
{
    const fs::path folder = CaseFolder();
    QImage image;
    return !folder.empty() && image.load(QString::fromStdString((folder / "Panoramic.jpg").string())) &&
           !image.isNull();
}

void CVarnelloDlg::OnViewPanoramic()
{
    if (!m_pImageView || !IsCaseOpen()) return;
    if (HasPanoramicPhoto())
        m_pImageView->ShowPhotos();
    else
        ::ShowError("文件异常，曲面断层片导入失败");
}

void CVarnelloDlg::LoadMissingCasePhotos()
{
    if (!IsCaseOpen()) return;
    const fs::path folder = CaseFolder();
    if (folder.empty()) return;
    ZtPatientInfo& patient = m_model.GetPatientInfo();
    for (int slot = 0; slot < ZT_PHOTO_COUNT; ++slot)
        if (patient.GetPhoto(slot).IsEmpty()) patient.LoadPhoto(slot, folder / ZtPatientInfo::PhotoFileName(slot));
}

CImageViewDlg::Host CVarnelloDlg::PhotoViewHost()
{
    return {[this]() -> const ZtPatientInfo* {
                LoadMissingCasePhotos();
                return &m_model.GetPatientInfo();
            },
            [this] { return IsCaseOpen() ? CaseFolder().string() : std::string(); },
            [this] { return IsModelTreeVisible() ? GetTreePanelWidth() : 0; },
            [this](const std::string& filter) { return ChooseFiles(filter); }};
}

std::string CVarnelloDlg::GetLastRecentPath() const
{
    const std::string entry = ZtSystemOption::GetInstance().GetRecentFile(0);
    return entry.empty() ? std::string() : entry.substr(1);
}

namespace {
CVarnelloDlg::ShellOpener& ShellOpenerHook()
{
    static CVarnelloDlg::ShellOpener opener;
    return opener;
}

bool OpenWithShell(const std::string& path)
{
    if (const auto& hook = ShellOpenerHook()) return hook(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}
}  // namespace

void CVarnelloDlg::SetShellOpenerForTest(ShellOpener opener) { ShellOpenerHook() = std::move(opener); }

void CVarnelloDlg::OnHelp()
{
    const fs::path folder = fs::path(ZtConfigMgr::GetInstance().GetInstallPath()) / "Help";
    const fs::path file = folder / "Varnello.chm";
    std::error_code ec;
    if (fs::is_regular_file(file, ec))
    {
        OpenWithShell(file.string());
        return;
    }
    if (!::ShowQuestion("帮助文档未找到，是否手动查找？", 1)) return;
    CFileOpenDlg dialog(true, "", "", kSaveOpenFlags, "帮助文档|*.chm||", this);
    dialog.SetInitialDir(folder.string());
    if (dialog.DoModal() != IDOK || dialog.GetPathName().empty()) return;
    if (!OpenWithShell(dialog.GetPathName())) ::ShowError("文件打开错误");
}

void CVarnelloDlg::OnAbout()
{
    CAbtDlg about;
    about.DoModal();
}

void CVarnelloDlg::Launch3DModel()
{
    const fs::path program = ZtConfigMgr::GetInstance().GetStringValue(CFG_3DMODEL_PROGRAM);
    std::string error;
    if (!ztproc::StartDetached(program, m_appLaunchString, skullmatch::WorkFolder(), &error))
        ZT_LOG_WARN(ztlog::Morvik(), "the 3D model program cannot be started: " << error);
}

// Closing the program: a case open is offered to be saved; a failed save
// keeps the window, the case and its autosave files.
bool CVarnelloDlg::QueryCloseCase()
{
    WaitCursor cursor;
    if (IsCaseOpen() && !AskSaveBeforeLeaving(*this)) return false;
    RemoveAutoSaveFiles();
    return true;
}

void CVarnelloDlg::ShowCaseSelection()
{
    // Prefilled from the launch information: case number, stage, and whether
    // the original model is wanted.
    if (!m_pPatientSelect || !m_pPatientSelect->IsWindow()) return;
    const auto prefill = m_exchange->PrefillFromLaunch();
    m_pPatientSelect->ShowPrefilled(prefill.caseId, prefill.stage, prefill.originalModel);
}

// ---------------------------------------------------------------- autosave client

bool CVarnelloDlg::QueryCase(std::string& patientNumber)
{
    bool open = false;
    std::string number;
    m_uiCalls.Run([&] {
        open = !m_model.GetJaws().empty();
        number = m_model.GetPatientInfo().GetPatientNum();
    });
    patientNumber = number;
    return open;
}

// The case is serialised on the user-interface thread (the autosave thread
// never reads the model while it changes) and written on the autosave thread.
// The autosave remembers the case and phase folder it was made from, so a
// recovery offers it only for that case.
std::unique_ptr<AutoSaveSnapshot> CVarnelloDlg::TakeCaseSnapshot()
{
    std::unique_ptr<AutoSaveSnapshot> snapshot;
    m_uiCalls.Run([&] {
        const ZtPatientInfo& patient = m_model.GetPatientInfo();
        const CaseFileState& s = m_caseFiles.State();
        ZtAutoSaveOrigin origin{patient.GetPatientNum(), "Data" + std::to_string(patient.GetPeriod())};
        if (!s.patientNumber.empty() && !s.phaseFolder.empty()) origin = {s.patientNumber, s.phaseFolder};
        snapshot = ::TakeCaseSnapshot(m_model, CaseViewForm(), origin);
    });
    return snapshot;
}

std::string CVarnelloDlg::GetPatientNumber()
{
    std::string number;
    m_uiCalls.Run([&] { number = m_model.GetPatientInfo().GetPatientNum(); });
    return number;
}

void CVarnelloDlg::AutoSaveFailed()
{
    QMetaObject::invokeMethod(this, [] { ::ShowWarn(kMsgAutoSaveFailed); }, Qt::QueuedConnection);
}

void CVarnelloDlg::StartAutoSave()
{
    AutoSaveMgr::GetInstance().SetClient(this);
    AutoSaveMgr::GetInstance().StartThread();
}

void CVarnelloDlg::StopAutoSave()
{
    // The thread may be waiting for this thread: the gate lets it go.
    UiCallGateClosed closed(m_uiCalls);
    if (AutoSaveMgr::GetInstance().GetClient() == this) AutoSaveMgr::GetInstance().StopThread();
}
