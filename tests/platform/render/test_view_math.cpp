// View regions and the view manager: mapping between client points, world and
// model; fitting, looking along a direction, the split view.
#include <cmath>

#include <gtest/gtest.h>

#include "RenderTestKit.h"
#include "ZtBBox.h"
#include "ZtViewManager.h"

namespace {

// Compares each coordinate on its own with an absolute tolerance, so a failure names the
// coordinate that is off.
void ExpectNear(const ZtPoint& a, const ZtPoint& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Builds a view whose transform has a rotation about a skew axis, an offset and a small scale, so
// a round trip has to undo all three parts together.
ZtViewRegion TurnedRegion()
{
    // The region is 400 by 300 pixels; by the rule traced in the split test below, its top edge
    // sits at 600 - 50 - 300 = 250.
    ZtViewRegion v(100, 50, 400, 300, 600);
    v.GetXForm().SetRotation(ZtMatrix::s_GetRotationMatrix(ZtVector(1, 2, 3), 0.7));
    v.GetXForm().SetTranslation(ZtVector(-3, 4, 1));
    v.GetXForm().SetScale(0.05);
    return v;
}

}  // namespace

TEST(ViewRegion, ModelScreenRoundTripAndRay)
{
    const ZtViewRegion v = TurnedRegion();
    const ZtPoint p(7, -2, 11);
    // WorldToModel has to invert rotation, translation and scale together for the point to come
    // back within 1e-9.
    const ZtPoint w = v.ModelToWorld(p);
    ExpectNear(v.WorldToModel(w), p);
    const QPointF s = v.ModelToScreen(p);
    // Back from the screen at the point's own depth.
    ExpectNear(v.ScreenToModel(s, w.z), p);
    // The cursor ray through its screen point passes the model point.
    const ZtLine ray = v.CursorRay(s);
    // A distance near zero shows CursorRay and ScreenToModel agree on the same screen-to-model
    // mapping.
    EXPECT_NEAR(ray.DistanceToPoint(p), 0.0, 1e-9);
    // The ray runs away from the viewer: world z falls along it.
    EXPECT_LT(v.ModelToWorld(ray.Evaluate(1.0)).z, v.ModelToWorld(ray.Evaluate(0.0)).z);
}

TEST(ViewRegion, TranslationCentresAModelPointAndScaleFitsTheShorterSide)
{
    // A view filling an 800 by 600 client, so its centre pixel is (400, 300).
    ZtViewRegion v(0, 0, 800, 600, 600);
    // The translation -(10, 20, 30) carries the model point (10, 20, 30) to the world origin,
    // which the view draws at its centre.
    v.GetXForm().SetTranslation(ZtVector(-10, -20, -30));
    v.GetXForm().SetScale(0.5);
    const QPointF c = v.ModelToScreen(ZtPoint(10, 20, 30));
    EXPECT_NEAR(c.x(), 400, 1e-9);
    EXPECT_NEAR(c.y(), 300, 1e-9);
    // At scale 0.5 a model length of 4 spans the 600 pixels of the height.
    EXPECT_NEAR(v.ModelToScreen(ZtPoint(10, 22, 30)).y(), 0, 1e-9);
    // That span gives 4 / 600, about 0.00667 model units for each pixel; the shorter side sets it,
    // not the 800-pixel width.
    EXPECT_NEAR(v.ModelUnitsPerPixel(), 4.0 / 600, 1e-12);
}

TEST(ViewRegion, LowerRegionsOfASplitMapIntoTheirOwnRectangle)
{
    // The rectangle's top is the client height less y and height, 600 - 0 - 299 = 301, so y counts
    // up from the bottom of the client.
    ZtViewRegion v(401, 0, 399, 299, 600);  // bottom right
    EXPECT_EQ(v.ClientRect(), QRect(401, 301, 399, 299));
    // (500, 400) lies within x 401..799 and y 301..599; (500, 200) lies above the region.
    EXPECT_TRUE(v.ContainsScreenPoint(QPoint(500, 400)));
    EXPECT_FALSE(v.ContainsScreenPoint(QPoint(500, 200)));
    // With an identity transform the model origin lands at the region's own centre, not the
    // client's.
    const QPointF c = v.ModelToScreen(ZtPoint());
    EXPECT_NEAR(c.x(), 401 + 399 / 2.0, 1e-9);
    EXPECT_NEAR(c.y(), 301 + 299 / 2.0, 1e-9);
}

TEST(ViewRegion, TrackballIsTheUnitSphereInsideAndContinuousOutside)
{
    // A square view centred at (200, 200) whose half side of 200 pixels is the unit radius.
    const ZtViewRegion v(0, 0, 400, 400, 400);
    const ZtPoint centre = v.MapToSphere(QPointF(200, 200));
    ExpectNear(centre, ZtPoint(0, 0, 1));
    // Relative to the centre this is (0.3, 0.25) in units of 200 pixels with y flipped upward; r^2
    // = 0.1525 is below the seam, so the point lies on the sphere at height sqrt(1 - 0.1525),
    // about 0.92.
    const ZtPoint inside = v.MapToSphere(QPointF(260, 150));
    EXPECT_NEAR(inside.ToVector().Magnitude(), 1.0, 1e-12);
    EXPECT_GT(inside.x, 0);
    EXPECT_GT(inside.y, 0);  // up on the screen is +y
    // Across the seam between sphere and sheet (r^2 = 1/2) the height is continuous.
    const double r = std::sqrt(0.5) * 200;
    EXPECT_NEAR(v.MapToSphere(QPointF(200 + r - 1e-6, 200)).z, v.MapToSphere(QPointF(200 + r + 1e-6, 200)).z, 1e-6);
    // Nine radii out the height is still above zero, so a drag far outside the view keeps a usable
    // direction.
    EXPECT_GT(v.MapToSphere(QPointF(2000, 200)).z, 0);
}

TEST(ViewManager, FitPutsTheBoxCentreInTheMiddleAtTwoOverItsDiagonal)
{
    // Each test starts from a fresh active view in the shared singleton, so scales left by earlier
    // tests do not carry over.
    ResetRenderState();
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* v = vm.GetActiveView();
    const ZtBBox box(ZtPoint(0, 0, 0), ZtPoint(30, 40, 0));
    ASSERT_TRUE(vm.FitView(v, box));
    // The diagonal is sqrt(30^2 + 40^2) = 50, and a scale of 2 / 50 = 0.04 maps it onto two world
    // units, the full range across the shorter side.
    EXPECT_DOUBLE_EQ(v->GetXForm().GetScale(), 2.0 / 50.0);
    const QPointF c = v->ModelToScreen(ZtPoint(15, 20, 0));
    EXPECT_NEAR(c.x(), 400, 1e-9);
    EXPECT_NEAR(c.y(), 300, 1e-9);
}

// One degenerate fit case: the box, whether FitView reports a change, and the scale expected
// afterwards.
struct DegenerateFit
{
    const char* name;
    ZtBBox box;
    bool changes;
    double scale;  // expected afterwards (the view starts at 3)
};

class FitDegenerate : public testing::TestWithParam<DegenerateFit>
{
};

// Starting from scale 3, each case checks the return value and the resulting scale, and that the
// translation is left finite.
TEST_P(FitDegenerate, KeepsAUsableScale)
{
    ResetRenderState();
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* v = vm.GetActiveView();
    v->GetXForm().SetScale(3);
    EXPECT_EQ(vm.FitView(v, GetParam().box), GetParam().changes);
    EXPECT_DOUBLE_EQ(v->GetXForm().GetScale(), GetParam().scale);
    EXPECT_TRUE(std::isfinite(v->GetXForm().GetTranslation().x));
}

// An empty box and an infinite corner are refused and leave the view as it was; a single point has
// a zero diagonal, so the view recentres but keeps scale 3; a box 1e-6 long would need 2 / 1e-6 =
// 2e6 and is held at 1000. The lambda makes each case's name the test suffix.
INSTANTIATE_TEST_SUITE_P(
    ViewManager, FitDegenerate,
    testing::Values(DegenerateFit{"Empty", ZtBBox(), false, 3},
                    DegenerateFit{"Point", ZtBBox(ZtPoint(1, 2, 3), ZtPoint(1, 2, 3)), true, 3},
                    DegenerateFit{"Tiny", ZtBBox(ZtPoint(0, 0, 0), ZtPoint(1e-6, 0, 0)), true, 1000},
                    DegenerateFit{"NotFinite", ZtBBox(ZtPoint(0, 0, 0), ZtPoint(INFINITY, 0, 0)), false, 3}),
    [](const testing::TestParamInfo<DegenerateFit>& i) { return std::string(i.param.name); });

TEST(ViewManager, LookAtTurnsTheDirectionIntoTheScreenAndUpUp)
{
    ResetRenderState();
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* v = vm.GetActiveView();
    const ZtPoint origin(5, 6, 7);
    const ZtVector dir(1, 1, 0), up(0, 0.3, 1);  // up not orthogonal: it is made so
    vm.ViewLookAt(v, origin, dir, up);
    const ZtVector d = v->ModelDirToWorld(dir.Normalized());
    // The look direction maps to world -z, into the screen.
    EXPECT_NEAR(d.z, -1, 1e-12);
    const ZtVector u = v->ModelDirToWorld(up.Normalized());
    // The normalised up, (0, 0.3, 1) / 1.044, has about 0.20 along the direction, which goes to
    // world z; that leaves about sqrt(1 - 0.04), roughly 0.98, for y and none for x.
    EXPECT_NEAR(u.x, 0, 1e-12);
    EXPECT_GT(u.y, 0.9);
    // The look origin lands on the view's centre pixel.
    const QPointF c = v->ModelToScreen(origin);
    EXPECT_NEAR(c.x(), 400, 1e-9);
    EXPECT_NEAR(c.y(), 300, 1e-9);
    // An up along the direction still gives a proper rotation; a zero direction changes nothing.
    vm.ViewLookAt(v, origin, ZtVector(0, 0, 1), ZtVector(0, 0, 2));
    // A determinant of 1 rules out a reflection or a collapsed axis when up is parallel to the
    // direction.
    EXPECT_NEAR(v->GetXForm().GetRotation().Determinant(), 1.0, 1e-12);
    // The whole transform is compared exactly, since a zero direction has to leave every part of
    // it untouched.
    const ZtXForm before = v->GetXForm();
    vm.ViewLookAt(v, ZtPoint(), ZtVector(), ZtVector(0, 1, 0));
    EXPECT_TRUE(v->GetXForm() == before);
}

TEST(ViewManager, SplitIntoFourRegionsAndBack)
{
    // The 800 by 600 client splits into quadrants of 399 by 299, with a one-pixel border at x =
    // 400 and at y = 300.
    ResetRenderState(800, 600);
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.GetActiveView()->GetXForm().SetScale(0.25);
    vm.SwitchToMultiView();
    ASSERT_EQ(vm.GetViewCount(), 4);
    EXPECT_TRUE(vm.IsMultiView());
    // The view that was active before the split becomes view 0 and keeps its scale of 0.25.
    EXPECT_EQ(vm.GetActiveView(), vm.GetView(0));
    EXPECT_DOUBLE_EQ(vm.GetView(0)->GetXForm().GetScale(), 0.25);
    EXPECT_EQ(vm.GetView(0)->ClientRect(), QRect(0, 0, 399, 299));
    // Views are numbered left to right, then top to bottom: 1 is top right, 2 bottom left, 3
    // bottom right.
    EXPECT_EQ(vm.GetView(QPoint(600, 100)), vm.GetView(1));
    EXPECT_EQ(vm.GetView(QPoint(100, 500)), vm.GetView(2));
    EXPECT_EQ(vm.GetView(QPoint(600, 500)), vm.GetView(3));
    EXPECT_EQ(vm.GetView(QPoint(400, 100)), nullptr);  // the border between them
    vm.SetActiveView(vm.GetView(3));
    // Going back to one view while view 3 is active still leaves a scale of 0.25 and a region that
    // covers the whole client.
    vm.SwitchToSingleView();
    EXPECT_EQ(vm.GetViewCount(), 1);
    EXPECT_EQ(vm.GetActiveView()->ClientRect(), QRect(0, 0, 800, 600));
    EXPECT_DOUBLE_EQ(vm.GetActiveView()->GetXForm().GetScale(), 0.25);
}
