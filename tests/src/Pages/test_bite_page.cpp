// The bite page in the main window: a generated pair of jaws in occlusion
// with their teeth, the lower jaw moved away from its place; the page's bite
// button applies the best place the solver finds and says it is a proposal,
// a second press the runner-up; a bite that is there is kept and said so; the
// first bite's two records undo together, the contact map reports an area,
// a typed step on the gizmo moves the lower jaw with its teeth and undoes;
// the baselines come from the incisors' mid curves and the upper landmarks,
// once, move with the upper jaw and stand upright on the screen; condition
// mode bites on the picked lower teeth, a correction of 80 mm or more is no
// bite, and a gizmo press that moves nothing leaves no record.
#include <cmath>
#include <future>

#include <QLabel>
#include <QTest>

#include "BiteFixtures.h"
#include "ZtIntercuspBite.h"
#include "ZtWait.h"
#include "ZtAuxFrame.h"
#include "ZtAuxObjects.h"
#include "ZtViewManager.h"

namespace {
// The page's refusal, before the condition that failed.
constexpr const char* kRefused = "没有发生咬合，若未达到期望值，请先在视图中调整牙颌后，再做咬合！";
// What the page says of a place the search found, of the runner-up, and of a
// bite that was there.
constexpr const char* kProposed = "已把下牙颌放到搜索找到的最佳位置。这只是建议的位置，请对照咬合图和口内照片检查";
constexpr const char* kRunnerUp = "已把下牙颌放到次佳位置";
constexpr const char* kKept = "已咬合：";

bool StartsWith(const std::string& text, const char* with) { return text.rfind(with, 0) == 0; }

// The one message of the last bite.
std::string OneMessage(const ZtScriptedAnswerer& answers)
{
    return answers.Texts().size() == 1 ? answers.Texts().front() : "(" + std::to_string(answers.Texts().size()) + " messages)";
}
}  // namespace

TEST_F(BitePageTest, TheFirstBiteAppliesAProposalAndUndoesBothRecords)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    const double before = LowerError();
    const std::vector<ZtPoint> upperBefore = upper->GetPositions(), lowerBefore = lower->GetPositions();
    const ZtFrame upperFrame = upper->GetFrame(), lowerFrame = lower->GetFrame();
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    // Said to be a proposal, with the runner-up and what the next press does.
    const std::string said = OneMessage(*answers);
    EXPECT_TRUE(StartsWith(said, kProposed)) << said;
    EXPECT_NE(said.find("次佳位置："), std::string::npos) << said;
    EXPECT_NE(said.find("不移动牙颌再按一次“咬合”，改用次佳位置。"), std::string::npos) << said;
    EXPECT_FALSE(page->GetLastBite().certain);
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_EQ(page->GetUndoCount(), 2u) << "the first bite moves both jaws";
    EXPECT_GT(before, 1.0);
    // The upper frame is the world's now.
    EXPECT_LT(upper->GetFrame().GetOrigin().DistanceToPoint({0, 0, 0}), 1e-9);
    EXPECT_NEAR(upper->GetFrame().DirX().x, 1.0, 1e-9);
    // The lower teeth went with the lower jaw.
    ZtTooth* t36 = nullptr;
    for (ZtTooth* t : Model().GetTeeth())
        if (t->GetFDI() == 36) t36 = t;
    ASSERT_TRUE(t36);
    EXPECT_LT(t36->GetBBox().Center().DistanceToPoint(lower->GetBBox().Center()), 40.0);
    EXPECT_EQ(page->GetBiteCache().GetBuildCount(), 2) << "made once, when the page opened; the bite reuses them";

    // The contact map: area and overlays.
    QWidget* map = page->GetDlgItem(CTeethBiteDlg::ID_CONTACT_MAP);
    QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(6, map->height() / 2));  // on the box
    ASSERT_TRUE(page->WaitForContactMap(30000)) << "measured on a worker";
    ASSERT_TRUE(page->GetContactOverlay(0));
    ASSERT_TRUE(page->GetContactOverlay(1));
    EXPECT_FALSE(page->GetContactOverlay(1)->GetFaces().empty());
    EXPECT_TRUE(page->GetAreaText().startsWith(QStringLiteral("对咬合面积为：")));
    EXPECT_GT(page->GetAreaText().mid(7).chopped(4).toDouble(), 1.0) << page->GetAreaText().toStdString();

    // Undo right after the first bite: both jaws back, the counter 0, the map gone.
    page->Undo();
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_FALSE(page->GetContactOverlay(0));
    // Exactly: the records gave back copies, nothing was turned back by round-off.
    EXPECT_EQ(lower->GetPositions(), lowerBefore);
    EXPECT_EQ(upper->GetPositions(), upperBefore);
    EXPECT_TRUE(upper->GetFrame() == upperFrame);
    EXPECT_TRUE(lower->GetFrame() == lowerFrame);
}

// The bite is solved behind the wait dialog: its "取消" moves nothing,
// counts no bite and says nothing.
TEST_F(BitePageTest, ACancelledBiteMovesNothing)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    const std::vector<ZtPoint> upperBefore = upper->GetPositions(), lowerBefore = lower->GetPositions();
    answers->Clear();
    {
        CancelEveryWait cancel;
        QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
        EXPECT_GE(cancel.dialogs, 1) << "the bite showed the wait dialog";
    }
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(upper->GetPositions(), upperBefore);
    EXPECT_EQ(lower->GetPositions(), lowerBefore);
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_EQ(page->GetActionCounter(), 1) << "the next press bites";
}

// The search structures are made in the background when the page opens: the
// page answers at once (no wait dialog), and a bite asked for before they are
// ready waits for them behind the wait dialog, whose cancel moves nothing.
TEST_F(BitePageTest, ThePageOpensAtOnceAndTheFirstBiteWaitsForItsStructures)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Released whatever happens below, so that the page can close.
    struct Release
    {
        std::promise<void>& p;
        bool done = false;
        void operator()()
        {
            if (!done) p.set_value();
            done = true;
        }
        ~Release() { (*this)(); }
    } releaseAtEnd{release};
    ZtBiteCache::SetBackgroundHookForTest([released] { released.wait(); });
    int dialogs = 0;
    ToolPageSetWaitDelayForTest(std::chrono::milliseconds(0));
    ToolPageSetWaitHookForTest([&](ZtWait&) { ++dialogs; });
    CTeethBiteDlg* page = OpenPage();
    ToolPageSetWaitHookForTest(nullptr);
    ToolPageSetWaitDelayForTest(std::chrono::milliseconds(300));
    ZtBiteCache::SetBackgroundHookForTest({});
    ASSERT_TRUE(page);
    EXPECT_EQ(dialogs, 0) << "opening waits for nothing";
    EXPECT_FALSE(page->GetBiteCache().IsReady());
    // The page answers meanwhile: a jaw picked gets the gizmo.
    page->DoSelect(lower);
    EXPECT_TRUE(page->GetGizmo()->IsVisible());
    const std::vector<ZtPoint> lowerBefore = lower->GetPositions();
    answers->Clear();
    {
        CancelEveryWait cancel;
        QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
        EXPECT_GE(cancel.dialogs, 1) << "the bite waited behind the wait dialog";
    }
    EXPECT_TRUE(answers->Texts().empty()) << answers->Texts().front();
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_EQ(lower->GetPositions(), lowerBefore);
    EXPECT_FALSE(page->GetBiteCache().IsReady()) << "still held";
    releaseAtEnd();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_TRUE(StartsWith(OneMessage(*answers), kProposed)) << OneMessage(*answers);
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_EQ(page->GetBiteCache().GetBuildCount(), 2);
}

// A frame never set stays unset when its jaw is dragged: the first bite then
// gives it the solver's frame and lands right (a dragged frame that counted
// as set laid the jaw onto the world a quarter turn off).
TEST_F(BitePageTest, ADraggedJawWithoutAFrameStillBitesRight)
{
    upper->GetFrame().Invalidate();
    lower->GetFrame().Invalidate();
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    page->DoSelect(lower);
    ASSERT_NO_FATAL_FAILURE(DragGizmo(page, page->GetGizmo(), QPoint(20, 12)));
    ASSERT_EQ(page->GetActionCounter(), 1);
    EXPECT_FALSE(lower->GetFrame().IsValid()) << "moved, not set";
    // Undone: the first bite is the next one.
    page->Undo();
    ASSERT_EQ(page->GetActionCounter(), 0);
    EXPECT_FALSE(lower->GetFrame().IsValid());
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_TRUE(StartsWith(OneMessage(*answers), kProposed)) << OneMessage(*answers);
    EXPECT_EQ(page->GetActionCounter(), 1);
    // A frame laid onto the world a quarter turn off leaves the lower jaw
    // tens of millimetres from its place; the solver's frame does not.
    EXPECT_LE(LowerError(), 6.0);
    EXPECT_TRUE(lower->GetFrame().IsValid()) << "the first bite sets the frames";
}

TEST_F(BitePageTest, ATypedStepMovesThePickedJawWithItsTeethAndUndoes)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    page->DoSelect(lower);
    ASSERT_EQ(page->GetSelectedJaw(), lower);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    ZtTooth* t46 = nullptr;
    for (ZtTooth* t : Model().GetTeeth())
        if (t->GetFDI() == 46) t46 = t;
    ASSERT_TRUE(t46);
    const ZtPoint jawAt = lower->GetPos(0), toothAt = t46->GetPos(0);
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    page->UseDlgData(1.5);
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_NEAR(lower->GetPos(0).DistanceToPoint(jawAt), 1.5, 1e-6);
    EXPECT_NEAR(t46->GetPos(0).DistanceToPoint(toothAt), 1.5, 1e-6);
    page->UseDlgData(0.0);
    EXPECT_EQ(page->GetUndoCount(), 1u) << "a zero step leaves no record";
    page->Undo();
    EXPECT_LT(lower->GetPos(0).DistanceToPoint(jawAt), 1e-9);
    EXPECT_LT(t46->GetPos(0).DistanceToPoint(toothAt), 1e-9);
    EXPECT_EQ(page->GetActionCounter(), 0);
}

TEST(BitePageMatrices, EqualWithinOneHundredMillionth)
{
    ZtMatrix a, b;
    b[0][3] = 0.9e-8;
    EXPECT_TRUE(MatricesEqual(a, b));
    b[2][1] = 1.1e-8;
    EXPECT_TRUE(MatricesDiffer(a, b));
}

namespace {

// Upper references for the baselines: mid curves of 11 and 21 facing each
// other at (0, -29, 0), and type-2 (and for 16 also type-3) feature points
// at jaw vertices of 13 to 16, 23 and 25.
struct BaselineRefs
{
    std::vector<int> absent;   // references not made
    std::vector<int> missing;  // references of missing teeth (kind 4)
};
const ZtPoint k11[2] = {{-4, -28, 0}, {-0.2, -29, 0}};
const ZtPoint k21[2] = {{0.2, -29, 0}, {4, -28, 0}};
// FDI -> (vertex, type) of its feature points.
const std::map<int, std::vector<std::pair<int, int>>> kFeatures = {
    {13, {{130, 2}, {131, 1}}}, {14, {{140, 2}}},           {15, {{150, 2}, {151, 3}}},
    {16, {{160, 3}, {161, 2}, {162, 3}}},                   {23, {{230, 2}}}, {25, {{250, 2}}}};

}  // namespace

TEST_F(BitePageTest, BaselinePointsComeFromTheIncisorsAndTheUpperLandmarks)
{
    const ZtPoint mid(0, -29, 0);
    auto at = [&](int v) { return upper->GetPos(v); };
    struct Case
    {
        const char* name;
        BaselineRefs refs;
        std::vector<ZtPoint> expected;
    };
    const std::vector<Case> cases = {
        {"all", {}, {mid, at(150), at(130), at(230), at(250)}},
        // One incisor: the end of its curve the upper frame's Y picks (Y is +x here).
        {"11 missing", {{}, {11}}, {k21[0], at(150), at(130), at(230), at(250)}},
        {"21 absent", {{21}, {}}, {k11[1], at(150), at(130), at(230), at(250)}},
        {"no incisors", {{11, 21}, {}}, {at(150), at(130), at(230), at(250)}},
        // A missing second premolar: the first molar's type-3 points.
        {"15 missing", {{}, {15}}, {mid, at(160), at(162), at(130), at(230), at(250)}},
        // An absent canine: the first premolar's type-2 points.
        {"13 absent", {{13}, {}}, {mid, at(150), at(140), at(230), at(250)}},
        {"nothing", {{11, 21, 13, 14, 15, 16, 23, 25}, {}}, {}},
    };
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model().GetReferences().Clear();
        auto has = [](const std::vector<int>& list, int fdi) { return std::find(list.begin(), list.end(), fdi) != list.end(); };
        for (int fdi : {11, 21, 13, 14, 15, 16, 23, 25}) {
            if (has(c.refs.absent, fdi)) continue;
            const int kind = has(c.refs.missing, fdi) ? 4 : 1;
            std::vector<ZtPoint> curve;
            if (fdi == 11) curve = {k11[0], k11[1]};
            if (fdi == 21) curve = {k21[0], k21[1]};
            AddReference(fdi, kind, curve, kFeatures.count(fdi) ? kFeatures.at(fdi) : std::vector<std::pair<int, int>>{});
        }
        std::vector<ZtPoint> points;
        page->ComputeBaselinePoints(points);
        ASSERT_EQ(points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i) EXPECT_LT(points[i].DistanceToPoint(c.expected[i]), 1e-9) << i;
    }
}

TEST_F(BitePageTest, BaselinesAreMadeOnceFollowTheUpperJawAndStandUprightOnTheScreen)
{
    AddReference(11, 1, {k11[0], k11[1]});
    AddReference(21, 1, {k21[0], k21[1]});
    for (int fdi : {13, 15, 23, 25}) AddReference(fdi, 1, {}, kFeatures.at(fdi));
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    QWidget* box = page->GetDlgItem(CTeethBiteDlg::ID_BASELINES);
    auto click = [&] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); };
    click();
    ASSERT_EQ(page->GetBaselinePoints().size(), 5u);
    ASSERT_EQ(page->GetBaselineLines().size(), 5u);
    ASSERT_EQ(page->GetBaselineMarkers().size(), 5u);
    for (ZtAuxLine* l : page->GetBaselineLines()) EXPECT_TRUE(l->IsVisible());

    // Upright on the screen through their points, a quarter of the upper
    // jaw's box diagonal each way, however the view turns.
    ZtViewManager& vm = ZtViewManager::GetInstance();
    for (const ZtVector& dir : {ZtVector(0, 0, -1), ZtVector(1, -1, -1), ZtVector(-1, 0.3, -0.2)}) {
        ZtVector d = dir;
        d.Normalize();
        vm.ViewLookAt(vm.GetActiveView(), upper->GetBBox().Center(), d, ZtVector(0, 1, 0) * d + ZtVector(0.1, 0, 0));
        page->Draw();
        const double h = upper->GetBBox().Diagonal() / 4;
        for (size_t i = 0; i < 5; ++i) {
            const ZtAuxLine* l = page->GetBaselineLines()[i];
            const ZtPoint& p = page->GetBaselinePoints()[i];
            const QPointF a = vm.GetActiveView()->ModelToScreen(l->GetStart());
            const QPointF b = vm.GetActiveView()->ModelToScreen(l->GetEnd());
            EXPECT_LT(std::fabs(a.x() - b.x()), 1e-6) << i;
            EXPECT_GT(b.y() - a.y(), 1.0) << "drawn downwards from the start";
            EXPECT_NEAR(l->GetStart().DistanceToPoint(p), h, 1e-6);
            EXPECT_NEAR(l->GetEnd().DistanceToPoint(p), h, 1e-6);
            EXPECT_LT(page->GetBaselineMarkers()[i]->GetPos().DistanceToPoint(p), 1e-12);
        }
    }
    Fit();

    // Hidden, a reference gone, shown again: the same points, not made anew.
    click();
    for (ZtAuxLine* l : page->GetBaselineLines()) EXPECT_FALSE(l->IsVisible());
    Model().GetReferences().Remove(13);
    click();
    EXPECT_EQ(page->GetBaselinePoints().size(), 5u);
    for (ZtAuxLine* l : page->GetBaselineLines()) EXPECT_TRUE(l->IsVisible());

    // A drag of the lower jaw leaves them; one of the upper jaw takes them along.
    const std::vector<ZtPoint> before = page->GetBaselinePoints();
    page->DoSelect(lower);
    DragGizmo(page, page->GetGizmo(), QPoint(30, 10));
    ASSERT_EQ(page->GetActionCounter(), 1);
    EXPECT_EQ(page->GetBaselinePoints(), before);
    page->DoSelect(upper);
    DragGizmo(page, page->GetGizmo(), QPoint(30, 10));
    ASSERT_EQ(page->GetActionCounter(), 2);
    const std::vector<ZtPoint>& after = page->GetBaselinePoints();
    EXPECT_GT(after[1].DistanceToPoint(before[1]), 0.5);
    const int vertices[4] = {150, 130, 230, 250};
    for (size_t i = 1; i < 5; ++i) EXPECT_LT(after[i].DistanceToPoint(upper->GetPos(vertices[i - 1])), 1e-9) << i;
    page->Draw();
    EXPECT_LT(page->GetBaselineMarkers()[1]->GetPos().DistanceToPoint(upper->GetPos(150)), 1e-9) << "the lines follow";
    // Undoing the drag takes them back.
    page->Undo();
    for (size_t i = 0; i < 5; ++i) EXPECT_LT(page->GetBaselinePoints()[i].DistanceToPoint(before[i]), 1e-9) << i;
}

// Condition mode: the bite takes only the lower teeth the technician leaves
// picked; none picked is refused; a bite leaves the mode.
TEST_F(BitePageTest, ConditionModeBitesOnThePickedLowerTeethOnly)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    QWidget* condition = page->GetDlgItem(CTeethBiteDlg::ID_CONDITION);
    QTest::mouseClick(condition, Qt::LeftButton, {}, QPoint(6, condition->height() / 2));
    ASSERT_TRUE(page->IsConditionMode());
    std::vector<ZtTooth*> lowerTeeth, upperTeeth;
    for (ZtTooth* t : Model().GetTeeth()) (t->IsUp() ? upperTeeth : lowerTeeth).push_back(t);
    EXPECT_EQ(page->GetSelectedLowerTeeth().size(), lowerTeeth.size()) << "every lower tooth to begin with";
    for (ZtTooth* t : lowerTeeth) EXPECT_TRUE(t->IsVisible() && t->IsSelected());
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_TOOTH}));
    // Picking a picked tooth drops it, picking it again takes it back; upper teeth are not taken.
    page->DoSelect(lowerTeeth[0]);
    EXPECT_EQ(page->GetSelectedLowerTeeth().size(), lowerTeeth.size() - 1);
    EXPECT_FALSE(lowerTeeth[0]->IsSelected());
    page->DoSelect(upperTeeth[0]);
    EXPECT_EQ(page->GetSelectedLowerTeeth().size(), lowerTeeth.size() - 1);
    EXPECT_FALSE(upperTeeth[0]->IsSelected());
    // Every tooth dropped: the bite is refused and nothing moves.
    for (size_t i = 1; i < lowerTeeth.size(); ++i) page->DoSelect(lowerTeeth[i]);
    ASSERT_TRUE(page->GetSelectedLowerTeeth().empty());
    const std::vector<ZtPoint> before = lower->GetPositions();
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"请选择下牙颌牙齿！"});
    EXPECT_EQ(lower->GetPositions(), before);
    EXPECT_TRUE(page->IsUndoEmpty());
    // The premolars and molars of both sides picked: the bite uses them
    // alone (a front tooth scanned 2 mm too high, which would stand in the
    // upper jaw, does not count) and leaves condition mode.
    ZtTooth* raised = nullptr;
    for (ZtTooth* t : lowerTeeth) {
        if (t->GetFDI() % 10 >= 4) page->DoSelect(t);
        if (t->GetFDI() == 31) raised = t;
    }
    ASSERT_EQ(page->GetSelectedLowerTeeth().size(), 8u);
    ASSERT_TRUE(raised);
    raised->TransformGeoPos(ZtMatrix::s_GetTranslationMatrix({0, 0, 2.0}));
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_TRUE(StartsWith(OneMessage(*answers), kProposed)) << OneMessage(*answers);
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_LE(page->GetLastBite().maxPenetration, 0.05) << page->GetLastBite().log;
    EXPECT_FALSE(page->IsConditionMode()) << "a bite leaves condition mode";
    EXPECT_TRUE(page->GetSelectedLowerTeeth().empty());
    EXPECT_EQ(ZtRenderStatus::GetInstance().GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_JAW}));
}

// A correction of 80 mm or more is no bite: the jaw stays where it was and
// nothing is counted; a smaller one is applied.
TEST_F(BitePageTest, ACorrectionOfEightyMillimetresOrMoreIsNotApplied)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    ASSERT_EQ(page->GetActionCounter(), 1);
    // The lower jaw moved down its own axis, away from the upper one.
    page->DoSelect(lower);
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    const auto moveAndBite = [&](double mm) {
        page->UseDlgData(mm);
        const std::vector<ZtPoint> before = lower->GetPositions();
        const std::size_t records = page->GetUndoCount();
        const int counter = page->GetActionCounter();
        answers->Clear();
        QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
        const bool applied = page->GetUndoCount() == records + 1;
        EXPECT_EQ(page->GetActionCounter(), counter + (applied ? 1 : 0));
        if (!applied) {
            EXPECT_EQ(lower->GetPositions(), before) << mm;
            EXPECT_EQ(answers->Texts(), std::vector<std::string>{std::string(kRefused) +
                                                                 "\n两个牙颌相距太远：请先在视图中把下牙颌移到上牙颌下方，再做咬合。"});
        }
        return applied;
    };
    EXPECT_TRUE(moveAndBite(30.0)) << "30 mm away: the bite brings it back";
    EXPECT_LE(LowerError(), 6.0);
    EXPECT_FALSE(moveAndBite(85.0)) << "85 mm away: no bite";
}

// A press on the gizmo that ends where it began moves nothing and leaves no record.
TEST_F(BitePageTest, AGizmoPressWithoutAMoveLeavesNoRecord)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    page->DoSelect(lower);
    ASSERT_TRUE(page->GetGizmo()->IsVisible());
    QPoint on;
    bool found = false;
    for (const ZtPoint& p : page->GetGizmo()->Ring(2)) {
        on = Screen(p);
        if ((found = page->GetGizmo()->HitTest(on.x(), on.y()))) break;
    }
    ASSERT_TRUE(found);
    const std::vector<ZtPoint> before = lower->GetPositions();
    const ZtFrame frame = lower->GetFrame();
    ZtRenderStatus::GetInstance().SetLastCursorPoint(on);
    page->LButtonDownCallback(MK_LBUTTON, on);
    page->MouseMoveCallback(MK_LBUTTON, on);
    page->LButtonUpCallback(0, on);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_EQ(lower->GetPositions(), before);
    EXPECT_TRUE(lower->GetFrame() == frame);
    // A drag there and back again ends where it began: no record either.
    page->LButtonDownCallback(MK_LBUTTON, on);
    page->MouseMoveCallback(MK_LBUTTON, on + QPoint(15, 10));
    ZtRenderStatus::GetInstance().SetLastCursorPoint(on + QPoint(15, 10));
    page->MouseMoveCallback(MK_LBUTTON, on);
    page->LButtonUpCallback(0, on);
    EXPECT_EQ(page->GetUndoCount(), 0u);
    for (int v = 0; v < lower->GetVertexCount(); v += 97) EXPECT_LT(lower->GetPos(v).DistanceToPoint(before[size_t(v)]), 1e-6);
}

// A lower "jaw" that is a flat plate under the arch (two teeth, one a side)
// can rest only on the upper cusps' tips: no refusal after the search, the
// best place found is applied and said to be a proposal; undone, the jaws
// and their unset frames are as they were.
TEST_F(EditPageTest, APlaceThatIsNoGoodBiteIsStillProposedAndUndoes)
{
    jawgen::Options o;
    o.triangles = 20000;
    o.occlusion = true;
    const jawgen::Jaw upperGen = jawgen::Generate(true, o), lowerGen = jawgen::Generate(false, o);
    ZtJaw* upper = fixtures::AddLabelledTeeth(Model(), upperGen);
    // The plate: a grid over the lower arch's box, at its crowns' height,
    // its left half tooth 36 and its right half tooth 46.
    const ZtBBox box = lowerGen.mesh.GetBBox();
    jawgen::Jaw plate;
    plate.upper = false;
    plate.mesh = fixtures::GridOn(fixtures::Range(int(box.GetMax().x - box.GetMin().x), 1.0, box.GetMin().x),
                                  fixtures::Range(int(box.GetMax().y - box.GetMin().y), 1.0, box.GetMin().y),
                                  box.GetMax().z - 2.0);
    for (int f = 0; f < plate.mesh.GetFaceCount(); ++f) {
        const ZtTriangle& t = plate.mesh.GetFaceVtx(f);
        plate.labels.push_back(plate.mesh.GetPos(t[0]).x > box.Center().x ? 36 : 46);
    }
    for (int fdi : {36, 46}) {
        jawgen::ToothInfo info;
        info.fdi = fdi;
        plate.teeth.push_back(info);
    }
    ZtJaw* lower = fixtures::AddLabelledTeeth(Model(), plate);
    Fit();
    ASSERT_FALSE(upper->GetFrame().IsValid());
    ASSERT_FALSE(lower->GetFrame().IsValid());
    auto* page = Open<CTeethBiteDlg>(TOOL_BITE);
    ASSERT_TRUE(page);
    const std::vector<ZtPoint> upperBefore = upper->GetPositions(), lowerBefore = lower->GetPositions();
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_TRUE(StartsWith(OneMessage(*answers), kProposed)) << OneMessage(*answers);
    EXPECT_EQ(page->GetActionCounter(), 1);
    EXPECT_EQ(page->GetUndoCount(), 2u);
    EXPECT_NE(lower->GetPositions(), lowerBefore);
    page->Undo();
    EXPECT_EQ(page->GetActionCounter(), 0);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(upper->GetPositions(), upperBefore);
    EXPECT_EQ(lower->GetPositions(), lowerBefore);
    EXPECT_FALSE(upper->GetFrame().IsValid()) << "an unset frame is unset again";
    EXPECT_FALSE(lower->GetFrame().IsValid());
}

// Jaws that already stand in their bite (a scanner's bite registration, or a
// real pair in its recorded bite): the first "咬合" keeps them where they are
// instead of laying them onto the standard pose, says "已咬合" with the
// contact of each side, and leaves nothing to undo.
TEST_F(EditPageTest, ABiteThatIsThereIsKeptAndSaidSo)
{
    struct Row
    {
        const char* name;
        bool real;
    } rows[] = {{"a generated pair in occlusion", false}, {"arch_004, faced", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        jawgen::Jaw upperGen, lowerGen;
        if (row.real) {
            if (!fixtures::ReadRealPair("arch_004", upperGen, lowerGen)) {
                std::printf("  (the real pairs are not here: %s skipped)\n", row.name);
                continue;
            }
        } else {
            jawgen::Options o;
            o.triangles = 200000;  // the size of a scan
            o.occlusion = true;
            upperGen = jawgen::Generate(true, o);
            lowerGen = jawgen::Generate(false, o);
        }
        dlg->SwitchPage(nullptr);
        ZtModel& model = Model();
        model.Clear();
        ZtJaw* upper = fixtures::AddLabelledTeeth(model, upperGen);
        ZtJaw* lower = fixtures::AddLabelledTeeth(model, lowerGen);
        Fit();
        auto* page = Open<CTeethBiteDlg>(TOOL_BITE);
        ASSERT_TRUE(page);
        const std::vector<ZtPoint> upperBefore = upper->GetPositions(), lowerBefore = lower->GetPositions();
        answers->Clear();
        QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
        const std::string said = OneMessage(*answers);
        EXPECT_TRUE(StartsWith(said, kKept)) << said << "\n" << page->GetLastBite().log;
        EXPECT_NE(said.find("接触面积：右侧"), std::string::npos) << said;
        EXPECT_TRUE(page->GetLastBite().certain);
        EXPECT_EQ(upper->GetPositions(), upperBefore) << "no standard pose";
        EXPECT_EQ(lower->GetPositions(), lowerBefore);
        EXPECT_TRUE(page->IsUndoEmpty());
        EXPECT_EQ(page->GetActionCounter(), 0);
    }
}

// Two identical jaws (the same scan imported as the upper and the lower jaw)
// are refused before any search, in the page's words, and nothing moves.
TEST_F(EditPageTest, TwoIdenticalJawsAreRefusedByName)
{
    jawgen::Options o;
    o.triangles = 20000;
    const jawgen::Jaw upperGen = jawgen::Generate(true, o);
    jawgen::Jaw twin = upperGen;
    twin.upper = false;
    fixtures::AddLabelledTeeth(Model(), upperGen);
    ZtJaw* lower = fixtures::AddLabelledTeeth(Model(), twin);
    Fit();
    auto* page = Open<CTeethBiteDlg>(TOOL_BITE);
    ASSERT_TRUE(page);
    const std::vector<ZtPoint> before = lower->GetPositions();
    answers->Clear();
    QTest::mouseClick(page->GetDlgItem(CTeethBiteDlg::ID_BITE), Qt::LeftButton);
    EXPECT_EQ(answers->Texts(),
              std::vector<std::string>{std::string(kRefused) + "\n上、下牙颌是同一个扫描模型：请检查导入的模型。"});
    EXPECT_EQ(page->GetLastBite().reason, ZtBiteRefusal::SameSurface) << page->GetLastBite().log;
    EXPECT_EQ(lower->GetPositions(), before);
    EXPECT_TRUE(page->IsUndoEmpty());
}

// A second "咬合" with the jaw not moved since applies the runner-up as one
// more step, a third the best place again; undone, each step goes back. A
// jaw moved in between bites afresh.
TEST_F(BitePageTest, ASecondPressAppliesTheRunnerUpAndAThirdTheBestPlaceAgain)
{
    CTeethBiteDlg* page = OpenPage();
    ASSERT_TRUE(page);
    QWidget* bite = page->GetDlgItem(CTeethBiteDlg::ID_BITE);
    const std::vector<ZtPoint> start = lower->GetPositions();
    answers->Clear();
    QTest::mouseClick(bite, Qt::LeftButton);
    ASSERT_TRUE(StartsWith(OneMessage(*answers), kProposed)) << OneMessage(*answers);
    ASSERT_TRUE(page->GetLastBite().hasAlternative) << page->GetLastBite().log;
    const std::vector<ZtPoint> best = lower->GetPositions();
    const auto apart = [](const std::vector<ZtPoint>& a, const std::vector<ZtPoint>& b) {
        double most = 0;
        for (size_t i = 0; i < a.size(); ++i) most = std::max(most, a[i].DistanceToPoint(b[i]));
        return most;
    };
    answers->Clear();
    QTest::mouseClick(bite, Qt::LeftButton);
    const std::string second = OneMessage(*answers);
    EXPECT_TRUE(StartsWith(second, kRunnerUp)) << second;
    EXPECT_NE(second.find("回到最佳位置"), std::string::npos) << second;
    EXPECT_EQ(page->GetUndoCount(), 3u) << "one more step";
    EXPECT_EQ(page->GetActionCounter(), 2);
    const std::vector<ZtPoint> runnerUp = lower->GetPositions();
    EXPECT_GE(apart(runnerUp, best), ZtIntercuspBiteOptions().distinct - 1e-6) << "a distinct place";
    answers->Clear();
    QTest::mouseClick(bite, Qt::LeftButton);
    EXPECT_TRUE(StartsWith(OneMessage(*answers), kProposed)) << OneMessage(*answers);
    EXPECT_EQ(page->GetUndoCount(), 4u);
    EXPECT_LT(apart(lower->GetPositions(), best), 1e-6) << "the best place again";
    // Undone step by step.
    page->Undo();
    EXPECT_LT(apart(lower->GetPositions(), runnerUp), 1e-9);
    page->Undo();
    EXPECT_LT(apart(lower->GetPositions(), best), 1e-9);
    page->Undo();
    EXPECT_EQ(lower->GetPositions(), start);
    EXPECT_TRUE(page->IsUndoEmpty());
    // Bitten, then moved by a typed step: the next press bites afresh from
    // where the jaw stands, not the runner-up.
    QTest::mouseClick(bite, Qt::LeftButton);
    page->DoSelect(lower);
    page->GetGizmo()->SetClickObject(CLICK_MOVE_Z);
    page->UseDlgData(0.8);
    answers->Clear();
    QTest::mouseClick(bite, Qt::LeftButton);
    const std::string fresh = OneMessage(*answers);
    EXPECT_FALSE(StartsWith(fresh, kRunnerUp)) << fresh;
    EXPECT_TRUE(StartsWith(fresh, kProposed) || StartsWith(fresh, kKept)) << fresh;
}
