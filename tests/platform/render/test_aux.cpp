// Overlay objects: what they draw, their hit tests and priorities, the overlay
// renderer's ownership, and the frame gizmo's steps.
#include <cmath>

#include <gtest/gtest.h>

#include "RenderTestKit.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtToothRef.h"

namespace {

QPoint Screen(const ZtPoint& p)
{
    const QPointF s = ZtViewManager::GetInstance().GetActiveView()->ModelToScreen(p);
    return QPoint(int(std::lround(s.x())), int(std::lround(s.y())));
}

// A curve object with an Evaluate member, as the curve library has.
struct Parabola
{
    ZtPoint Evaluate(double t) const { return ZtPoint(t * 10, t * t * 10, 0); }
};

// One with the output-parameter form.
struct Segment
{
    bool Evaluate(double t, ZtPoint& p) const
    {
        p = ZtPoint(0, t * 4, 0);
        return true;
    }
};

class AuxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetRenderState(800, 600);
        ZtViewManager& vm = ZtViewManager::GetInstance();
        vm.FitView(vm.GetActiveView(), ZtBBox(ZtPoint(-10, -10, -10), ZtPoint(10, 10, 10)));
        ZtSystemOption::GetInstance().SetHitPrecision(5);
        aux.SetPainter(&painter);
    }
    ZtAuxRender aux;
    RecordingPainter painter;
};

}  // namespace

TEST_F(AuxTest, HitTestsAtTheirScreenShape)
{
    ZtAuxPoint point(ZtPoint(1, 1, 0));
    const QPoint p = Screen(point.GetPos());
    EXPECT_TRUE(point.HitTest(p.x() + 6, p.y()));  // within the precision and half the marker
    EXPECT_FALSE(point.HitTest(p.x() + 12, p.y()));
    point.SetVisible(false);
    EXPECT_FALSE(point.HitTest(p.x(), p.y()));

    ZtAuxLine line(ZtPoint(-5, 0, 0), ZtPoint(5, 0, 0));
    const QPoint mid = Screen(ZtPoint(1, 0, 0));
    EXPECT_TRUE(line.HitTest(mid.x(), mid.y() + 4));
    EXPECT_FALSE(line.HitTest(mid.x(), mid.y() + 8));
    const QPoint beyond = Screen(ZtPoint(7, 0, 0));
    EXPECT_FALSE(line.HitTest(beyond.x(), beyond.y()));

    ZtAuxCircle circle;
    circle.Set(ZtPoint(), ZtVector(0, 0, 1), 4);
    const QPoint rim = Screen(ZtPoint(0, 4, 0)), centre = Screen(ZtPoint());
    EXPECT_TRUE(circle.HitTest(rim.x(), rim.y() + 3));
    EXPECT_FALSE(circle.HitTest(centre.x(), centre.y()));

    ZtAuxPlane plane;
    plane.Set(ZtBBox(ZtPoint(-2, -2, -2), ZtPoint(2, 2, 2)), ZtPlane(ZtPoint(0, 0, 1), ZtVector(0, 0, 1)));
    EXPECT_NEAR(plane.Normal().z, 1.0, 1e-12);
    EXPECT_NEAR(plane.Center().z, 1.0, 1e-12);
    EXPECT_TRUE(plane.HitTest(centre.x(), centre.y()));
    const QPoint off = Screen(ZtPoint(9, 9, 0));
    EXPECT_FALSE(plane.HitTest(off.x(), off.y()));

    ZtAuxLine2D guide;
    guide.SetPoint(QPoint(10, 10), QPoint(110, 10));
    EXPECT_TRUE(guide.HitTest(60, 13));
    EXPECT_FALSE(guide.HitTest(60, 30));
}

TEST_F(AuxTest, PolylineHitGivesThePointIndex)
{
    ZtAuxPolyline poly({ZtPoint(0, 0, 0), ZtPoint(2, 0, 0), ZtPoint(4, 0, 0), ZtPoint(6, 0, 0)}, {0, 1, 0, 3});
    EXPECT_EQ(poly.GetObjectType(), ZT_OBJ_AUX_POLYLINE);
    const QPoint p2 = Screen(ZtPoint(4, 0, 0));
    ASSERT_TRUE(poly.HitTest(p2.x() + 2, p2.y() - 2));
    EXPECT_EQ(poly.GetHitPointIdx(), 2);
    // On the segment between points 1 and 2, nearer to 1.
    const QPoint seg = Screen(ZtPoint(2.6, 0, 0));
    ASSERT_TRUE(poly.HitTest(seg.x(), seg.y()));
    EXPECT_EQ(poly.GetHitPointIdx(), 1);
    const QPoint away = Screen(ZtPoint(3, 3, 0));
    EXPECT_FALSE(poly.HitTest(away.x(), away.y()));
    EXPECT_EQ(poly.GetHitPointIdx(), -1);
    // Typed points are marked by type.
    poly.SetType(AUX_POLYLINE_TYPED);
    poly.Draw(painter);
    ASSERT_EQ(painter.calls.size(), 3u);  // the line, the control point, the anchor
    EXPECT_EQ(painter.calls[0].what, "lines");
    EXPECT_EQ(painter.calls[0].count, 6u);
}

TEST_F(AuxTest, CurvesTakeAnyObjectThatEvaluates)
{
    ZtAuxCurve curve;
    Parabola parabola;
    curve.SetCurve(&parabola, 11);
    ASSERT_EQ(curve.GetPoints().size(), 11u);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[5].y, 2.5);
    ZtAuxPipeLine tube;
    Segment segment;
    tube.SetBSplineCurve(&segment, 5);
    ASSERT_EQ(tube.GetPoints().size(), 5u);
    EXPECT_DOUBLE_EQ(tube.GetPoints().back().y, 4.0);
    std::vector<ZtPoint> corners;
    std::vector<ZtVector> normals;
    tube.SetRadius(0.5);
    tube.BuildTube(corners, normals);
    EXPECT_EQ(corners.size(), size_t(4 * ZtAuxPipeLine::kSides * 6));
    for (size_t i = 0; i < corners.size(); ++i) {
        // Every corner lies on the tube's surface, its normal pointing out.
        EXPECT_NEAR(std::hypot(corners[i].x, corners[i].z), 0.5, 1e-9);
        EXPECT_NEAR(normals[i].Magnitude(), 1.0, 1e-9);
    }
    const Segment* none = nullptr;
    tube.SetBSplineCurve(none);
    EXPECT_TRUE(tube.GetPoints().empty());
}

TEST_F(AuxTest, PriorityThenDistanceDecideTheHit)
{
    auto* low = new ZtAuxPoint(ZtPoint(0, 0, 0));
    auto* high = new ZtAuxPoint(ZtPoint(0.05, 0, 0));
    auto* near = new ZtAuxPoint(ZtPoint(0, 0, 0));
    high->SetHitPriority(3);
    aux.AddAuxObject(low);
    aux.AddAuxObject(high);
    aux.AddAuxObject(near);
    const QPoint c = Screen(ZtPoint());
    EXPECT_EQ(aux.HitTest(c), high);
    EXPECT_EQ(high->GetHighLight(), 1);
    high->SetHitable(false);
    // Equal priority and distance: the one registered last.
    EXPECT_EQ(aux.HitTest(c), near);
    EXPECT_EQ(high->GetHighLight(), 0);
    near->SetVisible(false);
    EXPECT_EQ(aux.DoSelect(c), low);
    EXPECT_EQ(aux.HitTest(QPoint(0, 0)), nullptr);
    EXPECT_EQ(aux.GetHitObject(), nullptr);
}

// A click selects a selectable object and a second click deselects it; it
// is drawn in the selection colour meanwhile. Other objects keep their state.
TEST_F(AuxTest, AClickTogglesTheSelectionOfSelectableObjects)
{
    auto* outline = new ZtAuxPolyline({ZtPoint(-1, 0, 0), ZtPoint(1, 0, 0)});
    auto* marker = new ZtAuxPoint(ZtPoint(0, 3, 0));
    outline->SetColor(ZtColor(250, 64, 64, 100));
    outline->SetSelectable(true);
    aux.AddAuxObject(outline);
    aux.AddAuxObject(marker);
    const QPoint onLine = Screen(ZtPoint(0.5, 0, 0));
    EXPECT_EQ(aux.DoSelect(onLine), outline);
    EXPECT_TRUE(outline->IsSelected());
    painter.calls.clear();
    outline->Draw(painter);
    ASSERT_FALSE(painter.calls.empty());
    EXPECT_EQ(painter.calls[0].style.color.g, 200) << "the selection colour";
    EXPECT_EQ(aux.DoSelect(onLine), outline);
    EXPECT_FALSE(outline->IsSelected());
    EXPECT_EQ(aux.HitTest(onLine), outline);
    EXPECT_FALSE(outline->IsSelected()) << "hovering selects nothing";
    EXPECT_EQ(aux.DoSelect(Screen(ZtPoint(0, 3, 0))), marker);
    EXPECT_FALSE(marker->IsSelected()) << "not selectable";
}

TEST_F(AuxTest, TheRendererOwnsWhatIsRegistered)
{
    auto* a = new ZtAuxPoint(ZtPoint());
    auto* b = new ZtAuxLine(ZtPoint(), ZtPoint(1, 1, 1));
    auto* c = new ZtAuxText;
    c->SetText("label");
    c->SetIsFront(true);
    EXPECT_TRUE(aux.AddAuxObject(a));
    EXPECT_TRUE(aux.AddAuxObject(c));
    EXPECT_TRUE(aux.AddAuxObject(b));
    aux.AddAuxObject(a);  // once only
    EXPECT_EQ(aux.GetObjects().size(), 3u);
    // Objects in front come last.
    aux.Render();
    ASSERT_EQ(painter.calls.size(), 3u);
    EXPECT_EQ(painter.calls.back().what, "text label");
    aux.SetHitObject(a);
    EXPECT_TRUE(aux.RemoveAuxObject(a, true));  // deleted
    EXPECT_EQ(aux.GetHitObject(), nullptr);
    EXPECT_FALSE(aux.RemoveAuxObject(a, true));
    // An object deleted elsewhere is forgotten, not left dangling.
    delete b;
    EXPECT_EQ(aux.GetObjects().size(), 1u);
    aux.Clear();
    EXPECT_TRUE(aux.GetObjects().empty());
    // A kind not based on the overlay kind is refused.
    ZtAuxLine edge;
    EXPECT_TRUE(edge.SetObjectType(ZT_OBJ_AUX_HOLE_MARKER));
    EXPECT_EQ(edge.GetObjectType(), ZT_OBJ_AUX_HOLE_MARKER);
    EXPECT_FALSE(edge.SetObjectType(ZT_OBJ_JAW));
    EXPECT_EQ(edge.GetObjectType(), ZT_OBJ_AUX_HOLE_MARKER);
}

TEST_F(AuxTest, ScreenTextsAndPicturesCountNegativeCoordinatesFromTheEdges)
{
    const ZtViewRegion& v = *ZtViewManager::GetInstance().GetActiveView();
    ZtAuxText label;
    label.SetText("1.0");
    label.SetTextPos(QPoint(-85, -100));
    EXPECT_EQ(label.BaselineIn(v), QPointF(800 - 85, 600 - 100));
    ZtAuxTexture legend;
    QImage img(20, 200, QImage::Format_RGB888);
    img.fill(Qt::red);
    legend.SetTexture(img);
    EXPECT_TRUE(legend.HadValidImg());
    legend.SetScreenPt({QPoint(-100, -100), QPoint(-100, -250), QPoint(-85, -250), QPoint(-85, -100)});
    EXPECT_TRUE(legend.HitTest(800 - 90, 600 - 150));
    EXPECT_FALSE(legend.HitTest(800 - 50, 600 - 150));
    ZtAuxTexture empty;
    empty.SetTexture(QImage());
    EXPECT_FALSE(empty.HadValidImg());
}

TEST_F(AuxTest, ColouredFacesTakeTheLastColourOfAVertex)
{
    ZtMesh mesh;
    MakeGrid(mesh, 2);
    ZtAuxFace face(&mesh);
    face.SetFaces({0, 3});
    face.AddColorVtx(0, ZtColor(0, 255, 0));
    face.AddColorVtx(0, ZtColor(255, 128, 0));
    EXPECT_EQ(face.GetVertexColor(0), ZtColor(255, 128, 0));
    EXPECT_EQ(face.GetVertexColor(5), face.GetColor());
    face.Draw(painter);
    ASSERT_EQ(painter.calls.size(), 1u);
    EXPECT_EQ(painter.calls[0].count, 6u);
    face.ClearFaces();
    EXPECT_TRUE(face.GetFaces().empty());
    EXPECT_EQ(face.GetVertexColor(0), face.GetColor());
}

// ---- the frame gizmo ---------------------------------------------------------

TEST_F(AuxTest, GizmoHandlesAndModes)
{
    ZtAuxFrame gizmo;
    EXPECT_EQ(gizmo.GetObjectType(), ZT_OBJ_AUX_FRAME);
    gizmo.SetGeometry(ZtFrame(ZtPoint(0, 0, 0), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    gizmo.SetRefDist(10);  // rings of radius 5
    // Seen along -z, the ring about Z is a circle on the screen.
    const QPoint onZRing = Screen(ZtPoint(5, 0, 0) * (std::sqrt(0.5)) + ZtVector(0, 5 * std::sqrt(0.5), 0));
    ASSERT_TRUE(gizmo.HitTest(onZRing.x(), onZRing.y()));
    EXPECT_EQ(gizmo.GetHitIndex(), CLICK_ROTATE_Z);
    EXPECT_EQ(gizmo.GetOperMode(), 1);
    EXPECT_EQ(gizmo.GetClickObject(), CLICK_ROTATE_Z);
    // The arrows exist only with translation.
    const QPoint onXArrow = Screen(ZtPoint(7, 0, 0));
    EXPECT_FALSE(gizmo.HitTest(onXArrow.x(), onXArrow.y()));
    EXPECT_EQ(gizmo.GetHitIndex(), -1);
    EXPECT_EQ(gizmo.GetOperMode(), 2);
    EXPECT_EQ(gizmo.GetClickObject(), CLICK_NONE);
    gizmo.SetSupportTranslate(true);
    ASSERT_TRUE(gizmo.HitTest(onXArrow.x(), onXArrow.y()));
    EXPECT_EQ(gizmo.GetHitIndex(), CLICK_MOVE_X);
    EXPECT_EQ(gizmo.GetOperMode(), 0);
    gizmo.SetShown(0);
    EXPECT_FALSE(gizmo.IsVisible());
    EXPECT_FALSE(gizmo.HitTest(onXArrow.x(), onXArrow.y()));
}

TEST_F(AuxTest, DraggingARingTurnsAboutItsAxisWithTheCursor)
{
    ZtAuxFrame gizmo;
    const ZtPoint o(2, 1, 0);
    gizmo.SetGeometry(ZtFrame(o, ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    gizmo.SetRefDist(10);
    const double r = 5 * std::sqrt(0.5);
    const QPoint a = Screen(o + ZtVector(r, r, 0));
    ASSERT_TRUE(gizmo.HitTest(a.x(), a.y()));
    ASSERT_EQ(gizmo.GetClickObject(), CLICK_ROTATE_Z);
    // A quarter turn of the cursor about the origin, counter-clockwise on the screen.
    const QPoint b = Screen(o + ZtVector(-r, r, 0));
    const ZtMatrix step = gizmo.Transform(a, b, false, false);
    // A pure rotation about Z by +90 degrees (within the pixel rounding): X goes to Y.
    const ZtVector x = step * ZtVector(1, 0, 0);
    EXPECT_NEAR(x.x, 0, 1e-2);
    EXPECT_NEAR(x.y, 1, 1e-3);
    EXPECT_NEAR(step.GetTranslation().Magnitude(), 0, 1e-12);
    // The gizmo follows about its own origin.
    EXPECT_NEAR(gizmo.GetFrame().DirX().y, x.y, 1e-12);
    EXPECT_NEAR(gizmo.GetFrame().GetOrigin().DistanceToPoint(o), 0, 1e-9);
    // Re-centred on the origin, the step keeps the origin in place.
    EXPECT_NEAR((ZtRecentreStep(step, o) * o).DistanceToPoint(o), 0, 1e-9);
    // With Shift the step is a fifth as large.
    ZtAuxFrame fine;
    fine.SetGeometry(ZtFrame(o, ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    fine.SetRefDist(10);
    ASSERT_TRUE(fine.HitTest(a.x(), a.y()));
    const ZtVector fx = fine.Transform(a, b, true, false) * ZtVector(1, 0, 0);
    EXPECT_NEAR(std::atan2(fx.y, fx.x), std::atan2(x.y, x.x) / 5, 1e-9);
}

TEST_F(AuxTest, DraggingAnArrowMovesAlongItsAxisByTheCursorDistance)
{
    ZtAuxFrame gizmo;
    gizmo.SetSupportTranslate(true);
    gizmo.SetGeometry(ZtFrame(ZtPoint(), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    gizmo.SetRefDist(10);
    const QPoint a = Screen(ZtPoint(4, 0, 0));
    ASSERT_TRUE(gizmo.HitTest(a.x(), a.y()));
    ASSERT_EQ(gizmo.GetClickObject(), CLICK_MOVE_X);  // over the Y ring seen edge-on: the arrow wins
    // The cursor goes 2 mm along X and 1 mm across it: only the part along X counts.
    const QPoint b = Screen(ZtPoint(6, 1, 0));
    const ZtMatrix step = gizmo.Transform(a, b, false, false);
    EXPECT_NEAR(step.GetTranslation().x, 2.0, 0.05);
    EXPECT_NEAR(step.GetTranslation().y, 0.0, 1e-9);
    EXPECT_NEAR(gizmo.GetFrame().GetOrigin().x, step.GetTranslation().x, 1e-12);
    // Ctrl moves in the screen plane whatever the handle.
    const ZtMatrix free = gizmo.Transform(a, b, false, true);
    EXPECT_NEAR(free.GetTranslation().y, 1.0, 0.05);
    // No handle, no step.
    gizmo.SetClickObject(CLICK_NONE);
    EXPECT_TRUE(gizmo.Transform(a, b, false, false).IsIdentity());
}

TEST_F(AuxTest, TypedStepsTurnByDegreesAndMoveByMillimetres)
{
    ZtAuxFrame gizmo;
    gizmo.SetGeometry(ZtFrame(ZtPoint(1, 2, 3), ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    const ZtMatrix turn = gizmo.Transform(CLICK_ROTATE_X, 90.0);
    const ZtVector y = turn * ZtVector(0, 1, 0);
    EXPECT_NEAR(y.z, 1, 1e-12);
    const ZtMatrix move = gizmo.Transform(CLICK_MOVE_Z, -2.5);
    // Along the gizmo's Z, which the turn laid onto -Y.
    EXPECT_NEAR(move.GetTranslation().y, 2.5, 1e-12);
    EXPECT_TRUE(gizmo.Transform(CLICK_NONE, 10).IsIdentity());
    EXPECT_TRUE(gizmo.Transform(CLICK_MOVE_FREE, 10).IsIdentity());
    EXPECT_TRUE(gizmo.Transform(CLICK_ROTATE_Y, NAN).IsIdentity());
}

// ---- the display cache ------------------------------------------------------------

TEST_F(AuxTest, DisplayCacheDrawsReferencesOfShownJawsAndTheToothNumbers)
{
    ZtModel model;
    ZtJaw* jaw = AddGridJaw(model, true, 4, 1.0, 0.0);
    auto ref = std::make_unique<ZtToothRef>(ZtFDI(11), jaw);
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(1), ZtVector(0, 0, 1));
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(7), ZtVector(0, 0, 1));
    ref->AddFeaturePoint(jaw->GetVertex(12), 1);
    model.GetReferences().Add(std::move(ref));
    auto* tooth = new ZtTooth;
    tooth->SetParent(jaw);
    tooth->SetFDI(11);
    tooth->SetToothKind(TOOTH_KIND_DECIDUOUS);
    MakeGrid(*tooth, 1, 1.0, 1.0);
    model.AddEntity(tooth);
    ZtCacheStuff& cache = ZtCacheStuff::GetInstance();
    cache.SetModel(&model);
    cache.SetShowToothFDI(true);
    cache.Draw(painter);
    std::vector<std::string> what;
    for (const auto& c : painter.calls) what.push_back(c.what);
    // The FACC line through its points, its two points (green), the feature point (red), the label 51.
    EXPECT_EQ(what, (std::vector<std::string>{"lines", "points", "points", "text 51"}));
    EXPECT_EQ(painter.calls[0].count, 2u);
    // A hidden jaw shows no references; hidden references show nothing at all.
    painter.calls.clear();
    jaw->SetVisible(false);
    cache.Draw(painter);
    EXPECT_EQ(painter.calls.size(), 1u);  // the label of the tooth only
    jaw->SetVisible(true);
    painter.calls.clear();
    cache.SetShowToothRef(false);
    cache.SetShowToothFDI(false);
    cache.Draw(painter);
    EXPECT_TRUE(painter.calls.empty());
    // Collision colouring of faces.
    cache.ShowCollisionInfo({ZtCollisionPatch{jaw, {0, 1, 99}, ZtColor(255, 0, 0), {}}});
    cache.Draw(painter);
    ASSERT_EQ(painter.calls.size(), 1u);
    EXPECT_EQ(painter.calls[0].count, 6u);  // the face out of range is left out
    cache.Clear();
    painter.calls.clear();
    cache.Draw(painter);
    EXPECT_TRUE(painter.calls.empty());
}
