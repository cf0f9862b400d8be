// The tool openers and the pages' own precondition checks.
#include <gtest/gtest.h>

#include "AutoSaveMgr.h"
#include "CaseFixtures.h"
#include "CaseScene.h"
#include "ZtReadWriteFile.h"
#include "PageHostRules.h"
#include "ReferenceAdvice.h"
#include "ToolOpeners.h"

using namespace casefx;

namespace {

// The shapes of case that Build can make. Each kind stops Build at a later step, except CutUnnamed
// and CutWithGum, which only change the lower tooth's number or add a gum.
enum class CaseKind
{
    Empty,          // no jaws
    Jaws,           // two jaws, nothing cut
    CutUnnamed,     // both jaws cut, one tooth without a valid number
    Cut,            // both jaws cut into numbered teeth, no gum
    CutWithGum,     // as Cut, with an upper gum
    UpperTeethOnly, // teeth on the upper jaw only
};

void Build(ZtModel& model, CaseKind kind)
{
    // An empty case gets no jaws at all, so jaw queries see nothing.
    if (kind == CaseKind::Empty) return;
    ZtJaw* upper = AddJaw(model, true);
    ZtJaw* lower = AddJaw(model, false);
    if (kind == CaseKind::Jaws) return;
    AddDentition(model, upper);
    AddTooth(model, upper, 11);
    AddTooth(model, upper, 21, 5);
    // UpperTeethOnly stops before the lower jaw gets a dentition or teeth, while the lower jaw
    // itself still exists.
    if (kind == CaseKind::UpperTeethOnly) return;
    AddDentition(model, lower);
    // Number -1 is the tooth without a valid number that makes IsAllToothNamed fail in the
    // CutUnnamed rows.
    AddTooth(model, lower, kind == CaseKind::CutUnnamed ? -1 : 31);
    if (kind == CaseKind::CutWithGum) AddGum(model, upper);
}

// The main window as the openers see it, over a real case; everything the
// openers do is written into one line.
class TableHost : public ToolOpenerHost
{
public:
    // The tree is pointed at the same model that the scene reads, so the tree entries the scene
    // records refer to this case.
    TableHost(ZtModel& model, bool refs, bool pageOpen, bool answer)
        : m_model(model), m_refs(refs), m_pageOpen(pageOpen), m_answer(answer)
    {
        tree.model = &model;
    }

    void RecalcLayout() override { ++layouts; }
    // References and the open-page state are fixed by the row and do not depend on the model.
    bool IsReferenceComplete() override { return m_refs; }
    bool HasOpenPage() override { return m_pageOpen; }
    // Each query builds a new CaseScene over the live model, so its answer follows any change the
    // opener has already made.
    bool HasTeeth() override { return Scene().HasTeeth(); }
    bool IsAllToothNamed() override { return Scene().IsAllToothNamed(); }
    bool HasLiveDentition() override { return Scene().HasLiveDentition(); }
    bool HasLiveTeethInBothJaws() override { return Scene().HasLiveTeethInBothJaws(); }
    // Questions go through Ask, which logs the question and returns the row's fixed answer, so a
    // row with answer false shows the question with nothing after it.
    bool ConfirmDeleteTeeth() override { return Scene().ConfirmDeleteTeeth(Ask()); }
    bool RestoreRecycleBinForToothCut() override { return Scene().RestoreRecycleBinForToothCut(Ask()); }
    // A plain switch is logged as "open:" and the checked switch as "checked:", so a row can tell
    // which one the opener used.
    void SwitchToToolPage(int tool) override { Add("open:" + std::to_string(tool)); }
    void SwitchToCheckedToolPage(int tool) override { Add("checked:" + std::to_string(tool)); }
    void ShowOpenerWarning(const std::string& text) override { Add("warn:" + text); }
    void ShowOpenerError(const std::string& text) override { Add("error:" + text); }

    // The log holds every action in order, joined by '|', for example "ask:<question>|open:11"
    // when a question comes before a page.
    std::string log;
    // The number of RecalcLayout calls; the table test expects exactly 1 or 0.
    int layouts = 0;
    RecordingTree tree;

private:
    // The scene is built anew on each call, but m_view, m_whole and tree persist, so state
    // recorded by one call is visible to the next.
    CaseScene Scene() { return CaseScene(m_model, tree, m_view, m_whole); }
    AskUser Ask()
    {
        return [this](const std::string& text) {
            Add("ask:" + text);
            return m_answer;
        };
    }
    // The separator is added only between entries, so a single action leaves no '|' in the log.
    void Add(const std::string& s) { log += (log.empty() ? "" : "|") + s; }

    ZtModel& m_model;
    RecordingView m_view;
    WholeJawFlags m_whole;
    bool m_refs;
    bool m_pageOpen;
    bool m_answer;
};

// One row of the opener table. Its name becomes the test name, so each name must be unique and a
// valid identifier.
struct OpenerCase
{
    const char* name;
    int tool;
    bool refs;
    bool pageOpen;
    CaseKind kind;
    bool answer;
    // The exact log the opener must leave; an empty string means it did nothing visible.
    const char* expected;  // what the opener did
};

class ToolOpenerTable : public ::testing::TestWithParam<OpenerCase>
{
};

// Tools that recalculate the layout first (also when they then refuse).
bool LaysOut(int tool)
{
    // The six tools excluded here must show no layout call. Any tool outside 0 to kLastTool, such
    // as -1, also gives false, so no layout is expected for it.
    return tool >= 0 && tool <= kLastTool && tool != TOOL_TOOTH_NUMBERING && tool != TOOL_SKULL &&
           tool != TOOL_JAW_TRIM && tool != TOOL_JAW_SIMPLIFY && tool != TOOL_COLLISION && tool != TOOL_MESH_DOCTOR;
}

}  // namespace

TEST_P(ToolOpenerTable, Opens)
{
    const OpenerCase c = GetParam();
    ZtModel model;
    Build(model, c.kind);
    TableHost host(model, c.refs, c.pageOpen, c.answer);
    // The opener runs once on a freshly built case, so each row's log starts empty.
    RunToolOpener(c.tool, host);
    EXPECT_EQ(host.log, c.expected);
    // The layout count does not depend on the outcome, so a refusal row for a tool that lays out
    // still expects one call.
    EXPECT_EQ(host.layouts, LaysOut(c.tool) ? 1 : 0);
}

using K = CaseKind;
// The order of an opener's checks can be read from the rows. BiteReferencesWhilePageOpen warns
// with a page open, so the reference check comes before the page check for tool 1. RepairPageOpen
// is silent even with references incomplete, so tool 4 never checks references.
INSTANTIATE_TEST_SUITE_P(
    Tools, ToolOpenerTable,
    ::testing::Values(
        OpenerCase{"Tool3DoesNothing", 3, true, false, K::Cut, true, ""},
        OpenerCase{"Tool19DoesNothing", 19, true, false, K::Cut, true, ""},
        OpenerCase{"NegativeToolDoesNothing", -1, true, false, K::Cut, true, ""},
        // 0 jaw axis
        OpenerCase{"JawAxisReferences", 0, false, true, K::Cut, true, "warn:基准未完成，牙颌轴向调整不可用"},
        OpenerCase{"JawAxisPageOpen", 0, true, true, K::Cut, true, ""},
        OpenerCase{"JawAxisChecked", 0, true, false, K::Jaws, true, "checked:0"},
        // 1 bite: the teeth test comes before the page-open test
        OpenerCase{"BiteReferencesWhilePageOpen", 1, false, true, K::Cut, true, "warn:基准未完成，牙颌咬合不可用"},
        OpenerCase{"BiteNoTeethWhilePageOpen", 1, true, true, K::Jaws, true, "warn:牙齿缺失，牙颌咬合不可用"},
        OpenerCase{"BiteNoLowerTeeth", 1, true, false, K::UpperTeethOnly, true, "warn:牙齿缺失，牙颌咬合不可用"},
        OpenerCase{"BitePageOpen", 1, true, true, K::Cut, true, ""},
        OpenerCase{"BiteChecked", 1, true, false, K::Cut, true, "checked:1"},
        // 2 tooth cut
        OpenerCase{"ToothCutReferences", 2, false, false, K::Jaws, true, "warn:基准未完成，牙冠切分不可用"},
        OpenerCase{"ToothCutPageOpen", 2, true, true, K::Jaws, true, ""},
        OpenerCase{"ToothCutOpens", 2, true, false, K::Jaws, true, "open:2"},
        // 4 adjacent-surface repair: errors, and no reference test
        OpenerCase{"RepairPageOpen", 4, false, true, K::Empty, true, ""},
        OpenerCase{"RepairNoTeeth", 4, false, false, K::Jaws, true, "error:请完成牙齿切分后，再进行修补邻接面操作"},
        OpenerCase{"RepairUnnamed", 4, false, false, K::CutUnnamed, true, "error:请完成牙齿编号后，再进行修补邻接面操作"},
        OpenerCase{"RepairOpens", 4, false, false, K::Cut, true, "open:4"},
        // 5 virtual gum: warnings
        OpenerCase{"GumReferences", 5, false, true, K::Cut, true, "warn:基准未完成，虚拟牙龈不可用"},
        OpenerCase{"GumPageOpen", 5, true, true, K::Jaws, true, ""},
        OpenerCase{"GumNoDentition", 5, true, false, K::Jaws, true, "warn:模型未进行切牙，不能执行虚拟牙龈操作"},
        OpenerCase{"GumUnnamed", 5, true, false, K::CutUnnamed, true, "warn:请完成牙齿编号后，再进行虚拟牙龈操作"},
        OpenerCase{"GumOpens", 5, true, false, K::Cut, true, "open:5"},
        // 6, 8, 9, 10: layout, page test, open
        OpenerCase{"FillHoleOpens", 6, false, false, K::Empty, true, "open:6"},
        OpenerCase{"FillHolePageOpen", 6, false, true, K::Empty, true, ""},
        OpenerCase{"SmoothOpens", 8, false, false, K::Jaws, true, "open:8"},
        OpenerCase{"CarvePageOpen", 9, true, true, K::Jaws, true, ""},
        OpenerCase{"JawPlaneSwitches", 10, false, false, K::Jaws, true, "open:10"},
        // 7 virtual root: warnings
        OpenerCase{"RootReferences", 7, false, false, K::Cut, true, "warn:基准未完成，虚拟压根不可用"},
        OpenerCase{"RootNoTeeth", 7, true, false, K::Jaws, true, "warn:请完成牙齿切分后，再进行生成牙根操作"},
        OpenerCase{"RootUnnamed", 7, true, false, K::CutUnnamed, true, "warn:请完成牙齿编号后，再进行生成牙根操作"},
        OpenerCase{"RootOpens", 7, true, false, K::Cut, true, "open:7"},
        // 11, 12, 14, 15, 18: the delete question before the page
        OpenerCase{"SplitWithoutTeethAsksNothing", 11, false, false, K::Jaws, false, "open:11"},
        OpenerCase{"SplitAsksAboutTeethAndGums", 11, false, false, K::CutWithGum, true,
                   "ask:牙齿和牙龈将被删除，是否继续？|open:11"},
        OpenerCase{"ReferenceAsksAboutTeeth", 12, false, false, K::Cut, true, "ask:牙齿将被删除，是否继续？|open:12"},
        OpenerCase{"ReferenceRefused", 12, false, false, K::Cut, false, "ask:牙齿将被删除，是否继续？"},
        OpenerCase{"ReferencePageOpen", 12, false, true, K::Cut, true, ""},
        OpenerCase{"TrimPageOpen", 14, false, true, K::Cut, true, ""},
        OpenerCase{"TrimAsks", 14, false, false, K::CutWithGum, false, "ask:牙齿和牙龈将被删除，是否继续？"},
        OpenerCase{"SimplifyOpens", 15, false, false, K::Jaws, true, "open:15"},
        OpenerCase{"MeshDoctorAsks", 18, false, false, K::Cut, true, "ask:牙齿将被删除，是否继续？|open:18"},
        // 13 and 17 replace an open page when the case has teeth
        OpenerCase{"SkullNoTeeth", 13, true, false, K::Jaws, true, "warn:牙齿未完成，头颅匹配不可用"},
        OpenerCase{"SkullReplacesOpenPage", 13, false, true, K::Cut, true, "open:13"},
        OpenerCase{"CollisionNoTeeth", 17, true, true, K::Jaws, true, "warn:牙齿未完成，碰撞检测不可用"},
        OpenerCase{"CollisionReplacesOpenPage", 17, false, true, K::Cut, true, "open:17"},
        // 16 alignment
        OpenerCase{"AlignmentReferences", 16, false, false, K::Cut, true, "warn:基准未完成，牙颌咬合不可用"},
        OpenerCase{"AlignmentPageOpen", 16, true, true, K::Cut, true, ""},
        OpenerCase{"AlignmentChecked", 16, true, false, K::UpperTeethOnly, true, "checked:16"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal for incomplete references is followed by the teeth that stop it,
// each with what it lacks and the ways on (click it again, or mark it
// missing); every page that needs the references says the same.
TEST(ToolOpenerReferences, TheRefusalNamesTheTeethThatStopItAndTheWaysOn)
{
    // The only change from TableHost is that ReferenceBlockers returns the advice built from this
    // host's own reference store; the opener appends that advice to its refusal.
    class Host : public TableHost
    {
    public:
        using TableHost::TableHost;
        std::string ReferenceBlockers() override { return IncompleteReferencesAdvice(refs); }
        ZtToothRefStore refs;
    };
    ZtModel model;
    Build(model, CaseKind::Jaws);
    Host host(model, false, false, true);
    // Tooth 37 on the lower jaw is added before tooth 14 on the upper jaw, yet the expected text
    // lists 14 first. The advice is therefore ordered by jaw, not by the order in which references
    // were added.
    host.refs.Add(std::make_unique<ZtToothRef>(ZtFDI(37), model.GetJaw(false)));
    auto side = std::make_unique<ZtToothRef>(ZtFDI(14), model.GetJaw(true));
    host.refs.Add(std::move(side));
    for (const auto& [tool, refusal] : std::vector<std::pair<int, std::string>>{
             {TOOL_TOOTH_CUT, "基准未完成，牙冠切分不可用"}, {TOOL_VIRTUAL_GUM, "基准未完成，虚拟牙龈不可用"}}) {
        // The log is cleared for each tool so that each expected string is compared on its own.
        host.log.clear();
        RunToolOpener(tool, host);
        // The upper jaw's tooth first, each on its own line.
        const std::string expected = "warn:" + refusal + "\n牙位14 缺少牙侧点、FACC曲线、中间线、特征点：" + ReferenceWaysOn("14") +
                                     "\n牙位37 缺少牙侧点、FACC曲线、中间线、特征点：" + ReferenceWaysOn("37");
        EXPECT_EQ(host.log, expected);
    }
    // The ways on for a tooth must include the option of marking it missing.
    EXPECT_NE(ReferenceWaysOn("37").find("缺失"), std::string::npos);
    // Without any reference it says where they are made.
    EXPECT_NE(IncompleteReferencesAdvice(ZtToothRefStore()).find("牙齿基准&切分预览"), std::string::npos);
}

// ---------------------------------------------------------------- the questions before pages

class ConfirmDeleteTeethTest : public ::testing::Test
{
protected:
    // The autosave singleton is reset so that the check that autosaving is on again starts from a
    // fresh instance. The tree is pointed at the fixture's model.
    void SetUp() override
    {
        AutoSaveMgr::ResetInstance();
        tree.model = &model;
    }
    void TearDown() override
    {
        model.Clear();
    }
    // Scenes are built on demand, but the tree, view and flags belong to the fixture, so tree.Has
    // sees calls made by any earlier scene in the same test.
    CaseScene Scene() { return CaseScene(model, tree, view, whole); }
    // Every question is recorded in asked and answered with yes, so a test can check both how many
    // questions there were and what they said.
    AskUser Answer(bool yes)
    {
        return [this, yes](const std::string& text) {
            asked.push_back(text);
            return yes;
        };
    }

    ZtModel model;
    RecordingTree tree;
    RecordingView view;
    WholeJawFlags whole;
    std::vector<std::string> asked;
};

TEST_F(ConfirmDeleteTeethTest, YesKeepsTheCutLinesAndDeletesDentitionsAndGums)
{
    ZtJaw* upper = AddJaw(model, true);
    ZtToothList* list = AddDentition(model, upper);
    ZtTooth* t11 = AddTooth(model, upper, 11, 0);
    ZtTooth* t12 = AddTooth(model, upper, 12, 5);
    ZtGum* gum = AddGum(model, upper);
    const ZtCutLine line11 = t11->GetCutLine();
    const ZtCutLine line12 = t12->GetCutLine();
    // The ids are taken before the call because the list and the gum are deleted, and the tree is
    // then checked by these ids.
    const int listId = list->GetID(), gumId = gum->GetID();
    // Face 0 starts out owned by t12, which makes the later check that it is -1 meaningful.
    ASSERT_EQ(upper->GetFace2ToothIndex()[0], t12->GetID());

    ASSERT_TRUE(Scene().ConfirmDeleteTeeth(Answer(true)));
    // The question that mentions gums is asked here because the case has a gum;
    // NoChangesNothingAndRecycledTeethKeepNoLine gets the other question without one.
    EXPECT_EQ(asked, std::vector<std::string>{"牙齿和牙龈将被删除，是否继续？"});
    SavedCutLines& saved = model.GetSavedCutLines();
    // One line is saved for each live tooth, keyed by its number, here 11 and 12.
    EXPECT_EQ(saved.Size(), 2);
    ASSERT_TRUE(saved.Get(11));
    ASSERT_TRUE(saved.Get(12));
    EXPECT_EQ(*saved.Get(11), line11);
    EXPECT_EQ(*saved.Get(12), line12);
    EXPECT_TRUE(model.GetToothLists().empty());
    EXPECT_TRUE(model.GetTeeth().empty());
    EXPECT_TRUE(model.GetGums().empty());
    EXPECT_TRUE(tree.Has("DeleteEntityItem(" + std::to_string(listId) + ")"));
    EXPECT_TRUE(tree.Has("DeleteEntityItem(" + std::to_string(gumId) + ")"));
    EXPECT_EQ(upper->GetFace2ToothIndex()[0], -1) << "no face is owned by a tooth that is gone";
    EXPECT_TRUE(AutoSaveMgr::GetInstance().IsEnabled()) << "autosaving is on again";
}

// The record of the deletion (handed to the page that opens next) gives the
// case back exactly when that page is cancelled: the case file it writes is
// the one written before, byte for byte, and the saved cut lines are as they
// were. Also for teeth in the recycle bin and a gum marked for rebuilding.
TEST_F(ConfirmDeleteTeethTest, TheDeletionsRecordGivesTheCaseBackByteForByte)
{
    // Each variant adds one piece of state that the undo must bring back: a tooth in the recycle
    // bin, a gum flagged for recalculation, or a line already saved for tooth 11 before the
    // deletion.
    struct Case
    {
        const char* name;
        bool recycledTooth;
        bool gumNeedsRebuild;
        bool savedLineBefore;
    };
    for (const Case& c : {Case{"plain", false, false, false}, Case{"recycled tooth", true, false, false},
                          Case{"gum to rebuild", false, true, true}})
    {
        SCOPED_TRACE(c.name);
        // The fixture's model is shared by all iterations, so it is cleared at the start of each
        // one.
        model.Clear();
        ZtJaw* upper = AddJaw(model, true);
        ZtJaw* lower = AddJaw(model, false);
        AddDentition(model, upper);
        AddTooth(model, upper, 11, 0);
        ZtTooth* t12 = AddTooth(model, upper, 12, 5);
        AddDentition(model, lower);
        AddTooth(model, lower, 31, 2);
        ZtGum* gum = AddGum(model, upper);
        gum->SetReCalc(c.gumNeedsRebuild);
        if (c.recycledTooth) t12->SetDeleted(true);
        // Hiding the jaw is more state that the byte comparison checks is restored.
        upper->SetVisible(false);  // shown through its teeth
        // A line different from tooth 11's own cut line, so that restoring the earlier saved line
        // can be told apart from keeping the line stored for the deletion.
        ZtCutLine other(upper, ZtPoint(3, 3, 0), ZtVector(0, 0, 1));
        if (c.savedLineBefore) model.GetSavedCutLines().Set(11, other);
        std::string before;
        ASSERT_TRUE(ZtReadWriteFile(&model).SerializeZTM(before));

        std::unique_ptr<OpenerUndo> undo;
        // Passing &undo asks ConfirmDeleteTeeth for a record that can reverse the deletion.
        ASSERT_TRUE(Scene().ConfirmDeleteTeeth(Answer(true), &undo));
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(model.GetTeeth().empty());
        std::string deleted;
        ASSERT_TRUE(ZtReadWriteFile(&model).SerializeZTM(deleted));
        // The deletion must have changed the written file, otherwise the later match would prove
        // nothing.
        ASSERT_NE(deleted, before);
        // What a page would do meanwhile: add an entity of its own.
        AddGum(model, lower);
        // GetGum(false) is the lower gum just added, so the page's own entity is gone again before
        // Undo runs.
        model.DelEntityByID(model.GetGum(false)->GetID());

        undo->Undo();
        std::string after;
        ASSERT_TRUE(ZtReadWriteFile(&model).SerializeZTM(after));
        // (The first line carries the time it was written, to the millisecond.)
        const auto body = [](const std::string& file) { return file.substr(file.find('\n')); };
        EXPECT_TRUE(body(after) == body(before)) << "the case as it was, byte for byte";
        ASSERT_EQ(model.GetTeeth().size(), 3u);
        // Undo returns the tooth to exactly the recycle bin state it had before.
        EXPECT_EQ(model.GetTooth(12)->IsDeleted(), c.recycledTooth);
        const ZtCutLine* line = model.GetSavedCutLines().Get(11);
        if (c.savedLineBefore)
        {
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(*line, other);
        }
        else
        {
            // With no line saved before the deletion, Undo removes the line that the deletion
            // stored for tooth 11.
            EXPECT_EQ(line, nullptr) << "the line kept for the deletion goes again";
        }
        EXPECT_TRUE(tree.Has("ClearTree()")) << "the tree is filled anew";
    }
}

TEST_F(ConfirmDeleteTeethTest, ConfirmingTwiceKeepsOneLinePerToothTheNewer)
{
    ZtJaw* upper = AddJaw(model, true);
    AddDentition(model, upper);
    AddTooth(model, upper, 11, 0);
    // The first deletion saves tooth 11's line from its first cut.
    ASSERT_TRUE(Scene().ConfirmDeleteTeeth(Answer(true)));
    // The tooth is cut again along another line and the teeth deleted once more.
    AddDentition(model, upper);
    ZtTooth* again = AddTooth(model, upper, 11, 7);
    const ZtCutLine newer = again->GetCutLine();
    // The second deletion stores the newer line under the same number 11, replacing the older one
    // instead of adding a second entry.
    ASSERT_TRUE(Scene().ConfirmDeleteTeeth(Answer(true)));
    SavedCutLines& saved = model.GetSavedCutLines();
    EXPECT_EQ(saved.Ids(), std::vector<int>{11});
    EXPECT_EQ(*saved.Get(11), newer);
}

TEST_F(ConfirmDeleteTeethTest, ASupernumeraryToothKeepsItsLineBesideItsNeighbours)
{
    // A supernumerary tooth between 11 and 21 carries the number 11 too; its
    // line is kept under its own id, the one its tooth reference is found by.
    ZtJaw* upper = AddJaw(model, true);
    AddDentition(model, upper);
    ZtTooth* t11 = AddTooth(model, upper, 11, 0);
    ZtTooth* extra = AddTooth(model, upper, 11, 9);
    // The extra tooth still reports number 11 from AddTooth until this FDI is set. Its GetID then
    // differs from 11, and that id is the key its line must be saved under.
    const ZtFDI extraId(11, 21, 1);
    extra->SetFDI(extraId);
    const ZtCutLine line11 = t11->GetCutLine();
    const ZtCutLine extraLine = extra->GetCutLine();
    ASSERT_NE(line11, extraLine);

    ASSERT_TRUE(Scene().ConfirmDeleteTeeth(Answer(true)));
    SavedCutLines& saved = model.GetSavedCutLines();
    // Two separate keys, 11 and the supernumerary id, in that order.
    EXPECT_EQ(saved.Ids(), (std::vector<int>{11, extraId.GetID()}));
    ASSERT_TRUE(saved.Get(11));
    ASSERT_TRUE(saved.Get(extraId.GetID()));
    EXPECT_EQ(*saved.Get(11), line11) << "the ordinary tooth's line is not replaced by its neighbour's";
    EXPECT_EQ(*saved.Get(extraId.GetID()), extraLine);
}

TEST_F(ConfirmDeleteTeethTest, NoChangesNothingAndRecycledTeethKeepNoLine)
{
    ZtJaw* upper = AddJaw(model, true);
    AddDentition(model, upper);
    AddTooth(model, upper, 11);
    ZtTooth* recycled = AddTooth(model, upper, 12, 5);
    recycled->SetDeleted(true);
    // With the answer no the call returns false, deletes nothing and saves no line. The question
    // leaves out gums because the case has none.
    EXPECT_FALSE(Scene().ConfirmDeleteTeeth(Answer(false)));
    EXPECT_EQ(asked, std::vector<std::string>{"牙齿将被删除，是否继续？"});
    EXPECT_EQ(model.GetTeeth().size(), 2u);
    EXPECT_EQ(model.GetSavedCutLines().Size(), 0);

    ASSERT_TRUE(Scene().ConfirmDeleteTeeth(Answer(true)));
    // Tooth 12, which is in the recycle bin, is deleted with the rest but has no line saved.
    EXPECT_EQ(model.GetSavedCutLines().Ids(), std::vector<int>{11}) << "a tooth in the recycle bin keeps no line";
}

TEST_F(ConfirmDeleteTeethTest, TheDentitionOfADeletedJawStays)
{
    ZtJaw* upper = AddJaw(model, true);
    ZtJaw* lower = AddJaw(model, false);
    AddDentition(model, upper);
    ZtToothList* lowerList = AddDentition(model, lower);
    // The lower jaw is marked deleted through the model, and its dentition must survive while the
    // upper jaw's dentition goes.
    model.SetEntityDelTag(lower->GetID(), true);
    ASSERT_TRUE(Scene().ConfirmDeleteTeeth(Answer(true)));
    ASSERT_EQ(model.GetToothLists().size(), 1u);
    EXPECT_EQ(model.GetToothLists()[0], lowerList);
}

TEST_F(ConfirmDeleteTeethTest, ToothCutRestoresRecycledTeethFirstAndJawsOnlyWithoutThem)
{
    ZtJaw* upper = AddJaw(model, true);
    ZtJaw* lower = AddJaw(model, false);
    AddDentition(model, upper);
    ZtTooth* t = AddTooth(model, upper, 11);
    t->SetDeleted(true);
    // Both a tooth and a jaw are in the recycle bin, which sets up the order in which the restore
    // asks about them.
    lower->SetDeleted(true);

    // Refusing returns false and leaves the tooth in the bin.
    EXPECT_FALSE(Scene().RestoreRecycleBinForToothCut(Answer(false)));
    EXPECT_TRUE(t->IsDeleted());
    // A yes restores only the tooth. asked now holds the tooth question twice, once from the
    // refused call and once from this one.
    ASSERT_TRUE(Scene().RestoreRecycleBinForToothCut(Answer(true)));
    EXPECT_EQ(asked, (std::vector<std::string>{"要继续切分操作必须先还原回收站牙齿，是否继续？",
                                               "要继续切分操作必须先还原回收站牙齿，是否继续？"}));
    EXPECT_FALSE(t->IsDeleted());
    EXPECT_TRUE(lower->IsDeleted()) << "the jaws are asked about only when no tooth was in the bin";
    // The restore is reported to the tree with the tooth's id, and the tooth is then removed from
    // the tree's recycle bin.
    EXPECT_TRUE(tree.Has("OnRestoreEntity(" + std::to_string(t->GetID()) + ",128)"));
    EXPECT_TRUE(tree.Has("DeleteRecycledItem(" + std::to_string(t->GetID()) + ")"));

    asked.clear();
    // With no tooth left in the bin, the next call asks about jaws and restores the lower jaw.
    ASSERT_TRUE(Scene().RestoreRecycleBinForToothCut(Answer(true)));
    EXPECT_EQ(asked, std::vector<std::string>{"要继续切分操作必须先还原回收站牙颌，是否继续？"});
    EXPECT_FALSE(lower->IsDeleted());
    EXPECT_TRUE(tree.Has("OnRestoreEntity(" + std::to_string(lower->GetID()) + ",64)"));

    asked.clear();
    // With the bin empty the call returns true even though the answer would be no, because nothing
    // is asked.
    EXPECT_TRUE(Scene().RestoreRecycleBinForToothCut(Answer(false)));
    EXPECT_TRUE(asked.empty()) << "nothing in the bin: nothing asked";
}

// ---------------------------------------------------------------- the pages' own checks

TEST(PagePreconditions, JawAxis)
{
    ZtModel none;
    EXPECT_EQ(JawsAxialPreconditionFailure(none).text, "牙颌模型不存在，无法调整牙颌轴向！");
    ZtModel one;
    // The third argument makes an empty jaw, which is one that cannot be used for the axis.
    AddJaw(one, true, true);
    EXPECT_FALSE(JawsAxialPreconditionFailure(one).text.empty()) << "one empty jaw";
    ZtModel two;
    ZtJaw* first = AddJaw(two, true);
    AddJaw(two, false, true);
    // Two jaws pass as long as the first one is usable, even if the second is empty.
    EXPECT_TRUE(JawsAxialPreconditionFailure(two).text.empty()) << "the first is usable";
    first->SetDeleted(true);
    // A deleted jaw does not count as usable, so only the empty second jaw is left.
    EXPECT_FALSE(JawsAxialPreconditionFailure(two).text.empty()) << "first deleted, second empty";
    ZtModel three;
    AddJaw(three, true);
    AddJaw(three, false);
    AddJaw(three, false);
    // Three jaws fail even though every one of them has data.
    EXPECT_FALSE(JawsAxialPreconditionFailure(three).text.empty()) << "three jaws";
}

TEST(PagePreconditions, BiteNamesWhatIsMissing)
{
    struct Row
    {
        const char* name;
        bool upper, upperDeleted, upperEmpty, lower, lowerDeleted, lowerEmpty, lowerTooth;
        int stringId;
        const char* text;
    };
    // The rows show the priority. Missing or deleted jaws come first, with ids 2 to 4, then empty
    // jaws, with ids 5 to 7, then the lower teeth. Note that "no lower tooth" gives a text with
    // stringId 0, so the text, not the id, is what marks that failure.
    const Row rows[] = {
        {"no jaws", false, false, false, false, false, false, false, 2, "不能进行咬合!   缺少上、下牙颌数据，请导入模型！"},
        {"both deleted", true, true, false, true, true, false, false, 2, "不能进行咬合!   缺少上、下牙颌数据，请导入模型！"},
        {"upper missing", false, false, false, true, false, false, true, 3, "不能进行咬合!   缺少上牙颌数据，请导入模型！"},
        {"lower deleted", true, false, false, true, true, false, false, 4, "不能进行咬合!   缺少下牙颌数据，请导入模型！"},
        {"upper empty", true, false, true, true, false, false, true, 5, "不能咬合! 上牙颌没有数据！"},
        {"lower empty", true, false, false, true, false, true, false, 6, "不能咬合! 下牙颌没有数据！"},
        {"both empty", true, false, true, true, false, true, false, 7, "不能咬合! 上、下牙颌都没有数据！"},
        {"no lower tooth", true, false, false, true, false, false, false, 0, "下牙颌没有牙齿！"},
        {"ready", true, false, false, true, false, false, true, 0, ""},
    };
    for (const Row& r : rows)
    {
        ZtModel model;
        // A deleted jaw is treated like a missing one: "both deleted" gives the same id 2 and text
        // as "no jaws".
        if (r.upper) AddJaw(model, true, r.upperEmpty)->SetDeleted(r.upperDeleted);
        if (r.lower)
        {
            ZtJaw* lower = AddJaw(model, false, r.lowerEmpty);
            lower->SetDeleted(r.lowerDeleted);
            if (r.lowerTooth) AddTooth(model, lower, 31);
        }
        // stringId and text are both checked for every row, so a wrong text under a right id still
        // fails.
        const PreconditionFailure f = TeethBitePreconditionFailure(model);
        EXPECT_EQ(f.stringId, r.stringId) << r.name;
        EXPECT_EQ(f.text, r.text) << r.name;
    }
}

TEST(PagePreconditions, BiteCountsOnlyTheLowerTeethItUses)
{
    ZtModel model;
    ZtJaw* upper = AddJaw(model, true);
    ZtJaw* lower = AddJaw(model, false);
    AddTooth(model, upper, 11);
    ZtTooth* t31 = AddTooth(model, lower, 31);
    // A lower tooth of kind 4 is not counted for the bite, so the lower jaw counts as having no
    // teeth; kind 0 counts again below.
    t31->SetToothKind(4);
    EXPECT_EQ(TeethBitePreconditionFailure(model).text, "下牙颌没有牙齿！") << "a missing tooth is not bitten with";
    t31->SetToothKind(0);
    EXPECT_TRUE(TeethBitePreconditionFailure(model).text.empty());
}

TEST(PagePreconditions, AlignmentAsksForUpperTeethFirstAndCountsEveryKind)
{
    ZtModel model;
    ZtJaw* upper = AddJaw(model, true);
    ZtJaw* lower = AddJaw(model, false);
    // With neither jaw having teeth, the upper jaw's text is reported.
    EXPECT_EQ(AlignmentPreconditionFailure(model).text, "上牙颌没有牙齿！") << "no teeth on either jaw: the upper first";
    ZtTooth* t31 = AddTooth(model, lower, 31);
    EXPECT_EQ(AlignmentPreconditionFailure(model).text, "上牙颌没有牙齿！");
    ZtTooth* t11 = AddTooth(model, upper, 11);
    EXPECT_TRUE(AlignmentPreconditionFailure(model).text.empty());
    t31->SetToothKind(4);
    // Unlike the bite check, alignment counts teeth of every kind.
    EXPECT_TRUE(AlignmentPreconditionFailure(model).text.empty()) << "a tooth marked missing still counts";
    t11->SetToothKind(4);
    EXPECT_TRUE(AlignmentPreconditionFailure(model).text.empty());
    t11->SetDeleted(true);
    EXPECT_EQ(AlignmentPreconditionFailure(model).text, "上牙颌没有牙齿！") << "a deleted tooth counts as none";
    t11->SetDeleted(false);
    t31->SetDeleted(true);
    // Once the upper jaw has a tooth again, the lower jaw's missing tooth is reported.
    EXPECT_EQ(AlignmentPreconditionFailure(model).text, "下牙颌没有牙齿！");
    t11->SetDeleted(true);
    EXPECT_EQ(AlignmentPreconditionFailure(model).text, "上牙颌没有牙齿！");
    upper->SetDeleted(true);
    // A deleted upper jaw fails the jaw check with BITE_NO_UPPER before any tooth is counted.
    EXPECT_EQ(AlignmentPreconditionFailure(model).stringId, BITE_NO_UPPER) << "the jaws are checked before the teeth";
}
