// The crown-cut page's set of lines: each command's undo record gives the
// set (and, through its view, the case) back as it was, holding no page.
#include <gtest/gtest.h>

#include <algorithm>

#include "CutLineSet.h"
#include "SegFixtures.h"
#include "TeethCutStuff.h"

using namespace segtest;

namespace {

class CutLineSetTest : public ::testing::Test
{
protected:
    static constexpr int nx = 12;
    void SetUp() override
    {
        jaw = AddGridJaw(model, Range(nx), Range(nx));
        ztseg::CutLineSet::View view;
        view.pickTypes = [this] { return pick; };
        view.setPickTypes = [this](const std::vector<std::uint64_t>& t) { pick = t; };
        view.destroyLine = [this](TeethCutStuff* line) { destroyed.push_back(line); };
        view.showLine = [this](TeethCutStuff* line, bool visible) { shown.emplace_back(line, visible); };
        view.referenceRestored = [this](int id) { restoredRefs.push_back(id); };
        set.SetView(std::move(view));
    }

    // A closed line round cells [i0, i1] x [j0, j1] of a reference of its own.
    TeethCutStuff* Line(int fdi, int i0, int j0, int i1, int j1)
    {
        auto* ref = new ZtToothRef(ZtFDI(fdi), jaw);
        model.GetReferences().Add(ref);
        TeethCutStuff* line = set.Adopt(std::make_unique<TeethCutStuff>(ref, jaw, ZtVertex(), ZtVector(0, 0, -1)));
        line->GetCutLine()->SetBorderVtx(BlockLoop(nx, i0, j0, i1, j1));
        line->SetClosed(true);
        return line;
    }

    ZtModel model;
    ZtJaw* jaw = nullptr;
    ztseg::CutLineSet& set = ztseg::CutLineSet::Of(model);
    std::vector<std::uint64_t> pick{8, 64};
    std::vector<TeethCutStuff*> destroyed;
    std::vector<std::pair<TeethCutStuff*, bool>> shown;
    std::vector<int> restoredRefs;
};

}  // namespace

// Every line record gives back the mode, the shared points and the pick
// filter of its moment, whatever the command changed after it.
TEST_F(CutLineSetTest, EveryLineRecordGivesBackTheModeTheSharedPointsAndThePickFilter)
{
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    TeethCutStuff* b = Line(12, 3, 1, 5, 3);
    set.newLines = {a, b};
    set.mode = MODE_LINE_SELECTED;
    set.sharedPoints.emplace_back(jaw->GetVertex(Vid(nx, 3, 2)), a, b, 0, 0);
    using Make = std::unique_ptr<ZtUndoData> (ztseg::CutLineSet::*)(TeethCutStuff*);
    const struct
    {
        const char* name;
        Make make;
    } cases[] = {
        {"new line deleted", &ztseg::CutLineSet::RecordNewLineDeleted},
        {"tooth replaced", &ztseg::CutLineSet::RecordToothReplaced},
        {"tooth line deleted", &ztseg::CutLineSet::RecordToothLineDeleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called through a plain reference: GCC 12's undefined-behaviour
        // sanitizer mis-instruments a member-pointer call on a reference
        // member (it checks, and at -O0 passes, a wrong object).
        ztseg::CutLineSet& recorder = set;
        std::unique_ptr<ZtUndoData> record = (recorder.*c.make)(b);
        set.mode = MODE_SIZING;
        set.sharedPoints.clear();
        pick = {0};
        record->Undo();
        EXPECT_EQ(set.mode, MODE_LINE_SELECTED);
        ASSERT_EQ(set.sharedPoints.size(), 1u);
        EXPECT_TRUE(set.sharedPoints[0].Refers(a) && set.sharedPoints[0].Refers(b));
        EXPECT_EQ(pick, (std::vector<std::uint64_t>{8, 64}));
    }
}

// A new line's record withdraws the line while it is still new, and leaves
// a line alone that has meanwhile become a tooth's.
TEST_F(CutLineSetTest, ANewLinesRecordDestroysItOnlyWhileItIsNew)
{
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    set.newLines = {a};
    set.selectedLine = a;
    set.RecordNewLine(a)->Undo();
    EXPECT_EQ(destroyed, std::vector<TeethCutStuff*>{a});
    EXPECT_EQ(set.selectedLine, nullptr);

    TeethCutStuff* b = Line(12, 5, 5, 7, 7);
    set.newLines = {b};
    std::unique_ptr<ZtUndoData> record = set.RecordNewLine(b);
    set.newLines.clear();
    set.toothLines = {b};
    record->Undo();
    EXPECT_EQ(destroyed, std::vector<TeethCutStuff*>{a}) << "a tooth's line is not withdrawn";
    EXPECT_EQ(set.toothLines, std::vector<TeethCutStuff*>{b});
}

// A deleted new line comes back to the new lines, shown as its jaw is.
TEST_F(CutLineSetTest, ADeletedNewLineComesBackShownAsItsJawIs)
{
    for (bool jawVisible : {true, false}) {
        TeethCutStuff* a = Line(11, 1, 1, 3, 3);
        set.newLines = {a};
        set.deletedNewLines.clear();
        shown.clear();
        std::unique_ptr<ZtUndoData> record = set.RecordNewLineDeleted(a);
        set.newLines.clear();
        set.deletedNewLines = {a};
        jaw->SetVisible(jawVisible);
        record->Undo();
        EXPECT_EQ(set.newLines, std::vector<TeethCutStuff*>{a});
        EXPECT_TRUE(set.deletedNewLines.empty());
        EXPECT_EQ(shown, (std::vector<std::pair<TeethCutStuff*, bool>>{{a, jawVisible}}));
    }
}

// A border record puts border, types, positions, smoothing and the closed
// flag back, and reselects the line only when asked to.
TEST_F(CutLineSetTest, ABorderRecordPutsTheBorderBackAndReselectsWhenAsked)
{
    for (bool reselect : {true, false}) {
        TeethCutStuff* a = Line(11, 1, 1, 3, 3);
        TeethCutStuff* other = Line(12, 5, 5, 7, 7);
        ZtCutLine& cut = *a->GetCutLine();
        cut.SetBorderVtxType(std::vector<ZtPointType_e>(size_t(cut.Size()), ZT_PT_ANCHOR));
        const ZtCutLine before = cut;
        set.selectedLine = other;
        std::unique_ptr<ZtUndoData> record = set.RecordBorder(a, reselect);
        cut.SetBorderVtx(BlockLoop(nx, 1, 1, 4, 4));
        cut.SetSmoothTime(cut.GetSmoothTime() + 2);
        a->SetClosed(false);
        record->Undo();
        EXPECT_EQ(cut.GetBorderVtx(), before.GetBorderVtx());
        EXPECT_EQ(cut.GetBorderVtxType(), before.GetBorderVtxType());
        EXPECT_EQ(cut.GetSmoothTime(), before.GetSmoothTime());
        EXPECT_TRUE(a->IsClosed());
        EXPECT_EQ(set.selectedLine, reselect ? a : other);
    }
}

// A dragged reference point comes back in the same reference object, and the
// view is told which; the mode is the command's.
TEST_F(CutLineSetTest, AReferenceRecordGivesTheSameObjectItsPointsBack)
{
    auto* ref = new ZtToothRef(ZtFDI(21), jaw);
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(5), ZtVector(0, 0, 1));
    model.GetReferences().Add(ref);
    std::unique_ptr<ZtUndoData> record = set.RecordReference(*ref);
    ref->GetFacc()->ModifyRefVtx(jaw->GetVertex(5), jaw->GetVertex(6), ZtVector(0, 0, 1));
    set.mode = MODE_MANUAL_PATH;
    record->Undo();
    EXPECT_EQ(model.GetReferences().Get(21), ref);
    ASSERT_EQ(ref->GetFacc()->RefVertices().Size(), 1);
    EXPECT_EQ(ref->GetFacc()->RefVertices().Items()[0].id, 5);
    EXPECT_EQ(restoredRefs, std::vector<int>{21});
    EXPECT_EQ(set.mode, MODE_MANUAL_PATH);
}

// The case model holds one set, which owns its lines: a line the set destroys
// is gone from every list.
TEST_F(CutLineSetTest, TheModelHoldsTheSetWhichOwnsItsLines)
{
    EXPECT_EQ(&ztseg::CutLineSet::Of(model), &set);
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    TeethCutStuff* b = Line(12, 5, 5, 7, 7);
    EXPECT_EQ(set.LineCount(), 2);
    EXPECT_EQ(a->GetModel(), &model) << "a line of the set knows its case";
    set.newLines = {a, b};
    set.selectedLine = a;
    set.Destroy(a);
    EXPECT_EQ(set.LineCount(), 1);
    EXPECT_EQ(set.newLines, std::vector<TeethCutStuff*>{b});
    EXPECT_EQ(set.selectedLine, nullptr);
    EXPECT_EQ(destroyed, std::vector<TeethCutStuff*>{a});
    set.Clear();
    EXPECT_EQ(set.LineCount(), 0);
    EXPECT_TRUE(set.newLines.empty());
}

// Deleting the selected line takes it and the points it shares: its
// neighbour keeps them as control points. One undo brings the line back, the
// neighbour's border and the shared points with it.
TEST_F(CutLineSetTest, DeletingALineUnsharesItAndOneUndoBringsItAllBack)
{
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    TeethCutStuff* b = Line(12, 4, 1, 6, 3);
    // The column x = 4 (rows 1 to 4) is both lines' border: adjacent points.
    for (TeethCutStuff* l : {a, b})
        for (int j = 1; j <= 4; ++j) {
            const int at = l->GetCutLine()->ToIndex(Vid(nx, 4, j));
            ASSERT_GE(at, 0);
            l->GetCutLine()->SetBorderVtxType(at, ZT_PT_ADJACENT);
        }
    set.newLines = {a, b};
    set.CollectSharedPoints(set.newLines);
    ASSERT_EQ(set.sharedPoints.size(), 4u);
    EXPECT_EQ(set.NeighbourLines(a), std::vector<TeethCutStuff*>{b});
    const std::vector<ZtPointType_e> typesOfB = b->GetCutLine()->GetBorderVtxType();
    set.selectedLine = a;

    std::unique_ptr<ZtUndoData> record = set.DeleteSelected();
    ASSERT_TRUE(record);
    EXPECT_EQ(set.newLines, std::vector<TeethCutStuff*>{b});
    EXPECT_EQ(set.deletedNewLines, std::vector<TeethCutStuff*>{a});
    EXPECT_TRUE(set.sharedPoints.empty());
    EXPECT_TRUE(b->GetCutLine()->GetAdjacentPointIdx().empty()) << "the neighbour keeps control points there";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::make_pair(a, false));

    record->Undo();
    EXPECT_EQ(set.deletedNewLines.size(), 0u);
    EXPECT_EQ(set.newLines.size(), 2u);
    EXPECT_EQ(set.sharedPoints.size(), 4u);
    EXPECT_EQ(b->GetCutLine()->GetBorderVtxType(), typesOfB);
}
