// The collision and gap repair page end to end, in the real main window on an
// X display (xvfb): a generated case whose teeth were cut (and closed below
// their margin) is saved with tooth 12 pushed into tooth 11 and opened; the
// page opens from the left tool bar's button; the view colours the collision
// and the upper grid lists the pair as colliding; "清除碰撞" clears it, Ctrl+Z
// in the view brings it back, "清除碰撞" again and "完成" keep the repair; the
// case is saved with the caption bar's button and opened again, with the
// repaired teeth.
#include <filesystem>

#include <QTest>

#include "CAuxCtrlDlg.h"
#include "CGridCtrl.h"
#include "CLeftToolBar.h"
#include "CTopBars.h"
#include "CutTeethFixtures.h"
#include "TopBarRules.h"
#include "WorkstationFixture.h"
#include "ZtCacheStuff.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtMeshTree.h"
#include "ZtOBBTreeMgr.h"
#include "ZtReadWriteFile.h"
#include "ZtViewManager.h"
#include "ZtViewRegion.h"

namespace fs = std::filesystem;

namespace {

class CollisionEndToEnd : public Workstation
{
protected:
    void SetUp() override
    {
        ZtCollisionDetectMgr::ResetInstance();
        ZtOBBTreeMgr::ResetInstance();
        Workstation::SetUp();
        if (IsSkipped()) return;
        dlg->SetToothGapQuery([](std::map<int, float>& out) {
            out[16] = 0.2f;
            return true;
        });
    }
    void TearDown() override
    {
        Workstation::TearDown();
        ZtCollisionDetectMgr::ResetInstance();
        ZtOBBTreeMgr::ResetInstance();
    }
    // The case model file of a generated case with cut teeth, 12 pushed into 11.
    void WriteCase()
    {
        fs::create_directories(casePhase);
        ZtModel model;
        fixtures::BuildClosedTeethCase(model);
        fixtures::PushTooth(model.GetTooth(12), model.GetTooth(11), 0.4);
        model.GetPatientInfo().SetPatientNum("1234");
        ZtReadWriteFile writer(&model, 0);
        ASSERT_TRUE(writer.WriteZTM(casePhase / "m1234.ztm"));
    }
    void OpenCase()
    {
        ASSERT_TRUE(dlg->Cases().OpenCaseFile(casePhase.string(), "ZTM"));
        ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
        ASSERT_EQ(Model().GetTeeth().size(), 28u);
    }
    int CollisionPatchesOf(const ZtMesh* m)
    {
        int n = 0;
        for (const ZtCollisionPatch& p : ZtCacheStuff::GetInstance().GetCollisionInfo()) n += p.mesh == m ? 1 : 0;
        return n;
    }
    float Measured(CAuxCtrlDlg* page, const QString& label)
    {
        CGridCtrl* g = page->GetGrid(true);
        for (int r = 1; r < g->GetRowCount(); ++r)
            if (g->GetItemText(r, 0) == label) return page->GetMeasuredGaps(true)[size_t(r - 1)];
        ADD_FAILURE() << "no row " << label.toStdString();
        return 0;
    }
    // Pixels of a picture of the screen in colours of the collision scale
    // (strong colours, unlike the teeth and the grey-blue background) near
    // the collision of two teeth as the view shows it.
    int ScaleColouredPixelsNear(const QImage& shot, const ZtMesh* a, const ZtMesh* b)
    {
        std::shared_ptr<ZtGapInfo> info;
        ZtCollisionDetectMgr::GetInstance().GetCollisionOrGap(const_cast<ZtMesh*>(a), ZtMatrix(),
                                                              const_cast<ZtMesh*>(b), ZtMatrix(), info);
        if (!info) return 0;
        const ZtViewRegion* region = ZtViewManager::GetInstance().GetActiveView();
        const QPoint at = dlg->GetGraphicDispDlg()->mapToGlobal(region->ModelToScreen(info->GetValuePos()).toPoint());
        int n = 0;
        for (int y = at.y() - 40; y <= at.y() + 40; ++y)
            for (int x = at.x() - 40; x <= at.x() + 40; ++x) {
                if (!shot.rect().contains(x, y)) continue;
                const QColor c = shot.pixelColor(x, y);
                if (c.hsvSaturation() > 150 && c.value() > 60) ++n;
            }
        return n;
    }

    fs::path casePhase = server / "1234" / "Data3";
};

}  // namespace

TEST_F(CollisionEndToEnd, ColourListRepairUndoApplySaveAndReopen)
{
    ASSERT_NO_FATAL_FAILURE(WriteCase());
    const int picturesBefore = dlg->GetGraphicDispDlg()->GetPictureCount();
    ASSERT_NO_FATAL_FAILURE(OpenCase());
    // The teeth's trees are built on a worker once the case is on the
    // screen, not before its first picture; then the teeth are listed for
    // the collision detection with those trees (none built on this thread).
    for (ZtTooth* t : Model().GetTeeth())
        EXPECT_FALSE(ZtMeshTreeCache::GetInstance().IsCurrent(*t)) << "no tree before the case is drawn";
    ASSERT_TRUE(PumpUntil([&] { return dlg->AreCollisionTreesReady(); }, 20000));
    EXPECT_GT(dlg->GetGraphicDispDlg()->GetPictureCount(), picturesBefore) << "the case was drawn";
    EXPECT_EQ(ZtOBBTreeMgr::GetInstance().GetItemCount(), 28) << "the loaded teeth went to the collision detection";
    EXPECT_EQ(ZtOBBTreeMgr::GetInstance().GetBuildCount(), 0) << "their trees came from the worker";
    for (ZtTooth* t : Model().GetTeeth()) EXPECT_TRUE(ZtMeshTreeCache::GetInstance().IsCurrent(*t));
    ZtTooth* t12 = Model().GetTooth(12);
    ZtTooth* t11 = Model().GetTooth(11);

    // The page opens from its tool bar button.
    Click(ToolButton(FindToolPage(TOOL_COLLISION)->button.id));
    auto* page = dynamic_cast<CAuxCtrlDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(PumpUntil([&] { return page->HasPlannedGaps(); }, 3000));

    // The view colours the collision of 12 and 11, and the grid lists the pair.
    EXPECT_GT(CollisionPatchesOf(t12), 0);
    EXPECT_GT(CollisionPatchesOf(t11), 0);
    EXPECT_LT(Measured(page, "12-11"), -0.1f);
    EXPECT_EQ(page->GetGrid(true)->GetItemText(2, 1), "0.20") << "16-15's planned gap";
    const QImage coloured = Screenshot("collision_page.png");
    EXPECT_GT(ScaleColouredPixelsNear(coloured, t12, t11), 30) << "the view shows the colouring where 12 and 11 meet";
    // The colouring follows the check box.
    Click(page->GetDlgItem(CAuxCtrlDlg::ID_ADJACENT_COLLISIONS));
    EXPECT_EQ(CollisionPatchesOf(t12), 0);
    Click(page->GetDlgItem(CAuxCtrlDlg::ID_ADJACENT_COLLISIONS));
    EXPECT_GT(CollisionPatchesOf(t12), 0);

    // "清除碰撞" clears it; Ctrl+Z in the view brings it back.
    const std::vector<ZtPoint> pushed12 = t12->GetPositions();
    testing::internal::CaptureStdout();
    Click(page->GetDlgItem(CAuxCtrlDlg::ID_CLEAR_COLLISIONS));
    testing::internal::GetCapturedStdout();
    EXPECT_GE(Measured(page, "12-11"), 0.0f);
    EXPECT_EQ(CollisionPatchesOf(t12), 0);
    EXPECT_EQ(page->GetUndoCount(), 1u);
    CGraphicDispDlg* view3d = dlg->GetGraphicDispDlg();
    view3d->setFocus();
    QTest::keyClick(view3d, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(t12->GetPositions(), pushed12);
    EXPECT_LT(Measured(page, "12-11"), -0.1f);
    EXPECT_GT(CollisionPatchesOf(t12), 0);

    // Cleared again and confirmed.
    testing::internal::CaptureStdout();
    Click(page->GetDlgItem(CAuxCtrlDlg::ID_CLEAR_COLLISIONS));
    testing::internal::GetCapturedStdout();
    const std::vector<ZtPoint> repaired12 = t12->GetPositions(), repaired11 = t11->GetPositions();
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    EXPECT_TRUE(ZtCacheStuff::GetInstance().GetCollisionInfo().empty()) << "the colouring goes with the page";

    const fs::path file = casePhase / "m1234.ztm";
    const auto written = fs::last_write_time(file);
    ClickCaption(captionbar::ID_SAVE);
    ASSERT_TRUE(PumpUntil([&] { return fs::last_write_time(file) != written; })) << "the case was saved";

    // The saved case opened again: the repaired teeth, no collision.
    dlg->ClearCase();
    ASSERT_TRUE(Model().GetTeeth().empty());
    ASSERT_NO_FATAL_FAILURE(OpenCase());
    ZtTooth* again12 = Model().GetTooth(12);
    ZtTooth* again11 = Model().GetTooth(11);
    ASSERT_EQ(again12->GetVertexCount(), int(repaired12.size()));
    for (size_t i = 0; i < repaired12.size(); ++i) ASSERT_NEAR(again12->GetPos(int(i)).x, repaired12[i].x, 1e-6);
    EXPECT_NEAR(again11->GetPos(0).z, repaired11[0].z, 1e-6);
    std::shared_ptr<ZtGapInfo> info;
    ASSERT_TRUE(ZtCollisionDetectMgr::GetInstance().GetCollisionOrGap(again12, ZtMatrix(), again11, ZtMatrix(), info));
    EXPECT_TRUE(info->IsGap());
}
