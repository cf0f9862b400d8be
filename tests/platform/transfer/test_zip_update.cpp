// Zip reading with safe extraction, and the self-update helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

#include "DemoWebService.h"
#include "TempDir.h"
#include "TestWait.h"
#include "UpdateHelper.h"
#include "ZtFileUtil.h"
#include "ZtZip.h"

namespace fs = std::filesystem;

namespace {

// Lists the regular files under the folder, recursively and relative to it, sorted so the result
// can be compared with a fixed vector whatever order the directory walk yields.
std::vector<std::string> FilesBelow(const fs::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// GetZipItem(-1) gives the entry count, 2 here. A valid index gives 0 and fills the name, and an
// index past the end (2 for two entries) gives -1.
TEST(Zip, ReadsEntriesByIndex)
{
    TempDir t;
    ASSERT_TRUE(ztfile::WriteFileAtomically(t / "a.zip", BuildZipArchive({{"one.jpg", "1"}, {"two.jpg", "22"}})));
    ZtZip zip;
    ASSERT_TRUE(zip.OpenZip(t / "a.zip"));
    EXPECT_EQ(zip.GetZipItem(-1), 2);
    std::string name;
    EXPECT_EQ(zip.GetZipItem(1, &name), 0);
    EXPECT_EQ(name, "two.jpg");
    EXPECT_EQ(zip.GetZipItem(2, &name), -1);
    ASSERT_TRUE(zip.UnzipItem(1, t / "out.jpg"));
    EXPECT_EQ(ztfile::ReadWholeFile(t / "out.jpg"), "22");
    zip.CloseZipU();
    EXPECT_FALSE(zip.IsOpen());
    EXPECT_FALSE(zip.OpenZip(t / "a.zip", "password"));  // no encrypted archives
}

TEST(Zip, NotAnArchive)
{
    TempDir t;
    ASSERT_TRUE(ztfile::WriteFileAtomically(t / "x.zip", "plain text"));
    ZtZip zip;
    EXPECT_FALSE(zip.OpenZip(t / "x.zip"));
    // A file that is not an archive and a path that does not exist are both reported through
    // opened being false, not by throwing.
    EXPECT_FALSE(ExtractZipInto(t / "x.zip", t.Path()).opened);
    EXPECT_FALSE(ExtractZipInto(t / "absent.zip", t.Path()).opened);
}

// Only plain file names directly in the target are extracted. Parent references, absolute paths,
// drive prefixes, backslashes, bare "." and "..", and nested names are all refused, while the
// directory entry "dir/" appears in neither list.
TEST(Zip, HostileEntryNamesAreNeverExtracted)
{
    TempDir t;
    const fs::path folder = t / "case" / "Data3";
    fs::create_directories(folder);
    ASSERT_TRUE(ztfile::WriteFileAtomically(folder / "Left.jpg", "old"));
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Left.jpg", "new"},       {"../up.jpg", "x"},     {"../../top.jpg", "x"}, {"/abs.jpg", "x"},
        {"sub/inner.jpg", "x"},    {"C:drive.jpg", "x"},   {"..\\back.jpg", "x"},  {"a\\b.jpg", "x"},
        {"..", "x"},               {".", "x"},             {"dir/", ""},           {"Right.jpg", "r"}};
    ASSERT_TRUE(ztfile::WriteFileAtomically(t / "p.zip", BuildZipArchive(entries)));
    const ZipExtractResult r = ExtractZipInto(t / "p.zip", folder);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.extracted, (std::vector<std::string>{"Left.jpg", "Right.jpg"}));
    // The refused names keep the order of the entries in the archive.
    EXPECT_EQ(r.refused, (std::vector<std::string>{"../up.jpg", "../../top.jpg", "/abs.jpg", "sub/inner.jpg",
                                                   "C:drive.jpg", "..\\back.jpg", "a\\b.jpg", "..", "."}));
    EXPECT_TRUE(r.failed.empty());
    // An existing file with an accepted name is overwritten with the archive's content.
    EXPECT_EQ(ztfile::ReadWholeFile(folder / "Left.jpg"), "new");
    // Listing the whole temporary tree, not just the target, shows nothing was written above or
    // beside it and no "sub" or "dir" folder was created.
    EXPECT_EQ(FilesBelow(t.Path()), (std::vector<std::string>{"case/Data3/Left.jpg", "case/Data3/Right.jpg", "p.zip"}));
}

TEST(UpdateHelperTest, DeletesTheStagingFolderOnly)
{
    TempDir t;
    fs::create_directories(t / ".update" / "inner");
    ASSERT_TRUE(ztfile::WriteFileAtomically(t / ".update" / "inner" / "f", "x"));
    ASSERT_TRUE(ztfile::WriteFileAtomically(t / "Varnello", "program"));
    // DeleteSelfUpdateFiles removes the staging folder with its nested contents and leaves the
    // other files in the program folder alone.
    EXPECT_TRUE(UpdateHelper::DeleteSelfUpdateFiles(t.Path()));
    EXPECT_FALSE(fs::exists(t / ".update"));
    EXPECT_TRUE(fs::exists(t / "Varnello"));
    EXPECT_TRUE(UpdateHelper::DeleteSelfUpdateFiles(t.Path()));  // nothing to do
}

TEST(UpdateHelperTest, LaunchStringGoesToStandardInputNotTheCommandLine)
{
    TempDir t;
    const fs::path updater = t / "ZTAutoUpdate";
    const fs::path out = t / "got.txt";
    // The script writes its argument count, then copies its standard input, into a temporary file
    // and renames it, so the test never reads a half-written result.
    ASSERT_TRUE(ztfile::WriteFileAtomically(updater, "#!/bin/sh\n"
                                                     "{ echo \"args:$#\"; cat; } > '" + out.string() + ".tmp'\n"
                                                     "mv '" + out.string() + ".tmp' '" + out.string() + "'\n"));
    ::chmod(updater.c_str(), 0700);
    // The launch string holds a quote and a shell command substitution; if it reached a shell
    // command line, the touch would create the file "pwned".
    const std::string launch = "webvarnello://ID=1&Token=secret'$(touch " + (t / "pwned").string() + ")";
    std::string error;
    ASSERT_TRUE(UpdateHelper::StartUpdater(updater, launch, &error)) << error;
    // StartUpdater returns without waiting for the script, so the test waits for the renamed
    // output file to appear.
    WaitUntil([&] { return fs::exists(out); });
    // "args:0" shows the updater got no command-line arguments, and the launch string came whole
    // through standard input.
    EXPECT_EQ(ztfile::ReadWholeFile(out), "args:0\n" + launch + "\n");
    EXPECT_FALSE(fs::exists(t / "pwned"));
}

TEST(UpdateHelperTest, MissingUpdaterIsReported)
{
    TempDir t;
    std::string error;
    // A missing updater makes StartUpdater return false and fill error with a message.
    EXPECT_FALSE(UpdateHelper::StartUpdater(t / "ZTAutoUpdate", "webvarnello://ID=1", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
