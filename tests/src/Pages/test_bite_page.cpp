// The bite page in the main window: a generated pair of jaws in occlusion
// with their teeth, the lower jaw moved away from its place; the page's bite
// button brings it back (the jaws' relative place is the generated one), the
// first bite's two records undo together, the contact map reports an area,
// a typed step on the gizmo moves the lower jaw with its teeth and undoes.
#include <cmath>

#include <QLabel>
#include <QTest>

#include "CTeethBiteDlg.h"
#include "EditPageFixture.h"
#include "JawGen.h"
#include "ToothFixtures.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"

namespace {

class BitePageTest : public EditPageTest
{
protected:
    void SetUp() override
    {
        EditPageTest::SetUp();
        jawgen::Options o;
        o.triangles = 20000;
        o.occlusion = true;
        upperGen = jawgen::Generate(true, o);
        lowerGen = jawgen::Generate(false, o);
        truth = lowerGen.mesh.GetPositions();
        // Away from its place by a turn of 3 degrees and 2 mm.
        const ZtPoint c = lowerGen.mesh.GetBBox().Center();
        const ZtMatrix away = ZtMatrix::s_GetTranslationMatrix({1.2, -1.0, -1.2}) *
                              ZtMatrix::s_GetRotationMatrix(c, ZtVector(0, 0, 1), 3 * M_PI / 180);
        lowerGen.mesh.TransformGeoPos(away);
        upper = fixtures::AddLabelledTeeth(Model(), upperGen);
        lower = fixtures::AddLabelledTeeth(Model(), lowerGen);
        // The frames the jaw axis page gives the generated jaws (X to the
        // front, Z to the roots); the lower one does not know the jaw was moved.
        upper->SetFrame(ZtFrame({0, 0, 0}, {0, -1, 0}, {1, 0, 0}));
        lower->SetFrame(ZtFrame({0, 0, 0}, {0, -1, 0}, {-1, 0, 0}));
        Fit();
    }
    // Mean distance of the lower jaw's vertices, seen from the upper jaw, to
    // their generated places.
    double LowerError() const
    {
        std::vector<ZtPoint> from, to;
        for (int v = 0; v < upper->GetVertexCount(); v += 37) {
            from.push_back(upper->GetPos(v));
            to.push_back(upperGen.mesh.GetPos(v));
        }
        const ZtMatrix back = ZtFitRigidTransform(from, to);
        double sum = 0;
        for (int v = 0; v < lower->GetVertexCount(); ++v) sum += (back * lower->GetPos(v)).DistanceToPoint(truth[size_t(v)]);
        return sum / lower->GetVertexCount();
    }
    CTeethBiteDlg* OpenPage()
    {
        auto* page = Open<CTeethBiteDlg>(TOOL_BITE);
        return page;
    }

    jawgen::Jaw upperGen, lowerGen;
    std::vector<ZtPoint> truth;
    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
};

}  // namespace

TEST_F(BitePageTest, BiteBringsTheLowerJawBackAndUndoesBothRecords)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GetBiteCache().GetBuildCount(), 2) << "the search structures are made on opening";
    const double before = LowerError();
    const std::vector<ZtPoint> upperBefore = upper->GetPositions(), lowerBefore = lower->GetPositions();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_EQ(page->GetUndoCount(), 2u) << "the first bite moves both jaws";
    EXPECT_GT(before, 1.0);
    EXPECT_LE(LowerError(), 0.1);
    // The upper frame is the world's now.
    EXPECT_LT(upper->GetFrame().GetOrigin().DistanceToPoint({0, 0, 0}), 1e-9);
    EXPECT_NEAR(upper->GetFrame().DirX().x, 1.0, 1e-9);
    // The lower teeth went with the lower jaw.
    ZtTooth* t36 = nullptr;
    for (ZtTooth* t : Model().GetTeeth())
        if (t->GetFDI() == 36) t36 = t;
    ASSERT_TRUE(t36);
    EXPECT_LT(t36->GetBBox().Center().DistanceToPoint(lower->GetBBox().Center()), 40.0);
    EXPECT_EQ(page->GetBiteCache().GetBuildCount(), 2) << "a bite reuses them";

    // The contact map: area and overlays.
    QWidget* map = page->GetDlgItem(CTeethBiteDlg::ID_CONTACT_MAP);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(6, map->height() / 2));  // on the box
    ASSERT_TRUE(page->GetContactOverlay(0));
    ASSERT_TRUE(page->GetContactOverlay(1));
    EXPECT_FALSE(page->GetContactOverlay(1)->GetFaces().empty());
    EXPECT_TRUE(page->GetAreaText().startsWith(QStringLiteral("对咬合面积为：")));
    EXPECT_GT(page->GetAreaText().mid(7).chopped(4).toDouble(), 1.0) << page->GetAreaText().toStdString();

    // Undo right after the first bite: both jaws back, the counter 0, the map gone.
    page->Undo();
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_FALSE(page->GetContactOverlay(0));
    double drift = 0;
    for (int v = 0; v < lower->GetVertexCount(); v += 11) drift = std::max(drift, lower->GetPos(v).DistanceToPoint(lowerBefore[size_t(v)]));
    for (int v = 0; v < upper->GetVertexCount(); v += 11) drift = std::max(drift, upper->GetPos(v).DistanceToPoint(upperBefore[size_t(v)]));
    EXPECT_LT(drift, 1e-4);
}

TEST_F(BitePageTest, ATypedStepMovesThePickedJawWithItsTeethAndUndoes)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    page->DoSelect(lower);
    ASSERT_EQ(page->GetSelectedJaw(), lower);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    ZtTooth* t46 = nullptr;
    for (ZtTooth* t : Model().GetTeeth())
        if (t->GetFDI() == 46) t46 = t;
    ASSERT_TRUE(t46);
    const ZtPoint jawAt = lower->GetPos(0), toothAt = t46->GetPos(0);
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    page->UseDlgData(1.5);
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_NEAR(lower->GetPos(0).DistanceToPoint(jawAt), 1.5, 1e-6);
    EXPECT_NEAR(t46->GetPos(0).DistanceToPoint(toothAt), 1.5, 1e-6);
    page->UseDlgData(0.0);
    EXPECT_EQ(page->GetUndoCount(), 1u) << "a zero step leaves no record";
    page->Undo();
    EXPECT_LT(lower->GetPos(0).DistanceToPoint(jawAt), 1e-9);
    EXPECT_LT(t46->GetPos(0).DistanceToPoint(toothAt), 1e-9);
    EXPECT_EQ(page->GetActionCounter(), 0);
}

TEST(BitePageMatrices, EqualWithinOneHundredMillionth)
{
    ZtMatrix a, b;
    b[0][3] = 0.9e-8;
    EXPECT_TRUE(MatricesEqual(a, b));
    b[2][1] = 1.1e-8;
    EXPECT_TRUE(MatricesDiffer(a, b));
}

// Condition mode: the bite takes only the lower teeth the technician leaves
// picked; none picked is refused; a bite leaves the mode.
TEST_F(BitePageTest, ConditionModeBitesOnThePickedLowerTeethOnly)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    QWidget* condition = page->GetDlgItem(CTeethBiteDlg::ID_CONDITION);
    QTest::mouseClick(condition, Qt::LeftButton, {}, QPoint(6, condition->height() / 2));
    ASSERT_TRUE(page->IsConditionMode());
    std::vector<ZtTooth*> lowerTeeth, upperTeeth;
    for (ZtTooth* t : Model().GetTeeth()) (t->IsUp() ? upperTeeth : lowerTeeth).push_back(t);
    EXPECT_EQ(page->GetSelectedLowerTeeth().size(), lowerTeeth.size()) << "every lower tooth to begin with";
    for (ZtTooth* t : lowerTeeth) EXPECT_TRUE(t->IsVisible() && t->IsSelected());
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_TOOTH}));
    // Picking a picked tooth drops it, picking it again takes it back; upper teeth are not taken.
    page->DoSelect(lowerTeeth[0]);
    EXPECT_EQ(page->GetSelectedLowerTeeth().size(), lowerTeeth.size() - 1);
    EXPECT_FALSE(lowerTeeth[0]->IsSelected());
    page->DoSelect(upperTeeth[0]);
    EXPECT_EQ(page->GetSelectedLowerTeeth().size(), lowerTeeth.size() - 1);
    EXPECT_FALSE(upperTeeth[0]->IsSelected());
    // Every tooth dropped: the bite is refused and nothing moves.
    for (size_t i = 1; i < lowerTeeth.size(); ++i) page->DoSelect(lowerTeeth[i]);
    ASSERT_TRUE(page->GetSelectedLowerTeeth().empty());
    const std::vector<ZtPoint> before = lower->GetPositions();
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"请选择下牙颌牙齿！"});
    EXPECT_EQ(lower->GetPositions(), before);
    EXPECT_TRUE(page->IsUndoEmpty());
    // The molars of both sides picked: the bite on them alone.
    for (ZtTooth* t : lowerTeeth)
        if (t->GetFDI() % 10 >= 6) page->DoSelect(t);
    ASSERT_EQ(page->GetSelectedLowerTeeth().size(), 4u);
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_EQ(page->GetActionCounter(), 1);
    const double onMolars = LowerError();
    EXPECT_FALSE(page->IsConditionMode()) << "a bite leaves condition mode";
    EXPECT_TRUE(page->GetSelectedLowerTeeth().empty());
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_JAW}));
    // The same bite on every lower tooth ends elsewhere: the picked teeth were what counted.
    page->Undo();
    ASSERT_TRUE(page->IsUndoEmpty());
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_LE(LowerError(), 0.1);
    EXPECT_GT(std::abs(onMolars - LowerError()), 0.05);
}

// A correction of 80 mm or more is no bite: the jaw stays where it was and
// nothing is counted; a smaller one is applied.
TEST_F(BitePageTest, ACorrectionOfEightyMillimetresOrMoreIsNotApplied)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    ASSERT_EQ(page->GetActionCounter(), 1);
    // The lower jaw moved down its own axis, away from the upper one.
    page->DoSelect(lower);
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    const auto moveAndBite = [&](double mm) {
        page->UseDlgData(mm);
        const std::vector<ZtPoint> before = lower->GetPositions();
        const std::size_t records = page->GetUndoCount();
        const int counter = page->GetActionCounter();
        answers->Clear();
        QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
        const bool applied = page->GetUndoCount() == records + 1;
        EXPECT_EQ(page->GetActionCounter(), counter + (applied ? 1 : 0));
        if (!applied) {
            EXPECT_EQ(lower->GetPositions(), before) << mm;
            EXPECT_EQ(answers->Texts(),
                      std::vector<std::string>{"没有发生咬合，若未达到期望值，请先在视图中调整牙颌后，再做咬合！"});
        }
        return applied;
    };
    EXPECT_TRUE(moveAndBite(30.0)) << "30 mm away: the bite brings it back";
    EXPECT_LE(LowerError(), 0.1);
    EXPECT_FALSE(moveAndBite(85.0)) << "85 mm away: no bite";
}

// A press on the gizmo that ends where it began moves nothing and leaves no record.
TEST_F(BitePageTest, AGizmoPressWithoutAMoveLeavesNoRecord)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    page->DoSelect(lower);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    QPoint on;
    bool found = false;
    for (const ZtPoint& p : page->GetGizmo()->Ring(2)) {
        on = Screen(p);
        if ((found = page->GetGizmo()->HitTest(on.x(), on.y()))) break;
    }
    ASSERT_TRUE(found);
    const std::vector<ZtPoint> before = lower->GetPositions();
    const ZtFrame frame = lower->GetFrame();
    ZtRenderStatus::GetInstance().SetLastCursorPoint(on);
    page->LButtonDownCallback(MK_LBUTTON, on);
    page->MouseMoveCallback(MK_LBUTTON, on);
    page->LButtonUpCallback(0, on);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_EQ(lower->GetPositions(), before);
    EXPECT_TRUE(lower->GetFrame() == frame);
    // A drag there and back again ends where it began: no record either.
    page->LButtonDownCallback(MK_LBUTTON, on);
    page->MouseMoveCallback(MK_LBUTTON, on + QPoint(15, 10));
    ZtRenderStatus::GetInstance().SetLastCursorPoint(on + QPoint(15, 10));
    page->MouseMoveCallback(MK_LBUTTON, on);
    page->LButtonUpCallback(0, on);
    EXPECT_EQ(page->GetUndoCount(), 0u);
    for (int v = 0; v < lower->GetVertexCount(); v += 97) EXPECT_LT(lower->GetPos(v).DistanceToPoint(before[size_t(v)]), 1e-6);
}
