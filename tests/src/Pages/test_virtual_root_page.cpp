// The virtual root page in the main window on the offscreen platform: the
// "显示真实牙根" box and its layout, standard roots merged and shown, a frame
// turned by a typed angle and undone, and the references' curves brought up
// to date when the page is applied.
#include <QAbstractButton>
#include <QTest>

#include <cmath>

#include "CVirtualRootDlg.h"
#include "EditPageFixture.h"
#include "ToothFixtures.h"
#include "ToothSideGeometry.h"
#include "VarnelloSettings.h"
#include "ZtAdjacentRegion.h"
#include "ZtAuxFrame.h"
#include "ZtMatrix.h"
#include "ZtNurbsCurve.h"
#include "ZtRenderStatus.h"
#include "CVirtualGumDlg.h"
#include "ZtRoot.h"
#include "ZtStdRoot.h"
#include "ZtToothCoord.h"
#include "ZtToothRef.h"

namespace {

class VirtualRootPageTest : public EditPageTest
{
protected:
    void SetUp() override
    {
        EditPageTest::SetUp();
        ZtStdRootMgr::ResetInstance();
        jaw = fixtures::AddLabelledTeeth(Model(), fixtures::SharedJaw(true));
        // The walls between neighbours, as the crown-cut page leaves the teeth.
        const std::vector<ZtTooth*> teeth = Model().GetTeeth();
        for (size_t i = 0; i + 1 < teeth.size(); ++i) ZtCreateAdjacentRegionCommand(teeth[i], teeth[i + 1]).Execute();
        Fit();
    }
    void TearDown() override
    {
        EditPageTest::TearDown();
        ZtStdRootMgr::ResetInstance();
        ZtRenderStatus::GetInstance().SetShowBackupRoot(false);
    }
    CVirtualRootDlg* OpenPage() { return Open<CVirtualRootDlg>(TOOL_VIRTUAL_ROOT); }
    static void Press(ZtPage* page, UINT id)
    {
        auto* b = qobject_cast<QAbstractButton*>(page->GetDlgItem(id));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    static double Degrees(const ZtVector& a, const ZtVector& b)
    {
        return std::acos(std::clamp(a % b, -1.0, 1.0)) * 180 / M_PI;
    }
    ZtJaw* jaw = nullptr;
};

}  // namespace

TEST_F(VirtualRootPageTest, TheRealRootBoxShowsWithTheSettingAndTheButtonMovesWithIt)
{
    int withBox = 0, withoutBox = 0, boxHeight = 0;
    for (bool real : {true, false}) {
        ZtConfigMgr::GetInstance().SetBoolValue(CFG_REAL_ROOTS, real);
        CVirtualRootDlg* page = OpenPage();
        ASSERT_NE(page, nullptr);
        page->show();
        QApplication::processEvents();
        QWidget* box = page->GetDlgItem(CVirtualRootDlg::IDC_SHOW_REAL_ROOTS);
        EXPECT_EQ(box->isVisible(), real);
        const int y = page->GetDlgItem(CVirtualRootDlg::IDC_GENERATE)->geometry().top();
        (real ? withBox : withoutBox) = y;
        if (real) boxHeight = box->height();
        dlg->SwitchPage(nullptr);
    }
    EXPECT_EQ(withBox - withoutBox, boxHeight + 2) << "the button moves by the box's height and two pixels";
}

TEST_F(VirtualRootPageTest, StandardRootsMergeAndTheirCopiesShowOnlyWhileTheBoxIsTicked)
{
    ASSERT_TRUE(ZtStdRootMgr::GetInstance().Read(VARNELLO_ROOT_DATA));
    ZtConfigMgr::GetInstance().SetBoolValue(CFG_REAL_ROOTS, true);
    CVirtualRootDlg* page = OpenPage();
    ASSERT_NE(page, nullptr);
    const std::vector<ZtTooth*> teeth = Model().GetTeeth();
    std::vector<ZtMesh> crowns;
    for (const ZtTooth* t : teeth) crowns.push_back(*t);
    // One tooth is hidden: it takes a root but shows no copy.
    teeth[2]->SetVisible(false);
    answers->Clear();
    Press(page, CVirtualRootDlg::IDC_GENERATE);
    EXPECT_TRUE(answers->Texts().empty());
    for (const ZtTooth* t : teeth) {
        ASSERT_NE(t->GetBackupRoot(), nullptr) << t->GetFDI();
        EXPECT_EQ(t->GetBoundaryEdgeCount(), 0) << t->GetFDI();
    }
    auto* box = qobject_cast<QAbstractButton*>(page->GetDlgItem(CVirtualRootDlg::IDC_SHOW_REAL_ROOTS));
    box->click();
    ASSERT_TRUE(box->isChecked());
    EXPECT_TRUE(ZtRenderStatus::GetInstance().IsShowBackupRoot());
    ASSERT_EQ(page->GetRealRoots().size(), teeth.size() - 1);
    for (ZtRoot* copy : page->GetRealRoots()) {
        EXPECT_NE(copy->GetTooth(), teeth[2]);
        EXPECT_EQ(copy->GetMesh().GetFaceCount(), copy->GetTooth()->GetBackupRoot()->GetFaceCount());
        EXPECT_FALSE(copy->IsHitable()) << "clicks reach the teeth";
    }
    // Generating again unticks the box and takes the copies away first.
    Press(page, CVirtualRootDlg::IDC_GENERATE);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(page->GetRealRoots().empty());
    EXPECT_FALSE(ZtRenderStatus::GetInstance().IsShowBackupRoot());
    // Reverting gives the crowns back, without roots and without copies.
    box->click();
    ASSERT_FALSE(page->GetRealRoots().empty());
    page->RevertAll();
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(page->GetRealRoots().empty());
    for (size_t i = 0; i < teeth.size(); ++i) {
        EXPECT_EQ(teeth[i]->GetTriangles(), crowns[i].GetTriangles()) << teeth[i]->GetFDI();
        EXPECT_EQ(teeth[i]->GetBackupRoot(), nullptr);
    }
}

TEST_F(VirtualRootPageTest, WithoutStandardRootsTheTeethKeepTheirGrownRootsAndTheUserIsTold)
{
    ZtConfigMgr::GetInstance().SetBoolValue(CFG_REAL_ROOTS, true);
    CVirtualRootDlg* page = OpenPage();
    ASSERT_NE(page, nullptr);
    answers->Clear();
    Press(page, CVirtualRootDlg::IDC_GENERATE);
    EXPECT_EQ(page->GetUndoCount(), 1u);
    for (const ZtTooth* t : Model().GetTeeth()) {
        EXPECT_EQ(t->GetBackupRoot(), nullptr);
        EXPECT_EQ(t->GetBoundaryEdgeCount(), 0) << t->GetFDI() << ": the grown root closes it";
    }
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_NE(answers->Texts()[0].find("未能合并标准牙根"), std::string::npos) << answers->Texts()[0];
    EXPECT_NE(answers->Texts()[0].find("11"), std::string::npos);
}

// The roots of every tooth grow behind the wait dialog, on copies of the
// teeth: its "取消" leaves every tooth and the undo stack as they were.
TEST_F(VirtualRootPageTest, CancellingTheRootsLeavesEveryToothAsItWas)
{
    CVirtualRootDlg* page = OpenPage();
    ASSERT_NE(page, nullptr);
    const std::vector<ZtTooth*> teeth = Model().GetTeeth();
    std::vector<ZtMesh> before;
    for (const ZtTooth* t : teeth) before.push_back(*t);
    answers->Clear();
    {
        CancelEveryWait cancel;
        Press(page, CVirtualRootDlg::IDC_GENERATE);
        EXPECT_EQ(cancel.dialogs, 1) << "the roots showed the wait dialog";
    }
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_TRUE(page->IsUndoEmpty());
    for (size_t i = 0; i < teeth.size(); ++i) {
        EXPECT_EQ(teeth[i]->GetTriangles(), before[i].GetTriangles()) << teeth[i]->GetFDI();
        EXPECT_EQ(teeth[i]->GetPositions(), before[i].GetPositions()) << teeth[i]->GetFDI();
    }
    Press(page, CVirtualRootDlg::IDC_GENERATE);
    EXPECT_EQ(page->GetUndoCount(), 1u) << "the next press grows them, one step";
    for (size_t i = 0; i < teeth.size(); ++i)
        EXPECT_GT(teeth[i]->GetFaceCount(), before[i].GetFaceCount()) << teeth[i]->GetFDI();
}

// The gum of those teeth, measured and solved behind the wait dialog: its
// "取消" adds no gum to the case; the next press makes it.
TEST_F(VirtualRootPageTest, CancellingTheGumAddsNoGum)
{
    auto* page = Open<CVirtualGumDlg>(TOOL_VIRTUAL_GUM);
    ASSERT_NE(page, nullptr);
    const bool upper = jaw->IsUp();
    ASSERT_EQ(Model().GetGum(upper), nullptr);
    answers->Clear();
    {
        CancelEveryWait cancel;
        Press(page, CVirtualGumDlg::IDC_GENERATE);
        EXPECT_EQ(cancel.dialogs, 1) << "the gum showed the wait dialog";
    }
    EXPECT_EQ(Model().GetGum(upper), nullptr);
    EXPECT_TRUE(page->IsUndoEmpty());
    Press(page, CVirtualGumDlg::IDC_GENERATE);
    ASSERT_NE(Model().GetGum(upper), nullptr);
    EXPECT_GT(Model().GetGum(upper)->GetFaceCount(), 0);
    EXPECT_EQ(page->GetUndoCount(), 1u);
}

TEST_F(VirtualRootPageTest, ATypedAngleTurnsThePickedToothsFrameAsOneUndoStep)
{
    CVirtualRootDlg* page = OpenPage();
    ASSERT_NE(page, nullptr);
    ZtTooth* tooth = Model().GetTooth(13);
    ASSERT_NE(tooth, nullptr);
    ASSERT_FALSE(tooth->GetFrame().IsValid()) << "no frame yet";
    page->DoSelect(tooth);
    EXPECT_FALSE(tooth->GetFrame().IsValid()) << "picking changes nothing of the case";
    ASSERT_EQ(page->GetCurrentTooth(), tooth);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    // The gizmo stands on the frame the crown gives.
    const ZtFrame first = page->GetGizmo()->GetFrame();
    ASSERT_TRUE(first.IsValid());
    EXPECT_TRUE(first == ZtComputeToothCoord(*tooth, ZtToothCoord::OptionsFor(*tooth, &Model())).frame);
    EXPECT_NEAR(page->GetGizmo()->GetRefDist(), Model().GetBBox().Diagonal() / 10, 1e-9);

    // A turn about the frame's X by a typed 15 degrees, about its own origin.
    page->GetGizmo()->SetClickObject(CLICK_ROTATE_X);
    page->UseDlgData(15.0);
    ASSERT_EQ(page->GetUndoCount(), 1u);
    EXPECT_NEAR(Degrees(tooth->GetFrame().DirZ(), first.DirZ()), 15.0, 1e-9);
    EXPECT_NEAR(tooth->GetFrame().DirX() % first.DirX(), 1.0, 1e-12);
    EXPECT_LT(tooth->GetFrame().GetOrigin().DistanceToPoint(first.GetOrigin()), 1e-9);
    EXPECT_TRUE(page->GetGizmo()->GetFrame() == tooth->GetFrame()) << "the gizmo follows";
    // Nothing typed, nothing turned, no record.
    page->UseDlgData(0.0);
    EXPECT_EQ(page->GetUndoCount(), 1u);

    // Picking nothing goes back to all teeth; the undo brings the tooth back
    // as the current one with its frame as it was (none, the gizmo on the
    // crown's).
    page->DoSelect(nullptr);
    EXPECT_TRUE(page->IsAllTeethMode());
    EXPECT_FALSE(page->GetGizmo()->IsVisible());
    page->Undo();
    EXPECT_EQ(page->GetUndoCount(), 0u);
    EXPECT_FALSE(tooth->GetFrame().IsValid());
    EXPECT_FALSE(page->IsAllTeethMode());
    EXPECT_EQ(page->GetCurrentTooth(), tooth);
    EXPECT_TRUE(page->GetGizmo()->IsVisible());
    EXPECT_TRUE(page->GetGizmo()->GetFrame() == first);

    // A root grown after a turn, undone, keeps the turned frame.
    page->UseDlgData(20.0);
    const ZtFrame turned = tooth->GetFrame();
    Press(page, CVirtualRootDlg::IDC_GENERATE);
    ASSERT_EQ(page->GetUndoCount(), 2u);
    page->Undo();
    EXPECT_TRUE(tooth->GetFrame() == turned);
    // Reverting the page gives back the tooth as it opened: no frame.
    page->RevertAll();
    EXPECT_FALSE(tooth->GetFrame().IsValid());
    EXPECT_TRUE(page->IsUndoEmpty());
}

TEST_F(VirtualRootPageTest, ApplyingMakesTheReferencesCurvesAnewWhereTheirJawNowLies)
{
    // A reference on the upper jaw: two FACC and three mid-curve vertices of tooth 11's crown.
    const jawgen::Jaw& gen = fixtures::SharedJaw(true);
    std::vector<int> crown;
    for (int f = 0; f < int(gen.labels.size()); ++f)
        if (gen.labels[size_t(f)] == 11)
            for (int v : gen.mesh.GetFaceVtx(f)) crown.push_back(v);
    ASSERT_GT(crown.size(), 30u);
    auto ref = std::make_unique<ZtToothRef>(ZtFDI(11), jaw);
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(crown[3]), ZtVector(0, 0, 1));
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(crown[crown.size() / 2]), ZtVector(0, 0, 1));
    ref->GetMidCurve()->AddRefVtx(jaw->GetVertex(crown[6]), false);
    ref->GetMidCurve()->AddRefVtx(jaw->GetVertex(crown[crown.size() / 3]), true);
    ref->GetMidCurve()->AddRefVtx(jaw->GetVertex(crown[crown.size() - 4]), false);
    ZtToothRef* held = ref.get();
    Model().GetReferences().Add(std::move(ref));
    // A missing tooth's reference is left alone.
    auto missing = std::make_unique<ZtToothRef>(ZtFDI(18), jaw);
    missing->SetToothKind(TOOTH_KIND_MISSING);
    Model().GetReferences().Add(std::move(missing));
    ASSERT_TRUE(ztseg::UpdateMidCurve(*held));
    const ZtPoint before = held->GetMidCurve()->GetCurve()->Evaluate(0.5);
    EXPECT_EQ(held->GetFacc()->GetCurve(), nullptr);

    // The jaw moves (as the bite page moves it); the curve stays behind until applied.
    const ZtVector shift(1.5, -2.0, 0.5);
    jaw->Transform(ZtMatrix::s_GetTranslationMatrix(shift));
    CVirtualRootDlg* page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_LT(held->GetMidCurve()->GetCurve()->Evaluate(0.5).DistanceToPoint(before), 1e-12);
    page->Apply();
    EXPECT_LT(held->GetMidCurve()->GetCurve()->Evaluate(0.5).DistanceToPoint(before + shift), 1e-9);
    ASSERT_NE(held->GetFacc()->GetCurve(), nullptr) << "a FACC of two vertices gets its curve";
    EXPECT_LT(held->GetFacc()->GetCurve()->Evaluate(0).DistanceToPoint(jaw->GetPos(crown[3])), 1e-9);
    EXPECT_EQ(Model().GetReferences().Get(ZtFDI(18).GetID())->GetMidCurve()->GetCurve(), nullptr);
}
