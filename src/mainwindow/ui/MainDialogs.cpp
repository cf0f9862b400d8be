// The main window's own dialogs and the outside programs it starts.
#include "MainDialogs.h"

#include <filesystem>

#include <QDesktopServices>
#include <QUrl>

#include "CAbtDlg.h"
#include "CExportXMLDlg.h"
#include "CFileOpenDlg.h"
#include "COptionDlg.h"
#include "CVarnelloDlg.h"
#include "PatientInfoPage.h"
#include "SkullMatchRules.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtLogger.h"
#include "ZtMessageBox.h"
#include "ZtProcess.h"

namespace fs = std::filesystem;

namespace {

// A function-local static holds the hook, so it is created on first use and starts empty; while it
// is empty, OpenWithShell falls back to the desktop.
MainDialogs::ShellOpener& ShellOpenerHook()
{
    static MainDialogs::ShellOpener opener;
    return opener;
}

bool OpenWithShell(const std::string& path)
{
    // A hook that has been set replaces the desktop opener completely, and its bool is returned
    // unchanged.
    if (const auto& hook = ShellOpenerHook()) return hook(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace

void MainDialogs::ShowSettingsDialog()
{
    COptionDlg dialog(&m_w);
    dialog.DoModal();
}

void MainDialogs::ShowPatientInfo()
{
    PatientInfoPage dialog(m_w.GetModel()->GetPatientInfo(), &m_w);
    dialog.DoModal();
}

void MainDialogs::OnExportPatientXml()
{
    const ZtPatientInfo& p = m_w.GetModel()->GetPatientInfo();
    const PatientRecordFields fields{p.GetPatientNum(), p.GetName(), p.GetSex(), p.GetBirthDay(), p.GetPeriod()};
    // The callback only produces a path: nullopt when the save dialog is cancelled or gives an
    // empty name. The export dialog decides what happens after that.
    CExportXMLDlg dialog(fields, [this]() -> std::optional<std::string> {
        CFileOpenDlg save(false, ".XML", "", CFileOpenDlg::kOFN_HIDEREADONLY | CFileOpenDlg::kOFN_OVERWRITEPROMPT,
                          "XML File(*.XML)|*.XML||", &m_w);
        if (save.DoModal() != IDOK || save.GetPathName().empty()) return std::nullopt;
        return save.GetPathName();
    }, &m_w);
    dialog.DoModal();
}

void MainDialogs::OnAbout()
{
    CAbtDlg about;
    about.DoModal();
}

// This replaces the hook for the whole process; passing an empty function restores opening through
// the desktop.
void MainDialogs::SetShellOpenerForTest(ShellOpener opener) { ShellOpenerHook() = std::move(opener); }

void MainDialogs::OnHelp()
{
    const fs::path folder = fs::path(ZtConfigMgr::GetInstance().GetInstallPath()) / "Help";
    const fs::path file = folder / "Varnello.chm";
    // The error_code overload turns a filesystem error into "not found" instead of throwing, which
    // leads on to the question below.
    std::error_code ec;
    if (fs::is_regular_file(file, ec))
    {
        OpenWithShell(file.string());
        return;
    }
    // The 1 is the same argument Ask passes for YesNoDefaultYes.
    if (!::ShowQuestion("帮助文档未找到，是否手动查找？", 1)) return;
    CFileOpenDlg dialog(true, "", "", CFileOpenDlg::kOFN_HIDEREADONLY | CFileOpenDlg::kOFN_OVERWRITEPROMPT,
                        "帮助文档|*.chm||", &m_w);
    dialog.SetInitialDir(folder.string());
    if (dialog.DoModal() != IDOK || dialog.GetPathName().empty()) return;
    // Only a file the user picked reports an opening failure; the help file found under the
    // install path is opened without any check of the result.
    if (!OpenWithShell(dialog.GetPathName())) ::ShowError("文件打开错误");
}

void MainDialogs::Launch3DModel()
{
    const fs::path program = ZtConfigMgr::GetInstance().GetStringValue(CFG_3DMODEL_PROGRAM);
    std::string error;
    // A program that cannot start is only logged; the user sees nothing.
    if (!ztproc::StartDetached(program, m_w.Web().GetAppLaunchString(), skullmatch::WorkFolder(), &error))
        ZT_LOG_WARN(ztlog::Morvik(), "the 3D model program cannot be started: " << error);
}
