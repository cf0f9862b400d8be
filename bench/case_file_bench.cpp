// Case model file benchmarks on a case of two generated jaws of 500,000
// triangles each (with teeth, gums and references), timing what a user waits
// for:
//   - a save after an edit that moved every jaw (so that every mesh must be
//     written again), against a plain write of the same number of bytes from
//     memory already filled, flushed to disk as the case writer flushes;
//   - a load, against a plain read of the same bytes into memory already
//     allocated and the CRC-32 of them (the check sum the reader checks);
//   - the snapshot the user-interface thread takes for an autosave: after an
//     edit that moved every jaw, again and again with nothing changed, the
//     first one in a fresh process that has just opened the case, and the
//     first one after a save and a load of it in the same process.
// Goals: a save within 2x of the plain write, a load within 1.5x of the
// plain read, every snapshot within 10 ms.
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "CaseSnapshot.h"
#include "JawCase.h"
#include "ZtModel.h"
#include "ZtBinaryIO.h"
#include "ZtModelEntities.h"
#include "ZtReadWriteFile.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path g_dir;
ZtModel* g_model = nullptr;
std::uintmax_t g_fileBytes = 0;

// Moves every jaw a little, back and forth: every mesh of a jaw is new to
// the writer and to the snapshot.
void EditEveryJaw(int round)
{
    const double step = (round % 2 == 0 ? 1 : -1) * 0.01;
    for (ZtJaw* jaw : g_model->GetJaws()) {
        jaw->TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(step, 0, 0)));
        jaw->CalculateFaceNormal();
    }
}

void BM_SaveCase(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditEveryJaw(round++);
        state.ResumeTiming();
        ZtReadWriteFile writer(g_model);
        if (!writer.WriteZTM(g_dir / "case.ztm")) state.SkipWithError(writer.GetError().c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_fileBytes));
}
BENCHMARK(BM_SaveCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);

// The peers' memory, as many bytes as the case file: filled once and kept,
// as the model's arrays are kept from save to save.
std::vector<char>& PlainBytes()
{
    static std::vector<char> data(g_fileBytes, 'x');
    return data;
}

// The save's peer: the same number of bytes, from memory filled before,
// written through a buffered stream and flushed to disk as the case writer does.
void PlainWrite()
{
    const std::vector<char>& data = PlainBytes();
    {
        std::ofstream out(g_dir / "plain.bin", std::ios::binary);
        out.write(data.data(), std::streamsize(data.size()));
    }
    // fsync, so both sides pay for reaching the disk.
    FILE* f = std::fopen((g_dir / "plain.bin").c_str(), "rb");
    if (f) {
        fsync(fileno(f));
        std::fclose(f);
    }
}

// The load's peer: the case file read through a buffered stream into that
// memory, and the same check sum the reader makes.
std::uint32_t PlainRead()
{
    std::vector<char>& data = PlainBytes();
    std::ifstream in(g_dir / "case.ztm", std::ios::binary);
    in.read(data.data(), std::streamsize(data.size()));
    return ztbin::Crc32(data.data(), data.size());
}

void BM_PlainWrite(benchmark::State& state)
{
    PlainBytes();
    for (auto _ : state) PlainWrite();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_fileBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);

// The case read into a model of its own (the model the last one was read
// into freed untimed: freeing a model is no part of reading a file).
void LoadCase(std::unique_ptr<ZtModel>& loaded, std::string* error = nullptr)
{
    loaded = std::make_unique<ZtModel>();
    ZtReadWriteFile reader(loaded.get());
    if (!reader.ReadZTM(g_dir / "case.ztm") && error) *error = reader.GetError();
}

void BM_LoadCase(benchmark::State& state)
{
    std::unique_ptr<ZtModel> loaded;
    for (auto _ : state) {
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
        std::string error;
        LoadCase(loaded, &error);
        if (!error.empty()) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(loaded->GetJaws().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_fileBytes));
}
BENCHMARK(BM_LoadCase)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);

void BM_PlainRead(benchmark::State& state)
{
    PlainBytes();
    for (auto _ : state) benchmark::DoNotOptimize(PlainRead());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_fileBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);

// The snapshot after an edit that moved every jaw (the edit not timed).
void BM_AutosaveSnapshotAfterEdit(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EditEveryJaw(round++);
        state.ResumeTiming();
        auto snap = TakeCaseSnapshot(*g_model, ZtXForm(), ZtAutoSaveOrigin{"/cases/1234", "Data3"});
        benchmark::DoNotOptimize(snap->Size());
    }
}
BENCHMARK(BM_AutosaveSnapshotAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);

// Again and again, nothing changed in between.
void BM_AutosaveSnapshot(benchmark::State& state)
{
    for (auto _ : state) {
        auto snap = TakeCaseSnapshot(*g_model, ZtXForm(), ZtAutoSaveOrigin{"/cases/1234", "Data3"});
        benchmark::DoNotOptimize(snap->Size());
    }
}
BENCHMARK(BM_AutosaveSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);

// A case of many small blocks (a jaw and N dentitions): loading must cost the
// same per entity however many there are.
constexpr int kFewEntities = 25000;
constexpr int kManyEntities = 100000;

fs::path ManyBlocksFile(int n) { return g_dir / ("many-" + std::to_string(n) + ".ztm"); }

bool WriteManyBlocks(int n)
{
    ZtModel model;
    auto* jaw = new ZtJaw;
    jaw->SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    jaw->InitFace2ToothIndex();
    model.AddEntity(jaw);
    for (int i = 0; i < n; ++i) model.AddEntity(new ZtToothList(jaw));
    ZtReadWriteFile writer(&model);
    return writer.WriteZTM(ManyBlocksFile(n));
}

void LoadManyBlocks(benchmark::State& state, int n)
{
    for (auto _ : state) {
        ZtModel loaded;
        ZtReadWriteFile reader(&loaded);
        if (!reader.ReadZTM(ManyBlocksFile(n))) state.SkipWithError(reader.GetError().c_str());
        benchmark::DoNotOptimize(loaded.GetEntities().size());
    }
}
void BM_LoadFewEntities(benchmark::State& state) { LoadManyBlocks(state, kFewEntities); }
void BM_LoadManyEntities(benchmark::State& state) { LoadManyBlocks(state, kManyEntities); }
BENCHMARK(BM_LoadFewEntities)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);
BENCHMARK(BM_LoadManyEntities)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Timed);

// One snapshot timed alone: wall and CPU milliseconds (the CPU time of the
// whole process, as the benchmarks above measure it).
struct OneSnapshot
{
    double wallMs = -1, cpuMs = -1;
};
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}
OneSnapshot TimeOneSnapshot(ZtModel& model)
{
    OneSnapshot o;
    const double cpu = CpuMs();
    const auto wall = std::chrono::steady_clock::now();
    auto snap = TakeCaseSnapshot(model, ZtXForm(), ZtAutoSaveOrigin{"/cases/1234", "Data3"});
    o.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    o.cpuMs = CpuMs() - cpu;
    if (!snap) o.wallMs = o.cpuMs = -1;
    return o;
}

// The case opened as the program opens it (the case-load worker reads the
// file and readies what the autosave needs), then its first snapshot.
int FirstSnapshotInFreshProcess(const char* file)
{
    ZtModel model;
    ZtReadWriteFile reader(&model);
    if (!reader.ReadZTM(file)) {
        std::cerr << "case_file_bench: " << reader.GetError() << "\n";
        return 1;
    }
    PrepareCaseSnapshot(model);
    const OneSnapshot o = TimeOneSnapshot(model);
    std::printf("first-snapshot %.3f %.3f\n", o.wallMs, o.cpuMs);
    return o.wallMs < 0;
}

// The same in a child process of this program: its figures.
OneSnapshot FirstSnapshotOfChild(const char* self, const fs::path& file)
{
    OneSnapshot o;
    int fds[2];
    if (::pipe(fds) != 0) return o;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string fileText = file.string();
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--first-snapshot"), const_cast<char*>(fileText.c_str()),
                    nullptr};
    pid_t pid = -1;
    const bool spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fds[0]);
    if (spawned) ::waitpid(pid, nullptr, 0);
    std::sscanf(out.c_str(), "first-snapshot %lf %lf", &o.wallMs, &o.cpuMs);
    return o;
}

// A job and its peer taken in turns, so that the machine's other work falls
// on both alike: the median CPU milliseconds of each over the rounds, and
// the median of the rounds' ratios.
struct Paired
{
    double oursMs = -1, peerMs = -1, ratio = -1;
};
template <class Before, class Ours, class Peer>
Paired InTurns(int rounds, Before before, Ours ours, Peer peer)
{
    std::vector<double> a, b, r;
    for (int i = 0; i < rounds; ++i) {
        before(i);  // not timed
        double c = CpuMs();
        ours(i);
        a.push_back(CpuMs() - c);
        c = CpuMs();
        peer();
        b.push_back(CpuMs() - c);
        if (b.back() > 0) r.push_back(a.back() / b.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1.0 : v[v.size() / 2];
    };
    return {median(a), median(b), median(r)};
}

void PrintPaired(const char* row, const Paired& p, const char* goal)
{
    std::printf("  %-66s %7.2fx CPU (%.1f ms against %.1f ms, medians of rounds taken in turns)  goal: %s\n", row,
                p.ratio, p.oursMs, p.peerMs, goal);
}

void PrintSnapshot(const char* row, const OneSnapshot& o)
{
    std::printf("  %-66s %7.2fx wall %7.2fx CPU of 10 ms (%.3f ms wall, %.3f ms CPU; goal: at most 1)\n", row,
                o.wallMs / 10.0, o.cpuMs / 10.0, o.wallMs, o.cpuMs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--first-snapshot") return FirstSnapshotInFreshProcess(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::string dir = (fs::temp_directory_path() / "varnello-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) return 1;
    g_dir = dir;

    ZtModel model;
    jawgen::CaseOptions opt;
    opt.jaw.triangles = 500000;
    jawgen::BuildCase(model, opt);
    g_model = &model;
    {
        ZtReadWriteFile writer(&model);
        if (!writer.WriteZTM(g_dir / "case.ztm")) {
            std::cerr << "case_file_bench: " << writer.GetError() << "\n";
            return 1;
        }
    }
    g_fileBytes = fs::file_size(g_dir / "case.ztm");
    if (!WriteManyBlocks(kFewEntities) || !WriteManyBlocks(kManyEntities)) {
        std::cerr << "case_file_bench: cannot write the cases of many blocks\n";
        return 1;
    }
    std::cout << "Case: jaws of " << model.GetJaw(true)->GetFaceCount() << " and " << model.GetJaw(false)->GetFaceCount()
              << " triangles, " << model.GetTeeth().size() << " teeth; case model file "
              << double(g_fileBytes) / 1e6 << " MB\n";

    // The first snapshot in a fresh process that has just opened the case.
    const OneSnapshot fresh = BenchRecorder::IsColdChild() ? OneSnapshot{} : FirstSnapshotOfChild(argv[0], g_dir / "case.ztm");

    BenchRecorder recorder;
    recorder.RunBenchmarks([] {
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    });
    benchmark::Shutdown();

    // The first snapshot after the case was saved and opened again in this
    // process (the opened case takes the place of the one in memory, as the
    // program swaps a loaded case in).
    OneSnapshot afterSaveAndLoad;
    {
        ZtReadWriteFile writer(&model);
        ZtModel loaded;
        ZtReadWriteFile reader(&loaded);
        if (writer.WriteZTM(g_dir / "saved.ztm") && reader.ReadZTM(g_dir / "saved.ztm")) {
            PrepareCaseSnapshot(loaded);
            model.Clear();
            model.Swap(loaded);
            afterSaveAndLoad = TimeOneSnapshot(model);
        }
    }

    // The save and the load against their peers in turns (the benchmarks
    // above run one after another, while the machine's load changes).
    const Paired save = InTurns(
        9, [](int round) { EditEveryJaw(round); },
        [](int) {
            ZtReadWriteFile writer(g_model);
            writer.WriteZTM(g_dir / "case.ztm");
        },
        [] { PlainWrite(); });
    std::unique_ptr<ZtModel> loaded;
    const Paired load = InTurns(
        15, [&](int) { loaded.reset(); }, [&](int) { LoadCase(loaded); }, [] { benchmark::DoNotOptimize(PlainRead()); });
    std::printf("\nFigures (what the user waits for, as ratios of times to the plain peers of the same run)\n");
    recorder.PrintRatio("BM_SaveCase", "BM_PlainWrite",
                        "save after an edit of every jaw / plain write from filled memory", "at most 2");
    PrintPaired("  the same in turns", save, "at most 2");
    recorder.PrintRatio("BM_LoadCase", "BM_PlainRead", "load case / plain read into allocated memory + CRC-32",
                        "at most 1.5");
    PrintPaired("  the same in turns", load, "at most 1.5");
    if (recorder.times.count("BM_LoadFewEntities") && recorder.times.count("BM_LoadManyEntities"))
        std::printf("  %-66s %7.2fx wall %7.2fx CPU (goal: about 1, linear)\n",
                    "load time per entity, 100,000 entities / 25,000",
                    recorder.times.at("BM_LoadManyEntities") / kManyEntities /
                        (recorder.times.at("BM_LoadFewEntities") / kFewEntities),
                    recorder.cpu.at("BM_LoadManyEntities") / kManyEntities /
                        (recorder.cpu.at("BM_LoadFewEntities") / kFewEntities));
    std::printf("\nThe autosave snapshot on the user-interface thread, against its goal of 10 ms\n");
    if (recorder.Has("BM_AutosaveSnapshotAfterEdit"))
        PrintSnapshot("after an edit that moved every jaw (the benchmark above)",
                      {recorder.times.at("BM_AutosaveSnapshotAfterEdit") * 1e3,
                       recorder.cpu.at("BM_AutosaveSnapshotAfterEdit") * 1e3});
    if (recorder.times.count("BM_AutosaveSnapshot"))
        PrintSnapshot("again and again, nothing changed (the benchmark above)",
                      {recorder.times.at("BM_AutosaveSnapshot") * 1e3, recorder.cpu.at("BM_AutosaveSnapshot") * 1e3});
    PrintSnapshot("the first in a fresh process that has just opened the case", fresh);
    PrintSnapshot("the first after a save and a load in the same process", afterSaveAndLoad);
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    return 0;
}
