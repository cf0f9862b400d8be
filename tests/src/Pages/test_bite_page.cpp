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
