// The alignment page in the main window, on a generated pair of jaws in
// occlusion with their teeth, a gum and tooth references, the lower jaw moved
// away: the page shows only the jaws and gives the rest back when it closes;
// a drag and a typed step move a jaw with its frame, teeth, gum and
// references, and undo puts every one of them back; "咬合" brings the jaws
// into occlusion as the bite page does.
#include <QTest>

#include "AlignmentPage.h"
#include "BiteFixtures.h"

namespace {

// Where the things a jaw move carries stand: the jaw's mesh and frame, the
// teeth, the gum and the references' curves of the upper side.
struct UpperSide
{
    std::vector<ZtPoint> jaw, tooth, gum, curve;
    ZtFrame frame;
};

class AlignmentPageTest : public BitePageTest
{
protected:
    void SetUp() override
    {
        BitePageTest::SetUp();
        gum = new ZtGum;
        ZtMesh piece;
        piece.SetGeometry({upper->GetPos(0), upper->GetPos(1), upper->GetPos(2)}, {{0, 1, 2}});
        gum->CopyGeometry(piece);
        gum->SetParent(upper);
        gum->SetUp(true);
        Model().AddEntity(gum);
        for (ZtTooth* t : Model().GetTeeth())
            if (t->GetFDI() == 11) tooth11 = t;
        ref11 = AddReference(11, 1, {upper->GetPos(5), upper->GetPos(50)}, {{7, 2}});
    }
    UpperSide Upper() const
    {
        UpperSide s;
        s.jaw = upper->GetPositions();
        s.tooth = tooth11->GetPositions();
        s.gum = gum->GetPositions();
        for (double t : {0.0, 0.5, 1.0}) s.curve.push_back(ref11->GetMidCurve()->GetCurve()->Evaluate(t));
        s.frame = upper->GetFrame();
        return s;
    }
    // Every point of `now` is `m` applied to its place in `before`, within tol.
    static double Worst(const std::vector<ZtPoint>& before, const std::vector<ZtPoint>& now, const ZtMatrix& m)
    {
        double worst = 0;
        for (size_t i = 0; i < before.size(); ++i) worst = std::max(worst, (m * before[i]).DistanceToPoint(now[i]));
        return worst;
    }
    static double Worst(const UpperSide& before, const UpperSide& now, const ZtMatrix& m)
    {
        double worst = std::max({Worst(before.jaw, now.jaw, m), Worst(before.tooth, now.tooth, m),
                                 Worst(before.gum, now.gum, m), Worst(before.curve, now.curve, m)});
        worst = std::max(worst, (m * before.frame.GetOrigin()).DistanceToPoint(now.frame.GetOrigin()));
        ZtFrame moved = before.frame;
        moved.Transform(m);
        for (const auto& [a, b] : {std::pair{moved.DirX(), now.frame.DirX()}, std::pair{moved.DirZ(), now.frame.DirZ()}})
            worst = std::max(worst, (a - b).Magnitude());
        return worst;
    }
    AlignmentPage* OpenAlignment() { return Open<AlignmentPage>(TOOL_ALIGNMENT); }

    ZtGum* gum = nullptr;
    ZtTooth* tooth11 = nullptr;
    ZtToothRef* ref11 = nullptr;
};

}  // namespace

TEST_F(AlignmentPageTest, OnlyTheJawsShowWhileOpenAndTheRestComesBack)
{
    // The case as the crown-cut page leaves it: teeth and gum shown, jaws hidden.
    for (ZtEntity* e : Model().GetEntities()) e->SetVisible(!e->IsKindOf(ZT_OBJ_JAW));
    AlignmentPage* page = OpenAlignment();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetDlgItem(CTeethBiteDlg::ID_CONDITION), nullptr) << "no condition mode";
    for (UINT id : {CTeethBiteDlg::ID_BITE, CTeethBiteDlg::ID_PHOTO, CTeethBiteDlg::ID_BASELINES, CTeethBiteDlg::ID_CONTACT_MAP})
        EXPECT_NE(page->GetDlgItem(int(id)), nullptr) << id;
    for (ZtEntity* e : Model().GetEntities()) EXPECT_EQ(e->IsVisible(), e->IsKindOf(ZT_OBJ_JAW)) << e->GetID();
    dlg->SwitchPage(nullptr);
    for (ZtEntity* e : Model().GetEntities()) EXPECT_EQ(e->IsVisible(), !e->IsKindOf(ZT_OBJ_JAW)) << e->GetID();
}

TEST_F(AlignmentPageTest, ADragAndATypedStepCarryTheJawsSideAndUndoPutsItAllBack)
{
    AlignmentPage* page = OpenAlignment();
    ASSERT_TRUE(page);
    const UpperSide start = Upper();
    const std::vector<ZtPoint> lowerStart = lower->GetPositions();

    // A drag of the upper jaw's gizmo: one record, everything of the side moved by it.
    page->DoSelect(upper);
    DragGizmo(page, page->GetGizmo(), QPoint(40, 12));
    ASSERT_EQ(page->GetActionCounter(), 1);
    ASSERT_EQ(page->GetUndoCount(), 1u);
    auto* record = dynamic_cast<ZtMoveUndoData*>(page->GetUndoRecords().back());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->moved, upper);
    EXPECT_TRUE(MatricesDiffer(record->matrix, ZtMatrix()));
    const UpperSide dragged = Upper();
    EXPECT_GT(dragged.jaw[0].DistanceToPoint(start.jaw[0]), 0.5);
    EXPECT_LT(Worst(start, dragged, record->matrix), 1e-9);
    EXPECT_EQ(lower->GetPositions(), lowerStart);

    // A typed step of 1.5 mm along the lower jaw's Z arrow.
    page->DoSelect(lower);
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    page->UseDlgData(1.5);
    EXPECT_EQ(page->GetActionCounter(), 2);
    EXPECT_NEAR(lower->GetPos(0).DistanceToPoint(lowerStart[0]), 1.5, 1e-9);

    // Undone in turn: the lower jaw, then the upper side, exactly where
    // they were (copies given back, nothing turned back by round-off).
    page->Undo();
    EXPECT_EQ(lower->GetPositions(), lowerStart);
    page->Undo();
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_EQ(Worst(start, Upper(), ZtMatrix()), 0.0);
}

TEST_F(AlignmentPageTest, TheBiteButtonBringsTheJawsIntoOcclusion)
{
    // A missing lower tooth moves with its jaw but does not bite.
    for (ZtTooth* t : Model().GetTeeth())
        if (t->GetFDI() == 47) t->SetToothKind(4);
    AlignmentPage* page = OpenAlignment();
    ASSERT_TRUE(page);
    EXPECT_GT(LowerError(), 1.0);
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    // The best place the search found, said to be a proposal.
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_EQ(answers->Texts().front().rfind("已把下牙颌放到搜索找到的最佳位置。", 0), 0u) << answers->Texts().front();
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_EQ(page->GetUndoCount(), 2u);
    EXPECT_LE(page->GetLastBite().maxPenetration, 0.05) << page->GetLastBite().log;
    page->Undo();
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_GT(LowerError(), 1.0);
}
