/*
 * Exercises the ZtConfigMgr singleton: items are registered under an integer id with a section,
 * key, default text and type, values are read back converted to whichever type is asked for, and
 * set values are saved to an INI-style store file that a later instance loads when the same items
 * are registered again. A restart is simulated by ResetInstance, then SetStoreFile, then Register,
 * always in that order in these tests. The cases cover unknown ids, damaged or unreadable stores,
 * values that cannot be stored, and the order in which items were registered.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "ZtConfigMgr.h"
#include "ZtFileUtil.h"

namespace fs = std::filesystem;

namespace {
class ConfigMgrTest : public ::testing::Test
{
protected:
    // The manager is a process-wide singleton, so it is reset both before and after each test;
    // otherwise items and values from one test would leak into the next.
    void SetUp() override { ZtConfigMgr::ResetInstance(); }
    void TearDown() override { ZtConfigMgr::ResetInstance(); }

    // Ids 1 to 4 cover the four value types the tests query; the Folder default contains a blank,
    // and the Count default 5 is what ResetValue and the unreadable-store case expect back.
    static void Register(ZtConfigMgr& m)
    {
        m.AddItem(1, ConfigurationItem("General", "Count", "5", CFG_TYPE_INT, -1));
        m.AddItem(2, ConfigurationItem("General", "Enabled", "1", CFG_TYPE_BOOL, 100));
        m.AddItem(3, ConfigurationItem("Params", "Rate", "0.96", CFG_TYPE_DOUBLE, 101));
        m.AddItem(4, ConfigurationItem("Params", "Folder", "/tmp/a b", CFG_TYPE_STRING, -1));
    }

    // Reads the file as text; a path that cannot be opened yields an empty string, because the
    // stream iterators then meet end of input at once.
    static std::string Slurp(const fs::path& p)
    {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Each test gets its own folder, so store files and set-aside copies never collide between
    // tests.
    TempDir dir;
};
}  // namespace

TEST_F(ConfigMgrTest, DefaultsConvertToTheTypeAskedFor)
{
    auto& m = ZtConfigMgr::GetInstance();
    // Id 7 is typed double, yet its text "10" serves every getter: int 10, double 10.0, bool true,
    // and the string unchanged.
    m.AddItem(7, ConfigurationItem("P", "Times", "10", CFG_TYPE_DOUBLE, -1));
    m.AddItem(8, ConfigurationItem("P", "Half", "2.5", CFG_TYPE_DOUBLE, -1));
    EXPECT_EQ(m.GetIntValue(7), 10);
    EXPECT_DOUBLE_EQ(m.GetDoubleValue(7), 10.0);
    EXPECT_EQ(m.GetIntValue(8), 3);  // rounded, not truncated
    EXPECT_TRUE(m.GetBoolValue(7));
    EXPECT_EQ(m.GetStringValue(7), "10");
}

TEST_F(ConfigMgrTest, UnknownIdGivesEmptyValues)
{
    auto& m = ZtConfigMgr::GetInstance();
    // An id never registered reads as zero, false or empty, and setting it fails instead of
    // creating an item.
    EXPECT_EQ(m.GetIntValue(99), 0);
    EXPECT_FALSE(m.GetBoolValue(99));
    EXPECT_EQ(m.GetDoubleValue(99), 0.0);
    EXPECT_EQ(m.GetStringValue(99), "");
    EXPECT_FALSE(m.SetIntValue(99, 3));
}

TEST_F(ConfigMgrTest, StoredValuesSurviveARestartAndWinOverDefaults)
{
    const fs::path file = dir / "Varnello.ini";
    {
        auto& m = ZtConfigMgr::GetInstance();
        m.SetStoreFile(file);
        Register(m);
        EXPECT_TRUE(m.SetIntValue(1, 42));
        EXPECT_TRUE(m.SetBoolValue(2, false));
        EXPECT_TRUE(m.SetDoubleValue(3, 1.25));
        // The value holds "=" and non-ASCII text, checking that neither splits or corrupts the
        // stored line.
        EXPECT_TRUE(m.SetStringValue(4, "C:/病例 = 1"));
    }
    // The block above ends before this call, so the reference to the old instance is never used
    // after the reset.
    ZtConfigMgr::ResetInstance();
    auto& m = ZtConfigMgr::GetInstance();
    m.SetStoreFile(file);
    Register(m);
    EXPECT_EQ(m.GetIntValue(1), 42);
    EXPECT_FALSE(m.GetBoolValue(2));
    EXPECT_DOUBLE_EQ(m.GetDoubleValue(3), 1.25);
    EXPECT_EQ(m.GetStringValue(4), "C:/病例 = 1");
    EXPECT_TRUE(m.IsStored(1));

    // Resetting brings the default back, also after a restart.
    EXPECT_TRUE(m.ResetValue(1));
    EXPECT_EQ(m.GetIntValue(1), 5);
    EXPECT_FALSE(m.IsStored(1));
}

TEST_F(ConfigMgrTest, ValuesOfKeysNotRegisteredAreKeptOnSave)
{
    const fs::path file = dir / "Varnello.ini";
    // The file holds a section no item is registered under; Count=7 overrides the default 5, and
    // saving after SetBoolValue must keep Keep=me alongside Enabled=0.
    std::ofstream(file) << "[Other]\nKeep=me\n[General]\nCount=7\n";
    auto& m = ZtConfigMgr::GetInstance();
    m.SetStoreFile(file);
    Register(m);
    EXPECT_EQ(m.GetIntValue(1), 7);
    ASSERT_TRUE(m.SetBoolValue(2, false));
    const std::string text = Slurp(file);
    EXPECT_NE(text.find("Keep=me"), std::string::npos);
    EXPECT_NE(text.find("Enabled=0"), std::string::npos);
}

// A damaged line costs that line, not the file: the other settings stay in
// force, the file as it was is kept aside intact, and the store is written
// again without the line.
TEST_F(ConfigMgrTest, DamagedLineCostsThatLineOnly)
{
    const fs::path file = dir / "Varnello.ini";
    // This covers three kinds of damage: a line without "=", a value that is not UTF-8, and a
    // section header missing its "]". Enabled=0 sits under that broken header and is ignored,
    // while Rate=1.5 under the later sound [Params] still applies.
    const std::string damaged = "[General]\nCount=42\nthis line is garbage\nName=\xff\xfe\n"
                                "[Broken\nEnabled=0\n[Params]\nRate=1.5\n";
    std::ofstream(file) << damaged;
    auto& m = ZtConfigMgr::GetInstance();
    m.SetStoreFile(file);
    Register(m);
    EXPECT_EQ(m.GetIntValue(1), 42);
    EXPECT_TRUE(m.GetBoolValue(2)) << "a pair under a damaged section line belongs to no section";
    EXPECT_DOUBLE_EQ(m.GetDoubleValue(3), 1.5);

    // Exactly one copy whose name starts with the damaged- prefix must exist, and it must be
    // byte-identical to what was written.
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir.Path())) {
        if (e.path().filename().string().rfind("Varnello.ini.damaged-", 0) == 0) {
            ++aside;
            EXPECT_EQ(Slurp(e.path()), damaged);
        }
    }
    EXPECT_EQ(aside, 1);
    const std::string rewritten = Slurp(file);
    EXPECT_NE(rewritten.find("Count=42"), std::string::npos);
    EXPECT_EQ(rewritten.find("garbage"), std::string::npos);
    EXPECT_TRUE(ztfile::IsValidUtf8(rewritten));

    // The next start finds a sound file: nothing more is set aside.
    ZtConfigMgr::ResetInstance();
    auto& again = ZtConfigMgr::GetInstance();
    again.SetStoreFile(file);
    Register(again);
    EXPECT_EQ(again.GetIntValue(1), 42);
    int asideAfter = 0;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        asideAfter += e.path().filename().string().rfind("Varnello.ini.damaged-", 0) == 0;
    EXPECT_EQ(asideAfter, 1);
}

// A value that is not UTF-8 is refused when stored, so it can never cost the
// other settings at the next start; what was stored keeps its blanks.
TEST_F(ConfigMgrTest, NonUtf8ValueIsRefusedAndBlanksSurviveAReload)
{
    const fs::path file = dir / "Varnello.ini";
    {
        auto& m = ZtConfigMgr::GetInstance();
        m.SetStoreFile(file);
        Register(m);
        ASSERT_TRUE(m.SetIntValue(1, 42));
        // The value is refused for invalid UTF-8 and again for a line break, and both times the
        // default stays. A value with leading and trailing blanks is accepted and reads back
        // unchanged after the reload.
        EXPECT_FALSE(m.SetStringValue(4, "C:/\xff\xfe"));
        EXPECT_EQ(m.GetStringValue(4), "/tmp/a b");
        EXPECT_FALSE(m.SetStringValue(4, "two\nlines"));
        ASSERT_TRUE(m.SetStringValue(4, "  /data/病例  "));
    }
    EXPECT_TRUE(ztfile::IsValidUtf8(Slurp(file)));
    ZtConfigMgr::ResetInstance();
    auto& m = ZtConfigMgr::GetInstance();
    m.SetStoreFile(file);
    Register(m);
    EXPECT_EQ(m.GetIntValue(1), 42);
    EXPECT_EQ(m.GetStringValue(4), "  /data/病例  ");
}

TEST_F(ConfigMgrTest, StoreWithBadValueFallsBackToDefault)
{
    const fs::path file = dir / "Varnello.ini";
    // A value that does not parse as a double is ignored, so the default 0.96 stays in force.
    std::ofstream(file) << "[Params]\nRate=abc\n";
    auto& m = ZtConfigMgr::GetInstance();
    m.SetStoreFile(file);
    Register(m);
    EXPECT_DOUBLE_EQ(m.GetDoubleValue(3), 0.96);
}

TEST_F(ConfigMgrTest, UnreadableStoreIsNeverOverwritten)
{
    // A folder where the file should be cannot be read as a file.
    const fs::path file = dir / "Varnello.ini";
    // With a folder at the store path, loading falls back to the defaults, and a save reports
    // failure without touching the folder's contents.
    fs::create_directory(file);
    std::ofstream(file / "keep") << "x";
    auto& m = ZtConfigMgr::GetInstance();
    m.SetStoreFile(file);
    Register(m);
    EXPECT_EQ(m.GetIntValue(1), 5);
    EXPECT_FALSE(m.SetIntValue(1, 9)) << "a failed save must be reported";
    EXPECT_EQ(m.GetIntValue(1), 9) << "the value stays in force for this run";
    EXPECT_TRUE(fs::exists(file / "keep"));
}

TEST_F(ConfigMgrTest, RegistrationOrderIsKept)
{
    auto& m = ZtConfigMgr::GetInstance();
    m.AddItem(43, ConfigurationItem("a", "a", "1", CFG_TYPE_INT, -1));
    m.AddItem(38, ConfigurationItem("a", "b", "1", CFG_TYPE_INT, -1));
    // Registering id 43 again replaces its default with "2" but keeps its first position, so the
    // order stays 43, 38.
    m.AddItem(43, ConfigurationItem("a", "a", "2", CFG_TYPE_INT, -1));  // re-registration keeps its place
    EXPECT_EQ(m.GetItemIds(), (std::vector<int>{43, 38}));
    EXPECT_EQ(m.GetIntValue(43), 2);
}
