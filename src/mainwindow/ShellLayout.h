#pragma once
// The main window's layout arithmetic, kept apart from any window so that it
// runs without a display: the title strip and the 3D view's place, the
// caption and developer buttons, the caption bar's slide, the view bar over
// the active view, the drag out of full screen and the rules of a new size.
//
// Rectangles are in the main window's client coordinates (the bars and
// panels are child windows of the main window); right and bottom are
// exclusive, so Width() == right - left.
#include <string>

struct ShellPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const ShellPoint& o) const { return x == o.x && y == o.y; }
};

struct ShellRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static ShellRect FromSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(ShellPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    ShellPoint TopLeft() const { return {left, top}; }
    bool operator==(const ShellRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Sizes of the title strip's pictures: the left part (bitmap 560) and the
// fill stretched over the rest (bitmap 273).
constexpr int kTitleLeftWidth = 132;
constexpr int kTitleHeight = 30;
constexpr int kTitleFillWidth = 4;
constexpr int kTitleFillHeight = 62;
// The case title is drawn this far from either side of the client area.
constexpr int kTitleTextMargin = 380;
// A double click this far below the client top toggles full screen.
constexpr int kTitleDoubleClickBand = 40;
constexpr int kDefaultTreePanelWidth = 220;
// The smallest window the user can size to.
constexpr int kMinTrackWidth = 800;
constexpr int kMinTrackHeight = 600;
// A size the window passes through while it is made; it lays out nothing.
constexpr int kTransientWidth = 786;
constexpr int kTransientHeight = 586;
// Where the window goes when it leaves full screen by its button (screen).
constexpr ShellRect kDefaultRestoreRect{100, 0, 1024, 650};

// Edge of the left tool bar's square buttons for a work area of that height:
// 48 when the height less 230 is below 448, else 64.
int ToolButtonSize(int workAreaHeight);

struct FrameLayout
{
    ShellRect title;          // full client width, the title strip's height
    ShellRect view;           // the 3D view's place
    ShellRect titleText;      // where the case title is drawn
    ShellPoint debugButton;   // top left of button 1124 "Debug"
    ShellPoint auxButton;     // top left of button 1353 "辅助"
};

// The frame's rectangles for a client rectangle: the view spans from the
// title strip down to the bottom, and from the left edge to the tree panel
// when that is shown, else to the right edge.
FrameLayout RecalcFrameLayout(const ShellRect& client, int titleHeight, bool treeShown, int treeWidth);

struct CaptionButtonRects
{
    ShellRect close;     // 1001
    ShellRect maximize;  // 1002
    ShellRect minimize;  // 1007
    ShellRect hover;     // 1008, over which the caption bar slides open
};
CaptionButtonRects PlaceCaptionButtonRects(const ShellRect& client);

// The width the caption bar is given at its right end, left of button 1008.
constexpr int kCaptionBarRightGap = 149;
// Where the caption bar stands with slide offset s: it grows leftwards from
// the left edge of button 1008.
ShellRect CaptionBarRect(const ShellRect& client, int slideOffset, int buttonHeight);
// Whether the 10 ms timer moves the caption bar one step: when it is to
// expand and is narrower than all its buttons, or to collapse and is open.
bool CaptionBarNeedsStep(bool expand, int slideOffset, int buttonCount, int buttonWidth);

// The view bar centred along the top edge of the active view, the
// view-direction panel below it.
struct ViewBarPlacement
{
    ShellPoint bar;
    ShellPoint panel;
};
// viewTopLeft: the 3D view's place; activeOrigin, activeWidth, activeHeight:
// the active view inside the 3D view (origin from the bottom left, as the
// view manager counts); totalHeight: the height of all views.
ViewBarPlacement PlaceViewBarOverActiveView(ShellPoint viewTopLeft, ShellPoint activeOrigin, int activeWidth,
                                            int activeHeight, int totalHeight, int barWidth, int barHeight);
// After the split-view command, on the 3D view's rectangle: over the whole
// view after returning to a single view, over the top-left quarter after
// splitting into four.
ViewBarPlacement PlaceViewBarAfterSplit(const ShellRect& view, bool fourViews);

// Whether a press in the title strip drags the window, and whether a double
// click there toggles full screen (a band 40 pixels high).
bool IsTitleDragPoint(const FrameLayout& layout, ShellPoint p);
bool IsTitleDoubleClickPoint(const FrameLayout& layout, ShellPoint p);

// Dragging the window out of full screen shrinks it once to the minimum
// tracking size under the cursor: the dragged rectangle (screen), the
// cursor's x and the width of the work area of the window's monitor.
ShellRect ShrinkDraggedRect(const ShellRect& dragged, int cursorX, int workAreaWidth);

// What a new client size does (OnSize). Before initialisation nothing. A
// size of 0 x 0 or exactly 786 x 586 stops relayout until the next move or
// size. Otherwise the window is laid out again and repainted; the window
// rectangle becomes the restore rectangle unless the window is maximized,
// minimized or in full screen.
struct SizeDecision
{
    bool layoutReady = false;   // the flag's new value
    bool relayout = false;
    bool keepRestoreRect = false;
    bool invalidate = false;
};
SizeDecision DecideOnSize(bool initialised, bool layoutReady, int cx, int cy, bool maximizedMinimizedOrFullScreen);

// The case title as drawn: every "&" becomes the full-width "＆".
std::string FullWidthAmpersands(const std::string& title);

// Edges of the window a press at a client point sizes, as bits (left 1,
// top 2, right 4, bottom 8); none in full screen, where the window cannot
// be sized by its borders.
enum SizingEdge : int
{
    EDGE_LEFT = 1,
    EDGE_TOP = 2,
    EDGE_RIGHT = 4,
    EDGE_BOTTOM = 8,
};
constexpr int kSizingBorder = 5;
int SizingEdgesAt(const ShellRect& client, ShellPoint p, bool fullScreen);
