// The smoothing and carving pages in the main window: strokes over one and
// two meshes, their undo records, revert, the brush circle, the material
// switch and the carving log line.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QTest>

#include "CCarveDlg.h"
#include "CDigitalEdit.h"
#include "CSmoothDlg.h"
#include "EditPageFixture.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "ZtLogger.h"
#include "ZtMeshTree.h"

namespace {

constexpr int kN = 20;  // cells a side, 0.5 mm each

int Id(int i, int j) { return fixtures::GridId(kN, i, j); }

// A 10 x 10 mm grid at height z with a bump of 1 mm in its middle.
ZtMesh BumpyGrid(double x0, double z)
{
    ZtMesh m;
    fixtures::MakeGrid(m, kN, 0.5, z, x0, 0);
    const ZtPoint c = m.GetPos(Id(10, 10));
    m.SetVertex(Id(10, 10), c + ZtVector(0, 0, 1));
    return m;
}

}  // namespace

class BrushPageTest : public EditPageTest
{
protected:
    void SetUp() override
    {
        EditPageTest::SetUp();
        a = AddJawMesh(BumpyGrid(0, 0), true);
        b = AddJawMesh(BumpyGrid(12, 0), false);
        aBefore = *a;
        bBefore = *b;
        Fit();
    }
    // The pointer comes onto vertex v of a mesh: the view reports it, then
    // the move.
    template <class Page>
    void MoveTo(Page* page, ZtMeshEntity* mesh, int v)
    {
        page->HighLightObjectCallback(mesh ? VertexObject(mesh, v) : nullptr);
        page->MouseMoveCallback(MK_LBUTTON, mesh ? Screen(mesh->GetPos(v)) : QPoint(1, 1));
    }
    template <class Page>
    void Stroke(Page* page, ZtMeshEntity* mesh, const std::vector<int>& path)
    {
        page->HighLightObjectCallback(VertexObject(mesh, path.front()));
        page->LButtonDownCallback(MK_LBUTTON, Screen(mesh->GetPos(path.front())));
        for (int v : path) MoveTo(page, mesh, v);
        page->LButtonUpCallback(0, Screen(mesh->GetPos(path.back())));
    }
    static void SetEdit(ZtPage* page, UINT id, const char* text)
    {
        page->GetDlgItemAs<CDigitalEdit>(int(id))->setText(text);
    }
    ZtJaw *a = nullptr, *b = nullptr;
    ZtMesh aBefore, bBefore;
};

// A stroke that passes from one mesh onto another leaves two records, the
// first with only the first mesh's vertices; two undos restore both. A vertex
// passed many times comes back to where it was before the stroke.
TEST_F(BrushPageTest, AStrokeAcrossTwoMeshesIsOneRecordPerMesh)
{
    auto* page = Open<CSmoothDlg>(TOOL_SMOOTH);
    ASSERT_TRUE(page);
    SetEdit(page, CSmoothDlg::IDC_RADIUS, "1.5");
    page->HighLightObjectCallback(VertexObject(a, Id(10, 10)));
    page->LButtonDownCallback(MK_LBUTTON, Screen(a->GetPos(Id(10, 10))));
    for (int k = 0; k < 4; ++k) MoveTo(page, a, Id(10, 10));
    EXPECT_LT(a->GetPos(Id(10, 10)).z, 0.5) << "the bump is smoothed";
    EXPECT_TRUE(page->IsUndoEmpty()) << "nothing pushed during the stroke";
    MoveTo(page, b, Id(10, 10));
    ASSERT_EQ(page->GetUndoCount(), 1u);
    auto* first = dynamic_cast<ZtMeshUndoData*>(page->GetUndoData(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetMesh(), a);
    MoveTo(page, b, Id(10, 11));
    page->LButtonUpCallback(0, QPoint());
    ASSERT_EQ(page->GetUndoCount(), 2u);
    EXPECT_EQ(dynamic_cast<ZtMeshUndoData*>(page->GetUndoData(1))->GetMesh(), b);
    EXPECT_FALSE(SameGeometry(*b, bBefore));
    page->Undo();
    EXPECT_TRUE(SameGeometry(*b, bBefore));
    EXPECT_FALSE(SameGeometry(*a, aBefore)) << "one record per mesh";
    page->Undo();
    EXPECT_TRUE(SameGeometry(*a, aBefore));
    EXPECT_EQ(a->GetPos(Id(10, 10)).z, 1.0);
}

// Press and release without a move leave no record; a press over no vertex
// starts no stroke; a stroke that moves nothing on a mesh before passing to
// another leaves no empty record for it.
TEST_F(BrushPageTest, NoRecordWithoutAMoveAndNoEmptyRecords)
{
    auto* page = Open<CSmoothDlg>(TOOL_SMOOTH);
    page->HighLightObjectCallback(VertexObject(a, Id(10, 10)));
    page->LButtonDownCallback(MK_LBUTTON, QPoint());
    page->LButtonUpCallback(0, QPoint());
    EXPECT_TRUE(page->IsUndoEmpty());

    page->HighLightObjectCallback(nullptr);
    page->LButtonDownCallback(MK_LBUTTON, QPoint());
    MoveTo(page, a, Id(10, 10));
    page->LButtonUpCallback(0, QPoint());
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_TRUE(SameGeometry(*a, aBefore)) << "a drag that did not start on a vertex changes nothing";

    // On a corner of a with a radius below the edge length the brush has
    // nothing to move; then onto b.
    SetEdit(page, CSmoothDlg::IDC_RADIUS, "0.3");
    page->HighLightObjectCallback(VertexObject(a, Id(0, 0)));
    page->LButtonDownCallback(MK_LBUTTON, QPoint());
    MoveTo(page, a, Id(0, 0));
    SetEdit(page, CSmoothDlg::IDC_RADIUS, "1.5");
    MoveTo(page, b, Id(10, 10));
    page->LButtonUpCallback(0, QPoint());
    ASSERT_EQ(page->GetUndoCount(), 1u);
    EXPECT_EQ(dynamic_cast<ZtMeshUndoData*>(page->GetUndoData(0))->GetMesh(), b);
}

// A brush centred on a boundary vertex moves interior vertices only.
TEST_F(BrushPageTest, BoundaryVerticesNeverMove)
{
    auto* page = Open<CCarveDlg>(TOOL_CARVE);
    SetEdit(page, CCarveDlg::IDC_RADIUS, "2.00");
    Stroke(page, a, {Id(0, 10), Id(0, 11), Id(0, 12)});
    int moved = 0;
    for (int v = 0; v < a->GetVertexCount(); ++v)
    {
        if (a->IsBoundaryVertex(v)) EXPECT_EQ(a->GetPos(v), aBefore.GetPos(v)) << v;
        else if (a->GetPos(v) != aBefore.GetPos(v)) ++moved;
    }
    EXPECT_GT(moved, 5);
    EXPECT_EQ(page->GetUndoCount(), 1u);
}

// Removing material lowers the surface; the log line tells the height as a
// positive number, one line per step, with the page's place in the code.
TEST_F(BrushPageTest, RemovingMaterialLowersTheSurfaceAndEachStepIsLogged)
{
    TempDir temp;
    LogCapture log(ztlog::Morvik(), temp.Path() / "carve.log", "%p|%F|%C::%M|%m%n");

    auto* page = Open<CCarveDlg>(TOOL_CARVE);
    EXPECT_EQ(page->IsDlgButtonChecked(CCarveDlg::IDC_ADD_MATERIAL), UINT(BST_CHECKED));
    QTest::mouseClick(page->GetDlgItem(CCarveDlg::IDC_REMOVE_MATERIAL), Qt::LeftButton);
    EXPECT_FALSE(page->IsAddMaterial());
    SetEdit(page, CCarveDlg::IDC_HEIGHT, "0.80");
    SetEdit(page, CCarveDlg::IDC_RADIUS, "1.50");
    const int c = Id(5, 5);
    Stroke(page, a, {c, c});
    std::istringstream in(log.Stop());

    EXPECT_LT(a->GetPos(c).z, -0.1) << "lowered";
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        if (l.find("Carve") != std::string::npos) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u) << "one line per step";
    std::ostringstream expected;
    expected << "INFO|Pages\\CarveDlg|CCarveDlg::DoCarve|Carve selected vertex id is " << c
             << ", drop height is 0.800000, drop radius is 1.500000, smooth degree is 0.500000";
    EXPECT_EQ(lines[0], expected.str());
}

// Revert after three strokes undoes all three, newest first, and empties the stack.
TEST_F(BrushPageTest, RevertAfterThreeStrokes)
{
    for (int tool : {int(TOOL_SMOOTH), int(TOOL_CARVE)})
    {
        ZtPage* page = Open<ZtPage>(tool);
        ASSERT_TRUE(page);
        auto stroke = [&](ZtMeshEntity* m, int v) {
            if (auto* s = dynamic_cast<CSmoothDlg*>(page)) Stroke(s, m, {v, v, v});
            else Stroke(dynamic_cast<CCarveDlg*>(page), m, {v, v});
        };
        stroke(a, Id(10, 10));
        stroke(b, Id(9, 9));
        stroke(a, Id(12, 8));
        ASSERT_EQ(page->GetUndoCount(), 3u);
        ASSERT_TRUE(page->Cancel());
        EXPECT_TRUE(page->IsUndoEmpty());
        EXPECT_TRUE(SameGeometry(*a, aBefore)) << tool;
        EXPECT_TRUE(SameGeometry(*b, bBefore)) << tool;
    }
}

// A step keeps the box current and refits the picking tree over just the
// faces it moved.
TEST_F(BrushPageTest, AStepKeepsTheBoxCurrentAndRefitsOnlyItsFaces)
{
    auto* page = Open<CCarveDlg>(TOOL_CARVE);
    const int builds = ZtMeshTreeCache::GetInstance().BuildCount();
    ASSERT_TRUE(ZtMeshTreeCache::GetInstance().HasTree(a)) << "the page made the tree when it opened";
    SetEdit(page, CCarveDlg::IDC_HEIGHT, "2.00");
    SetEdit(page, CCarveDlg::IDC_RADIUS, "1.50");
    const int locals = ZtMeshTreeCache::GetInstance().LocalRefitCount();
    page->HighLightObjectCallback(VertexObject(a, Id(10, 10)));
    page->LButtonDownCallback(MK_LBUTTON, QPoint());
    MoveTo(page, a, Id(10, 10));
    EXPECT_EQ(ZtMeshTreeCache::GetInstance().LocalRefitCount(), locals + 1);
    double top = -1e300;
    for (const ZtPoint& p : a->GetPositions()) top = std::max(top, p.z);
    EXPECT_NE(top, 1.0) << "the step moved the top of the bump";
    EXPECT_DOUBLE_EQ(a->GetBBox().GetMax().z, top) << "the box takes the new height";
    // The tree, refitted locally, still finds the raised surface.
    const ZtLine down(ZtPoint(5, 5, 10), ZtVector(0, 0, -1));
    const ZtOpenGLSelect::SurfaceHit hit = ZtRenderStatus::GetInstance().GetSelecter()->PickSurface(down);
    ZtRayHit brute;
    ASSERT_TRUE(hit.IsHit());
    ASSERT_TRUE(ZtTriangleTree::IntersectBruteForce(*a, down, brute));
    EXPECT_EQ(hit.entity, a);
    EXPECT_NEAR(hit.hit.point.z, brute.point.z, 1e-12);
    EXPECT_GT(hit.hit.point.z, 0.5);
    page->LButtonUpCallback(0, QPoint());
    EXPECT_EQ(ZtMeshTreeCache::GetInstance().BuildCount(), builds) << "no tree built anew";
}

// The circle follows the hovered vertex with the radius shown in the edit,
// typed or not; off the meshes it hides.
TEST_F(BrushPageTest, TheCircleTakesTheTypedRadiusAtTheNextMove)
{
    auto* page = Open<CSmoothDlg>(TOOL_SMOOTH);
    page->HighLightObjectCallback(VertexObject(a, Id(4, 4)));
    page->MouseMoveCallback(0, Screen(a->GetPos(Id(4, 4))));
    EXPECT_TRUE(page->GetBrushCircle().IsVisible());
    EXPECT_EQ(page->GetBrushCircle().GetCenter(), a->GetPos(Id(4, 4)));
    EXPECT_DOUBLE_EQ(page->GetBrushCircle().GetRadius(), 0.8) << "the setting's value";
    SetEdit(page, CSmoothDlg::IDC_RADIUS, "1.7");
    page->MouseMoveCallback(0, Screen(a->GetPos(Id(4, 4))));
    EXPECT_DOUBLE_EQ(page->GetBrushCircle().GetRadius(), 1.7);
    page->HighLightObjectCallback(nullptr);
    page->MouseMoveCallback(0, QPoint(1, 1));
    EXPECT_FALSE(page->GetBrushCircle().IsVisible());
}
