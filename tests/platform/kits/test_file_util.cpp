#include <chrono>
#include <fstream>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "ZtFStream.h"
#include "ZtFileUtil.h"

namespace fs = std::filesystem;

TEST(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary)
{
    TempDir dir;
    const fs::path f = dir / "case.ztm";
    ASSERT_TRUE(ztfile::WriteFileAtomically(f, "old"));
    ASSERT_TRUE(ztfile::WriteFileAtomically(f, "new content"));
    EXPECT_EQ(*ztfile::ReadWholeFile(f), "new content");
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1);
}

TEST(AtomicWrite, FailedWriteKeepsTheOldFileAndSaysWhy)
{
    TempDir dir;
    // The target is a non-empty folder: the final rename must fail.
    const fs::path f = dir / "case.ztm";
    fs::create_directory(f);
    std::ofstream(f / "inside") << "keep";
    std::string error;
    EXPECT_FALSE(ztfile::WriteFileAtomically(f, "data", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(f));
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1) << "the temporary file must be removed";

    EXPECT_FALSE(ztfile::WriteFileAtomically(dir / "no-such-folder" / "x", "data", &error));
}

TEST(AtomicWrite, AbandonedWriterKeepsTheOldFile)
{
    TempDir dir;
    const fs::path f = dir / "case.ztm";
    ASSERT_TRUE(ztfile::WriteFileAtomically(f, "good"));
    {
        ztfile::AtomicFileWriter w;
        ASSERT_TRUE(w.Open(f));
        ASSERT_TRUE(w.Write(std::string(3 << 20, 'x')));  // larger than the buffer
    }
    EXPECT_EQ(*ztfile::ReadWholeFile(f), "good");
}

// A killed writer's temporary file goes with the next write into its
// folder; a writer that is still writing (in this process or another) keeps
// its file, and files that only look alike stay.
TEST(AtomicWrite, NextWriteRemovesTemporaryFilesOfWritersThatAreGone)
{
    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const auto plain = [&](const std::string& name) { std::ofstream(dir / name) << "x"; };
    const std::string self = ztfile::TempFileMark();
    const std::string running = ztfile::TempFileName("case.ztm", ztfile::TempFileMark(1), "qQ1");  // process 1 always runs
    const std::string otherNew = ztfile::TempFileName("case.ztm", "123@other-machine", "rT5");
    const std::string otherOld = ztfile::TempFileName("old.ztm", "456@other-machine", "iO7");
    plain(ztfile::TempFileName("case.ztm", ztfile::TempFileMark(gone), "aB3"));  // its process has ended
    plain(ztfile::TempFileName("case.ztm", self, "zZ9"));                        // this process, no writer has it
    plain(running);
    plain(otherNew);  // another machine's, just written
    plain(otherOld);  // another machine's, two days old
    fs::last_write_time(dir / otherOld, fs::file_time_type::clock::now() - std::chrono::hours(48));
    plain("notes.tmp-1-x");  // not one of ours
    plain("case.ztm");

    ztfile::AtomicFileWriter open;  // a write of this process under way in the same folder
    ASSERT_TRUE(open.Open(dir / "other.ztm"));
    const std::string openTmp = open.TempPath().filename().string();
    ASSERT_TRUE(ztfile::WriteFileAtomically(dir / "case.ztm", "new"));

    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.Path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"case.ztm", running, otherNew, "notes.tmp-1-x", openTmp}));
    EXPECT_NE(openTmp.find(".tmp-" + self + "-"), std::string::npos);
    ASSERT_TRUE(open.Write("still here") && open.Commit());
    EXPECT_EQ(*ztfile::ReadWholeFile(dir / "other.ztm"), "still here");
}

// An export goes into a folder the user picked: the user's own files there,
// however much their names look like temporary files and however old, stay.
// Only a file whose whole name is one of ours and checks goes.
TEST(AtomicWrite, UserFilesWithLookAlikeNamesSurviveAWriteIntoTheirFolder)
{
    TempDir dir;
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string goneMark = ztfile::TempFileMark(gone);
    const std::string ours = ztfile::TempFileName("jaw.stl", goneMark, "k2P");
    std::string wrongCheck = ours;
    wrongCheck.back() = wrongCheck.back() == 'a' ? 'b' : 'a';
    const std::string userFiles[] = {
        "report.tmp-backup",                           // an earlier version's form
        "notes.tmp-final1",
        "photo.jpg.tmp-A1b2C3",
        "case.ztm.tmp-" + goneMark + "-Ab12Cd",        // our form, but the check fails
        wrongCheck,
        "report.tmp-12@nas-backup",                    // another machine's form, a day old
        ztfile::TempFileName("", goneMark, "e0x"),     // no name before ".tmp-"
    };
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(72);
    for (const std::string& name : userFiles) {
        std::ofstream(dir / name) << "the user's";
        fs::last_write_time(dir / name, old);
    }
    // A link and a folder with a name of ours are not files of ours either.
    std::ofstream(dir / "target.txt") << "linked";
    const std::string link = ztfile::TempFileName("a.stl", goneMark, "L1n");
    const std::string folder = ztfile::TempFileName("b.stl", goneMark, "D1r");
    fs::create_symlink(dir / "target.txt", dir / link);
    fs::create_directory(dir / folder);
    std::ofstream(dir / ours) << "left by a killed export";

    ASSERT_TRUE(ztfile::WriteFileAtomically(dir / "jaw.stl", "solid"));
    for (const std::string& name : userFiles) {
        ASSERT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_EQ(*ztfile::ReadWholeFile(dir / name), "the user's") << name;
    }
    EXPECT_TRUE(fs::is_symlink(dir / link));
    EXPECT_EQ(*ztfile::ReadWholeFile(dir / "target.txt"), "linked");
    EXPECT_TRUE(fs::is_directory(dir / folder));
    EXPECT_FALSE(fs::exists(dir / ours)) << "a temporary file of a writer that is gone goes";
}

TEST(WholeFile, GivesTheBytesOfAnyFileItCanRead)
{
    TempDir dir;
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + (i >> 11));
    struct Row
    {
        const char* name;
        std::string bytes;
    } rows[] = {{"big.bin", big}, {"one.txt", "x"}, {"empty.txt", ""}};
    for (const Row& row : rows) {
        std::ofstream(dir.Path() / row.name, std::ios::binary) << row.bytes;
        ztfile::WholeFile f;
        ASSERT_TRUE(f.Open(dir.Path() / row.name)) << row.name;
        EXPECT_EQ(f.Bytes(), row.bytes) << row.name;
    }
    // Opening another file replaces what it held; a file that is not there says so.
    ztfile::WholeFile f;
    ASSERT_TRUE(f.Open(dir.Path() / "big.bin"));
    ASSERT_TRUE(f.Open(dir.Path() / "one.txt"));
    EXPECT_EQ(f.Bytes(), "x");
    std::string error;
    EXPECT_FALSE(f.Open(dir.Path() / "missing.bin", &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos) << error;
    EXPECT_TRUE(f.Bytes().empty());
    // A folder is no file.
    EXPECT_FALSE(f.Open(dir.Path()));
}

// Another program shortens a file while it is being read: the reader finds
// zeros past the new end instead of the process dying of a bus error, and
// learns that what it read is not the file it opened. Files left alone, and
// several open at once, stay whole.
TEST(WholeFile, AFileShortenedWhileReadReadsAsZerosAndSaysSo)
{
    TempDir dir;
    const std::string bytes(1 << 20, 'v');
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) std::ofstream(dir.Path() / name, std::ios::binary) << bytes;
    ztfile::WholeFile a, b, c;
    ASSERT_TRUE(a.Open(dir.Path() / "a.bin"));
    ASSERT_TRUE(b.Open(dir.Path() / "b.bin"));
    ASSERT_TRUE(c.Open(dir.Path() / "c.bin"));
    ASSERT_EQ(::truncate((dir.Path() / "b.bin").c_str(), 100), 0);
    size_t vs = 0;
    for (char ch : b.Bytes()) vs += ch == 'v';
    EXPECT_EQ(b.Bytes().size(), bytes.size());
    EXPECT_EQ(vs, 100u) << "the bytes still in the file, zeros after them";
    EXPECT_FALSE(b.Intact());
    EXPECT_TRUE(a.Intact());
    EXPECT_EQ(a.Bytes(), bytes);
    EXPECT_EQ(c.Bytes(), bytes);
    EXPECT_TRUE(c.Intact());
    // Open again, the shortened file reads as it now is.
    ASSERT_TRUE(b.Open(dir.Path() / "b.bin"));
    EXPECT_EQ(b.Bytes(), bytes.substr(0, 100));
    EXPECT_TRUE(b.Intact());
}

TEST(OutsideNames, OnlyPlainNamesJoin)
{
    const fs::path base = "/cases";
    struct Case
    {
        const char* name;
        bool ok;
    } cases[] = {
        {"1234", true},      {"m1234.ztm", true}, {"病例 1", true},   {"", false},
        {".", false},        {"..", false},       {"../x", false},    {"a/b", false},
        {"a\\b", false},     {"C:x", false},      {"/etc", false},    {"..\\..\\x", false},
    };
    for (const auto& c : cases) {
        const auto joined = ztfile::JoinOutsideName(base, c.name);
        EXPECT_EQ(joined.has_value(), c.ok) << c.name;
        if (joined) {
            EXPECT_EQ(joined->parent_path(), base) << c.name;
        }
    }
    EXPECT_FALSE(ztfile::JoinOutsideName(base, std::string_view("a\0b", 3)).has_value());
}

TEST(FStream, ReadsNumbersBytesAndSkips)
{
    TempDir dir;
    const fs::path f = dir / "debug.txt";
    std::ofstream(f) << "3\n1.5, -2 ,4e1\nrest";
    ZtFStream in(f, ZtFStream::kIn, ZtFStream::kShareDenyNone);
    ASSERT_TRUE(in.IsOpen());
    int n = 0;
    in >> n;
    in.Ignore(1, -1);
    EXPECT_EQ(n, 3);
    double a, b, c;
    ASSERT_TRUE(in.ReadNumber(a) && in.ReadNumber(b) && in.ReadNumber(c));
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 40);
    char buf[8];
    EXPECT_FALSE(in.Read(buf, 8)) << "fewer bytes than asked";
    EXPECT_FALSE(ZtFStream(dir / "missing").IsOpen());
}
