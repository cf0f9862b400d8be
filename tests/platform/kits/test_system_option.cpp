/*
 * Exercises the recent-files list of the ZtSystemOption singleton: entries are listed newest
 * first, re-adding an entry moves it to the top, the list is capped at kMaxRecentFiles, deletions
 * persist across a reset, and an unreadable list file is moved away. Each test resets the
 * singleton and points it at a list file in its own temporary folder.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "ZtSystemOption.h"

namespace fs = std::filesystem;

namespace {
class RecentFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZtSystemOption::ResetInstance();
        ZtSystemOption::GetInstance().SetRecentFilePath(dir / "Varnello.recent");
    }
    void TearDown() override { ZtSystemOption::ResetInstance(); }

    // Gathers every entry from index 0 (newest) up to the available count.
    static std::vector<std::string> All()
    {
        auto& o = ZtSystemOption::GetInstance();
        std::vector<std::string> v;
        for (int i = 0; i < o.GetAvailableRecordNum(); ++i) v.push_back(o.GetRecentFile(i));
        return v;
    }

    TempDir dir;
};
}  // namespace

TEST_F(RecentFilesTest, NewestFirstAndRepeatedEntryMovesToTop)
{
    auto& o = ZtSystemOption::GetInstance();
    // No list file exists yet; reading still succeeds and leaves zero entries.
    ASSERT_TRUE(o.ReadFromRecentFile());
    EXPECT_EQ(o.GetAvailableRecordNum(), 0);
    EXPECT_TRUE(o.AddToRecentFiles("1/cases/100/Data1"));
    EXPECT_TRUE(o.AddToRecentFiles("2/cases/200/Data2"));
    EXPECT_TRUE(o.AddToRecentFiles("2/cases/300/Data3"));
    EXPECT_EQ(All(), (std::vector<std::string>{"2/cases/300/Data3", "2/cases/200/Data2", "1/cases/100/Data1"}));

    // Re-adding an existing entry moves it to the front instead of duplicating it; indices outside
    // 0..count-1, such as 3 or -1, give an empty string.
    EXPECT_TRUE(o.AddToRecentFiles("1/cases/100/Data1"));
    EXPECT_EQ(All(), (std::vector<std::string>{"1/cases/100/Data1", "2/cases/300/Data3", "2/cases/200/Data2"}));
    EXPECT_EQ(o.GetRecentFile(3), "");
    EXPECT_EQ(o.GetRecentFile(-1), "");
}

TEST_F(RecentFilesTest, DeletionAndPersistence)
{
    auto& o = ZtSystemOption::GetInstance();
    for (const char* e : {"1/a", "2/b", "2/c", "1/病例"}) ASSERT_TRUE(o.AddToRecentFiles(e));
    EXPECT_TRUE(o.DeleteRecordFromHistory(1));  // "2/c"
    // Index 7 is past the three remaining entries, so the deletion fails. The reload below shows
    // that the earlier deletion was saved.
    EXPECT_FALSE(o.DeleteRecordFromHistory(7));

    ZtSystemOption::ResetInstance();
    auto& again = ZtSystemOption::GetInstance();
    again.SetRecentFilePath(dir / "Varnello.recent");
    ASSERT_TRUE(again.ReadFromRecentFile());
    EXPECT_EQ(All(), (std::vector<std::string>{"1/病例", "2/b", "1/a"}));
}

TEST_F(RecentFilesTest, ListIsBoundedAndRefusesLineBreaks)
{
    auto& o = ZtSystemOption::GetInstance();
    // Adding kMaxRecentFiles+5 entries keeps only the newest kMaxRecentFiles, so index 0 holds
    // case number kMaxRecentFiles+4.
    for (int i = 0; i < ZtSystemOption::kMaxRecentFiles + 5; ++i) o.AddToRecentFiles("2/case" + std::to_string(i));
    EXPECT_EQ(o.GetAvailableRecordNum(), ZtSystemOption::kMaxRecentFiles);
    EXPECT_EQ(o.GetRecentFile(0), "2/case" + std::to_string(ZtSystemOption::kMaxRecentFiles + 4));
    EXPECT_FALSE(o.AddToRecentFiles("2/a\n1/b"));
    EXPECT_FALSE(o.AddToRecentFiles(""));
    EXPECT_EQ(o.GetAvailableRecordNum(), ZtSystemOption::kMaxRecentFiles);
}

TEST_F(RecentFilesTest, DamagedListIsMovedAside)
{
    const fs::path file = dir / "Varnello.recent";
    // Invalid UTF-8 in the second line makes the whole read fail: the list stays empty and the
    // file leaves its path, and the next add writes a new one.
    std::ofstream(file, std::ios::binary) << "2/ok\n\xff\xfe broken\n";
    auto& o = ZtSystemOption::GetInstance();
    EXPECT_FALSE(o.ReadFromRecentFile());
    EXPECT_EQ(o.GetAvailableRecordNum(), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(o.AddToRecentFiles("2/new"));
    EXPECT_TRUE(fs::exists(file));
}
