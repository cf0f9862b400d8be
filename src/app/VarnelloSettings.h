#pragma once
// The settings of Varnello: their ids and the table registered with the
// settings store at start. Every reader asks the store by one of these ids.
#include <string>
#include <vector>

#include "ZtConfigMgr.h"

enum ConfigItemId : int
{
    CFG_SERVER_PATH = 0,
    CFG_WIZARD_MODE = 20,
    CFG_IS_TREE_HANDLE_BOTTOM = 21,
    CFG_RECENT_FILES_NUM = 22,
    CFG_SHOW_TREE = 23,
    CFG_HISTORY_SHOW_NUMBER = 24,
    CFG_MODEL_TREE_BK_COLOR = 25,
    CFG_REAL_ROOTS = 26,
    CFG_EXTEND_LENGTH = 27,
    CFG_CONTRACT_RATE = 28,
    CFG_ROOT_SMOOTH = 29,
    CFG_ROOT_SMOOTH_TIMES = 30,
    CFG_GUMBASE_HEIGHT = 31,
    CFG_ISO_METRIC = 32,
    CFG_SMOOTH_FACTOR = 33,
    CFG_SMOOTH_RADIUS = 34,
    CFG_CARVE_HEIGHT = 35,
    CFG_CARVE_RADIUS = 36,
    CFG_CARSM_FACTOR = 37,
    CFG_SHRINK_RATE = 38,
    CFG_EDGE_LEN_RATE = 39,
    CFG_PAPILLA_RATE = 40,
    CFG_MOLAR_RATE = 41,
    CFG_INCISOR_RATE = 42,
    CFG_ACCURACY = 43,
    CFG_RESISTANCE_CENTER_UP1 = 44,
    CFG_RESISTANCE_CENTER_UP2 = 45,
    CFG_RESISTANCE_CENTER_UP3 = 46,
    CFG_RESISTANCE_CENTER_UP4 = 47,
    CFG_RESISTANCE_CENTER_UP5 = 48,
    CFG_RESISTANCE_CENTER_UP6 = 49,
    CFG_RESISTANCE_CENTER_UP7 = 50,
    CFG_RESISTANCE_CENTER_UP8 = 51,
    CFG_RESISTANCE_CENTER_DOWN1 = 52,
    CFG_RESISTANCE_CENTER_DOWN2 = 53,
    CFG_RESISTANCE_CENTER_DOWN3 = 54,
    CFG_RESISTANCE_CENTER_DOWN4 = 55,
    CFG_RESISTANCE_CENTER_DOWN5 = 56,
    CFG_RESISTANCE_CENTER_DOWN6 = 57,
    CFG_RESISTANCE_CENTER_DOWN7 = 58,
    CFG_RESISTANCE_CENTER_DOWN8 = 59,
    CFG_REVERSE_MOUSE_WHEEL = 60,
    CFG_SHIFT_SENSITIVITY = 61,
    CFG_ROTATE_SENSITIVITY = 62,
    CFG_CUT_TOOTH_DEEP = 63,
    CFG_AI_CUT_FIT_ERROR = 64,
    CFG_AI_CUT_FIT_TIMES = 65,
    CFG_AI_CUT_FACC_UP_MOVE = 66,
    CFG_ENABLE_AUTO_SAVE = 141,
    CFG_AUTO_SAVE_DIR = 142,
    CFG_AUTO_SAVE_INTERVAL = 143,
    CFG_AUTO_SAVE_INTERVAL_CUTLINE = 144,
    CFG_ADJACENT_REGION_FACTOR = 145,
};

// One row of the settings table. A row whose default is computed at start
// (the server folder and the autosave folder) has an empty default here.
struct SettingRow
{
    int id;
    const char* constant;
    const char* section;
    const char* key;
    ConfigValueType type;
    const char* defaultValue;
    int control;
};

// The table in registration order.
const std::vector<SettingRow>& SettingsTable();

// The user's application-data folder for Varnello: "Tandrel" in the user's
// configuration folder.
std::string ApplicationDataFolder();

// Registers every row of the table with the settings store, in table order,
// after computing the two run-time defaults and creating the application-data
// folder (an existing folder is fine). Loads the store file first when it was
// not loaded yet.
void RegisterSettingsTable();

// Settings that the table does not name, registered after it with
// RegisterExtraSettings: the folder of the Debug menu's files (default
// "Debug" in the install folder) and the outside 3D model program that the
// skull matching page starts (default "bin_Release/3DModel" in the install
// folder).
enum ExtraSettingId : int
{
    CFG_DEBUG_DIR = 146,        // "GeneralSettings" "DebugDir"
    CFG_3DMODEL_PROGRAM = 147,  // "GeneralSettings" "ThreeDModelProgram"
};
void RegisterExtraSettings();
