// The mesh-editing pages end to end, in the real main window on an X display
// (xvfb), opened from their tool-box buttons and driven with the mouse in
// the 3D view:
// - on the real scan: every hole the hole-filling page lists is selected by
//   clicking its outline and filled (the chains beside its non-manifold edges
//   are refused, as the page says), and two border edges of a hole are
//   bridged; smoothing and carving strokes are dragged over the jaw and one
//   stroke is undone with Ctrl+Z; the case is saved and opened again;
// - on a generated join between two parts: the gingival-gap page finds the
//   gap from a line drawn with two clicks and opens it, shows the gap left,
//   undoes it with Ctrl+Z and opens it again.
// Pictures of each step are kept in build/artifacts.
#include <algorithm>
#include <filesystem>

#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "CButtonEx.h"
#include "CCarveDlg.h"
#include "CFillHolePage.h"
#include "CGraphicDispDlg.h"
#include "CJawSplitDlg.h"
#include "CLeftToolBar.h"
#include "CSmoothDlg.h"
#include "CTopBars.h"
#include "JawGen.h"
#include "MeshDoctorDlg.h"
#include "MainWindowFixture.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtFileUtil.h"
#include "ZtFillHole.h"
#include "ZtOpenGLSelect.h"
#include "ZtReadWriteFile.h"
#include "ZtRenderStatus.h"
#include "ZtSplitJaw.h"
#include "ZtStl.h"
#include "ZtViewManager.h"

namespace fs = std::filesystem;

namespace {

ZtBBox BoxOf(const ZtMesh& mesh, const std::vector<int>& vertices, double margin)
{
    ZtBBox box;
    for (int v : vertices) box.Add(mesh.GetPos(v));
    box.Add(box.GetMin() - ZtVector(margin, margin, margin));
    box.Add(box.GetMax() + ZtVector(margin, margin, margin));
    return box;
}

class EditPagesEndToEnd : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ZtConfigMgr::GetInstance().SetStringValue(CFG_AUTO_SAVE_DIR, (m_home / "auto").string());
        ZtConfigMgr::GetInstance().SetStringValue(CFG_SERVER_PATH, (m_home / "cases").string());
        SetWizardMode(false);
        UseRealView();
    }
    void UseRealView()
    {
        dlg->SetGraphicView(nullptr);
        ASSERT_TRUE(PumpUntil([&] { return dlg->windowHandle() && dlg->windowHandle()->isExposed(); }));
        ASSERT_TRUE(dlg->GetGraphicDispDlg());
        ASSERT_TRUE(dlg->GetGraphicDispDlg()->IsRendererValid());
    }
    void OpenCase(const char* type)
    {
        ASSERT_TRUE(dlg->Cases().OpenCaseFile(phase.string(), type));
        ASSERT_TRUE(dlg->Cases().LoadCaseInBackground());
    }
    CGraphicDispDlg* View() { return dlg->GetGraphicDispDlg(); }
    ZtViewRegion* Region() { return ZtViewManager::GetInstance().GetActiveView(); }
    QPoint Screen(const ZtPoint& p) { return Region()->ModelToScreen(p).toPoint(); }
    // The view zoomed onto a box (as the zoom to an area does).
    void LookAt(const ZtBBox& box)
    {
        ZtViewManager::GetInstance().FitView(Region(), box);
        View()->Invalidate();
        QApplication::processEvents();
    }
    static void Click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << ZtCtrl::GetId(w);
        ASSERT_TRUE(w->isEnabled()) << ZtCtrl::GetId(w);
        QTest::mouseMove(w, w->rect().center());
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // Presses and releases in the 3D view, handled at once, without the test
    // clock's times (two presses of that clock at one place would make a
    // double click).
    void SendMouse(QEvent::Type type, const QPoint& p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(p), QPointF(View()->mapToGlobal(p)), button, held, Qt::NoModifier);
        QApplication::sendEvent(View(), &e);
    }
    void ClickView(const QPoint& p)
    {
        QTest::mouseMove(View(), p);
        SendMouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    // A drag with the left button held through the points.
    void Drag(const std::vector<QPoint>& path)
    {
        QTest::mouseMove(View(), path.front());
        SendMouse(QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton);
        for (const QPoint& p : path) SendMouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        SendMouse(QEvent::MouseButtonRelease, path.back(), Qt::LeftButton, Qt::NoButton);
    }
    // The tool box pops out while the pointer rests on its button; a click in it opens the page.
    void ClickToolBoxButton(int tool)
    {
        CLeftToolBar* bar = dlg->GetLeftToolBar();
        QWidget* boxButton = bar->GetDlgItem(int(kToolBoxButton));
        QTest::mouseMove(boxButton, boxButton->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return bar->GetToolBox()->isVisible(); }, 2000)) << "the box pops out on hover";
        Click(bar->GetToolBox()->GetDlgItem(int(FindToolPage(tool)->button.id)));
        ASSERT_NE(dlg->GetCurrentPage(), nullptr);
    }
    void ClickCaptionButton(UINT id)
    {
        CTopCaptionBar* bar = dlg->GetCaptionBar();
        QWidget* hover = dlg->GetCaptionButton(CVarnelloDlg::ID_CAPTION_HOVER);
        QTest::mouseMove(hover, hover->rect().center());
        const int full = bar->GetBtnCount() * bar->GetBtnWidth();
        ASSERT_TRUE(PumpUntil([&] { return bar->GetSlideOffset() >= full; }, 3000));
        Click(bar->GetDlgItem(int(id)));
    }
    // A picture of the screen kept in build/artifacts.
    void Screenshot(const std::string& name)
    {
        View()->Invalidate();
        const QImage shot = GrabDrawnScreen(dlg.get());
        const fs::path dir = VARNELLO_ARTIFACT_DIR;
        fs::create_directories(dir);
        EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string())));
    }
    // A point of the view where the picker finds a vertex of the mesh.
    QPoint PointOnMesh(ZtMesh* mesh, int step = 97)
    {
        ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
        const QRect client = View()->rect();
        for (int v = 0; v < mesh->GetVertexCount(); v += step)
        {
            const QPoint p = Screen(mesh->GetPos(v));
            auto* hit = dynamic_cast<ZtVertexObject*>(picker->DoSelect(p, ZtSelectFilter({ZT_OBJ_VERTEX}), Region()));
            if (client.contains(p) && hit && hit->GetMesh() == mesh) return p;
        }
        return QPoint(-1, -1);
    }
    // A case of the real scan (upper) and a generated lower jaw, opened from
    // its scans; the lower jaw hidden.
    void OpenRealScanCase()
    {
        fs::create_directories(phase);
        fs::copy_file(fs::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl", phase / "u.stl");
        jawgen::Options o;
        o.triangles = 8000;
        ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(false, o), phase));
        OpenCase("STL");
        ASSERT_TRUE(Model().GetJaw(true));
        Model().GetJaw(false)->SetVisible(false);
    }
    // A click on a hole's outline, the view zoomed onto it, where no other
    // outline lies nearer: the middle of one of its segments.
    void ClickOutline(const ZtMesh& mesh, const std::vector<int>& hole, ZtAuxPolyline* outline)
    {
        LookAt(BoxOf(mesh, hole, 0.3));
        const auto& pts = outline->GetPoints();
        QPoint at(-1, -1);
        for (size_t k = 0; k + 1 < pts.size() && at.x() < 0; ++k)
        {
            const QPoint p = Screen((pts[k] + pts[k + 1]) * 0.5);
            if (ZtRenderStatus::GetInstance().GetAuxRender()->HitTest(p) == outline) at = p;
        }
        ASSERT_GE(at.x(), 0) << "the outline can be clicked";
        ClickView(at);
    }
    // Saved with the caption bar, then opened again in a new window.
    void SaveAndReopen()
    {
        ClickCaptionButton(captionbar::ID_SAVE);
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(phase / "m1234.ztm"); }, 5000)) << "the case was saved";
        dlg.reset();
        AutoSaveMgr::ResetInstance();
        dlg = std::make_unique<CVarnelloDlg>();
        dlg->Create(CVarnelloDlg::IDD, nullptr);
        dlg->show();
        UseRealView();
        OpenCase("ZTM");
    }

    fs::path phase = m_home / "cases" / "1234" / "Data3";
};

fs::path RealScan() { return fs::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl"; }


}  // namespace

TEST_F(EditPagesEndToEnd, RealScanHolesBridgeSmoothCarveUndoSaveAndReopen)
{
    if (!fs::exists(RealScan())) GTEST_SKIP() << "no real scan at " << RealScan();
    ASSERT_NO_FATAL_FAILURE(OpenRealScanCase());
    ZtJaw* jaw = Model().GetJaw(true);
    const int facesAtStart = jaw->GetFaceCount();

    // ---- hole filling, from the tool box
    ClickToolBoxButton(TOOL_FILL_HOLE);
    auto* fill = dynamic_cast<CFillHolePage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(fill);
    const QPoint onJaw = PointOnMesh(jaw);
    ASSERT_GE(onJaw.x(), 0) << "the upper jaw is seen in the view";
    ClickView(onJaw);
    ASSERT_EQ(fill->GetCurrentMesh(), jaw);
    const std::vector<std::vector<int>> listed = fill->GetHoles();
    ASSERT_GT(listed.size(), 3u);
    Screenshot("fill_holes_listed.png");

    // Two border edges of a closed hole bridged: the line-bridge mode, the
    // view zoomed onto the hole, a click on each edge.
    std::vector<int> bridged;
    for (const auto& h : listed)
        if (h.size() >= 7 && h.size() <= 20 && jaw->GetEdgeIdFromVertex(h.front(), h.back()) >= 0) bridged = h;
    ASSERT_FALSE(bridged.empty()) << "a small closed hole to bridge";
    Click(fill->GetDlgItem(CFillHolePage::IDC_LINE_BRIDGE));
    ASSERT_EQ(fill->GetMode(), CFillHolePage::MODE_LINE_BRIDGE);
    LookAt(BoxOf(*jaw, bridged, 0.5));
    const size_t n = bridged.size();
    auto mid = [&](size_t k) {
        return Screen((jaw->GetPos(bridged[k % n]) + jaw->GetPos(bridged[(k + 1) % n])) * 0.5);
    };
    const int facesBeforeBridge = jaw->GetFaceCount();
    ClickView(mid(0));
    ASSERT_TRUE(fill->HasFirstEdge()) << "the first edge is picked";
    QTest::mouseMove(View(), mid(n / 2));
    EXPECT_NE(fill->GetPreviewId(), -1) << "the bridge shows while the pointer rests on the second edge";
    Screenshot("fill_bridge_preview.png");
    ClickView(mid(n / 2));
    EXPECT_FALSE(fill->HasFirstEdge());
    EXPECT_GT(jaw->GetFaceCount(), facesBeforeBridge) << "the bridge is built";
    EXPECT_EQ(fill->GetPreviewId(), -1);

    // Every hole the page lists now, selected by a click on its outline (the
    // view zoomed onto each), filled smoothly in one step.
    Click(fill->GetDlgItem(CFillHolePage::IDC_SURFACE_FILL));
    const std::vector<std::vector<int>> holes = fill->GetHoles();
    int fillable = 0;
    for (const auto& h : holes)
    {
        ZtFillHoleOptions check;
        check.hole = h;
        check.kind = ZtHoleFillKind::Smooth;
        if (ZtComputeHolePatch(*jaw, check).IsOk()) ++fillable;
    }
    EXPECT_GE(fillable, 6) << "the closed holes of the scan";
    for (size_t i = 0; i < holes.size(); ++i)
    {
        ZtAuxPolyline* outline = fill->GetHoleOutlines()[i];
        ASSERT_NO_FATAL_FAILURE(ClickOutline(*jaw, holes[i], outline));
        EXPECT_TRUE(outline->IsSelected()) << "outline " << i << " of " << holes[i].size() << " vertices";
    }
    answers->Clear();
    const int holesBefore = int(holes.size());
    Click(fill->GetDlgItem(CFillHolePage::IDC_FILL));
    EXPECT_EQ(int(fill->GetHoles().size()), holesBefore - fillable) << "every hole that can be closed is closed";
    if (fillable < holesBefore)
    {
        // The scan's hole beside a non-manifold edge: the page sends the user to the mesh doctor.
        ASSERT_EQ(answers->Texts().size(), 1u);
        EXPECT_NE(answers->Texts()[0].find("网格医生"), std::string::npos) << answers->Texts()[0];
    }
    EXPECT_EQ(jaw->GetFace2ToothIndex().size(), size_t(jaw->GetFaceCount()));
    LookAt(jaw->GetBBox());
    Screenshot("fill_done.png");
    Click(fill->GetDlgItem(ZTPAGE_ID_FINISH));
    ASSERT_EQ(dlg->GetCurrentPage(), nullptr);
    const int facesAfterFill = jaw->GetFaceCount();
    EXPECT_GT(facesAfterFill, facesAtStart);

    // ---- smoothing: two strokes dragged over the jaw, the second undone with Ctrl+Z
    ClickToolBoxButton(TOOL_SMOOTH);
    auto* smooth = dynamic_cast<CSmoothDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(smooth);
    const QPoint a = PointOnMesh(jaw, 131);
    ASSERT_GE(a.x(), 0);
    const ZtMesh beforeSmooth = *jaw;
    Drag({a, a + QPoint(3, 0), a + QPoint(6, 1), a + QPoint(9, 2)});
    EXPECT_EQ(smooth->GetUndoCount(), 1u);
    EXPECT_NE(jaw->GetPositions(), beforeSmooth.GetPositions()) << "the stroke smoothed the jaw";
    const ZtMesh afterFirst = *jaw;
    QTest::mouseMove(View(), a + QPoint(12, 0));
    EXPECT_TRUE(smooth->GetBrushCircle().IsVisible());
    Screenshot("smooth_brush.png");
    Drag({a + QPoint(0, 8), a + QPoint(4, 8), a + QPoint(8, 8)});
    ASSERT_EQ(smooth->GetUndoCount(), 2u);
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(smooth->GetUndoCount(), 1u);
    EXPECT_EQ(jaw->GetPositions(), afterFirst.GetPositions()) << "Ctrl+Z undid the second stroke";
    Click(smooth->GetDlgItem(ZTPAGE_ID_FINISH));

    // ---- carving: a stroke adding material
    ClickToolBoxButton(TOOL_CARVE);
    auto* carve = dynamic_cast<CCarveDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(carve);
    const ZtMesh beforeCarve = *jaw;
    const QPoint c = PointOnMesh(jaw, 211);
    ASSERT_GE(c.x(), 0);
    Drag({c, c + QPoint(2, 2), c + QPoint(4, 4)});
    EXPECT_EQ(carve->GetUndoCount(), 1u);
    EXPECT_NE(jaw->GetPositions(), beforeCarve.GetPositions()) << "the stroke carved the jaw";
    Screenshot("carve_stroke.png");
    Click(carve->GetDlgItem(ZTPAGE_ID_FINISH));
    const ZtMesh edited = *jaw;

    // ---- saved and opened again
    SaveAndReopen();
    ZtJaw* reopened = Model().GetJaw(true);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetFaceCount(), edited.GetFaceCount());
    EXPECT_EQ(reopened->GetVertexCount(), edited.GetVertexCount());
    EXPECT_EQ(reopened->GetTriangles(), edited.GetTriangles());
    EXPECT_EQ(reopened->GetPositions(), edited.GetPositions());
}

// The gingival-gap page on a join: the upper "jaw" is a tube, the line is
// drawn across it with two clicks in the view, the region shows, "处理" cuts
// it in two that stand apart; saved and opened again.
// Every hole of the real scan, as a technician meets them: picked on the
// hole page, each closed hole is filled, or the page says why it cannot (a
// boundary that does not close, a hole beside a non-manifold edge: the mesh
// doctor's business); after the mesh doctor's repair, no hole is left but
// the scan's open rim, and the hole page offers nothing else.
TEST_F(EditPagesEndToEnd, EveryHoleOfTheRealScanIsFilledOrThePageSaysWhy)
{
    if (!fs::exists(RealScan())) GTEST_SKIP() << "no real scan at " << RealScan();
    ASSERT_NO_FATAL_FAILURE(OpenRealScanCase());
    ZtJaw* jaw = Model().GetJaw(true);

    // The hole page on the scan as it came.
    ClickToolBoxButton(TOOL_FILL_HOLE);
    auto* fill = dynamic_cast<CFillHolePage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(fill);
    const QPoint onJaw = PointOnMesh(jaw);
    ASSERT_GE(onJaw.x(), 0);
    answers->Clear();
    ClickView(onJaw);
    ASSERT_EQ(fill->GetCurrentMesh(), jaw);
    const std::vector<std::vector<int>> holes = fill->GetHoles();
    ASSERT_FALSE(holes.empty());
    for (const auto& h : holes) {
        EXPECT_TRUE(ZtIsClosedHole(*jaw, h)) << "only closed holes are offered: " << h.size();
        ZtFillHoleOptions check;
        check.hole = h;
        EXPECT_TRUE(ZtComputeHolePatch(*jaw, check).IsOk()) << "nor holes no fill takes: " << h.size();
    }
    if (fill->GetOpenBoundaryCount() + fill->GetUnfillableCount() > 0)
    {
        ASSERT_EQ(answers->Texts().size(), 1u) << "the page says why it offers no more";
        EXPECT_NE(answers->Texts()[0].find("网格医生"), std::string::npos) << answers->Texts()[0];
    }
    Screenshot("real_scan_holes_offered.png");
    // Every hole but an open rim (hundreds of vertices: the scan's edge) chosen, filled smoothly.
    Click(fill->GetDlgItem(CFillHolePage::IDC_SURFACE_FILL));
    const std::vector<std::vector<int>> smooth = fill->GetHoles();  // those the smooth fill takes
    for (size_t i = 0; i < smooth.size(); ++i)
    {
        if (smooth[i].size() >= 200) continue;
        ZtAuxPolyline* outline = fill->GetHoleOutlines()[i];
        ASSERT_NO_FATAL_FAILURE(ClickOutline(*jaw, smooth[i], outline));
        EXPECT_TRUE(outline->IsSelected()) << "outline " << i << " of " << smooth[i].size() << " vertices";
    }
    LookAt(jaw->GetBBox());
    answers->Clear();
    Click(fill->GetDlgItem(CFillHolePage::IDC_FILL));
    // Every hole offered and chosen is filled: none is refused afterwards.
    for (const auto& h : fill->GetHoles())
        EXPECT_GE(h.size(), 200u) << "a hole of " << h.size() << " vertices was offered and left";
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    Click(fill->GetDlgItem(ZTPAGE_ID_FINISH));

    // The mesh doctor's one-click repair: afterwards one hole, the rim.
    ClickToolBoxButton(TOOL_MESH_DOCTOR);
    auto* doctor = dynamic_cast<MeshDoctorDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(doctor);
    ClickView(PointOnMesh(jaw));
    ASSERT_EQ(doctor->GetCurrentJaw(), jaw);
    answers->Clear();
    Click(doctor->GetDlgItem(MeshDoctorDlg::IDC_REPAIR));
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_EQ(doctor->GetDlgItemText(MeshDoctorDlg::IDC_HOLES), "1") << "only the scan's open rim";
    EXPECT_EQ(doctor->GetDlgItemText(MeshDoctorDlg::IDC_NON_MANIFOLD), "0");
    Screenshot("real_scan_repaired.png");
    Click(doctor->GetDlgItem(ZTPAGE_ID_FINISH));
    std::vector<std::vector<int>> left;
    jaw->FindHoles(left);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GT(left[0].size(), 500u) << "the rim";
    EXPECT_EQ(jaw->GetFace2ToothIndex().size(), size_t(jaw->GetFaceCount()));

    // The hole page offers the rim alone now, and says nothing.
    ClickToolBoxButton(TOOL_FILL_HOLE);
    fill = dynamic_cast<CFillHolePage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(fill);
    answers->Clear();
    ClickView(PointOnMesh(jaw));
    ASSERT_EQ(fill->GetCurrentMesh(), jaw);
    EXPECT_EQ(fill->GetHoles().size(), 1u);
    EXPECT_EQ(fill->GetOpenBoundaryCount(), 0);
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
}

TEST_F(EditPagesEndToEnd, GapPageOpensAJoinDrawnInTheView)
{
    fs::create_directories(phase);
    // A tube along x, seen from above, written as the upper scan.
    ZtMesh tube;
    {
        const int rings = 80;
        std::vector<ZtPoint> pos;
        std::vector<ZtTriangle> faces;
        for (int k = 0; k <= rings; ++k)
            for (int s = 0; s < 32; ++s)
            {
                const double t = 2 * M_PI * s / 32;
                pos.emplace_back(20.0 * k / rings, 2 * std::cos(t), 2 * std::sin(t));
            }
        for (int k = 0; k < rings; ++k)
            for (int s = 0; s < 32; ++s)
            {
                const int p = k * 32 + s, q = k * 32 + (s + 1) % 32;
                faces.push_back({p, q, q + 32});
                faces.push_back({p, q + 32, p + 32});
            }
        tube.SetGeometry(pos, faces);
    }
    ASSERT_TRUE(ztstl::WriteBinary(phase / "u.stl", tube));
    jawgen::Options o;
    o.triangles = 4000;
    ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(false, o), phase));
    OpenCase("STL");
    ZtJaw* jaw = Model().GetJaw(true);
    ASSERT_TRUE(jaw);

    ClickToolBoxButton(TOOL_JAW_SPLIT);
    auto* page = dynamic_cast<CJawSplitDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetCurrentJaw(), jaw);
    ZtViewManager& vm = ZtViewManager::GetInstance();
    vm.ViewLookAt(Region(), ZtPoint(10, 0, 0), ZtVector(0, 0, -1), ZtVector(0, 1, 0));
    LookAt(jaw->GetBBox());
    const QPoint from = Screen(ZtPoint(7.1, 3.5, 0)), to = Screen(ZtPoint(7.1, -3.5, 0));
    const ZtMesh joined = *jaw;
    // The line drawn, "处理" clicked: the join is cut in two and the page
    // shows the gap left between them.
    auto openTheJoin = [&](bool pictures) {
        ClickView(from);
        QTest::mouseMove(View(), (from + to) / 2);
        QTest::mouseMove(View(), to);
        if (pictures) Screenshot("gap_line.png");
        ClickView(to);
        ASSERT_FALSE(page->GetRegion().empty()) << (answers->Texts().empty() ? "" : answers->Texts().front());
        if (pictures) Screenshot("gap_region.png");
        Click(page->GetDlgItem(CJawSplitDlg::IDC_PROCESS));
        EXPECT_EQ(page->GetUndoCount(), 1u);
        std::vector<std::vector<int>> parts;
        jaw->GroupByFace(fixtures::AllFaces(*jaw), parts);
        ASSERT_EQ(parts.size(), 2u) << "the join is opened";
        const double shown = std::stod(page->GetDlgItemText(CJawSplitDlg::IDC_DISTANCE).toStdString());
        EXPECT_GT(shown, 0.2);
        EXPECT_NEAR(shown, ZtFaceSetDistance(*jaw, parts[0], parts[1]), 0.0006) << "the gap left is the one shown";
    };
    openTheJoin(true);
    Screenshot("gap_processed.png");
    // Ctrl+Z joins the two sides again; the line drawn once more opens it.
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(page->GetUndoCount(), 0u);
    EXPECT_EQ(jaw->GetTriangles(), joined.GetTriangles());
    EXPECT_EQ(jaw->GetPositions(), joined.GetPositions());
    openTheJoin(false);
    Click(page->GetDlgItem(ZTPAGE_ID_FINISH));
    const ZtMesh opened = *jaw;
    SaveAndReopen();
    EXPECT_EQ(Model().GetJaw(true)->GetTriangles(), opened.GetTriangles());
}

namespace {

// A case model file of case 1234, phase 3, in the case's folder: the upper
// jaw given, a generated lower jaw.
void WriteCaseFile(const fs::path& phase, const ZtMesh& upper)
{
    fs::create_directories(phase);
    ZtModel model;
    model.GetPatientInfo().SetPatientNum("1234");
    model.GetPatientInfo().SetName("王小明");
    model.GetPatientInfo().SetPeriod(3);
    auto* up = new ZtJaw;
    up->CopyGeometry(upper);
    up->SetUp(true);
    up->InitFace2ToothIndex();
    model.AddEntity(up);
    jawgen::Options o;
    o.triangles = 4000;
    auto* low = new ZtJaw;
    low->CopyGeometry(jawgen::Generate(false, o).mesh);
    low->SetUp(false);
    low->InitFace2ToothIndex();
    model.AddEntity(low);
    ZtReadWriteFile writer(&model);
    ASSERT_TRUE(writer.WriteZTM(phase / "m1234.ztm")) << writer.GetError();
}

}  // namespace

// The smooth fill of a hole one of whose border vertices lies exactly on its
// neighbour (two vertices at one place, as an edit can leave them): the
// hole-filling page, from the tool box, on the hole clicked in the view,
// fills it soundly or refuses it; the case is saved, closed and opened again,
// and it opens with the jaw as the page left it.
TEST_F(EditPagesEndToEnd, SmoothFillBesideTwoVerticesAtOnePlaceSavesACaseThatOpens)
{
    // A crown vertex's fan cut out of a generated upper jaw: a hole of its
    // neighbours, one of which then lies on the next.
    jawgen::Options o;
    o.triangles = 8000;
    jawgen::Jaw gen = jawgen::Generate(true, o);
    ZtMesh upper = gen.mesh;
    int centre = -1;
    for (int f = 0; f < int(gen.labels.size()) && centre < 0; ++f)
        if (gen.labels[size_t(f)] == 11) centre = upper.GetFaceVtx(f)[0];
    ASSERT_GE(centre, 0);
    const std::vector<int> fan(upper.GetVertexFaceIds(centre).begin(), upper.GetVertexFaceIds(centre).end());
    upper.RemoveFaces(fan, true);
    std::vector<std::vector<int>> holes;
    upper.FindHoles(holes);
    std::vector<int> hole;
    for (const auto& h : holes)
        if (h.size() >= 5 && h.size() <= 10) hole = h;
    ASSERT_FALSE(hole.empty());
    upper.SetVertex(hole[1], upper.GetPos(hole[2]));
    upper.CalculateFaceNormal();
    WriteCaseFile(phase, upper);
    OpenCase("ZTM");
    ZtJaw* jaw = Model().GetJaw(true);
    ASSERT_TRUE(jaw);
    Model().GetJaw(false)->SetVisible(false);
    const ZtMesh before = *jaw;

    ClickToolBoxButton(TOOL_FILL_HOLE);
    auto* fill = dynamic_cast<CFillHolePage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(fill);
    const QPoint onJaw = PointOnMesh(jaw);
    ASSERT_GE(onJaw.x(), 0);
    ClickView(onJaw);
    ASSERT_EQ(fill->GetCurrentMesh(), jaw);
    Click(fill->GetDlgItem(CFillHolePage::IDC_SURFACE_FILL));
    // The hole's outline, clicked with the view zoomed onto it.
    const auto& listed = fill->GetHoles();
    size_t index = listed.size();
    for (size_t i = 0; i < listed.size(); ++i)
        if (std::is_permutation(listed[i].begin(), listed[i].end(), hole.begin(), hole.end())) index = i;
    ASSERT_LT(index, listed.size()) << "the page lists the hole";
    ZtAuxPolyline* outline = fill->GetHoleOutlines()[index];
    LookAt(BoxOf(*jaw, hole, 0.5));
    QPoint at(-1, -1);
    const auto& pts = outline->GetPoints();
    for (size_t k = 0; k + 1 < pts.size() && at.x() < 0; ++k)
    {
        const QPoint p = Screen((pts[k] + pts[k + 1]) * 0.5);
        if (ZtRenderStatus::GetInstance().GetAuxRender()->HitTest(p) == outline) at = p;
    }
    ASSERT_GE(at.x(), 0) << "the outline can be clicked";
    ClickView(at);
    ASSERT_TRUE(outline->IsSelected());
    answers->Clear();
    Click(fill->GetDlgItem(CFillHolePage::IDC_FILL));
    Screenshot("fill_two_vertices_at_one_place.png");
    std::string why;
    ASSERT_TRUE(ZtIsSoundMesh(*jaw, &why)) << why;
    if (jaw->GetFaceCount() == before.GetFaceCount())
    {
        // Refused: said once, nothing to undo, the jaw as it was.
        EXPECT_EQ(answers->Texts().size(), 1u);
        EXPECT_EQ(fill->GetUndoCount(), 0u);
        EXPECT_EQ(jaw->GetPositions(), before.GetPositions());
    }
    else
    {
        EXPECT_TRUE(answers->Texts().empty());
        EXPECT_EQ(fill->GetUndoCount(), 1u);
        EXPECT_LE(jaw->GetNonManifoldEdgeCount(), before.GetNonManifoldEdgeCount());
    }
    Click(fill->GetDlgItem(ZTPAGE_ID_FINISH));
    const ZtMesh edited = *jaw;

    SaveAndReopen();
    ZtJaw* reopened = Model().GetJaw(true);
    ASSERT_TRUE(reopened) << "the case opens";
    EXPECT_EQ(reopened->GetTriangles(), edited.GetTriangles());
    EXPECT_EQ(reopened->GetPositions(), edited.GetPositions());
}

// A page whose operation fails leaves the view, the undo stack and the saved
// case as they were, and says why once: the mesh doctor's repair of a jaw
// that is nothing but two faces through each other (nothing would be left).
TEST_F(EditPagesEndToEnd, AFailedRepairLeavesTheViewTheStackAndTheSavedCase)
{
    ZtMesh crossing;
    crossing.SetGeometry({{0, 0, 0}, {20, 0, 0}, {0, 20, 0}, {5, 5, -10}, {6, 5, 10}, {5, 6, 10}}, {{0, 1, 2}, {3, 4, 5}});
    WriteCaseFile(phase, crossing);
    OpenCase("ZTM");
    ZtJaw* jaw = Model().GetJaw(true);
    ASSERT_TRUE(jaw);
    Model().GetJaw(false)->SetVisible(false);
    ClickCaptionButton(captionbar::ID_SAVE);
    const fs::path file = phase / "m1234.ztm";
    ASSERT_TRUE(fs::exists(file));
    const std::string saved = *ztfile::ReadWholeFile(file);
    const auto savedTime = fs::last_write_time(file);

    ClickToolBoxButton(TOOL_MESH_DOCTOR);
    auto* doctor = dynamic_cast<MeshDoctorDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(doctor);
    // Seen from above, a click on the larger face.
    ZtViewManager::GetInstance().ViewLookAt(Region(), ZtPoint(8, 8, 0), ZtVector(0, 0, -1), ZtVector(0, 1, 0));
    LookAt(jaw->GetBBox());
    ClickView(Screen(ZtPoint(3, 12, 0)));
    ASSERT_EQ(doctor->GetCurrentJaw(), jaw);
    QWidget* repair = doctor->GetDlgItem(MeshDoctorDlg::IDC_REPAIR);
    QTest::mouseMove(repair, repair->rect().center());
    // What the 3D view shows, from the screen, without the page standing
    // over it (whose fields count the jaw as it is, after the repair as before).
    auto viewPicture = [&] {
        View()->Invalidate();
        const QPoint corner = View()->mapToGlobal(QPoint(0, 0));
        QImage shot = GrabDrawnScreen(dlg.get()).copy(QRect(corner, View()->size()));
        QPainter paint(&shot);
        paint.fillRect(QRect(View()->mapFromGlobal(doctor->mapToGlobal(QPoint(0, 0))), doctor->size()), Qt::black);
        return shot;
    };
    const QImage viewBefore = viewPicture();
    const ZtMesh before = *jaw;
    answers->Clear();
    Click(repair);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"网格修复失败，模型未改变"});
    EXPECT_EQ(doctor->GetUndoCount(), 0u);
    EXPECT_EQ(jaw->GetTriangles(), before.GetTriangles());
    EXPECT_EQ(jaw->GetPositions(), before.GetPositions());
    EXPECT_TRUE(viewPicture() == viewBefore) << "the view shows what it showed";
    Screenshot("doctor_failed_repair.png");
    EXPECT_EQ(*ztfile::ReadWholeFile(file), saved);
    EXPECT_EQ(fs::last_write_time(file), savedTime) << "the saved case was not touched";
}
