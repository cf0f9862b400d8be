// What a technician waits for when a case opens, measured in fresh processes
// (what a user gets: the first load of a program that just started, not a
// load repeated in one process, whose freed blocks the allocator hands back):
//   - the first load of a case model file of two generated jaws (with teeth,
//     gums and references), against its floor: reading the file's bytes
//     into fresh memory plus touching fresh memory of the loaded model's
//     size (any reader that keeps what it reads pays both);
//   - the time from the caption bar's "打开本地文件" to the first picture of
//     the case in the real main window (on an X display: under xvfb-run when
//     there is none), against the floor plus one frame of the case; the
//     collision trees are built after that picture, and when they are ready
//     is printed too.
// Sizes: jaws of 400,000 and 1,600,000 triangles; each figure is the median
// of three fresh processes. Goal: the first picture within 1.5x of the floor
// plus one frame.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

#include "CFileOpenDlg.h"
#include "CGraphicDispDlg.h"
#include "CVarnelloDlg.h"
#include "JawCase.h"
#include "ShellResources.h"
#include "ZtConfigMgr.h"
#include "ZtMessageBox.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtReadWriteFile.h"
#include "ZtSystemOption.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;

double Wall()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double Cpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Bytes the model keeps: every mesh's arrays and the jaws' face-to-tooth index.
std::size_t ModelBytes(const ZtModel& model)
{
    std::size_t bytes = 0;
    for (ZtEntity* e : model.GetEntities())
        if (auto* m = dynamic_cast<ZtMesh*>(e)) bytes += m->GetMemoryUsage();
    for (ZtJaw* j : model.GetJaws()) bytes += j->GetFace2ToothIndex().capacity() * sizeof(int);
    return bytes;
}

// ---- the children: one measurement each, printed as key=value

int ChildLoad(const fs::path& file)
{
    const double w0 = Wall(), c0 = Cpu();
    ZtModel model;
    ZtReadWriteFile reader(&model);
    if (!reader.ReadZTM(file)) {
        std::fprintf(stderr, "cannot read %s: %s\n", file.c_str(), reader.GetError().c_str());
        return 1;
    }
    const double w1 = Wall(), c1 = Cpu();
    std::printf("wall=%.6f cpu=%.6f bytes=%zu\n", w1 - w0, c1 - c0, ModelBytes(model));
    return 0;
}

int ChildFloor(const fs::path& file, std::size_t modelBytes)
{
    const double w0 = Wall(), c0 = Cpu();
    std::vector<char> data(fs::file_size(file));
    {
        std::ifstream in(file, std::ios::binary);
        in.read(data.data(), std::streamsize(data.size()));
    }
    char* model = static_cast<char*>(std::malloc(modelBytes));
    std::memset(model, 1, modelBytes);
    const double w1 = Wall(), c1 = Cpu();
    volatile char keep = model[modelBytes / 2] + data[data.size() / 2];
    (void)keep;
    std::free(model);
    std::printf("wall=%.6f cpu=%.6f\n", w1 - w0, c1 - c0);
    return 0;
}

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

int ChildPicture(int argc, char** argv, const fs::path& file)
{
    const fs::path home = fs::temp_directory_path() / ("varnello-open-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    ZtConfigMgr::GetInstance().SetInstallPath(home.string());
    RegisterShellResources();
    SetMessageBoxAnswerer(std::make_shared<ZtScriptedAnswerer>(IDNO));
    int status = 0;
    {
        CVarnelloDlg dlg;
        dlg.Create(CVarnelloDlg::IDD, nullptr);
        dlg.show();
        CGraphicDispDlg* view = dlg.GetGraphicDispDlg();
        if (!view || !view->IsRendererValid() || !Pump([&] { return view->GetPictureCount() > 0; }, 20000)) {
            std::fprintf(stderr, "the 3D view draws nothing here (no OpenGL)\n");
            status = 1;
        } else {
            Pump([] { return false; }, 300);  // the window settles
            CFileOpenDlg::SetChooserForTest([&](const CFileOpenDlg&) { return std::vector<std::string>{file.string()}; });
            int before = view->GetPictureCount();
            const double w0 = Wall(), c0 = Cpu();
            dlg.Cases().OnOpenFile();
            const bool shown = Pump([&] { return view->GetPictureCount() > before; }, 60000);
            const double w1 = Wall(), c1 = Cpu();
            before = view->GetPictureCount();
            const double w2 = Wall(), c2 = Cpu();
            view->Invalidate();
            Pump([&] { return view->GetPictureCount() > before; }, 60000);
            const double w3 = Wall(), c3 = Cpu();
            const bool trees = Pump([&] { return dlg.AreCollisionTreesReady(); }, 60000);
            const double w4 = Wall();
            if (!shown || dlg.GetModel()->GetJaws().size() != 2) {
                std::fprintf(stderr, "the case was not shown\n");
                status = 1;
            } else {
                std::printf("wall=%.6f cpu=%.6f frame=%.6f frame_cpu=%.6f trees=%.6f\n", w1 - w0, c1 - c0, w3 - w2,
                            c3 - c2, trees ? w4 - w0 : -1.0);
            }
        }
        dlg.Cases().CloseCase();
    }
    SetMessageBoxAnswerer(nullptr);
    std::error_code ec;
    fs::remove_all(home, ec);
    return status;
}

// ---- the parent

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

// Runs this program again with the arguments; its figures, or none.
std::map<std::string, double> Child(const std::string& self, const std::vector<std::string>& args)
{
    std::string command = "'" + self + "'";
    for (const auto& a : args) command += " '" + a + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {};
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) text += buf;
    if (pclose(p) != 0) return {};
    return Parse(text);
}

// The median of each figure over the runs.
std::map<std::string, double> Median(const std::string& self, const std::vector<std::string>& args)
{
    std::map<std::string, std::vector<double>> all;
    for (int i = 0; i < kRuns; ++i)
        for (const auto& [k, v] : Child(self, args)) all[k].push_back(v);
    std::map<std::string, double> out;
    for (auto& [k, v] : all) {
        std::sort(v.begin(), v.end());
        out[k] = v[v.size() / 2];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--load") return ChildLoad(argv[2]);
    if (argc >= 4 && std::string(argv[1]) == "--floor") return ChildFloor(argv[2], std::stoull(argv[3]));
    if (argc >= 3 && std::string(argv[1]) == "--picture") return ChildPicture(argc, argv, argv[2]);

    const std::string self = fs::canonical("/proc/self/exe").string();
    // The pictures need a display: without one, under xvfb-run.
    std::vector<std::string> pictureRunner;
    if (!std::getenv("DISPLAY")) {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
            std::printf("(no display and no xvfb-run: the first picture is not measured)\n");
        } else {
            pictureRunner = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"};
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("varnello-open-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int status = 0;
    std::printf("Opening a case (median of %d fresh processes each; wall time, CPU time of the process beside)\n",
                kRuns);
    for (const int triangles : {400000, 1600000}) {
        const fs::path file = dir / ("m" + std::to_string(triangles) + ".ztm");
        {
            ZtModel model;
            jawgen::CaseOptions o;
            o.jaw.triangles = triangles;
            jawgen::BuildCase(model, o);
            ZtReadWriteFile writer(&model);
            if (!writer.WriteZTM(file)) {
                std::fprintf(stderr, "cannot write the case: %s\n", writer.GetError().c_str());
                return 1;
            }
        }
        const auto load = Median(self, {"--load", file.string()});
        if (!load.count("bytes")) {
            std::printf("  %d: the load failed\n", triangles);
            status = 1;
            continue;
        }
        const auto floor = Median(self, {"--floor", file.string(), std::to_string(std::size_t(load.at("bytes")))});
        std::map<std::string, double> picture;
        if (std::getenv("DISPLAY")) {
            picture = Median(self, {"--picture", file.string()});
        } else if (!pictureRunner.empty()) {
            // xvfb-run runs this program on a display of its own.
            std::vector<std::string> rest(pictureRunner.begin() + 1, pictureRunner.end());
            rest.insert(rest.end(), {self, "--picture", file.string()});
            picture = Median(pictureRunner.front(), rest);
        }
        const double fileMb = double(fs::file_size(file)) / 1e6, modelMb = load.at("bytes") / 1e6;
        std::printf("\n  two jaws of %d triangles: case model file %.1f MB, loaded model %.1f MB (%.2fx the file)\n",
                    triangles, fileMb, modelMb, modelMb / fileMb);
        std::printf("    %-58s %9.1f ms wall %9.1f ms CPU\n", "first load in a fresh process", load.at("wall") * 1e3,
                    load.at("cpu") * 1e3);
        std::printf("    %-58s %9.1f ms wall %9.1f ms CPU\n", "floor: read the bytes, touch the model's size",
                    floor.at("wall") * 1e3, floor.at("cpu") * 1e3);
        std::printf("    %-58s %9.2fx wall %9.2fx CPU\n", "first load / floor", load.at("wall") / floor.at("wall"),
                    load.at("cpu") / floor.at("cpu"));
        if (picture.count("wall")) {
            const double target = floor.at("wall") + picture.at("frame");
            std::printf("    %-58s %9.1f ms wall %9.1f ms CPU\n", "\"打开本地文件\" to the first picture of the case",
                        picture.at("wall") * 1e3, picture.at("cpu") * 1e3);
            std::printf("    %-58s %9.1f ms wall %9.1f ms CPU\n", "one frame of the case", picture.at("frame") * 1e3,
                        picture.at("frame_cpu") * 1e3);
            std::printf("    %-58s %9.2fx wall  goal: at most 1.5x\n", "first picture / (floor + one frame)",
                        picture.at("wall") / target);
            std::printf("    %-58s %9.1f ms wall\n", "collision trees ready (built after the picture)",
                        picture.at("trees") * 1e3);
        } else {
            std::printf("    first picture: not measured\n");
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
