// The case commands the main window's messages and buttons lead to, and the
// main window as the autosave service's client. Opening, importing, saving
// and uploading cases, the settings, help, about and patient dialogs are
// not part of the program yet: each of these commands says so in the log
// and changes nothing.
#include <QProcess>
#include <QStringList>

#include "CVarnelloDlg.h"

#include "CaseSnapshot.h"
#include "ZtFileUtil.h"
#include "ZtLogger.h"

namespace {
void NotYetAvailable(const char* command)
{
    ZT_LOG_INFO(ztlog::Morvik(), command << " is not available in this build");
}
}  // namespace

bool CVarnelloDlg::SaveCase()
{
    NotYetAvailable("saving the case");
    return false;
}

void CVarnelloDlg::UploadInBackground() { NotYetAvailable("uploading the case"); }
void CVarnelloDlg::OpenCaseCommand() { NotYetAvailable("opening a case"); }
void CVarnelloDlg::ImportStlCommand() { NotYetAvailable("importing STL scans"); }
void CVarnelloDlg::LoadCaseInBackground() { NotYetAvailable("loading a case"); }
void CVarnelloDlg::OnHelp() { NotYetAvailable("the help file"); }
void CVarnelloDlg::OnAbout() { NotYetAvailable("the about box"); }
void CVarnelloDlg::ShowSettingsDialog() { NotYetAvailable("the settings dialog"); }
void CVarnelloDlg::ShowPatientInfo() { NotYetAvailable("the patient information dialog"); }

bool CVarnelloDlg::OpenRecentFile(int index)
{
    (void)index;
    NotYetAvailable("opening a recent file");
    return false;
}

void CVarnelloDlg::Launch3DModel()
{
    // The launch string goes to the program as one argument; no shell reads it.
    const std::filesystem::path program = ztfile::ExecutableFolder() / "bin_Release" / "3DModel";
    QProcess::startDetached(QString::fromStdString(program.string()),
                            {QString::fromStdString(m_appLaunchString)});
}

// Without an open case there is nothing to save before closing.
bool CVarnelloDlg::QueryCloseCase() { return true; }

int CVarnelloDlg::CloseCase()
{
    NotYetAvailable("closing the case");
    return 2;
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
// The autosave remembers the case and phase it was made from, so a recovery
// offers it only for that case.
std::unique_ptr<AutoSaveSnapshot> CVarnelloDlg::TakeCaseSnapshot()
{
    std::unique_ptr<AutoSaveSnapshot> snapshot;
    m_uiCalls.Run([&] {
        const ZtPatientInfo& patient = m_model.GetPatientInfo();
        const ZtAutoSaveOrigin origin{patient.GetPatientNum(), "Data" + std::to_string(patient.GetPeriod())};
        snapshot = ::TakeCaseSnapshot(m_model, m_model.GetViewForm(), origin);
    });
    return snapshot;
}

std::string CVarnelloDlg::GetPatientNumber()
{
    std::string number;
    m_uiCalls.Run([&] { number = m_model.GetPatientInfo().GetPatientNum(); });
    return number;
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
