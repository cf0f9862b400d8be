#pragma once
// The main window's own dialogs and the outside programs it starts: the
// settings, the patient information, the patient-record XML export, About,
// the help file (opened by the desktop) and the outside 3D model program.
#include <functional>
#include <string>

class CVarnelloDlg;

class MainDialogs
{
public:
    explicit MainDialogs(CVarnelloDlg& window) : m_w(window) {}

    void ShowSettingsDialog();
    void ShowPatientInfo();
    void OnExportPatientXml();
    void OnAbout();
    // The help file under the install path, opened by the desktop; when it is
    // missing the user may pick another one.
    void OnHelp();
    // Opens a file with the desktop's program for it; false when none could.
    using ShellOpener = std::function<bool(const std::string&)>;
    static void SetShellOpenerForTest(ShellOpener opener);
    // Starts the outside 3D model program of the setting ThreeDModelProgram
    // (no shell) in the skull page's working folder, the launch string on its
    // standard input; does not wait. A program that cannot be started is
    // named in the log.
    void Launch3DModel();

private:
    CVarnelloDlg& m_w;
};
