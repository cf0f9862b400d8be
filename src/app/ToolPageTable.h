#pragma once
// The tool pages as data: one row per tool number, the only place where a
// page's facts are written. Everything else is looked up here:
//
//   - the page host: the page class of a tool (by name, ToolPageClass in the
//     main window), the selection types it gives the 3D view while the page
//     is open, the left-tool-bar button shown as the active tool
//     (ToolBarHighlight), the opener that continues the wizard after a page
//     (the opener of the next page's own tool);
//   - the tool openers (ToolOpeners.h): the steps and messages of each tool;
//   - the pages (src/Pages/ToolPageKit.h): title and help, the page that
//     follows in the wizard, how RevertAll takes back the page's work, which
//     keys the page keeps from the dialog manager;
//   - the bars: the button that opens the tool, in which bar, at which place,
//     with its tool tip and pictures (ToolBarButton below).
//
// Adding a page is one row here plus the page's own files (its class made
// with ZT_IMPLEMENT_DYNCREATE, which registers it by name).
//
// For the bars:
//   for (const ToolPageRow& row : GetToolPageTable())
//       if (row.button.bar == ToolBar::ToolBox) box.AddButton(row.button.id, row.button.image64, row.button.tip, 0);
//   ... and on a click: SendMessage(main window, WM_OPEN_TOOL_PAGE, FindToolPageByButton(id)->tool, 0).
// Rows of a bar come in tool order; ToolBarButtons(bar) gives them in the
// bar's own order (ToolBarButton::slot).
#include <cstdint>
#include <string>
#include <vector>

#include "ToolOpeners.h"
#include "ZtWinTypes.h"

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
    // A new tool takes the next number here, before the end.
    TOOL_END
};
constexpr int kLastTool = TOOL_END - 1;

// Left tool bar buttons that open no page.
constexpr UINT kToolBoxButton = 1346;
constexpr UINT kScrollUpButton = 1207;
constexpr UINT kScrollDownButton = 1208;
constexpr UINT kToothReferenceViewButton = 1349;  // the view bar's tooth-reference button

// How a page's RevertAll takes back what it changed.
enum class ZtRevertKind
{
    UndoOncePerRecord,  // the page's Undo once for every record on the stack
    UndoUntilEmpty,     // the page's Undo while the stack is not empty
    RestoreSavedJaws,   // the jaws get the geometry they had when the page opened
    Own,                // the page's own way
};

// What a page's PreTranslateMessage does with keys.
enum class ToolPageKeys
{
    Base,          // the page base's pre-translation only
    AllKeys,       // every key-down goes straight to its control (no default button, cancel or focus move)
    EnterEscape,   // Enter and Escape go straight to their control
    Accelerators,  // the page's accelerator table and its Ctrl-held flag
    PageSpecific,  // the page's own
};

enum class ToolBar
{
    None,     // no button opens the page
    LeftBar,  // the column along the main window's left edge
    ToolBox,  // the row that pops out of the left bar's tool box button
};

// The button that opens a tool. Pictures are image ids (four states side by
// side); the left bar has a 64-pixel and a 48-pixel skin, the tool box one
// size. 0: no picture (the active picture of a button without one is its
// normal picture).
struct ToolBarButton
{
    ToolBar bar = ToolBar::None;
    UINT id = 0;
    int slot = 0;                  // place in its bar: left bar index (0 is scroll up), tool box index
    const char* tip = nullptr;     // tool tip (64-pixel skin, and the tool box)
    const char* tip48 = nullptr;   // tool tip of the 48-pixel skin; nullptr: the same
    UINT image64 = 0, active64 = 0;
    UINT image48 = 0, active48 = 0;
};

// What the 3D view and the main window do differently while the page is
// open (flags).
enum ToolPageViewTraits : unsigned
{
    kViewPlain = 0,
    kDrawsInEveryView = 0x1,     // the page draws in every view region, during drags too
    kHidesToothReference = 0x2,  // the tooth-reference display is off and its view-bar button disabled
};

// A row names its fields (designated initialisers, in this order); a field
// left out is empty: no class, template, title, help, button or next page,
// the host's selection types kept, a plain view.
struct ToolPageRow
{
    int tool = -1;                         // ToolPageId
    const char* className = nullptr;       // page class; nullptr: the tool has no page
    UINT templateId = 0;                   // dialog template; 0: none
    UINT titleId = 0;                      // 0: the page loads no title
    const char* title = nullptr;
    UINT helpId = 0;                       // 0: the page loads no help
    const char* help = nullptr;
    ToolBarButton button{};                // the button that opens the page
    UINT activeButton = 0;                 // left tool bar button shown as the active tool while the page is open; 0 none
    const char* nextPage = nullptr;        // class of the next page in the wizard, nullptr for none
    ZtRevertKind revert = ZtRevertKind::Own;
    ToolPageKeys keys = ToolPageKeys::Base;
    ToolOpener opener{};                   // what WM_OPEN_TOOL_PAGE runs for the tool
    bool setsSelection = false;            // false: the host's selection types stay in force
    std::vector<std::uint64_t> selectionTypes{};
    bool singleSelection = false;          // multi-selection switched off too
    unsigned viewTraits = kViewPlain;      // ToolPageViewTraits
};

// The buttons of a row: in the tool box (one picture), or in the left bar
// (a 64- and a 48-pixel picture and their active pictures; tip48 nullptr:
// the same tip).
inline ToolBarButton ToolBoxButton(UINT id, int slot, const char* tip, UINT image)
{
    return {ToolBar::ToolBox, id, slot, tip, nullptr, image, 0, 0, 0};
}
inline ToolBarButton LeftBarButton(UINT id, int slot, const char* tip, const char* tip48, UINT image64, UINT active64,
                                   UINT image48, UINT active48)
{
    return {ToolBar::LeftBar, id, slot, tip, tip48, image64, active64, image48, active48};
}

// One row per tool number, in tool order (GetToolPageTable()[t].tool == t).
const std::vector<ToolPageRow>& GetToolPageTable();

// A page that is not one of the program's, plugged in beside them (a page a
// test builds on the kit, as the guide docs/adding-a-tool-page.md walks
// through): its row joins the table under the next tool number (the row's
// own `tool` is not read), so that a main window made afterwards shows its
// button and opens it like any page of the program. Gives that number; -1
// when the row names a class, template, button or string id that a row of
// the table has, or when the table takes no more rows. Rows stay where they
// are: what the lookups below gave keeps pointing at its row.
int AddToolPageRow(ToolPageRow row);
// nullptr when there is none.
const ToolPageRow* FindToolPage(int tool);
const ToolPageRow* FindToolPageByClass(const std::string& className);
const ToolPageRow* FindToolPageByTemplate(UINT templateId);  // 0 finds nothing
const ToolPageRow* FindToolPageByButton(UINT buttonId);      // a left-bar or tool-box button
// The rows with a button in that bar, in the bar's order.
std::vector<const ToolPageRow*> ToolBarButtons(ToolBar bar);

// The view traits of the page of that class (kViewPlain for a class not in the table).
unsigned ToolPageViewTraitsOf(const std::string& className);

// The page class of a tool (nullptr for 3 and numbers outside 0 to 18).
const char* ToolPageClassName(int tool);
// The left tool bar button that shows the page of that template as the
// active tool; 0 for none (also template 0, no page).
UINT ToolBarHighlight(UINT templateId);
// The tool whose opener continues the wizard when a finished page names that
// class as its next page: the opener of that page's own tool; -1 for none.
int WizardOpenerTool(const std::string& nextPageClass);
