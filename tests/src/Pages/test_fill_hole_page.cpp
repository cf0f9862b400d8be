// The hole filling page in the main window: picking a mesh shows its holes,
// fills and bridges with their undo records, the face-to-tooth index of a
// jaw, revert, and the bridge preview that never outlives the page.
#include <QTest>

#include "CFillHolePage.h"
#include "ZtFillHole.h"
#include "EditPageFixture.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtButtons.h"

namespace {

// A grid jaw of 12 x 12 unit cells with two holes: 2 x 2 cells at (2, 2) and
// a slot of 4 x 2 cells at (6, 7).
ZtMesh JawWithHoles()
{
    std::vector<int> skip;
    for (int j = 2; j < 4; ++j)
        for (int i = 2; i < 4; ++i) skip.push_back(j * 12 + i);
    for (int j = 7; j < 9; ++j)
        for (int i = 6; i < 10; ++i) skip.push_back(j * 12 + i);
    return fixtures::Grid(12, skip);
}

}  // namespace

class FillHolePageTest : public EditPageTest
{
protected:
    void SetUp() override
    {
        EditPageTest::SetUp();
        jaw = AddJawMesh(JawWithHoles(), true);
        before = *jaw;
        Fit();
        page = Open<CFillHolePage>(TOOL_FILL_HOLE);
        ASSERT_TRUE(page);
    }
    // The outline of the hole holding vertex v.
    ZtAuxPolyline* OutlineOf(int v)
    {
        const auto& holes = page->GetHoles();
        for (size_t i = 0; i < holes.size(); ++i)
            if (std::find(holes[i].begin(), holes[i].end(), v) != holes[i].end()) return page->GetHoleOutlines()[i];
        return nullptr;
    }
    // The edge line of the border edge a-b.
    ZtAuxLine* EdgeLine(int a, int b)
    {
        for (ZtAuxLine* l : page->GetEdgeLines())
        {
            const auto e = page->GetEdgeOfLine(l);
            if ((e[0] == a && e[1] == b) || (e[0] == b && e[1] == a)) return l;
        }
        return nullptr;
    }
    // A click on an edge line: the view selects it, then tells the page.
    void ClickEdge(int a, int b)
    {
        ZtAuxLine* line = EdgeLine(a, b);
        ASSERT_TRUE(line);
        line->SetSelected(true);
        page->LButtonUpCallback(0, QPoint());
    }
    // The pointer resting on an edge line.
    void HoverEdge(int a, int b)
    {
        ZtRenderStatus::GetInstance().GetAuxRender()->SetHitObject(EdgeLine(a, b));
        page->MouseMoveCallback(0, QPoint());
    }
    int Inner() const
    {
        std::vector<std::vector<int>> holes;
        jaw->FindHoles(holes);
        return int(holes.size()) - 1;
    }
    ZtJaw* jaw = nullptr;
    ZtMesh before;
    CFillHolePage* page = nullptr;
};

using fixtures::GridId;

// Picking the jaw shows an outline per hole; picking it again changes
// nothing; picking nothing clears the holes and disables the fill button.
TEST_F(FillHolePageTest, PickingAMeshShowsItsHoles)
{
    EXPECT_FALSE(page->GetDlgItem(CFillHolePage::IDC_FILL)->isEnabled());
    EXPECT_EQ(page->IsDlgButtonChecked(CFillHolePage::IDC_SIMPLE_FILL), UINT(BST_CHECKED));
    page->DoSelect(jaw);
    EXPECT_EQ(page->GetCurrentMesh(), jaw);
    EXPECT_EQ(page->GetHoles().size(), 3u) << "the border and two holes";
    ASSERT_EQ(page->GetHoleOutlines().size(), 3u);
    EXPECT_TRUE(page->GetDlgItem(CFillHolePage::IDC_FILL)->isEnabled());
    ZtAuxPolyline* outline = OutlineOf(GridId(12, 2, 2));
    ASSERT_TRUE(outline);
    EXPECT_TRUE(outline->IsSelectable());
    EXPECT_EQ(outline->GetPoints().size(), 9u) << "eight border vertices, the first again";
    EXPECT_TRUE(ZtRenderStatus::GetInstance().GetAuxRender()->Contains(outline));
    const std::vector<ZtAuxPolyline*> shown = page->GetHoleOutlines();
    page->DoSelect(jaw);
    EXPECT_EQ(page->GetHoleOutlines(), shown) << "the same mesh again changes nothing";
    page->DoSelect(nullptr);
    EXPECT_TRUE(page->GetHoles().empty());
    EXPECT_TRUE(page->GetHoleOutlines().empty());
    EXPECT_FALSE(page->GetDlgItem(CFillHolePage::IDC_FILL)->isEnabled());
}

// Two holes filled in one step, simple and surface alike: one record, the
// jaw's index grows by -1s; undo takes faces, vertices and index back.
TEST_F(FillHolePageTest, AFillOfSelectedHolesIsOneUndoStep)
{
    for (UINT mode : {CFillHolePage::IDC_SIMPLE_FILL, CFillHolePage::IDC_SURFACE_FILL})
    {
        page->DoSelect(nullptr);
        SendMessage(page, WM_COMMAND, mode, 0);
        page->DoSelect(jaw);
        OutlineOf(GridId(12, 2, 2))->SetSelected(true);
        OutlineOf(GridId(12, 6, 7))->SetSelected(true);
        QTest::mouseClick(page->GetDlgItem(CFillHolePage::IDC_FILL), Qt::LeftButton);
        EXPECT_EQ(answers->Count(), 0u) << (answers->Texts().empty() ? "" : answers->Texts()[0]);
        EXPECT_EQ(Inner(), 0);
        EXPECT_GT(jaw->GetFaceCount(), before.GetFaceCount());
        EXPECT_EQ(page->GetUndoCount(), 1u);
        const auto& index = jaw->GetFace2ToothIndex();
        ASSERT_EQ(index.size(), size_t(jaw->GetFaceCount()));
        for (size_t f = size_t(before.GetFaceCount()); f < index.size(); ++f) EXPECT_EQ(index[f], -1);
        EXPECT_EQ(page->GetHoles().size(), 1u) << "the outlines shown again: only the border";
        page->Undo();
        EXPECT_TRUE(SameGeometry(*jaw, before)) << "faces and the vertices the fill added";
        EXPECT_EQ(jaw->GetFace2ToothIndex().size(), size_t(before.GetFaceCount()));
        EXPECT_EQ(page->GetHoles().size(), 3u);
    }
}

// A fill with nothing selected says so and changes nothing. Chains of
// boundary edges beside a non-manifold edge close no loop: they are not
// offered as holes, and the page says why when the mesh is picked; the
// closed holes beside them fill, all undone in one step.
TEST_F(FillHolePageTest, NothingSelectedAndABoundaryThatCannotCloseIsNoHole)
{
    page->DoSelect(jaw);
    page->OnFill();
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"请先选择孔洞！"});
    EXPECT_TRUE(page->IsUndoEmpty());
    answers->Clear();

    // A lower jaw: the grid with its holes and, beside it, a fan of three
    // faces on one edge.
    ZtMesh mesh = JawWithHoles();
    const ZtMesh fan = fixtures::NonManifoldFan();
    const int base = mesh.GetVertexCount();
    for (const ZtPoint& p : fan.GetPositions()) mesh.AddVertex(p + ZtVector(20, 0, 0));
    for (const ZtTriangle& t : fan.GetTriangles()) mesh.AddFace(base + t[0], base + t[1], base + t[2]);
    ZtJaw* other = AddJawMesh(mesh, false);
    const ZtMesh otherBefore = *other;
    // Only the holes the fill takes are offered (its patch worked out
    // beforehand): not a chain of the fan that cannot close, nor a hole no
    // fill closes; the page says how many others there are and why.
    page->DoSelect(other);
    std::vector<std::vector<int>> loops;
    other->FindHoles(loops);
    const int notOffered = page->GetOpenBoundaryCount() + page->GetUnfillableCount();
    EXPECT_EQ(page->GetHoles().size() + size_t(notOffered), loops.size());
    EXPECT_GT(page->GetOpenBoundaryCount(), 0) << "the fan's chains";
    for (const auto& h : page->GetHoles()) {
        EXPECT_TRUE(ZtIsClosedHole(*other, h)) << h.size();
        ZtFillHoleOptions check;
        check.hole = h;
        EXPECT_TRUE(ZtComputeHolePatch(*other, check).IsOk()) << h.size();
    }
    ASSERT_EQ(answers->Texts().size(), 1u);
    const std::string said = answers->Texts()[0];
    EXPECT_NE(said.find(std::to_string(notOffered) + "处孔洞"), std::string::npos) << said;
    EXPECT_NE(said.find(std::to_string(page->GetOpenBoundaryCount()) + "处边界"), std::string::npos) << said;
    EXPECT_NE(said.find(std::to_string(page->GetUnfillableCount()) + "处无法直接填充"), std::string::npos) << said;
    EXPECT_NE(said.find("网格医生"), std::string::npos) << said;
    // A bridge mode offers every closed hole.
    page->OnLineBridge();
    EXPECT_EQ(page->GetHoles().size(), loops.size() - size_t(page->GetOpenBoundaryCount()));
    page->OnSimpleFill();
    ASSERT_GE(page->GetHoles().size(), 3u) << "the border and the two holes";
    answers->Clear();
    // Every hole offered is filled, with nothing to say.
    for (ZtAuxPolyline* o : page->GetHoleOutlines()) o->SetSelected(true);
    page->OnFill();
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_TRUE(page->GetHoles().empty()) << page->GetHoles().size() << " holes offered are left";
    std::vector<std::vector<int>> holes;
    other->FindHoles(holes);
    for (const auto& h : holes)
        EXPECT_EQ(std::find(h.begin(), h.end(), GridId(12, 2, 2)), h.end()) << "the grid's holes are filled";
    EXPECT_EQ(page->GetUndoCount(), 1u);
    page->Undo();
    EXPECT_TRUE(SameGeometry(*other, otherBefore));
}

// Bridge: first pick, preview, second pick. The stack holds one record more
// than before the first pick, and undoing it removes exactly the bridge.
TEST_F(FillHolePageTest, ABridgeLeavesOneRecordAndSplitsTheHole)
{
    page->DoSelect(jaw);
    SendMessage(page, WM_COMMAND, CFillHolePage::IDC_LINE_BRIDGE, 0);
    EXPECT_FALSE(page->GetDlgItem(CFillHolePage::IDC_FILL)->isEnabled());
    EXPECT_TRUE(page->GetHoleOutlines().empty());
    ASSERT_FALSE(page->GetEdgeLines().empty());
    for (ZtAuxLine* l : page->GetEdgeLines()) EXPECT_EQ(l->GetObjectType(), ZT_OBJ_AUX_HOLE_MARKER);
    const size_t records = page->GetUndoCount();

    ClickEdge(GridId(12, 7, 7), GridId(12, 8, 7));
    EXPECT_TRUE(page->HasFirstEdge());
    EXPECT_EQ(page->GetEdgeLines().size(), 12u) << "only the slot's edges";
    EXPECT_EQ(page->GetUndoCount(), records + 1);
    HoverEdge(GridId(12, 7, 7), GridId(12, 8, 7));
    EXPECT_EQ(page->GetPreviewId(), -1) << "no preview on the first edge itself";
    HoverEdge(GridId(12, 7, 9), GridId(12, 8, 9));
    ASSERT_NE(page->GetPreviewId(), -1);
    auto* preview = dynamic_cast<ZtMesh*>(Model().GetEntityByID(page->GetPreviewId()));
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->GetFaceCount(), 4);
    EXPECT_EQ(page->GetUndoCount(), records + 2);
    EXPECT_TRUE(SameGeometry(*jaw, before)) << "a preview leaves the jaw alone";

    const int previewId = page->GetPreviewId();
    ClickEdge(GridId(12, 7, 9), GridId(12, 8, 9));
    EXPECT_FALSE(page->HasFirstEdge());
    EXPECT_EQ(page->GetPreviewId(), -1);
    EXPECT_EQ(Model().GetEntityByID(previewId), nullptr) << "the preview made way for the bridge";
    EXPECT_EQ(page->GetUndoCount(), records + 1);
    EXPECT_EQ(jaw->GetFaceCount(), before.GetFaceCount() + 4);
    EXPECT_EQ(Inner(), 3) << "the slot is split in two";
    EXPECT_EQ(jaw->GetFace2ToothIndex().size(), size_t(jaw->GetFaceCount()));
    page->Undo();
    EXPECT_TRUE(SameGeometry(*jaw, before));
    EXPECT_EQ(Inner(), 2);
}

// First pick, preview, undo: the preview goes and the first edge stays; a
// second undo clears the first edge. A failing bridge keeps the first edge.
TEST_F(FillHolePageTest, UndoingAPreviewKeepsTheFirstEdge)
{
    page->DoSelect(jaw);
    SendMessage(page, WM_COMMAND, CFillHolePage::IDC_CURVE_BRIDGE, 0);
    ClickEdge(GridId(12, 6, 7), GridId(12, 7, 7));
    HoverEdge(GridId(12, 9, 9), GridId(12, 10, 9));
    const int preview = page->GetPreviewId();
    ASSERT_NE(preview, -1);
    page->Undo();
    EXPECT_EQ(Model().GetEntityByID(preview), nullptr);
    EXPECT_TRUE(page->HasFirstEdge());
    page->Undo();
    EXPECT_FALSE(page->HasFirstEdge());
    EXPECT_TRUE(page->IsUndoEmpty());

    // Edges sharing a vertex cannot be bridged: the first edge is kept.
    ClickEdge(GridId(12, 6, 7), GridId(12, 7, 7));
    ClickEdge(GridId(12, 7, 7), GridId(12, 8, 7));
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"请选择合适边！"});
    EXPECT_TRUE(page->HasFirstEdge());
    EXPECT_FALSE(EdgeLine(GridId(12, 7, 7), GridId(12, 8, 7))->IsSelected());
    EXPECT_TRUE(SameGeometry(*jaw, before));
}

// Leaving a bridge mode with a preview shown deletes it; a later fill is one
// undo step.
TEST_F(FillHolePageTest, SwitchingToAFillDeletesThePreview)
{
    page->DoSelect(jaw);
    SendMessage(page, WM_COMMAND, CFillHolePage::IDC_LINE_BRIDGE, 0);
    ClickEdge(GridId(12, 7, 7), GridId(12, 8, 7));
    HoverEdge(GridId(12, 7, 9), GridId(12, 8, 9));
    const int preview = page->GetPreviewId();
    ASSERT_NE(preview, -1);
    SendMessage(page, WM_COMMAND, CFillHolePage::IDC_SIMPLE_FILL, 0);
    EXPECT_EQ(Model().GetEntityByID(preview), nullptr);
    EXPECT_EQ(page->GetPreviewId(), -1);
    EXPECT_FALSE(page->HasFirstEdge());
    ASSERT_EQ(page->GetHoleOutlines().size(), 3u);
    OutlineOf(GridId(12, 2, 2))->SetSelected(true);
    const size_t records = page->GetUndoCount();
    page->OnFill();
    EXPECT_EQ(page->GetUndoCount(), records + 1);
    page->Undo();
    EXPECT_TRUE(SameGeometry(*jaw, before));
}

// Revert takes away every face and vertex the page added; the preview goes
// with the page however it is closed.
TEST_F(FillHolePageTest, RevertAndClosingTakeEverythingAway)
{
    page->DoSelect(jaw);
    OutlineOf(GridId(12, 2, 2))->SetSelected(true);
    page->OnFill();
    SendMessage(page, WM_COMMAND, CFillHolePage::IDC_LINE_BRIDGE, 0);
    ClickEdge(GridId(12, 7, 7), GridId(12, 8, 7));
    ClickEdge(GridId(12, 7, 9), GridId(12, 8, 9));
    ASSERT_GT(jaw->GetFaceCount(), before.GetFaceCount());
    ASSERT_TRUE(page->Cancel());
    EXPECT_TRUE(SameGeometry(*jaw, before));
    EXPECT_EQ(jaw->GetFace2ToothIndex().size(), size_t(before.GetFaceCount()));
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(page->GetCurrentMesh(), nullptr);

    // A preview still shown when the page is switched away, outside the wizard.
    SetWizardMode(false);
    page->DoSelect(jaw);
    SendMessage(page, WM_COMMAND, CFillHolePage::IDC_LINE_BRIDGE, 0);
    ClickEdge(GridId(12, 7, 7), GridId(12, 8, 7));
    HoverEdge(GridId(12, 7, 9), GridId(12, 8, 9));
    const int preview = page->GetPreviewId();
    ASSERT_NE(preview, -1);
    const size_t overlays = ZtRenderStatus::GetInstance().GetAuxRender()->GetObjects().size();
    EXPECT_GT(overlays, 0u);
    dlg->SwitchPage(nullptr);
    EXPECT_EQ(Model().GetEntityByID(preview), nullptr) << "the preview does not stay in the case";
    for (ZtAuxObject* o : ZtRenderStatus::GetInstance().GetAuxRender()->GetObjects())
    {
        EXPECT_NE(o->GetObjectType(), ZT_OBJ_AUX_HOLE_MARKER) << "no edge line left";
        EXPECT_NE(o->GetObjectType(), ZT_OBJ_AUX_POLYLINE) << "no outline left";
    }
}
