// The jaw axis and bite pages in the workstation on an X display, from their
// tool-bar buttons: a generated pair of jaws in occlusion, the lower one
// moved away, with their teeth; both jaws get their frames on the jaw axis
// page, the bite page bites automatically and shows the contact map, a typed
// step moves the lower jaw and Ctrl+Z takes it back, the page is finished,
// the case saved and opened again: the bitten pose is kept.
#include <QTest>

#include "CGraphicDispDlg.h"
#include "CJawsAxialDlg.h"
#include "CTeethBiteDlg.h"
#include "JawGen.h"
#include "ToothFixtures.h"
#include "WorkstationFixture.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"

namespace {

class BiteWorkstation : public Workstation
{
protected:
    void ChooseOccludedCase()
    {
        jawgen::Options o;
        o.triangles = 20000;
        o.occlusion = true;
        gen[0] = jawgen::Generate(true, o);
        gen[1] = jawgen::Generate(false, o);
        jawgen::Jaw away = gen[1];
        const ZtPoint c = away.mesh.GetBBox().Center();
        away.mesh.TransformGeoPos(ZtMatrix::s_GetTranslationMatrix({1.0, -1.0, -2.0}) *
                                  ZtMatrix::s_GetRotationMatrix(c, ZtVector(0, 0, 1), 2 * M_PI / 180));
        fs::create_directories(phase);
        std::string error;
        ASSERT_TRUE(jawgen::WriteJaw(gen[0], phase, &error)) << error;
        ASSERT_TRUE(jawgen::WriteJaw(away, phase, &error)) << error;
        gen[1] = away;
        ChooseCase(true);
    }
    // The labelled crowns of both jaws as their teeth, and complete references.
    void AddTeeth()
    {
        for (int s = 0; s < 2; ++s) {
            ZtJaw* jaw = Model().GetJaw(s == 0);
            ASSERT_EQ(jaw->GetFaceCount(), gen[s].mesh.GetFaceCount());
            casefx::AddDentition(Model(), jaw);
            for (const auto& info : gen[s].teeth) {
                auto tooth = fixtures::LabelledTooth(gen[s], info.fdi);
                tooth->SetParent(jaw);
                Model().AddEntity(tooth.release());
            }
        }
        CompleteReferences();
        dlg->UpdateToolBarStates();
    }
    // The lower jaw's vertices seen from the upper jaw's frame.
    std::vector<ZtPoint> LowerFromUpper()
    {
        ZtJaw* upper = Model().GetJaw(true);
        ZtJaw* lower = Model().GetJaw(false);
        const ZtFrame world(ZtPoint(0, 0, 0), ZtVector(1, 0, 0), ZtVector(0, 1, 0));
        const ZtMatrix m = upper->GetFrame().GetTransformToNewFrame(world);
        std::vector<ZtPoint> out;
        for (int v = 0; v < lower->GetVertexCount(); v += 101) out.push_back(m * lower->GetPos(v));
        return out;
    }

    jawgen::Jaw gen[2];
};

}  // namespace

TEST_F(BiteWorkstation, AxesBiteContactMapStepUndoSaveAndReopen)
{
    ChooseOccludedCase();
    AddTeeth();
    ZtJaw* upper = Model().GetJaw(true);
    ZtJaw* lower = Model().GetJaw(false);

    // The jaw axis page gives both jaws their frames.
    Click(ToolButton(1265));
    ASSERT_EQ(PageClass(), "CJawsAxialDlg");
    EXPECT_TRUE(upper->GetFrame().IsValid());
    EXPECT_TRUE(lower->GetFrame().IsValid());
    EXPECT_GT(upper->GetFrame().DirZ().z, 0.9) << "the upper roots point up";
    EXPECT_LT(lower->GetFrame().DirZ().z, -0.9) << "the lower roots point down";
    Click(dlg->GetCurrentPage()->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));

    // The bite page bites.
    Click(ToolButton(1157));
    ASSERT_EQ(PageClass(), "CTeethBiteDlg");
    auto* page = dynamic_cast<CTeethBiteDlg*>(dlg->GetCurrentPage());
    Click(page->GetDlgItem(CTeethBiteDlg::ID_BITE));
    ASSERT_EQ(page->GetActionCounter(), 1) << (answers->Texts().empty() ? "" : answers->Texts().front());
    EXPECT_EQ(page->GetUndoCount(), 2u);

    // The contact map: coloured faces on both jaws and their area.
    QWidget* map = page->GetDlgItem(CTeethBiteDlg::ID_CONTACT_MAP);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(6, map->height() / 2));
    ASSERT_TRUE(page->GetContactOverlay(0) && page->GetContactOverlay(1));
    EXPECT_FALSE(page->GetContactOverlay(0)->GetFaces().empty());
    EXPECT_FALSE(page->GetContactOverlay(1)->GetFaces().empty());
    EXPECT_GT(page->GetAreaText().mid(7).chopped(4).toDouble(), 1.0) << page->GetAreaText().toStdString();
    Screenshot("bite_contact_map.png");

    // A typed step of 1.5 mm on the lower jaw's Z arrow, then Ctrl+Z.
    const std::vector<ZtPoint> bitten = LowerFromUpper();
    page->DoSelect(lower);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    dlg->GetGraphicDispDlg()->OnDimensionValue(1.5);
    EXPECT_EQ(page->GetActionCounter(), 2);
    EXPECT_NEAR(LowerFromUpper()[0].DistanceToPoint(bitten[0]), 1.5, 1e-6);
    CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
    view3d->setFocus();
    QTest::keyClick(view3d, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_LT(LowerFromUpper()[0].DistanceToPoint(bitten[0]), 1e-6);

    // Finished, saved, opened again: the pose is kept.
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    const std::vector<ZtPoint> lowerSaved = Model().GetJaw(false)->GetPositions();
    const std::vector<ZtPoint> upperSaved = Model().GetJaw(true)->GetPositions();
    chosen.push_back((phase / "m10001.ztm").string());
    ClickCaption(1171);
    ASSERT_TRUE(fs::exists(phase / "m10001.ztm"));
    Restart();
    ChooseCase(false);
    const ZtJaw* l = Model().GetJaw(false);
    const ZtJaw* u = Model().GetJaw(true);
    ASSERT_EQ(l->GetVertexCount(), int(lowerSaved.size()));
    double worst = 0;
    for (int v = 0; v < l->GetVertexCount(); v += 7) worst = std::max(worst, l->GetPos(v).DistanceToPoint(lowerSaved[size_t(v)]));
    for (int v = 0; v < u->GetVertexCount(); v += 7) worst = std::max(worst, u->GetPos(v).DistanceToPoint(upperSaved[size_t(v)]));
    EXPECT_LT(worst, 1e-3);
}
