// The simplification page in the main window: the keep ratio, picking a jaw,
// simplify (the jaw's references carried to the vertices left), undo, cancel,
// and what a failed command leaves.
#include <QLineEdit>
#include <QTest>

#include "../mainwindow/MainWindowFixture.h"
#include "JawSimplifyDlg.h"
#include "RenderTestKit.h"
#include "ZtOpenGLSelect.h"
#include "ZtViewManager.h"

using namespace casefx;

TEST(JawSimplifyRatio, ValidatorTable)
{
    const std::pair<const char*, bool> rows[] = {
        {"80", true},  {"100", true}, {"0.5", true}, {"5abc", true},  {"1e1", true},
        {"101", false}, {"0", false}, {"-5", false}, {"", false},     {"abc", false}, {"100.01", false},
    };
    for (const auto& [text, valid] : rows) EXPECT_EQ(IsValidKeepRatioText(text), valid) << '"' << text << '"';
    EXPECT_FLOAT_EQ(ParseKeepRatio("80"), 80.0f);
    EXPECT_FLOAT_EQ(ParseKeepRatio(std::string(70, '1')), ParseKeepRatio(std::string(64, '1')))
        << "at most 64 characters are read";
}

namespace {

class JawSimplifyTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        upper = AddCylinderJaw(true);
        lower = AddCylinderJaw(false);
        upperBefore.CopyGeometry(*upper);
        lowerBefore.CopyGeometry(*lower);
        AddReference(11, upper);
        AddReference(31, lower);
        Send(WM_OPEN_TOOL_PAGE, TOOL_JAW_SIMPLIFY);
        page = dynamic_cast<JawSimplifyDlg*>(dlg->GetCurrentPage());
        ASSERT_TRUE(page);
        ratio = page->GetDlgItemAs<QLineEdit>(JawSimplifyDlg::ID_RATIO);
        ASSERT_TRUE(ratio);
    }

    ZtJaw* AddCylinderJaw(bool up)
    {
        auto* jaw = new ZtJaw;
        jaw->CopyGeometry(fixtures::Cylinder(5, 10, 40, 30, true));
        jaw->SetUp(up);
        jaw->InitFace2ToothIndex();
        Model().AddEntity(jaw);
        return jaw;
    }
    void AddReference(int fdi, ZtJaw* jaw)
    {
        auto ref = std::make_unique<ZtToothRef>(ZtFDI(fdi), jaw);
        ref->GetMidCurve()->AddRefVtx(jaw->GetVertex(7), true);
        Model().GetReferences().Add(std::move(ref));
    }
    bool HasReference(int fdi) { return Model().GetReferences().Get(fdi) != nullptr; }
    // The mid vertex of a tooth's reference: on its jaw as the jaw is now.
    ZtVertex MidVertex(int fdi)
    {
        const ZtToothRef* ref = Model().GetReferences().Get(fdi);
        if (!ref) return {};
        const ZtVertex v = ref->GetMidCurve()->GetMidVtx();
        EXPECT_TRUE(v.IsValid()) << fdi;
        EXPECT_LT(v.GetVtxId(), ref->GetOwnJaw()->GetVertexCount()) << fdi << ": a vertex of the jaw";
        return v;
    }
    void Click(int id) { QTest::mouseClick(page->GetDlgItem(id), Qt::LeftButton); }

    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
    ZtJaw upperBefore, lowerBefore;
    JawSimplifyDlg* page = nullptr;
    QLineEdit* ratio = nullptr;
};

}  // namespace

TEST_F(JawSimplifyTest, OpensWithItsDefaultsAndRefusesBadRatiosKeystrokeByKeystroke)
{
    EXPECT_EQ(page->GetTitleText(), QStringLiteral("简化"));
    EXPECT_EQ(ratio->text(), "80");
    EXPECT_EQ(page->GetVertexCountText(), "0");
    EXPECT_EQ(page->GetCurrentJaw(), nullptr);
    ratio->setFocus();
    ratio->selectAll();
    QTest::keyClicks(ratio, "5");
    EXPECT_EQ(ratio->text(), "5");
    QTest::keyClicks(ratio, "00");  // 500 is too much: the last keystroke goes
    EXPECT_EQ(ratio->text(), "50");
    QTest::keyClick(ratio, Qt::Key_Backspace);
    QTest::keyClick(ratio, Qt::Key_Backspace);  // empty reads as 0
    EXPECT_EQ(ratio->text(), "5");
    ratio->setText("-5");
    EXPECT_EQ(ratio->text(), "5");
    ratio->setText("0.5");
    EXPECT_EQ(ratio->text(), "0.5");
    QTest::keyClick(ratio, Qt::Key_Return);
    EXPECT_EQ(dlg->GetCurrentPage(), page) << "Enter in the edit does not finish the page";
}

TEST_F(JawSimplifyTest, SimplifyUndoAndRevert)
{
    Click(JawSimplifyDlg::ID_SIMPLIFY);
    EXPECT_TRUE(page->IsUndoEmpty()) << "no jaw picked: nothing happens";

    page->PickObject(upper);
    const int before = upper->GetVertexCount();
    EXPECT_EQ(page->GetVertexCountText(), QString::number(before));
    ratio->setText("50");
    Click(JawSimplifyDlg::ID_SIMPLIFY);
    ASSERT_EQ(page->GetUndoCount(), 1u);
    const int once = upper->GetVertexCount();
    EXPECT_NEAR(double(once) / before, 0.5, 0.05);
    EXPECT_EQ(page->GetVertexCountText(), QString::number(once));
    EXPECT_EQ(upper->GetFace2ToothIndex().size(), size_t(upper->GetFaceCount()));
    // The references go to the nearest vertex left where they were: within
    // an edge of the coarser mesh.
    const ZtPoint clicked = upperBefore.GetPos(7);
    ASSERT_TRUE(HasReference(11)) << "the simplified jaw's references are carried";
    EXPECT_LT(MidVertex(11).GetPos().DistanceToPoint(clicked), 1.0);
    EXPECT_EQ(MidVertex(31).GetVtxId(), 7) << "the other jaw's stay";
    const ZtJaw afterOnce = *upper;
    const int carriedOnce = MidVertex(11).GetVtxId();

    Click(JawSimplifyDlg::ID_SIMPLIFY);
    ASSERT_EQ(page->GetUndoCount(), 2u);
    EXPECT_LT(upper->GetVertexCount(), once);

    page->SetCurrentJaw(lower);  // undo makes the record's jaw current again
    page->Undo();
    EXPECT_EQ(page->GetCurrentJaw(), upper);
    EXPECT_EQ(upper->GetPositions(), afterOnce.GetPositions());
    EXPECT_EQ(page->GetVertexCountText(), QString::number(once));
    EXPECT_EQ(MidVertex(11).GetVtxId(), carriedOnce) << "undo brings back the reference the jaw had";
    page->Undo();
    EXPECT_EQ(upper->GetPositions(), upperBefore.GetPositions());
    EXPECT_EQ(upper->GetTriangles(), upperBefore.GetTriangles());
    EXPECT_EQ(page->GetVertexCountText(), QString::number(before));
    ASSERT_TRUE(HasReference(11));
    EXPECT_EQ(MidVertex(11).GetVtxId(), 7) << "undo brings the reference back where it was";
    EXPECT_EQ(Model().GetReferences().Get(11)->GetOwnJaw(), upper);

    // Cancel: both jaws as they were when the page opened, their references too.
    page->PickObject(lower);
    Click(JawSimplifyDlg::ID_SIMPLIFY);
    page->PickObject(upper);
    Click(JawSimplifyDlg::ID_SIMPLIFY);
    ASSERT_TRUE(page->Cancel());
    EXPECT_EQ(upper->GetTriangles(), upperBefore.GetTriangles());
    EXPECT_EQ(lower->GetTriangles(), lowerBefore.GetTriangles());
    EXPECT_EQ(lower->GetPositions(), lowerBefore.GetPositions());
    EXPECT_EQ(MidVertex(11).GetVtxId(), 7);
    EXPECT_EQ(MidVertex(31).GetVtxId(), 7);
}

// A command that fails is reported, pushes no record, and leaves the jaw and
// its references alone.
TEST_F(JawSimplifyTest, AFailedSimplificationIsReportedAndLeavesNoRecord)
{
    auto* empty = new ZtJaw;  // a jaw without faces: the command refuses it
    empty->SetUp(true);
    Model().AddEntity(empty);
    AddReference(12, empty);
    answers->Clear();
    page->PickObject(empty);
    EXPECT_FALSE(page->Simplify());
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_TRUE(HasReference(12));
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_EQ(answers->Texts()[0], "简化失败，牙颌模型未改变。");
}

// Picking in the 3D view: a jaw becomes current; a click on empty space or on
// something that is no jaw forgets it and leaves the count shown.
TEST_F(JawSimplifyTest, AClickOnEmptySpaceForgetsTheJaw)
{
    ResetRenderState(800, 600);
    ZtRenderStatus::GetInstance().GetSelecter()->SetModel(&Model());
    ZtViewManager& vm = ZtViewManager::GetInstance();
    ZtViewRegion* view = vm.GetActiveView();
    vm.FitView(view, ZtBBox(ZtPoint(-40, -40, -40), ZtPoint(40, 40, 40)));
    lower->SetVisible(false);  // the two cylinders stand on the same place
    const QPointF onJaw = view->ModelToScreen(ZtPoint(0, 0, 5));
    page->LButtonDownCallback(0, onJaw.toPoint());
    ASSERT_EQ(page->GetCurrentJaw(), upper);
    const QString count = page->GetVertexCountText();
    EXPECT_EQ(count, QString::number(upper->GetVertexCount()));

    // The view's corner pictures pick nothing.
    ZtRenderStatus::GetInstance().SetFeedbackType(FEEDBACK_ROTATE_ICON);
    page->LButtonDownCallback(0, QPoint(2, 2));
    EXPECT_EQ(page->GetCurrentJaw(), upper);
    ZtRenderStatus::GetInstance().SetFeedbackType(FEEDBACK_NONE);

    page->LButtonDownCallback(0, QPoint(2, 2));
    EXPECT_EQ(page->GetCurrentJaw(), nullptr);
    EXPECT_EQ(page->GetVertexCountText(), count);
    Click(JawSimplifyDlg::ID_SIMPLIFY);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(upper->GetVertexCount(), upperBefore.GetVertexCount());

    // A tooth is no jaw.
    ZtTooth* tooth = AddTooth(Model(), upper, 11);
    page->PickObject(upper);
    page->PickObject(tooth);
    EXPECT_EQ(page->GetCurrentJaw(), nullptr);
}
