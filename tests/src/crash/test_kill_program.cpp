// The built program killed with SIGKILL, as a crash or a pulled plug ends
// it, and started again the way the README's run command starts it: the demo
// web service on loopback, the program with a launch link naming the case.
// The technician's part is played on the X display (xdotool): the case
// selection's "确定" clicked, the lower jaw hidden in the model tree, the
// recovery question answered "是". Killed while it opens the case, the
// program opens it whole at the next start; killed after an autosave, it
// offers the work back at the next start, and the work comes back as the
// case model file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DemoServiceProcess.h"
#include "JawGen.h"
#include "TempDir.h"
#include "ZtFileUtil.h"
#include "ZtModel.h"
#include "ZtReadWriteFile.h"
#include "ZtStl.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The output of a command (its standard output), or nullopt when it failed.
std::optional<std::string> Output(const std::string& command)
{
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    return ::pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// A window of the X display, as xdotool reports it.
struct Window
{
    long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// The first window of process `pid` whose name holds `name` (compared
// here: xdotool's own name search misreads names in Chinese).
std::optional<Window> FindWindow(pid_t pid, const std::string& name)
{
    const auto ids = Output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name ''");
    if (!ids) return std::nullopt;
    std::istringstream list(*ids);
    for (long id = 0; list >> id;) {
        const auto title = Output("xdotool getwindowname " + std::to_string(id));
        if (!title || title->find(name) == std::string::npos) continue;
        Window w;
        w.id = id;
        const auto shape = Output("xdotool getwindowgeometry --shell " + std::to_string(id));
        if (!shape) return std::nullopt;
        std::sscanf(shape->c_str(), "WINDOW=%*ld X=%d Y=%d WIDTH=%d HEIGHT=%d", &w.x, &w.y, &w.width, &w.height);
        return w;
    }
    return std::nullopt;
}

// A click of the left button at a point of the screen.
void ClickAt(int x, int y)
{
    ASSERT_TRUE(Output("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
}

template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The names of the files of a folder that are half-written temporary files.
std::vector<std::string> TempFiles(const fs::path& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".tmp") != std::string::npos) out.push_back(it->path().filename());
    return out;
}

// A case model file or autosave as the program reads it; null when it does not read.
std::unique_ptr<ZtModel> Read(const fs::path& file)
{
    auto m = std::make_unique<ZtModel>();
    if (!ZtReadWriteFile(m.get()).ReadZTM(file)) return nullptr;
    return m;
}

bool LowerJawHidden(const ZtModel& m)
{
    const ZtJaw* lower = m.GetJaw(false);
    return lower && !lower->IsVisible();
}

bool LowerJawShown(const ZtModel& m)
{
    const ZtJaw* lower = m.GetJaw(false);
    return lower && lower->IsVisible();
}

// The program itself, started from the launch link as the browser starts it.
class Program
{
public:
    Program(const fs::path& home, const std::string& link, const std::string& config)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v(*e);
            if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("VARNELLO_SERVER_CONFIG=", 0) != 0) env.push_back(v);
        }
        env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back("VARNELLO_SERVER_CONFIG=" + config);
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = VARNELLO_PROGRAM, argument = link;
        char* argv[] = {program.data(), argument.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
        const std::string out = (home / "program.out").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { Kill(); }
    pid_t Pid() const { return m_pid; }
    bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    void Kill()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // The main window, once it is shown.
    std::optional<Window> MainWindow() const
    {
        std::optional<Window> w;
        WaitFor([&] { return (w = FindWindow(m_pid, "牙颌模型工作站")).has_value() || !Running(); }, 30s);
        return w;
    }

private:
    pid_t m_pid = -1;
};

class ProgramKilled : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(Output("xdotool version")) << "xdotool plays the technician (scripts/setup installs it)";
        // The case on the web service: two generated scans and the patient record.
        jawgen::Options o;
        o.triangles = 4000;
        o.seed = 7;
        const fs::path scans = home / "remote" / "10001" / "Data1";
        fs::create_directories(scans);
        for (bool upper : {true, false}) ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(upper, o), scans));
        std::ofstream(home / "remote" / "10001" / "patient.json")
            << R"({"PatientName":"演示病例","PatientBirthday":"2010-05-17","PatientSex":1})";
        // The program's settings: its case and autosave folders, an autosave on every tick.
        fs::create_directories(home / "config" / "Tandrel");
        std::ofstream(home / "config" / "Tandrel" / "Varnello.ini")
            << "[GeneralSettings]\nServerPath=" << (home / "cases").string() << "\n[AutoSaveSettings]\nAutoSaveDir="
            << autoDir.string() << "\nAutoSaveInterval=0\n";
        ::unsetenv("VARNELLO_DEMO_TOKEN");
        ASSERT_TRUE(service.Start(VARNELLO_WEBSERVICE_PROGRAM,
                                  {"--root", (home / "remote").string(), "--write-config", config.string()}));
        ASSERT_FALSE(service.token.empty());
        for (bool upper : {true, false}) {
            ZtMesh m;
            ASSERT_TRUE(ztstl::Read(scans / (upper ? "u.stl" : "l.stl"), m).Ok());
            faces[upper ? 0 : 1] = m.GetFaceCount();
        }
    }
    std::unique_ptr<Program> Start()
    {
        auto p = std::make_unique<Program>(home.Path(),
                                           "webvarnello://ID=10001&phase=Data1&picPhase=Data1&StlUrl=Data1/u.stl;"
                                           "Data1/l.stl&Token=" + service.token,
                                           config.string());
        EXPECT_GT(p->Pid(), 0);
        return p;
    }
    // "确定" of the case selection the launch link fills in (a little right
    // of and below the middle of the window), clicked until `opened` holds.
    bool ConfirmCaseSelection(const Program& p, const std::function<bool()>& opened)
    {
        const std::optional<Window> w = p.MainWindow();
        if (!w) return false;
        const int x = w->x + w->width / 2 + 61, y = w->y + w->height / 2 + 44;
        return WaitFor(
            [&] {
                if (opened()) return true;
                ClickAt(x, y);
                return WaitFor(opened, 1500ms);
            },
            30s);
    }
    // Opened: the program has listed the case among the recent ones (it
    // writes the list when a case has opened) and the wait dialog has gone.
    std::function<bool()> CaseOpened(const Program& p)
    {
        const fs::path recent = home / "config" / "Tandrel" / "Varnello.recent";
        std::error_code ec;
        const auto listed = fs::last_write_time(recent, ec);
        const bool listedBefore = !ec;
        return [&p, recent, listed, listedBefore] {
            std::error_code e;
            const auto now = fs::last_write_time(recent, e);
            return !e && (!listedBefore || now != listed) && !FindWindow(p.Pid(), "请稍候");
        };
    }
    // The lower jaw's tick box in the model tree panel's top right corner.
    static void ClickLowerJawTick(const Window& w) { ClickAt(w.x + w.width - 190, w.y + 69); }
    // "保存" of the caption bar: the pointer resting on its menu button slides
    // the row of case buttons out, and it stays out while the pointer is on it.
    static void ClickSave(const Window& w)
    {
        ASSERT_TRUE(Output("xdotool mousemove " + std::to_string(w.x + w.width - 128) + " " + std::to_string(w.y + 15)));
        std::this_thread::sleep_for(1000ms);
        ASSERT_TRUE(Output("xdotool mousemove " + std::to_string(w.x + w.width - 206) + " " + std::to_string(w.y + 15)));
        std::this_thread::sleep_for(200ms);
        ClickAt(w.x + w.width - 284, w.y + 15);
    }
    std::string ProgramOutput() const
    {
        std::ifstream in(home / "program.out");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir home;
    fs::path phase = home / "cases" / "10001" / "Data1";
    fs::path autoDir = home / "auto";
    fs::path autosave = autoDir / "m10001.ztm.autosave";
    fs::path config = home / "ServerConfig.xml";
    DemoServiceProcess service;
    int faces[2] = {0, 0};
};

}  // namespace

TEST_F(ProgramKilled, WhileOpeningTheCaseAndAfterAnAutosaveTheWorkComesBack)
{
    // Killed while it fetches and opens the case.
    {
        auto p = Start();
        ASSERT_TRUE(ConfirmCaseSelection(*p, [&] { return fs::exists(phase); })) << ProgramOutput();
        std::mt19937 random(std::random_device{}());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
        p->Kill();
    }
    // Started again: the case opens whole. The lower jaw hidden in the model
    // tree (its tick box in the panel's top right corner); killed once an
    // autosave holds that.
    {
        // Open once the program has listed it among the recent cases (it
        // writes the list when a case has opened) and the wait dialog has gone.
        const fs::path recent = home / "config" / "Tandrel" / "Varnello.recent";
        std::error_code ec;
        const auto listed = fs::last_write_time(recent, ec);
        const bool listedBefore = !ec;
        auto p = Start();
        const auto open = [&] {
            std::error_code e;
            const auto now = fs::last_write_time(recent, e);
            return !e && (!listedBefore || now != listed) && !FindWindow(p->Pid(), "请稍候");
        };
        ASSERT_TRUE(ConfirmCaseSelection(*p, open)) << ProgramOutput();
        const std::optional<Window> w = p->MainWindow();
        ASSERT_TRUE(w);
        ClickAt(w->x + w->width - 190, w->y + 69);
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto saved = Read(autosave);
                return saved && LowerJawHidden(*saved);
            },
            30s))
            << "the autosave holds the hidden jaw\n"
            << ProgramOutput();
        p->Kill();
    }
    ASSERT_TRUE(fs::exists(autosave)) << "the kill leaves the autosave";
    const std::optional<std::string> autosaved = ztfile::ReadWholeFile(autosave);
    ASSERT_TRUE(autosaved);
    EXPECT_FALSE(fs::exists(phase / "m10001.ztm")) << "the case was never saved";

    // Started again: "确定" asks whether to recover the work; "是" (the first
    // of the question's two buttons at its lower right) takes it.
    {
        auto p = Start();
        std::optional<Window> question;
        ASSERT_TRUE(ConfirmCaseSelection(*p, [&] { return (question = FindWindow(p->Pid(), "询问")).has_value(); }))
            << ProgramOutput();
        ClickAt(question->x + question->width - 138, question->y + question->height - 24);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(phase / "m10001.ztm") && !fs::exists(autosave); }, 30s))
            << ProgramOutput();
        EXPECT_EQ(ztfile::ReadWholeFile(phase / "m10001.ztm"), autosaved) << "the autosave is the case model file now";
        const std::unique_ptr<ZtModel> back = Read(phase / "m10001.ztm");
        ASSERT_TRUE(back);
        ASSERT_EQ(back->GetJaws().size(), 2u);
        EXPECT_EQ(back->GetJaw(true)->GetFaceCount(), faces[0]);
        EXPECT_EQ(back->GetJaw(false)->GetFaceCount(), faces[1]);
        EXPECT_TRUE(LowerJawHidden(*back)) << "the work came back";
        EXPECT_EQ(back->GetPatientInfo().GetPatientNum(), "10001");
        // What the kills cut short is gone.
        EXPECT_TRUE(TempFiles(phase).empty()) << ::testing::PrintToString(TempFiles(phase));
        EXPECT_TRUE(TempFiles(autoDir).empty()) << ::testing::PrintToString(TempFiles(autoDir));
        for (bool upper : {true, false}) {
            ZtMesh m;
            EXPECT_TRUE(ztstl::Read(phase / (upper ? "u.stl" : "l.stl"), m).Ok()) << "the scans downloaded whole";
        }
        EXPECT_TRUE(p->Running()) << ProgramOutput();
    }
}

// Killed between a save and the autosave after it: the next open offers no
// autosave older than the save (the save took the autosave away), and the
// case model file holds what was saved. An autosave the kill let through
// after the save holds the saved case, and taking it loses nothing either.
TEST_F(ProgramKilled, BetweenASaveAndItsNextAutosaveTheSavedWorkStays)
{
    const fs::path modelFile = phase / "m10001.ztm";
    {
        auto p = Start();
        ASSERT_TRUE(ConfirmCaseSelection(*p, CaseOpened(*p))) << ProgramOutput();
        const std::optional<Window> w = p->MainWindow();
        ASSERT_TRUE(w);
        // An autosave of the lower jaw hidden ...
        ClickLowerJawTick(*w);
        ASSERT_TRUE(WaitFor(
            [&] {
                const auto saved = Read(autosave);
                return saved && LowerJawHidden(*saved);
            },
            30s))
            << ProgramOutput();
        // ... then, well before the next one (ten seconds on), the jaw
        // shown again and the case saved so.
        ClickLowerJawTick(*w);
        std::this_thread::sleep_for(300ms);
        const auto saved = [&] {
            const auto m = Read(modelFile);
            return m && LowerJawShown(*m);
        };
        ASSERT_TRUE(WaitFor(
            [&] {
                if (saved()) return true;
                ClickSave(*w);
                return WaitFor(saved, 2s);
            },
            20s))
            << ProgramOutput();
        p->Kill();
    }
    const std::optional<std::string> savedBytes = ztfile::ReadWholeFile(modelFile);
    ASSERT_TRUE(savedBytes);
    // The save takes the autosave away once the case file is in place; a kill
    // in between leaves the old autosave, which is older than the case file
    // and so is never offered.
    bool staleLeft = false;
    if (fs::exists(autosave)) {
        const auto left = Read(autosave);
        ASSERT_TRUE(left);
        if (!LowerJawShown(*left)) {
            staleLeft = true;
            EXPECT_LE(fs::last_write_time(autosave), fs::last_write_time(modelFile))
                << "an autosave of the work before the save is not newer than the save";
        }
    }

    // Started again: "确定" opens the case; a recovery question, should one
    // come, is answered "是".
    {
        auto p = Start();
        const auto opened = CaseOpened(*p);
        bool asked = false;
        ASSERT_TRUE(ConfirmCaseSelection(*p, [&] {
            if (const auto question = FindWindow(p->Pid(), "询问")) {
                asked = true;
                ClickAt(question->x + question->width - 138, question->y + question->height - 24);
                return false;
            }
            return opened();
        })) << ProgramOutput();
        const auto now = Read(modelFile);
        ASSERT_TRUE(now);
        EXPECT_TRUE(LowerJawShown(*now)) << "the case model file holds the work saved";
        if (!asked) EXPECT_EQ(ztfile::ReadWholeFile(modelFile), savedBytes);
        if (staleLeft) EXPECT_FALSE(asked) << "an autosave older than the case file is not offered";
        EXPECT_TRUE(p->Running()) << ProgramOutput();
    }
}
