// Start-up: command lines, the log folder and the working directory.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "Varnello.h"
#include "ZtConfigMgr.h"
#include "ZtStdRoot.h"

namespace fs = std::filesystem;

namespace {

// Counters shared by the window factory and each FakeWindow it makes; they add up across every
// Start call in one test, so a second run sees the first run's counts.
struct Calls
{
    int windowsMade = 0;
    int updateChecks = 0;
    int modalRuns = 0;
    std::string updateLaunch;
};

// Stands in for the real main window: it only records what start-up asks of it, and DoModal
// returns 1 at once without showing anything.
class FakeWindow : public CVarnelloApp::MainWindow
{
public:
    explicit FakeWindow(Calls& c) : m_calls(c) {}
    void CheckAutoUpdate(const std::string& launch) override
    {
        ++m_calls.updateChecks;
        // Kept so a test can check that the update check receives the launch string exactly as it
        // was given.
        m_calls.updateLaunch = launch;
    }
    int DoModal() override
    {
        ++m_calls.modalRuns;
        return 1;
    }

private:
    Calls& m_calls;
};

// Runs start-up with the given parameters from a working directory of its
// own, with a program folder of its own; puts the working directory back.
class StartupTest : public ::testing::Test
{
protected:
    // Starts from a folder that is not the program folder, so a test can tell whether Run moved
    // the working directory to the program folder.
    void SetUp() override
    {
        m_oldCwd = fs::current_path();
        fs::create_directories(m_tmp / "program");
        fs::create_directories(m_tmp / "elsewhere");
        fs::current_path(m_tmp / "elsewhere");
    }
    // Puts the old working directory back before the temporary folder, which the process may still
    // be sitting in, is torn down.
    void TearDown() override { fs::current_path(m_oldCwd); }

    // argv[0] is the program name and the parameters follow it; the char pointers point into the
    // params copy and the local string, and both live until Run returns.
    int Start(std::vector<std::string> params)
    {
        std::vector<char*> argv;
        std::string program = "Varnello";
        argv.push_back(program.data());
        for (auto& p : params) argv.push_back(p.data());
        m_app.SetProgramFolder(m_tmp / "program");
        // A fresh FakeWindow for each Run, counted, writing into the same Calls.
        m_app.SetMainWindowFactory([this](CVarnelloApp&) {
            ++m_calls.windowsMade;
            return std::make_unique<FakeWindow>(m_calls);
        });
        return m_app.Run(int(argv.size()), argv.data());
    }

    TempDir m_tmp;
    fs::path m_oldCwd;
    CVarnelloApp m_app;
    Calls m_calls;
};

}  // namespace

TEST_F(StartupTest, NoParameterEndsWithoutAWindow)
{
    testing::internal::CaptureStderr();
    // With no parameter, Run returns 0 before it creates the log folder or changes the working
    // directory.
    EXPECT_EQ(Start({}), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("without a case link"), std::string::npos) << "a user who starts it by hand is told why: " << said;
    EXPECT_EQ(m_calls.windowsMade, 0);
    EXPECT_FALSE(fs::exists(m_tmp / "program" / "log")) << "nothing is set up";
    EXPECT_EQ(fs::current_path(), m_tmp / "elsewhere");
}

TEST_F(StartupTest, AnEmptyLaunchStringEndsWithoutAWindow)
{
    Start({""});
    EXPECT_EQ(m_calls.windowsMade, 0);
}

TEST_F(StartupTest, OneParameterRunsTheUpdateCheckAndShowsTheWindow)
{
    Start({"webvarnello://ID=1234&phase=Data3"});
    EXPECT_EQ(m_calls.windowsMade, 1);
    EXPECT_EQ(m_calls.updateChecks, 1);
    EXPECT_EQ(m_calls.updateLaunch, "webvarnello://ID=1234&phase=Data3");
    EXPECT_EQ(m_calls.modalRuns, 1);
    EXPECT_EQ(m_app.GetLaunchString(), "webvarnello://ID=1234&phase=Data3");
}

TEST_F(StartupTest, TwoParametersSkipTheUpdateCheck)
{
    // A second parameter suppresses the update check, but the window still runs.
    Start({"webvarnello://ID=1", "second"});
    EXPECT_EQ(m_calls.updateChecks, 0);
    EXPECT_EQ(m_calls.modalRuns, 1);
}

TEST_F(StartupTest, ThreeParametersRunTheUpdateCheckAgain)
{
    Start({"webvarnello://ID=1", "second", "third"});
    EXPECT_EQ(m_calls.updateChecks, 1);
    EXPECT_EQ(m_calls.modalRuns, 1);
}

TEST_F(StartupTest, FlagsArriveWithoutTheirLeadingCharacter)
{
    // One leading '/' or '-' is stripped from each parameter, and the launch string is the first
    // parameter after stripping.
    Start({"/x", "-x"});
    EXPECT_EQ(m_app.GetParameters(), (std::vector<std::string>{"x", "x"}));
    EXPECT_EQ(m_app.GetLaunchString(), "x");
    EXPECT_EQ(CVarnelloApp::ParseCommandLine(0, nullptr), std::vector<std::string>{});
}

TEST_F(StartupTest, NoWindowMeansExitCodeOne)
{
    m_app.SetProgramFolder(m_tmp / "program");
    std::string program = "Varnello", launch = "webvarnello://ID=1";
    char* argv[] = {program.data(), launch.data()};
    // A factory that makes no window: Run returns 1.
    m_app.SetMainWindowFactory([](CVarnelloApp&) { return std::unique_ptr<CVarnelloApp::MainWindow>(); });
    EXPECT_EQ(m_app.Run(2, argv), 1);
}

TEST_F(StartupTest, LogFolderAndWorkingDirectoryAfterAStartFromAnotherFolder)
{
    // The log configuration must be in the program folder, since the log is only checked there.
    fs::copy_file(VARNELLO_LOG_CONFIG, m_tmp / "program" / "Log4cxxConfig-Varnello.xml");
    Start({"webvarnello://ID=1"});
    EXPECT_TRUE(fs::is_directory(m_tmp / "program" / "log"));
    EXPECT_EQ(fs::current_path(), m_tmp / "program");
    std::ifstream log(m_tmp / "program" / "log" / "Varnello.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Varnello start..."), std::string::npos) << text.str();
}

TEST_F(StartupTest, TheStandardRootsAreReadFromTheInstallFolderBeforeTheWindowRuns)
{
    ZtConfigMgr::GetInstance().SetInstallPath((m_tmp / "program").string());
    // Resetting makes this test load the roots itself rather than reuse roots left by an earlier
    // test.
    ZtStdRootMgr::ResetInstance();
    // Without the file the program runs on, without standard roots.
    Start({"webvarnello://ID=1"});
    EXPECT_EQ(m_calls.modalRuns, 1);
    EXPECT_FALSE(ZtStdRootMgr::GetInstance().IsLoaded());
    EXPECT_NE(ZtStdRootMgr::GetInstance().GetError().find("root.vrt"), std::string::npos);

    fs::create_directories(m_tmp / "program" / "Root");
    fs::copy_file(VARNELLO_ROOT_DATA, m_tmp / "program" / "Root" / "root.vrt");
    Start({"webvarnello://ID=1"});
    // Two, because m_calls adds up over both Start calls.
    EXPECT_EQ(m_calls.modalRuns, 2);
    EXPECT_EQ(ZtStdRootMgr::GetInstance().Size(), 16);
    EXPECT_EQ(ZtStdRootMgr::GetInstance().GetPath(), m_tmp / "program" / "Root" / "root.vrt");
    // Resets the singletons so this install path and these roots do not leak into later tests.
    ZtStdRootMgr::ResetInstance();
    ZtConfigMgr::GetInstance().SetInstallPath("");
}
