/*
 * Builds the left bar's button lists from the page table, adding its own scroll-up, tool-box and
 * scroll-down buttons, and adds them to a ZtMetroBarLayout in the skin that matches its button
 * height. With the column built by AddColumnButtons, layout index 0 is scroll up, Count()-1 is
 * scroll down, and the tool buttons sit at 1..Count()-2. ColumnState works on those indices:
 * RecalcLayout chooses FullLayout or ScrollLayout from VisibleSlots, ScrollUp and ScrollDown move
 * the window, and SetActiveTool swaps pictures and brings the active button into view. CountCase
 * feeds UpdateButtonStates.
 */
#include "LeftToolBarRules.h"

#include <algorithm>

#include "BarImages.h"
#include "ToolPageTable.h"
#include "ZtModel.h"

namespace lefttoolbar {

// The buttons that open pages come from the page table, in their slots; the
// scroll buttons and the tool box button are the bar's own.
std::vector<ToolButton> Buttons()
{
    std::vector<ToolButton> b;
    // Pushed first so that scroll up lands at layout index 0, which IsScrolling and HideAndPlace
    // rely on.
    b.push_back({ID_SCROLL_UP, "向上滚动", "向上滚动", IDB_SCROLL_UP_64, 0, IDB_SCROLL_UP_48, 0, -1});
    b.push_back({ID_TOOLBOX, "工具箱", "工具箱", IDB_TOOLBOX_64, IDB_TOOLBOX_64_ACTIVE, IDB_TOOLBOX_48,
                 IDB_TOOLBOX_48_ACTIVE, -1});
    for (const ToolPageRow* row : ToolBarButtons(ToolBar::LeftBar))
    {
        const ToolBarButton& t = row->button;
        // A null 48-pixel tip falls back to the 64-pixel one.
        b.push_back({t.id, t.tip, t.tip48 ? t.tip48 : t.tip, t.image64, t.active64, t.image48, t.active48,
                     row->tool});
    }
    // Pushed last so that scroll down is at index Count()-1.
    b.push_back({ID_SCROLL_DOWN, "向下滚动", "向下滚动", IDB_SCROLL_DOWN_64, 0, IDB_SCROLL_DOWN_48, 0, -1});
    return b;
}

std::vector<BoxButton> BoxButtons()
{
    std::vector<BoxButton> b;
    for (const ToolPageRow* row : ToolBarButtons(ToolBar::ToolBox))
        b.push_back({row->button.id, row->button.tip, row->button.image64, row->tool});
    return b;
}

int ToolOfButton(UINT id)
{
    const ToolPageRow* row = FindToolPageByButton(id);
    return row ? row->tool : -1;
}

namespace {
// Only an exact 64-pixel height picks the 64 skin; any other height gets the 48-pixel pictures.
bool Skin64(const ZtMetroBarLayout& layout) { return layout.ButtonHeight() == 64; }
}  // namespace

void AddColumnButtons(ZtMetroBarLayout& layout)
{
    const bool big = Skin64(layout);
    for (const ToolButton& b : Buttons())
        layout.AddButton(b.id, big ? b.image64 : b.image48, big ? b.tip64 : b.tip48, ZtMetroBarLayout::STYLE_PUSH);
}

void AddBoxButtons(ZtMetroBarLayout& layout)
{
    for (const BoxButton& b : BoxButtons()) layout.AddButton(b.id, b.image, b.tip, ZtMetroBarLayout::STYLE_PUSH);
}

CaseCounts CountCase(const ZtModel& model, bool referencesComplete)
{
    CaseCounts c;
    for (ZtJaw* jaw : model.GetJaws())
        if (!jaw->IsDeleted() && !jaw->IsEmpty()) ++c.jaws;
    for (ZtTooth* tooth : model.GetTeeth())
        if (!tooth->IsDeleted()) ++(tooth->IsUp() ? c.upperTeeth : c.lowerTeeth);
    c.referencesComplete = referencesComplete;
    return c;
}

// ---------------------------------------------------------------- the column

ColumnState::ColumnState(ZtMetroBarLayout& layout) : m_layout(layout)
{
    const bool big = Skin64(layout);
    for (const ToolButton& b : Buttons())
    {
        const UINT active = big ? b.active64 : b.active48;
        // Buttons without an active picture, such as the scroll buttons, stay out of both maps, so
        // SetActiveTool never changes their image.
        if (!active) continue;
        m_normalImages[b.id] = big ? b.image64 : b.image48;
        m_activeImages[b.id] = active;
    }
    m_first = 1;
    m_last = ToolButtonCount();
}

int ColumnState::VisibleSlots(int mainHeight) const
{
    const int h = m_layout.ButtonHeight();
    // For example, 64-pixel buttons in a 870-pixel main window give (870-230)/64 = 10 slots;
    // 48-pixel buttons in 560 give (560-80)/48 = 10.
    const int v = h == 64 ? (mainHeight - 230) / h : (mainHeight - 80) / h;
    // At least one tool button between the scroll buttons.
    return std::max(v, 3);
}

// FullLayout hides index 0, so a shown scroll-up button means the scrolling layout is in effect.
bool ColumnState::IsScrolling() const { return m_layout.IsShown(0); }

Placement ColumnState::RecalcLayout(const QRect& main, bool pageOpen)
{
    if (VisibleSlots(main.height()) < ToolButtonCount()) return ScrollLayout(main, pageOpen);
    return FullLayout(main);
}

Placement ColumnState::FullLayout(const QRect& main)
{
    const int n = ToolButtonCount();
    const int h = m_layout.ButtonHeight();
    m_first = 1;
    m_last = n;
    m_layout.Hide(0);
    m_layout.Hide(n + 1);
    for (int i = 1; i <= n; ++i) m_layout.PlaceOnOffset(i, (i - 1) * h);
    // The column is centred with a third of the leftover height above it: top 0, height 900, h 64,
    // n 12 gives y = (900-768)/3 = 44.
    return {main.left() + 6, main.top() + (main.height() - h * n) / 3, h * n};
}

Placement ColumnState::ScrollLayout(const QRect& main, bool pageOpen)
{
    const int v = VisibleSlots(main.height());
    const int count = m_layout.Count();
    const Placement placed{main.left() + 6, main.top() + 96, m_layout.ButtonHeight() * v};
    // The v slots include both scroll buttons, so the window holds v-2 tool buttons: v 10 and
    // m_first 1 give m_last 8.
    m_last = m_first + v - 3;
    if (m_active > -1 && pageOpen)
    {
        // With an open page, the window starts at the active button unless that would run past the
        // last tool. For example, with count 14 and v 10, active 5 gives first 5 and last 12, and
        // active 7 gives c = 2, so first 5 and last 12.
        if (m_active + v <= count + 1)
        {
            m_first = m_active;
            m_last = m_active + v - 3;
        }
        else
        {
            const int c = m_active + v - count - 1;
            m_first = m_active - c;
            m_last = count - 2;
        }
    }
    else
    {
        m_active = -1;
        // Slides the window up until it ends at the last tool index, count-2.
        while (m_last > count - 2)
        {
            --m_last;
            --m_first;
        }
        // Scroll buttons are re-enabled only here; while a page is open they keep what
        // SetActiveTool set.
        EnableScrollButtons();
    }
    HideAndPlace(v);
    return placed;
}

Placement ColumnState::ScrollDown(const QRect& main, bool pageOpen)
{
    m_first = m_first + 1;
    // ScrollLayout recomputes m_last from m_first and pulls the window back. With count 14, v 10,
    // first 5 and last 12, a scroll down gives first 6, then last 13, then first 5 and last 12
    // again.
    m_last = std::min(m_last + 1, m_layout.Count() - 2);
    return ScrollLayout(main, pageOpen);
}

Placement ColumnState::ScrollUp(const QRect& main, bool pageOpen)
{
    // m_first never goes below the first tool index; ScrollLayout derives m_last from it.
    m_first = std::max(m_first - 1, 1);
    m_last = m_last - 1;
    return ScrollLayout(main, pageOpen);
}

void ColumnState::EnableScrollButtons()
{
    m_layout.SetEnabled(ID_SCROLL_UP, m_first > 1);
    m_layout.SetEnabled(ID_SCROLL_DOWN, m_last < m_layout.Count() - 2);
}

void ColumnState::HideAndPlace(int visibleSlots)
{
    const int count = m_layout.Count();
    const int h = m_layout.ButtonHeight();
    for (int i = 1; i < m_first; ++i) m_layout.Hide(i);
    for (int i = m_last + 1; i <= count - 2; ++i) m_layout.Hide(i);
    m_layout.PlaceOnOffset(0, 0);
    // Scroll down sits in the bottom slot, v-1, and tool j sits in slot j-m_first+1 below scroll
    // up.
    m_layout.PlaceOnOffset(count - 1, (visibleSlots - 1) * h);
    for (int j = m_first; j <= m_last; ++j) m_layout.PlaceOnOffset(j, (j - m_first + 1) * h);
}

void ColumnState::SetActiveTool(UINT id, int mainHeight)
{
    // Every button with an active picture is reset to its normal one before the new active button
    // gets its active picture.
    for (const auto& [button, image] : m_normalImages) m_layout.SetImage(button, image);
    if (const auto it = m_activeImages.find(id); it != m_activeImages.end()) m_layout.SetImage(id, it->second);
    m_active = id ? m_layout.FindIndexByID(id) : -1;
    if (m_active < 0)
    {
        EnableScrollButtons();
    }
    else
    {
        // While a tool is active, both scroll buttons are disabled.
        m_layout.SetEnabled(ID_SCROLL_UP, false);
        m_layout.SetEnabled(ID_SCROLL_DOWN, false);
    }
    // The active tool's button scrolled into the window when it is outside it.
    if (m_active < 0 || !IsScrolling() || m_layout.IsShown(m_active)) return;
    const int v = VisibleSlots(mainHeight);
    if (m_active < m_first)
    {
        m_first = m_active;
        m_last = m_first + v - 3;
    }
    else
    {
        // The window ends at the active button. For example, v 10 and active 11 give last 11 and
        // first 4.
        m_last = m_active;
        m_first = m_last - v + 3;
    }
    HideAndPlace(v);
}

void ColumnState::UpdateButtonStates(const CaseCounts& c)
{
    const bool jaws = c.jaws > 0;
    // The reference-dependent tools also need at least one jaw.
    const bool refs = c.referencesComplete && jaws;
    m_layout.SetEnabled(ID_REFERENCE, jaws);
    m_layout.SetEnabled(ID_TOOLBOX, jaws);
    for (UINT id : {ID_AXIS, ID_CUT, ID_ROOT, ID_GUM}) m_layout.SetEnabled(id, refs);
    // Bite needs complete references and at least one tooth in each jaw; the jaw count is not
    // checked here.
    m_layout.SetEnabled(ID_BITE, c.referencesComplete && c.upperTeeth > 0 && c.lowerTeeth > 0);
    // Collision and gap repair works on the teeth of a case: without a jaw there is none.
    m_layout.SetEnabled(ID_COLLISION, jaws);
    // Adjacent-surface repair: its opener tells why without cut or numbered teeth.
    m_layout.SetEnabled(ID_REPAIR, jaws);
}

// ---------------------------------------------------------------- the tool box

BoxAction ToolBoxOnMouseMove(UINT underId, bool usable, int active, bool boxShown)
{
    // The box opens only over a usable tool-box button with no active tool; any other move,
    // including over that button while a tool is active, hides a shown box.
    if (underId == ID_TOOLBOX && usable && active < 0) return boxShown ? BoxAction::None : BoxAction::Show;
    return boxShown ? BoxAction::Hide : BoxAction::None;
}

QRect ToolBoxRect(const QRect& toolBoxButton, int boxButtonCount)
{
    // Vertically centred on the button: top 100 and height 64 give y = 100+(64-48)/2 = 108.
    // QRect::right() is the last pixel column, so x starts just past the button.
    const int y = toolBoxButton.top() + (toolBoxButton.height() - kBoxButtonSize) / 2;
    return QRect(toolBoxButton.right() + 1, y, kBoxButtonSize * boxButtonCount, kBoxButtonSize);
}

}  // namespace lefttoolbar
