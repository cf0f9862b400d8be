// The main window's layout arithmetic.
#include <gtest/gtest.h>

#include "ShellLayout.h"

TEST(ShellLayout, ToolButtonSizeSwitchesAtAWorkAreaOf678)
{
    EXPECT_EQ(ToolButtonSize(677), 48);
    EXPECT_EQ(ToolButtonSize(678), 64);
    EXPECT_EQ(ToolButtonSize(400), 48);
    EXPECT_EQ(ToolButtonSize(1040), 64);
}

TEST(ShellLayout, FrameRectanglesFollowTheTreePanel)
{
    const ShellRect client{0, 0, 1280, 1000};
    const FrameLayout shown = RecalcFrameLayout(client, 30, true, 220);
    EXPECT_EQ(shown.title, (ShellRect{0, 0, 1280, 30}));
    EXPECT_EQ(shown.view, (ShellRect{0, 30, 1060, 1000}));
    EXPECT_EQ(shown.titleText, (ShellRect{380, 0, 900, 30}));
    EXPECT_EQ(shown.debugButton, (ShellPoint{200, 0}));
    EXPECT_EQ(shown.auxButton, (ShellPoint{250, 0}));
    const FrameLayout hidden = RecalcFrameLayout(client, 30, false, 220);
    EXPECT_EQ(hidden.view, (ShellRect{0, 30, 1280, 1000})) << "without the panel the view reaches the right edge";
}

TEST(ShellLayout, CaptionButtonsStandAtTheRightOfTheClientTop)
{
    const CaptionButtonRects r = PlaceCaptionButtonRects({0, 0, 1000, 700});
    EXPECT_EQ(r.close, ShellRect::FromSize(955, 0, 45, 30));
    EXPECT_EQ(r.maximize, ShellRect::FromSize(925, 0, 30, 30));
    EXPECT_EQ(r.minimize, ShellRect::FromSize(895, 0, 30, 30));
    EXPECT_EQ(r.hover, ShellRect::FromSize(850, 0, 45, 30));
    // The caption bar grows leftwards from the hover button's left edge.
    EXPECT_EQ(CaptionBarRect({0, 0, 1000, 700}, 96, 30), ShellRect::FromSize(755, 0, 96, 30));
    EXPECT_EQ(CaptionBarRect({0, 0, 1000, 700}, 96, 30).right, r.hover.left + 1);
}

TEST(ShellLayout, CaptionBarStepsUntilItHoldsAllItsButtons)
{
    EXPECT_TRUE(CaptionBarNeedsStep(true, 0, 4, 30));
    EXPECT_TRUE(CaptionBarNeedsStep(true, 105, 4, 30));
    EXPECT_FALSE(CaptionBarNeedsStep(true, 120, 4, 30));
    EXPECT_TRUE(CaptionBarNeedsStep(false, 15, 4, 30));
    EXPECT_FALSE(CaptionBarNeedsStep(false, 0, 4, 30));
    EXPECT_FALSE(CaptionBarNeedsStep(true, 0, 0, 30)) << "a bar without buttons never opens";
}

struct MovingCase
{
    int cursorX;
    int workWidth;
    int expectedLeft;
};

class ShrinkDragged : public ::testing::TestWithParam<MovingCase>
{
};

TEST_P(ShrinkDragged, GivesTheMinimumSizeUnderTheCursor)
{
    const MovingCase c = GetParam();
    const ShellRect dragged{0, 37, 1920, 1040};
    const ShellRect r = ShrinkDraggedRect(dragged, c.cursorX, c.workWidth);
    EXPECT_EQ(r.left, c.expectedLeft);
    EXPECT_EQ(r.top, 37) << "the top stays";
    EXPECT_EQ(r.Width(), 800);
    EXPECT_EQ(r.Height(), 600);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkDragged,
    ::testing::Values(MovingCase{1000, 1920, 600},   // c > w, room right: centred on the cursor
                      MovingCase{1500, 1920, 1120},  // c > w, little room right: flush with the right edge
                      MovingCase{300, 1920, 0},      // c <= w, room right: at the left edge
                      MovingCase{700, 1200, -400},   // c <= w, little room right, c > w / 2
                      MovingCase{300, 1000, 0}),     // c <= w, little room right, c <= w / 2
    [](const auto& info) { return "cursor" + std::to_string(info.param.cursorX) + "_w" + std::to_string(info.param.workWidth); });

TEST(ShellLayout, SizeRules)
{
    // Before initialisation nothing at all.
    SizeDecision d = DecideOnSize(false, true, 1000, 700, false);
    EXPECT_FALSE(d.relayout);
    EXPECT_TRUE(d.layoutReady);
    // 786 x 586 and 0 x 0 stop relayout without laying out or repainting.
    for (auto [w, h] : {std::pair{786, 586}, std::pair{0, 0}})
    {
        d = DecideOnSize(true, true, w, h, false);
        EXPECT_FALSE(d.layoutReady);
        EXPECT_FALSE(d.relayout);
        EXPECT_FALSE(d.invalidate);
    }
    // One pixel off is an ordinary size.
    d = DecideOnSize(true, true, 787, 586, false);
    EXPECT_TRUE(d.relayout);
    EXPECT_TRUE(d.keepRestoreRect);
    // After the transient size the next one lays out again but keeps no restore rectangle.
    d = DecideOnSize(true, false, 1000, 700, false);
    EXPECT_TRUE(d.layoutReady);
    EXPECT_TRUE(d.relayout);
    EXPECT_TRUE(d.invalidate);
    EXPECT_FALSE(d.keepRestoreRect);
    // Full screen (or maximized, minimized) keeps the restore rectangle as it was.
    d = DecideOnSize(true, true, 1920, 1040, true);
    EXPECT_TRUE(d.relayout);
    EXPECT_FALSE(d.keepRestoreRect);
}

TEST(ShellLayout, TitleBandDragsAndDoubleClicks)
{
    const FrameLayout f = RecalcFrameLayout({0, 0, 1280, 1000}, 30, false, 220);
    EXPECT_TRUE(IsTitleDragPoint(f, {500, 10}));
    EXPECT_TRUE(IsTitleDoubleClickPoint(f, {500, 10}));
    // 35 pixels down: below the strip but inside the 40-pixel band.
    EXPECT_FALSE(IsTitleDragPoint(f, {500, 35}));
    EXPECT_TRUE(IsTitleDoubleClickPoint(f, {500, 35}));
    EXPECT_FALSE(IsTitleDoubleClickPoint(f, {500, 40}));
}

TEST(ShellLayout, BordersSizeOnlyOutOfFullScreen)
{
    const ShellRect client{0, 0, 1000, 700};
    EXPECT_EQ(SizingEdgesAt(client, {1, 1}, false), EDGE_LEFT | EDGE_TOP);
    EXPECT_EQ(SizingEdgesAt(client, {998, 350}, false), EDGE_RIGHT);
    EXPECT_EQ(SizingEdgesAt(client, {500, 699}, false), EDGE_BOTTOM);
    EXPECT_EQ(SizingEdgesAt(client, {500, 350}, false), 0);
    EXPECT_EQ(SizingEdgesAt(client, {1, 1}, true), 0) << "full screen: the borders are client area";
}

TEST(ShellLayout, ViewBarCentredAlongTheBottomOfTheActiveView)
{
    // One view filling the 3D view at (0, 30), 1060 x 970.
    ViewBarPlacement p = PlaceViewBarOverActiveView({0, 30}, {0, 0}, 1060, 970, 970, 330, 42);
    EXPECT_EQ(p.bar, (ShellPoint{365, 32}));
    EXPECT_EQ(p.panel, (ShellPoint{453, 74}));
    // The top-left of four views (origin counted from the bottom left).
    p = PlaceViewBarOverActiveView({0, 30}, {0, 486}, 529, 484, 970, 330, 42);
    EXPECT_EQ(p.bar, (ShellPoint{99, 32}));
}

TEST(ShellLayout, ViewBarAfterSplitting)
{
    const ShellRect view{10, 30, 1010, 1000};  // width 1000
    ViewBarPlacement single = PlaceViewBarAfterSplit(view, false);
    EXPECT_EQ(single.bar, (ShellPoint{10 + 500 - 165, 30}));
    EXPECT_EQ(single.panel, (ShellPoint{10 + 500 - 77, 72}));
    ViewBarPlacement four = PlaceViewBarAfterSplit(view, true);
    EXPECT_EQ(four.bar, (ShellPoint{10 + 249 - 165, 30})) << "Q = 1000 / 2 - 1 = 499, Q / 2 = 249";
    EXPECT_EQ(four.panel, (ShellPoint{10 + 249 - 77, 72}));
}

TEST(ShellLayout, AmpersandsBecomeFullWidth)
{
    EXPECT_EQ(FullWidthAmpersands("张三 & 李四&"), "张三 ＆ 李四＆");
    EXPECT_EQ(FullWidthAmpersands("no ampersand"), "no ampersand");
    EXPECT_EQ(FullWidthAmpersands(FullWidthAmpersands("a&b")), "a＆b") << "drawing twice changes nothing more";
}
