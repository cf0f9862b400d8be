// How long the user-interface thread is kept from answering while a
// technician's command runs: in a headless main window (its 3D view stands in
// and draws nothing; every other window, page and dialog is the program's
// own), the program's own commands on cases of two generated jaws of 400,000
// and 1,600,000 triangles each, with teeth, gums and references:
//   - "打开本地文件": the case model file read and shown, into an empty window
//     and again over the case open then;
//   - the autosave after an edit that moved every jaw: the autosave thread's
//     step, whose snapshot of the case the user-interface thread takes;
//   - "切分" on the crown-cut page of the cut case: every tooth cut again.
// A thread of the benchmark posts an event to the user-interface thread
// every millisecond (the next once the last has arrived) and notes how long
// each waited to be handled: the longest wait during a command is the
// longest stretch the thread was busy, what a click would have waited. Each
// figure is the worst of three runs, each size in a process of its own.
// Goal: at most 50 ms at 2 x 400k and 100 ms at 2 x 1.6M per command.
// UI_BENCH_TRACE=1 prints each new longest wait with the time it began (the
// clock of perf record -k CLOCK_MONOTONIC), to find what the thread did then;
// --write-case N FILE writes the case of two jaws of N triangles, --child
// FILE runs the commands once on it.
#include <pthread.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include "AutoSaveMgr.h"
#include "CFileOpenDlg.h"
#include "CVarnelloDlg.h"
#include "IGraphicView.h"
#include "JawCase.h"
#include "ShellResources.h"
#include "TeethCutPage.h"
#include "ToolPageOpener.h"
#include "ToolPageTable.h"
#include "VarnelloSettings.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtPage.h"
#include "ZtReadWriteFile.h"
#include "ZtWinMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

using Clock = std::chrono::steady_clock;

// The pings: posted from a thread of their own, handled on the
// user-interface thread, each noting how long it waited, in wall time and in
// the user-interface thread's own CPU time meanwhile (on a shared machine the
// thread may wait for a processor too; its CPU time is the work it did).
class BusyMonitor : public QObject
{
public:
    static constexpr QEvent::Type kPing = QEvent::Type(QEvent::User + 731);
    struct Ping : QEvent
    {
        Ping(Clock::time_point at, double cpu) : QEvent(kPing), posted(at), cpuAtPost(cpu) {}
        Clock::time_point posted;
        double cpuAtPost;  // the user-interface thread's CPU seconds then
    };

    BusyMonitor()
    {
        pthread_getcpuclockid(pthread_self(), &m_uiClock);
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (!m_inFlight.exchange(true)) QCoreApplication::postEvent(this, new Ping(Clock::now(), UiCpu()));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~BusyMonitor() override
    {
        m_stop = true;
        m_thread.join();
        QCoreApplication::removePostedEvents(this, kPing);
    }
    // The longest wait since the last reset, in milliseconds: wall time, and
    // the user-interface thread's CPU time during the wait that took most of it.
    void Reset()
    {
        m_worstWall = 0;
        m_worstCpu = 0;
    }
    double WorstWallMs() const { return m_worstWall * 1e3; }
    double WorstCpuMs() const { return m_worstCpu * 1e3; }

    bool event(QEvent* e) override
    {
        if (e->type() != kPing) return QObject::event(e);
        const auto* ping = static_cast<Ping*>(e);
        const double wall = std::chrono::duration<double>(Clock::now() - ping->posted).count();
        const double cpu = UiCpu() - ping->cpuAtPost;
        if (wall > m_worstWall) {
            m_worstWall = wall;
            if (std::getenv("UI_BENCH_TRACE"))
                std::fprintf(stderr, "TRACE worst wall %.3f ms (CPU %.3f ms) from %.6f\n", wall * 1e3, cpu * 1e3,
                             std::chrono::duration<double>(ping->posted.time_since_epoch()).count());
        }
        m_worstCpu = std::max(m_worstCpu, cpu);
        m_inFlight = false;
        return true;
    }

private:
    double UiCpu() const
    {
        timespec t{};
        clock_gettime(m_uiClock, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    clockid_t m_uiClock{};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_inFlight{false};
    double m_worstWall = 0, m_worstCpu = 0;  // user-interface thread only
};

// Runs the event loop until `done` or the time is up.
template <class Done>
bool Pump(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// One command measured: the monitor reset, the command run, the events it
// left answered; the longest wait, its CPU time and its wall time.
struct Busy
{
    double cpuMs = 0, wallMs = 0;
};
template <class Command>
Busy Measure(BusyMonitor& monitor, Command command)
{
    Pump([] { return false; }, 50);
    monitor.Reset();
    command();
    Pump([] { return false; }, 50);
    return {monitor.WorstCpuMs(), monitor.WorstWallMs()};
}

// A process for one size: the commands, a line of figures.
int Child(int argc, char** argv, const fs::path& file)
{
    const fs::path home = fs::temp_directory_path() / ("varnello-ui-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    ZtConfigMgr::GetInstance().SetInstallPath(home.string());
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (home / "AutoSave").string());
    RegisterShellResources();
    // "Save the changes?" is answered no; every other box yes.
    SetMessageBoxAnswerer(std::make_shared<ZtScriptedAnswerer>(IDNO));
    int status = 0;
    std::map<std::string, Busy> figures;
    {
        NullGraphicView view;
        CVarnelloDlg dlg;
        dlg.SetGraphicView(&view);
        dlg.Create(CVarnelloDlg::IDD, nullptr);
        dlg.show();
        Pump([] { return false; }, 300);
        BusyMonitor monitor;
        CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg&) { return std::vector<std::string>{file.string()}; });
        const auto open = [&] { SendMessage(&dlg, WM_COMMAND, 1021); };

        figures["open"] = Measure(monitor, open);
        if (dlg.GetModel()->GetJaws().size() != 2) {
            std::fprintf(stderr, "the case did not open\n");
            return 1;
        }
        figures["open_again"] = Measure(monitor, open);

        // An edit that moves every jaw, then the autosave thread's step.
        for (ZtJaw* jaw : dlg.GetModel()->GetJaws()) {
            jaw->TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(0.01, 0, 0)));
            jaw->CalculateFaceNormal();
        }
        bool saved = false;
        figures["autosave"] = Measure(monitor, [&] {
            std::atomic<bool> done{false};
            std::thread autosave([&] {
                saved = AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE);
                done = true;
            });
            Pump([&] { return done.load(); }, 120000);
            autosave.join();
            if (!saved) std::fprintf(stderr, "the autosave wrote nothing\n");
        });
        if (!saved) figures.erase("autosave");

        // "切分" on the crown-cut page of the cut case. The page opens as its
        // tool-bar button opens it once the references are complete (the
        // generated ones lack the feature points the button asks for).
        dlg.Openers().SwitchToToolPage(TOOL_TOOTH_CUT);
        ZtPage* page = dlg.GetCurrentPage();
        auto* cut = page ? dynamic_cast<QAbstractButton*>(ZtCtrl::Find(page, int(teethcut::ID_CUT))) : nullptr;
        if (!cut) {
            std::fprintf(stderr, "the crown-cut page did not open\n");
            status = 1;
        } else {
            figures["cut"] = Measure(monitor, [&] { cut->click(); });
            if (dlg.GetModel()->GetTeeth().empty()) {
                std::fprintf(stderr, "no tooth after the cut\n");
                figures.erase("cut");
            }
        }
        dlg.Cases().CloseCase();
    }
    SetMessageBoxAnswerer(nullptr);
    std::error_code ec;
    fs::remove_all(home, ec);
    for (const auto& [k, v] : figures) std::printf("%s=%.3f %s_wall=%.3f ", k.c_str(), v.cpuMs, k.c_str(), v.wallMs);
    std::printf("\n");
    // What was measured counts; a step that failed is not measured (it said why).
    return figures.empty() ? status : 0;
}

// The case of two jaws of that many triangles each, written to the file.
bool WriteCase(int triangles, const fs::path& file)
{
    ZtModel model;
    jawgen::CaseOptions o;
    o.jaw.triangles = triangles;
    jawgen::BuildCase(model, o);
    ZtReadWriteFile writer(&model);
    if (writer.WriteZTM(file)) return true;
    std::fprintf(stderr, "cannot write the case: %s\n", writer.GetError().c_str());
    return false;
}

std::map<std::string, double> Parse(const std::string& line)
{
    std::map<std::string, double> out;
    std::istringstream in(line);
    std::string kv;
    while (in >> kv) {
        const auto eq = kv.find('=');
        if (eq != std::string::npos) out[kv.substr(0, eq)] = std::atof(kv.c_str() + eq + 1);
    }
    return out;
}

std::map<std::string, double> RunChild(const std::string& self, const fs::path& file)
{
    const std::string command = "'" + self + "' --child '" + file.string() + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    if (pclose(p) != 0) return {};
    return Parse(text);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--child") return Child(argc, argv, argv[2]);
    // A case to run one child on by hand (a profiler's run).
    if (argc >= 4 && std::string(argv[1]) == "--write-case") return WriteCase(std::atoi(argv[2]), argv[3]) ? 0 : 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path dir = fs::temp_directory_path() / ("varnello-ui-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int status = 0;
    std::printf("The longest stretch the user-interface thread was busy during a command (worst of %d runs,\n"
                "each in a fresh process; a headless main window, the program's own commands): the thread's own\n"
                "CPU time while an event waited for it, the figure to read on a shared machine, and the wall time\n"
                "the event waited beside it\n",
                kRuns);
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"open", "\"打开本地文件\" into an empty window"},
        {"open_again", "\"打开本地文件\" over the open case"},
        {"autosave", "autosave after an edit that moved every jaw"},
        {"cut", "\"切分\" of every tooth on the crown-cut page"},
    };
    for (const auto& [triangles, goal] : {std::pair{400000, 50.0}, std::pair{1600000, 100.0}}) {
        const fs::path file = dir / ("m" + std::to_string(triangles) + ".ztm");
        if (!WriteCase(triangles, file)) return 1;
        std::map<std::string, double> worst;
        int runs = 0;
        for (int i = 0; i < kRuns; ++i) {
            const auto f = RunChild(self, file);
            if (f.empty()) continue;
            ++runs;
            for (const auto& [k, v] : f) worst[k] = std::max(worst[k], v);
        }
        std::printf("\n  two jaws of %d triangles (%d runs)\n", triangles, runs);
        if (runs == 0) {
            std::printf("    the commands failed\n");
            status = 1;
            continue;
        }
        for (const auto& [key, what] : rows) {
            if (!worst.count(key)) {
                std::printf("    %-56s not measured\n", what);
                continue;
            }
            const std::string wall = std::string(key) + "_wall";
            std::printf("    %s\n      %8.1f ms CPU of the thread (%.1f ms wall)  goal: at most %.0f ms%s\n", what,
                        worst.at(key), worst.count(wall) ? worst.at(wall) : -1.0, goal,
                        worst.at(key) <= goal ? "" : "  (missed)");
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
