#pragma once
// The application object: start-up of Varnello. It collects the command-line
// parameters (the first one is the launch string), ends at once without one,
// sets up logging in the program folder, lets the update check run and then
// runs the main window modally; the program ends when the main window closes.
//
// The main window comes from a factory, so that start-up runs without a
// display in tests; the program's own factory makes the Qt application and
// CVarnelloDlg, or says why it cannot (no display) and gives none.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVarnelloApp
{
public:
    // What start-up needs of the main window.
    class MainWindow
    {
    public:
        virtual ~MainWindow() = default;
        // Keeps the launch string; starts the updater and ends the program
        // when an update is due.
        virtual void CheckAutoUpdate(const std::string& launchString) = 0;
        // Runs the window until it closes.
        virtual int DoModal() = 0;
    };
    using MainWindowFactory = std::function<std::unique_ptr<MainWindow>(CVarnelloApp& app)>;

    CVarnelloApp();

    void SetMainWindowFactory(MainWindowFactory factory) { m_factory = std::move(factory); }
    // The program folder (the executable's folder unless set).
    void SetProgramFolder(const std::filesystem::path& folder) { m_programFolder = folder; }
    std::filesystem::path GetProgramFolder() const;

    // Start-up, then the main window; false in every case, since the program
    // ends when it returns. The launch string's argument (argv[1]) is
    // overwritten with zero bytes once it is kept.
    bool InitInstance(int argc, char** argv);
    // The process's exit code: 0, or 1 when the main window could not be made.
    int ExitInstance() const { return m_exitCode; }
    // InitInstance and ExitInstance.
    int Run(int argc, char** argv);

    // The log folder "log" in the program folder, the program folder as the
    // working directory, logging configured from "Log4cxxConfig-Varnello.xml"
    // there, and "Varnello start..." logged.
    void InitLog();

    // Every parameter in order, as the command line gave it: a leading '/' or
    // '-' is taken off (a flag), the rest kept as it stands.
    static std::vector<std::string> ParseCommandLine(int argc, char** argv);
    const std::vector<std::string>& GetParameters() const { return m_parameters; }
    const std::string& GetLaunchString() const { return m_launchString; }

    // Where the standard-root data would be read from.
    std::filesystem::path GetRootDataPath() const;

private:
    // The command line as a whole, before the parameters are collected: the
    // version request is answered here. True when nothing is left to do.
    bool HandleCommandArg(int argc, char** argv);

    MainWindowFactory m_factory;
    std::filesystem::path m_programFolder;
    std::string m_launchString;
    std::vector<std::string> m_parameters;
    int m_exitCode = 0;
};
