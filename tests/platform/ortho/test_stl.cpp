#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "TempDir.h"
#include "ZtMesh.h"
#include "ZtCaseReach.h"
#include "ZtStl.h"

namespace {

void ExpectSameMesh(const ZtMesh& a, const ZtMesh& b)
{
    EXPECT_EQ(a.GetPositions(), b.GetPositions());
    EXPECT_EQ(a.GetTriangles(), b.GetTriangles());
}

void WriteBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void PutFloat(std::string& s, size_t at, float v)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    std::memcpy(s.data() + at, &bits, 4);
}

// Offset of corner c, coordinate k of triangle t in a binary STL.
size_t CoordAt(int t, int c, int k) { return 84 + size_t(t) * 50 + 12 + size_t(c) * 12 + size_t(k) * 4; }

const char* kAscii =
    "solid two\n"
    "  facet normal 0 0 1\n"
    "    outer loop\n"
    "      vertex 0 0 0\n"
    "      vertex 1 0 0\n"
    "      vertex 1 1 0\n"
    "    endloop\n"
    "  endfacet\n"
    "  facet normal 0 0 0\n"
    "    outer loop\n"
    "      vertex 0 0 0\n"
    "      vertex +1.0E0 1 -0\n"
    "      vertex 0 1 0.0\n"
    "    endloop\n"
    "  endfacet\n"
    "endsolid two\n";

}  // namespace

TEST(Stl, BinaryRoundTripKeepsVerticesAndFacesExactly)
{
    TempDir dir;
    // Vertices numbered in order of first use, as reading numbers them.
    const ZtMesh tube = fixtures::Cylinder(5.25, 10, 24, 6, true);
    std::vector<int> map;
    ZtMesh m = *tube.CreateSubMesh(fixtures::AllFaces(tube), map);
    // Exact floats survive the file unchanged.
    std::vector<ZtPoint> pos = m.GetPositions();
    for (auto& p : pos) p = ZtPoint(fixtures::ToFloat(p.x), fixtures::ToFloat(p.y), fixtures::ToFloat(p.z));
    ASSERT_TRUE(m.SetGeometry(pos, m.GetTriangles()));
    std::string error;
    ASSERT_TRUE(m.SaveAsStlFile(dir / "tube.stl", &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(dir / "tube.stl"), 84u + 50u * size_t(m.GetFaceCount()));

    ZtMesh back;
    const ZtStlReadResult r = ztstl::Read(dir / "tube.stl", back);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_TRUE(r.binary);
    EXPECT_EQ(r.fileTriangles, m.GetFaceCount());
    ExpectSameMesh(back, m);
    for (int f = 0; f < m.GetFaceCount(); ++f)
        EXPECT_NEAR((back.GetFaceNormal(f) - m.GetFaceNormal(f)).Magnitude(), 0, 1e-6);

    // The file's normals are its own: the ones written are the geometry's.
    const std::string bytes = ztstl::ToBinary(m);
    float nz;
    std::memcpy(&nz, bytes.data() + 84 + 8, 4);
    EXPECT_NEAR(nz, m.GetFaceNormal(0).z, 1e-6);
    EXPECT_NE(bytes.substr(0, 5), "solid");
}

TEST(Stl, AsciiIsReadWeldedAndRoundTripsThroughBinary)
{
    ZtMesh m;
    const ZtStlReadResult r = ztstl::ReadFromMemory(kAscii, m);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_FALSE(r.binary);
    EXPECT_EQ(r.header, "two");
    EXPECT_EQ(r.fileTriangles, 2);
    // Shared corners (also written as +1.0E0 and -0) become one vertex.
    EXPECT_EQ(m.GetVertexCount(), 4);
    EXPECT_EQ(m.GetFaceCount(), 2);
    EXPECT_EQ(m.GetTriangles(), (std::vector<ZtTriangle>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(m.GetPos(3), ZtPoint(0, 1, 0));
    EXPECT_EQ(m.GetFaceNormal(1), ZtVector(0, 0, 1));  // computed, not the file's zero
    EXPECT_EQ(m.GetEdgeCount(), 5);

    ZtMesh back;
    ASSERT_TRUE(ztstl::ReadFromMemory(ztstl::ToBinary(m), back).Ok());
    ExpectSameMesh(back, m);

    // Several solids in one file, and upper-case keywords.
    std::string two = std::string(kAscii) + "SOLID\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 5 5 5\nVERTEX 6 5 5\n"
                                            "VERTEX 5 6 5\nENDLOOP\nENDFACET\nENDSOLID\n";
    ASSERT_TRUE(ztstl::ReadFromMemory(two, back).Ok());
    EXPECT_EQ(back.GetFaceCount(), 3);
    EXPECT_EQ(back.GetVertexCount(), 7);
}

TEST(Stl, BinaryWithSolidHeaderAndCollapsedTrianglesIsRead)
{
    ZtMesh m = fixtures::Grid(2);
    std::string bytes = ztstl::ToBinary(m);
    std::memset(bytes.data(), ' ', 80);
    std::memcpy(bytes.data(), "solid but binary", 16);
    // Triangle 3 collapses: its second corner becomes its first.
    for (int k = 0; k < 3; ++k) std::memcpy(bytes.data() + CoordAt(3, 1, k), bytes.data() + CoordAt(3, 0, k), 4);
    // -0 welds with 0.
    PutFloat(bytes, CoordAt(5, 0, 2), -0.0f);
    ZtMesh back;
    const ZtStlReadResult r = ztstl::ReadFromMemory(bytes, back);
    ASSERT_TRUE(r.Ok()) << r.message;
    EXPECT_TRUE(r.binary);
    EXPECT_EQ(r.header, "solid but binary");
    EXPECT_EQ(r.fileTriangles, 8);
    EXPECT_EQ(r.skipped, (std::vector<int>{3}));
    EXPECT_EQ(back.GetFaceCount(), 7);
    EXPECT_EQ(back.GetVertexCount(), 9);
    for (int v = 0; v < back.GetVertexCount(); ++v) EXPECT_GT(back.GetVertexFaceCount(v), 0);
}

struct BadInput
{
    const char* name;
    ZtStlStatus status;
    std::string (*make)();
};

std::string ValidBinary() { return ztstl::ToBinary(fixtures::Grid(2)); }

const BadInput kBadInputs[] = {
    {"Empty", ZtStlStatus::Empty, [] { return std::string(); }},
    {"Text", ZtStlStatus::NotStl, [] { return std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"); }},
    {"ShortBinary", ZtStlStatus::NotStl, [] { return std::string(40, '\x01'); }},
    {"Truncated", ZtStlStatus::Truncated, [] { std::string s = ValidBinary(); s.resize(s.size() - 7); return s; }},
    {"CountTooSmall", ZtStlStatus::CountMismatch,
     [] { std::string s = ValidBinary(); s[80] = 7; return s; }},
    {"TrailingBytes", ZtStlStatus::CountMismatch, [] { return ValidBinary() + "xx"; }},
    {"NaN", ZtStlStatus::BadNumber,
     [] { std::string s = ValidBinary(); PutFloat(s, CoordAt(4, 2, 1), std::numeric_limits<float>::quiet_NaN()); return s; }},
    {"Infinite", ZtStlStatus::BadNumber,
     [] { std::string s = ValidBinary(); PutFloat(s, CoordAt(0, 0, 0), -std::numeric_limits<float>::infinity()); return s; }},
    {"FarBeyondAScan", ZtStlStatus::BeyondReach,
     [] { std::string s = ValidBinary(); PutFloat(s, CoordAt(6, 1, 2), 1e31f); return s; }},
    {"JustBeyondTheReach", ZtStlStatus::BeyondReach,
     [] { std::string s = ValidBinary(); PutFloat(s, CoordAt(2, 0, 0), -100001.0f); return s; }},
    {"AsciiFarBeyondAScan", ZtStlStatus::BeyondReach,
     [] { std::string s = kAscii; s.replace(s.find("vertex 1 1 0"), 12, "vertex 1 1 -3e20"); return s; }},
    {"NoTriangles", ZtStlStatus::NoTriangles, [] { return ztstl::ToBinary(ZtMesh()); }},
    {"AsciiNaN", ZtStlStatus::BadNumber,
     [] { std::string s = kAscii; s.replace(s.find("vertex 1 1 0"), 12, "vertex 1 nan 0"); return s; }},
    {"AsciiBrokenOff", ZtStlStatus::BadAscii, [] { return std::string(kAscii).substr(0, 200); }},
    {"AsciiMissingEndloop", ZtStlStatus::BadAscii,
     [] { std::string s = kAscii; s.erase(s.find("endloop"), 7); return s; }},
    {"AsciiBadNumber", ZtStlStatus::BadAscii,
     [] { std::string s = kAscii; s.replace(s.find("vertex 1 0 0"), 12, "vertex 1 0 x"); return s; }},
    {"AsciiEmptySolid", ZtStlStatus::NoTriangles, [] { return std::string("solid nothing\nendsolid nothing\n"); }},
};

class StlBadInput : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(StlBadInput, IsRefusedWithAClearErrorAndNoHalfBuiltMesh)
{
    const BadInput& c = GetParam();
    const ZtMesh before = fixtures::Tetrahedron();
    ZtMesh m = before;
    const ZtStlReadResult r = ztstl::ReadFromMemory(c.make(), m);
    EXPECT_EQ(r.status, c.status) << r.message;
    EXPECT_FALSE(r.Ok());
    EXPECT_FALSE(r.message.empty());
    ExpectSameMesh(m, before);
}

INSTANTIATE_TEST_SUITE_P(Table, StlBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// A coordinate as far as a scan may lie is read; one beyond is refused with
// the file, the triangle and the number named, as the case model reader
// refuses it.
TEST(Stl, ACoordinateBeyondTheReachOfAScanIsRefusedNamingTheFileAndTheTriangle)
{
    TempDir dir;
    const std::filesystem::path file = dir / "upper scan.stl";
    std::string bytes = ValidBinary();
    PutFloat(bytes, CoordAt(4, 2, 1), float(ztcase::kMaxCoordinate));
    WriteBytes(file, bytes);
    ZtMesh m;
    ZtStlReadResult r = ztstl::Read(file, m);
    ASSERT_TRUE(r.Ok()) << "the reach itself is a scan's: " << r.message;
    PutFloat(bytes, CoordAt(4, 2, 1), 1e31f);
    WriteBytes(file, bytes);
    const ZtMesh before = m;
    r = ztstl::Read(file, m);
    EXPECT_EQ(r.status, ZtStlStatus::BeyondReach);
    EXPECT_NE(r.message.find(file.string()), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("第 5 个三角形"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("1e+31"), std::string::npos) << r.message;
    ExpectSameMesh(m, before);
}

// A coordinate just past the reach is told as itself, never rounded to the
// reach it exceeds: the number in the message reads back as the coordinate.
TEST(Stl, ACoordinateJustPastTheReachIsToldExactly)
{
    const float reach = float(ztcase::kMaxCoordinate);
    for (const float past : {std::nextafter(reach, 2 * reach), -std::nextafter(reach, 2 * reach), reach * 1.000001f}) {
        std::string bytes = ValidBinary();
        PutFloat(bytes, CoordAt(1, 0, 2), past);
        ZtMesh m;
        const ZtStlReadResult r = ztstl::ReadFromMemory(bytes, m);
        ASSERT_EQ(r.status, ZtStlStatus::BeyondReach) << r.message;
        const std::string lead = "坐标为 ";
        const std::size_t at = r.message.find(lead);
        ASSERT_NE(at, std::string::npos) << r.message;
        const std::string told = r.message.substr(at + lead.size(), r.message.find(' ', at + lead.size()) - at - lead.size());
        EXPECT_EQ(std::stof(told), past) << r.message;
        EXPECT_NE(std::stod(told), ztcase::kMaxCoordinate) << r.message;
        // The reach itself in plain digits.
        EXPECT_NE(r.message.find("距原点 " + std::to_string(std::llround(ztcase::kMaxCoordinate)) + " 毫米"),
                  std::string::npos)
            << r.message;
    }
}

// Files are checked by their header and size without reading them (the
// downloads keep only a scan that passes): a scan passes; an answer that is
// no scan, a truncated or empty file, or a missing one is refused with the
// reason the reader would give.
TEST(Stl, TheHeaderAndSizeCheckRefusesWhatTheReaderRefusesFromItsHead)
{
    TempDir dir;
    const auto file = dir / "u.stl";
    struct Row
    {
        const char* name;
        std::string bytes;
        ZtStlStatus status;
    };
    std::string truncated = ValidBinary();
    truncated.resize(truncated.size() - 10);
    const Row rows[] = {
        {"binary scan", ValidBinary(), ZtStlStatus::Ok},
        {"text scan", kAscii, ZtStlStatus::Ok},
        {"JSON error", R"({"Code":500,"Message":"internal error"})", ZtStlStatus::NotStl},
        {"HTML page", "<html><body>Proxy error</body></html>", ZtStlStatus::NotStl},
        {"truncated", truncated, ZtStlStatus::Truncated},
        {"empty", "", ZtStlStatus::Empty},
    };
    for (const Row& row : rows) {
        WriteBytes(file, row.bytes);
        const ZtStlReadResult checked = ztstl::CheckFile(file);
        EXPECT_EQ(checked.status, row.status) << row.name << ": " << checked.message;
        ZtMesh m;
        const ZtStlReadResult read = ztstl::Read(file, m);
        if (!checked.Ok()) {
            EXPECT_EQ(read.message, checked.message) << row.name;
        }
        EXPECT_EQ(read.Ok(), checked.Ok()) << row.name;
    }
    EXPECT_EQ(ztstl::CheckFile(dir / "missing.stl").status, ZtStlStatus::CannotOpen);
}

TEST(Stl, FilesThatCannotBeReadOrWrittenAreReported)
{
    TempDir dir;
    ZtMesh m = fixtures::Tetrahedron();
    ZtStlReadResult r = ztstl::Read(dir / "missing.stl", m);
    EXPECT_EQ(r.status, ZtStlStatus::CannotOpen);
    EXPECT_NE(r.message.find("missing.stl"), std::string::npos);
    EXPECT_EQ(m.GetFaceCount(), 4);

    std::string error;
    EXPECT_FALSE(m.SaveAsStlFile(dir / "no-such-folder" / "x.stl", &error));
    EXPECT_FALSE(error.empty());

    // A failed write keeps the old file (root writes into a read-only folder
    // anyway, so there the write is not tried).
    WriteBytes(dir / "keep.stl", ValidBinary());
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool canWrite = std::ofstream(dir / "probe").good();
    if (!canWrite) {
        EXPECT_FALSE(m.SaveAsStlFile(dir / "keep.stl", &error));
    }
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    ZtMesh kept;
    ASSERT_TRUE(ztstl::Read(dir / "keep.stl", kept).Ok());
    EXPECT_EQ(kept.GetFaceCount(), 8);
}

#if !defined(__SANITIZE_ADDRESS__)
// The status of reading the file in a child whose address space may grow by
// one GiB only: far below the size of the huge files below, which a mapping
// or an allocation by their size would exceed.
ZtStlStatus StatusReadUnderAddressLimit(const std::filesystem::path& file)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) pages = 0;
            std::fclose(f);
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30);
        ::setrlimit(RLIMIT_AS, &limit);
        ZtMesh m;
        const ZtStlReadResult r = ztstl::Read(file, m);
        ::_exit(10 + int(r.status));
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) < 10) return ZtStlStatus(-1);
    return ZtStlStatus(WEXITSTATUS(status) - 10);
}
#endif

// A huge (sparse) binary file whose header declares one triangle is refused
// from its size alone, before the file is mapped: the reader never takes the
// memory the file's size would need.
TEST(Stl, HugeFileWithAFalseCountIsRefusedBeforeItIsMapped)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    TempDir dir;
    const auto file = dir / "huge.stl";
    std::string head = ValidBinary().substr(0, 84 + 50);
    head[80] = 1;
    head[81] = head[82] = head[83] = 0;
    WriteBytes(file, head);
    const off_t size = off_t(3) << 30;  // 3 GiB, all holes but the first triangle
    ASSERT_EQ(::truncate(file.c_str(), size), 0);
    EXPECT_EQ(StatusReadUnderAddressLimit(file), ZtStlStatus::CountMismatch);
#endif
}

// A huge sparse file whose count agrees with its size (5 GB: 100 million
// triangles) is more than any scan: refused from its header with the limit
// named, before anything by its size is mapped or allocated.
TEST(Stl, FileOfMoreTrianglesThanAnyScanIsRefusedBeforeItIsRead)
{
    TempDir dir;
    const auto file = dir / "sparse.stl";
    const std::uint32_t count = 100'000'000;
    std::string head = ValidBinary().substr(0, 84);
    std::memcpy(head.data() + 80, &count, 4);
    WriteBytes(file, head);
    ASSERT_EQ(::truncate(file.c_str(), off_t(84) + off_t(count) * 50), 0);
#if !defined(__SANITIZE_ADDRESS__)
    ASSERT_EQ(StatusReadUnderAddressLimit(file), ZtStlStatus::TooLarge);
#endif
    ZtMesh m = fixtures::Tetrahedron();
    const ZtStlReadResult r = ztstl::Read(file, m);
    EXPECT_EQ(r.status, ZtStlStatus::TooLarge) << r.message;
    EXPECT_NE(r.message.find(std::to_string(ztstl::kMaxTriangles)), std::string::npos) << r.message;
    EXPECT_EQ(m.GetFaceCount(), 4);
    // One triangle over the limit is enough.
    const std::uint32_t over = std::uint32_t(ztstl::kMaxTriangles) + 1;
    std::memcpy(head.data() + 80, &over, 4);
    WriteBytes(file, head);
    ASSERT_EQ(::truncate(file.c_str(), off_t(84) + off_t(over) * 50), 0);
    EXPECT_EQ(ztstl::Read(file, m).status, ZtStlStatus::TooLarge);
}
