// The trimming page in the main window: the plane tool (points, align, the
// offset by typing and by steps, the side kept, the largest part), the curve
// trim (segments, Escape, split, swap, delete), the line selection (its
// screen samples, visible and through selection, one stroke undone), the
// working jaw and a case without one of the jaws.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "../mainwindow/MainWindowFixture.h"
#include "CGraphicDispDlg.h"
#include "JawTailorDlg.h"
#include "ToolPageTable.h"
#include "ZtButtons.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtParameterData.h"
#include "ZtRenderStatus.h"
#include "ZtToothRef.h"
#include "ZtViewManager.h"

using namespace casefx;
using namespace fixtures;

namespace {

class JawTailorPage : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Without OpenGL the view makes no view region of its own.
        ZtViewManager& vm = ZtViewManager::GetInstance();
        if (!vm.GetActiveView())
        {
            vm.SetTotalViewSize(800, 600);
            vm.CreateSingleView();
        }
    }
    // An upper jaw of 10 x 10 unit cells at z = 0 (seen from above) and a lower one below.
    void TwoJaws()
    {
        upper = fixtures::AddMeshJaw(Model(), Grid(10), true);
        lower = fixtures::AddMeshJaw(Model(), GridOn(Range(11), Range(11), -5.0), false);
    }
    JawTailorDlg* Open()
    {
        Send(WM_OPEN_TOOL_PAGE, TOOL_JAW_TRIM);
        page = dynamic_cast<JawTailorDlg*>(dlg->GetCurrentPage());
        return page;
    }
    void Click(UINT id) { ZtDialog::NotifyParent(page->GetDlgItem(int(id))); }
    void Tool(int index) { page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_TOOL)->setCurrentIndex(index); }
    // The cursor rests on vertex v of the jaw, then the left button goes down and up there.
    void ClickVertex(ZtJaw* jaw, int v)
    {
        ZtOpenGLSelect* picker = ZtRenderStatus::GetInstance().GetSelecter();
        page->HighLightObjectCallback(picker->GetVertexObject(jaw, v));
        const QPoint at = Screen(jaw->GetPos(v));
        page->LButtonDownCallback(MK_LBUTTON, at);
        page->LButtonUpCallback(0, at);
    }
    static QPoint Screen(const ZtPoint& p)
    {
        const QPointF s = ZtViewManager::GetInstance().GetActiveView()->ModelToScreen(p);
        return QPoint(int(std::lround(s.x())), int(std::lround(s.y())));
    }
    void Drag(const QPoint& from, const QPoint& to)
    {
        page->LButtonDownCallback(MK_LBUTTON, from);
        page->MouseMoveCallback(MK_LBUTTON, to);
        page->LButtonUpCallback(0, to);
    }
    // Seen from above, the whole case in the view.
    void LookFromAbove()
    {
        ZtViewManager& vm = ZtViewManager::GetInstance();
        ASSERT_TRUE(vm.GetActiveView());
        vm.ViewLookAt(vm.GetActiveView(), ZtPoint(), ZtVector(0, 0, -1), ZtVector(0, 1, 0));
        dlg->GetGraphicDispDlg()->FitActiveView();
    }

    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
    JawTailorDlg* page = nullptr;
};

}  // namespace

// ---------------------------------------------------------------- opening, jaws

TEST_F(JawTailorPage, OpensOnTheUpperJawWithThePlaneTool)
{
    TwoJaws();
    ZtJawParameters(*upper);
    ZtJawParameters(*lower);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(ZtFindJawParameters(*upper) || ZtFindJawParameters(*lower)) << "the jaws' parameter data went at once";
    EXPECT_TRUE(page->IsWorkingJawUpper());
    EXPECT_TRUE(upper->IsVisible());
    EXPECT_FALSE(lower->IsVisible());
    EXPECT_TRUE(page->IsDlgButtonChecked(JawTailorDlg::IDC_UPPER));
    EXPECT_TRUE(page->IsDlgButtonChecked(JawTailorDlg::IDC_KEEP_LARGEST));
    EXPECT_EQ(page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_SIDE)->currentText(), QStringLiteral("向上"));
    for (UINT id : {1504u, 1505u, 1506u}) EXPECT_FALSE(page->GetDlgItem(int(id))->isEnabled());
    EXPECT_TRUE(page->GetPlaneDisplay()->IsVisible());
    EXPECT_TRUE(page->GetPlaneArrow()->IsVisible());
    EXPECT_TRUE(page->GetDlgItem(JawTailorDlg::IDC_SPLIT)->isHidden());
    EXPECT_TRUE(page->GetDlgItem(JawTailorDlg::IDC_SELECT_VISIBLE)->isHidden());
    EXPECT_TRUE(page->IsDlgButtonChecked(JawTailorDlg::IDC_SELECT_VISIBLE));
    EXPECT_EQ(page->GetButtonType(), 14);

    Click(JawTailorDlg::IDC_LOWER);
    EXPECT_FALSE(page->IsWorkingJawUpper());
    EXPECT_FALSE(upper->IsVisible());
    EXPECT_TRUE(lower->IsVisible());
    dlg->SwitchPage(nullptr);
    EXPECT_TRUE(upper->IsVisible() && lower->IsVisible()) << "both jaws shown when the page goes";
}

// A case with only a lower jaw works on it; the upper jaw's radio cannot be
// chosen; a case without jaws deletes nothing.
TEST_F(JawTailorPage, ACaseWithoutOneJawWorksOnTheOther)
{
    lower = fixtures::AddMeshJaw(Model(), Grid(6), false);
    ASSERT_TRUE(Open());
    EXPECT_FALSE(page->IsWorkingJawUpper());
    EXPECT_FALSE(page->GetDlgItem(JawTailorDlg::IDC_UPPER)->isEnabled());
    EXPECT_TRUE(page->IsDlgButtonChecked(JawTailorDlg::IDC_LOWER));
    EXPECT_EQ(page->GetWorkingJaw(), lower);
    page->SetWorkingJaw(true);
    EXPECT_EQ(page->GetWorkingJaw(), lower) << "there is no upper jaw to work on";
    Click(JawTailorDlg::IDC_DELETE);
    EXPECT_EQ(page->GetUndoCount(), 1u);
    dlg->SwitchPage(nullptr);

    Model().DelEntityByID(lower->GetID());
    ASSERT_TRUE(Open());
    Click(JawTailorDlg::IDC_DELETE);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_TRUE(answers->Texts().empty());
}

// ---------------------------------------------------------------- plane points, align, offset

TEST_F(JawTailorPage, FourthClickMovesTheFirstPointAndTheRadiosChooseThePoint)
{
    TwoJaws();
    ASSERT_TRUE(Open());
    ClickVertex(upper, GridId(10, 1, 1));
    ClickVertex(upper, GridId(10, 8, 1));
    ClickVertex(upper, GridId(10, 5, 8));
    ASSERT_EQ(page->GetPickedPoints().size(), 3u);
    EXPECT_TRUE(page->IsDlgButtonChecked(JawTailorDlg::IDC_POINT3));
    ClickVertex(upper, GridId(10, 2, 2));
    EXPECT_EQ(page->GetPlanePointCounter(), 4);
    EXPECT_EQ(page->GetPickedPoints()[0]->GetPos(), ZtPoint(2, 2, 0));
    EXPECT_TRUE(page->IsDlgButtonChecked(JawTailorDlg::IDC_POINT1));
    EXPECT_EQ(page->GetPointLabels()[0]->GetText(), "1");

    Click(JawTailorDlg::IDC_POINT2);
    ClickVertex(upper, GridId(10, 9, 3));
    EXPECT_EQ(page->GetPickedPoints()[1]->GetPos(), ZtPoint(9, 3, 0));
    EXPECT_EQ(page->GetPickedPoints()[0]->GetPos(), ZtPoint(2, 2, 0));
}

TEST_F(JawTailorPage, AlignNeedsThreePoints)
{
    TwoJaws();
    ASSERT_TRUE(Open());
    ClickVertex(upper, GridId(10, 1, 1));
    ClickVertex(upper, GridId(10, 8, 1));
    Click(JawTailorDlg::IDC_ALIGN);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"需要选择3个点"});
    ClickVertex(upper, GridId(10, 1, 8));
    Click(JawTailorDlg::IDC_ALIGN);
    EXPECT_EQ(page->GetDlgItemText(JawTailorDlg::IDC_OFFSET), "0.0");
    EXPECT_TRUE(page->GetPlaneArrow()->IsBoldStyle());
    EXPECT_NEAR(page->GetCuttingPlane().Normal().z, 1.0, 1e-12);
}

// Typing 2 and Enter, then a step up and a step down: the field and the plane
// both move along the normal, by the typed value and by 0.1 a step.
TEST_F(JawTailorPage, TypedOffsetAndStepsMoveThePlaneTheSameWay)
{
    TwoJaws();
    ASSERT_TRUE(Open());
    for (int v : {GridId(10, 1, 1), GridId(10, 8, 1), GridId(10, 1, 8)}) ClickVertex(upper, v);
    Click(JawTailorDlg::IDC_ALIGN);
    auto* edit = page->GetDlgItemAs<QLineEdit>(JawTailorDlg::IDC_OFFSET);
    edit->clear();
    edit->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(edit, "2a-");
    EXPECT_EQ(edit->text(), "2") << "only digits are typed";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dlg->GetCurrentPage(), page) << "Enter moved the plane and closed nothing";
    EXPECT_NEAR(page->GetPlaneDisplay()->Center().z, 2.0, 1e-9);

    QWidget* step = page->GetDlgItem(JawTailorDlg::IDC_OFFSET_STEP);
    step->findChild<QToolButton*>("up")->click();
    EXPECT_EQ(edit->text(), "2.100000");
    EXPECT_NEAR(page->GetPlaneDisplay()->Center().z, 2.1, 1e-9);
    step->findChild<QToolButton*>("down")->click();
    EXPECT_EQ(edit->text(), "2.000000");
    EXPECT_NEAR(page->GetPlaneDisplay()->Center().z, 2.0, 1e-9);
    step->findChild<QToolButton*>("down")->click();
    step->findChild<QToolButton*>("down")->click();
    EXPECT_NEAR(page->GetPlaneDisplay()->Center().z, 1.8, 1e-9);
    // Typed again: measured from the aligned plane.
    edit->setText("1");
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_NEAR(page->GetPlaneDisplay()->Center().z, 1.0, 1e-9);
    // Text that is no number moves nothing and shows where the plane stands.
    edit->setText("x1");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_NEAR(page->GetPlaneDisplay()->Center().z, 1.0, 1e-9);
    EXPECT_EQ(edit->text(), "1.000000");
}

// ---------------------------------------------------------------- delete with the plane

namespace {

// A tilted sheet: z rises with x, so a plane z = c splits it.
ZtMesh Ramp()
{
    ZtMesh m = Grid(10);
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const ZtPoint& p = m.GetPos(v);
        m.SetVertex(v, ZtPoint(p.x, p.y, 0.5 * p.x + 0.05));
    }
    m.CalculateFaceNormal();
    return m;
}

}  // namespace

// "向上" keeps the side the normal points to, "向下" the other; undo brings
// the jaw back.
TEST_F(JawTailorPage, TheSideComboChoosesTheSideKept)
{
    for (int side : {JawTailorDlg::SIDE_UP, JawTailorDlg::SIDE_DOWN}) {
        upper = fixtures::AddMeshJaw(Model(), Ramp(), true);
        ASSERT_TRUE(Open());
        const ZtMesh before = *upper;
        page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_SIDE)->setCurrentIndex(side);
        // The opening plane: through the middle of the case, normal +z.
        const double cut = page->GetPlaneDisplay()->Center().z;
        Click(JawTailorDlg::IDC_DELETE);
        ASSERT_EQ(page->GetUndoCount(), 1u);
        ASSERT_FALSE(upper->IsEmpty());
        for (const ZtPoint& p : upper->GetPositions()) {
            if (side == JawTailorDlg::SIDE_UP)
                EXPECT_GE(p.z, cut - 1e-9);
            else
                EXPECT_LE(p.z, cut + 1e-9);
        }
        EXPECT_EQ(upper->GetFace2ToothIndex().size(), size_t(upper->GetFaceCount()));
        const auto data = ZtFindJawParameters(*upper);
        ASSERT_TRUE(data) << "the jaw's parameter data are made again";
        EXPECT_EQ(data->GetFaceCount(), upper->GetFaceCount()) << "for the jaw as it is now";
        page->Undo();
        EXPECT_EQ(upper->GetTriangles(), before.GetTriangles());
        EXPECT_EQ(upper->GetPositions(), before.GetPositions());
        dlg->SwitchPage(nullptr);
        Model().DelEntityByID(upper->GetID());
    }
}

// Before "删除操作" takes a side away it shows which: the part it would
// remove is drawn in red (and the page says which side of the arrow that is)
// as the plane moves and the side changes, and the delete takes exactly that
// part; outside the plane tool nothing is shown.
TEST_F(JawTailorPage, ThePartTheDeleteTakesAwayIsShownInRedBeforeItGoes)
{
    for (int side : {JawTailorDlg::SIDE_UP, JawTailorDlg::SIDE_DOWN}) {
        SCOPED_TRACE(side);
        upper = fixtures::AddMeshJaw(Model(), Ramp(), true);
        ASSERT_TRUE(Open());
        page->GetDlgItemAs<QComboBox>(JawTailorDlg::IDC_SIDE)->setCurrentIndex(side);
        const auto* hint = page->findChild<QLabel*>(QStringLiteral("cutSideHint"));
        ASSERT_TRUE(hint);
        EXPECT_TRUE(hint->text().contains(side == JawTailorDlg::SIDE_UP ? QStringLiteral("箭头反方向一侧")
                                                                        : QStringLiteral("（箭头所指一侧）")))
            << hint->text().toStdString();
        // The opening plane: through the middle of the case, normal +z (the arrow's way).
        const double cut = page->GetPlaneDisplay()->Center().z;
        ZtAuxMesh* red = page->GetCutPreview();
        ASSERT_TRUE(red);
        ASSERT_TRUE(red->IsVisible());
        const ZtMesh& shown = red->GetMesh();
        ASSERT_GT(shown.GetFaceCount(), 0);
        ASSERT_LT(shown.GetFaceCount(), upper->GetFaceCount());
        const auto middleZ = [](const ZtMesh& m, int f) {
            const auto& t = m.GetFaceVtx(f);
            return (m.GetPos(t[0]).z + m.GetPos(t[1]).z + m.GetPos(t[2]).z) / 3.0;
        };
        for (int f = 0; f < shown.GetFaceCount(); ++f) {
            if (side == JawTailorDlg::SIDE_UP)
                EXPECT_LT(middleZ(shown, f), cut) << "向上 takes away what lies behind the arrow";
            else
                EXPECT_GT(middleZ(shown, f), cut) << "向下 takes away what the arrow points to";
        }
        // The plane moved past the whole jaw: all of it, or none of it, is red.
        auto* edit = page->GetDlgItemAs<QLineEdit>(JawTailorDlg::IDC_OFFSET);
        edit->setText("100");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        if (side == JawTailorDlg::SIDE_UP)
            EXPECT_EQ(shown.GetFaceCount(), upper->GetFaceCount());
        else
            EXPECT_FALSE(red->IsVisible());
        edit->setText("0");
        QTest::keyClick(edit, Qt::Key_Return);
        const int shownBefore = shown.GetFaceCount();
        ASSERT_GT(shownBefore, 0);

        // The delete takes the red part: what is left shows nothing red.
        Click(JawTailorDlg::IDC_DELETE);
        ASSERT_EQ(page->GetUndoCount(), 1u);
        EXPECT_FALSE(red->IsVisible()) << shown.GetFaceCount() << " faces still on the side taken away";
        page->Undo();
        EXPECT_EQ(shown.GetFaceCount(), shownBefore) << "undone, the red part is back";
        // Another tool: no red part.
        Tool(JawTailorDlg::TOOL_CURVE);
        EXPECT_FALSE(red->IsVisible());
        dlg->SwitchPage(nullptr);
        Model().DelEntityByID(upper->GetID());
    }
}

// A plane cut renumbers the jaw: its tooth references come along to the
// same places (the face labels too), a reference whose points were cut away
// goes and the page says so once; undo brings both back as they were.
TEST_F(JawTailorPage, ReferencesAndLabelsFollowAPlaneCut)
{
    upper = fixtures::AddMeshJaw(Model(), Ramp(), true);
    // Reference 16 on the part kept (x = 8, 9: high on the ramp), 11 on the
    // part cut away (x = 1, 2); a face label on each part.
    auto place = [&](int fdi, int i0) {
        auto* ref = new ZtToothRef(ZtFDI(fdi), upper);
        for (int k = 0; k < 3; ++k) ref->GetMidCurve()->AddRefVtx(upper->GetVertex(GridId(10, i0 + k % 2, 3 + k)), k == 1);
        ref->GetToothSide()->AddRefVtx(upper->GetVertex(GridId(10, i0, 6)), ZtVector(0, 0, -1));
        Model().GetReferences().Add(ref);
        return ref->GetID();
    };
    const int kept = place(16, 8), cut = place(11, 1);
    const auto positionsOf = [&](int id) {
        std::vector<ZtPoint> at;
        for (const ZtVertex& v : Model().GetReferences().Get(id)->GetRelatedVtxs()) at.push_back(v.GetPos());
        return at;
    };
    const std::vector<ZtPoint> keptAt = positionsOf(kept);
    const int highFace = 2 * (4 * 10 + 8), lowFace = 2 * (4 * 10 + 1);  // cells (8, 4) and (1, 4)
    upper->GetFace2ToothIndex()[size_t(highFace)] = 77;
    upper->GetFace2ToothIndex()[size_t(lowFace)] = 55;
    const ZtPoint highCentre = (upper->GetPos(upper->GetFaceVtx(highFace)[0]) + upper->GetPos(upper->GetFaceVtx(highFace)[1]) +
                                upper->GetPos(upper->GetFaceVtx(highFace)[2])) / 3.0;
    const ZtMesh before = *upper;
    const std::unique_ptr<ZtToothRef> keptBefore = std::make_unique<ZtToothRef>(*Model().GetReferences().Get(kept));
    ASSERT_TRUE(Open());
    answers->Clear();
    Click(JawTailorDlg::IDC_DELETE);
    ASSERT_LT(upper->GetVertexCount(), before.GetVertexCount()) << "the cut renumbered the jaw";
    ASSERT_TRUE(Model().GetReferences().Get(kept));
    EXPECT_EQ(positionsOf(kept), keptAt) << "the kept reference names the same places";
    EXPECT_FALSE(Model().GetReferences().Get(cut)) << "the reference on the part cut away goes";
    EXPECT_EQ(answers->Texts().size(), 1u) << "one message tells it";
    int labelled = 0;
    for (int f = 0; f < upper->GetFaceCount(); ++f) {
        const int label = upper->GetFace2ToothIndex()[size_t(f)];
        if (label < 0) continue;
        ++labelled;
        EXPECT_EQ(label, 77);
        const ZtTriangle& t = upper->GetFaceVtx(f);
        EXPECT_EQ((upper->GetPos(t[0]) + upper->GetPos(t[1]) + upper->GetPos(t[2])) / 3.0, highCentre);
    }
    EXPECT_EQ(labelled, 1) << "the label of the face kept, none of the face cut away";

    page->Undo();
    EXPECT_EQ(upper->GetPositions(), before.GetPositions());
    ASSERT_TRUE(Model().GetReferences().Get(cut)) << "undo brings the reference back";
    EXPECT_TRUE(*Model().GetReferences().Get(kept) == *keptBefore);
    EXPECT_EQ(upper->GetFace2ToothIndex()[size_t(lowFace)], 55);
}

// Keeping the largest part keeps the part with the most faces, wherever its
// faces stand in the jaw.
TEST_F(JawTailorPage, KeepLargestKeepsTheLargestIsland)
{
    // A small sheet first (faces 0..7), then a large one (faces 8..), apart.
    ZtMesh islands = Combined(GridOn(Range(3, 1, 20), Range(3), 0.0), Grid(8));
    upper = fixtures::AddMeshJaw(Model(), islands, true);
    ASSERT_TRUE(Open());
    // The plane 2 mm below the sheets: nothing is cut off, only the small island goes.
    for (int i = 0; i < 20; ++i) page->OnOffsetStep(1);
    Click(JawTailorDlg::IDC_DELETE);
    EXPECT_EQ(upper->GetFaceCount(), 128);
    for (const ZtPoint& p : upper->GetPositions()) EXPECT_LE(p.x, 8);

    // Unchecked, both stay.
    page->Undo();
    page->CheckDlgButton(JawTailorDlg::IDC_KEEP_LARGEST, BST_UNCHECKED);
    Click(JawTailorDlg::IDC_DELETE);
    EXPECT_EQ(upper->GetFaceCount(), 136);
}

// Switching tools empties the undo stack; the keyboard undo then changes nothing.
TEST_F(JawTailorPage, SwitchingToolsEmptiesTheUndoStack)
{
    upper = fixtures::AddMeshJaw(Model(), Ramp(), true);
    ASSERT_TRUE(Open());
    Click(JawTailorDlg::IDC_DELETE);
    const ZtMesh cut = *upper;
    ASSERT_EQ(page->GetUndoCount(), 1u);
    Tool(JawTailorDlg::TOOL_LINE);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_TRUE(page->GetDlgItem(JawTailorDlg::IDC_ALIGN)->isHidden());
    EXPECT_FALSE(page->GetDlgItem(JawTailorDlg::IDC_KEEP_LARGEST)->isHidden());
    EXPECT_FALSE(page->GetDlgItem(JawTailorDlg::IDC_SELECT_THROUGH)->isHidden());
    EXPECT_FALSE(page->GetPlaneDisplay()->IsVisible());
    page->UndoCallback();
    EXPECT_EQ(upper->GetTriangles(), cut.GetTriangles());
}

// Undo of a step made on the other jaw gives that jaw back and shows it.
TEST_F(JawTailorPage, UndoAfterSwitchingTheJawRestoresTheJawOfTheStep)
{
    upper = fixtures::AddMeshJaw(Model(), Ramp(), true);
    lower = fixtures::AddMeshJaw(Model(), Grid(4), false);
    ASSERT_TRUE(Open());
    const ZtMesh before = *upper;
    Click(JawTailorDlg::IDC_DELETE);
    ASSERT_NE(upper->GetFaceCount(), before.GetFaceCount());
    Click(JawTailorDlg::IDC_LOWER);
    ASSERT_FALSE(upper->IsVisible());
    page->Undo();
    EXPECT_TRUE(page->IsWorkingJawUpper());
    EXPECT_TRUE(upper->IsVisible());
    EXPECT_FALSE(lower->IsVisible());
    EXPECT_EQ(upper->GetTriangles(), before.GetTriangles());
}

// ---------------------------------------------------------------- curve trim

TEST_F(JawTailorPage, CurveSegmentsJoinTheClicksAndCloseBackToTheFirst)
{
    upper = fixtures::AddMeshJaw(Model(), Grid(10), true);
    ASSERT_TRUE(Open());
    LookFromAbove();
    Tool(JawTailorDlg::TOOL_CURVE);
    ClickVertex(upper, GridId(10, 3, 3));
    EXPECT_EQ(page->GetCurveState(), JawTailorDlg::CURVE_DRAWING);
    EXPECT_TRUE(page->GetCurveSegments().empty());
    ClickVertex(upper, GridId(10, 7, 3));
    EXPECT_EQ(page->GetCurveSegments().size(), 1u) << "two clicks: one open segment";
    ClickVertex(upper, GridId(10, 5, 7));
    EXPECT_EQ(page->GetCurveSegments().size(), 3u) << "the third adds 1-2 and the closing 2-0";
    EXPECT_EQ(page->GetUndoCount(), 3u);
    // Where segments meet their end control points coincide: taken once.
    const auto& polygon = page->GetCurvePolygon();
    for (size_t i = 1; i < polygon.size(); ++i)
        EXPECT_GT(polygon[i].first.DistanceToPoint(polygon[i - 1].first), 0) << i;
    EXPECT_TRUE(page->GetCurveDisplay()->IsVisible());

    // Undo of the third click takes its point and segments away.
    page->Undo();
    EXPECT_EQ(page->GetPickedPoints().size(), 2u);
    EXPECT_EQ(page->GetCurveSegments().size(), 1u);
}

// Escape closes the curve; the split shows part A (outside) unselected and
// part B (inside) selected; delete keeps A; after a swap it keeps B.
TEST_F(JawTailorPage, SplitSwapAndDelete)
{
    for (bool swap : {false, true}) {
        upper = fixtures::AddMeshJaw(Model(), Grid(10), true);
        ASSERT_TRUE(Open());
        LookFromAbove();
        Tool(JawTailorDlg::TOOL_CURVE);
        for (int v : {GridId(10, 3, 3), GridId(10, 7, 3), GridId(10, 7, 7), GridId(10, 3, 7)}) ClickVertex(upper, v);
        page->EscapeCallback();
        EXPECT_EQ(page->GetCurveState(), JawTailorDlg::CURVE_CLOSED);
        EXPECT_FALSE(page->GetRubberBand()->IsVisible());
        EXPECT_EQ(page->GetPickedPoints().back()->GetColor(), ZtColor(0, 255, 0, 100));
        Click(JawTailorDlg::IDC_SPLIT);
        ASSERT_TRUE(answers->Texts().empty()) << answers->Texts().front();
        EXPECT_TRUE(page->IsUndoEmpty()) << "the split empties the undo stack";
        EXPECT_TRUE(page->GetPartA()->IsVisible() && page->GetPartB()->IsVisible());
        EXPECT_FALSE(page->GetPartA()->IsSelected());
        EXPECT_TRUE(page->GetPartB()->IsSelected());
        EXPECT_FALSE(upper->IsVisible());
        const int outside = page->GetPartA()->GetMesh().GetFaceCount();
        const int inside = page->GetPartB()->GetMesh().GetFaceCount();
        EXPECT_EQ(outside + inside, 200);
        EXPECT_GT(inside, 20);
        if (swap) {
            Click(JawTailorDlg::IDC_SWAP);
            EXPECT_TRUE(page->GetPartA()->IsSelected());
            EXPECT_FALSE(page->GetPartB()->IsSelected());
        }
        Click(JawTailorDlg::IDC_DELETE);
        EXPECT_EQ(upper->GetFaceCount(), swap ? inside : outside);
        EXPECT_TRUE(upper->IsVisible());
        EXPECT_FALSE(page->GetPartA()->IsVisible());
        EXPECT_EQ(page->GetCurveState(), JawTailorDlg::CURVE_NONE);
        EXPECT_TRUE(page->GetPickedPoints().empty());
        page->Undo();
        EXPECT_EQ(upper->GetFaceCount(), 200) << "undo gives the jaw back";
        dlg->SwitchPage(nullptr);
        Model().DelEntityByID(upper->GetID());
    }
}

// A delete before the curve is closed only leaves its record; a curve along
// the border splits nothing and says so.
TEST_F(JawTailorPage, OpenCurvesDeleteNothingAndAFailedSplitSaysSo)
{
    upper = fixtures::AddMeshJaw(Model(), Grid(10), true);
    ASSERT_TRUE(Open());
    LookFromAbove();
    Tool(JawTailorDlg::TOOL_CURVE);
    ClickVertex(upper, GridId(10, 3, 0));
    ClickVertex(upper, GridId(10, 6, 0));
    Click(JawTailorDlg::IDC_DELETE);
    EXPECT_EQ(upper->GetFaceCount(), 200);
    EXPECT_EQ(page->GetUndoCount(), 3u);
    ClickVertex(upper, GridId(10, 8, 0));
    page->EscapeCallback();
    Click(JawTailorDlg::IDC_SPLIT);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"分割失败!"});
    EXPECT_TRUE(upper->IsVisible());
    EXPECT_EQ(page->GetCurveState(), JawTailorDlg::CURVE_CLOSED);
    EXPECT_TRUE(page->GetCurveVertices().empty());
    EXPECT_TRUE(page->GetCurvePolygon().empty());
    Click(JawTailorDlg::IDC_CANCEL_SELECTION);
    EXPECT_EQ(page->GetCurveState(), JawTailorDlg::CURVE_NONE);
    EXPECT_TRUE(page->GetPickedPoints().empty());
}

// ---------------------------------------------------------------- line selection

// The samples of a dragged line: a column of eleven points per pixel along it.
TEST(LineSelection, ScreenSamples)
{
    struct Case
    {
        QPoint a, b;
        int x;            // a column to look at
        int yl;           // the line's y there
        size_t count;     // all samples
    };
    const Case cases[] = {
        {QPoint(100, 50), QPoint(100, 60), 100, -1, 11 * 11},  // vertical: every y from 50 to 60
        {QPoint(0, 0), QPoint(10, 5), 3, 1, 11 * 11},         // 1.5 truncated to 1
        {QPoint(10, 5), QPoint(0, 0), 3, 1, 11 * 11},         // the same line the other way
        {QPoint(0, 0), QPoint(-4, 6), -3, 4, 5 * 11},         // 4.5 truncated towards zero
        {QPoint(7, 7), QPoint(7, 7), 7, -1, 11},
    };
    for (const Case& c : cases) {
        const std::vector<QPoint> s = JawTailorDlg::LineSamples(c.a, c.b);
        EXPECT_EQ(s.size(), c.count);
        if (c.yl < 0) {
            // A column: y from min - 5 to max + 5.
            int lo = 1 << 30, hi = -(1 << 30);
            for (const QPoint& p : s) {
                EXPECT_EQ(p.x(), c.x);
                lo = std::min(lo, p.y());
                hi = std::max(hi, p.y());
            }
            EXPECT_EQ(lo, std::min(c.a.y(), c.b.y()) - 5);
            EXPECT_EQ(hi, std::max(c.a.y(), c.b.y()) + 5);
            continue;
        }
        std::vector<int> ys;
        for (const QPoint& p : s)
            if (p.x() == c.x) ys.push_back(p.y());
        std::vector<int> expected{c.yl};
        for (int d = 1; d <= 5; ++d) expected.push_back(c.yl + d);
        for (int d = 1; d <= 5; ++d) expected.push_back(c.yl - d);
        EXPECT_EQ(ys, expected);
    }
}

// Two sheets, one above the other, seen from above: "选择可见" marks the top
// one only, "选择贯通" both. Each stroke is one undo step; the delete removes
// the marked faces; switching the jaw drops the selection.
TEST_F(JawTailorPage, VisibleAndThroughSelection)
{
    const ZtMesh sheets = Combined(Grid(10), GridOn(Range(11), Range(11), -2.0));
    upper = fixtures::AddMeshJaw(Model(), sheets, true);
    lower = fixtures::AddMeshJaw(Model(), Grid(3), false);
    ASSERT_TRUE(Open());
    LookFromAbove();
    Tool(JawTailorDlg::TOOL_LINE);
    const QPoint a = Screen(ZtPoint(2.3, 5.5, 0)), b = Screen(ZtPoint(7.6, 5.5, 0));
    Drag(a, b);
    const std::set<int> visible = page->GetSelectedTriangles();
    ASSERT_FALSE(visible.empty());
    for (int f : visible) EXPECT_LT(f, 200) << "only the top sheet";
    EXPECT_TRUE(page->GetSelectionMesh()->IsVisible());
    EXPECT_EQ(page->GetSelectionMesh()->GetMesh().GetFaceCount(), int(visible.size()));
    EXPECT_FALSE(page->GetSelectionBand()->IsVisible());
    EXPECT_EQ(page->GetUndoCount(), 1u);

    page->CheckRadioButton(JawTailorDlg::IDC_SELECT_VISIBLE, JawTailorDlg::IDC_SELECT_THROUGH,
                           JawTailorDlg::IDC_SELECT_THROUGH);
    const QPoint c = Screen(ZtPoint(5.5, 1.3, 0)), d = Screen(ZtPoint(5.5, 8.6, 0));
    Drag(c, d);
    std::set<int> lowerSheet;
    for (int f : page->GetSelectedTriangles())
        if (f >= 200) lowerSheet.insert(f);
    EXPECT_FALSE(lowerSheet.empty()) << "through both sheets";
    EXPECT_EQ(page->GetUndoCount(), 2u);

    page->Undo();
    EXPECT_EQ(page->GetSelectedTriangles(), visible) << "undo takes exactly that stroke back";
    EXPECT_EQ(page->GetSelectionMesh()->GetMesh().GetFaceCount(), int(visible.size()));

    // Both sheets stay (they are two parts of the jaw).
    page->CheckDlgButton(JawTailorDlg::IDC_KEEP_LARGEST, BST_UNCHECKED);
    Click(JawTailorDlg::IDC_DELETE);
    EXPECT_EQ(upper->GetFaceCount(), 400 - int(visible.size()));
    EXPECT_TRUE(page->GetSelectedTriangles().empty());

    Drag(a, b);
    ASSERT_FALSE(page->GetSelectedTriangles().empty());
    Click(JawTailorDlg::IDC_LOWER);
    EXPECT_TRUE(page->GetSelectedTriangles().empty()) << "the selection was the upper jaw's";
    EXPECT_TRUE(page->GetSelectionMesh()->GetMesh().IsEmpty());
    const int lowerFaces = lower->GetFaceCount();
    Click(JawTailorDlg::IDC_DELETE);
    EXPECT_EQ(lower->GetFaceCount(), lowerFaces) << "nothing of the lower jaw was selected";
}
