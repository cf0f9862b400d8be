/*
 * Builds the program's settings rows and hands them to the ZtConfigMgr singleton. SettingsTable
 * holds one row per setting: its id, its constant's name, the section and key it is stored under,
 * its value type, its default as text, and a control number. RegisterSettingsTable loads the
 * store, makes sure the application-data folder exists, fills in the two defaults known only at
 * run time, and adds every row in table order. RegisterExtraSettings then adds two more items
 * whose defaults are folders under the install path; unlike RegisterSettingsTable, it does not
 * call EnsureLoaded itself.
 */
#include "VarnelloSettings.h"

#include <filesystem>

#include "ZtFileUtil.h"
#include "ZtLogger.h"

namespace fs = std::filesystem;

// The row order is not id order: CFG_ACCURACY (43) follows CFG_CARSM_FACTOR (37), and
// CFG_ADJACENT_REGION_FACTOR (145) comes before CFG_CUT_TOOTH_DEEP (63). Anything that walks this
// vector sees settings in registration order, not by id.
const std::vector<SettingRow>& SettingsTable()
{
    // A function-local static, so the vector is built once, on the first call, and C++ makes that
    // first construction thread-safe. The empty defaults of CFG_SERVER_PATH and CFG_AUTO_SAVE_DIR
    // stay empty here; only registration replaces them.
    static const std::vector<SettingRow> table = {
        {CFG_SERVER_PATH, "CFG_SERVER_PATH", "GeneralSettings", "ServerPath", CFG_TYPE_STRING, "", 1378},
        {CFG_WIZARD_MODE, "CFG_WIZARD_MODE", "GeneralSettings", "WizardMode", CFG_TYPE_BOOL, "1", 1379},
        {CFG_IS_TREE_HANDLE_BOTTOM, "CFG_IS_TREE_HANDLE_BOTTOM", "GeneralSettings", "IsTreeHandleBottom", CFG_TYPE_BOOL, "0", -1},
        {CFG_RECENT_FILES_NUM, "CFG_RECENT_FILES_NUM", "GeneralSettings", "RecentFilesNum", CFG_TYPE_INT, "5", -1},
        {CFG_SHOW_TREE, "CFG_SHOW_TREE", "ViewSettings", "ShowTree", CFG_TYPE_BOOL, "1", 1380},
        {CFG_HISTORY_SHOW_NUMBER, "CFG_HISTORY_SHOW_NUMBER", "ViewSettings", "HistoryShowNumber", CFG_TYPE_INT, "5", -1},
        {CFG_MODEL_TREE_BK_COLOR, "CFG_MODEL_TREE_BK_COLOR", "ViewSettings", "ModelTreeBkColor", CFG_TYPE_INT, "15790320", -1},
        {CFG_REAL_ROOTS, "CFG_REAL_ROOTS", "ParameterSettings", "RealRoots", CFG_TYPE_BOOL, "0", -1},
        {CFG_EXTEND_LENGTH, "CFG_EXTEND_LENGTH", "ParameterSettings", "ExtendLength", CFG_TYPE_DOUBLE, "0.5", 1381},
        {CFG_CONTRACT_RATE, "CFG_CONTRACT_RATE", "ParameterSettings", "ContractRate", CFG_TYPE_DOUBLE, "0.8", 1382},
        {CFG_ROOT_SMOOTH, "CFG_ROOT_SMOOTH", "ParameterSettings", "RootSmooth", CFG_TYPE_BOOL, "1", 1405},
        {CFG_ROOT_SMOOTH_TIMES, "CFG_ROOT_SMOOTH_TIMES", "ParameterSettings", "RootSmoothTimes", CFG_TYPE_DOUBLE, "10", 1407},
        {CFG_GUMBASE_HEIGHT, "CFG_GUMBASE_HEIGHT", "ParameterSettings", "GumbaseHeight", CFG_TYPE_DOUBLE, "3.0", 1383},
        {CFG_ISO_METRIC, "CFG_ISO_METRIC", "ParameterSettings", "IsoMetric", CFG_TYPE_DOUBLE, "1.0", 1354},
        {CFG_SMOOTH_FACTOR, "CFG_SMOOTH_FACTOR", "ParameterSettings", "SmoothFactor", CFG_TYPE_DOUBLE, "0.3", 1384},
        {CFG_SMOOTH_RADIUS, "CFG_SMOOTH_RADIUS", "ParameterSettings", "SmoothRadius", CFG_TYPE_DOUBLE, "0.8", 1385},
        {CFG_CARVE_HEIGHT, "CFG_CARVE_HEIGHT", "ParameterSettings", "CarveHeight", CFG_TYPE_DOUBLE, "1.7", 1386},
        {CFG_CARVE_RADIUS, "CFG_CARVE_RADIUS", "ParameterSettings", "CarveRadius", CFG_TYPE_DOUBLE, "0.6", 1387},
        {CFG_CARSM_FACTOR, "CFG_CARSM_FACTOR", "ParameterSettings", "CarsmFactor", CFG_TYPE_DOUBLE, "0.5", 1309},
        {CFG_ACCURACY, "CFG_ACCURACY", "ParameterSettings", "Accuracy", CFG_TYPE_INT, "1", -1},
        {CFG_SHRINK_RATE, "CFG_SHRINK_RATE", "ParameterSettings", "ShrinkRate", CFG_TYPE_DOUBLE, "3.0", -1},
        {CFG_EDGE_LEN_RATE, "CFG_EDGE_LEN_RATE", "ParameterSettings", "EdgeLenRate", CFG_TYPE_DOUBLE, "2.0", -1},
        {CFG_PAPILLA_RATE, "CFG_PAPILLA_RATE", "ParameterSettings", "PapillaRate", CFG_TYPE_DOUBLE, "4.0", -1},
        {CFG_MOLAR_RATE, "CFG_MOLAR_RATE", "ParameterSettings", "MolarRate", CFG_TYPE_DOUBLE, "0.6", -1},
        {CFG_INCISOR_RATE, "CFG_INCISOR_RATE", "ParameterSettings", "IncisorRate", CFG_TYPE_DOUBLE, "0.5", -1},
        {CFG_RESISTANCE_CENTER_UP1, "CFG_RESISTANCE_CENTER_UP1", "ParameterSettings", "ResistanceCenterUp1", CFG_TYPE_DOUBLE, "1.02", 1388},
        {CFG_RESISTANCE_CENTER_UP2, "CFG_RESISTANCE_CENTER_UP2", "ParameterSettings", "ResistanceCenterUp2", CFG_TYPE_DOUBLE, "0.88", 1389},
        {CFG_RESISTANCE_CENTER_UP3, "CFG_RESISTANCE_CENTER_UP3", "ParameterSettings", "ResistanceCenterUp3", CFG_TYPE_DOUBLE, "0.77", 1390},
        {CFG_RESISTANCE_CENTER_UP4, "CFG_RESISTANCE_CENTER_UP4", "ParameterSettings", "ResistanceCenterUp4", CFG_TYPE_DOUBLE, "0.7", 1391},
        {CFG_RESISTANCE_CENTER_UP5, "CFG_RESISTANCE_CENTER_UP5", "ParameterSettings", "ResistanceCenterUp5", CFG_TYPE_DOUBLE, "0.61", 1392},
        {CFG_RESISTANCE_CENTER_UP6, "CFG_RESISTANCE_CENTER_UP6", "ParameterSettings", "ResistanceCenterUp6", CFG_TYPE_DOUBLE, "0.59", 1393},
        {CFG_RESISTANCE_CENTER_UP7, "CFG_RESISTANCE_CENTER_UP7", "ParameterSettings", "ResistanceCenterUp7", CFG_TYPE_DOUBLE, "0.62", 1311},
        {CFG_RESISTANCE_CENTER_UP8, "CFG_RESISTANCE_CENTER_UP8", "ParameterSettings", "ResistanceCenterUp8", CFG_TYPE_DOUBLE, "0.69", 1394},
        {CFG_RESISTANCE_CENTER_DOWN1, "CFG_RESISTANCE_CENTER_DOWN1", "ParameterSettings", "ResistanceCenterDown1", CFG_TYPE_DOUBLE, "0.84", 1395},
        {CFG_RESISTANCE_CENTER_DOWN2, "CFG_RESISTANCE_CENTER_DOWN2", "ParameterSettings", "ResistanceCenterDown2", CFG_TYPE_DOUBLE, "0.83", 1396},
        {CFG_RESISTANCE_CENTER_DOWN3, "CFG_RESISTANCE_CENTER_DOWN3", "ParameterSettings", "ResistanceCenterDown3", CFG_TYPE_DOUBLE, "0.82", 1315},
        {CFG_RESISTANCE_CENTER_DOWN4, "CFG_RESISTANCE_CENTER_DOWN4", "ParameterSettings", "ResistanceCenterDown4", CFG_TYPE_DOUBLE, "0.7", 1397},
        {CFG_RESISTANCE_CENTER_DOWN5, "CFG_RESISTANCE_CENTER_DOWN5", "ParameterSettings", "ResistanceCenterDown5", CFG_TYPE_DOUBLE, "0.63", 1398},
        {CFG_RESISTANCE_CENTER_DOWN6, "CFG_RESISTANCE_CENTER_DOWN6", "ParameterSettings", "ResistanceCenterDown6", CFG_TYPE_DOUBLE, "0.59", 1318},
        {CFG_RESISTANCE_CENTER_DOWN7, "CFG_RESISTANCE_CENTER_DOWN7", "ParameterSettings", "ResistanceCenterDown7", CFG_TYPE_DOUBLE, "0.62", 1399},
        {CFG_RESISTANCE_CENTER_DOWN8, "CFG_RESISTANCE_CENTER_DOWN8", "ParameterSettings", "ResistanceCenterDown8", CFG_TYPE_DOUBLE, "0.55", 1400},
        {CFG_REVERSE_MOUSE_WHEEL, "CFG_REVERSE_MOUSE_WHEEL", "OperationSettings", "ReverseMouseWheel", CFG_TYPE_BOOL, "0", -1},
        {CFG_SHIFT_SENSITIVITY, "CFG_SHIFT_SENSITIVITY", "OperationSettings", "ShiftSensitivity", CFG_TYPE_DOUBLE, "0.3", -1},
        {CFG_ROTATE_SENSITIVITY, "CFG_ROTATE_SENSITIVITY", "OperationSettings", "RotateSensitivity", CFG_TYPE_DOUBLE, "0.8", -1},
        {CFG_ENABLE_AUTO_SAVE, "CFG_ENABLE_AUTO_SAVE", "AutoSaveSettings", "EnableAutoSave", CFG_TYPE_BOOL, "1", 1408},
        {CFG_AUTO_SAVE_DIR, "CFG_AUTO_SAVE_DIR", "AutoSaveSettings", "AutoSaveDir", CFG_TYPE_STRING, "", -1},
        {CFG_AUTO_SAVE_INTERVAL, "CFG_AUTO_SAVE_INTERVAL", "AutoSaveSettings", "AutoSaveInterval", CFG_TYPE_INT, "10", 1402},
        {CFG_AUTO_SAVE_INTERVAL_CUTLINE, "CFG_AUTO_SAVE_INTERVAL_CUTLINE", "AutoSaveSettings", "AutoSaveIntervalCutline", CFG_TYPE_INT, "5", 1403},
        {CFG_ADJACENT_REGION_FACTOR, "CFG_ADJACENT_REGION_FACTOR", "TeethsRepair", "AdjacentRegionFactor", CFG_TYPE_DOUBLE, "6.0", -1},
        {CFG_CUT_TOOTH_DEEP, "CFG_CUT_TOOTH_DEEP", "TeethCut", "CutToothDeep", CFG_TYPE_DOUBLE, "0.96", 1404},
        {CFG_AI_CUT_FIT_ERROR, "CFG_AI_CUT_FIT_ERROR", "AICut", "AICutFitError", CFG_TYPE_DOUBLE, "0.08", 2405},
        {CFG_AI_CUT_FIT_TIMES, "CFG_AI_CUT_FIT_TIMES", "AICut", "AICutFitTimes", CFG_TYPE_INT, "2", 2406},
        {CFG_AI_CUT_FACC_UP_MOVE, "CFG_AI_CUT_FACC_UP_MOVE", "AICut", "AICutFACCUpMove", CFG_TYPE_DOUBLE, "0.8", 2407},
    };
    return table;
}

// Appends "Tandrel" to the user's configuration folder, giving "<config folder>/Tandrel". This
// function only computes the path; RegisterSettingsTable is what creates the folder.
std::string ApplicationDataFolder() { return (ztfile::UserConfigFolder() / "Tandrel").string(); }

void RegisterSettingsTable()
{
    ZtConfigMgr& store = ZtConfigMgr::GetInstance();
    // Loading comes before any AddItem, so the store file has been read before the defaults are
    // registered.
    store.EnsureLoaded();

    // The application-data folder; a failure (or an existing folder) is not an error.
    const std::string appData = ApplicationDataFolder();
    std::error_code ec;
    // The error_code overload reports failure through ec instead of throwing. When the folder
    // already exists, the call just returns false and leaves ec clear, so only a real failure is
    // logged.
    fs::create_directories(appData, ec);
    // A failure is only logged. Registration goes on, and CFG_SERVER_PATH still gets this folder
    // as its default even though the folder may not exist.
    if (ec) ZT_LOG_WARN(ztlog::Morvik(), "cannot create " << appData << ": " << ec.message());

    // Not created here: the autosave service creates it when it first writes.
    const std::string autoSaveDir = (fs::path(store.GetInstallPath()) / "AutoSave").string();

    // Each row is registered exactly once, in the order of the vector.
    for (const SettingRow& row : SettingsTable()) {
        // A copy, so the run-time substitutions below never change the shared static table.
        std::string def = row.defaultValue;
        // The server path's default becomes the application-data folder computed above, replacing
        // the row's empty text.
        if (row.id == CFG_SERVER_PATH) def = appData;
        // The autosave folder's default becomes "AutoSave" under the install path; the folder
        // itself is not made here.
        if (row.id == CFG_AUTO_SAVE_DIR) def = autoSaveDir;
        // The row's section, key, default, type and control number go into the store as one
        // ConfigurationItem under the row's id.
        store.AddItem(row.id, ConfigurationItem(row.section, row.key, def, row.type, row.control));
    }
}

void RegisterExtraSettings()
{
    ZtConfigMgr& store = ZtConfigMgr::GetInstance();
    // Both extra defaults are built from this single install path; they are not part of
    // SettingsTable, so code that walks the table never sees them.
    const fs::path install = store.GetInstallPath();
    // Default "<install>/Debug", stored as a string item with control -1, the same control value
    // that several table rows carry.
    store.AddItem(CFG_DEBUG_DIR,
                  ConfigurationItem("GeneralSettings", "DebugDir", (install / "Debug").string(), CFG_TYPE_STRING, -1));
    // Default "<install>/bin_Release/3DModel". Its section is "GeneralSettings", the same section
    // as the debug folder and the table's first rows.
    store.AddItem(CFG_3DMODEL_PROGRAM, ConfigurationItem("GeneralSettings", "ThreeDModelProgram",
                                                         (install / "bin_Release" / "3DModel").string(),
                                                         CFG_TYPE_STRING, -1));
}
