// The skull matching page: its rules (anchor teeth, pushing a cut row out,
// the match transform, the rows the clicks fill in turn) and the page in the
// main window on the offscreen platform: the jaws shown moved come back
// exactly, a cut that does not separate keeps the skull, a simplification
// says whether it worked, Apply moves the skull instead of the jaws.
#include <cmath>
#include <fstream>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include "../mainwindow/MainWindowFixture.h"
#include "CSkullGeneratePage.h"
#include "SkullMatchRules.h"
#include "ToolPageTable.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtTransformMatrix.h"

namespace fs = std::filesystem;
using namespace skullmatch;
using namespace casefx;

TEST(SkullMatchRules, AnchorTeethFallBackToTheToothBefore)
{
    const auto with = [](std::set<int> refs) {
        return ChooseAnchorTeeth([refs](int fdi) { return refs.count(fdi) > 0; });
    };
    EXPECT_EQ(with({16, 26, 32}), (std::array<int, 3>{16, 26, 32}));
    EXPECT_EQ(with({15, 26, 31}), (std::array<int, 3>{15, 26, 31}));
    EXPECT_EQ(with({}), (std::array<int, 3>{15, 25, 31}));
}

TEST(SkullMatchRules, PushOutMovesARowTenMillimetresFromItsCentre)
{
    const ZtPoint c(3, -4, 7);
    std::vector<ZtPoint> row;
    for (int i = 0; i < 6; ++i)
        row.push_back(c + ZtVector(5 * std::cos(i * M_PI / 3), 5 * std::sin(i * M_PI / 3), 0));
    PushOut(row);
    for (const ZtPoint& p : row) EXPECT_NEAR(p.DistanceToPoint(c), 15.0, 1e-9);
    std::vector<ZtPoint> single{{1, 2, 3}};
    PushOut(single);
    EXPECT_EQ(single[0], ZtPoint(1, 2, 3)) << "a point at its own centre stays";
}

TEST(SkullMatchRules, ClicksFillTheRowsInTurnRowOneFirst)
{
    CutRows rows;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows.Add(ZtPoint(i, 0, 0)), i % 2 == 0 ? 1 : 2);
    EXPECT_EQ(rows.Row1().size(), 3u);
    EXPECT_EQ(rows.Row2().size(), 2u);
    rows.Clear();
    EXPECT_TRUE(rows.Row1().empty());
    EXPECT_EQ(rows.Add(ZtPoint()), 2) << "the turn is kept when the rows are cleared";
}

TEST(SkullMatchRules, MatchingPointsOntoThemselvesIsTheIdentity)
{
    const std::array<ZtPoint, 3> pts = {ZtPoint(1, 2, 3), ZtPoint(30, 2, 5), ZtPoint(12, 25, 4)};
    const auto same = MatchTransform(pts, pts);
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->IsIdentity(1e-9));
    // A moved triangle: the transform carries the jaw points onto the skull points.
    ZtMatrix move = ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0, 1), 0.4);
    move.SetTranslation(ZtVector(5, -3, 2));
    const std::array<ZtPoint, 3> moved = {move * pts[0], move * pts[1], move * pts[2]};
    const auto t = MatchTransform(pts, moved);
    ASSERT_TRUE(t);
    for (int i = 0; i < 3; ++i) EXPECT_LT((*t * pts[size_t(i)]).DistanceToPoint(moved[size_t(i)]), 1e-9);
    EXPECT_FALSE(MatchTransform({ZtPoint(0, 0, 0), ZtPoint(1, 0, 0), ZtPoint(2, 0, 0)}, pts)) << "points on a line";
    // A turn made about a point keeps that point.
    const ZtPoint o(4, 5, 6);
    EXPECT_LT((TurnAbout(ZtMatrix::s_GetRotationMatrix(ZtVector(1, 1, 0).Normalized(), 1.1), o) * o).DistanceToPoint(o), 1e-12);
    EXPECT_TRUE(WorkFolder().string().find(std::to_string(::getpid())) != std::string::npos) << "one folder per process";
}

namespace {

class SkullPageTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        upper = AddJaw(Model(), true);
        lower = AddJaw(Model(), false);
        AddDentition(Model(), upper);
        AddTooth(Model(), upper, 11);
        // References with two FACC vertices for 16, 25 (no 26) and 32.
        for (const auto& [fdi, jaw] : std::vector<std::pair<int, ZtJaw*>>{{16, upper}, {25, upper}, {32, lower}})
        {
            auto ref = std::make_unique<ZtToothRef>(ZtFDI(fdi), jaw);
            ref->GetFacc()->AddRefVtx(jaw->GetVertex(2), ZtVector(0, 0, 1));
            ref->GetFacc()->AddRefVtx(jaw->GetVertex(fdi % 20), ZtVector(0, 0, 1));
            Model().GetReferences().Add(std::move(ref));
        }
        upperBefore = upper->GetPositions();
        lowerBefore = lower->GetPositions();
    }
    CSkullGeneratePage* Open()
    {
        Send(WM_OPEN_TOOL_PAGE, TOOL_SKULL);
        return dynamic_cast<CSkullGeneratePage*>(dlg->GetCurrentPage());
    }
    // A skull left in the working folder, as the imaging program does.
    void LeaveSkull()
    {
        ZtMesh skull = fixtures::Cylinder(30, 60, 24, 12, true);
        ASSERT_TRUE(skull.SaveAsStlFile(WorkFolder() / kSkullFile));
    }

    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
    std::vector<ZtPoint> upperBefore, lowerBefore;
};

}  // namespace

TEST_F(SkullPageTest, OpensWithItsAnchorsAndLoadsTheSkull)
{
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAnchorTeeth(), (std::array<int, 3>{16, 25, 32}));
    EXPECT_EQ(page->GetJawMarker(0)->GetPos(), upper->GetPos(16));
    EXPECT_EQ(page->GetJawMarker(2)->GetPos(), lower->GetPos(12));
    EXPECT_FALSE(page->GetDlgItem(CSkullGeneratePage::ID_MATCH)->isEnabled()) << "no skull yet";
    EXPECT_FALSE(Model().GetTooth(11)->IsVisible()) << "the jaws' teeth are hidden";

    LeaveSkull();
    QTest::mouseClick(page->GetDlgItem(CSkullGeneratePage::ID_LOAD), Qt::LeftButton);
    ASSERT_NE(Model().GetSkull(), nullptr);
    EXPECT_EQ(page->GetSkull(), Model().GetSkull());
    EXPECT_TRUE(page->GetDlgItem(CSkullGeneratePage::ID_MATCH)->isEnabled());
    EXPECT_TRUE(Model().GetSkull()->GetFrame().IsValid()) << "placed by its principal axes";
    EXPECT_TRUE(page->GetGizmo()->IsVisible());
}

TEST_F(SkullPageTest, JawsShownMovedComeBackExactlyOnApplyAndTheSkullMovesInstead)
{
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    LeaveSkull();
    page->LoadSkullModel();
    ZtSkull* skull = Model().GetSkull();
    ASSERT_NE(skull, nullptr);
    const ZtPoint skullPoint = skull->GetPos(5);
    // The skull points picked where the jaw markers are, then moved: the match moves the jaws.
    ZtMatrix shift;
    shift.SetTranslation(ZtVector(4, 0, -2));
    for (int i = 0; i < 3; ++i) page->PickSkullFeature(i, shift * page->GetJawMarker(i)->GetPos());
    QTest::mouseClick(page->GetDlgItem(CSkullGeneratePage::ID_MATCH), Qt::LeftButton);
    EXPECT_LT(page->GetJawTransform().GetTranslation().Magnitude() - std::hypot(4.0, 2.0), 1e-9);
    EXPECT_LT(upper->GetPos(0).DistanceToPoint(shift * upperBefore[0]), 1e-9) << "the jaws are shown moved";
    EXPECT_FALSE(AutoSaveMgr::GetInstance().IsEnabled()) << "no autosave of jaws out of place";

    QTest::mouseClick(page->GetDlgItem(IDOK), Qt::LeftButton);
    EXPECT_EQ(dlg->GetCurrentPage(), nullptr);
    EXPECT_EQ(upper->GetPositions(), upperBefore) << "the scans keep their coordinates";
    EXPECT_EQ(lower->GetPositions(), lowerBefore);
    EXPECT_LT(skull->GetPos(5).DistanceToPoint(ZtPoint(skullPoint.x - 4, skullPoint.y, skullPoint.z + 2)), 1e-9);
    EXPECT_FALSE(skull->IsVisible());
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsEnabled());
}

TEST_F(SkullPageTest, LeavingThePageAnyWayPutsTheJawsBack)
{
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    LeaveSkull();
    page->LoadSkullModel();
    for (int i = 0; i < 3; ++i) page->PickSkullFeature(i, page->GetJawMarker(i)->GetPos() + ZtVector(0, 3, 0));
    ASSERT_TRUE(page->MatchSkullToJaws());
    ASSERT_NE(upper->GetPositions(), upperBefore);
    // The collision tool replaces the open page.
    Send(WM_OPEN_TOOL_PAGE, TOOL_COLLISION);
    EXPECT_EQ(upper->GetPositions(), upperBefore);
    EXPECT_EQ(lower->GetPositions(), lowerBefore);
    EXPECT_EQ(ZtTransformMatrix::Get(upper), nullptr);
}

TEST_F(SkullPageTest, AFailedCutKeepsTheSkullAndSaysSo)
{
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    LeaveSkull();
    page->LoadSkullModel();
    ZtSkull* skull = Model().GetSkull();
    const int faces = skull->GetFaceCount();
    ASSERT_TRUE(page->IsUndoEmpty()) << "the load is no step of the user's undo";
    page->CheckDlgButton(CSkullGeneratePage::ID_VOLUME_CUT, BST_CHECKED);
    // Five clicks without a view: the points fall at one place.
    for (int i = 0; i < 5; ++i) page->LButtonDownCallback(MK_LBUTTON, QPoint(10 * i, 10));
    EXPECT_EQ(page->GetCutRows().Row1().size(), 3u);
    EXPECT_EQ(page->GetCutRows().Row2().size(), 2u);
    EXPECT_EQ(page->GetCutMarkers().size(), 5u);
    answers->Clear();
    answers->Push(IDCANCEL);
    EXPECT_FALSE(page->CutSkull());
    EXPECT_EQ(skull->GetFaceCount(), faces) << "cancelled";
    answers->Push(IDOK);
    EXPECT_FALSE(page->CutSkull());
    EXPECT_EQ(skull->GetFaceCount(), faces) << "a strip of zero length cuts nothing";
    EXPECT_EQ(answers->Texts().back(), "切割点未能把模型分成两部分，模型未改变");
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() / kCutPartFile));
    page->ClearCutPoints();
    EXPECT_TRUE(page->GetCutMarkers().empty());
    EXPECT_TRUE(page->GetCutRows().Row1().empty());

    // Simplification keeps about 70 % and says so.
    answers->Clear();
    const int vertices = skull->GetVertexCount();
    EXPECT_TRUE(page->SimplifySkull());
    EXPECT_NEAR(double(skull->GetVertexCount()) / vertices, 0.7, 0.1);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"模型简化30%"});
    // No step of the user's undo either: Ctrl+Z leaves the thinned skull.
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_GT(page->GetSealedUndoCount(), 0u) << "kept for the cancel";
    page->UndoCallback();
    EXPECT_LT(skull->GetVertexCount(), vertices);
    // The cancel takes the thinning and the load back: the case had no skull.
    ASSERT_TRUE(page->Cancel());
    EXPECT_EQ(Model().GetSkull(), nullptr);
    EXPECT_EQ(page->GetSkull(), nullptr);
}

TEST_F(SkullPageTest, MatchingWantsThreePickedPointsAndTheAnchorsReferencePoints)
{
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    LeaveSkull();
    page->LoadSkullModel();
    // Two of three skull points picked: nothing moves, the technician is told.
    page->PickSkullFeature(0, page->GetJawMarker(0)->GetPos() + ZtVector(1, 0, 0));
    page->PickSkullFeature(1, page->GetJawMarker(1)->GetPos() + ZtVector(1, 0, 0));
    answers->Clear();
    EXPECT_FALSE(page->MatchSkullToJaws());
    EXPECT_TRUE(page->GetJawTransform().IsIdentity());
    EXPECT_EQ(answers->Texts(),
              std::vector<std::string>{"请先在颅骨上选取特征点3：按下特征点按钮，再点击颅骨上对应的位置。"});
    EXPECT_EQ(upper->GetPositions(), upperBefore);
    // Three picks of one point (every feature box checked for one click): no
    // turn can be read from them; "匹配" says so and moves nothing.
    const ZtPoint at = page->GetJawMarker(2)->GetPos() + ZtVector(1, 0, 0);
    for (int i = 0; i < 3; ++i) page->PickSkullFeature(i, at);
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CSkullGeneratePage::ID_MATCH), Qt::LeftButton);
    EXPECT_TRUE(page->GetJawTransform().IsIdentity());
    ASSERT_EQ(answers->Texts().size(), 1u);
    EXPECT_EQ(answers->Texts()[0].rfind("特征点1、特征点2、特征点3是同一个点，无法匹配", 0), 0u) << answers->Texts()[0];
    // Three points on a line: said so.
    for (int i = 0; i < 3; ++i) page->PickSkullFeature(i, at + ZtVector(2.0 * i, 0, 0));
    answers->Clear();
    EXPECT_FALSE(page->MatchSkullToJaws());
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"特征点1、特征点2、特征点3在一条直线上，无法匹配，请重新选取特征点。"});
    EXPECT_EQ(upper->GetPositions(), upperBefore);
    page->PickSkullFeature(0, page->GetJawMarker(0)->GetPos() + ZtVector(1, 0, 0));
    page->PickSkullFeature(1, page->GetJawMarker(1)->GetPos() + ZtVector(1, 0, 0));
    page->PickSkullFeature(2, page->GetJawMarker(2)->GetPos() + ZtVector(1, 0, 0));
    EXPECT_TRUE(page->MatchSkullToJaws());
    EXPECT_LT((page->GetJawTransform().GetTranslation() - ZtVector(1, 0, 0)).Magnitude(), 1e-9);
}

TEST_F(SkullPageTest, AnAnchorToothWithoutItsReferencePointRefusesTheMatch)
{
    // Tooth 32 (and 31) without a reference: the third anchor has no point.
    Model().GetReferences().Clear();
    for (int fdi : {16, 26})
    {
        auto ref = std::make_unique<ZtToothRef>(ZtFDI(fdi), upper);
        ref->GetFacc()->AddRefVtx(upper->GetVertex(2), ZtVector(0, 0, 1));
        ref->GetFacc()->AddRefVtx(upper->GetVertex(fdi % 20), ZtVector(0, 0, 1));
        Model().GetReferences().Add(std::move(ref));
    }
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAnchorTeeth(), (std::array<int, 3>{16, 26, 31}));
    LeaveSkull();
    page->LoadSkullModel();
    for (int i = 0; i < 3; ++i) page->PickSkullFeature(i, ZtPoint(i, 2 * i * i, 1));
    answers->Clear();
    EXPECT_FALSE(page->MatchSkullToJaws());
    EXPECT_EQ(answers->Texts(),
              std::vector<std::string>{"牙位31没有参考点，无法匹配：请先在牙齿基准页为该牙创建基准（FACC曲线）。"});
    ASSERT_EQ(answers->GetShown().size(), 1u);
    EXPECT_EQ(answers->GetShown()[0].kind, ZtMsgBoxKind::Info) << "a hint, not an error";
    EXPECT_TRUE(page->GetJawTransform().IsIdentity());
}

// A new user presses "特征点1", clicks the skull, presses "特征点2" (the first
// button still down), clicks elsewhere, and so on: every button down takes
// each click, so the three far-apart clicks end as one point. The page says
// so at the second click, and "匹配" says which features are one point and
// how to pick them, in an information box; picked one button at a time, the
// match takes.
TEST_F(SkullPageTest, FeaturesPickedWithEarlierButtonsStillDownAreOnePointAndThePageSaysHowToPick)
{
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    LeaveSkull();
    page->LoadSkullModel();
    const int buttons[3] = {CSkullGeneratePage::ID_FEATURE1, CSkullGeneratePage::ID_FEATURE2,
                            CSkullGeneratePage::ID_FEATURE3};
    for (int i = 0; i < 3; ++i) {
        page->CheckDlgButton(buttons[i], BST_CHECKED);
        page->LButtonDownCallback(MK_LBUTTON, QPoint(100 + 200 * i, 100 + 50 * i));
        page->LButtonUpCallback(0, QPoint(100 + 200 * i, 100 + 50 * i));
        if (i > 0) {
            EXPECT_TRUE(dlg->Notices().IsTipShown());
            EXPECT_TRUE(dlg->Notices().GetTipText().startsWith(i == 1 ? QStringLiteral("特征点1、特征点2的按钮都已按下")
                                                                      : QStringLiteral("特征点1、特征点2、特征点3的按钮都已按下")))
                << dlg->Notices().GetTipText().toStdString();
        }
    }
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CSkullGeneratePage::ID_MATCH), Qt::LeftButton);
    EXPECT_TRUE(page->GetJawTransform().IsIdentity());
    ASSERT_EQ(answers->GetShown().size(), 1u);
    EXPECT_EQ(answers->GetShown()[0].kind, ZtMsgBoxKind::Info);
    EXPECT_EQ(answers->Texts()[0],
              "特征点1、特征点2、特征点3是同一个点，无法匹配：点击颅骨时，每个按下的特征点按钮都取这一点。"
              "请只按下一个特征点按钮再点击颅骨，三个特征点各取一点。");

    // One button at a time: each feature takes its own point.
    for (int i = 0; i < 3; ++i) page->CheckDlgButton(buttons[i], BST_UNCHECKED);
    for (int i = 0; i < 3; ++i) {
        page->CheckDlgButton(buttons[i], BST_CHECKED);
        page->PickSkullFeature(i, page->GetJawMarker(i)->GetPos() + ZtVector(0, 2, 0));
        page->CheckDlgButton(buttons[i], BST_UNCHECKED);
    }
    answers->Clear();
    EXPECT_TRUE(page->MatchSkullToJaws());
    EXPECT_TRUE(answers->Texts().empty());
}

// The page's working folder goes when the program closes, and so do those
// of runs that were killed; a folder of a program still running stays.
TEST_F(SkullPageTest, TheWorkingFolderGoesWhenTheProgramCloses)
{
    CSkullGeneratePage* page = Open();
    ASSERT_NE(page, nullptr);
    LeaveSkull();
    const fs::path own = WorkFolder();
    ASSERT_TRUE(fs::exists(own / kSkullFile));
    // A run that was killed (its process has ended) and one still running (process 1).
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const fs::path killed = own.parent_path() / ("varnello-skull-" + std::to_string(gone));
    const fs::path running = own.parent_path() / "varnello-skull-1";
    const bool runningWasThere = fs::exists(running);
    for (const fs::path& f : {killed, running}) {
        fs::create_directories(f);
        std::ofstream(f / kSkullFile) << "solid";
    }
    dlg->DestroyWindow();  // the program closes
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(running / kSkullFile));
    if (!runningWasThere) fs::remove_all(running);
}
