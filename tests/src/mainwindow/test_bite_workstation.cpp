// The jaw axis and bite pages in the workstation on an X display, from their
// tool-bar buttons: a generated pair of jaws in occlusion, the lower one
// moved away, with their teeth; both jaws get their frames on the jaw axis
// page, the bite page bites automatically and shows the contact map, a typed
// step moves the lower jaw and Ctrl+Z takes it back, the page is finished,
// the case saved and opened again: the bitten pose is kept. The patient's
// photographs beside the bite, jaw axis and gum pages (and what the viewer
// says when the case has none), the baselines following a drag of the upper
// jaw, and the alignment page from its tool-box button: drags, a typed step,
// undo, the bite, finish, save and reopen. The gizmo's cursor over the frame
// gizmos of the jaw axis, bite and root pages, and the pointer kept in the
// view while a gizmo is dragged.
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

#include "AlignmentPage.h"
#include "CGraphicDispDlg.h"
#include "CImageViewDlg.h"
#include "CJawsAxialDlg.h"
#include "CTeethBiteDlg.h"
#include "CVirtualGumDlg.h"
#include "CVirtualRootDlg.h"
#include "JawGen.h"
#include "TeethCutFixtures.h"
#include "ToothFixtures.h"
#include "ViewResources.h"
#include "WorkstationFixture.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"

namespace {

class BiteWorkstation : public Workstation
{
protected:
    void TearDown() override
    {
        if (labelled.jaw) (void)labelled.jaw.release();  // the case model's
        Workstation::TearDown();
    }
    // The photographs drawn into the case folder when asked.
    void ChooseOccludedCase(bool photos = false)
    {
        if (photos) {
            fs::create_directories(phase);
            std::string error;
            ASSERT_TRUE(photogen::WritePhotos(phase, 1, &error)) << error;
        }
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

    // Complete references of the upper teeth, placed from the generator's labels.
    void MarkUpperReferences()
    {
        ZtJaw* upper = Model().GetJaw(true);
        ASSERT_EQ(upper->GetFaceCount(), gen[0].mesh.GetFaceCount());
        toothcut::MakeLabelledJaw(gen[0].mesh, gen[0].labels, true, labelled);
        labelled.jaw.reset(upper);
        for (int fdi : labelled.teeth)
            if (auto ref = teethcutfx::CompleteReference(labelled, fdi)) Model().GetReferences().Add(std::move(ref));
        ASSERT_TRUE(Model().GetReferences().Get(11) && Model().GetReferences().Get(21));
        dlg->UpdateToolBarStates();
    }

    // --- the 3D view as the technician's mouse reaches it
    CGraphicDispDlg* View() { return dlg->GetGraphicDispDlg(); }
    ZtViewRegion* Region() { return ZtViewManager::GetInstance().GetActiveView(); }
    QPoint Screen(const ZtPoint& p) { return Region()->ModelToScreen(p).toPoint(); }
    // The view turned to look along `direction` at the whole case.
    void Look(const ZtVector& direction)
    {
        ZtViewManager& vm = ZtViewManager::GetInstance();
        vm.ViewLookAt(Region(), Model().GetBBox().Center(), direction, ZtVector(0, 1, 0));
        View()->FitActiveView();
        View()->Invalidate();
        QApplication::processEvents();
    }
    // Mouse events of the view, handled at once, without the test clock's
    // times (two presses of that clock at one place would make a double click).
    void SendMouse(QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(p), QPointF(View()->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(View(), &e);
    }
    void ClickView(const QPoint& p)
    {
        QTest::mouseMove(View(), p + QPoint(1, 0));
        QTest::mouseMove(View(), p);
        SendMouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    // A left-button drag through the points.
    void DragView(const std::vector<QPoint>& path)
    {
        QTest::mouseMove(View(), path.front());
        SendMouse(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& p : path) SendMouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }
    // A click where the view's picker finds the jaw (the case seen from that
    // jaw's roots) picks it.
    void PickJaw(bool upper)
    {
        ZtJaw* jaw = Model().GetJaw(upper);
        Look(ZtVector(0, 0, upper ? -1 : 1));
        ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
        for (int v = 0; v < jaw->GetVertexCount(); v += 97) {
            const QPoint p = Screen(jaw->GetPos(v));
            if (View()->rect().contains(p) && picker->DoSelect(p, ZtSelectFilter({ZT_OBJ_JAW}), Region()) == jaw) {
                ClickView(p);
                return;
            }
        }
        ADD_FAILURE() << "the jaw is nowhere under the pointer";
    }
    // A drag of the shown gizmo's centre by the offset, in four steps.
    void DragGizmo(const ZtAuxFrame* gizmo, const QPoint& by)
    {
        const QPoint from = Screen(gizmo->GetFrame().GetOrigin());
        std::vector<QPoint> path;
        for (int i = 0; i <= 4; ++i) path.push_back(from + by * i / 4);
        DragView(path);
    }
    void ClickBox(QWidget* box)
    {
        ASSERT_TRUE(box && box->isVisible() && box->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
    // The photo viewer of the open page: shown, at the main window's lower
    // right, with that caption on show.
    static CImageViewDlg* PageViewer(ZtPage* page)
    {
        if (auto* p = dynamic_cast<CTeethBiteDlg*>(page)) return p->GetImageView();
        if (auto* p = dynamic_cast<CJawsAxialDlg*>(page)) return p->GetImageView();
        if (auto* p = dynamic_cast<CVirtualGumDlg*>(page)) return p->GetImageView();
        return nullptr;
    }
    void ExpectPhotoShown(ZtPage* page, const char* caption)
    {
        CImageViewDlg* viewer = PageViewer(page);
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->isVisible());
        const QSize screen = dlg->screen()->size();
        EXPECT_EQ(viewer->geometry(),
                  ImageViewModel::ViewerRect(QRect(QPoint(0, 0), dlg->size()), screen.width(), screen.height(),
                                             dlg->IsModelTreeVisible(), dlg->GetTreePanelWidth()));
        const ImageViewModel& m = viewer->Model();
        EXPECT_EQ(m.Caption(m.Current()), caption);
        EXPECT_TRUE(m.HasCurrentPhoto()) << m.SlotNote(m.Current());
    }

    // Strongly red pixels of the 3D view left of the photo viewer: the baselines
    // (their markers and the view's close button give about 150).
    int RedPixels(const QImage& shot, const QWidget* viewer)
    {
        const QPoint origin = View()->mapToGlobal(QPoint(0, 0));
        const int right = viewer->isVisible() ? viewer->geometry().left() - View()->geometry().left() : View()->width();
        int n = 0;
        for (int y = 0; y < View()->height(); ++y)
            for (int x = 0; x < std::min(right, View()->width()); ++x) {
                const QColor c = shot.pixelColor(origin + QPoint(x, y));
                n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return n;
    }

    // The pointer moved onto the gizmo's centre (after two moves away from
    // it): the gizmo's cursor, our own picture. Gives the centre.
    QPoint HoverGizmo(ZtAuxFrame* gizmo)
    {
        for (int i = 0; i < 2; ++i) SendMouse(QEvent::MouseMove, QPoint(4 + i, 4), Qt::NoButton, Qt::NoButton);
        EXPECT_NE(View()->GetCursorId(), CURSOR_PAGE_DRAG) << "away from the gizmo";
        const QPoint on = Screen(gizmo->GetFrame().GetOrigin());
        EXPECT_TRUE(gizmo->HitTest(on.x(), on.y()));
        SendMouse(QEvent::MouseMove, on + QPoint(1, 0), Qt::NoButton, Qt::NoButton);
        SendMouse(QEvent::MouseMove, on, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(View()->GetCursorId(), CURSOR_PAGE_DRAG) << "over the gizmo";
        EXPECT_EQ(View()->cursor().shape(), Qt::BitmapCursor);
        return on;
    }
    // A drag from the gizmo's centre that runs out of the view past its lower
    // left corner: the pointer stays in the view, the page gets the corner, the
    // cursor is the gizmo's all along; the release frees the pointer.
    void DragGizmoOutOfTheView(ZtAuxFrame* gizmo)
    {
        const QPoint on = HoverGizmo(gizmo);
        SendMouse(QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
        SendMouse(QEvent::MouseMove, on + QPoint(-20, 10), Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(View()->IsCursorConfined());
        EXPECT_EQ(View()->GetCursorId(), CURSOR_PAGE_DRAG);
        const QPoint corner(0, View()->height() - 1);
        SendMouse(QEvent::MouseMove, QPoint(-60, View()->height() + 40), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(ZtRenderStatus::GetInstance().GetLastCursorPoint(), corner) << "the page gets the view's corner";
        EXPECT_TRUE(PumpUntil([&] { return QCursor::pos() == View()->mapToGlobal(corner); }, 2000))
            << "the pointer is brought back to the corner";
        EXPECT_EQ(View()->GetCursorId(), CURSOR_PAGE_DRAG);
        SendMouse(QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
        EXPECT_FALSE(View()->IsCursorConfined());
        SendMouse(QEvent::MouseMove, QPoint(-60, 10), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(ZtRenderStatus::GetInstance().GetLastCursorPoint(), QPoint(-60, 10)) << "free again";
    }

    jawgen::Jaw gen[2];
    toothcut::LabelledJaw labelled;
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
    ASSERT_TRUE(page->WaitForContactMap(30000)) << "measured on a worker";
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

TEST_F(BiteWorkstation, PhotographsBesideTheBiteJawAxisAndGumPagesAndBaselinesFollowADrag)
{
    ChooseOccludedCase();
    AddTeeth();
    MarkUpperReferences();

    // A case without its photographs: the bite page's viewer names the file it
    // lacks, the box still works, no message box comes up.
    Click(ToolButton(1157));
    ASSERT_EQ(PageClass(), "CTeethBiteDlg");
    CImageViewDlg* viewer = PageViewer(dlg->GetCurrentPage());
    ASSERT_TRUE(viewer && viewer->isVisible());
    EXPECT_EQ(viewer->Model().SlotNote(1), kMsgPhotoMissing + (phase / "Anterior.jpg").string());
    Screenshot("bite_photos_missing.png");
    ClickBox(dlg->GetCurrentPage()->GetDlgItem(CTeethBiteDlg::ID_PHOTO));
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    CancelPage();

    // The photographs arrive in the case folder; the jaw axis page shows the
    // lateral cephalogram.
    std::string error;
    ASSERT_TRUE(photogen::WritePhotos(phase, 1, &error)) << error;
    Click(ToolButton(1265));
    ASSERT_EQ(PageClass(), "CJawsAxialDlg");
    ExpectPhotoShown(dlg->GetCurrentPage(), "侧位片");
    Screenshot("jaw_axis_cephalogram.png");
    Click(dlg->GetCurrentPage()->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));

    // The bite page: the front, left and right photographs at the lower right.
    Click(ToolButton(1157));
    auto* bite = dynamic_cast<CTeethBiteDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(bite);
    ExpectPhotoShown(bite, "正合像");
    Screenshot("bite_photos.png");
    // Unchecked they go, and the layout after the model tree is toggled keeps them gone.
    viewer = bite->GetImageView();
    ClickBox(bite->GetDlgItem(CTeethBiteDlg::ID_PHOTO));
    EXPECT_FALSE(viewer->isVisible());
    const bool treeShown = dlg->IsModelTreeVisible();
    Click(ZtCtrl::Find(View(), IDC_VIEW_TREE_TOGGLE));
    ASSERT_NE(dlg->IsModelTreeVisible(), treeShown);
    EXPECT_FALSE(viewer->isVisible()) << "the re-layout keeps a hidden viewer hidden";
    // Checked again: shown, and placed again when the tree comes back.
    ClickBox(bite->GetDlgItem(CTeethBiteDlg::ID_PHOTO));
    Click(ZtCtrl::Find(View(), IDC_VIEW_TREE_TOGGLE));
    ASSERT_EQ(dlg->IsModelTreeVisible(), treeShown);
    ExpectPhotoShown(bite, "正合像");

    // The baselines: the midline between the central incisors' mid curves.
    ClickBox(bite->GetDlgItem(CTeethBiteDlg::ID_BASELINES));
    ASSERT_FALSE(bite->GetBaselineLines().empty());
    EXPECT_TRUE(bite->GetBaselineLines().front()->IsVisible());
    const ZtPoint midline = bite->GetBaselinePoints().front();
    Look(ZtVector(0, 1, 0));
    EXPECT_GT(RedPixels(Screenshot("bite_baselines.png"), viewer), 350) << "the line is drawn";
    // The upper jaw picked in the view and dragged by its gizmo: the lines go with it.
    ZtJaw* upper = Model().GetJaw(true);
    PickJaw(true);
    ASSERT_EQ(bite->GetSelectedJaw(), upper);
    ASSERT_TRUE(bite->GetGizmo()->IsVisible());
    const ZtPoint jawAt = upper->GetPos(0);
    Look(ZtVector(0, 1, 0));
    DragGizmo(bite->GetGizmo(), QPoint(60, 25));
    ASSERT_EQ(bite->GetActionCounter(), 1);
    const double moved = upper->GetPos(0).DistanceToPoint(jawAt);
    EXPECT_GT(moved, 1.0);
    EXPECT_GT(bite->GetBaselinePoints().front().DistanceToPoint(midline), 0.5);
    View()->Invalidate();
    Screenshot("bite_baselines_dragged.png");
    CancelPage();
    EXPECT_LT(upper->GetPos(0).DistanceToPoint(jawAt), 1e-9) << "cancel takes the drag back";

    // The gum page: the panoramic photograph, for either jaw.
    Click(ToolButton(1022));
    ASSERT_EQ(PageClass(), "CVirtualGumDlg");
    ExpectPhotoShown(dlg->GetCurrentPage(), "全景照");
    ClickBox(dlg->GetCurrentPage()->GetDlgItem(CVirtualGumDlg::IDC_LOWER_JAW));
    EXPECT_FALSE(dynamic_cast<CVirtualGumDlg*>(dlg->GetCurrentPage())->IsUpperJawSelected());
    ExpectPhotoShown(dlg->GetCurrentPage(), "全景照");
    Screenshot("gum_panorama_lower.png");
    CancelPage();
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
}

TEST_F(BiteWorkstation, AlignmentFromTheToolBoxMovesUndoesBitesAndKeepsThePose)
{
    ChooseOccludedCase(true);
    AddTeeth();
    MarkUpperReferences();
    ZtJaw* upper = Model().GetJaw(true);
    ZtJaw* lower = Model().GetJaw(false);

    // From the tool box.
    CToolBox* box = dlg->GetLeftToolBar()->GetToolBox();
    QWidget* boxButton = ToolButton(1346);
    QTest::mouseMove(boxButton, boxButton->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return box->isVisible(); }, 2000)) << "the box pops out on hover";
    Click(box->GetDlgItem(2412));
    ASSERT_EQ(PageClass(), "AlignmentPage");
    auto* page = dynamic_cast<AlignmentPage*>(dlg->GetCurrentPage());
    for (ZtEntity* e : Model().GetEntities()) EXPECT_EQ(e->IsVisible(), e->IsKindOf(ZT_OBJ_JAW)) << e->GetID();
    ExpectPhotoShown(page, "正合像");

    // Where everything of the upper side stands.
    ZtToothRef* ref11 = Model().GetReferences().Get(11);
    auto curveAt = [&] { return ref11->GetMidCurve()->GetCurve()->Evaluate(0.5); };
    const std::vector<ZtPoint> upperStart = upper->GetPositions(), lowerStart = lower->GetPositions();
    const ZtFrame frameStart = upper->GetFrame();
    const ZtPoint curveStart = curveAt();

    // A drag of the upper jaw's gizmo, then a typed 1.5 mm step on it.
    PickJaw(true);
    ASSERT_EQ(page->GetSelectedJaw(), upper);
    Look(ZtVector(0, 1, 0));
    DragGizmo(page->GetGizmo(), QPoint(-50, 30));
    ASSERT_EQ(page->GetActionCounter(), 1);
    EXPECT_GT(upper->GetPos(0).DistanceToPoint(upperStart[0]), 1.0);
    EXPECT_GT(curveAt().DistanceToPoint(curveStart), 1.0) << "the references went with the jaw";
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    const ZtPoint dragged = upper->GetPos(0);
    View()->OnDimensionValue(1.5);
    EXPECT_EQ(page->GetActionCounter(), 2);
    EXPECT_NEAR(upper->GetPos(0).DistanceToPoint(dragged), 1.5, 1e-9);
    EXPECT_EQ(lower->GetPositions(), lowerStart);
    Screenshot("alignment_moved.png");

    // Ctrl+Z twice: mesh, frame and references exactly back.
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->GetActionCounter(), 0);
    double worst = 0;
    for (int v = 0; v < upper->GetVertexCount(); ++v) worst = std::max(worst, upper->GetPos(v).DistanceToPoint(upperStart[size_t(v)]));
    EXPECT_LT(worst, 1e-9);
    EXPECT_LT(upper->GetFrame().GetOrigin().DistanceToPoint(frameStart.GetOrigin()), 1e-9);
    EXPECT_LT((upper->GetFrame().DirX() - frameStart.DirX()).Magnitude(), 1e-9);
    EXPECT_LT((upper->GetFrame().DirZ() - frameStart.DirZ()).Magnitude(), 1e-9);
    EXPECT_LT(curveAt().DistanceToPoint(curveStart), 1e-9);

    // "咬合": the jaws touch (the contact map has an area).
    Click(page->GetDlgItem(CTeethBiteDlg::ID_BITE));
    ASSERT_EQ(page->GetActionCounter(), 1) << (answers->Texts().empty() ? "" : answers->Texts().front());
    ClickBox(page->GetDlgItem(CTeethBiteDlg::ID_CONTACT_MAP));
    ASSERT_TRUE(page->WaitForContactMap(30000)) << "measured on a worker";
    EXPECT_GT(page->GetAreaText().mid(7).chopped(4).toDouble(), 1.0) << page->GetAreaText().toStdString();
    Screenshot("alignment_bite.png");

    // Finished, saved, opened again: the pose is kept.
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    const std::vector<ZtPoint> lowerSaved = lower->GetPositions(), upperSaved = upper->GetPositions();
    chosen.push_back((phase / "m10001.ztm").string());
    ClickCaption(1171);
    ASSERT_TRUE(fs::exists(phase / "m10001.ztm"));
    (void)labelled.jaw.release();
    Restart();
    ChooseCase(false);
    const ZtJaw* l = Model().GetJaw(false);
    const ZtJaw* u = Model().GetJaw(true);
    ASSERT_EQ(l->GetVertexCount(), int(lowerSaved.size()));
    worst = 0;
    for (int v = 0; v < l->GetVertexCount(); v += 7) worst = std::max(worst, l->GetPos(v).DistanceToPoint(lowerSaved[size_t(v)]));
    for (int v = 0; v < u->GetVertexCount(); v += 7) worst = std::max(worst, u->GetPos(v).DistanceToPoint(upperSaved[size_t(v)]));
    EXPECT_LT(worst, 1e-3);
}

TEST_F(BiteWorkstation, GizmoCursorAndThePointerKeptInTheViewWhileDraggingOnTheAxisBiteAndRootPages)
{
    ChooseOccludedCase();
    AddTeeth();
    ZtJaw* upper = Model().GetJaw(true);

    // The jaw axis page: a turn dragged out of the view is one undo step.
    const ZtFrame entry = upper->GetFrame();
    Click(ToolButton(1265));
    ASSERT_EQ(PageClass(), "CJawsAxialDlg");
    auto* axis = dynamic_cast<CJawsAxialDlg*>(dlg->GetCurrentPage());
    PickJaw(true);
    ASSERT_EQ(axis->GetSelectedJaw(), upper);
    Look(ZtVector(0, 1, 0));
    DragGizmoOutOfTheView(axis->GetGizmo());
    EXPECT_EQ(axis->GetUndoCount(), 1u);
    Screenshot("gizmo_cursor_axis.png");
    CancelPage();
    EXPECT_TRUE(upper->GetFrame() == entry) << "cancel gives the jaw the frame it had";

    // The bite page: the upper jaw moved by a drag out of the view.
    Click(ToolButton(1157));
    ASSERT_EQ(PageClass(), "CTeethBiteDlg");
    auto* bite = dynamic_cast<CTeethBiteDlg*>(dlg->GetCurrentPage());
    PickJaw(true);
    ASSERT_EQ(bite->GetSelectedJaw(), upper);
    Look(ZtVector(0, 1, 0));
    DragGizmoOutOfTheView(bite->GetGizmo());
    EXPECT_EQ(bite->GetActionCounter(), 1);
    CancelPage();

    // The root page: a picked tooth's gizmo shows the cursor on hover and on the press.
    Click(ToolButton(1025));
    ASSERT_EQ(PageClass(), "CVirtualRootDlg");
    auto* root = dynamic_cast<CVirtualRootDlg*>(dlg->GetCurrentPage());
    ZtTooth* tooth = nullptr;
    for (ZtTooth* t : Model().GetTeeth())
        if (t->GetFDI() == 11) tooth = t;
    ASSERT_TRUE(tooth);
    root->DoSelect(tooth);
    ASSERT_TRUE(root->GetGizmo()->IsVisible());
    const ZtFrame toothBefore = tooth->GetFrame();
    Look(toothBefore.DirZ() * -1.0);
    const QPoint on = HoverGizmo(root->GetGizmo());
    SendMouse(QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(View()->GetCursorId(), CURSOR_PAGE_DRAG) << "pressed on the gizmo";
    SendMouse(QEvent::MouseMove, on + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(View()->GetCursorId(), CURSOR_PAGE_DRAG) << "dragging";
    SendMouse(QEvent::MouseButtonRelease, on + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(root->GetUndoCount(), 1u) << "the turn is one undo step";
    CancelPage();
}

// The gum page builds the upper gum, shows the lower jaw alone and builds its
// gum too; finished, both gums show, in the view and ticked in the tree (seen:
// the upper gum stayed hidden).
TEST_F(BiteWorkstation, BothGumsBuiltOnTheGumPageShowOnceItIsFinished)
{
    ChooseOccludedCase();
    AddTeeth();
    Click(ToolButton(1022));
    ASSERT_EQ(PageClass(), "CVirtualGumDlg");
    auto* page = dynamic_cast<CVirtualGumDlg*>(dlg->GetCurrentPage());
    Click(page->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    ZtGum* upperGum = Model().GetGum(true);
    ASSERT_TRUE(upperGum) << (answers->Texts().empty() ? "" : answers->Texts().front());
    ClickBox(page->GetDlgItem(CVirtualGumDlg::IDC_LOWER_JAW));
    EXPECT_FALSE(upperGum->IsVisible()) << "the page shows the lower jaw alone";
    Click(page->GetDlgItem(CVirtualGumDlg::IDC_GENERATE));
    ZtGum* lowerGum = Model().GetGum(false);
    ASSERT_TRUE(lowerGum);
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    const auto& tree = dlg->GetModelTreeDlg()->GetTree();
    for (ZtGum* gum : {upperGum, lowerGum}) {
        EXPECT_TRUE(gum->IsVisible()) << (gum->IsUp() ? "upper" : "lower");
        HTREEITEM item = tree.FindItemByEntityId(tree.GetRootItem(), gum->GetID());
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->checked) << (gum->IsUp() ? "upper" : "lower");
    }
    Screenshot("gums_after_finish.png");
}
