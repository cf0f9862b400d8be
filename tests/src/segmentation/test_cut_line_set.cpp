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
        set.SetListener([this](const ztseg::CutLineSet::Change& change) { changes.push_back(change); });
    }
    void TearDown() override { set.SetListener({}); }

    // The lines the notices named, in their order.
    std::vector<int> Named() const
    {
        std::vector<int> out;
        for (const auto& c : changes) out.insert(out.end(), c.ids.begin(), c.ids.end());
        return out;
    }
    // The lines named that the set no longer holds, each once.
    std::vector<int> Gone() const
    {
        std::vector<int> out;
        for (int id : Named())
            if (!set.Line(id) && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
        return out;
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
    std::vector<ztseg::CutLineSet::Change> changes;
};

}  // namespace

// Every line record gives back the shared points of its moment, whatever
// the command changed after it.
TEST_F(CutLineSetTest, EveryLineRecordGivesBackTheSharedPoints)
{
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    TeethCutStuff* b = Line(12, 3, 1, 5, 3);
    set.newLines = {a, b};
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
        set.sharedPoints.clear();
        record->Undo();
        ASSERT_EQ(set.sharedPoints.size(), 1u);
        EXPECT_TRUE(set.sharedPoints[0].Refers(a) && set.sharedPoints[0].Refers(b));
    }
}

// A new line's record withdraws the line while it is still new, and leaves
// a line alone that has meanwhile become a tooth's.
TEST_F(CutLineSetTest, ANewLinesRecordDestroysItOnlyWhileItIsNew)
{
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    const int idA = set.LineId(a);
    ASSERT_NE(idA, 0);
    EXPECT_EQ(Named(), std::vector<int>{idA}) << "a line taken in is told";
    set.newLines = {a};
    set.selectedLine = a;
    set.RecordNewLine(a)->Undo();
    EXPECT_EQ(Gone(), std::vector<int>{idA});
    EXPECT_EQ(set.Line(idA), nullptr);
    EXPECT_EQ(set.selectedLine, nullptr);

    TeethCutStuff* b = Line(12, 5, 5, 7, 7);
    EXPECT_NE(set.LineId(b), idA) << "an id is never given again";
    set.newLines = {b};
    std::unique_ptr<ZtUndoData> record = set.RecordNewLine(b);
    set.newLines.clear();
    set.toothLines = {b};
    record->Undo();
    EXPECT_EQ(Gone(), std::vector<int>{idA}) << "a tooth's line is not withdrawn";
    EXPECT_EQ(set.toothLines, std::vector<TeethCutStuff*>{b});
}

// A deleted new line comes back to the new lines, and the listener is told
// once, when the line stands there.
TEST_F(CutLineSetTest, ADeletedNewLineComesBackWithOneNotice)
{
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    set.deletedNewLines = {a};
    std::unique_ptr<ZtUndoData> record = set.RecordNewLineDeleted(a);
    changes.clear();
    set.SetListener([this, a](const ztseg::CutLineSet::Change& change) {
        changes.push_back(change);
        EXPECT_TRUE(set.IsNewLine(a) && !set.IsDeleted(a)) << "told after the line moved";
    });
    record->Undo();
    EXPECT_EQ(set.newLines, std::vector<TeethCutStuff*>{a});
    EXPECT_TRUE(set.deletedNewLines.empty());
    EXPECT_EQ(Named(), std::vector<int>{set.LineId(a)});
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
// view is told which.
TEST_F(CutLineSetTest, AReferenceRecordGivesTheSameObjectItsPointsBack)
{
    auto* ref = new ZtToothRef(ZtFDI(21), jaw);
    ref->GetFacc()->AddRefVtx(jaw->GetVertex(5), ZtVector(0, 0, 1));
    model.GetReferences().Add(ref);
    std::unique_ptr<ZtUndoData> record = set.RecordReference(*ref);
    ref->GetFacc()->ModifyRefVtx(jaw->GetVertex(5), jaw->GetVertex(6), ZtVector(0, 0, 1));
    record->Undo();
    EXPECT_EQ(model.GetReferences().Get(21), ref);
    ASSERT_EQ(ref->GetFacc()->RefVertices().Size(), 1);
    EXPECT_EQ(ref->GetFacc()->RefVertices().Items()[0].id, 5);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().reference, 21);
    EXPECT_TRUE(changes.back().ids.empty());
}

// The case model holds one set, which owns its lines: a line the set destroys
// is gone from every list.
TEST_F(CutLineSetTest, TheModelHoldsTheSetWhichOwnsItsLines)
{
    EXPECT_EQ(&ztseg::CutLineSet::Of(model), &set);
    TeethCutStuff* a = Line(11, 1, 1, 3, 3);
    TeethCutStuff* b = Line(12, 5, 5, 7, 7);
    const int idA = set.LineId(a), idB = set.LineId(b);
    EXPECT_EQ(set.LineCount(), 2);
    EXPECT_EQ(a->GetModel(), &model) << "a line of the set knows its case";
    set.newLines = {a, b};
    set.selectedLine = a;
    set.Destroy(a);
    EXPECT_EQ(set.LineCount(), 1);
    EXPECT_EQ(set.newLines, std::vector<TeethCutStuff*>{b});
    EXPECT_EQ(set.selectedLine, nullptr);
    EXPECT_EQ(Gone(), std::vector<int>{idA});
    EXPECT_EQ(set.LineId(b), idB) << "the other line keeps its id";
    EXPECT_EQ(set.Line(idB), b);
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
    EXPECT_TRUE(std::any_of(changes.begin(), changes.end(),
                            [&](const auto& c) { return c.ids == std::vector<int>{set.LineId(a)}; }))
        << "the deleted line is told";
    EXPECT_TRUE(set.IsDeleted(a));

    record->Undo();
    EXPECT_EQ(set.deletedNewLines.size(), 0u);
    EXPECT_EQ(set.newLines.size(), 2u);
    EXPECT_EQ(set.sharedPoints.size(), 4u);
    EXPECT_EQ(b->GetCutLine()->GetBorderVtxType(), typesOfB);
}
