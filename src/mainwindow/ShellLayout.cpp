/*
 * Computes the main window's geometry as plain integer arithmetic on rectangles, so the window
 * code only applies the results. RecalcFrameLayout yields the title strip and view places that the
 * title hit tests read; CaptionBarRect and CaptionBarNeedsStep drive the caption bar's slide;
 * DecideOnSize tells the caller whether to lay out, repaint and keep a restore rectangle.
 */
#include "ShellLayout.h"

// The switch is at a work-area height of 678: 677 gives 48, and 678 gives 64.
int ToolButtonSize(int workAreaHeight) { return workAreaHeight - 230 < 448 ? 48 : 64; }

FrameLayout RecalcFrameLayout(const ShellRect& client, int titleHeight, bool treeShown, int treeWidth)
{
    FrameLayout f;
    const int titleBottom = client.top + titleHeight;
    f.title = {client.left, client.top, client.right, titleBottom};
    f.view = {client.left, titleBottom, treeShown ? client.right - treeWidth : client.right, client.bottom};
    f.titleText = {client.left + kTitleTextMargin, client.top, client.right - kTitleTextMargin, titleBottom};
    f.debugButton = {f.title.left + 200, f.title.top};
    f.auxButton = {f.title.left + 250, f.title.top};
    return f;
}

// The buttons abut leftwards from the right edge r, all 30 high: close r-45..r, maximize
// r-75..r-45, minimize r-105..r-75, hover r-150..r-105.
CaptionButtonRects PlaceCaptionButtonRects(const ShellRect& client)
{
    const int r = client.right;
    const int t = client.top;
    CaptionButtonRects b;
    b.close = ShellRect::FromSize(r - 45, t, 45, 30);
    b.maximize = ShellRect::FromSize(r - 75, t, 30, 30);
    b.minimize = ShellRect::FromSize(r - 105, t, 30, 30);
    b.hover = ShellRect::FromSize(r - 150, t, 45, 30);
    return b;
}

ShellRect CaptionBarRect(const ShellRect& client, int slideOffset, int buttonHeight)
{
    // Offset 0 gives a zero-width rectangle; offset 120 spans right-269 to right-149.
    return ShellRect::FromSize(client.right - slideOffset - kCaptionBarRightGap, client.top, slideOffset, buttonHeight);
}

bool CaptionBarNeedsStep(bool expand, int slideOffset, int buttonCount, int buttonWidth)
{
    return expand ? slideOffset < buttonCount * buttonWidth : slideOffset > 0;
}

ViewBarPlacement PlaceViewBarOverActiveView(ShellPoint viewTopLeft, ShellPoint activeOrigin, int activeWidth,
                                            int activeHeight, int totalHeight, int barWidth, int barHeight)
{
    ViewBarPlacement p;
    p.bar.x = viewTopLeft.x + activeOrigin.x + (activeWidth - barWidth) / 2;
    // Flips the bottom-origin y: a total of 600, an active height of 300 and an origin y of 0 put
    // the bar 302 below the view's top.
    p.bar.y = viewTopLeft.y + totalHeight - activeHeight - activeOrigin.y + 2;
    p.panel = {p.bar.x + 88, p.bar.y + barHeight};
    return p;
}

ViewBarPlacement PlaceViewBarAfterSplit(const ShellRect& view, bool fourViews)
{
    const int w = view.Width();
    // A width of 1000 centres on 500, or on 249 for the top-left quarter, where the bar lands at
    // left+84 and the panel at left+172.
    const int centre = fourViews ? (w / 2 - 1) / 2 : w / 2;
    return {{view.left + centre - 165, view.top}, {view.left + centre - 77, view.top + 42}};
}

bool IsTitleDragPoint(const FrameLayout& layout, ShellPoint p) { return layout.title.Contains(p); }

bool IsTitleDoubleClickPoint(const FrameLayout& layout, ShellPoint p)
{
    const ShellRect band{layout.title.left, layout.title.top, layout.title.right,
                         layout.title.top + kTitleDoubleClickBand};
    return band.Contains(p);
}

ShellRect ShrinkDraggedRect(const ShellRect& dragged, int cursorX, int workAreaWidth)
{
    const int w = kMinTrackWidth;
    const int h = kMinTrackHeight;
    const int c = cursorX;
    const int r = workAreaWidth - c;
    // On a 1920-wide work area: cursor 1000 gives left 600, centred; cursor 1500 leaves 420 on the
    // right, so left is 1120, flush right; cursor 300 gives 0.
    int left;
    if (c > w)
        left = r > w ? c - w / 2 : workAreaWidth - w;
    else if (r > w)
        left = 0;
    else
        left = c > w / 2 ? -(w / 2) : 0;
    return ShellRect::FromSize(left, dragged.top, w, h);
}

SizeDecision DecideOnSize(bool initialised, bool layoutReady, int cx, int cy, bool maximizedMinimizedOrFullScreen)
{
    SizeDecision d;
    d.layoutReady = layoutReady;
    if (!initialised) return d;
    if ((cx == 0 && cy == 0) || (cx == kTransientWidth && cy == kTransientHeight))
    {
        d.layoutReady = false;
        return d;
    }
    d.relayout = true;
    d.invalidate = true;
    // Uses the old flag, so the first real size after a transient one is laid out but does not
    // become the restore rectangle.
    d.keepRestoreRect = layoutReady && !maximizedMinimizedOrFullScreen;
    d.layoutReady = true;
    return d;
}

std::string FullWidthAmpersands(const std::string& title)
{
    std::string out;
    out.reserve(title.size());
    // Works byte by byte; '&' never occurs inside a UTF-8 multi-byte sequence, so other characters
    // pass through intact.
    for (char c : title)
    {
        if (c == '&')
            out += "\xEF\xBC\x86";  // U+FF06
        else
            out += c;
    }
    return out;
}

int SizingEdgesAt(const ShellRect& client, ShellPoint p, bool fullScreen)
{
    // A corner sets two bits: (left+2, top+2) gives EDGE_LEFT | EDGE_TOP = 3.
    if (fullScreen || !client.Contains(p)) return 0;
    int edges = 0;
    if (p.x < client.left + kSizingBorder) edges |= EDGE_LEFT;
    if (p.x >= client.right - kSizingBorder) edges |= EDGE_RIGHT;
    if (p.y < client.top + kSizingBorder) edges |= EDGE_TOP;
    if (p.y >= client.bottom - kSizingBorder) edges |= EDGE_BOTTOM;
    return edges;
}
