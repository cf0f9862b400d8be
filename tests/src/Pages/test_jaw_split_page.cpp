// The gingival-gap page: the section loop and influence region tables, and the
// page in the main window (its jaw choice, the line drawn in the view, the
// processing with its undo and revert).
#include <QLineEdit>
#include <QTest>

#include "CDigitalEdit.h"
#include "CJawSplitDlg.h"
#include "EditPageFixture.h"
#include "JawSplitGeometry.h"
#include "ZtAuxObjects.h"
#include "ZtButtons.h"
#include "ZtToothRef.h"

using namespace jawsplit;

namespace {

// A loop of section points on consecutive vertices of a mesh (vertex ids
// from `first`), at the given positions; closed ones repeat the first point.
ZtSectionLoop MakeLoop(const ZtMesh& mesh, const std::vector<ZtPoint>& pts, bool closed, int first)
{
    ZtSectionLoop loop;
    for (size_t i = 0; i < pts.size(); ++i) loop.emplace_back(mesh.GetVertex(first + int(i)), pts[i]);
    if (closed) loop.push_back(loop.front());
    return loop;
}

std::vector<ZtPoint> Square(double x0, double side, int corners = 4)
{
    std::vector<ZtPoint> p{{x0, 0, 0}, {x0 + side, 0, 0}, {x0 + side, side, 0}, {x0, side, 0}};
    for (int k = 4; k < corners; ++k) p.emplace_back(x0, side * (k - 3) / double(corners), 0);
    return p;
}

}  // namespace

// ---- the first choice ----------------------------------------------------------------

struct SegmentCase
{
    const char* name;
    std::vector<std::vector<ZtPoint>> closed;  // closed loops, in Intersect's order
    std::vector<ZtPoint> open;                 // an open chain put first
    int expected;                              // index among the closed loops, -1 none
};

class LoopInSegment : public ::testing::TestWithParam<SegmentCase>
{
};

TEST_P(LoopInSegment, TakesTheClosedLoopOfMostPointsWhollyOverTheSegment)
{
    const SegmentCase& c = GetParam();
    const ZtMesh mesh = fixtures::Grid(8);
    std::vector<ZtSectionLoop> loops;
    if (!c.open.empty()) loops.push_back(MakeLoop(mesh, c.open, false, 60));
    for (size_t i = 0; i < c.closed.size(); ++i) loops.push_back(MakeLoop(mesh, c.closed[i], true, int(i) * 10));
    ZtSectionLoop chosen;
    const bool found = FindLoopInSegment(loops, ZtPoint(0, 0, 0), ZtPoint(10, 0, 0), chosen);
    ASSERT_EQ(found, c.expected >= 0);
    if (found)
    {
        EXPECT_EQ(chosen.front().GetElementId(), c.expected * 10) << "the loop of that index";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoopInSegment,
    ::testing::Values(SegmentCase{"MorePointsWins", {Square(1, 1), Square(4, 1, 6)}, {}, 1},
                      SegmentCase{"TieFirstWins", {Square(1, 1), Square(4, 1)}, {}, 0},
                      SegmentCase{"BothEndsInclusive", {Square(0, 10)}, {}, 0},
                      SegmentCase{"JustBeforeStart", {Square(-0.0001, 1), Square(5, 1)}, {}, 1},
                      SegmentCase{"JustBeyondEnd", {Square(9.0001, 1)}, {}, -1},
                      SegmentCase{"OpenChainsNeverChosen", {}, Square(2, 1, 12), -1},
                      SegmentCase{"OpenChainBeside", {Square(2, 1)}, Square(4, 1, 12), 0}),
    [](const auto& info) { return info.param.name; });

// ---- the second choice ----------------------------------------------------------------

TEST(LoopNearLine, TheNearestPointKeepsTheFirstOfEqualsAndTheLongestSegmentSkipsTheLast)
{
    const ZtMesh mesh = fixtures::Grid(8);
    // q0 at the origin, q1 at (10, 0, 0): points 1 mm from each.
    const std::vector<ZtSectionLoop> loops = {
        MakeLoop(mesh, {{1, 0, 0}, {1, 2, 0}}, false, 0),
        MakeLoop(mesh, {{9, 0, 0}, {9, 0.5, 0}, {9, 30, 0}}, false, 10),
    };
    const NearestSectionPoint n = FindNearestSectionPoint(loops, ZtPoint(0, 0, 0), ZtPoint(10, 0, 0));
    ASSERT_TRUE(n.found);
    EXPECT_EQ(n.point.GetElementId(), 0) << "equally near: the earlier point";
    EXPECT_DOUBLE_EQ(n.distance, 1.0);
    // 29.5 from (9, 0.5) to (9, 30); the last point's way back to the first is not a segment.
    EXPECT_DOUBLE_EQ(n.longestSegment, 29.5);
    EXPECT_FALSE(FindNearestSectionPoint({}, ZtPoint(), ZtPoint()).found);
}

TEST(LoopNearLine, FailsWhenTheNearestPointIsFartherThanTheLongestSegment)
{
    const ZtMesh mesh = fixtures::Grid(8);
    const std::vector<ZtSectionLoop> far = {MakeLoop(mesh, {{0, 5, 0}, {0, 5.5, 0}, {0, 6, 0}}, false, 0)};
    ZtSectionLoop chosen;
    ZtPlane plane(ZtPoint(0, 0, 0), ZtVector(1, 0, 0));
    EXPECT_FALSE(FindLoopNearLine(mesh, far, ZtPoint(0, 0, 0), ZtPoint(0, 0, 1), ZtVector(0, 0, -1), chosen, plane));
    EXPECT_TRUE(chosen.empty());
    EXPECT_EQ(plane.Normal(), ZtVector(1, 0, 0)) << "the plane stays";
    EXPECT_FALSE(FindLoopNearLine(mesh, {}, ZtPoint(), ZtPoint(), ZtVector(0, 0, -1), chosen, plane));
}

// An edge's point stands for the edge's first vertex; a vertex's for itself.
TEST(LoopNearLine, ASectionPointOnAnEdgeStandsForItsFirstVertex)
{
    const ZtMesh mesh = fixtures::Grid(3);
    const int e = mesh.GetEdgeIdFromVertex(5, 6);
    const ZtEdgePoint onEdge(mesh.GetEdge(e), ZtPoint(1.5, 1, 0));
    EXPECT_EQ(GetSectionPointVertex(onEdge), mesh.GetEdge(e).Get2VtxId()[0]);
    EXPECT_EQ(GetSectionPointVertex(ZtEdgePoint(mesh.GetVertex(7), ZtPoint())), 7);
    EXPECT_EQ(GetSectionPointVertex(ZtEdgePoint()), -1);
    std::vector<int> faces;
    GetFacesAroundSectionPoint(onEdge, faces);
    EXPECT_EQ(faces.size(), 2u);
    GetFacesAroundSectionPoint(ZtEdgePoint(mesh.GetVertex(5), ZtPoint()), faces);
    EXPECT_EQ(faces.size(), 2u + 6u);
}

TEST(LoopNearLine, APerimeterOfThreeMillimetresPassesAndOneABitLongerDoesNot)
{
    const ZtMesh mesh = fixtures::Grid(8);
    const struct
    {
        double side;
        bool through;
        bool picked;
    } cases[] = {{0.75, true, true}, {0.750025, true, false}, {0.5, false, false}};
    for (const auto& c : cases)
    {
        std::vector<ZtSectionLoop> loops = {MakeLoop(mesh, Square(0, c.side), true, 20)};
        if (!c.through)  // near vertex 20, but on edges
            for (ZtEdgePoint& p : loops[0]) p.SetElement(mesh.GetEdge(mesh.GetEdgeIdFromVertex(20, 21)));
        ZtSectionLoop chosen;
        EXPECT_EQ(PickLoopThroughVertex(loops, 20, chosen), c.picked) << c.side;
        EXPECT_EQ(IsLoopLongerThan(loops[0], 3.0), 4 * c.side > 3.0) << c.side;
    }
    EXPECT_FALSE(IsLoopLongerThan({}, -1.0));
}

// ---- the region ------------------------------------------------------------------------

namespace {

// The section of a unit grid of 10 x 10 cells by the plane x = c.
ZtSectionLoop GridSection(const ZtMesh& grid, const ZtPlane& plane)
{
    std::vector<ZtSectionLoop> loops;
    grid.Intersect(plane, loops);
    return loops.empty() ? ZtSectionLoop() : loops[0];
}

}  // namespace

// Whole layers only, while every vertex of the next layer lies within x of
// the plane; x itself counts as within. Growing again with another value
// gives what a fresh growth gives.
TEST(InfluenceRegion, TakesWholeLayersWithinTheInfluenceValue)
{
    const ZtMesh grid = fixtures::Grid(10);
    const ZtPlane plane(ZtPoint(5.5, 0, 0), ZtVector(1, 0, 0));
    const ZtSectionLoop loop = GridSection(grid, plane);
    ASSERT_FALSE(loop.empty());
    const size_t column = 20;  // faces of one column of 10 cells
    EXPECT_EQ(GrowRegion(grid, loop, plane, 1.4999).size(), column) << "the first layer reaches 1.5: seeds only";
    const std::vector<int> three = GrowRegion(grid, loop, plane, 1.5);
    EXPECT_EQ(three.size(), 3 * column) << "1.5 counts as within; the next layer reaches 2.5";
    std::set<int> unique(three.begin(), three.end());
    EXPECT_EQ(unique.size(), three.size()) << "no face twice";
    for (int f = 0; f < int(column); ++f) EXPECT_GE(grid.GetPos(grid.GetFaceVtx(three[size_t(f)])[0]).x, 5.0);
    EXPECT_EQ(GrowRegion(grid, loop, plane, 2.5), GrowRegion(grid, loop, plane, 2.5));
    EXPECT_EQ(GrowRegion(grid, ZtSectionLoop(), plane, 3.0).size(), 0u);
}

// A face with a vertex on the plane and the others below it is green; one
// vertex above makes it orange.
TEST(InfluenceRegion, FacesOnTheNonPositiveSideAreGreen)
{
    const ZtMesh grid = fixtures::Grid(10);
    const ZtPlane plane(ZtPoint(5, 0, 0), ZtVector(1, 0, 0));
    std::vector<int> region;
    for (int f = 0; f < grid.GetFaceCount(); ++f) region.push_back(f);
    std::vector<int> green, orange;
    SplitRegionBySide(grid, region, plane, green, orange);
    EXPECT_EQ(green.size(), 100u) << "the five columns left of x = 5, touching it";
    EXPECT_EQ(orange.size(), 100u);
    for (int f : green)
        for (int v : grid.GetFaceVtx(f)) EXPECT_LE(grid.GetPos(v).x, 5.0);
}

// ---- the page ----------------------------------------------------------------------------

class JawSplitPageTest : public EditPageTest
{
protected:
    // The upper jaw: a tube along x from 0 to 20 (rings every 0.25), seen
    // from above; the lower one beside it.
    void AddTubes(bool lower = true)
    {
        upper = AddJawMesh(TubeAlongX(2.0, 20.0, 0.25), true);
        if (lower) this->lower = AddJawMesh(TubeAlongX(2.0, 20.0, 0.25, ZtVector(0, 10, 0)), false);
        Fit();
    }
    // A line drawn across the tube at x: two clicks, the pointer moved between.
    void DrawAcross(CJawSplitDlg* page, double x, double y = 0)
    {
        const QPoint a = Screen(ZtPoint(x, y + 3, 0)), b = Screen(ZtPoint(x, y - 3, 0));
        page->LButtonUpCallback(0, a);
        page->MouseMoveCallback(0, b);
        page->LButtonUpCallback(0, b);
    }
    CJawSplitDlg* OpenPage()
    {
        auto* page = Open<CJawSplitDlg>(TOOL_JAW_SPLIT);
        EXPECT_TRUE(page);
        return page;
    }
    void SetInfluence(CJawSplitDlg* page, const char* text)
    {
        page->GetInfluenceEdit()->setText(text);
        SendMessage(page, WM_DIGITAL_EDIT_CHANGED, 0, DIGITAL_EDIT_ENTERED);
    }
    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
};

struct InitialJawCase
{
    const char* name;
    bool upper, upperShown, lower, lowerShown;
    int checked;  // 1369, 1370 or 0
};

class InitialJaw : public JawSplitPageTest, public ::testing::WithParamInterface<InitialJawCase>
{
};

TEST_P(InitialJaw, ChoosesTheFirstShownJawElseAnyUpperThenLower)
{
    const InitialJawCase& c = GetParam();
    if (c.upper) casefx::AddJaw(Model(), true)->SetVisible(c.upperShown);
    if (c.lower) casefx::AddJaw(Model(), false)->SetVisible(c.lowerShown);
    CJawSplitDlg* page = OpenPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->IsDlgButtonChecked(CJawSplitDlg::IDC_UPPER) == BST_CHECKED, c.checked == CJawSplitDlg::IDC_UPPER);
    EXPECT_EQ(page->IsDlgButtonChecked(CJawSplitDlg::IDC_LOWER) == BST_CHECKED, c.checked == CJawSplitDlg::IDC_LOWER);
    if (c.checked == 0) EXPECT_EQ(page->GetCurrentJaw(), nullptr);
    else EXPECT_EQ(page->GetCurrentJaw()->IsUp(), c.checked == CJawSplitDlg::IDC_UPPER);
    EXPECT_EQ(page->GetDlgItemText(CJawSplitDlg::IDC_DISTANCE), "0.000mm");
    EXPECT_FALSE(page->GetDlgItem(CJawSplitDlg::IDC_PROCESS)->isEnabled());
    // Only the chosen jaw stays shown.
    for (ZtJaw* jaw : Model().GetJaws()) EXPECT_EQ(jaw->IsVisible(), jaw == page->GetCurrentJaw());
    // With no jaw, a click in the view does nothing at all.
    page->LButtonUpCallback(0, QPoint(10, 10));
    page->LButtonUpCallback(0, QPoint(50, 50));
    if (c.checked == 0)
    {
        EXPECT_TRUE(page->GetClickPoints().empty());
    }
    EXPECT_EQ(answers->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, InitialJaw,
                         ::testing::Values(InitialJawCase{"UpperShown", true, true, true, true, 1369},
                                           InitialJawCase{"UpperHiddenLowerShown", true, false, true, true, 1370},
                                           InitialJawCase{"BothHidden", true, false, true, false, 1369},
                                           InitialJawCase{"OnlyLowerHidden", false, false, true, false, 1370},
                                           InitialJawCase{"NoJaw", false, false, false, false, 0}),
                         [](const auto& info) { return info.param.name; });

// A line across the tube finds its section as the gap's loop, grows the
// region, processes it: the tube is cut in two that stand apart.
TEST_F(JawSplitPageTest, ALineAcrossAJoinFindsItsLoopAndProcessingOpensIt)
{
    AddTubes(false);
    CJawSplitDlg* page = OpenPage();
    ASSERT_EQ(page->GetCurrentJaw(), upper);
    DrawAcross(page, 5.1);
    ASSERT_FALSE(page->GetChosenLoop().empty()) << (answers->Texts().empty() ? "" : answers->Texts()[0]);
    EXPECT_TRUE(IsClosedLoop(page->GetChosenLoop()));
    EXPECT_NEAR(std::fabs(page->GetSectionPlane().Normal().x), 1.0, 1e-9) << "the plane holds the line and the view";
    EXPECT_FALSE(page->GetRegion().empty());
    EXPECT_TRUE(page->GetRegionOverlay()->IsVisible());
    EXPECT_TRUE(page->GetDlgItem(CJawSplitDlg::IDC_PROCESS)->isEnabled());
    EXPECT_TRUE(page->GetClickPoints().empty());

    page->OnProcess();
    EXPECT_EQ(page->GetUndoCount(), 1u);
    EXPECT_TRUE(page->GetRegion().empty()) << "cleared after processing";
    const double gap = std::stod(page->GetDlgItemText(CJawSplitDlg::IDC_DISTANCE).toStdString());
    EXPECT_GT(gap, 0.2);
    std::vector<std::vector<int>> groups;
    upper->GroupByFace(fixtures::AllFaces(*upper), groups);
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_EQ(upper->GetFace2ToothIndex().size(), size_t(upper->GetFaceCount()));
    EXPECT_EQ(answers->Count(), 0u);
}

// Processing runs behind the wait dialog: its "取消" leaves the jaw, the
// region, the references and the undo stack as they were.
TEST_F(JawSplitPageTest, CancellingTheProcessingLeavesTheJawAsItWas)
{
    AddTubes(false);
    CJawSplitDlg* page = OpenPage();
    DrawAcross(page, 5.1);
    ASSERT_FALSE(page->GetRegion().empty());
    const ZtMesh before = *upper;
    const auto region = page->GetRegion();
    {
        CancelEveryWait cancel;
        page->OnProcess();
        EXPECT_EQ(cancel.dialogs, 1) << "the work showed the wait dialog";
        EXPECT_TRUE(cancel.cancelShown);
    }
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(upper->GetPositions(), before.GetPositions());
    EXPECT_EQ(upper->GetTriangles(), before.GetTriangles());
    EXPECT_EQ(page->GetRegion(), region) << "the region stays for another try";
    EXPECT_TRUE(page->GetDlgItem(CJawSplitDlg::IDC_PROCESS)->isEnabled());
    EXPECT_EQ(answers->Count(), 0u) << "a cancel says nothing";
    page->OnProcess();
    EXPECT_EQ(page->GetUndoCount(), 1u) << "and the next press processes it";
}

// A value typed and not confirmed: the next click regrows the region with
// it and does nothing else; the click after it starts a new line.
TEST_F(JawSplitPageTest, AClickAfterAnUnconfirmedValueRegrowsTheRegion)
{
    AddTubes(false);
    CJawSplitDlg* page = OpenPage();
    DrawAcross(page, 5.1);
    const size_t before = page->GetRegion().size();
    ASSERT_GT(before, 0u);
    page->GetInfluenceEdit()->setText("0.40");
    EXPECT_EQ(page->GetInfluence(), 1.0) << "not taken yet";
    page->LButtonUpCallback(0, Screen(ZtPoint(12, 3, 0)));
    EXPECT_DOUBLE_EQ(page->GetInfluence(), 0.4);
    EXPECT_LT(page->GetRegion().size(), before);
    EXPECT_TRUE(page->GetClickPoints().empty()) << "the click is used up";
    page->LButtonUpCallback(0, Screen(ZtPoint(12, 3, 0)));
    EXPECT_EQ(page->GetClickPoints().size(), 1u);
    EXPECT_TRUE(page->GetRegion().empty());
}

// Two clicks on one point span no plane: the line is refused as finding no
// gap, once, and the page goes idle.
TEST_F(JawSplitPageTest, ALineOfNoLengthFindsNoGap)
{
    AddTubes(false);
    CJawSplitDlg* page = OpenPage();
    const QPoint p = Screen(ZtPoint(5.1, 0, 0));
    page->LButtonUpCallback(0, p);
    page->MouseMoveCallback(0, p);
    page->LButtonUpCallback(0, p);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"未找到黑三角区域!"});
    EXPECT_TRUE(page->GetRegion().empty());
    EXPECT_FALSE(page->GetDlgItem(CJawSplitDlg::IDC_PROCESS)->isEnabled());
    EXPECT_FALSE(page->GetDlgItem(CJawSplitDlg::IDC_CLEAR)->isEnabled());
}

// Twenty-one processings keep the newest twenty records for the user's undo;
// the oldest is sealed below them, so that cancelling the page still gives
// the jaw back as it opened.
TEST_F(JawSplitPageTest, TwentyOneProcessingsKeepTwentyRecordsAndCancelTakesBackAll)
{
    AddTubes(false);
    const ZtMesh before = *upper;
    CJawSplitDlg* page = OpenPage();
    SetInfluence(page, "0.30");
    for (int k = 0; k < 21; ++k)
    {
        DrawAcross(page, 0.6 + 0.9 * k);
        ASSERT_FALSE(page->GetRegion().empty()) << k;
        page->OnProcess();
        ASSERT_EQ(answers->Count(), 0u) << k << ": " << answers->Texts()[0];
    }
    EXPECT_EQ(page->GetUndoCount(), 20u);
    EXPECT_EQ(page->GetSealedUndoCount(), 1u);
    for (int k = 0; k < 25; ++k) page->Undo();
    EXPECT_FALSE(SameGeometry(*upper, before)) << "the user's undo reaches back twenty processings only";
    ASSERT_TRUE(page->Cancel());
    EXPECT_TRUE(SameGeometry(*upper, before)) << "the cancel takes back the first too";
}

// A processing of the upper jaw undone while the lower one is current: the
// upper comes back, the lower stays current, the overlays stay hidden.
// Revert then gives back both jaws as they were before the page.
TEST_F(JawSplitPageTest, UndoOnTheOtherJawAndRevertOverBoth)
{
    AddTubes();
    const ZtMesh upperBefore = *upper, lowerBefore = *lower;
    CJawSplitDlg* page = OpenPage();
    DrawAcross(page, 5.1);
    page->OnProcess();
    const ZtMesh upperCut = *upper;
    page->OnLowerJaw();
    ASSERT_EQ(page->GetCurrentJaw(), lower);
    DrawAcross(page, 8.1, 10);
    page->OnProcess();
    DrawAcross(page, 12.1, 10);
    page->OnProcess();
    ASSERT_EQ(page->GetUndoCount(), 3u);
    page->Undo();  // the second cut of the lower jaw
    page->Undo();  // the first of the lower
    EXPECT_TRUE(SameGeometry(*lower, lowerBefore));
    EXPECT_EQ(page->GetCurrentJaw(), lower);
    page->Undo();  // the upper's, while the lower is current
    EXPECT_TRUE(SameGeometry(*upper, upperBefore));
    EXPECT_EQ(page->GetCurrentJaw(), lower) << "the lower jaw stays current";
    EXPECT_FALSE(page->GetRegionOverlay()->IsVisible());

    // Both processed again, one undone, then everything reverted.
    page->OnUpperJaw();
    DrawAcross(page, 5.1);
    page->OnProcess();
    EXPECT_TRUE(SameGeometry(*upper, upperCut)) << "the same cut again";
    page->OnLowerJaw();
    DrawAcross(page, 8.1, 10);
    page->OnProcess();
    page->Undo();
    page->RevertAll();
    EXPECT_TRUE(SameGeometry(*upper, upperBefore));
    EXPECT_TRUE(SameGeometry(*lower, lowerBefore));
    EXPECT_TRUE(page->IsUndoEmpty());
}

// Tooth references go only when the technician agrees; undo and revert bring
// them back.
TEST_F(JawSplitPageTest, DeletingTheReferencesAsksAndUndoBringsThemBack)
{
    AddTubes(false);
    Model().GetReferences().Add(std::make_unique<ZtToothRef>(ZtFDI(11), upper));
    Model().GetReferences().Add(std::make_unique<ZtToothRef>(ZtFDI(12), upper));
    const ZtMesh before = *upper;
    CJawSplitDlg* page = OpenPage();
    DrawAcross(page, 5.1);
    answers->Push(IDNO);
    page->OnProcess();
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"所有基准将删除，是否继续？"});
    EXPECT_EQ(Model().GetReferences().Size(), 2);
    EXPECT_TRUE(SameGeometry(*upper, before));
    EXPECT_TRUE(page->IsUndoEmpty());

    answers->Push(IDYES);
    page->OnProcess();
    EXPECT_EQ(Model().GetReferences().Size(), 0);
    ASSERT_EQ(page->GetUndoCount(), 1u);
    page->Undo();
    EXPECT_EQ(Model().GetReferences().Size(), 2) << "undo brings the references back";
    EXPECT_TRUE(SameGeometry(*upper, before));

    answers->Push(IDYES);
    DrawAcross(page, 5.1);
    page->OnProcess();
    EXPECT_EQ(Model().GetReferences().Size(), 0);
    page->RevertAll();
    EXPECT_EQ(Model().GetReferences().Size(), 2) << "revert too";
    EXPECT_NE(Model().GetReferences().Get(11), nullptr);
}

// Finishing outside the wizard removes the vertices left without faces from
// the processed jaws, and only from them.
TEST_F(JawSplitPageTest, FinishingRemovesIsolatedVerticesOfProcessedJawsOnly)
{
    SetWizardMode(false);
    AddTubes();
    upper->AddVertex(ZtPoint(50, 50, 50));
    lower->AddVertex(ZtPoint(50, 50, 50));
    const int lowerVertices = lower->GetVertexCount();
    CJawSplitDlg* page = OpenPage();
    DrawAcross(page, 5.1);
    page->OnProcess();
    const int upperVertices = upper->GetVertexCount();
    QTest::mouseClick(page->GetDlgItem(ZTPAGE_ID_FINISH), Qt::LeftButton);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_EQ(upper->GetVertexCount(), upperVertices - 1);
    for (int v = 0; v < upper->GetVertexCount(); ++v) EXPECT_GT(upper->GetVertexFaceCount(v), 0);
    EXPECT_EQ(lower->GetVertexCount(), lowerVertices) << "not processed";
}
