// The mesh doctor and the trimming page on a real X display (xvfb), opened
// from the tool box of the real main window and driven by the mouse in its 3D
// view and clicks on their controls: the real scan counted and repaired; a
// generated jaw cut by a plane through three clicked points, trimmed along a
// drawn curve and cleared along a dragged line; each step undone and done
// again; the case saved, closed and opened again with the result; a carving
// stroke dragged across a premolar of the real scan, which leaves the doctor
// nothing new to count; the page keys wherever the focus is. Pictures of
// each step are kept in the build folder.
#include <algorithm>
#include <functional>

#include <QMouseEvent>

#include "CButtonEx.h"
#include "CCarveDlg.h"
#include "RealScan.h"
#include "JawSimplifyDlg.h"
#include "JawTailorDlg.h"
#include "MeshDoctorDlg.h"
#include "CLeftToolBar.h"
#include "ViewResources.h"
#include "WorkstationFixture.h"
#include "ZtMeshCheck.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"

namespace {

int NearestVertex(const ZtMesh& m, const ZtPoint& p)
{
    int best = -1;
    double d = 1e300;
    for (int v = 0; v < m.GetVertexCount(); ++v)
        if (m.GetVertexFaceCount(v) > 0 && m.GetPos(v).DistanceToPoint(p) < d)
        {
            d = m.GetPos(v).DistanceToPoint(p);
            best = v;
        }
    return best;
}

double NearestDistance(const ZtMesh& m, const ZtPoint& p)
{
    const int v = NearestVertex(m, p);
    return v < 0 ? 1e300 : m.GetPos(v).DistanceToPoint(p);
}

}  // namespace

using namespace wsfx;

class TrimWorkstation : public Workstation
{
protected:
    // The tool box pops out while the pointer rests on its button; a click in it opens the page.
    void ClickToolBoxButton(UINT id)
    {
        QWidget* boxButton = ToolButton(kToolBoxButton);
        QTest::mouseMove(boxButton, boxButton->rect().center());
        CToolBox* toolBox = dlg->GetLeftToolBar()->GetToolBox();
        ASSERT_TRUE(PumpUntil([&] { return toolBox->isVisible(); }, 2000)) << "the box pops out on hover";
        Click(toolBox->GetDlgItem(int(id)));
    }
    CGraphicDispDlg* View() { return dlg->GetGraphicDispDlg(); }
    ZtViewRegion* Active() { return ZtViewManager::GetInstance().GetActiveView(); }
    // The whole case in view, seen along `direction`, then centred on `at`.
    void Look(const ZtVector& direction, const ZtPoint& at, const ZtVector& up = ZtVector(0, 0, 1))
    {
        ZtViewManager& vm = ZtViewManager::GetInstance();
        vm.ViewLookAt(Active(), at, direction, up);
        dlg->GetGraphicView().FitActiveView();
        vm.ViewLookAt(Active(), at, direction, up);
        View()->Invalidate();
        QApplication::processEvents();
    }
    QPoint Screen(const ZtPoint& p)
    {
        const QPointF s = Active()->ModelToScreen(p);
        return QPoint(int(std::lround(s.x())), int(std::lround(s.y())));
    }
    // The pointer comes to a point of the view: the view's own move events,
    // handled at once (a move of the X pointer arrives when the server sends
    // it, maybe after the next line of the test).
    void Hover(const QPoint& at)
    {
        for (const QPoint& p : {at + QPoint(1, 0), at}) {
            QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(View()->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(View(), &e);
        }
        QApplication::processEvents();
    }
    // The left button at a point of the view, without a time of the window
    // system's (QTest's own clock runs behind the real one over a long test).
    void Button(QEvent::Type type, const QPoint& at)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent e(type, QPointF(at), QPointF(View()->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(View(), &e);
    }
    // A line dragged with the left button held, from one point of the view to another.
    void DragLine(const QPoint& from, const QPoint& to)
    {
        Hover(from);
        Button(QEvent::MouseButtonPress, from);
        QTest::mouseMove(View(), (from + to) / 2);
        QTest::mouseMove(View(), to);
        Button(QEvent::MouseButtonRelease, to);
        QApplication::processEvents();
    }
    void ClickAt(const QPoint& at)
    {
        Hover(at);
        Button(QEvent::MouseButtonPress, at);
        Button(QEvent::MouseButtonRelease, at);
        QApplication::processEvents();
    }
    // Looks straight at a vertex of the jaw and clicks it; the vertex the page
    // took lies within a millimetre of it.
    void ClickVertexOf(ZtJaw* jaw, int v, JawTailorDlg* page, const ZtVector& direction)
    {
        // Near the middle of the view, but never where the last click was:
        // two clicks at one place would be a double click.
        ZtVector side = direction * ZtVector(0, 0, 1);
        if (!side.Normalize()) side = ZtVector(1, 0, 0);
        Look(direction, jaw->GetPos(v) + side * (1.0 + 1.5 * (m_clicks++ % 3)));
        Hover(Screen(jaw->GetPos(v)));
        ASSERT_TRUE(page->GetHoveredVertex().IsValid()) << "nothing under the pointer";
        EXPECT_LT(page->GetHoveredVertex().GetPos().DistanceToPoint(jaw->GetPos(v)), 1.0);
        ClickAt(Screen(jaw->GetPos(v)));
    }
    void Shot(const char* name)
    {
        View()->Invalidate();
        Screenshot(name);
    }
    void PageClick(UINT id) { Click(dlg->GetCurrentPage()->GetDlgItem(int(id))); }
    int m_clicks = 0;
    // A key typed on the keyboard: it goes to the widget that has the focus.
    void TypeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, key, modifiers);
        QApplication::processEvents();
    }
    // A click on the 3D view where no model is (the top left corner).
    void ClickEmptyView()
    {
        ClickAt(QPoint(8, 8));
        ASSERT_FALSE(dynamic_cast<ZtMeshEntity*>(ZtRenderStatus::GetInstance().GetSelecter()->DoSelect(QPoint(8, 8))));
    }
    void SaveCloseAndReopen()
    {
        const fs::path file = phase / "m10001.ztm";
        chosen.push_back(file.string());
        ClickCaption(1171);
        ASSERT_TRUE(fs::exists(file));
        answers->Push(IDNO);
        Click(ZtCtrl::Find(View(), IDC_VIEW_CLOSE_CASE));
        ASSERT_FALSE(dlg->Cases().IsCaseOpen());
        chosen.push_back(file.string());
        ClickCaption(1021);
        ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    }
};

// The real scan as the upper jaw: the doctor counts what CGAL's rule and the
// scan's notes say, repairs it in one click (undoable), and the repaired jaw
// is what the case file keeps.
TEST_F(TrimWorkstation, MeshDoctorCountsAndRepairsTheRealScan)
{
    const fs::path real = fs::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl";
    if (!fs::exists(real)) GTEST_SKIP() << "no real scan";
    fs::create_directories(phase);
    fs::copy_file(real, phase / "u.stl");
    jawgen::Options o;
    o.triangles = 4000;
    ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(false, o), phase));
    ChooseCase(true);
    ZtJaw* upper = Model().GetJaw(true);
    ASSERT_NE(upper, nullptr);
    const ZtMesh scan = *upper;
    const ZtMeshCheckResult before = ZtMeshCheck(scan);
    ASSERT_FALSE(before.IsClean());

    ClickToolBoxButton(2410);
    ASSERT_EQ(PageClass(), "MeshDoctorDlg");
    auto* page = dynamic_cast<MeshDoctorDlg*>(dlg->GetCurrentPage());
    // The jaw is picked by a click on its highest point, seen from above.
    int top = 0;
    for (int v = 0; v < upper->GetVertexCount(); ++v)
        if (upper->GetPos(v).z > upper->GetPos(top).z) top = v;
    Look(ZtVector(0, 0, -1), upper->GetPos(top), ZtVector(0, 1, 0));
    ClickAt(Screen(upper->GetPos(top)));
    ASSERT_EQ(page->GetCurrentJaw(), upper);

    PageClick(MeshDoctorDlg::IDC_UPDATE);
    const auto field = [&](UINT id) { return page->GetDlgItemText(int(id)).toInt(); };
    // The scan's edges with more than two faces, as CGAL counts them too.
    EXPECT_EQ(field(MeshDoctorDlg::IDC_NON_MANIFOLD), 27);
    EXPECT_EQ(field(MeshDoctorDlg::IDC_INVERTED), before.invertedNormals);
    EXPECT_EQ(field(MeshDoctorDlg::IDC_HOLES), before.holes);
    EXPECT_EQ(field(MeshDoctorDlg::IDC_SHELLS), before.smallShells);
    EXPECT_EQ(field(MeshDoctorDlg::IDC_INTERSECTING), before.intersections);
    EXPECT_EQ(field(MeshDoctorDlg::IDC_OVERLAPPING), before.overlaps);

    PageClick(MeshDoctorDlg::IDC_REPAIR);
    EXPECT_TRUE(answers->Texts().empty());
    const ZtMeshCheckResult after = ZtMeshCheck(*upper);
    EXPECT_TRUE(after.IsClean()) << after.log;
    for (UINT id : {MeshDoctorDlg::IDC_INVERTED, MeshDoctorDlg::IDC_NON_MANIFOLD, MeshDoctorDlg::IDC_SHELLS,
                    MeshDoctorDlg::IDC_INTERSECTING, MeshDoctorDlg::IDC_OVERLAPPING})
        EXPECT_EQ(page->GetDlgItemText(int(id)), "0") << id;
    EXPECT_EQ(field(MeshDoctorDlg::IDC_HOLES), after.holes);
    Shot("mesh_doctor_repaired.png");

    // Ctrl+Z undoes the repair; a second repair is kept by the finish button.
    QTest::keyClick(dlg.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(upper->GetTriangles(), scan.GetTriangles());
    PageClick(MeshDoctorDlg::IDC_REPAIR);
    const ZtMesh repaired = *upper;
    PageClick(ZTPAGE_ID_FINISH);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));

    SaveCloseAndReopen();
    ZtJaw* reopened = Model().GetJaw(true);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetFaceCount(), repaired.GetFaceCount());
    EXPECT_TRUE(ZtMeshCheck(*reopened).IsClean());
}

// A generated case: a plane through three clicked gum points keeps the teeth;
// a curve drawn round a patch of gum cuts the patch out; a line dragged over
// the front teeth takes the faces under it. Each is undone and done again, and
// the trimmed jaw is what the case file keeps.
TEST_F(TrimWorkstation, PlaneCurveAndLineTrimTheGeneratedJaw)
{
    constexpr int kTriangles = 20000;
    ChooseGeneratedCase(false, kTriangles);
    jawgen::Options o;
    o.triangles = kTriangles;
    const jawgen::Jaw gen = jawgen::Generate(true, o);
    ZtJaw* upper = Model().GetJaw(true);
    ASSERT_NE(upper, nullptr);
    const int original = upper->GetFaceCount();

    ClickToolBoxButton(2408);
    ASSERT_EQ(PageClass(), "JawTailorDlg");
    auto* page = dynamic_cast<JawTailorDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page->IsWorkingJawUpper());

    // ---- plane: gum points 4 mm above the crown margins of 16, 11 and 26,
    // each clicked looking straight at it.
    std::vector<ZtPoint> tips;
    std::vector<double> tipDistance;  // from each crown's tip to the jaw's nearest vertex
    for (const jawgen::ToothInfo& t : gen.teeth)
    {
        tips.push_back(t.tip);
        tipDistance.push_back(NearestDistance(*upper, t.tip));
    }
    for (int fdi : {16, 11, 26})
    {
        const auto t = std::find_if(gen.teeth.begin(), gen.teeth.end(), [&](const auto& i) { return i.fdi == fdi; });
        const int v = NearestVertex(*upper, t->cervical + ZtVector(0, 0, 4));
        ClickVertexOf(upper, v, page, -upper->GetVertexNormal(v));
    }
    ASSERT_EQ(page->GetPickedPoints().size(), 3u);
    PageClick(JawTailorDlg::IDC_ALIGN);
    const ZtPlane plane = page->GetCuttingPlane();
    const bool teethAbove = plane.DistanceToPoint(tips.front()) > 0;
    page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_SIDE)->setCurrentIndex(teethAbove ? 0 : 1);
    PageClick(JawTailorDlg::IDC_DELETE);
    const int afterPlane = upper->GetFaceCount();
    EXPECT_LT(afterPlane, original);
    for (const ZtPoint& p : upper->GetPositions())
        EXPECT_GE((teethAbove ? 1 : -1) * plane.DistanceToPoint(p), -1e-6) << "nothing of the gum above the plane";
    for (size_t i = 0; i < tips.size(); ++i)
        EXPECT_EQ(NearestDistance(*upper, tips[i]), tipDistance[i]) << "the crowns stay";
    Shot("trim_plane_cut.png");
    PageClick(ZTPAGE_ID_UNDO);
    EXPECT_EQ(upper->GetFaceCount(), original);
    PageClick(JawTailorDlg::IDC_DELETE);
    ASSERT_EQ(upper->GetFaceCount(), afterPlane);

    // ---- curve: round a patch of the gum wall beside 26, below the cut.
    page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_TOOL)->setCurrentIndex(JawTailorDlg::TOOL_CURVE);
    const auto t26 = std::find_if(gen.teeth.begin(), gen.teeth.end(), [](const auto& i) { return i.fdi == 26; });
    const int centre = NearestVertex(*upper, t26->cervical + ZtVector(0, 0, 2.2));
    const ZtPoint c = upper->GetPos(centre);
    const ZtVector n = upper->GetVertexNormal(centre);
    const ZtVector across = (n * ZtVector(0, 0, 1)).Normalized();
    std::vector<int> corners;
    for (const ZtVector& d : {across * 2.0, ZtVector(0, 0, 1.2), across * -2.0, ZtVector(0, 0, -1.2)})
        corners.push_back(NearestVertex(*upper, c + d));
    const auto drawCurve = [&] {
        Look(-n, c);
        for (int v : corners)
        {
            Hover(Screen(upper->GetPos(v)));
            ASSERT_TRUE(page->GetHoveredVertex().IsValid());
            ClickAt(Screen(upper->GetPos(v)));
        }
        QTest::keyClick(page, Qt::Key_Escape);
        ASSERT_EQ(page->GetCurveState(), JawTailorDlg::CURVE_CLOSED);
        PageClick(JawTailorDlg::IDC_SPLIT);
        ASSERT_TRUE(answers->Texts().empty());
        ASSERT_TRUE(page->GetPartB()->IsSelected());
    };
    drawCurve();
    const int inside = page->GetPartB()->GetMesh().GetFaceCount();
    EXPECT_GT(inside, 4);
    EXPECT_LT(inside, afterPlane / 20) << "the patch, not the jaw";
    Shot("trim_curve_split.png");
    PageClick(JawTailorDlg::IDC_DELETE);
    const int afterCurve = upper->GetFaceCount();
    EXPECT_EQ(afterCurve, afterPlane - inside);
    EXPECT_GT(NearestDistance(*upper, c), 0.2) << "the patch's middle is gone";
    PageClick(ZTPAGE_ID_UNDO);
    EXPECT_EQ(upper->GetFaceCount(), afterPlane);
    PageClick(JawTailorDlg::IDC_CANCEL_SELECTION);
    drawCurve();
    PageClick(JawTailorDlg::IDC_DELETE);
    ASSERT_EQ(upper->GetFaceCount(), afterCurve);

    // ---- line: dragged across the front teeth, seen from below.
    page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_TOOL)->setCurrentIndex(JawTailorDlg::TOOL_LINE);
    const auto tip = [&](int fdi) {
        return std::find_if(gen.teeth.begin(), gen.teeth.end(), [&](const auto& i) { return i.fdi == fdi; })->tip;
    };
    Look(ZtVector(0, 0, 1), (tip(11) + tip(21).ToVector()) * 0.5, ZtVector(0, -1, 0));
    DragLine(Screen(tip(12)), Screen(tip(22)));
    const size_t selected = page->GetSelectedTriangles().size();
    EXPECT_GT(selected, 10u);
    EXPECT_TRUE(page->GetSelectionMesh()->IsVisible());
    Shot("trim_line_selected.png");
    PageClick(JawTailorDlg::IDC_DELETE);
    const int afterLine = upper->GetFaceCount();
    // The marked faces go, and with "keep the largest part" on, whatever bits
    // the line cut loose from the jaw.
    EXPECT_LE(afterLine, afterCurve - int(selected));
    EXPECT_GT(afterLine, afterCurve - 2 * int(selected));
    EXPECT_EQ(ZtMeshCheck(*upper).smallShells, 0);
    PageClick(ZTPAGE_ID_UNDO);
    EXPECT_EQ(upper->GetFaceCount(), afterCurve);
    EXPECT_EQ(page->GetSelectedTriangles().size(), selected) << "the selection comes back with the undo";
    PageClick(JawTailorDlg::IDC_DELETE);
    ASSERT_EQ(upper->GetFaceCount(), afterLine);

    const ZtMesh trimmed = *upper;
    PageClick(ZTPAGE_ID_FINISH);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));
    SaveCloseAndReopen();
    ZtJaw* reopened = Model().GetJaw(true);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetFaceCount(), trimmed.GetFaceCount());
    EXPECT_EQ(reopened->GetVertexCount(), trimmed.GetVertexCount());
}

// A plane or curve point is the vertex under the press, not the one the
// pointer last rested on: the window may come to a press before the move that
// brought the pointer there (queued while it was busy, or an X pointer warp
// still on its way). The pointer rests on one gum vertex; the button is
// pressed over another, 3 mm away, with no move between.
TEST_F(TrimWorkstation, PlaneAndCurvePointsAreTakenWhereTheButtonIsPressed)
{
    constexpr int kTriangles = 20000;
    ChooseGeneratedCase(false, kTriangles);
    jawgen::Options o;
    o.triangles = kTriangles;
    const jawgen::Jaw gen = jawgen::Generate(true, o);
    ZtJaw* upper = Model().GetJaw(true);
    ASSERT_NE(upper, nullptr);
    ClickToolBoxButton(2408);
    auto* page = dynamic_cast<JawTailorDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr);
    const auto t11 = std::find_if(gen.teeth.begin(), gen.teeth.end(), [](const auto& i) { return i.fdi == 11; });
    ASSERT_NE(t11, gen.teeth.end());
    const int rested = NearestVertex(*upper, t11->cervical + ZtVector(0, 0, 4));
    const ZtVector n = upper->GetVertexNormal(rested);
    const ZtVector across = (n * ZtVector(0, 0, 1)).Normalized();
    const int pressed = NearestVertex(*upper, upper->GetPos(rested) + across * 3.0);
    ASSERT_GT(upper->GetPos(pressed).DistanceToPoint(upper->GetPos(rested)), 2.0);
    struct Tool
    {
        const char* name;
        int index;
        std::function<ZtPoint()> taken;
    };
    const std::vector<Tool> tools = {
        {"plane", JawTailorDlg::TOOL_PLANE, [&] { return page->GetPickedPoints().back()->GetPos(); }},
        {"curve", JawTailorDlg::TOOL_CURVE, [&] { return page->GetCurveVertices().back().first.GetPos(); }},
    };
    for (const Tool& tool : tools)
    {
        SCOPED_TRACE(tool.name);
        page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_TOOL)->setCurrentIndex(tool.index);
        Look(-n, upper->GetPos(rested) + across * 1.5);
        Hover(Screen(upper->GetPos(rested)));
        ASSERT_TRUE(page->GetHoveredVertex().IsValid());
        ASSERT_EQ(page->GetHoveredVertex().GetVtxId(), rested);
        const size_t before = tool.index == JawTailorDlg::TOOL_PLANE ? page->GetPickedPoints().size()
                                                                     : page->GetCurveVertices().size();
        Button(QEvent::MouseButtonPress, Screen(upper->GetPos(pressed)));
        Button(QEvent::MouseButtonRelease, Screen(upper->GetPos(pressed)));
        QApplication::processEvents();
        const size_t after = tool.index == JawTailorDlg::TOOL_PLANE ? page->GetPickedPoints().size()
                                                                    : page->GetCurveVertices().size();
        ASSERT_EQ(after, before + 1) << "the press is taken";
        EXPECT_LT(tool.taken().DistanceToPoint(upper->GetPos(pressed)), 0.5) << "where the button went down";
        EXPECT_GT(tool.taken().DistanceToPoint(upper->GetPos(rested)), 2.0) << "not where the pointer last rested";
    }
}

// Ctrl+Z and Space reach the open page wherever the keyboard focus is: on the
// page button just clicked, and after a click in the 3D view (which takes no
// focus). Ctrl+Z undoes the page's last step; Space is the page's and never
// presses the focused button again. Both on the simplification page and on
// the trimming page, whose keys go their own way.
TEST_F(TrimWorkstation, PageKeysReachTheOpenPageWhereverTheFocusIs)
{
    ChooseGeneratedCase(false, 6000);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    ZtJaw* upper = Model().GetJaw(true);
    const int original = upper->GetFaceCount();
    int top = 0;
    for (int v = 0; v < upper->GetVertexCount(); ++v)
        if (upper->GetPos(v).z > upper->GetPos(top).z) top = v;

    // ---- simplification: the jaw clicked, halved with the page's button.
    ClickToolBoxButton(2409);
    auto* simplify = dynamic_cast<JawSimplifyDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(simplify, nullptr);
    Look(ZtVector(0, 0, -1), upper->GetPos(top), ZtVector(0, 1, 0));
    ClickAt(Screen(upper->GetPos(top)));
    ASSERT_EQ(simplify->GetCurrentJaw(), upper);
    auto* ratio = simplify->GetDlgItemAs<QLineEdit>(JawSimplifyDlg::ID_RATIO);
    ratio->selectAll();
    QTest::keyClicks(ratio, "50");
    for (const char* where : {"the page's button", "the 3D view"})
    {
        SCOPED_TRACE(where);
        PageClick(JawSimplifyDlg::ID_SIMPLIFY);
        const int half = upper->GetFaceCount();
        ASSERT_LT(half, original * 3 / 4);
        if (std::string(where) == "the 3D view") ClickEmptyView();
        ASSERT_EQ(ZtCtrl::GetId(QApplication::focusWidget()), JawSimplifyDlg::ID_SIMPLIFY);
        TypeKey(Qt::Key_Space);
        EXPECT_EQ(upper->GetFaceCount(), half) << "Space pressed the focused button";
        TypeKey(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(upper->GetFaceCount(), original) << "Ctrl+Z did not reach the page";
        EXPECT_TRUE(simplify->IsUndoEmpty());
    }
    CancelPage();

    // ---- trimming: a line dragged over the front teeth, its faces deleted.
    jawgen::Options o;
    o.triangles = 6000;
    const jawgen::Jaw gen = jawgen::Generate(true, o);
    const auto tip = [&](int fdi) {
        return std::find_if(gen.teeth.begin(), gen.teeth.end(), [&](const auto& i) { return i.fdi == fdi; })->tip;
    };
    ClickToolBoxButton(2408);
    auto* trim = dynamic_cast<JawTailorDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(trim, nullptr);
    trim->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_TOOL)->setCurrentIndex(JawTailorDlg::TOOL_LINE);
    Look(ZtVector(0, 0, 1), (tip(11) + tip(21).ToVector()) * 0.5, ZtVector(0, -1, 0));
    DragLine(Screen(tip(12)), Screen(tip(22)));
    const size_t first = trim->GetSelectedTriangles().size();
    ASSERT_GT(first, 10u);
    PageClick(JawTailorDlg::IDC_DELETE);
    ASSERT_LT(upper->GetFaceCount(), original);
    ASSERT_EQ(ZtCtrl::GetId(QApplication::focusWidget()), int(JawTailorDlg::IDC_DELETE));
    TypeKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(upper->GetFaceCount(), original) << "Ctrl+Z did not reach the page from its button";
    EXPECT_EQ(trim->GetSelectedTriangles().size(), first);
    // A second line dragged in the view adds to the selection; Ctrl+Z takes it back.
    DragLine(Screen(tip(13)), Screen(tip(23)));
    ASSERT_GT(trim->GetSelectedTriangles().size(), first);
    TypeKey(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(trim->GetSelectedTriangles().size(), first) << "Ctrl+Z did not reach the page after the view";
    CancelPage();
}

// The fault seen: one "添加材料" stroke with a 1.5 mm brush across a premolar
// of the real scan made an overhanging fin of self-intersecting faces. The
// stroke is dragged across tooth 14 seen from its occlusal side; the mesh
// doctor then counts no more crossing or overlapping faces than before.
TEST_F(TrimWorkstation, CarvingAcrossAPremolarLeavesTheDoctorNothingNew)
{
    if (!fs::exists(fixtures::RealScanFile())) GTEST_SKIP() << "no real scan";
    fs::create_directories(phase);
    fs::copy_file(fixtures::RealScanFile(), phase / "u.stl");
    jawgen::Options o;
    o.triangles = 4000;
    ASSERT_TRUE(jawgen::WriteJaw(jawgen::Generate(false, o), phase));
    ChooseCase(true);
    ZtJaw* upper = Model().GetJaw(true);
    ZtMesh labelled;
    std::vector<int> labels;
    fs::path fdi = fixtures::RealScanFile();
    ASSERT_TRUE(fixtures::ReadFaceLabels(phase / "u.stl", fdi.replace_extension(".fdi"), labelled, labels));
    ASSERT_EQ(labelled.GetPositions(), upper->GetPositions());
    const ZtMeshCheckResult before = ZtMeshCheck(*upper);

    ClickToolBoxButton(1028);
    auto* carve = dynamic_cast<CCarveDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(carve, nullptr);
    ASSERT_TRUE(carve->IsDlgButtonChecked(int(CCarveDlg::IDC_ADD_MATERIAL)));
    auto* radius = carve->GetDlgItemAs<QLineEdit>(int(CCarveDlg::IDC_RADIUS));
    radius->selectAll();
    QTest::keyClicks(radius, "1.5");
    EXPECT_EQ(carve->GetDlgItemText(int(CCarveDlg::IDC_HEIGHT)), "1.70");

    // The lower jaw hidden with the view bar's button; the view turned onto
    // the premolar's occlusal side and zoomed onto it; the cursor's straight
    // line across the crown, from the buccal side to the palatal.
    Click(dlg->GetTopViewBar()->GetDlgItem(int(viewbar::ID_LOWER_JAW)));
    ASSERT_FALSE(Model().GetJaw(false)->IsVisible());
    const std::vector<int> path = fixtures::StrokeAcross(*upper, labels, 14, false, 30);
    ASSERT_GT(path.size(), 10u);
    const ZtPoint middle = upper->GetPos(path[path.size() / 2]);
    const ZtVector towardsCrown = -fixtures::OcclusalDirection(*upper, labels, 14);
    const auto zoomOnTooth = [&] {
        Look(towardsCrown, middle);
        ZtBBox box;
        for (int v : path)
            for (const ZtVector& d : {ZtVector(3, 3, 3), ZtVector(-3, -3, -3)}) box.Add(upper->GetPos(v) + d);
        ZtViewManager::GetInstance().FitView(Active(), box);
        View()->Invalidate();
        QApplication::processEvents();
    };
    zoomOnTooth();
    std::vector<QPoint> screen;
    for (int v : path) screen.push_back(Screen(upper->GetPos(v)));
    Hover(screen.front());
    ASSERT_EQ(carve->GetStroke().HoveredMesh(), upper) << "the brush is on the jaw";
    Shot("carve_premolar_before.png");
    Button(QEvent::MouseButtonPress, screen.front());
    for (const QPoint& p : screen) QTest::mouseMove(View(), p);
    Button(QEvent::MouseButtonRelease, screen.back());
    QApplication::processEvents();
    EXPECT_EQ(carve->GetUndoCount(), 1u);
    double raised = 0;
    for (int v : path) raised = std::max(raised, (upper->GetPos(v) - labelled.GetPos(v)) % labelled.GetVertexNormal(v));
    EXPECT_GT(raised, 0.2) << "the stroke added material along its path";
    Shot("carve_premolar_stroke.png");
    PageClick(ZTPAGE_ID_FINISH);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 3000));

    // The doctor's count, as the technician reads it.
    ClickToolBoxButton(2410);
    auto* doctor = dynamic_cast<MeshDoctorDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(doctor, nullptr);
    zoomOnTooth();
    ClickAt(Screen(upper->GetPos(path[path.size() / 2])));
    ASSERT_EQ(doctor->GetCurrentJaw(), upper);
    PageClick(MeshDoctorDlg::IDC_UPDATE);
    EXPECT_EQ(doctor->GetDlgItemText(int(MeshDoctorDlg::IDC_INTERSECTING)).toInt(), before.intersections);
    EXPECT_EQ(doctor->GetDlgItemText(int(MeshDoctorDlg::IDC_OVERLAPPING)).toInt(), before.overlaps);
    EXPECT_EQ(doctor->GetDlgItemText(int(MeshDoctorDlg::IDC_HOLES)).toInt(), before.holes);
    CancelPage();
}
