// The 3D view's mouse handling: the order of the page callbacks, click
// selection, hover, the mouse modes, navigation and its invariants, the
// middle-button hold, the numeric popup and the gizmo menu.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "CDigitalEdit.h"
#include "CDimensionInputWnd.h"
#include "ViewPressFilter.h"
#include "ViewResources.h"
#include "ViewTestKit.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtSystemOption.h"

namespace {

// Compares two screen points one coordinate at a time, so that a failure reports whether x or y is
// off, and each may differ by up to tol.
void ExpectNear(const QPointF& a, const QPointF& b, double tol)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
}

}  // namespace

// ---- the order of the page's callbacks ----------------------------------------

TEST_F(ViewTest, LeftClickOnEmptySpaceDeselectsAndTellsThePage)
{
    // The page is attached before the click; NoPageNoCallbacks shows that without it only the tree
    // sync is logged.
    host.page = &page;
    upper->SetSelected(true);
    Click(QPoint(790, 590));
    // The selection runs between the page's press and release callbacks: the press reaches the
    // page first, then the empty pick is reported as a null selection and the tree is synced, and
    // only then does the release reach the page.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page LButtonDown", "page DoSelect null", "tree sync", "page LButtonUp"}));
    EXPECT_FALSE(upper->IsSelected());
    EXPECT_FALSE(view->IsClickWithoutMove());
}

TEST_F(ViewTest, ClickSelectsAndCtrlAddsWhenMultiSelectionIsAllowed)
{
    host.page = &page;
    // One point on each jaw: (2,2,5) lies on the upper jaw's surface at height 5 and (13,13,0) on
    // the lower jaw.
    const QPoint onUpper = Screen(ZtPoint(2, 2, 5)), onLower = Screen(ZtPoint(13, 13, 0));
    Click(onUpper);
    EXPECT_TRUE(upper->IsSelected());
    EXPECT_EQ(PageLog()[1], "page DoSelect 64");
    // Without multi-selection Ctrl does not add.
    Click(onLower, MK_CONTROL);
    EXPECT_FALSE(upper->IsSelected());
    EXPECT_TRUE(lower->IsSelected());
    // Until this point a Ctrl click replaced the selection; once multi-selection is allowed, the
    // same modifier adds to it.
    ZtRenderStatus::GetInstance().SetAllowMultiSel(true);
    view->OnLButtonDown(MK_LBUTTON | MK_CONTROL, onUpper);
    // The additive flag is 1 only between the Ctrl press and its release, which sets it back to 0.
    EXPECT_EQ(view->GetAdditiveSelection(), 1);
    view->OnLButtonUp(MK_CONTROL, onUpper);
    EXPECT_EQ(view->GetAdditiveSelection(), 0);
    EXPECT_TRUE(upper->IsSelected());
    EXPECT_TRUE(lower->IsSelected());
    // A Ctrl click on a selected object deselects it.
    Click(onLower, MK_CONTROL);
    // The Ctrl click toggles: lower was selected, so it is dropped while upper stays.
    EXPECT_FALSE(lower->IsSelected());
    EXPECT_TRUE(upper->IsSelected());
}

TEST_F(ViewTest, AFilterHoldingZeroSelectsNothingButTheReleaseStillReachesThePage)
{
    host.page = &page;
    // A select type of ZT_OBJ_NONE lets no pick through, so the click on the lower jaw selects
    // nothing.
    ZtRenderStatus::GetInstance().SetSelectType({ZT_OBJ_NONE});
    upper->SetSelected(true);
    Click(Screen(ZtPoint(13, 13, 0)));
    // With the filter empty no DoSelect and no tree sync are logged, yet the press and release
    // still reach the page, and the earlier selection is left as it was rather than cleared.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page LButtonDown", "page LButtonUp"}));
    EXPECT_TRUE(upper->IsSelected());
    EXPECT_FALSE(lower->IsSelected());
}

TEST_F(ViewTest, MovesReachThePageInModesNormalAndPageDragOnly)
{
    host.page = &page;
    const QPoint p(100, 100);
    // Each of the six modes gets the same left-drag move, and the log is cleared first so that
    // each mode is counted on its own.
    for (int mode : {MOUSE_NORMAL, MOUSE_ZOOM_AREA, MOUSE_PAGE_DRAG, MOUSE_PAN, MOUSE_ROTATE, MOUSE_ROTATE_POINT}) {
        log.clear();
        view->SetMouseMode(mode);
        view->OnMouseMove(MK_LBUTTON, p);
        // Exactly one forwarded move counts; for any other mode the count must be zero.
        const bool forwarded = std::count(log.begin(), log.end(), "page MouseMove") == 1;
        EXPECT_EQ(forwarded, mode == MOUSE_NORMAL || mode == MOUSE_PAGE_DRAG) << mode;
    }
}

TEST_F(ViewTest, DuringTheMoveCallbackTheLastCursorPointIsTheOldOne)
{
    host.page = &page;
    // Two moves in a row; the page records the last cursor point at each of its move callbacks.
    view->OnMouseMove(0, QPoint(10, 20));
    view->OnMouseMove(0, QPoint(30, 40));
    ASSERT_EQ(page.lastCursorAtMove.size(), 2u);
    // At the second callback the status still holds the first point (10,20), and only after the
    // callback does it become (30,40), so a page can compare the old and new positions.
    EXPECT_EQ(page.lastCursorAtMove[1], QPoint(10, 20));
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetLastCursorPoint(), QPoint(30, 40));
}

TEST_F(ViewTest, HoverGoesToThePageOnlyForVertexOrEdgePicking)
{
    host.page = &page;
    // The precision set here is a starting value; the expected comment below shows the view
    // working with 10 pixels at the fit scale.
    ZtSystemOption::GetInstance().SetHitPrecision(5);
    const QPoint onVertex = Screen(ZtPoint(2, 3, 5));
    const QPoint onSurface = Screen(ZtPoint(2.25, 3.7, 5));  // no vertex in reach
    const QPoint empty(795, 595);
    // Keeps only the Highlight entries, matched by prefix, from the whole log.
    auto highlights = [&] {
        std::vector<std::string> out;
        for (const auto& s : log)
            if (s.rfind("page Highlight", 0) == 0) out.push_back(s);
        return out;
    };
    // With jaws as the select type, hovering a vertex tells the page nothing.
    ZtRenderStatus::GetInstance().SetSelectType({ZT_OBJ_JAW});
    view->OnMouseMove(0, onVertex);
    EXPECT_TRUE(highlights().empty());
    ZtRenderStatus::GetInstance().SetSelectType({ZT_OBJ_VERTEX});
    // Vertex, surface away from any vertex, then empty space; the three moves yield only two
    // entries, so one of the two moves off the vertex reports nothing.
    for (const QPoint& p : {onVertex, onSurface, empty}) view->OnMouseMove(0, p);
    // The hit precision follows the scale: 10 pixels at the fit scale.
    EXPECT_EQ(highlights(), (std::vector<std::string>{"page Highlight 8", "page Highlight null"}));
    // Not while a button other than the left is held, nor outside mode 0.
    log.clear();
    // A hover with the right button held gives no highlight, and neither does a plain hover in
    // page-drag mode.
    view->OnMouseMove(MK_RBUTTON, onVertex);
    view->SetMouseMode(MOUSE_PAGE_DRAG);
    view->OnMouseMove(0, onVertex);
    EXPECT_TRUE(highlights().empty());
}

TEST_F(ViewTest, PageDragEndsOnReleaseWithoutSelection)
{
    host.page = &page;
    // The page switches to page-drag mode after its press, which is why the mode is set here
    // between the press and the move.
    view->OnLButtonDown(MK_LBUTTON, QPoint(100, 100));
    view->SetMouseMode(MOUSE_PAGE_DRAG);
    view->OnMouseMove(MK_LBUTTON, QPoint(120, 100));
    view->OnLButtonUp(0, QPoint(120, 100));
    EXPECT_EQ(view->GetMouseMode(), MOUSE_NORMAL);
    EXPECT_EQ(view->GetPrevMouseMode(), MOUSE_NORMAL);
    // The release ends the drag, and both the mode and the saved previous mode are back to normal;
    // no DoSelect appears, so the drag's release selects nothing.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page LButtonDown", "page MouseMove", "page LButtonUp"}));
}

TEST_F(ViewTest, MiddleButtonAndRightPressNeverReachThePage)
{
    host.page = &page;
    // The middle press and release and the right press are all kept from the page.
    view->OnMButtonDown(0, QPoint(5, 5));
    view->OnMButtonUp(0, QPoint(5, 5));
    view->OnRButtonDown(0, QPoint(5, 5));
    EXPECT_TRUE(PageLog().empty());
    // Only the right release is passed on.
    view->OnRButtonUp(0, QPoint(5, 5));
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page RButtonUp"}));
}

TEST_F(ViewTest, ReleasesWithoutTheirPressAreNotPassedOn)
{
    host.page = &page;
    // Releases with no matching press before them are all dropped.
    view->OnLButtonUp(0, QPoint(5, 5));
    view->OnRButtonUp(0, QPoint(5, 5));
    view->OnMButtonUp(0, QPoint(5, 5));
    EXPECT_TRUE(PageLog().empty());
    // The release after a double click belongs to it.
    view->OnLButtonDown(MK_LBUTTON, QPoint(5, 5));
    // This press and release pair goes first, so that the double click below has a preceding
    // press; the log is then cleared to look only at the double click.
    view->OnLButtonUp(0, QPoint(5, 5));
    log.clear();
    // A double click takes the place of the press: the page gets LButtonDblClk followed by the
    // same selection steps, and the following release is passed on.
    view->OnLButtonDblClk(MK_LBUTTON, QPoint(5, 5));
    view->OnLButtonUp(0, QPoint(5, 5));
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page LButtonDblClk", "page DoSelect null", "tree sync", "page LButtonUp"}));
}

TEST_F(ViewTest, NoPageNoCallbacks)
{
    // host.page stays unset here, so every page callback is skipped.
    Click(Screen(ZtPoint(2, 2, 5)));
    view->OnMouseMove(0, QPoint(3, 3));
    view->OnDimensionValue(4.0);
    // Only the tree sync is logged, yet the click still selects the upper jaw, so the selection
    // itself does not depend on a page.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"tree sync"}));
    EXPECT_TRUE(upper->IsSelected());
}

// ---- zoom to an area ------------------------------------------------------------

TEST_F(ViewTest, ZoomAreaDragZoomsOntoTheRectangle)
{
    host.page = &page;
    view->ToggleZoomAreaMode();
    ASSERT_EQ(view->GetMouseMode(), MOUSE_ZOOM_AREA);
    // The scale before the zoom, to compare against after.
    const double s = Active()->GetXForm().GetScale();
    // A rectangle a quarter of the width wide around a model point.
    const QPoint c = Screen(ZtPoint(9, 4, 0));
    const ZtPoint target = Active()->ScreenToModel(QPointF(c), 0.0);
    // The dragged rectangle is 200 by 100 pixels around c; with the 800 by 600 view that
    // ConfineCursor shows, 800/200 = 4 and 600/100 = 6, and the smaller ratio 4 is the expected
    // zoom factor.
    view->OnLButtonDown(MK_LBUTTON, c - QPoint(100, 50));
    view->OnMouseMove(MK_LBUTTON, c + QPoint(100, 50));
    view->OnLButtonUp(0, c + QPoint(100, 50));
    // The scale grows by exactly 4, and the model point that was under the rectangle's centre
    // moves to the view centre (400,300).
    EXPECT_NEAR(Active()->GetXForm().GetScale(), s * 4, 1e-9);
    ExpectNear(Active()->ModelToScreen(target), QPointF(400, 300), 1e-6);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_NORMAL);
    EXPECT_FALSE(ZtRenderStatus::GetInstance().IsZoomAreaActive());
    // The zoom ends by notifying the parent between the page's press and release, and both the
    // mode and the status flag are reset.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page LButtonDown", "parent WM_ZOOM_AREA_DONE", "page LButtonUp"}));
}

// One row of the zoom-area table: a start scale, the rectangle dragged in screen pixels, and the
// scale expected after the drag.
struct ZoomAreaCase
{
    const char* name;
    double scale;      // before
    QRect rect;        // dragged
    double expected;   // after
};

// Runs the ViewTest fixture once for each ZoomAreaCase row.
class ZoomArea : public ViewTest, public testing::WithParamInterface<ZoomAreaCase>
{
};

TEST_P(ZoomArea, Table)
{
    // The scale is set directly, so each row starts from a known value.
    Active()->GetXForm().SetScale(GetParam().scale);
    view->ToggleZoomAreaMode();
    const QRect r = GetParam().rect;
    view->OnLButtonDown(MK_LBUTTON, r.topLeft());
    // The drag goes from the rectangle's top-left corner to its opposite corner, so a zero-size
    // rectangle gives a move to the same point.
    view->OnMouseMove(MK_LBUTTON, r.topLeft() + QPoint(r.width(), r.height()));
    view->OnLButtonUp(0, r.topLeft() + QPoint(r.width(), r.height()));
    // The mode must return to normal and the parent must be told exactly once, even for the empty
    // rectangle that leaves the scale unchanged.
    EXPECT_NEAR(Active()->GetXForm().GetScale(), GetParam().expected, 1e-9);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_NORMAL);
    EXPECT_EQ(std::count(log.begin(), log.end(), "parent WM_ZOOM_AREA_DONE"), 1);
}

// Every row matches the smaller of 800/width and 600/height. HalfWidth: 800/400 = 2 against
// 600/100 = 6, giving 2. TallerThanWide: 800/100 = 8 against 600/300 = 2, giving 2. Empty leaves
// 1. Capped: 800/80 = 10, so 600 × 10 = 6000, held at 1000.
INSTANTIATE_TEST_SUITE_P(View, ZoomArea,
                         testing::Values(ZoomAreaCase{"HalfWidth", 1.0, QRect(100, 100, 400, 100), 2.0},
                                         ZoomAreaCase{"TallerThanWide", 1.0, QRect(100, 100, 100, 300), 2.0},
                                         ZoomAreaCase{"Empty", 1.0, QRect(100, 100, 0, 0), 1.0},
                                         ZoomAreaCase{"Capped", 600.0, QRect(100, 100, 80, 60), 1000.0}),
                         [](const testing::TestParamInfo<ZoomAreaCase>& i) { return std::string(i.param.name); });

// ---- wheel ----------------------------------------------------------------------

struct WheelCase
{
    const char* name;
    double scale;
    // A wheel delta in the usual units of 120 per notch; it may be negative.
    short delta;
    double expected;
};

// Runs the ViewTest fixture once for each WheelCase row.
class Wheel : public ViewTest, public testing::WithParamInterface<WheelCase>
{
};

TEST_P(Wheel, Table)
{
    Active()->GetXForm().SetScale(GetParam().scale);
    const ZtVector t = Active()->GetXForm().GetTranslation();
    // OnMouseWheel reports the wheel as handled, even in rows where the scale does not change.
    EXPECT_TRUE(view->OnMouseWheel(0, GetParam().delta, QPoint(10, 10)));
    EXPECT_NEAR(Active()->GetXForm().GetScale(), GetParam().expected, 1e-9);
    // The translation is left exactly as it was, so the wheel zooms about the view centre and not
    // about the cursor at (10,10).
    EXPECT_TRUE(Active()->GetXForm().GetTranslation() == t);  // the zoom centre is the view centre
}

// One notch scales by 1.12 or 0.88. 950 × 1.12 = 1064 and 999 with ten notches both end at the
// 1000 cap. Ten notches backward would take the scale to 1 − 1.2 = −0.2 if each notch adds 0.12,
// and the expected value keeps the scale at 1.
INSTANTIATE_TEST_SUITE_P(View, Wheel,
                         testing::Values(WheelCase{"Forward", 1.0, 120, 1.12}, WheelCase{"Backward", 1.0, -120, 0.88},
                                         WheelCase{"ToTheLimit", 950.0, 120, 1000.0},
                                         WheelCase{"BeyondTheLimit", 999.0, 1200, 1000.0},
                                         WheelCase{"WouldVanish", 1.0, -1200, 1.0}),
                         [](const testing::TestParamInfo<WheelCase>& i) { return std::string(i.param.name); });

// ---- hit precision ------------------------------------------------------------------

struct PrecisionCase
{
    const char* name;
    // The view's scale as a multiple of the fit scale; pixels is the hit precision expected at
    // that scale.
    double times;  // scale as a multiple of the fit scale
    int pixels;
};

class HitPrecision : public ViewTest, public testing::WithParamInterface<PrecisionCase>
{
};

TEST_P(HitPrecision, FollowsTheScale)
{
    // The fit scale is 2 divided by the diagonal of the scene box, and each row sets a multiple of
    // it.
    const double fit = 2.0 / view->SceneBox().Diagonal();
    Active()->GetXForm().SetScale(fit * GetParam().times);
    view->UpdateHitPrecision();
    EXPECT_EQ(ZtSystemOption::GetInstance().GetHitPrecision(), GetParam().pixels);
}

// The table fixes the pixel count at each multiple: 10 at and below the fit scale, 6 at 1.5 times
// it and 12 at 3 times it.
INSTANTIATE_TEST_SUITE_P(View, HitPrecision,
                         testing::Values(PrecisionCase{"Below", 0.5, 10}, PrecisionCase{"AtFit", 1.0, 10},
                                         PrecisionCase{"OneAndAHalf", 1.5, 6}, PrecisionCase{"Three", 3.0, 12}),
                         [](const testing::TestParamInfo<PrecisionCase>& i) { return std::string(i.param.name); });

// ---- navigation ----------------------------------------------------------------------

TEST_F(ViewTest, PanKeepsTheGrabbedPointUnderTheCursor)
{
    // A turned view, so that the pan is not along the model axes.
    ZtViewManager::GetInstance().RotateView(Active(), ZtMatrix::s_GetRotationMatrix(ZtVector(1, 1, 0), 0.8));
    // The view is first turned by 0.8 about (1,1,0), so a correct pan must work in the turned
    // frame and not along the model axes.
    const QPoint p0(300, 250), p1(370, 180);
    // The model point under p0 is taken before the press; after the pan it must land under p1.
    const ZtPoint grabbed = ZtRenderStatus::GetInstance().GetRender()->MapScreenPointToModel(p0);
    view->OnMouseMove(0, p0);
    // Ctrl with the middle button starts a pan rather than a rotation.
    view->OnMButtonDown(MK_MBUTTON | MK_CONTROL, p0);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_PAN);
    view->OnMouseMove(MK_MBUTTON | MK_CONTROL, p1);
    // After a move of (70,−70) the grabbed point sits under the new cursor to within 1e-6 pixels.
    ExpectNear(Active()->ModelToScreen(grabbed), QPointF(p1), 1e-6);
    view->OnMButtonUp(0, p1);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_NORMAL);
}

TEST_F(ViewTest, RotationAboutAHeldPointKeepsItFixedOnTheScreen)
{
    host.page = &page;
    const QPoint p0 = Screen(ZtPoint(3, 4, 5));
    view->OnMouseMove(0, p0);
    log.clear();
    view->OnMButtonDown(MK_MBUTTON, p0);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ROTATE);
    // A middle press on the model arms a hold timer instead of rotating about the point at once.
    ASSERT_TRUE(view->IsHoldTimerArmed());
    // Calling OnTimer(1) stands in for the hold timer firing; the mode becomes rotation about the
    // point, the previous mode is kept as normal, and the timer is disarmed.
    view->OnTimer(1);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ROTATE_POINT);
    EXPECT_EQ(view->GetPrevMouseMode(), MOUSE_NORMAL);
    EXPECT_FALSE(view->IsHoldTimerArmed());
    ASSERT_NE(view->GetRotationMarker(), nullptr);
    EXPECT_EQ(view->GetRotationMarker()->GetText(), QString("+"));
    // The marker is a "+" placed at the press point shifted by (−11,19) pixels.
    EXPECT_EQ(view->GetRotationMarker()->GetScreenPos(), p0 + QPoint(-11, 19));
    const ZtPoint centre = view->GetRotationCenterModel();
    // The rotation centre is the model point under the press, here on the upper jaw at z = 5.
    EXPECT_NEAR(centre.z, 5.0, 1e-9);  // on the upper jaw's surface
    const QPointF before = Active()->ModelToScreen(centre);
    const ZtMatrix rotBefore = Active()->GetXForm().GetRotation();
    view->OnMouseMove(MK_MBUTTON, p0 + QPoint(60, 25));
    view->OnMouseMove(MK_MBUTTON, p0 + QPoint(90, -40));
    EXPECT_NE(Active()->GetXForm().GetRotation(), rotBefore);
    // After two rotating moves the rotation has changed, yet the centre still projects to the same
    // screen point.
    ExpectNear(Active()->ModelToScreen(centre), before, 1e-6);
    // Ctrl does not leave the rotation about the point.
    view->OnMouseMove(MK_MBUTTON | MK_CONTROL, p0 + QPoint(95, -30));
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ROTATE_POINT);
    ExpectNear(Active()->ModelToScreen(centre), before, 1e-6);
    // Release: the marker goes and the mode from before the press comes back.
    view->OnMButtonUp(0, p0);
    // The release removes the marker from the overlay render, leaving its object list empty, and
    // restores the mode from before the press.
    EXPECT_EQ(view->GetRotationMarker(), nullptr);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_NORMAL);
    EXPECT_TRUE(ZtRenderStatus::GetInstance().GetAuxRender()->GetObjects().empty());
    EXPECT_TRUE(PageLog().empty());  // nothing of this reached the page
}

TEST_F(ViewTest, TheHoldWaitsForTheCursorToComeBack)
{
    const QPoint p0 = Screen(ZtPoint(3, 4, 5));
    view->OnMouseMove(0, p0);
    view->OnMButtonDown(MK_MBUTTON, p0);
    // The distance counts |dx| + |dy|: (4,3) gives 7. Its straight-line length is exactly 5, yet
    // the hold does not fire, so 7 is what the limit sees.
    view->OnMouseMove(MK_MBUTTON, p0 + QPoint(4, 3));  // 7 pixels away
    view->OnTimer(1);
    // A timer tick while the cursor is too far keeps plain rotation and leaves the timer armed for
    // a later tick.
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ROTATE);
    EXPECT_TRUE(view->IsHoldTimerArmed());
    EXPECT_EQ(view->GetRotationMarker(), nullptr);
    // (2,3) gives 2 + 3 = 5, which counts as within 5, so the next tick starts the rotation about
    // the point.
    view->OnMouseMove(MK_MBUTTON, p0 + QPoint(2, 3));  // back within 5
    view->OnTimer(1);
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ROTATE_POINT);
    EXPECT_NE(view->GetRotationMarker(), nullptr);
    view->OnMButtonUp(0, p0);
}

TEST_F(ViewTest, AMiddlePressOffTheModelPlainlyRotatesAndCtrlSwitchesToPan)
{
    // The mode before the press is zoom-area, which the release must bring back.
    view->SetMouseMode(MOUSE_ZOOM_AREA);
    view->OnMouseMove(0, QPoint(795, 595));
    view->OnMButtonDown(MK_MBUTTON, QPoint(795, 595));
    // Off the model there is no point to rotate about, so no hold timer is armed and the press
    // rotates at once.
    EXPECT_FALSE(view->IsHoldTimerArmed());
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ROTATE);
    EXPECT_EQ(view->GetCursorId(), CURSOR_ROTATE);
    view->OnMouseMove(MK_MBUTTON | MK_CONTROL, QPoint(790, 590));
    EXPECT_EQ(view->GetMouseMode(), MOUSE_PAN);
    EXPECT_EQ(view->GetCursorId(), CURSOR_PAN);
    view->OnMouseMove(MK_MBUTTON, QPoint(785, 590));
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ROTATE);
    view->OnMButtonUp(0, QPoint(785, 590));
    // Ctrl switches between rotate and pan on each move, cursor included, and the release restores
    // zoom-area and not either drag mode.
    EXPECT_EQ(view->GetMouseMode(), MOUSE_ZOOM_AREA);  // the mode from before the press
}

TEST_F(ViewTest, ADragWithoutRotationLeavesTheViewAsItIs)
{
    const ZtXForm before = Active()->GetXForm();
    view->OnMouseMove(0, QPoint(200, 200));
    view->SetMouseMode(MOUSE_ROTATE);
    // The drag point equals the last cursor point, so there is no movement and the transform must
    // be unchanged.
    view->RotateByDrag(QPoint(200, 200));
    EXPECT_TRUE(Active()->GetXForm() == before);
    // The same far outside the region.
    view->OnMouseMove(0, QPoint(-5000, 300));
    // A point 5000 pixels left of the view, also equal to the last cursor point, must leave the
    // transform unchanged as well.
    view->RotateByDrag(QPoint(-5000, 300));
    EXPECT_TRUE(Active()->GetXForm() == before);
    // Every entry of the 3×3 rotation must stay finite, with no NaN or infinity from the far-off
    // point.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(Active()->GetXForm().GetRotation().At(r, c)));
}

// ---- the numeric popup and the gizmo menu ------------------------------------------------

class GizmoViewTest : public ViewTest
{
protected:
    // Adds one gizmo frame at (5,5,5) with the model's X and Y axes, reference distance 8 and
    // translation support, and attaches the page for every test in this group.
    void SetUp() override
    {
        ViewTest::SetUp();
        // The gizmo is created with new and handed to the view through AddEntity.
        gizmo = new ZtAuxFrame;
        gizmo->SetGeometry(ZtFrame(ZtPoint(5, 5, 5), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
        gizmo->SetRefDist(8);
        gizmo->SetSupportTranslate(true);
        view->AddEntity(gizmo);
        host.page = &page;
    }
    // A point 4 from the gizmo origin at 45 degrees in its XY plane, which these tests hover and
    // click as a ring.
    QPoint OnRing() const { return Screen(ZtPoint(5 + 4 * std::sqrt(0.5), 5 + 4 * std::sqrt(0.5), 5)); }
    // A point 5.5 along the gizmo's X axis, which these tests use as an arrow.
    QPoint OnArrow() const { return Screen(ZtPoint(5, 5, 5) + ZtVector(5.5, 0, 0)); }
    void Hover(const QPoint& p) { view->OnMouseMove(0, p); }
    ZtAuxFrame* gizmo = nullptr;
};

TEST_F(GizmoViewTest, AClickWithoutMoveOnARingOpensTheAnglePopup)
{
    Hover(OnRing());
    ASSERT_EQ(ZtRenderStatus::GetInstance().GetAuxRender()->GetHitObject(), gizmo);
    // A hover comes first so that the gizmo is the hit overlay when the click arrives.
    Click(OnRing());
    CDimensionInputWnd* popup = view->GetDimensionInput();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetKind(), CDimensionInputWnd::KIND_ROTATION);
    EXPECT_EQ(popup->GetLabelText(), QString("旋转角度"));
    EXPECT_EQ(popup->GetEdit()->Rules().Maximum(), 360);
    EXPECT_EQ(popup->GetEdit()->Rules().Minimum(), -360);
    EXPECT_EQ(popup->GetEdit()->Rules().DotPlaces(), 1);
    EXPECT_EQ(popup->GetAuxFrame(), gizmo);
    // The popup is a rotation popup: its range is ±360 with one decimal place, and it remembers
    // the gizmo and the click point.
    EXPECT_EQ(popup->GetClickPoint(), OnRing());
    // The click hit an overlay: no selection reached the page.
    EXPECT_EQ(std::count(log.begin(), log.end(), "page DoSelect null"), 0);
}

TEST_F(GizmoViewTest, AnArrowOpensTheDistancePopupAndAMoveOpensNothing)
{
    Hover(OnArrow());
    // The arrow opens a popup whose range is ±100.
    Click(OnArrow());
    ASSERT_NE(view->GetDimensionInput(), nullptr);
    EXPECT_EQ(view->GetDimensionInput()->GetLabelText(), QString("平移距离"));
    EXPECT_EQ(view->GetDimensionInput()->GetEdit()->Rules().Maximum(), 100);
    EXPECT_EQ(view->GetDimensionInput()->GetEdit()->Rules().Minimum(), -100);
    view->ClosePopup();
    Hover(OnRing());
    // A press, a move of one pixel and a release: even that single pixel makes it a drag, so no
    // popup opens.
    view->OnLButtonDown(MK_LBUTTON, OnRing());
    view->OnMouseMove(MK_LBUTTON, OnRing() + QPoint(1, 0));
    view->OnLButtonUp(0, OnRing() + QPoint(1, 0));
    EXPECT_EQ(view->GetDimensionInput(), nullptr);
}

TEST_F(GizmoViewTest, ATypedValueGoesToThePageOnceAndThePopupStays)
{
    Hover(OnRing());
    Click(OnRing());
    CDimensionInputWnd* popup = view->GetDimensionInput();
    ASSERT_NE(popup, nullptr);
    const int before = render->invalidates;
    // The edit is given focus and its text selected, so the typed keys replace the current text.
    popup->GetEdit()->setFocus();
    popup->GetEdit()->selectAll();
    QTest::keyClicks(popup->GetEdit(), "12.5");
    // Enter commits 12.5 to the page exactly once and invalidates the render.
    QTest::keyClick(popup->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(page.values, (std::vector<double>{12.5}));
    EXPECT_GT(render->invalidates, before);
    EXPECT_EQ(view->GetDimensionInput(), popup);
    // The popup stays open after the value is entered, and its edit is reset to 0.
    EXPECT_DOUBLE_EQ(popup->GetEdit()->GetCurrentValue(), 0.0);
    // A click that hits no overlay closes it.
    Hover(QPoint(795, 595));
    Click(QPoint(795, 595));
    EXPECT_EQ(view->GetDimensionInput(), nullptr);
}

// A window that sees every key of the program and keeps Enter for itself, as
// the main window does.
class EnterEatingWindow : public ZtDialog
{
public:
    // SetPreTranslateAll(true) makes this dialog see key messages from the whole program.
    EnterEatingWindow() : ZtDialog(1) { SetPreTranslateAll(true); }
    // The destructor turns the hook off again, so no later test keeps a dialog that eats its Enter
    // key.
    ~EnterEatingWindow() override { SetPreTranslateAll(false); }
    // Swallows each Enter key-down by returning TRUE and counts it; every other message is passed
    // on.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
            ++eaten;
            return TRUE;
        }
        return FALSE;
    }
    int eaten = 0;
};

TEST_F(GizmoViewTest, EnterInThePopupEntersItsValueEvenWhereAWindowTakesEveryOtherEnter)
{
    // The dialog lives for the whole test, so its hook is active while Enter is pressed in the
    // popup.
    EnterEatingWindow main;
    Hover(OnRing());
    Click(OnRing());
    CDimensionInputWnd* popup = view->GetDimensionInput();
    ASSERT_NE(popup, nullptr);
    popup->GetEdit()->setFocus();
    popup->GetEdit()->selectAll();
    QTest::keyClicks(popup->GetEdit(), "7");
    QTest::keyClick(popup->GetEdit(), Qt::Key_Return);
    EXPECT_EQ(page.values, (std::vector<double>{7}));
    // The popup's Enter reaches the edit and enters 7, and the dialog never sees it.
    EXPECT_EQ(main.eaten, 0);
    // Elsewhere the window still takes Enter.
    QLineEdit other;
    // Enter in an unrelated line edit is taken by the dialog, which proves the hook was active the
    // whole time.
    QTest::keyClick(&other, Qt::Key_Return);
    EXPECT_EQ(main.eaten, 1);
}

TEST_F(GizmoViewTest, HidingOrRemovingTheGizmoClosesItsPopup)
{
    Hover(OnRing());
    Click(OnRing());
    ASSERT_NE(view->GetDimensionInput(), nullptr);
    // Hiding the gizmo closes its popup at once.
    view->ShowAuxObject(gizmo, false);
    EXPECT_FALSE(gizmo->IsShown());
    EXPECT_EQ(view->GetDimensionInput(), nullptr);
    view->ShowAuxObject(gizmo, true);
    Hover(OnRing());
    Click(OnRing());
    ASSERT_NE(view->GetDimensionInput(), nullptr);
    // Removing the gizmo closes a popup that was reopened and empties the overlay list.
    view->RemoveEntity(gizmo);
    EXPECT_EQ(view->GetDimensionInput(), nullptr);
    EXPECT_TRUE(ZtRenderStatus::GetInstance().GetAuxRender()->GetObjects().empty());
}

TEST_F(GizmoViewTest, ARightClickOnARingOffersLookingAlongItsAxis)
{
    std::vector<UINT> shown;
    // The tracker takes the place of showing the menu: it records the first item's ID and returns
    // it as if the user had chosen it.
    CMenuEx::SetTracker([&](const CMenuEx& menu, const QPoint&) {
        shown.push_back(menu.GetMenuItemID(0));
        return menu.GetMenuItemID(0);
    });
    // The upper jaw selected: ring 2 (about Z) looks along Y with X up.
    upper->SetSelected(true);
    // Hovering the ring makes it the hit overlay before the right click.
    Hover(OnRing());
    log.clear();
    view->OnRButtonDown(MK_RBUTTON, OnRing());
    view->OnRButtonUp(0, OnRing());
    ASSERT_EQ(shown, (std::vector<UINT>{ID_LOOK_ALONG_FRAME_AXIS}));
    // The page's release callback runs before the menu command takes effect.
    EXPECT_EQ(log.front(), "page RButtonUp");  // the page first
    // The chosen command is applied only once posted events are processed, which is why the view
    // is checked after these two calls.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Model Y now maps to world z = −1 and model X to world y = 1.
    const ZtVector look = Active()->ModelDirToWorld(ZtVector(0, 1, 0));
    EXPECT_NEAR(look.z, -1, 1e-9);
    EXPECT_NEAR(Active()->ModelDirToWorld(ZtVector(1, 0, 0)).y, 1, 1e-9);
    // Not over an arrow.
    shown.clear();
    // Over an arrow the right click shows no menu.
    Hover(OnArrow());
    view->OnRButtonDown(MK_RBUTTON, OnArrow());
    view->OnRButtonUp(0, OnArrow());
    EXPECT_TRUE(shown.empty());
}

struct LookCase
{
    const char* name;
    int ring;
    int side;  // -1 no jaw selected, 0 upper, 1 lower
    ZtVector look, up;
};

class LookAlong : public GizmoViewTest, public testing::WithParamInterface<LookCase>
{
};

TEST_P(LookAlong, Table)
{
    const LookCase c = GetParam();
    // A turned gizmo frame, so that the axes are told apart.
    const ZtFrame f(ZtPoint(5, 5, 5), ZtVector(0, 1, 0), ZtVector(0, 0, 1));  // X = y, Y = z, Z = x
    // The frame's X, Y and Z point along model y, z and x, so each ring's axis is a different
    // model axis.
    gizmo->SetGeometry(f);
    if (c.side == 0) upper->SetSelected(true);
    if (c.side == 1) lower->SetSelected(true);
    // Hover on the ring of the case.
    const std::vector<ZtPoint> ring = gizmo->Ring(c.ring);
    // The view looks along (−1,−2,−3), which is parallel to none of the frame axes.
    ZtViewManager::GetInstance().ViewLookAt(Active(), f.GetOrigin(), ZtVector(-1, -2, -3), ZtVector(0, 0, 1));
    bool found = false;
    // Walks the ring's points until one hits ring c.ring on the screen, then sets the gizmo as the
    // hit object as a hover would.
    for (const ZtPoint& q : ring) {
        const QPoint p = Screen(q);
        if (gizmo->HitTest(p.x(), p.y()) && gizmo->GetHitIndex() == c.ring) {
            ZtRenderStatus::GetInstance().GetAuxRender()->SetHitObject(gizmo);
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    view->OnLookAlongFrameAxis();
    // Turns a vector given in frame coordinates into a model direction.
    auto axis = [&](const ZtVector& v) { return v.x * f.DirX() + v.y * f.DirY() + v.z * f.DirZ(); };
    // The case's look axis must map to world z = −1 and its up axis to world y = 1.
    EXPECT_NEAR(Active()->ModelDirToWorld(axis(c.look)).z, -1, 1e-9);
    EXPECT_NEAR(Active()->ModelDirToWorld(axis(c.up)).y, 1, 1e-9);
}

// For rings 0 and 2 the upper jaw gives +Y as the look axis, while no selection or the lower jaw
// reverses both look and up; for ring 1 the upper and lower cases look along opposite X axes.
INSTANTIATE_TEST_SUITE_P(View, LookAlong,
                         testing::Values(LookCase{"Ring0Upper", 0, 0, {0, 1, 0}, {0, 0, 1}},
                                         LookCase{"Ring0None", 0, -1, {0, -1, 0}, {0, 0, -1}},
                                         LookCase{"Ring0Lower", 0, 1, {0, -1, 0}, {0, 0, -1}},
                                         LookCase{"Ring1Upper", 1, 0, {-1, 0, 0}, {0, 0, 1}},
                                         LookCase{"Ring1Lower", 1, 1, {1, 0, 0}, {0, 0, -1}},
                                         LookCase{"Ring2Upper", 2, 0, {0, 1, 0}, {1, 0, 0}},
                                         LookCase{"Ring2None", 2, -1, {0, -1, 0}, {-1, 0, 0}}),
                         [](const testing::TestParamInfo<LookCase>& i) { return std::string(i.param.name); });

// ---- cursor ---------------------------------------------------------------------------

TEST_F(ViewTest, CursorByModeFilterAndFeedback)
{
    // Over the upper jaw the cursor shows entity feedback, and UpdateCursor returns true because
    // it set a cursor.
    view->OnMouseMove(0, Screen(ZtPoint(2, 2, 5)));
    EXPECT_TRUE(view->UpdateCursor());
    EXPECT_EQ(view->GetCursorId(), CURSOR_FEEDBACK_ENTITY);
    view->OnMouseMove(0, QPoint(795, 595));
    // In empty space UpdateCursor returns false and the id is 0, so the window keeps its own
    // arrow.
    EXPECT_FALSE(view->UpdateCursor());  // empty space: the window's own arrow
    EXPECT_EQ(view->GetCursorId(), 0);
    ZtRenderStatus::GetInstance().SetSelectType({ZT_OBJ_VERTEX});
    EXPECT_TRUE(view->UpdateCursor());
    EXPECT_EQ(view->GetCursorId(), CURSOR_AUX_POINT);
    // A plain overlay point of type ZT_OBJ_AUX is added where no cursor change is wanted.
    auto* marker = new ZtAuxPoint(ZtPoint(12, 12, 0));
    marker->SetObjectType(ZT_OBJ_AUX);
    view->AddEntity(marker);
    view->OnMouseMove(0, Screen(ZtPoint(12, 12, 0)));
    // A plain overlay under the cursor keeps the cursor as it is.
    const int before = view->GetCursorId();
    EXPECT_TRUE(view->UpdateCursor());
    EXPECT_EQ(view->GetCursorId(), before);
    view->SetMouseMode(MOUSE_ZOOM_AREA);
    view->UpdateCursor();
    EXPECT_EQ(view->GetCursorId(), CURSOR_ZOOM_AREA);
    // A page's drag keeps the cursor the page shows.
    view->SetMouseMode(MOUSE_PAGE_DRAG);
    // In page-drag mode the cursor the page sets wins over the view's own.
    view->SetPageCursor(CURSOR_PAGE_DRAG);
    EXPECT_TRUE(view->UpdateCursor());
    EXPECT_EQ(view->GetCursorId(), CURSOR_PAGE_DRAG);
    view->SetMouseMode(MOUSE_NORMAL);
    view->OnMouseMove(0, QPoint(795, 595));
    view->UpdateCursor();
    // Once the drag is over and the cursor moves away, the vertex filter's cursor comes back.
    EXPECT_EQ(view->GetCursorId(), CURSOR_AUX_POINT) << "the drag over, the view's own cursor again";
}

TEST(ViewCursors, TheGizmoCursorIsAPictureWithItsHotSpotInTheMiddle)
{
    // The page-drag cursor is a 32×32 bitmap with its hot spot at (16,16).
    const QCursor c = ViewCursor(CURSOR_PAGE_DRAG);
    ASSERT_EQ(c.shape(), Qt::BitmapCursor);
    const QImage picture = c.pixmap().toImage();
    ASSERT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(c.hotSpot(), QPoint(16, 16));
    // Counts pixels with an alpha above 128.
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) opaque += qAlpha(picture.pixel(x, y)) > 128;
    EXPECT_GT(opaque, 100) << "the picture is drawn";
    // More than 100 and fewer than 512 opaque pixels: a drawn shape that leaves at least half the
    // picture see-through.
    EXPECT_LT(opaque, 32 * 32 / 2) << "and lets the scan show round it";
    EXPECT_GT(qAlpha(picture.pixel(16, 16)), 128) << "the hot spot is on the cross";
}

TEST_F(ViewTest, AConfinedDragStaysInTheViewUntilTheButtonIsReleased)
{
    host.page = &page;
    // Sends a real Qt move event and returns where the view recorded the cursor, which is clamped
    // while the cursor is confined.
    const auto move = [&](QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(QEvent::MouseMove, at, at, at, Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &e);
        return ZtRenderStatus::GetInstance().GetLastCursorPoint();
    };
    view->OnLButtonDown(MK_LBUTTON, QPoint(400, 300));
    view->SetMouseMode(MOUSE_PAGE_DRAG);
    // Confining only takes effect during the drag that the press began.
    view->ConfineCursor(true);
    view->SetPageCursor(CURSOR_PAGE_DRAG);
    // In an 800×600 view the point (−40,650) clamps to (0,599) and (900,120) clamps to (799,120);
    // a point inside stays where it is.
    EXPECT_EQ(move({-40, 650}, Qt::LeftButton), QPoint(0, 599)) << "beyond the lower left corner: the corner";
    EXPECT_EQ(move({900, 120}, Qt::LeftButton), QPoint(799, 120)) << "beyond the right edge: on it";
    EXPECT_EQ(move({790, 10}, Qt::LeftButton), QPoint(790, 10)) << "inside: where it is";
    EXPECT_EQ(view->GetCursorId(), CURSOR_PAGE_DRAG);
    view->OnLButtonUp(0, QPoint(790, 10));
    // The release lifts the confinement, so a later move to (900,120) is recorded unclamped.
    EXPECT_FALSE(view->IsCursorConfined()) << "the release frees the pointer";
    EXPECT_EQ(move({900, 120}, Qt::NoButton), QPoint(900, 120));
}

// ---- presses queued behind long work, and what lies under a press -------------------------

struct PressCase
{
    const char* name;
    // The presses in order: kind, window-system time, point; and the verdicts.
    std::vector<std::tuple<ViewPressFilter::Kind, std::uint64_t, QPoint>> presses;
    // The expected verdict for each press in turn, at the same index.
    std::vector<ViewPressFilter::Verdict> verdicts;
};

class PressFilter : public testing::TestWithParam<PressCase>
{
};

TEST_P(PressFilter, EveryPressIsTakenOnlyARepeatIsDropped)
{
    // One filter for all the presses of a case; the DoubleClicks case sets the limits these two
    // numbers impose.
    ViewPressFilter filter(400, 5);
    std::vector<ViewPressFilter::Verdict> got;
    // Each press is classified in order against the same filter.
    for (const auto& [kind, time, point] : GetParam().presses) got.push_back(filter.Classify(kind, time, point));
    EXPECT_EQ(got, GetParam().verdicts);
}

using PF = ViewPressFilter;
// DoubleClicks: 300 later and (2,1) away counts as a double click; 1000 later, or 20 pixels
// across, turns the double click into a press. DeliveredTwice: only the same time and the same
// point are dropped as repeats. NoTimes: time 0 disables the check.
INSTANTIATE_TEST_SUITE_P(
    View, PressFilter,
    testing::Values(
        // Presses that reached the window together after long work: all taken,
        // a second click at the same point a second later too.
        PressCase{"QueuedPresses",
                  {{PF::LEFT_DOWN, 1000, {5, 5}}, {PF::LEFT_DOWN, 2000, {60, 5}}, {PF::LEFT_DOWN, 3000, {60, 5}},
                   {PF::RIGHT_DOWN, 3100, {60, 5}}, {PF::LEFT_DOWN, 4000, {9, 9}}},
                  {PF::HANDLE, PF::HANDLE, PF::HANDLE, PF::HANDLE, PF::HANDLE}},
        // The same press delivered twice: once.
        PressCase{"DeliveredTwice",
                  {{PF::LEFT_DOWN, 1000, {5, 5}}, {PF::LEFT_DOWN, 1000, {5, 5}}, {PF::LEFT_DOWN, 1000, {6, 5}}},
                  {PF::HANDLE, PF::REPEATED, PF::HANDLE}},
        // A double click in time and place is one; made of presses a second
        // or 20 pixels apart it is a press.
        PressCase{"DoubleClicks",
                  {{PF::LEFT_DOWN, 1000, {5, 5}}, {PF::LEFT_DOUBLE, 1300, {7, 4}}, {PF::LEFT_DOWN, 3000, {5, 5}},
                   {PF::LEFT_DOUBLE, 4000, {5, 5}}, {PF::LEFT_DOWN, 6000, {5, 5}}, {PF::LEFT_DOUBLE, 6100, {25, 5}}},
                  {PF::HANDLE, PF::HANDLE, PF::HANDLE, PF::AS_PRESS, PF::HANDLE, PF::AS_PRESS}},
        // Without times (made by the program) every press is taken as it comes.
        PressCase{"NoTimes",
                  {{PF::LEFT_DOWN, 0, {5, 5}}, {PF::LEFT_DOWN, 0, {5, 5}}, {PF::LEFT_DOUBLE, 0, {5, 5}}},
                  {PF::HANDLE, PF::HANDLE, PF::HANDLE}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Builds a mouse event at a point with a given window-system timestamp. The caller owns the
// result: posted events go to postEvent, which takes them over, and sent ones are wrapped in
// unique_ptr.
QMouseEvent* MouseAt(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held, std::uint64_t time)
{
    auto* e = new QMouseEvent(type, QPointF(at), QPointF(at), QPointF(at), button, held, Qt::NoModifier);
    e->setTimestamp(time);
    return e;
}

// The vertex a page is told lies under the latest left press.
ZtVertex PressedVertex() { return ZtRenderStatus::GetInstance().GetPressPick().vertex; }

// The vertex of a mesh at a point.
int VertexAt(const ZtMesh& mesh, const ZtPoint& p)
{
    // Returns the index of the vertex nearest to p by a linear scan, or −1 for a mesh with no
    // vertices; on a tie the lower index is kept because the comparison is strict.
    int best = -1;
    for (int v = 0; v < mesh.GetVertexCount(); ++v)
        if (best < 0 || mesh.GetPos(v).DistanceToPoint(p) < mesh.GetPos(best).DistanceToPoint(p)) best = v;
    return best;
}

}  // namespace

// Clicks made while the window is busy (the window system queues them with
// their own times while a long job holds the loop) are all handled, in their
// order, each with what lies under its own press, though the pointer has
// moved on since.
TEST_F(ViewTest, PressesQueuedWhileBusyAreAllTakenEachWhereItWasMade)
{
    // The vertex filter and a precision of 5 make each press pick the jaw vertex under it.
    host.page = &page;
    ZtRenderStatus::GetInstance().SetSelectType({ZT_OBJ_VERTEX});
    ZtSystemOption::GetInstance().SetHitPrecision(5);
    const std::vector<ZtPoint> targets{{2, 3, 5}, {7, 1, 5}, {4, 8, 5}};
    // Filled at each release with the id of the vertex picked at the matching press.
    std::vector<int> pressed;  // the vertex under the press, at each release
    // Runs inside the page's release callback, so it reads the press pick while that release is
    // being handled.
    page.onLButtonUp = [&] { pressed.push_back(PressedVertex().GetVtxId()); };
    QElapsedTimer clock;
    clock.start();
    // A non-zero start, because a time of 0 marks a press the program made and turns off the
    // filter's timing checks.
    const std::uint64_t origin = 50000;  // the window system's clock at the start
    const auto now = [&] { return origin + std::uint64_t(clock.elapsed()); };
    // The pointer rests on the first point; the window answers at once.
    QCoreApplication::sendEvent(view, std::unique_ptr<QMouseEvent>(MouseAt(QEvent::MouseMove, Screen(targets[0]),
                                                                           Qt::NoButton, Qt::NoButton, now())).get());
    // Clears the log of the resting move so that only the clicks are counted.
    log.clear();
    // A job holds the loop 300 ms; meanwhile the technician clicks each
    // point and moves on to the next (events queued with their times).
    QMetaObject::invokeMethod(
        view,
        [&] {
            // For target k the loop busy-waits until 40, 140 and then 240 ms, then queues a move,
            // a press, a release 1 ms later, and a move 2 ms later to a point 3 pixels off the
            // next target.
            for (size_t k = 0; k < targets.size(); ++k) {
                while (clock.elapsed() < qint64(40 + 100 * k)) {}
                const QPoint at = Screen(targets[k]);
                QCoreApplication::postEvent(view, MouseAt(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, now()));
                QCoreApplication::postEvent(view, MouseAt(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, now()));
                // Each release is queued at the same point as its press, so each click pairs with
                // its own press.
                QCoreApplication::postEvent(view, MouseAt(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, now() + 1));
                const QPoint next = Screen(targets[(k + 1) % targets.size()]) + QPoint(3, 3);
                QCoreApplication::postEvent(view, MouseAt(QEvent::MouseMove, next, Qt::NoButton, Qt::NoButton, now() + 2));
            }
            // Holds the loop until 300 ms, so all nine events are still queued when the job ends.
            while (clock.elapsed() < 300) {}
        },
        Qt::QueuedConnection);
    // The first pass runs the queued job; the second delivers whatever the job posted that the
    // first pass did not.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    std::vector<int> wanted;
    // The expected ids are the upper jaw's vertices nearest each target.
    for (const ZtPoint& p : targets) wanted.push_back(VertexAt(*upper, p));
    // All three presses reach the page despite arriving together, and each release reports the
    // vertex under its own press and not where the pointer had moved.
    ASSERT_EQ(std::count(log.begin(), log.end(), "page LButtonDown"), 3) << "no press dropped";
    EXPECT_EQ(std::count(log.begin(), log.end(), "page LButtonUp"), 3);
    EXPECT_EQ(pressed, wanted) << "each click with the vertex under its own press";
}

// A press where no move brought the pointer: the page is told what lies
// under the press, not what the pointer hovered before, nor where it went
// after.
TEST_F(ViewTest, APressIsReadWhereItIsNotWhereThePointerHovered)
{
    host.page = &page;
    ZtRenderStatus::GetInstance().SetSelectType({ZT_OBJ_VERTEX});
    ZtSystemOption::GetInstance().SetHitPrecision(5);
    const QPoint hovered = Screen(ZtPoint(2, 3, 5)), pressed = Screen(ZtPoint(8, 6, 5));
    // The hover and the press are at different vertices, and the pointer goes back to the hovered
    // one before the release.
    view->OnMouseMove(0, hovered);
    // The press is read at pressed, with no move there first.
    view->OnLButtonDown(MK_LBUTTON, pressed);
    view->OnMouseMove(MK_LBUTTON, hovered);
    view->OnLButtonUp(0, hovered);
    const ZtPressPick& pick = ZtRenderStatus::GetInstance().GetPressPick();
    // The pick keeps the press point, the nearest upper-jaw vertex and a ray through the press
    // that passes within 0.1 of (8,6,5).
    EXPECT_EQ(pick.point, pressed);
    EXPECT_EQ(pick.vertex.GetVtxId(), VertexAt(*upper, ZtPoint(8, 6, 5)));
    EXPECT_EQ(pick.vertex.GetMesh(), upper);
    EXPECT_LT(pick.ray.DistanceToPoint(Active()->ScreenToModel(QPointF(pressed), 0.3)), 1e-9) << "the ray through the press";
    EXPECT_LT(pick.ray.DistanceToPoint(ZtPoint(8, 6, 5)), 0.1);
    // A double click's second press is read where it is too; a press on
    // empty space picks nothing.
    view->OnLButtonDblClk(MK_LBUTTON, hovered);
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetPressPick().vertex.GetVtxId(), VertexAt(*upper, ZtPoint(2, 3, 5)));
    view->OnLButtonUp(0, hovered);
    // A press on empty space leaves an invalid vertex and a null picked object.
    view->OnLButtonDown(MK_LBUTTON, QPoint(795, 595));
    EXPECT_FALSE(PressedVertex().IsValid());
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetPressPick().picked, nullptr);
}

// A double click of the window system is the page's double click only when
// its press came within the double-click time of the press before it;
// presses that merely reached the window together are presses.
TEST_F(ViewTest, OnlyADoubleClickInTimeIsOne)
{
    host.page = &page;
    view->show();
    const QPoint at(5, 5);
    // The platform's double-click interval, used to place the second double click beyond it.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    std::uint64_t t = 1000;
    // Sends an event synchronously at the shared point with the given timestamp; only a release
    // holds no buttons.
    const auto send = [&](QEvent::Type type, std::uint64_t time) {
        std::unique_ptr<QMouseEvent> e(MouseAt(type, at, Qt::LeftButton,
                                               type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, time));
        QCoreApplication::sendEvent(view, e.get());
    };
    // First pair: the double click comes 100 after the press, well within the interval, so the
    // page sees LButtonDblClk.
    send(QEvent::MouseButtonPress, t);
    send(QEvent::MouseButtonRelease, t + 50);
    send(QEvent::MouseButtonDblClick, t + 100);
    send(QEvent::MouseButtonRelease, t + 150);
    // The 10000 gap keeps the second pair apart from the first.
    t += 10000;
    send(QEvent::MouseButtonPress, t);
    send(QEvent::MouseButtonRelease, t + 50);
    // The second double click comes interval + 500 after its press, so it reaches the page as a
    // plain LButtonDown.
    send(QEvent::MouseButtonDblClick, t + std::uint64_t(interval) + 500);
    send(QEvent::MouseButtonRelease, t + std::uint64_t(interval) + 550);
    // All four presses go through the same selection steps, and only the first double click is
    // reported as one.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"page LButtonDown", "page DoSelect null", "tree sync", "page LButtonUp",
                                                   "page LButtonDblClk", "page DoSelect null", "tree sync", "page LButtonUp",
                                                   "page LButtonDown", "page DoSelect null", "tree sync", "page LButtonUp",
                                                   "page LButtonDown", "page DoSelect null", "tree sync", "page LButtonUp"}));
}
