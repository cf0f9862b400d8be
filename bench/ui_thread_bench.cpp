// How long the user-interface thread is kept from answering while a
// technician's command runs: in a headless main window (its 3D view stands in
// and draws nothing; every other window, page and dialog is the program's
// own), the program's own commands on cases of two generated jaws of 400,000
// and 1,600,000 triangles each, with teeth, gums and references:
//   - "打开本地文件": the case model file read and shown, into an empty window
//     and again over the case open then;
//   - "保存" after an edit that moved every jaw, and the autosave then (the
//     autosave thread's step, whose snapshot of the case the user-interface
//     thread takes);
//   - the tooth reference page's "完成", with the wizard's opening of the
//     crown-cut page after it;
//   - opening the crown-cut page, its "提取" and its "切分" of every tooth;
//   - the bite page's first automatic bite (the jaws a little apart: the
//     standard pose and the search, applied, with its take-in of the jaws'
//     new places) and the contact map after it;
//   - the simplification of the upper jaw and the mesh doctor's check of it.
// A thread of the benchmark posts an event to the user-interface thread
// every millisecond (the next once the last has arrived) and notes how long
// each waited to be handled: the longest wait during a command is the
// longest stretch the thread was busy, what a click would have waited. Each
// command runs in a process of its own (the case opened first, untimed
// unless opening is the command), three times; each figure is the worst run.
// Goal: at most 50 ms at 2 x 400k and 100 ms at 2 x 1.6M per command.
// UI_BENCH_TRACE=1 prints each new longest wait with the time it began (the
// clock of perf record -k CLOCK_MONOTONIC), to find what the thread did then;
// UI_BENCH_RUNS sets the runs, UI_BENCH_COMMANDS (names, blank-separated)
// and UI_BENCH_SIZES (triangles) pick what runs; --write-case N FILE writes
// the case of two jaws of N triangles, --child FILE COMMAND runs one command
// on it.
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
#include "CTeethCutDlg.h"
#include "CTeethBiteDlg.h"
#include "JawSimplifyDlg.h"
#include "MeshDoctorDlg.h"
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

int Runs()
{
    const char* text = std::getenv("UI_BENCH_RUNS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 3;
}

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

// The boxes a command asks: "Save the changes?" is answered no (nothing is
// left to save), every other question yes (go on).
class Answers : public ZtMessageBoxAnswerer
{
public:
    int Answer(const ZtMsgBoxRequest& request) override
    {
        // What a command said goes to the error stream (why a step failed).
        std::fprintf(stderr, "box: %s\n", request.text.toStdString().c_str());
        if (request.text.toStdString().find("是否保存修改后的文件") != std::string::npos) return IDNO;
        return request.kind == ZtMsgBoxKind::Question ? IDYES : IDOK;
    }
};

QAbstractButton* Button(ZtPage* page, int id)
{
    return page ? dynamic_cast<QAbstractButton*>(ZtCtrl::Find(page, id)) : nullptr;
}

// The commands, each measured in a process of its own: what a command needs
// first (untimed), then the command.
struct Command
{
    const char* key;
    const char* what;
};
const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"open", "\"打开本地文件\" into an empty window"},
        {"open_again", "\"打开本地文件\" over the open case"},
        {"save", "\"保存\" after an edit that moved every jaw"},
        {"autosave", "autosave after an edit that moved every jaw"},
        {"finish", "\"完成\" on the reference page, the crown-cut page opened after it"},
        {"cut_page", "opening the crown-cut page"},
        {"extract", "\"提取\" on the crown-cut page"},
        {"cut", "\"切分\" of every tooth on the crown-cut page"},
        {"bite", "the automatic bite, applied, and its take-in (the first bite: posed and searched)"},
        {"contact_map", "the contact map after an applied bite"},
        {"simplify", "the simplification of the upper jaw"},
        {"doctor", "the mesh doctor's check of the upper jaw"},
    };
    return commands;
}

// A process for one command: a line of figures ("key=cpu key_wall=wall"), or
// a line saying why it was not measured.
int Child(int argc, char** argv, const fs::path& file, const std::string& command)
{
    const fs::path home = fs::temp_directory_path() / ("varnello-ui-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    ZtConfigMgr::GetInstance().SetInstallPath(home.string());
    ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (home / "AutoSave").string());
    RegisterShellResources();
    SetMessageBoxAnswerer(std::make_shared<Answers>());
    std::string failed;
    Busy busy;
    bool measured = false;
    {
        NullGraphicView view;
        CVarnelloDlg dlg;
        dlg.SetGraphicView(&view);
        dlg.Create(CVarnelloDlg::IDD, nullptr);
        dlg.show();
        Pump([] { return false; }, 300);
        BusyMonitor monitor;
        // The case is opened from a copy of its own (a save writes it).
        const fs::path own = home / file.filename();
        fs::copy_file(file, own);
        CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg&) { return std::vector<std::string>{own.string()}; });
        const auto open = [&] { SendMessage(&dlg, WM_COMMAND, 1021); };
        const auto measure = [&](auto run) {
            busy = Measure(monitor, run);
            measured = true;
        };
        const auto editEveryJaw = [&] {
            for (ZtJaw* jaw : dlg.GetModel()->GetJaws()) {
                jaw->TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(0.01, 0, 0)));
                jaw->CalculateFaceNormal();
            }
        };
        const auto page = [&](int tool) {
            dlg.Openers().SwitchToToolPage(tool);
            Pump([] { return false; }, 100);
            return dlg.GetCurrentPage();
        };
        if (command == "open")
            measure(open);
        else
            open();
        if (dlg.GetModel()->GetJaws().size() != 2) failed = "the case did not open";
        ZtModel& model = *dlg.GetModel();
        if (!failed.empty()) {
        } else if (command == "open" || command == "open_again") {
            if (command == "open_again") measure(open);
            if (model.GetJaws().size() != 2) failed = "the case did not open again";
        } else if (command == "save") {
            editEveryJaw();
            const auto before = fs::last_write_time(own);
            bool ok = false;
            measure([&] { ok = dlg.Cases().SaveCase(); });
            if (!ok || fs::last_write_time(own) == before) failed = "the case was not saved";
        } else if (command == "autosave") {
            editEveryJaw();
            bool saved = false;
            measure([&] {
                std::atomic<bool> done{false};
                std::thread autosave([&] {
                    saved = AutoSaveMgr::GetInstance().Save(AUTOSAVE_CASE);
                    done = true;
                });
                Pump([&] { return done.load(); }, 120000);
                autosave.join();
            });
            if (!saved) failed = "the autosave wrote nothing";
        } else if (command == "finish") {
            ZtPage* refs = page(TOOL_TOOTH_REFERENCE);
            QAbstractButton* finish = Button(refs, IDOK);
            if (!finish) {
                failed = "the reference page did not open";
            } else {
                measure([&] {
                    finish->click();
                    Pump([&] { return dlg.GetCurrentPage() != refs; }, 120000);
                });
                if (!dynamic_cast<CTeethCutDlg*>(dlg.GetCurrentPage())) failed = "the crown-cut page did not follow";
            }
        } else if (command == "cut_page" || command == "extract" || command == "cut") {
            // The page opens as its tool-bar button opens it once the
            // references are complete (the generated ones lack the feature
            // points the button asks for).
            if (command == "cut_page")
                measure([&] { page(TOOL_TOOTH_CUT); });
            else
                page(TOOL_TOOTH_CUT);
            ZtPage* cutPage = dlg.GetCurrentPage();
            auto* rules = dynamic_cast<CTeethCutDlg*>(cutPage) ? static_cast<CTeethCutDlg*>(cutPage)->GetRules() : nullptr;
            if (!rules) {
                failed = "the crown-cut page did not open";
            } else if (command == "extract") {
                QAbstractButton* extract = Button(cutPage, int(teethcut::ID_EXTRACT));
                if (extract) measure([&] { extract->click(); });
                if (!extract || rules->GetNewLines().empty()) failed = "no outline extracted";
            } else if (command == "cut") {
                QAbstractButton* cut = Button(cutPage, int(teethcut::ID_CUT));
                if (cut) measure([&] { cut->click(); });
                if (!cut || model.GetTeeth().empty()) failed = "no tooth after the cut";
            }
        } else if (command == "bite" || command == "contact_map") {
            auto* bite = dynamic_cast<CTeethBiteDlg*>(page(TOOL_BITE));
            QAbstractButton* button = Button(bite, int(CTeethBiteDlg::ID_BITE));
            QAbstractButton* map = Button(bite, int(CTeethBiteDlg::ID_CONTACT_MAP));
            if (!button || !map) {
                failed = "the bite page did not open";
            } else {
                const ZtPoint before = model.GetJaw(false)->GetBBox().Center();
                if (command == "bite")
                    measure([&] { button->click(); });
                else
                    button->click();
                if (model.GetJaw(false)->GetBBox().Center().DistanceToPoint(before) < 1e-9)
                    failed = "the bite moved no jaw";
                else if (command == "contact_map")
                    measure([&] {
                        map->click();
                        Pump([&] { return bite->WaitForContactMap(0); }, 120000);
                    });
            }
        } else if (command == "simplify") {
            auto* simplify = dynamic_cast<JawSimplifyDlg*>(page(TOOL_JAW_SIMPLIFY));
            QAbstractButton* button = Button(simplify, JawSimplifyDlg::ID_SIMPLIFY);
            if (!button) {
                failed = "the simplification page did not open";
            } else {
                simplify->PickObject(model.GetJaw(true));
                const int before = model.GetJaw(true)->GetFaceCount();
                measure([&] { button->click(); });
                if (model.GetJaw(true)->GetFaceCount() >= before) failed = "the jaw was not simplified";
            }
        } else if (command == "doctor") {
            auto* doctor = dynamic_cast<MeshDoctorDlg*>(page(TOOL_MESH_DOCTOR));
            QAbstractButton* button = Button(doctor, int(MeshDoctorDlg::IDC_UPDATE));
            if (!button) {
                failed = "the mesh doctor did not open";
            } else {
                doctor->SetCurrentJaw(model.GetJaw(true));
                measure([&] { button->click(); });
            }
        } else {
            failed = "no such command";
        }
        if (!measured && failed.empty()) failed = "not measured";
        dlg.Cases().CloseCase();
    }
    SetMessageBoxAnswerer(nullptr);
    std::error_code ec;
    fs::remove_all(home, ec);
    if (!failed.empty()) {
        std::printf("failed=%s\n", failed.c_str());
        return 0;
    }
    std::printf("cpu=%.3f wall=%.3f\n", busy.cpuMs, busy.wallMs);
    return 0;
}

// The case of two jaws of that many triangles each, written to the file;
// with `occlusion`, the jaws stand in a bite the automatic bite keeps.
bool WriteCase(int triangles, const fs::path& file, bool occlusion = false)
{
    ZtModel model;
    jawgen::CaseOptions o;
    o.jaw.triangles = triangles;
    o.jaw.occlusion = occlusion;
    jawgen::BuildCase(model, o);
    ZtReadWriteFile writer(&model);
    if (writer.WriteZTM(file)) return true;
    std::fprintf(stderr, "cannot write the case: %s\n", writer.GetError().c_str());
    return false;
}

// One command in a process of its own: its figures, or why there are none.
struct ChildResult
{
    double cpuMs = -1, wallMs = -1;
    std::string failed;
};
ChildResult RunChild(const std::string& self, const fs::path& file, const std::string& command)
{
    const std::string line = "'" + self + "' --child '" + file.string() + "' " + command;
    FILE* p = popen(line.c_str(), "r");
    ChildResult out;
    if (!p) {
        out.failed = "cannot start the child";
        return out;
    }
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    const int status = pclose(p);
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (l.rfind("failed=", 0) == 0) out.failed = l.substr(7);
        if (l.rfind("cpu=", 0) == 0) std::sscanf(l.c_str(), "cpu=%lf wall=%lf", &out.cpuMs, &out.wallMs);
    }
    if (out.failed.empty() && out.cpuMs < 0) out.failed = "the child ended without figures (status " + std::to_string(status) + ")";
    return out;
}

std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == "--child") return Child(argc, argv, argv[2], argv[3]);
    // A case to run one child on by hand (a profiler's run); "--write-case N FILE bite": in a bite.
    if (argc >= 4 && std::string(argv[1]) == "--write-case")
        return WriteCase(std::atoi(argv[2]), argv[3], argc >= 5 && std::string(argv[4]) == "bite") ? 0 : 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path dir = fs::temp_directory_path() / ("varnello-ui-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const int runs = Runs();
    const std::vector<std::string> picked = Words(std::getenv("UI_BENCH_COMMANDS"));
    std::vector<std::pair<int, double>> sizes = {{400000, 50.0}, {1600000, 100.0}};
    if (const std::vector<std::string> only = Words(std::getenv("UI_BENCH_SIZES")); !only.empty()) {
        std::vector<std::pair<int, double>> kept;
        for (const auto& [n, goal] : sizes)
            if (std::find(only.begin(), only.end(), std::to_string(n)) != only.end()) kept.emplace_back(n, goal);
        sizes = kept;
    }
    int status = 0;
    std::printf("The longest stretch the user-interface thread was busy during a command (worst of %d runs,\n"
                "each command in a fresh process; a headless main window, the program's own commands): the\n"
                "thread's own CPU time while an event waited for it, the figure to read on a shared machine, and\n"
                "the wall time the event waited beside it\n",
                runs);
    for (const auto& [triangles, goal] : sizes) {
        const fs::path file = dir / ("m" + std::to_string(triangles) + ".ztm");
        if (!WriteCase(triangles, file)) return 1;
        std::printf("\n  two jaws of %d triangles\n", triangles);
        for (const Command& c : Commands()) {
            if (!picked.empty() && std::find(picked.begin(), picked.end(), c.key) == picked.end()) continue;
            double cpu = -1, wall = -1;
            std::string failed;
            for (int i = 0; i < runs; ++i) {
                const ChildResult r = RunChild(self, file, c.key);
                if (!r.failed.empty()) {
                    failed = r.failed;
                    continue;
                }
                cpu = std::max(cpu, r.cpuMs);
                wall = std::max(wall, r.wallMs);
            }
            if (cpu < 0) {
                std::printf("    %s\n      not measured: %s\n", c.what, failed.c_str());
                status = 1;
                continue;
            }
            std::printf("    %s\n      %8.1f ms CPU of the thread (%.1f ms wall)  goal: at most %.0f ms%s%s\n", c.what, cpu,
                        wall, goal, cpu <= goal ? "" : "  (missed)",
                        failed.empty() ? "" : ("  (a run failed: " + failed + ")").c_str());
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
