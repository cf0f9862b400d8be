#pragma once
// The page host's tables and rules that need no window: the tool numbers,
// which left-tool-bar button shows a page as the active tool, which tool
// opener continues the wizard after a page, and the server folder.
#include <map>
#include <string>

// The tool number carried in wParam of WM_OPEN_TOOL_PAGE.
enum ToolPageId : int
{
    TOOL_JAW_AXIS = 0,
    TOOL_BITE = 1,
    TOOL_TOOTH_CUT = 2,
    TOOL_TOOTH_NUMBERING = 3,  // opens nothing
    TOOL_TOOTH_REPAIR = 4,
    TOOL_VIRTUAL_GUM = 5,
    TOOL_FILL_HOLE = 6,
    TOOL_VIRTUAL_ROOT = 7,
    TOOL_SMOOTH = 8,
    TOOL_CARVE = 9,
    TOOL_JAW_PLANE = 10,       // its page class makes no page
    TOOL_JAW_SPLIT = 11,
    TOOL_TOOTH_REFERENCE = 12,
    TOOL_SKULL = 13,
    TOOL_JAW_TRIM = 14,
    TOOL_JAW_SIMPLIFY = 15,
    TOOL_ALIGNMENT = 16,
    TOOL_COLLISION = 17,
    TOOL_MESH_DOCTOR = 18,
};
constexpr int kLastTool = TOOL_MESH_DOCTOR;

// The page class of each tool (3 has none).
const char* ToolPageClassName(int tool);

// Left tool bar buttons.
constexpr int kToolBoxButton = 1346;
constexpr int kToothReferenceViewButton = 1349;  // the view bar's tooth-reference button

// Template id of a page's dialog -> left tool bar button (ToolButtonMap).
const std::map<int, int>& ToolButtonTable();
// The button that shows the page of that template as the active tool: the
// table's, else the tool box button for the pages of the tool box, else 0
// (no highlight; also for template 0, no page).
int ToolBarHighlight(int templateId);

// Page class name -> the tool whose opener continues the wizard when a
// finished page names that class as its next page (WizardOpenerMap).
const std::map<std::string, int>& WizardOpenerTable();

// The server folder for the case folders: the setting with one '/' appended
// when it does not end in one. An empty setting gives an empty path, never
// the root of the file system.
std::string ServerPathWithSeparator(const std::string& setting);

// The first XML file of a folder (by name, case-insensitive ".xml"), that is
// not hidden and not a folder; false (and `path` unchanged) when there is none.
bool FindFirstXmlFile(const std::string& folder, std::string& path);
