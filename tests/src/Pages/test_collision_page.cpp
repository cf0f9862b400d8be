// The collision and gap repair page in the main window on the offscreen
// platform: its controls when it opens, the two grids' rows and texts, the
// set values from the tooth-gap query (the case's web service, off the UI
// thread), the colouring it asks for, the
// legend, the end of an edit, the two commands with their undo records, and
// the case's gaps-repaired flag.
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include "CAuxCtrlDlg.h"
#include "CGridCtrl.h"
#include "CutTeethFixtures.h"
#include "DemoWebService.h"
#include "MainWindowFixture.h"
#include "TempDir.h"
#include "ToolPageTable.h"
#include "XMLParser.h"
#include "ZtAuxObjects.h"
#include "ZtAuxRender.h"
#include "ZtCacheStuff.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtFileUtil.h"
#include "ZtOBBTreeMgr.h"
#include "ZtRenderStatus.h"

namespace {

// Fixture for the collision page. It resets the collision and OBB-tree singletons around each test
// and swaps the page's tooth-gap source for a lambda that hands back `planned` and counts how
// often it is asked.
class CollisionPage : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The managers are reset before the base setup opens the window, so no collision or tree
        // state carries over from an earlier test into the new window.
        ZtCollisionDetectMgr::ResetInstance();
        ZtOBBTreeMgr::ResetInstance();
        MainWindowTest::SetUp();
        // The lambda copies `planned` only when it is called, so a test must fill `planned` before
        // Open(). Returning true reports an answer, which leaves unplanned pairs at "0.00".
        dlg->SetToothGapQuery([this](std::map<int, float>& out) {
            ++queries;
            out = planned;
            return true;
        });
    }
    // The base teardown runs first, then the singletons are reset again. A page that closes during
    // teardown can still use the managers, and the next test starts from empty ones.
    void TearDown() override
    {
        MainWindowTest::TearDown();
        ZtCollisionDetectMgr::ResetInstance();
        ZtOBBTreeMgr::ResetInstance();
    }
    // The case: cut teeth, closed; `push` moves tooth 12 into tooth 11.
    void MakeCase(double push = 0.0)
    {
        fixtures::BuildClosedTeethCase(Model());
        // With the default of 0.0 the crowns only touch, so every measured gap stays within 0.05
        // of zero. A push of 0.4 leaves the 12-11 pair overlapping by more than 0.1.
        if (push != 0.0) fixtures::PushTooth(Model().GetTooth(12), Model().GetTooth(11), push);
    }
    // Opens the collision tool page and returns it, or null if the current page is not a
    // CAuxCtrlDlg.
    CAuxCtrlDlg* Open()
    {
        Send(WM_OPEN_TOOL_PAGE, TOOL_COLLISION);
        auto* page = dynamic_cast<CAuxCtrlDlg*>(dlg->GetCurrentPage());
        // The planned gaps come from a worker.
        if (page) PumpUntil([&] { return page->HasPlannedGaps(); }, 3000);
        return page;
    }
    // The row of a pair in a grid, or -1.
    static int RowOf(CGridCtrl* g, const QString& label)
    {
        // The loop starts at row 1 because row 0 is the fixed header. Labels must match exactly,
        // for example "16-15" and not "15-16".
        for (int r = 1; r < g->GetRowCount(); ++r)
            if (g->GetItemText(r, 0) == label) return r;
        return -1;
    }
    static std::vector<ZtPoint> Positions(const ZtTooth* t) { return t->GetPositions(); }
    int CollisionsShown() const
    {
        int n = 0;
        // Only entries that are collisions are counted; measured gaps in the same results are
        // skipped.
        for (const ZtGapInfo* g : view.collisionResults) n += g->IsCollision() ? 1 : 0;
        return n;
    }

    // Maps a tooth number to its set gap in mm. The value appears on the row whose first tooth is
    // the key: 16 goes on "16-15", 11 on "11-21" and 41 on "41-31".
    std::map<int, float> planned;
    int queries = 0;
};

}  // namespace

TEST_F(CollisionPage, OpensWithItsControlsAndBothGrids)
{
    MakeCase();
    planned = {{16, 0.25f}, {11, 0.1f}, {41, 0.3f}};
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->IsDlgButtonChecked(CAuxCtrlDlg::ID_ADJACENT_COLLISIONS), BST_CHECKED);
    EXPECT_EQ(page->IsDlgButtonChecked(CAuxCtrlDlg::ID_OPPOSING_COLLISIONS), BST_UNCHECKED);
    EXPECT_EQ(page->IsDlgButtonChecked(CAuxCtrlDlg::ID_ONE_CLICK), BST_CHECKED);
    EXPECT_TRUE(page->GetDlgItem(CAuxCtrlDlg::ID_REPAIR_GAPS)->isVisibleTo(page));
    // Opening the page asks the query exactly once.
    EXPECT_EQ(queries, 1);

    for (bool upper : {true, false}) {
        CGridCtrl* g = page->GetGrid(upper);
        // Each jaw has seven teeth per side and one pair across the midline. That gives 6 + 1 + 6
        // = 13 pairs, so "17-16" is row 1 and "11-21" is row 7.
        ASSERT_EQ(g->GetRowCount(), 14) << "the header and 13 pairs";
        EXPECT_EQ(g->GetColumnCount(), 2);
        EXPECT_EQ(g->GetItemText(0, 0), upper ? "上颌" : "下颌");
        EXPECT_EQ(g->GetItemText(0, 1), "设置值");
        EXPECT_EQ(g->GetFixedRowCount(), 1);
        EXPECT_EQ(g->GetFixedColumnCount(), 1);
        EXPECT_EQ(g->GetRowHeight(0), 30);
        EXPECT_EQ(g->GetRowHeight(5), 20);
        EXPECT_EQ(g->GetColumnWidth(0), 60);
        EXPECT_EQ(g->GetColumnWidth(1), 70);
        // 30 + 14 × 20 = 310 px, which is 20 px more than the header plus thirteen 20 px rows.
        EXPECT_EQ(g->height(), 30 + 14 * 20) << "one pair row taller than its rows";
        EXPECT_EQ(g->GetGridFont().family(), "Arial");
        EXPECT_EQ(g->GetGridFont().pixelSize(), 17);
        EXPECT_EQ(g->GetGridLineColor(), 0xDDDCDAu);
        EXPECT_EQ(page->GetMeasuredGaps(upper).size(), 13u);
        for (float m : page->GetMeasuredGaps(upper)) EXPECT_NEAR(m, 0.0, 0.05) << "cut crowns touch";
    }
    CGridCtrl* up = page->GetGrid(true);
    EXPECT_EQ(up->GetItemText(1, 0), "17-16");
    EXPECT_EQ(up->GetItemText(7, 0), "11-21");
    // Set values are shown with two decimals, so 0.25f becomes "0.25" and 0.1f becomes "0.10".
    EXPECT_EQ(up->GetItemText(2, 1), "0.25");  // 16-15: planned under 16
    EXPECT_EQ(up->GetItemText(7, 1), "0.10");
    EXPECT_EQ(up->GetItemText(1, 1), "0.00");
    CGridCtrl* low = page->GetGrid(false);
    EXPECT_EQ(low->GetItemText(1, 0), "47-46");
    EXPECT_EQ(low->GetItemText(7, 1), "0.30");  // 41-31
    // Only the set column can be edited; the pair labels stay fixed.
    EXPECT_FALSE(up->IsCellEditable(3, 0));
    EXPECT_TRUE(up->IsCellEditable(3, 1));
}

TEST_F(CollisionPage, DeletedTeethHaveNoRowsAndADeciduousToothShowsItsNumber)
{
    MakeCase();
    // Deleting 11 removes both of its pairs, so 12 meets 21 directly on the row "12-21".
    Model().GetTooth(11)->SetDeleted(true);
    // A deciduous 22 is labelled by its deciduous number, 62, so the pair reads "21-62".
    Model().GetTooth(22)->SetToothKind(TOOTH_KIND_DECIDUOUS);
    planned = {{12, 0.2f}};
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    CGridCtrl* up = page->GetGrid(true);
    // The header plus 12 pairs gives 13 rows.
    ASSERT_EQ(up->GetRowCount(), 13);
    EXPECT_EQ(RowOf(up, "11-21"), -1);
    const int across = RowOf(up, "12-21");
    ASSERT_GT(across, 0);
    EXPECT_EQ(up->GetItemText(across, 1), "0.20");
    // The measured gaps are indexed by row minus one, because the grid has a header row and the
    // vector does not.
    EXPECT_FLOAT_EQ(page->GetMeasuredGaps(true)[size_t(across - 1)], 0.0f) << "beyond the reach of a gap";
    EXPECT_GT(RowOf(up, "21-62"), 0);
    // Fourteen upper teeth minus the deleted one leaves 13 tooth numbers.
    EXPECT_EQ(page->GetToothFdis(true).size(), 13u);
}

TEST_F(CollisionPage, ColouringFollowsTheCheckBoxesAndTheLegend)
{
    MakeCase(0.4);
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    EXPECT_EQ(CollisionsShown(), 1) << "12 into 11";
    const int row = RowOf(page->GetGrid(true), "12-11");
    ASSERT_GT(row, 0);
    // A negative measured gap means overlap. This pair has been pushed in by 0.4.
    EXPECT_LT(page->GetMeasuredGaps(true)[size_t(row - 1)], -0.1f);

    ZtAuxRender* aux = ZtRenderStatus::GetInstance().GetAuxRender();
    ZtAuxTexture* legend = page->GetLegendTexture();
    ASSERT_TRUE(legend);
    EXPECT_TRUE(aux->Contains(legend));
    EXPECT_TRUE(legend->IsVisible());
    // The legend is a 20 × 200 texture. Labels 0 to 5 run from "0.0" to "1.0", and label 6 holds
    // the unit.
    EXPECT_EQ(legend->GetImage().size(), QSize(20, 200));
    EXPECT_EQ(page->GetLegendLabels()[0]->GetText(), "0.0");
    EXPECT_EQ(page->GetLegendLabels()[5]->GetText(), "1.0");
    EXPECT_EQ(page->GetLegendLabels()[6]->GetText(), " mm");

    // Both boxes off: no colouring, the legend hidden; one on again: the same legend.
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_ADJACENT_COLLISIONS), Qt::LeftButton);
    // The adjacent box starts checked and the opposing box unchecked, so this single click leaves
    // both off.
    EXPECT_EQ(CollisionsShown(), 0);
    EXPECT_FALSE(legend->IsVisible());
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_OPPOSING_COLLISIONS), Qt::LeftButton);
    // Switching the colouring back on reuses the same legend texture rather than making a new one.
    EXPECT_EQ(page->GetLegendTexture(), legend);
    EXPECT_TRUE(legend->IsVisible());
    EXPECT_EQ(CollisionsShown(), 0) << "the jaws stand apart";

    // Closing the page takes the legend and the colouring away.
    QTest::mouseClick(page->GetDlgItem(ZTPAGE_ID_FINISH), Qt::LeftButton);
    // Finishing closes the page through the event loop, so the test pumps until no page is
    // current.
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 2000));
    // Once the page has closed, no texture of any kind is left in the aux renderer.
    for (ZtAuxObject* o : aux->GetObjects()) EXPECT_EQ(dynamic_cast<ZtAuxTexture*>(o), nullptr);
    EXPECT_TRUE(ZtCacheStuff::GetInstance().GetCollisionInfo().empty());
}

TEST_F(CollisionPage, ClearCollisionsIsOneRecordAndUndoBringsThemBack)
{
    MakeCase(0.4);
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    ZtTooth* t12 = Model().GetTooth(12);
    ZtTooth* t11 = Model().GetTooth(11);
    const auto before12 = Positions(t12), before11 = Positions(t11), before21 = Positions(Model().GetTooth(21));
    testing::internal::CaptureStdout();
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_CLEAR_COLLISIONS), Qt::LeftButton);
    const std::string console = testing::internal::GetCapturedStdout();
    // Stdout is captured because the smoothing loop prints a "LOOP:" line on each pass and an
    // "OK:" line when it ends.
    EXPECT_NE(console.find("LOOP:1,real:"), std::string::npos) << console;
    EXPECT_NE(console.find("OK:real:"), std::string::npos) << console;
    ASSERT_EQ(page->GetUndoCount(), 1u);
    auto* record = dynamic_cast<MeshsUndoData*>(page->GetUndoData(0));
    ASSERT_TRUE(record);
    // The undo record holds only the meshes that moved, here 12 and 11.
    EXPECT_EQ(record->GetMeshCount(), 2) << "the teeth that moved, no other";
    EXPECT_TRUE(record->Holds(t12));
    EXPECT_TRUE(record->Holds(t11));
    const int row = RowOf(page->GetGrid(true), "12-11");
    EXPECT_GE(page->GetMeasuredGaps(true)[size_t(row - 1)], 0.0f);
    EXPECT_EQ(CollisionsShown(), 0);
    EXPECT_NE(Positions(t12), before12);
    EXPECT_NE(Positions(t11), before11);
    EXPECT_EQ(Positions(Model().GetTooth(21)), before21) << "only the colliding pair is smoothed";
    // Clearing collisions does not set the case's gaps-repaired flag.
    EXPECT_FALSE(dlg->IsGapRepaired());

    // Nothing collides now: no record, no change.
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_CLEAR_COLLISIONS), Qt::LeftButton);
    // A second clear with no collision left adds no undo record.
    EXPECT_EQ(page->GetUndoCount(), 1u);

    // A single undo restores both teeth and brings back the collision and the negative gap.
    page->UndoCallback();
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(Positions(t12), before12);
    EXPECT_EQ(Positions(t11), before11);
    EXPECT_LT(page->GetMeasuredGaps(true)[size_t(row - 1)], -0.1f);
    EXPECT_EQ(CollisionsShown(), 1);
}

TEST_F(CollisionPage, RepairGapsOpensPlannedGapsAndSetsTheCasesFlagUntilUndone)
{
    MakeCase();
    planned = {{16, 0.2f}};
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    CGridCtrl* up = page->GetGrid(true);
    const int row = RowOf(up, "16-15");
    ASSERT_EQ(up->GetItemText(row, 1), "0.20");
    const auto before16 = Positions(Model().GetTooth(16));
    testing::internal::CaptureStdout();
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_REPAIR_GAPS), Qt::LeftButton);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(page->GetUndoCount(), 1u);
    EXPECT_TRUE(dlg->IsGapRepaired());
    // 0.005 is the margin within which a gap counts as reached, so 0.195 passes for a set value of
    // 0.2.
    EXPECT_GE(page->GetMeasuredGaps(true)[size_t(row - 1)], 0.2f - 0.005f);
    EXPECT_NE(Positions(Model().GetTooth(16)), before16);
    // From now on the set column shows the measured gaps.
    EXPECT_EQ(up->GetItemText(row, 1).toStdString(),
              QString::number(page->GetMeasuredGaps(true)[size_t(row - 1)], 'f', 2).toStdString());

    // After the undo, the set column falls back from the measured gaps to the planned values.
    page->UndoCallback();
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(Positions(Model().GetTooth(16)), before16);
    EXPECT_FALSE(dlg->IsGapRepaired()) << "the flag is the case's, and undo takes it back";
    EXPECT_EQ(up->GetItemText(row, 1), "0.20");
}

// A pair whose gap stops short of its set value is told, in an information
// box after the grids show the new gaps: what was set, what was reached and
// why. A pair that reached its value is not named, and a command where every
// pair reached it shows no box.
TEST_F(CollisionPage, APairThatFallsShortOfItsSetValueIsToldWhatItReachedAndWhy)
{
    MakeCase();
    // 13-12 can be opened to 1 mm; 3 mm is more than smoothing where 16 and
    // 15 meet can take away.
    planned = {{16, 3.0f}, {13, 1.0f}};
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    CGridCtrl* up = page->GetGrid(true);
    // Each pair is looked up by label rather than by a fixed row, so the lookup holds whatever
    // rows the fixture yields.
    const int reachable = RowOf(up, "13-12"), far = RowOf(up, "16-15");
    ASSERT_GT(reachable, 0);
    ASSERT_GT(far, 0);
    // Earlier message boxes are cleared so that only boxes from the repair are counted.
    answers->Clear();
    testing::internal::CaptureStdout();
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_REPAIR_GAPS), Qt::LeftButton);
    const std::string console = testing::internal::GetCapturedStdout();
    // The repair of 16-15 runs first (the grid's order): the gap it measured last.
    std::istringstream lines(console);
    // Starts at -1, so if no "LOOP:" line appears the check for a value above zero fails.
    double last = -1;
    // Lines are read only until the first one that begins with "OK" or "ERR". That ending belongs
    // to the first repair, which is 16-15.
    for (std::string line; std::getline(lines, line) && line.rfind("OK", 0) != 0 && line.rfind("ERR", 0) != 0;)
        if (line.rfind("LOOP:", 0) == 0) last = std::stod(line.substr(line.find("real:") + 5));
    ASSERT_GT(last, 0.0);
    ASSERT_LT(last, 3.0 - 0.005) << "the fixture's pair falls short";
    const auto shown = answers->GetShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, ZtMsgBoxKind::Info) << "a result, not an error";
    const std::string& text = shown[0].text;
    // What it reached, with the reason after it.
    const std::string head = "以下牙齿间隙未达到设置值：\n16-15：设置 3.00，达到 " + QString::number(last, 'f', 2).toStdString() + "（";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("）")) << text;
    // At least three more bytes after the head show that a reason stands between the brackets.
    EXPECT_GT(text.size(), head.size() + 3) << "and why";
    EXPECT_EQ(text.find("13-12"), std::string::npos) << "a pair that reached its value is not named";
    EXPECT_GE(page->GetMeasuredGaps(true)[size_t(reachable - 1)], 1.0f - 0.005f);

    // Undone and asked only what it can reach: no box.
    page->UndoCallback();
    // The page is closed before the new `planned` is set, so the reopened page asks the query
    // again.
    dlg->SwitchPage(nullptr);
    planned = {{13, 1.0f}};
    page = Open();
    ASSERT_TRUE(page);
    answers->Clear();
    testing::internal::CaptureStdout();
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_REPAIR_GAPS), Qt::LeftButton);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(page->GetUndoCount(), 1u);
    // The streamed text is evaluated only when the check fails, and that happens only when some
    // box was shown.
    EXPECT_TRUE(answers->GetShown().empty()) << answers->GetShown()[0].text;
}

// Why each way a repair can end falls short, in words: every ending has its own.
TEST(GapShortfall, EachEndingHasItsReason)
{
    std::set<std::string> reasons;
    for (GapRepairEnd end : {GapRepairEnd::NoMeasure, GapRepairEnd::TrialIsGap, GapRepairEnd::NothingSmoothed,
                             GapRepairEnd::NoProgress, GapRepairEnd::NoTeeth, GapRepairEnd::PassLimit}) {
        // Each ending must map to a non-empty reason, and `insert` fails on a duplicate, so no two
        // endings share one.
        const std::string r = GapRepairEndReason(end);
        EXPECT_FALSE(r.empty());
        EXPECT_TRUE(reasons.insert(r).second) << r;
    }
    // Within the loop's margin it reached its value; a collision left is short of 0.
    EXPECT_EQ(GapShortfallText({{"11-21", 0.3f, 0.296f, GapRepairEnd::Reached}}), "");
    EXPECT_EQ(GapShortfallText({{"44-43", 0.0f, -0.02f, GapRepairEnd::PassLimit}}),
              "以下牙齿间隙未达到设置值：\n44-43：设置 0.00，达到 -0.02（" + GapRepairEndReason(GapRepairEnd::PassLimit) + "）");
}

// With `planned` empty, every set value is 0 and the crowns already touch, so the repair finds
// nothing to do.
TEST_F(CollisionPage, RepairGapsWithNothingToRepairLeavesNoRecord)
{
    MakeCase();
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_REPAIR_GAPS), Qt::LeftButton);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_FALSE(dlg->IsGapRepaired());
}

TEST_F(CollisionPage, EditedSetValueRepairsItsPairOnlyWithOneClickModeOff)
{
    MakeCase();
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    CGridCtrl* low = page->GetGrid(false);
    const int row = RowOf(low, "45-44");
    ASSERT_GT(row, 0);
    // Simulates the grid ending an edit: the cell text is set, then the page is sent the
    // end-label-edit notification that names the lower grid, the row and column 1.
    auto endEdit = [&](const QString& text) {
        // The text is written first because the page reads the new value from the cell.
        low->SetItemText(row, 1, text);
        NM_GRIDVIEW rec;
        rec.hdr.idFrom = CAuxCtrlDlg::ID_LOWER_GRID;
        rec.hdr.code = GVN_ENDLABELEDIT;
        rec.iRow = row;
        rec.iColumn = 1;
        return SendMessage(page, WM_NOTIFY, CAuxCtrlDlg::ID_LOWER_GRID, reinterpret_cast<LPARAM>(&rec));
    };
    // One-click mode: the text stays, nothing else.
    EXPECT_EQ(endEdit("0.30"), 0);
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(low->GetItemText(row, 1), "0.30");

    // Unchecking one-click mode makes an edited value act at once and hides the repair button.
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_ONE_CLICK), Qt::LeftButton);
    EXPECT_FALSE(page->IsOneClickMode());
    EXPECT_FALSE(page->GetDlgItem(CAuxCtrlDlg::ID_REPAIR_GAPS)->isVisibleTo(page));
    // Negative values are ignored.
    EXPECT_EQ(endEdit("-0.1"), 0);
    EXPECT_TRUE(page->IsUndoEmpty());

    testing::internal::CaptureStdout();
    // An accepted edit repairs only this pair and prints its row, both teeth and the change from
    // the old value to the new.
    EXPECT_EQ(endEdit("0.15"), 0);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.rfind("LowIPRGridClick:Row:" + std::to_string(row) + ",nfdiA:45,nfdiB:44\n  0->0.15\n", 0), 0u)
        << console;
    ASSERT_EQ(page->GetUndoCount(), 1u);
    auto* record = dynamic_cast<MeshsUndoData*>(page->GetUndoData(0));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetMeshCount(), 2);
    EXPECT_TRUE(record->Holds(Model().GetTooth(45)));
    EXPECT_TRUE(record->Holds(Model().GetTooth(44)));
    EXPECT_GE(page->GetMeasuredGaps(false)[size_t(row - 1)], 0.15f - 0.005f);
    // Edits made in the grid leave the case flag alone.
    EXPECT_FALSE(dlg->IsGapRepaired()) << "only the repair button sets the flag";
}

TEST_F(CollisionPage, RevertAllTakesBackEverythingAndSwitchesTheColouringOff)
{
    MakeCase(0.4);
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    const auto before = Positions(Model().GetTooth(12));
    QTest::mouseClick(page->GetDlgItem(CAuxCtrlDlg::ID_CLEAR_COLLISIONS), Qt::LeftButton);
    // Cancel takes back every record the page made and then closes it through the event loop.
    QTest::mouseClick(page->GetDlgItem(IDCANCEL), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return dlg->GetCurrentPage() == nullptr; }, 2000));
    EXPECT_EQ(Positions(Model().GetTooth(12)), before);
    EXPECT_TRUE(ZtCacheStuff::GetInstance().GetCollisionInfo().empty());
}

TEST_F(CollisionPage, AnotherCaseClearsTheGapsRepairedFlag)
{
    MakeCase();
    // The flag is set by hand so that ClearCase can be seen to drop it.
    dlg->SetGapRepaired(true);
    dlg->ClearCase();
    EXPECT_FALSE(dlg->IsGapRepaired());
}

TEST_F(CollisionPage, RefreshOnAPageWithoutTheCheckBoxesShowsNoCollisions)
{
    MakeCase(0.4);
    // The smoothing page has no collision check boxes.
    Send(WM_OPEN_TOOL_PAGE, TOOL_SMOOTH);
    ASSERT_NE(dlg->GetCurrentPage(), nullptr);
    // The counter is zeroed so that only the refresh below is counted.
    view.collisionShows = 0;
    dlg->RefreshCollisionInfo();
    // The refresh still reaches the view once, but with an empty result list.
    EXPECT_EQ(view.collisionShows, 1);
    EXPECT_TRUE(view.collisionResults.empty());
}

// The window never waits for the tooth-gap query: the page opens with its
// grids filled while the answer is still out, and fills them again when it
// comes.
TEST_F(CollisionPage, TheWindowDoesNotWaitForThePlannedGaps)
{
    MakeCase();
    // The promise is held in a shared_ptr and the lambda keeps a shared_future copy, so the worker
    // can wait on it after this scope has passed it on.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    dlg->SetToothGapQuery([released](std::map<int, float>& out) {
        released.wait();
        out[16] = 0.3f;
        return true;
    });
    Send(WM_OPEN_TOOL_PAGE, TOOL_COLLISION);
    auto* page = dynamic_cast<CAuxCtrlDlg*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    // The page is already open and filled while the worker is still waiting.
    EXPECT_FALSE(page->HasPlannedGaps());
    CGridCtrl* up = page->GetGrid(true);
    const int row = RowOf(up, "16-15");
    ASSERT_GT(row, 0);
    EXPECT_EQ(up->GetItemText(row, 1), "0.00");
    // Releasing the promise lets the worker answer; the pump then waits for the page to fill the
    // grid again.
    release->set_value();
    ASSERT_TRUE(PumpUntil([&] { return page->HasPlannedGaps(); }, 3000));
    EXPECT_EQ(up->GetItemText(row, 1), "0.30");
}

// Without a query of its own, the page asks the case's web service, with the
// case number and prescription of the launch link.
TEST_F(CollisionPage, PlannedGapsComeFromTheCasesWebService)
{
    TempDir temp;
    DemoServiceOptions options;
    options.root = temp / "server";
    options.token = "tok-77";
    // The demo service looks up a case's gaps under its case number, 1001, in toothgap.json, where
    // ids and values are strings.
    std::filesystem::create_directories(options.root / "1001");
    ASSERT_TRUE(ztfile::WriteFileAtomically(options.root / "1001" / "toothgap.json",
                                            R"([{"id":"16","value":"0.35"},{"id":"41","value":"0.15"}])"));
    DemoWebService service(options);
    ASSERT_GT(service.Start(), 0);
    const auto config = temp / "ServerConfig.xml";
    // The environment variable points the application at a config file written by the service.
    ASSERT_TRUE(ztfile::WriteFileAtomically(config, service.ServerConfigXml(2, 5, 10)));
    ::setenv("VARNELLO_SERVER_CONFIG", config.c_str(), 1);
    // Resetting the config makes the new variable take effect.
    ResetServerConfig();
    // A null query makes the page fall back to the web service.
    dlg->SetToothGapQuery(nullptr);
    // The launch link supplies the case number 1001 and the prescription 42 that the request
    // carries.
    dlg->Web().Exchange().Launch().Parse("webvarnello://ID=1001&phase=Data3&Token=tok-77&PrescriptionId=42");

    MakeCase();
    CAuxCtrlDlg* page = Open();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->HasPlannedGaps());
    EXPECT_EQ(page->GetGrid(true)->GetItemText(RowOf(page->GetGrid(true), "16-15"), 1), "0.35");
    EXPECT_EQ(page->GetGrid(false)->GetItemText(RowOf(page->GetGrid(false), "41-31"), 1), "0.15");
    const auto requests = service.Requests("toothgap");
    ASSERT_EQ(requests.size(), 1u);
    // The request body names the prescription and the case exactly as the launch link gave them.
    EXPECT_EQ(requests[0].body, R"({"PrescriptionId":"42","CaseNo":"1001"})");

    // The page is closed and the service stopped before the variable and config are reset, so no
    // later test sees this server.
    dlg->SwitchPage(nullptr);
    service.Stop();
    ::unsetenv("VARNELLO_SERVER_CONFIG");
    ResetServerConfig();
}
