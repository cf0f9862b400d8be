#pragma once
// The left tool bar and its tool box without a display: the buttons, which
// tool each opens, the column's layout (all tool buttons, or a scrolling
// window of them between an up and a down button), the active tool's
// picture, which buttons the case enables, and when the tool box pops out.
// CLeftToolBar and CToolBox show what this decides.
#include <map>
#include <vector>

#include <QPoint>
#include <QRect>

#include "ToolPageTable.h"
#include "ZtMetroBarLayout.h"
#include "ZtWinTypes.h"

class ZtModel;

namespace lefttoolbar {

constexpr UINT IDD = 487;
constexpr UINT BOX_IDD = 713;
constexpr int kBoxButtonSize = 48;

constexpr UINT ID_SCROLL_UP = kScrollUpButton;
constexpr UINT ID_TOOLBOX = kToolBoxButton;
constexpr UINT ID_REFERENCE = 1344;
constexpr UINT ID_CUT = 1159;
constexpr UINT ID_BITE = 1157;
constexpr UINT ID_AXIS = 1265;
constexpr UINT ID_ROOT = 1025;
constexpr UINT ID_GUM = 1022;
constexpr UINT ID_COLLISION = 109;
constexpr UINT ID_REPAIR = 1163;
constexpr UINT ID_SCROLL_DOWN = kScrollDownButton;

// One button of the column, in both skins; tool -1 opens no page. The
// buttons that open pages are the page table's (ToolBarButtons).
struct ToolButton
{
    UINT id;
    const char* tip64;
    const char* tip48;
    UINT image64, active64;  // active 0: the button has no active picture
    UINT image48, active48;
    int tool;
};
// Index 0 (scroll up) to the last (scroll down), from the page table as it
// stands (a page plugged in beside the program's has its button too).
std::vector<ToolButton> Buttons();

struct BoxButton
{
    UINT id;
    const char* tip;
    UINT image;
    int tool;
};
// Left to right, from the page table as it stands.
std::vector<BoxButton> BoxButtons();

// The tool a button of the column or the box opens; -1 for none.
int ToolOfButton(UINT id);

// The skin: 64-pixel pictures for 64-pixel buttons, 48-pixel ones otherwise.
void AddColumnButtons(ZtMetroBarLayout& layout);
void AddBoxButtons(ZtMetroBarLayout& layout);

// What the tool buttons' enabling depends on.
struct CaseCounts
{
    int jaws = 0;        // not deleted, with a mesh
    int upperTeeth = 0;  // not deleted
    int lowerTeeth = 0;
    bool referencesComplete = false;
};
CaseCounts CountCase(const ZtModel& model, bool referencesComplete);

// Where the bar goes: its top-left corner and its length along the column.
struct Placement
{
    int x = 0;
    int y = 0;
    int length = 0;
    bool operator==(const Placement&) const = default;
};

// The column's scroll window and active tool over the bar's layout (whose
// buttons AddColumnButtons made).
class ColumnState
{
public:
    explicit ColumnState(ZtMetroBarLayout& layout);

    int First() const { return m_first; }
    int Last() const { return m_last; }
    // Index of the active tool's button, -1 for none.
    int Active() const { return m_active; }
    // Slots of the column in a main window of that height, the scroll buttons included.
    int VisibleSlots(int mainHeight) const;
    bool IsScrolling() const;

    // main: the main window's rectangle (the bar's parent); page open: the
    // main window has a page.
    Placement RecalcLayout(const QRect& main, bool pageOpen);
    Placement FullLayout(const QRect& main);
    Placement ScrollLayout(const QRect& main, bool pageOpen);
    Placement ScrollDown(const QRect& main, bool pageOpen);
    Placement ScrollUp(const QRect& main, bool pageOpen);

    // The button shown as the active tool (0: none): pictures, scroll
    // buttons, and the active button scrolled into view.
    void SetActiveTool(UINT id, int mainHeight);
    void UpdateButtonStates(const CaseCounts& counts);

private:
    void HideAndPlace(int visibleSlots);
    void EnableScrollButtons();
    int ToolButtonCount() const { return m_layout.Count() - 2; }

    ZtMetroBarLayout& m_layout;
    std::map<UINT, UINT> m_normalImages;
    std::map<UINT, UINT> m_activeImages;
    int m_first = 1;
    int m_last = 0;
    int m_active = -1;
};

// What a mouse move over the bar does to the tool box.
enum class BoxAction
{
    None,
    Show,
    Hide,
};
// underId: the control under the pointer (0 for none); usable: that button
// is shown and enabled; boxShown: the box is visible now.
BoxAction ToolBoxOnMouseMove(UINT underId, bool usable, int active, bool boxShown);
// Where the box pops out beside the tool box button (rectangles in one
// coordinate system): at its right edge, centred on it.
QRect ToolBoxRect(const QRect& toolBoxButton, int boxButtonCount);

}  // namespace lefttoolbar
