// The jaw axis page: the automatic frame of a jaw from its tooth references
// and its fallbacks, the frames the page gives on opening, and turns of a
// picked jaw's frame by a typed step or a drag with their undo.
#include <cmath>

#include <gtest/gtest.h>

#include "CJawsAxialDlg.h"
#include "EditPageFixture.h"
#include "ZtAuxFrame.h"
#include "ZtKeyState.h"
#include "ZtNurbsCurve.h"
#include "ZtToothRef.h"

namespace {

// Reference points of one jaw: the two mid-curve ends of each of the four
// teeth with curves, and the second molars' feature points.
struct JawPoints
{
    bool upper = true;
    ZtPoint incisorA[2], incisorB[2], premolar[2], molar[2];
    ZtPoint molarFeature[2];  // type 4, second molar of the premolar side first
};

class JawAxisTest : public EditPageTest
{
protected:
    void TearDown() override
    {
        Model().GetReferences().Clear();
        EditPageTest::TearDown();
    }
    // A jaw whose vertices are the given points (each molar also gets three
    // more feature points of other types), with its references.
    ZtJaw* AddJawWithReferences(const JawPoints& p, const std::vector<int>& skip = {}, int molarFeatures = 4)
    {
        std::vector<ZtPoint> pos;
        auto add = [&](const ZtPoint& q) {
            pos.push_back(q);
            return int(pos.size()) - 1;
        };
        const bool up = p.upper;
        const int fdis[4] = {up ? 11 : 31, up ? 21 : 41, up ? 25 : 45, up ? 26 : 46};
        const ZtPoint* ends[4] = {p.incisorA, p.incisorB, p.premolar, p.molar};
        std::vector<int> ids;
        for (const ZtPoint* e : ends) {
            ids.push_back(add(e[0]));
            ids.push_back(add(e[1]));
        }
        const int molars[2] = {up ? 27 : 47, up ? 17 : 37};
        std::vector<int> feature[2];
        for (int m = 0; m < 2; ++m) {
            feature[m].push_back(add(p.molarFeature[m]));
            for (int k = 1; k < 4; ++k) feature[m].push_back(add(p.molarFeature[m] + ZtVector(0.3 * k, 0.1, 0)));
        }
        std::vector<ZtTriangle> tris;
        for (size_t i = 0; i + 2 < pos.size(); ++i) tris.push_back({int(i), int(i + 1), int(i + 2)});
        ZtMesh mesh;
        mesh.SetGeometry(pos, tris);
        ZtJaw* jaw = AddJawMesh(mesh, up);
        auto skipped = [&](int fdi) { return std::find(skip.begin(), skip.end(), fdi) != skip.end(); };
        for (int i = 0; i < 4; ++i) {
            if (skipped(fdis[i])) continue;
            auto ref = std::make_unique<ZtToothRef>(ZtFDI(fdis[i]), jaw);
            ref->GetMidCurve()->SetCurve(
                ZtBSplineCurve::CreateInterpolateCurve({jaw->GetPos(ids[size_t(2 * i)]), jaw->GetPos(ids[size_t(2 * i + 1)])}, false));
            Model().GetReferences().Add(std::move(ref));
        }
        for (int m = 0; m < 2; ++m) {
            if (skipped(molars[m])) continue;
            auto ref = std::make_unique<ZtToothRef>(ZtFDI(molars[m]), jaw);
            for (int k = 0; k < molarFeatures; ++k)
                ref->AddFeaturePoint(jaw->GetVertex(feature[m][size_t(k)]), k == 0 ? 4 : 1);
            Model().GetReferences().Add(std::move(ref));
        }
        return jaw;
    }
    // An upper jaw laid as the generator lays it: front towards -y, the
    // patient's left towards +x, roots up.
    static JawPoints UpperPoints()
    {
        JawPoints p;
        p.upper = true;
        p.incisorA[0] = {-4, -28, 0}, p.incisorA[1] = {-0.2, -29, 0};   // 11
        p.incisorB[0] = {0.2, -29, 0}, p.incisorB[1] = {4, -28, 0};     // 21
        p.premolar[0] = {19, -8, 0.5}, p.premolar[1] = {20, -5, 0.5};   // 25
        p.molar[0] = {20.5, -4.5, 0.5}, p.molar[1] = {22, 4, 0.5};      // 26
        p.molarFeature[0] = {23, 12, 1};                                // 27
        p.molarFeature[1] = {-23, 12, 1};                               // 17
        return p;
    }
};

}  // namespace

TEST_F(JawAxisTest, AutomaticFrameOfTheUpperAndTheLowerJaw)
{
    for (bool up : {true, false}) {
        Model().GetReferences().Clear();
        JawPoints p = UpperPoints();
        p.upper = up;
        if (!up) {
            // The lower premolar side is the patient's right: mirrored in x.
            for (ZtPoint* q : {&p.premolar[0], &p.premolar[1], &p.molar[0], &p.molar[1]}) q->x = -q->x;
            std::swap(p.molarFeature[0], p.molarFeature[1]);
        }
        ZtJaw* jaw = AddJawWithReferences(p);
        ZtFrame f;
        ASSERT_TRUE(CJawsAxialDlg::ComputeAutoFrame(Model().GetReferences(), jaw, f)) << up;
        // X from the molars' midpoint (0, 12, 1) to the incisors' contact (0, -29, 0).
        const ZtVector x = (ZtPoint(0, -29, 0) - ZtPoint(0, 12, 1)).Normalized();
        EXPECT_GT(f.DirX() % x, 1 - 1e-12);
        // Y in the plane of the three points, towards the premolar side.
        EXPECT_GT(f.DirY().x * (up ? 1 : -1), 0.99);
        const ZtVector n = ((ZtPoint(-23, 12, 1) - ZtPoint(23, 12, 1)) * (ZtPoint(0, -29, 0) - ZtPoint(23, 12, 1))).Normalized();
        EXPECT_LT(std::fabs(f.DirY() % n), 1e-12);
        // The origin on the X line.
        const ZtVector om = f.GetOrigin() - ZtPoint(0, 12, 1);
        EXPECT_LT((om - x * (om % x)).Magnitude(), 1e-9);
        EXPECT_GT(f.DirZ().z * (up ? 1 : -1), 0.99) << "Z to the roots";
    }
}

TEST_F(JawAxisTest, IncompleteReferencesGiveNoAutomaticFrame)
{
    struct Case
    {
        const char* what;
        std::vector<int> skip;
        int molarFeatures;
    } cases[] = {
        {"no 26", {26}, 4},
        {"no 11", {11}, 4},
        {"no 17", {17}, 4},
        {"molars with three feature points", {}, 3},
    };
    for (const Case& c : cases) {
        Model().GetReferences().Clear();
        ZtJaw* jaw = AddJawWithReferences(UpperPoints(), c.skip, c.molarFeatures);
        ZtFrame f;
        EXPECT_FALSE(CJawsAxialDlg::ComputeAutoFrame(Model().GetReferences(), jaw, f)) << c.what;
    }
    // A second molar whose feature points have no type-4 point.
    Model().GetReferences().Clear();
    ZtJaw* jaw = AddJawWithReferences(UpperPoints());
    ZtToothRef* r27 = Model().GetReferences().Get(27);
    ASSERT_TRUE(r27);
    std::vector<ZtFeaturePoint> fps = r27->GetFeaturePoint();
    r27->ClearFeaturePoints();
    for (const ZtFeaturePoint& fp : fps) r27->AddFeaturePoint(fp.GetVtx(), 1);
    ZtFrame f;
    EXPECT_FALSE(CJawsAxialDlg::ComputeAutoFrame(Model().GetReferences(), jaw, f)) << "no frame built on the origin";
    // The missing 26 marked as such: no frame either.
    Model().GetReferences().Clear();
    jaw = AddJawWithReferences(UpperPoints());
    Model().GetReferences().Get(26)->SetToothKind(4);
    EXPECT_FALSE(CJawsAxialDlg::ComputeAutoFrame(Model().GetReferences(), jaw, f));
    // Then the page's opening gives the solver's own frame; a valid frame stays.
    CJawsAxialDlg::InitJawFrames(Model().GetReferences(), {jaw});
    EXPECT_TRUE(jaw->GetFrame().IsValid());
    const ZtFrame kept(ZtPoint(1, 2, 3), ZtVector(0, 1, 0), ZtVector(-1, 0, 0));
    jaw->SetFrame(kept);
    CJawsAxialDlg::InitJawFrames(Model().GetReferences(), {jaw});
    EXPECT_TRUE(jaw->GetFrame() == kept);
}

TEST_F(JawAxisTest, TypedTurnsAndTheirUndoRestoreTheFrameAndLeaveTheMesh)
{
    ZtJaw* jaw = AddJawWithReferences(UpperPoints());
    auto* page = Open<CJawsAxialDlg>(TOOL_JAW_AXIS);
    ASSERT_TRUE(page);
    ASSERT_TRUE(jaw->GetFrame().IsValid()) << "the page gives the jaw its frame";
    const ZtFrame before = jaw->GetFrame();
    const std::vector<ZtPoint> mesh = jaw->GetPositions();
    page->DoSelect(jaw);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    page->GetGizmo()->SetClickObject(CLICK_ROTATE_Z);
    page->UseDlgData(12.5);
    page->GetGizmo()->SetClickObject(CLICK_ROTATE_X);
    page->UseDlgData(-7);
    EXPECT_EQ(page->GetUndoCount(), 2u);
    EXPECT_LT(jaw->GetFrame().DirX() % before.DirX(), 0.99);
    const ZtFrame turned = jaw->GetFrame();
    page->UseDlgData(0);
    EXPECT_EQ(page->GetUndoCount(), 3u) << "a typed step is an undo step, even one that turns nothing";
    EXPECT_EQ(jaw->GetPositions(), mesh) << "a turn moves the frame only";
    page->Undo();
    EXPECT_TRUE(jaw->GetFrame() == turned);
    page->Undo();
    page->Undo();
    const ZtFrame& after = jaw->GetFrame();
    EXPECT_LT(after.GetOrigin().DistanceToPoint(before.GetOrigin()), 1e-8);
    EXPECT_LT((after.DirX() - before.DirX()).Magnitude(), 1e-8);
    EXPECT_LT((after.DirY() - before.DirY()).Magnitude(), 1e-8);
    EXPECT_LT((after.DirZ() - before.DirZ()).Magnitude(), 1e-8);
    EXPECT_EQ(jaw->GetPositions(), mesh);
}

// Every release after a drag of the gizmo records the turn, even one that
// ended where it began; a press without a move records nothing.
TEST_F(JawAxisTest, EveryReleasedDragIsAnUndoStep)
{
    ZtJaw* jaw = AddJawWithReferences(UpperPoints());
    auto* page = Open<CJawsAxialDlg>(TOOL_JAW_AXIS);
    ASSERT_TRUE(page);
    Fit();
    page->DoSelect(jaw);
    ZtAuxFrame* gizmo = page->GetGizmo();
    ASSERT_TRUE(gizmo->IsVisible());
    const QPoint on = Screen(gizmo->GetFrame().GetOrigin());
    ASSERT_TRUE(gizmo->HitTest(on.x(), on.y()));
    const ZtFrame before = jaw->GetFrame();
    ZtRenderStatus::GetInstance().SetLastCursorPoint(on);

    page->LButtonDownCallback(MK_LBUTTON, on);
    page->LButtonUpCallback(0, on);
    EXPECT_EQ(page->GetUndoCount(), 0u) << "a press without a move is no drag";

    page->LButtonDownCallback(MK_LBUTTON, on);
    page->MouseMoveCallback(MK_LBUTTON, on);
    page->LButtonUpCallback(0, on);
    EXPECT_EQ(page->GetUndoCount(), 1u) << "a drag that turned nothing is recorded";
    EXPECT_TRUE(jaw->GetFrame() == before);
    page->Undo();
    EXPECT_EQ(page->GetUndoCount(), 0u);
    EXPECT_TRUE(jaw->GetFrame() == before);
}

// Cancelling the page leaves the jaws' frames as they were when it opened:
// the automatic frame it gave goes with the turns made.
TEST_F(JawAxisTest, CancelGivesBackTheFramesTheJawsHadWhenThePageOpened)
{
    ZtJaw* jaw = AddJawWithReferences(UpperPoints());
    const ZtFrame entry = jaw->GetFrame();
    ASSERT_FALSE(entry.IsValid());
    auto* page = Open<CJawsAxialDlg>(TOOL_JAW_AXIS);
    ASSERT_TRUE(page);
    ASSERT_TRUE(jaw->GetFrame().IsValid()) << "the page gives the jaw its automatic frame";
    page->DoSelect(jaw);
    page->GetGizmo()->SetClickObject(CLICK_ROTATE_Z);
    page->UseDlgData(10);
    ASSERT_TRUE(page->Cancel());
    EXPECT_TRUE(jaw->GetFrame() == entry);
    EXPECT_FALSE(jaw->GetFrame().IsValid());
}
