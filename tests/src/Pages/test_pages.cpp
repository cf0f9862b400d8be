// The tool page classes as the page host sees them: run-time classes,
// templates, wizard order, titles and the pages' own precondition checks.
#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "../mainwindow/MainWindowFixture.h"
#include "AlignmentPage.h"
#include "CAuxCtrlDlg.h"
#include "CJawPlane.h"
#include "CJawsAxialDlg.h"
#include "CTeethBiteDlg.h"
#include "JawTailorDlg.h"
#include "TestWait.h"
#include "ToolPageContext.h"
#include "ToolPageTable.h"
#include "ZtButtons.h"
#include "MeshFixtures.h"
#include "ToolPageKit.h"
#include "ZtModelEntities.h"
#include "ZtResources.h"
#include "ZtWait.h"

using namespace casefx;

// Every tool's page class agrees with its row of the page table: found by
// the row's class name, its tool, dialog template, and the page it names as
// next in the wizard.
TEST(ToolPages, ClassesAgreeWithThePageTable)
{
    int pages = 0;
    for (const ToolPageRow& row : GetToolPageTable())
    {
        SCOPED_TRACE(row.tool);
        ZtRuntimeClass* cls = ToolPageOpener::ToolPageClass(row.tool);
        if (!row.className)
        {
            EXPECT_EQ(cls, nullptr);
            continue;
        }
        ASSERT_TRUE(cls) << row.className << " is linked into the program";
        EXPECT_STREQ(cls->m_lpszClassName, row.className);
        EXPECT_TRUE(cls->IsDerivedFrom(ZT_RUNTIME_CLASS(ZtPage)));
        EXPECT_EQ(cls->GetBaseClass(), ZT_RUNTIME_CLASS(ZtPage)) << "every page derives the page base directly";
        std::unique_ptr<ZtPage> page(cls->CreateObjectAs<ZtPage>());
        if (row.tool == TOOL_JAW_PLANE)
        {
            EXPECT_EQ(page, nullptr) << "the jaw plane class makes no page";
            continue;
        }
        ASSERT_TRUE(page) << row.className;
        EXPECT_EQ(page->GetTemplateId(), row.templateId);
        ZtRuntimeClass* next = page->GetNextPage();
        EXPECT_STREQ(next ? next->m_lpszClassName : "none", row.nextPage ? row.nextPage : "none");
        ++pages;
    }
    EXPECT_EQ(pages, 17);
}

TEST(ToolPages, TitlesAndHelpsGoIntoTheStringTable)
{
    ZtStringTable::Clear();
    RegisterPageStrings();
    EXPECT_EQ(ZtStringTable::Load(8), "牙颌轴向调整");
    EXPECT_EQ(ZtStringTable::Load(25), "牙齿基准&切分预览");
    EXPECT_EQ(ZtStringTable::Load(667), "线性简化牙颌模型大小");
    EXPECT_EQ(ZtStringTable::Load(28), "通过复选框选择要显示的碰撞类型");
    EXPECT_FALSE(ZtStringTable::Has(0));
    EXPECT_EQ(ZtStringTable::Load(12345), "");
}

TEST(ToolPages, TrimmingPageButtons)
{
    JawTailorDlg page;
    EXPECT_EQ(page.GetButtonType(), 14);
}

class ToolPageHostTest : public MainWindowTest
{
};

TEST_F(ToolPageHostTest, PagesShowTheirTitleAndHelp)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CJawsAxialDlg));
    ASSERT_TRUE(dlg->GetCurrentPage());
    EXPECT_EQ(dlg->GetCurrentPage()->GetTitleText(), QStringLiteral("牙颌轴向调整"));
    EXPECT_TRUE(dlg->GetCurrentPage()->GetHelpText().startsWith(QStringLiteral("用于指定上下牙颌")));
    Send(WM_OPEN_TOOL_PAGE, TOOL_SKULL);  // needs teeth
    ZtJaw* upper = AddJaw(Model(), true);
    AddTooth(Model(), upper, 11);
    Send(WM_OPEN_TOOL_PAGE, TOOL_SKULL);
    ASSERT_EQ(PageClass(), "CSkullGeneratePage");
    EXPECT_TRUE(dlg->GetCurrentPage()->GetTitleText().isEmpty()) << "the skull page loads no title";
}

TEST_F(ToolPageHostTest, PreconditionChecksTellWhyInTheirBoxes)
{
    EXPECT_EQ(CJawsAxialDlg::CheckPrecondition(dlg.get()), nullptr);
    EXPECT_EQ(CTeethBiteDlg::CheckPrecondition(dlg.get()), nullptr);
    EXPECT_EQ(AlignmentPage::CheckPrecondition(dlg.get()), nullptr);
    const auto shown = answers->GetShown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, ZtMsgBoxKind::Warn);
    EXPECT_EQ(shown[0].text, "牙颌模型不存在，无法调整牙颌轴向！");
    EXPECT_EQ(shown[1].kind, ZtMsgBoxKind::Error);
    EXPECT_EQ(shown[1].text, "不能进行咬合!   缺少上、下牙颌数据，请导入模型！");
    EXPECT_EQ(shown[2].kind, ZtMsgBoxKind::Error);

    answers->Clear();
    ZtJaw* upper = AddJaw(Model(), true);
    ZtJaw* lower = AddJaw(Model(), false);
    AddTooth(Model(), lower, 31);
    EXPECT_EQ(CJawsAxialDlg::CheckPrecondition(dlg.get()), ZT_RUNTIME_CLASS(CJawsAxialDlg));
    EXPECT_EQ(CTeethBiteDlg::CheckPrecondition(dlg.get()), ZT_RUNTIME_CLASS(CTeethBiteDlg));
    EXPECT_EQ(AlignmentPage::CheckPrecondition(dlg.get()), nullptr);
    EXPECT_EQ(answers->Texts(), std::vector<std::string>{"上牙颌没有牙齿！"});
    AddTooth(Model(), upper, 11);
    EXPECT_EQ(AlignmentPage::CheckPrecondition(dlg.get()), ZT_RUNTIME_CLASS(AlignmentPage));
    // Without a main window the checks see an empty case.
    EXPECT_EQ(CTeethBiteDlg::CheckPrecondition(nullptr), nullptr);
}

TEST_F(ToolPageHostTest, CollisionCheckBoxesOfAPage)
{
    ZtJaw* upper = AddJaw(Model(), true);
    AddTooth(Model(), upper, 11);
    Send(WM_OPEN_TOOL_PAGE, TOOL_COLLISION);
    ZtPage* page = dlg->GetCurrentPage();
    ASSERT_EQ(PageClass(), "CAuxCtrlDlg");
    // The main window asks the open page, whatever its class.
    auto* asked = dynamic_cast<ToolPage*>(page);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->ShowsAdjacentCollisions()) << "checked when the page opens";
    EXPECT_FALSE(asked->ShowsOpposingCollisions());
    page->CheckDlgButton(CAuxCtrlDlg::ID_OPPOSING_COLLISIONS, BST_CHECKED);
    EXPECT_TRUE(asked->ShowsOpposingCollisions());
    page->CheckDlgButton(CAuxCtrlDlg::ID_ADJACENT_COLLISIONS, BST_UNCHECKED);
    EXPECT_FALSE(asked->ShowsAdjacentCollisions());
}

// ---------------------------------------------------------------- the page kit through the host

namespace {

// Writes its number into a log when undone.
class CountingRecord : public ZtUndoData
{
public:
    CountingRecord(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void Undo() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

}  // namespace

// Each page gets the selection types of its row when it opens, and the host's
// come back when it goes.
TEST_F(ToolPageHostTest, EveryPageGetsItsSelectionTypesWhenItOpens)
{
    view.SetSelectType({ZT_OBJ_JAW, ZT_OBJ_TOOTH});
    view.SetAllowMultiSel(true);
    dlg->SaveSelectionFilter();  // the host's types
    for (const ToolPageRow& row : GetToolPageTable())
    {
        if (!row.className || row.tool == TOOL_JAW_PLANE) continue;
        SCOPED_TRACE(row.className);
        dlg->SwitchPage(ToolPageOpener::ToolPageClass(row.tool));
        ASSERT_EQ(PageClass(), row.className);
        if (row.setsSelection)
            EXPECT_EQ(view.GetSelectType(), row.selectionTypes);
        else
            EXPECT_EQ(view.GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_JAW, ZT_OBJ_TOOTH}));
        EXPECT_EQ(view.IsAllowMultiSel(), !row.singleSelection);
        dlg->SwitchPage(nullptr);
        EXPECT_EQ(view.GetSelectType(), (std::vector<std::uint64_t>{ZT_OBJ_JAW, ZT_OBJ_TOOTH}));
        EXPECT_TRUE(view.IsAllowMultiSel());
    }
}

// While a page is open the tooth references show or hide as its row says,
// and the view bar's tooth-reference button with them; the host asks the
// table, never the page's class.
TEST_F(ToolPageHostTest, EveryPageHidesTheToothReferencesAsItsRowSays)
{
    for (const ToolPageRow& row : GetToolPageTable())
    {
        if (!row.className || row.tool == TOOL_JAW_PLANE) continue;
        SCOPED_TRACE(row.className);
        view.SetShowToothRef(true);
        dlg->SwitchPage(ToolPageOpener::ToolPageClass(row.tool));
        ASSERT_EQ(PageClass(), row.className);
        const bool hides = (row.viewTraits & kHidesToothReference) != 0;
        EXPECT_EQ(view.IsShowToothRef(), !hides);
        EXPECT_EQ(dlg->GetTopViewBar()->IsButtonEnabled(kToothReferenceViewButton), !hides);
        dlg->SwitchPage(nullptr);
        EXPECT_TRUE(dlg->GetTopViewBar()->IsButtonEnabled(kToothReferenceViewButton));
    }
}

// Every page reverts as its row says, from its undo records: once per record
// or until the stack is empty (the rows that give the jaws back as they
// opened too); the page base's cancel then takes back the records sealed out
// of the user's undo (a tool change, a stack kept short). The jaws come back
// exactly, face labels included.
TEST_F(ToolPageHostTest, EveryPageRevertsAsItsRowSays)
{
    ZtJaw* upper = AddJaw(Model(), true);
    ZtJaw* lower = AddJaw(Model(), false);
    ZtJaw upperBefore, lowerBefore;
    upperBefore.CopyGeometry(*upper);
    lowerBefore.CopyGeometry(*lower);
    const std::vector<int> lowerLabels = lower->GetFace2ToothIndex();
    int checked = 0;
    for (const ToolPageRow& row : GetToolPageTable())
    {
        if (!row.className || row.revert == ZtRevertKind::Own) continue;
        SCOPED_TRACE(row.className);
        dlg->SwitchPage(ToolPageOpener::ToolPageClass(row.tool));
        auto* page = dynamic_cast<ToolPage*>(dlg->GetCurrentPage());
        ASSERT_TRUE(page);
        // The jaws change through the page's runner; those records leave the
        // user's reach.
        RunMeshEdit(*page, *upper, ZtMeshSnapshot::Positions, [](ZtMesh& mesh, const ZtCancelCheck&) {
            mesh.SetVertex(0, ZtPoint(-5, -5, 3));
            ZtOpResult r;
            r.changes = ZT_MESH_POSITIONS;
            return r;
        });
        RunMeshEdit(*page, *lower, ZtMeshSnapshot::Geometry, [](ZtMesh& mesh, const ZtCancelCheck&) {
            mesh.RemoveFaces({0, 1}, true);
            ZtOpResult r;
            r.changes = ZT_MESH_FACES;
            return r;
        });
        ASSERT_EQ(page->GetUndoCount(), 2u);
        page->SealUndoData();
        std::vector<int> undone;
        for (int id = 1; id <= 3; ++id) page->AddUndoData(new CountingRecord(undone, id));
        ASSERT_TRUE(page->Cancel());
        EXPECT_EQ(undone, (std::vector<int>{3, 2, 1}));
        EXPECT_TRUE(page->IsUndoEmpty());
        EXPECT_EQ(page->GetSealedUndoCount(), 0u);
        EXPECT_EQ(upper->GetPositions(), upperBefore.GetPositions());
        EXPECT_EQ(lower->GetTriangles(), lowerBefore.GetTriangles());
        EXPECT_EQ(lower->GetFace2ToothIndex(), lowerLabels);
        dlg->SwitchPage(nullptr);
        ++checked;
    }
    EXPECT_EQ(checked, 10);
}

// The key pass-through pages keep Enter and Escape typed into their controls
// from the dialog manager: the page neither finishes nor cancels.
TEST_F(ToolPageHostTest, KeyPassThroughPagesKeepEnterAndEscapeInTheirControls)
{
    AddJaw(Model(), true);
    AddJaw(Model(), false);
    for (int tool : {int(TOOL_JAW_SIMPLIFY), int(TOOL_COLLISION)})
    {
        if (tool == TOOL_COLLISION) AddTooth(Model(), Model().GetJaw(true), 11);
        dlg->SwitchPage(ToolPageOpener::ToolPageClass(tool));
        ZtPage* page = dlg->GetCurrentPage();
        ASSERT_TRUE(page);
        auto* edit = new QLineEdit(page->GetBody());
        edit->show();
        edit->setFocus();
        QApplication::processEvents();
        QTest::keyClicks(edit, "42");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(dlg->GetCurrentPage(), page) << "tool " << tool << ": the page is still open";
        EXPECT_EQ(edit->text(), "42");
        dlg->SwitchPage(nullptr);
    }
}

// A page's long work: one that ends within a moment shows no dialog; one that
// does not shows the wait dialog with "取消", whose press it sees between its
// steps; the page is told it was cancelled.
TEST_F(ToolPageHostTest, LongWorkShowsTheWaitDialogWhoseCancelStopsIt)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CJawsAxialDlg));
    ZtPage* page = dlg->GetCurrentPage();
    ASSERT_TRUE(page);
    int dialogs = 0;
    bool cancelShown = false;
    ToolPageSetWaitHookForTest([&](ZtWait& wait) {
        ++dialogs;
        cancelShown = wait.IsCancelShown();
        QTimer::singleShot(50, &wait, [&wait] { wait.OnCancel(); });
    });
    int steps = 0;
    EXPECT_TRUE(ToolPageRunLong(*page, [&](const ZtCancelCheck&) { ++steps; }));
    EXPECT_EQ(dialogs, 0) << "no dialog for work done at once";
    EXPECT_EQ(steps, 1);

    bool sawCancel = false;
    EXPECT_FALSE(ToolPageRunLong(*page, [&](const ZtCancelCheck& cancelled) {
        sawCancel = WaitUntil([&] { return ZtCancelled(cancelled); });
    }));
    ToolPageSetWaitHookForTest(nullptr);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(sawCancel) << "the work was asked to stop";
}

// The kit's one way to edit a mesh, for every way an edit ends: a change is
// one record whose undo gives back positions, faces and a jaw's labels (the
// labels carried by the face-origin map meanwhile); a failure leaves the mesh
// as it was even when the operation scribbled on it, and shows the page's
// text; nothing to do and a cancel leave no record and show nothing.
TEST_F(ToolPageHostTest, TheMeshEditRunnerEndsEveryEditOneWay)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CJawsAxialDlg));
    auto* page = dynamic_cast<ToolPage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    using O = ToolPageEditOutcome;
    enum Op { MoveVertex, DropFirstFace, ScribbleThenFail, NothingToDo, WaitForCancel };
    struct Row
    {
        const char* name;
        Op op;
        ZtMeshSnapshot::Kind kind;
        bool cancellable;
        O outcome;
    };
    const Row rows[] = {
        {"positions here", MoveVertex, ZtMeshSnapshot::Positions, false, O::Changed},
        {"positions on a worker", MoveVertex, ZtMeshSnapshot::Positions, true, O::Changed},
        {"faces here", DropFirstFace, ZtMeshSnapshot::Geometry, false, O::Changed},
        {"faces on a worker", DropFirstFace, ZtMeshSnapshot::Geometry, true, O::Changed},
        {"failure here", ScribbleThenFail, ZtMeshSnapshot::Geometry, false, O::Failed},
        {"failure on a worker", ScribbleThenFail, ZtMeshSnapshot::Geometry, true, O::Failed},
        {"nothing to do", NothingToDo, ZtMeshSnapshot::Positions, false, O::Unchanged},
        {"cancelled", WaitForCancel, ZtMeshSnapshot::Geometry, true, O::Cancelled},
    };
    ToolPageSetWaitHookForTest([](ZtWait& wait) { QTimer::singleShot(50, &wait, [&wait] { wait.OnCancel(); }); });
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ZtJaw jaw;
        static_cast<ZtMesh&>(jaw) = fixtures::Grid(3);
        jaw.CalculateFaceNormal();
        for (int f = 0; f < jaw.GetFaceCount(); ++f) jaw.GetFace2ToothIndex().push_back(11 + f % 3);
        const ZtJaw before = jaw;
        page->ClearUndoData();
        answers->Clear();
        const ZtMeshSnapshot::Kind kind = row.kind;
        const ToolPageMeshOp op = [&](ZtMesh& mesh, const ZtCancelCheck& cancelled) {
            ZtOpResult r;
            switch (row.op)
            {
            case MoveVertex:
                mesh.SetVertex(4, mesh.GetPos(4) + ZtVector(0, 0, 1));
                r.changes = ZT_MESH_POSITIONS;
                break;
            case DropFirstFace:
                mesh.RemoveFaces({0}, false);
                r.changes = ZT_MESH_FACES;
                for (int f = 1; f <= mesh.GetFaceCount(); ++f) r.faceSource.push_back(f);
                break;
            case ScribbleThenFail:
                mesh.SetVertex(4, mesh.GetPos(4) + ZtVector(0, 0, 1));
                r.status = ZtOpStatus::Failed;
                break;
            case NothingToDo: break;
            case WaitForCancel:
                while (!ZtCancelled(cancelled)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                mesh.RemoveFaces({0}, false);
                r.changes = ZT_MESH_FACES;
                break;
            }
            return r;
        };
        ToolPageEditOptions how;
        how.failText = "操作失败";
        how.cancellable = row.cancellable;
        const ToolPageEditResult edit = RunMeshEdit(*page, jaw, kind, op, how);
        EXPECT_EQ(edit.outcome, row.outcome);
        const bool changed = row.outcome == O::Changed;
        EXPECT_EQ(page->GetUndoCount(), changed ? 1u : 0u);
        EXPECT_EQ(answers->Texts(), row.outcome == O::Failed ? std::vector<std::string>{"操作失败"} : std::vector<std::string>{});
        EXPECT_EQ(jaw.GetFace2ToothIndex().size(), size_t(jaw.GetFaceCount()));
        if (row.op == DropFirstFace)
            for (int f = 0; f < jaw.GetFaceCount(); ++f)
                EXPECT_EQ(jaw.GetFace2ToothIndex()[size_t(f)], before.GetFace2ToothIndex()[size_t(f + 1)]) << f;
        EXPECT_EQ(jaw.GetPositions() == before.GetPositions() && jaw.GetTriangles() == before.GetTriangles(), !changed);
        if (!changed) continue;
        EXPECT_EQ(NewestMeshEdit(*page), &jaw);
        page->Undo();
        EXPECT_TRUE(page->IsUndoEmpty());
        EXPECT_EQ(jaw.GetPositions(), before.GetPositions());
        EXPECT_EQ(jaw.GetTriangles(), before.GetTriangles());
        EXPECT_EQ(jaw.GetFace2ToothIndex(), before.GetFace2ToothIndex());
    }
    ToolPageSetWaitHookForTest(nullptr);
}

// An edit of several meshes is one record; a mesh of it that dies before the
// undo (a tooth deleted while the page is open) is forgotten, and the undo
// gives back the others without touching the dead one's memory.
TEST_F(ToolPageHostTest, AnEditOfSeveralMeshesForgetsAMeshThatDied)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CJawsAxialDlg));
    auto* page = dynamic_cast<ToolPage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    page->ClearUndoData();
    ZtMesh kept = fixtures::Grid(3);
    auto dying = std::make_unique<ZtMesh>(fixtures::Grid(3));
    const ZtMesh start = kept;
    const ToolPageEditResult edit =
        RunMeshesEdit(*page, {&kept, dying.get()}, ZtMeshSnapshot::Positions, [&] {
            for (ZtMesh* m : {&kept, dying.get()}) m->SetVertex(4, m->GetPos(4) + ZtVector(0, 0, 1));
            ZtOpResult r;
            r.changes = ZT_MESH_POSITIONS;
            return r;
        });
    ASSERT_TRUE(edit.Changed());
    ASSERT_EQ(page->GetUndoCount(), 1u);
    auto* record = dynamic_cast<ZtMeshUndoData*>(page->GetUndoData(0));
    ASSERT_TRUE(record);
    const ZtMesh* dead = dying.get();
    ASSERT_TRUE(record->Holds(dead));
    dying.reset();
    EXPECT_FALSE(record->Holds(dead)) << "the record let go of the dead mesh";
    EXPECT_EQ(record->GetMeshCount(), 1);
    page->Undo();
    EXPECT_TRUE(page->IsUndoEmpty());
    EXPECT_EQ(kept.GetPositions(), start.GetPositions()) << "the living mesh is given back";
}

// A live preview through the kit: every run starts again from the mesh as it
// was before the first (so runs do not pile up), a failed run leaves it so,
// commit keeps the last run as one record whose undo gives the start back,
// and cancel gives the start back with no record.
TEST_F(ToolPageHostTest, AMeshPreviewRunsFromItsStartAndEndsInOneRecordOrNone)
{
    dlg->SwitchPage(ZT_RUNTIME_CLASS(CJawsAxialDlg));
    auto* page = dynamic_cast<ToolPage*>(dlg->GetCurrentPage());
    ASSERT_TRUE(page);
    for (const bool commit : {true, false})
    {
        SCOPED_TRACE(commit ? "commit" : "cancel");
        page->ClearUndoData();
        ZtMesh mesh = fixtures::Grid(3);
        const ZtMesh start = mesh;
        ZtMeshPreview preview;
        const auto lift = [](double dz) {
            return [dz](ZtMesh& m, const ZtCancelCheck&) {
                ZtOpResult r;
                m.SetVertex(5, m.GetPos(5) + ZtVector(0, 0, dz));
                r.changes = ZT_MESH_POSITIONS;
                return r;
            };
        };
        for (const double dz : {1.0, 2.0, 3.0})
            EXPECT_EQ(PreviewMeshEdit(*page, preview, mesh, ZtMeshSnapshot::Positions, lift(dz)).outcome,
                      ToolPageEditOutcome::Changed);
        EXPECT_DOUBLE_EQ(mesh.GetPos(5).z, start.GetPos(5).z + 3.0) << "the last run on the start, not on the runs before";
        const auto fail = [](ZtMesh& m, const ZtCancelCheck&) {
            m.SetVertex(5, m.GetPos(5) + ZtVector(0, 0, 9));
            ZtOpResult r;
            r.status = ZtOpStatus::Failed;
            return r;
        };
        EXPECT_EQ(PreviewMeshEdit(*page, preview, mesh, ZtMeshSnapshot::Positions, fail).outcome, ToolPageEditOutcome::Failed);
        EXPECT_EQ(mesh.GetPositions(), start.GetPositions()) << "a failed run shows the start";
        PreviewMeshEdit(*page, preview, mesh, ZtMeshSnapshot::Positions, lift(2.0));
        EXPECT_TRUE(page->IsUndoEmpty()) << "no record while previewing";
        if (commit)
        {
            EXPECT_TRUE(CommitMeshPreview(*page, preview));
            EXPECT_DOUBLE_EQ(mesh.GetPos(5).z, start.GetPos(5).z + 2.0);
            ASSERT_EQ(page->GetUndoCount(), 1u);
            EXPECT_EQ(NewestMeshEdit(*page), &mesh);
            page->Undo();
        }
        else
        {
            CancelMeshPreview(*page, preview);
            EXPECT_TRUE(page->IsUndoEmpty());
        }
        EXPECT_EQ(mesh.GetPositions(), start.GetPositions());
        EXPECT_FALSE(preview.IsActive());
        EXPECT_FALSE(CommitMeshPreview(*page, preview)) << "nothing left to commit";
    }
}

// Background work of a page: results come on the user-interface thread, only
// a key's newest start counts, a closed helper applies nothing, and every
// start settles once whatever became of its result.
TEST(ToolPageBackgroundTest, ResultsOfTheNewestStartArriveOnTheUserInterfaceThread)
{
    ToolPageBackground background;
    const std::thread::id ui = std::this_thread::get_id();
    std::vector<std::string> applied;
    std::vector<bool> onUi;
    int settled = 0;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    auto start = [&](int key, const std::string& name, bool waitForGate) {
        background.Start(
            key,
            [&, name, waitForGate, open]() -> ToolPageBackground::Apply {
                if (waitForGate) open.wait();
                return [&, name] {
                    applied.push_back(name);
                    onUi.push_back(std::this_thread::get_id() == ui);
                };
            },
            [&] { ++settled; });
    };
    start(11, "11 first", true);   // held until the newer start of 11 is made
    start(11, "11 newer", false);
    start(21, "21", false);
    EXPECT_EQ(background.Pending(), 3);
    gate.set_value();
    ASSERT_TRUE(background.Wait(-1));
    std::sort(applied.begin(), applied.end());
    EXPECT_EQ(applied, (std::vector<std::string>{"11 newer", "21"})) << "the stale result of 11 is dropped";
    EXPECT_EQ(onUi, (std::vector<bool>{true, true}));
    EXPECT_EQ(settled, 3);
    EXPECT_EQ(background.Pending(), 0);

    // Closed: the running work ends, its result is dropped, its start settles.
    applied.clear();
    start(31, "31", false);
    background.Close();
    EXPECT_TRUE(background.IsClosed());
    ASSERT_TRUE(background.Wait(-1));
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(settled, 4);
}
