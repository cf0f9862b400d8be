/*
 * Checks the settings table against the configuration store. Each test starts from a fresh store
 * singleton whose user config folder is redirected to a temporary directory and whose install path
 * is fixed, and only then registers the table. The tests read every default through the getter of
 * its type, check the table's size, id ranges and registration order, and confirm that the
 * application data folder exists after each registration. They also confirm that a stored value,
 * and the location of the store file, survive a reset followed by a new registration.
 */
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "VarnelloSettings.h"
#include "ZtFileUtil.h"

namespace fs = std::filesystem;

namespace {
class SettingsTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first so that no instance left by an earlier test keeps the old config
        // home. The install path is set before registration because the autosave folder default is
        // computed from it.
        ZtConfigMgr::ResetInstance();
        // The overwrite flag 1 makes this test's own temporary directory replace any value set by
        // an earlier test.
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        ZtConfigMgr::GetInstance().SetInstallPath("/opt/varnello");
        RegisterSettingsTable();
    }
    void TearDown() override { ZtConfigMgr::ResetInstance(); }

    TempDir home;
};

// The application data folder the tests expect, placed under the redirected config home.
std::string AppData(const TempDir& home) { return (home.Path() / "Tandrel").string(); }
}  // namespace

// Every row gives its default through the getter of its type on an empty store.
TEST_F(SettingsTableTest, EveryIdGivesItsDefault)
{
    auto& store = ZtConfigMgr::GetInstance();
    for (const SettingRow& row : SettingsTable()) {
        SCOPED_TRACE(row.constant);
        ASSERT_TRUE(store.HasItem(row.id));
        const ConfigurationItem item = store.GetItem(row.id);
        EXPECT_EQ(item.section, row.section);
        EXPECT_EQ(item.key, row.key);
        EXPECT_EQ(item.type, row.type);
        EXPECT_EQ(item.control, row.control);
        // Nothing has been stored yet, so each getter must fall back to the row's default text.
        EXPECT_FALSE(store.IsStored(row.id));
        switch (row.type) {
        // The default text is parsed here as the test reads it: integers through stoi, and a bool
        // is true only for exactly "1".
        case CFG_TYPE_INT: EXPECT_EQ(store.GetIntValue(row.id), std::stoi(row.defaultValue)); break;
        case CFG_TYPE_BOOL: EXPECT_EQ(store.GetBoolValue(row.id), std::string(row.defaultValue) == "1"); break;
        case CFG_TYPE_DOUBLE: EXPECT_DOUBLE_EQ(store.GetDoubleValue(row.id), std::stod(row.defaultValue)); break;
        // String defaults are paths computed at registration, so they cannot be compared with the
        // row text; the next test checks them.
        case CFG_TYPE_STRING: break;  // computed, checked below
        }
    }
}

TEST_F(SettingsTableTest, NamedDefaultsAndComputedFolders)
{
    auto& store = ZtConfigMgr::GetInstance();
    EXPECT_EQ(store.GetIntValue(CFG_AUTO_SAVE_INTERVAL), 10);
    EXPECT_EQ(store.GetIntValue(CFG_AUTO_SAVE_INTERVAL_CUTLINE), 5);
    EXPECT_TRUE(store.GetBoolValue(CFG_WIZARD_MODE));
    // A double row can also be read through the integer getter, and it must give 10.
    EXPECT_EQ(store.GetIntValue(CFG_ROOT_SMOOTH_TIMES), 10) << "a double row read as an integer";
    EXPECT_EQ(store.GetIntValue(CFG_MODEL_TREE_BK_COLOR), 15790320);
    EXPECT_DOUBLE_EQ(store.GetDoubleValue(CFG_CUT_TOOTH_DEEP), 0.96);
    EXPECT_EQ(store.GetStringValue(CFG_SERVER_PATH), AppData(home));
    // The autosave folder follows the install folder of the store, not the working folder.
    EXPECT_EQ(store.GetStringValue(CFG_AUTO_SAVE_DIR), "/opt/varnello/AutoSave");
    // Reading the autosave path must not create the folder.
    EXPECT_FALSE(fs::exists("/opt/varnello/AutoSave"));
}

TEST_F(SettingsTableTest, TableShapeAndOrder)
{
    const auto& table = SettingsTable();
    // The ids allowed below are 0, 20 to 66 and 141 to 145, which is 1 + 47 + 5 = 53, so 53 rows
    // with no duplicate fill these ranges exactly.
    EXPECT_EQ(table.size(), 53u);
    std::set<int> ids;
    for (const auto& row : table) {
        EXPECT_TRUE(ids.insert(row.id).second) << "duplicate id " << row.id;
        EXPECT_TRUE(row.id == 0 || (row.id >= 20 && row.id <= 66) || (row.id >= 141 && row.id <= 145)) << row.id;
        EXPECT_EQ(std::string(row.constant).rfind("CFG_", 0), 0u);
    }
    // Registration order as the store keeps it.
    const auto order = ZtConfigMgr::GetInstance().GetItemIds();
    ASSERT_EQ(order.size(), table.size());
    // An id that is not found gives order.size(), so a missing id makes the comparisons fail
    // instead of reading out of range.
    auto pos = [&](int id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_EQ(order.front(), CFG_SERVER_PATH);
    EXPECT_EQ(pos(CFG_ACCURACY), pos(CFG_CARSM_FACTOR) + 1);
    EXPECT_EQ(pos(CFG_SHRINK_RATE), pos(CFG_ACCURACY) + 1);
    // Rows 141 to 145 must be registered before the cut-tooth depth row and before rows 64 to 66.
    for (int id : {141, 142, 143, 144, 145}) {
        EXPECT_LT(pos(id), pos(CFG_CUT_TOOTH_DEEP));
        for (int ai : {64, 65, 66}) EXPECT_LT(pos(id), pos(ai));
    }
}

TEST_F(SettingsTableTest, ApplicationDataFolderExistsAfterEveryStart)
{
    // The registration in SetUp has already created the folder.
    EXPECT_TRUE(fs::is_directory(AppData(home)));
    // A second start with the folder already there.
    ZtConfigMgr::ResetInstance();
    RegisterSettingsTable();
    EXPECT_TRUE(fs::is_directory(AppData(home)));
}

TEST_F(SettingsTableTest, StoredValueSurvivesARestart)
{
    auto& store = ZtConfigMgr::GetInstance();
    // After the reset the in-memory state is gone, so a 3 read back after registering again can
    // only have come from the store file.
    ASSERT_TRUE(store.SetIntValue(CFG_AUTO_SAVE_INTERVAL, 3));
    ZtConfigMgr::ResetInstance();
    RegisterSettingsTable();
    EXPECT_EQ(ZtConfigMgr::GetInstance().GetIntValue(CFG_AUTO_SAVE_INTERVAL), 3);
    EXPECT_EQ(ZtConfigMgr::GetInstance().GetStoreFile(), fs::path(AppData(home)) / "Varnello.ini");
}
