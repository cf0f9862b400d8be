// Mesh benchmarks on a synthetic jaw of a million triangles: reading a binary
// STL with welding and topology against Assimp's STL import with vertex
// joining, the memory of the mesh, and the mesh operations the pages use.
// Figures are printed as ratios against the peer at the end.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include "BenchRecorder.h"
#include "JawGen.h"
#include "ZtMesh.h"
#include "ZtStl.h"

namespace {

// The triangle count of every generated jaw here: the STL file written in main, the generation
// benchmark, and the figure heading.
constexpr int kTriangles = 1000000;

// The temporary directory that main creates with mkdtemp. It is removed after the benchmarks run
// and again before exit, so files written into it, such as out.stl, need no cleanup of their own.
std::filesystem::path g_dir;
// Set by main in the benchmarking process, and by MeasureHere in a memory child, so
// ImportWithAssimp reads the file the child was given.
std::filesystem::path g_stl;

// The static is initialised on the first call only, so the file is read and topology built once.
// Each caller calls this before its timing loop, so that work is never timed. The read result is
// not checked, so a failed read leaves whatever ztstl::Read put in the mesh.
const ZtMesh& LoadedJaw()
{
    static ZtMesh mesh = [] {
        ZtMesh m;
        ztstl::Read(g_stl, m);
        m.BuildTopology();
        return m;
    }();
    return mesh;
}

// The identity list of face indices, so a mesh of 3 faces gives {0, 1, 2}. It makes GroupByFace
// and CreateSubMesh work over the whole mesh.
std::vector<int> AllFaces(const ZtMesh& m)
{
    std::vector<int> f(size_t(m.GetFaceCount()));
    for (int i = 0; i < m.GetFaceCount(); ++i) f[size_t(i)] = i;
    return f;
}

// Times a whole read: parsing, welding and topology together. A fresh mesh each iteration means
// its destruction at the end of the body is timed too.
void BM_ReadStl_ZtMesh(benchmark::State& state)
{
    for (auto _ : state) {
        ZtMesh m;
        const ZtStlReadResult r = ztstl::Read(g_stl, m);
        if (!r.Ok()) state.SkipWithError(r.message.c_str());
        m.BuildTopology();
        // Using the edge count keeps BuildTopology's result observed, so the optimiser cannot drop
        // it.
        benchmark::DoNotOptimize(m.GetEdgeCount());
        state.counters["vertices"] = m.GetVertexCount();
        state.counters["faces"] = m.GetFaceCount();
    }
}
BENCHMARK(BM_ReadStl_ZtMesh)->Unit(benchmark::kMillisecond)->Apply(Timed);

// The same read without BuildTopology. It is the denominator of the "welded + topology / welded
// only" ratio in main.
void BM_ReadStl_ZtMesh_WeldOnly(benchmark::State& state)
{
    for (auto _ : state) {
        ZtMesh m;
        ztstl::Read(g_stl, m);
        benchmark::DoNotOptimize(m.GetVertexCount());
    }
}
BENCHMARK(BM_ReadStl_ZtMesh_WeldOnly)->Unit(benchmark::kMillisecond)->Apply(Timed);

// Assimp's STL import keeps one normal per face, so its vertex joining joins
// nothing (a corner differs in its normal from the same corner of the next
// face). Both forms are measured: as imported, and with the normals removed
// first so that the corners weld as ZtMesh welds them.
const aiScene* ImportWithAssimp(Assimp::Importer& importer, bool removeNormals)
{
    // Vertex joining is asked for in both forms. The property must be set on the importer before
    // ReadFile, or RemoveComponent would not know which component to drop.
    unsigned flags = aiProcess_JoinIdenticalVertices;
    if (removeNormals) {
        importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
        flags |= aiProcess_RemoveComponent;
    }
    // The scene belongs to the importer, so it must not be used after the importer is destroyed.
    return importer.ReadFile(g_stl.string(), flags);
}

void ReadWithAssimp(benchmark::State& state, bool removeNormals)
{
    for (auto _ : state) {
        // A new importer each iteration: the previous scene is freed when the importer goes out of
        // scope, and that is inside the timing.
        Assimp::Importer importer;
        const aiScene* scene = ImportWithAssimp(importer, removeNormals);
        if (!scene || scene->mNumMeshes == 0) {
            state.SkipWithError(importer.GetErrorString());
            // Leaving the loop stops the mMeshes[0] dereference below on a null or empty scene.
            break;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mNumVertices);
        state.counters["vertices"] = scene->mMeshes[0]->mNumVertices;
        state.counters["faces"] = scene->mMeshes[0]->mNumFaces;
    }
}

void BM_ReadStl_Assimp_Joined(benchmark::State& state) { ReadWithAssimp(state, false); }
BENCHMARK(BM_ReadStl_Assimp_Joined)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_ReadStl_Assimp_Welded(benchmark::State& state) { ReadWithAssimp(state, true); }
BENCHMARK(BM_ReadStl_Assimp_Welded)->Unit(benchmark::kMillisecond)->Apply(Timed);

// The geometry copy is made with the timing paused, so only BuildTopology on a mesh without
// topology is measured. The mesh's destruction at the end of the body falls inside the timing.
void BM_BuildTopology(benchmark::State& state)
{
    const ZtMesh& jaw = LoadedJaw();
    for (auto _ : state) {
        state.PauseTiming();
        ZtMesh m;
        m.SetGeometry(jaw.GetPositions(), jaw.GetTriangles());
        state.ResumeTiming();
        m.BuildTopology();
        benchmark::DoNotOptimize(m.GetEdgeCount());
    }
}
BENCHMARK(BM_BuildTopology)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_CopyGeometry(benchmark::State& state)
{
    const ZtMesh& jaw = LoadedJaw();
    // The destination is created once and overwritten by CopyGeometry on every iteration.
    ZtMesh copy;
    for (auto _ : state) {
        copy.CopyGeometry(jaw);
        benchmark::DoNotOptimize(copy.GetFaceCount());
    }
}
BENCHMARK(BM_CopyGeometry)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_Intersect(benchmark::State& state)
{
    const ZtMesh& jaw = LoadedJaw();
    // A plane through the centre of the bounding box, with its normal along x. The loops vector is
    // reused, so each Intersect call receives the previous call's output.
    const ZtPlane plane(jaw.GetBBox().Center(), ZtVector(1, 0, 0));
    std::vector<ZtSectionLoop> loops;
    for (auto _ : state) {
        jaw.Intersect(plane, loops);
        benchmark::DoNotOptimize(loops.size());
    }
}
BENCHMARK(BM_Intersect)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_GroupByFace(benchmark::State& state)
{
    const ZtMesh& jaw = LoadedJaw();
    const std::vector<int> faces = AllFaces(jaw);
    std::vector<std::vector<int>> groups;
    for (auto _ : state) {
        // All faces are passed, so the groups cover the whole mesh.
        jaw.GroupByFace(faces, groups);
        benchmark::DoNotOptimize(groups.size());
    }
}
BENCHMARK(BM_GroupByFace)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_CreateSubMesh(benchmark::State& state)
{
    const ZtMesh& jaw = LoadedJaw();
    const std::vector<int> faces = AllFaces(jaw);
    std::vector<int> map;
    for (auto _ : state) {
        auto sub = jaw.CreateSubMesh(faces, map);
        benchmark::DoNotOptimize(sub->GetFaceCount());
    }
}
BENCHMARK(BM_CreateSubMesh)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_FindHoles(benchmark::State& state)
{
    const ZtMesh& jaw = LoadedJaw();
    std::vector<std::vector<int>> holes;
    for (auto _ : state) {
        jaw.FindHoles(holes);
        benchmark::DoNotOptimize(holes.size());
    }
}
BENCHMARK(BM_FindHoles)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_SaveAsStlFile(benchmark::State& state)
{
    const ZtMesh& jaw = LoadedJaw();
    // Each iteration overwrites the same file in g_dir.
    for (auto _ : state) jaw.SaveAsStlFile(g_dir / "out.stl");
}
BENCHMARK(BM_SaveAsStlFile)->Unit(benchmark::kMillisecond)->Apply(Timed);

void BM_GenerateJaw(benchmark::State& state)
{
    jawgen::Options opt;
    opt.triangles = kTriangles;
    // Noise is left at its default here, while main's written jaw sets it. This times generation
    // only, with no file written.
    for (auto _ : state) benchmark::DoNotOptimize(jawgen::Generate(false, opt).mesh.GetFaceCount());
}
BENCHMARK(BM_GenerateJaw)->Unit(benchmark::kMillisecond)->Apply(Timed);

// The second field of /proc/self/statm is the resident size in pages. With 4096-byte pages the
// factor is 4, so 1000 pages give 4000 KiB. An unreadable file leaves both fields 0 and gives 0.
long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// All zeros means not measured: cold children skip it, and Measure resets on bad output.
struct Memory
{
    double meshMB = 0;      // counted from the mesh's arrays
    double residentMB = 0;  // resident growth with the mesh loaded
    double peakMB = 0;      // peak resident growth while loading
};

// Run in a fresh process (this program with --memory): loads the file and
// prints what it took.
int MeasureHere(const std::string& who, const std::filesystem::path& stl)
{
    g_stl = stl;
    const long base = ResidentKiB();
    Memory m;
    if (who == "assimp") {
        Assimp::Importer importer;
        const aiScene* scene = ImportWithAssimp(importer, true);
        // A failed load returns 1 and prints nothing, so the parent's fscanf gets no numbers and
        // keeps zeros.
        if (!scene) return 1;
        // Sampled while the importer, and so its scene, is still alive.
        m.residentMB = (ResidentKiB() - base) / 1024.0;
    } else {
        ZtMesh mesh;
        if (!ztstl::Read(stl, mesh).Ok()) return 1;
        mesh.BuildTopology();
        m.residentMB = (ResidentKiB() - base) / 1024.0;
        m.meshMB = mesh.GetMemoryUsage() / 1e6;
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    m.peakMB = (ru.ru_maxrss - base) / 1024.0;
    // Three numbers separated by spaces, in the order Measure's fscanf reads them back.
    std::printf("%f %f %f\n", m.meshMB, m.residentMB, m.peakMB);
    return 0;
}

// Runs this same executable with --memory in a child through popen. The paths are wrapped in
// single quotes so spaces survive the shell. A fresh process keeps the parent's already loaded
// meshes out of the figures.
Memory Measure(const char* who)
{
    Memory m;
    std::string cmd = "'";
    cmd += std::filesystem::read_symlink("/proc/self/exe").string();
    cmd += "' --memory ";
    cmd += who;
    cmd += " '";
    cmd += g_stl.string();
    cmd += "'";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        // Anything other than three numbers zeroes all three fields rather than keeping a partial
        // parse.
        if (std::fscanf(p, "%lf %lf %lf", &m.meshMB, &m.residentMB, &m.peakMB) != 3) m = {};
        pclose(p);
    }
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    // The child form is handled before benchmark::Initialize, so a memory child never runs
    // benchmarks.
    if (argc == 4 && std::string(argv[1]) == "--memory") return MeasureHere(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::string dir = (std::filesystem::temp_directory_path() / "varnello-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in dir's buffer; failure to create the directory ends
    // the program.
    if (!mkdtemp(dir.data())) return 1;
    g_dir = dir;
    g_stl = g_dir / "jaw.stl";
    {
        jawgen::Options opt;
        opt.triangles = kTriangles;
        opt.noise = 0.01;
        // The jaw lives only in this block, so its memory is freed before the memory children run.
        const jawgen::Jaw jaw = jawgen::Generate(false, opt);
        std::string error;
        if (!jaw.mesh.SaveAsStlFile(g_stl, &error)) {
            std::cerr << "mesh_bench: " << error << "\n";
            return 1;
        }
        std::cout << "Synthetic lower jaw: " << jaw.mesh.GetFaceCount() << " triangles, " << jaw.mesh.GetVertexCount()
                  << " vertices, " << std::filesystem::file_size(g_stl) / 1000000.0 << " MB binary STL\n";
    }
    // Memory in fresh processes.
    const bool cold = BenchRecorder::IsColdChild();
    // A cold child does not measure memory and keeps the all-zero figures.
    const Memory ours = cold ? Memory{} : Measure("ztmesh");
    const Memory peer = cold ? Memory{} : Measure("assimp");

    BenchRecorder recorder;
    recorder.RunBenchmarks([] {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    });
    benchmark::Shutdown();

    std::printf("\nFigures (ratios of times per read; memory of a %d-triangle jaw)\n", kTriangles);
    // Captures the recorder by reference, so every ratio reads the results of the single run
    // above.
    auto ratio = [&](const char* a, const char* b, const char* what) { recorder.PrintRatio(a, b, what); };
    ratio("BM_ReadStl_Assimp_Welded", "BM_ReadStl_ZtMesh",
          "read: Assimp (normals removed, joined) / ZtMesh (welded + topology)");
    ratio("BM_ReadStl_Assimp_Joined", "BM_ReadStl_ZtMesh",
          "read: Assimp (as imported, joined) / ZtMesh (welded + topology)");
    ratio("BM_ReadStl_ZtMesh", "BM_ReadStl_ZtMesh_WeldOnly", "read: ZtMesh welded + topology / welded only");
    std::printf("  %-66s %7.1f MB (goal: under 200 MB)\n", "ZtMesh with topology: its arrays", ours.meshMB);
    std::printf("  %-66s %7.1f MB\n", "ZtMesh with topology: resident growth of a fresh process", ours.residentMB);
    std::printf("  %-66s %7.1f MB\n", "ZtMesh reading: peak resident growth", ours.peakMB);
    std::printf("  %-66s %7.1f MB\n", "Assimp scene (normals removed, joined): resident growth", peer.residentMB);
    std::printf("  %-66s %7.1f MB\n", "Assimp reading: peak resident growth", peer.peakMB);
    // Guards the division when the Assimp child failed and its figures stayed zero.
    if (peer.residentMB > 0)
        std::printf("  %-66s %7.2fx\n", "resident: ZtMesh with topology / Assimp scene", ours.residentMB / peer.residentMB);
    if (peer.peakMB > 0)
        std::printf("  %-66s %7.2fx\n", "peak while reading: ZtMesh / Assimp", ours.peakMB / peer.peakMB);

    std::error_code ec;
    // The error code absorbs failures, including the directory already being gone.
    std::filesystem::remove_all(g_dir, ec);
    return 0;
}
