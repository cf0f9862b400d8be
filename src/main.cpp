// Varnello's entry point: the application object with the Qt main window.
#include <cstdlib>
#include <iostream>
#include <memory>

#include <QApplication>

#include "CVarnelloDlg.h"
#include "ShellResources.h"
#include "Varnello.h"

namespace {

// A variable that is unset and one that is empty both count as absent.
bool HasEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// Whether a window can be shown: a platform chosen explicitly, or a display.
bool HasDisplay() { return HasEnv("QT_QPA_PLATFORM") || HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY"); }

class QtMainWindow : public CVarnelloApp::MainWindow
{
public:
    // The launch string reaches the dialog's web part before DoModal can run.
    explicit QtMainWindow(const std::string& launchString) { m_dlg.Web().SetLaunchString(launchString); }
    void CheckAutoUpdate(const std::string& launchString) override { m_dlg.Web().CheckAutoUpdate(launchString); }
    int DoModal() override { return m_dlg.DoModal(); }

private:
    CVarnelloDlg m_dlg;
};

}  // namespace

int main(int argc, char** argv)
{
    // QApplication keeps a reference to its argc, so this copy must live for the whole run.
    int qtArgc = argc;
    // Declared before app, qapp is destroyed after it.
    std::unique_ptr<QApplication> qapp;
    CVarnelloApp app;
    app.SetMainWindowFactory([&](CVarnelloApp& a) -> std::unique_ptr<CVarnelloApp::MainWindow> {
        // Without a display the factory returns no window, and no QApplication is ever created.
        if (!HasDisplay())
        {
            std::cerr << "Varnello: no graphical display is available (DISPLAY is not set), so the main window "
                         "cannot be shown.\nStart Varnello from a desktop session, or under a virtual display "
                         "such as xvfb-run.\n";
            return nullptr;
        }
        // Translations and shell resources are installed only once the QApplication exists, and
        // before the window is built.
        qapp = std::make_unique<QApplication>(qtArgc, argv);
        InstallQtTranslations();
        RegisterShellResources();
        return std::make_unique<QtMainWindow>(a.GetLaunchString());
    });
    const int code = app.Run(argc, argv);
    return code;
}
