// The tooth reference page in the running workstation on an X display (xvfb),
// opened from its tool-bar button on a generated case: two teeth marked by
// clicks on the chart and on the jaw in the real 3D view, their cut previews
// built and drawn (a picture is kept for review), one click taken back with
// Ctrl+Z, "完成" (the crown-cut page follows, outlines those teeth from the
// references and cuts them), saved and opened again: the references and the
// two cut teeth are there.
#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "MainPageContext.h"
#include "CTeethCutDlg.h"
#include "CToothReferenceDlg.h"
#include "PageClicks.h"
#include "ViewResources.h"
#include "TeethCutFixtures.h"
#include "ToothChartLayout.h"
#include "ReferenceClicking.h"
#include "ZtOpenGLRender.h"
#include "ZtRenderStatus.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTriangles = 30000;

class ToothRefWorkstation : public ClickingWorkstation
{
protected:
    void TearDown() override
    {
        if (labelled.jaw) (void)labelled.jaw.release();  // the case model's
        ClickingWorkstation::TearDown();
    }

    // The generator's labels on the case's own upper jaw.
    void LabelUpperJaw()
    {
        const jawgen::Jaw& gen = teethcutfx::GeneratedJaw(true, kTriangles);
        ZtJaw* upper = Model().GetJaw(true);
        ASSERT_NE(upper, nullptr);
        ASSERT_EQ(upper->GetFaceCount(), gen.mesh.GetFaceCount());
        toothcut::MakeLabelledJaw(gen.mesh, gen.labels, true, labelled);
        labelled.jaw.reset(upper);
    }
    // A click of the 3D view on the screen point of a jaw vertex: the view
    // picks that vertex.
    void ClickOnJaw(const ZtPoint& p)
    {
        auto* page = dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage());
        ASSERT_NE(page, nullptr);
        const ZtVertex hovered = ClickingWorkstation::ClickOnJaw(page, p);
        ASSERT_TRUE(hovered.IsValid()) << "the view picks a vertex of the shown jaw";
        EXPECT_LT(hovered.GetPos().DistanceToPoint(p), 1.0);
    }
    // The side points of a tooth as a technician clicks them: its contact
    // points with the neighbours; on the screen, each the vertex the occlusal
    // view's ray through it meets first.
    std::vector<ZtPoint> SidePoints(int fdi)
    {
        std::vector<ZtPoint> out;
        const toothcut::ToothClicks clicks = toothcut::ClickPlanner(labelled).ContactClicks(fdi);
        for (const ZtPoint& p : clicks.points) {
            const int v = toothcut::PickVertex(*labelled.jaw, toothcut::ClickRay(p, clicks.view));
            if (v >= 0) out.push_back(labelled.jaw->GetPos(v));
        }
        return out;
    }
    void MarkTooth(CToothReferenceDlg* page, int fdi)
    {
        ToothReferencePage* rules = page->GetRules();
        ClickChart(page, fdi);
        ASSERT_EQ(rules->CurrentId(), fdi);
        const std::vector<ZtPoint> points = SidePoints(fdi);
        ASSERT_EQ(points.size(), 2u) << fdi;
        for (const ZtPoint& p : points) ClickOnJaw(p);
        const ZtToothRef* ref = Model().GetReferences().Get(fdi);
        ASSERT_NE(ref, nullptr) << fdi;
        EXPECT_TRUE(ref->HasToothSidePointFixed()) << fdi;
        // The view looks at the upper jaw from its root side: the directions
        // kept still run from the crown to the roots, as placed ones do.
        const ZtVector rootward = toothcut::OcclusalViewDirection(labelled);
        for (const auto& r : ref->GetToothSide()->RefVertices().Items()) EXPECT_GT(r.dir % rootward, 0.9) << fdi;
    }
    // Whether the vertex lies on the labelled crown of the tooth.
    bool OnCrown(int vertex, int fdi) const
    {
        std::vector<int> faces;
        labelled.jaw->GetAdjacentFaces(vertex, faces, false);
        return !faces.empty() && std::all_of(faces.begin(), faces.end(),
                                             [&](int f) { return labelled.labels[size_t(f)] == fdi; });
    }

    toothcut::LabelledJaw labelled;
};

}  // namespace

TEST_F(ToothRefWorkstation, TwoTeethMarkedByClicksArePreviewedOutlinedAndSaved)
{
    ChooseGeneratedCase(false, kTriangles);
    LabelUpperJaw();
    ASSERT_TRUE(Model().GetReferences().GetAll().empty());

    Click(ToolButton(1344));
    auto* page = dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    ToothReferencePage* rules = page->GetRules();
    ASSERT_NE(rules, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return rules->IsStarted(); }, 20000)) << "the start-up workers end";
    for (int i = 0; i < toothchart::kButtons; ++i) EXPECT_TRUE(page->GetChartButton(i)->isVisible()) << i;
    const int blueBefore = BluePixels(GrabDrawnScreen(dlg.get()));

    // 11 by two clicks; 21's first click taken back with Ctrl+Z, then 21 by two clicks.
    MarkTooth(page, 11);
    ClickChart(page, 21);
    ASSERT_EQ(rules->CurrentId(), 21);
    const std::vector<ZtPoint> side21 = SidePoints(21);
    ASSERT_EQ(side21.size(), 2u);
    const std::size_t records = page->GetUndoCount();
    ClickOnJaw(side21[0]);
    ASSERT_NE(Model().GetReferences().Get(21), nullptr);
    EXPECT_EQ(page->GetUndoCount(), records + 1);
    QTest::keyClick(dlg->GetGraphicDispDlg(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Model().GetReferences().Get(21), nullptr) << "undo takes the first click back";
    EXPECT_EQ(page->GetUndoCount(), records);
    MarkTooth(page, 21);

    // Both previews built on workers and drawn.
    ASSERT_TRUE(PumpUntil([&] { return rules->PendingBuilds() == 0; }, 20000));
    for (int fdi : {11, 21}) {
        ASSERT_EQ(rules->Set().Previews().count(fdi), 1u) << fdi;
        const ZtToothRef* ref = Model().GetReferences().Get(fdi);
        EXPECT_TRUE(ref->IsComplete()) << "the preview proposes the rest " << fdi;
        EXPECT_TRUE(OnCrown(ref->GetMidCurve()->GetMidVtxId(), fdi)) << "the cut grows from the mid vertex " << fdi;
    }
    dlg->RedrawNow();
    const QImage shot = GrabDrawnScreen(dlg.get());
    const fs::path dir = VARNELLO_ARTIFACT_DIR;
    fs::create_directories(dir);
    const fs::path picture = dir / "tooth_reference_page.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(picture.string())));
    EXPECT_GT(BluePixels(shot), blueBefore + 50) << "the previews are drawn; picture in " << picture.string();

    // "完成": the references stay and the crown-cut page follows.
    std::map<int, ZtToothRef> marked;
    for (int fdi : {11, 21}) marked.emplace(fdi, *Model().GetReferences().Get(fdi));
    CTeethCutDlg* cut = FinishToCrownCut(page);
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(Model().GetReferences().GetAll().size(), 2u);
    Click(cut->GetDlgItem(1348));  // "提取"
    ASSERT_EQ(cut->GetRules()->GetNewLines().size(), 2u);
    for (const TeethCutStuff* l : cut->GetRules()->GetNewLines()) EXPECT_TRUE(l->IsClosed());
    // "切分": both crowns cut from the click-made references, each close to its label.
    Click(cut->GetDlgItem(1020));
    ASSERT_EQ(cut->GetRules()->GetToothLines().size(), 2u);
    for (const TeethCutStuff* l : cut->GetRules()->GetToothLines()) {
        ASSERT_NE(l->GetTooth(), nullptr);
        const int fdi = l->GetTooth()->GetFDI();
        EXPECT_TRUE(fdi == 11 || fdi == 21) << fdi;
        EXPECT_GT(teethcutfx::ToothDice(labelled, fdi, l->GetFaceIds()), 0.8) << fdi;
    }
    Click(cut->GetDlgItem(IDOK));
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 5000));
    std::map<int, int> crowns;
    for (const ZtTooth* t : Model().GetTeeth()) crowns[t->GetFDI()] = t->GetFaceCount();
    ASSERT_EQ(crowns.size(), 2u);
    for (int fdi : {11, 21}) EXPECT_GT(crowns[fdi], 0) << fdi;

    // Saved, closed, opened again: the two references as they were.
    const fs::path file = phase / "m10001.ztm";
    chosen.push_back(file.string());
    ClickCaption(1171);
    ASSERT_TRUE(fs::exists(file));
    answers->Push(IDNO);
    Click(ZtCtrl::Find(dlg->GetGraphicDispDlg(), IDC_VIEW_CLOSE_CASE));
    ASSERT_FALSE(dlg->Cases().IsCaseOpen());
    (void)labelled.jaw.release();  // it went with the case
    chosen.push_back(file.string());
    ClickCaption(1021);
    ASSERT_TRUE(dlg->Cases().IsCaseOpen());
    const auto back = Model().GetReferences().GetAll();
    ASSERT_EQ(back.size(), 2u);
    for (const auto& [fdi, ref] : marked) {
        ASSERT_EQ(back.count(fdi), 1u) << fdi;
        EXPECT_EQ(back.at(fdi)->GetToothSide()->RefVertices().Size(), ref.GetToothSide()->RefVertices().Size());
        EXPECT_TRUE(back.at(fdi)->IsComplete()) << fdi;
    }
    std::map<int, int> reopened;
    for (const ZtTooth* t : Model().GetTeeth()) reopened[t->GetFDI()] = t->GetFaceCount();
    EXPECT_EQ(reopened, crowns) << "the cut teeth are saved with the case";
}

// The page says where to click: the hint under the chart names the current
// tooth and its side points at the contacts, counting the ones in; a click on
// the view that misses the jaw shows a tip and makes nothing.
TEST_F(ToothRefWorkstation, TheHintSaysWhereToClickAndAClickOffTheJawIsTold)
{
    ChooseGeneratedCase(false, kTriangles);
    LabelUpperJaw();
    Click(ToolButton(1344));
    auto* page = dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    ToothReferencePage* rules = page->GetRules();
    ASSERT_TRUE(PumpUntil([&] { return rules->IsStarted(); }, 20000));
    QLabel* hint = page->GetStepHintLabel();
    ASSERT_NE(hint, nullptr);
    ClickChart(page, 11);
    const auto says = [&](const std::string& tooth, int placed) {
        const std::string text = hint->text().toStdString();
        return hint->isVisible() && text.find("牙位 " + tooth) != std::string::npos &&
               text.find("接触点") != std::string::npos && text.find(std::to_string(placed) + "/2") != std::string::npos;
    };
    EXPECT_TRUE(says("11", 0)) << hint->text().toStdString();

    // A click in the view's corner, off the jaw.
    QWidget* view = dlg->GetGraphicDispDlg();
    const QPoint corner(view->width() - 40, view->height() - 40);
    ASSERT_FALSE(rules->ShownJawVertexUnder(corner).IsValid()) << "the corner shows no jaw";
    QTest::mouseMove(view, corner + QPoint(1, 0));
    QTest::mouseMove(view, corner);
    SendMouse(view, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(dlg->Notices().IsTipShown());
    EXPECT_EQ(dlg->Notices().GetTipText().toStdString(), rules->MissedClickText());
    EXPECT_NE(rules->MissedClickText().find("牙位 11 的第 1 个牙侧点"), std::string::npos);
    EXPECT_NE(hint->text().toStdString().find(rules->MissedClickText()), std::string::npos) << "said in the page too";
    EXPECT_EQ(Model().GetReferences().Get(11), nullptr) << "a miss makes nothing";
    EXPECT_TRUE(says("11", 0));

    const std::vector<ZtPoint> points = SidePoints(11);
    ASSERT_EQ(points.size(), 2u);
    ClickOnJaw(points[0]);
    EXPECT_TRUE(says("11", 1)) << hint->text().toStdString();
    ClickOnJaw(points[1]);
    ASSERT_TRUE(Model().GetReferences().Get(11)->HasToothSidePointFixed());
    EXPECT_EQ(hint->text().toStdString().find("牙位 11"), std::string::npos) << "the next tooth's turn";
    EXPECT_TRUE(says(std::to_string(rules->CurrentId()), 0)) << hint->text().toStdString();
    ASSERT_TRUE(PumpUntil([&] { return rules->PendingBuilds() == 0; }, 20000));
    Screenshot("tooth_reference_hint.png");

    // A question about a place behind the crown the view shows (its mark is
    // drawn over the scan) keeps its box clear of it all the same.
    MainPageContext& context = dlg->PageContext();
    const QPoint front = context.MapModelPointToScreen(points[0], nullptr);
    const ZtPoint behind = points[0] + context.GetCursorRay(front).Direction().Normalized() * 6.0;
    bool visible = true;
    const QPoint at = context.MapModelPointToScreen(behind, &visible);
    ASSERT_FALSE(visible) << "a surface lies in front of it";
    answers->Clear();
    answers->Push(IDNO);
    context.AskYesNoAbout("牙位 11 是否缺失？", {behind});
    ASSERT_EQ(answers->GetShown().size(), 1u);
    EXPECT_EQ(answers->GetShown().front().keepClear, std::vector<QPoint>{view->mapToGlobal(at)});
}
