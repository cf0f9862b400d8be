// Cutting all teeth in arch order: control-point spreading, the shorter-arc
// order, the join of neighbouring lines and the cut of all references.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "AutoCutAllTeeth.h"
#include "SegFixtures.h"
#include "TeethCutStuff.h"

using namespace segtest;

namespace {

// Builds a border whose vertex ids are 0..n-1, so each index equals its vertex id; the
// fixed-vertex test below relies on this when it passes id 0 for index 0.
ZtCutLine PlainLine(int n)
{
    std::vector<int> ids(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ids[size_t(i)] = i;
    ZtCutLine line;
    line.SetBorderVtx(ids);
    return line;
}

// Returns the indices whose type is t in ascending order, so comparing against a sorted vector
// checks both the positions and the count.
std::vector<int> IndicesOfType(const ZtCutLine& line, ZtPointType_e t)
{
    std::vector<int> out;
    for (int i = 0; i < line.Size(); ++i)
        if (line.GetTypeByIndex(i) == t) out.push_back(i);
    return out;
}

// Gives each TEST_F a fresh, empty ZtModel; SetUp and TearDown do nothing.
class SegmentationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
    }
    void TearDown() override {}
    ZtModel model;
};

}  // namespace

// ----- DistributeControlPoints ------------------------------------------------------

TEST(DistributeControlPoints, HundredPointsWithAnchorsAtZeroAndFifty)
{
    ZtCutLine line = PlainLine(100);
    line.SetBorderVtxType(0, ZT_PT_ANCHOR);
    line.SetBorderVtxType(50, ZT_PT_ANCHOR);
    // With anchors at 0 and 50, each 50-point span gets a control point every 4 indices after its
    // anchor: 4..48 and 54..98, 12 in each span. The anchors keep their own type.
    DistributeControlPoints(line, {});
    std::vector<int> expected;
    for (int e = 4; e <= 48; e += 4) expected.push_back(e);
    for (int e = 54; e <= 98; e += 4) expected.push_back(e);
    EXPECT_EQ(IndicesOfType(line, ZT_PT_CONTROL), expected);
    EXPECT_EQ(IndicesOfType(line, ZT_PT_ANCHOR), (std::vector<int>{0, 50}));
}

TEST(DistributeControlPoints, NoAnchorGivesControlPointsAtZeroAndHalfway)
{
    ZtCutLine line = PlainLine(100);
    // With no anchor, 0 and 50 become control points themselves and each half is filled every 4
    // indices: 0,4..48 is 13 points and 50,54..98 is 13 more, giving the 26 checked below.
    DistributeControlPoints(line, {});
    const auto c = IndicesOfType(line, ZT_PT_CONTROL);
    EXPECT_TRUE(std::count(c.begin(), c.end(), 0));
    EXPECT_TRUE(std::count(c.begin(), c.end(), 50));
    EXPECT_TRUE(std::count(c.begin(), c.end(), 4));
    EXPECT_TRUE(std::count(c.begin(), c.end(), 98));
    EXPECT_EQ(c.size(), 26u);
}

TEST(DistributeControlPoints, OneAnchorGetsAControlPointOpposite)
{
    ZtCutLine line = PlainLine(40);
    line.SetBorderVtxType(30, ZT_PT_ADJACENT);
    DistributeControlPoints(line, {});
    // A single ADJACENT point at 30 on a 40-point line gets a control point half the line away:
    // (20 + 30) % 40 = 10.
    EXPECT_EQ(line.GetTypeByIndex((40 / 2 + 30) % 40), ZT_PT_CONTROL);
    EXPECT_EQ(line.GetTypeByIndex(30), ZT_PT_ADJACENT);
}

TEST(DistributeControlPoints, SpanFromAFixedAdjacentPointGetsNone)
{
    ZtCutLine line = PlainLine(100);
    line.SetBorderVtxType(0, ZT_PT_ADJACENT);
    line.SetBorderVtxType(50, ZT_PT_ADJACENT);
    // The span that starts at fixed vertex 0 gets no control points, so every control point must
    // lie on the span from 50 back round to 0.
    DistributeControlPoints(line, {0});  // vertex id 0 sits at index 0
    for (int c : IndicesOfType(line, ZT_PT_CONTROL)) EXPECT_GT(c, 50);
    EXPECT_FALSE(IndicesOfType(line, ZT_PT_CONTROL).empty());
}

// Short lines: the step would be 0 and every new point would overwrite the anchor.
class ShortLineKeepsAnchors : public ::testing::TestWithParam<int>
{
};

TEST_P(ShortLineKeepsAnchors, AdjacentAndAnchorTypesStay)
{
    const int n = GetParam();
    ZtCutLine line = PlainLine(n);
    line.SetBorderVtxType(0, ZT_PT_ADJACENT);
    // For n == 1, n / 2 is 0 and would overwrite the ADJACENT point, so the anchor is set only
    // when n > 1.
    if (n > 1) line.SetBorderVtxType(n / 2, ZT_PT_ANCHOR);
    DistributeControlPoints(line, {});
    EXPECT_EQ(line.GetTypeByIndex(0), ZT_PT_ADJACENT);
    if (n > 1) {
        EXPECT_EQ(line.GetTypeByIndex(n / 2), ZT_PT_ANCHOR);
    }
}

// Names each instance after its size, e.g. "n5".
INSTANTIATE_TEST_SUITE_P(Sizes, ShortLineKeepsAnchors, ::testing::Values(1, 2, 3, 5, 8, 12),
                         [](const auto& info) { return "n" + std::to_string(info.param); });

// ----- OrderShorterArc ------------------------------------------------------------------

struct ArcCase
{
    // n is the border length, a and b are the indices passed in, and wantA and wantB are what they
    // must be afterwards.
    int n, a, b, wantA, wantB;
};

class OrderShorterArcTest : public ::testing::TestWithParam<ArcCase>
{
};

TEST_P(OrderShorterArcTest, Orders)
{
    const auto c = GetParam();
    std::vector<int> border(size_t(c.n));
    int a = c.a, b = c.b;
    // The border holds only zeros; the cases check how a and b get reordered.
    OrderShorterArc(border, a, b);
    EXPECT_EQ(a, c.wantA);
    EXPECT_EQ(b, c.wantB);
}

// For n = 10 the pair ends up as the start of the shorter forward arc. For (2, 8), 8→2 wraps in 4
// steps against 6 for 2→8, so the pair swaps. For (6, 2), 2→6 takes 4 steps, so it swaps again.
// For (3, 8), both ways take 5 steps and the order is kept.
INSTANTIATE_TEST_SUITE_P(Cases, OrderShorterArcTest,
                         ::testing::Values(ArcCase{10, 8, 2, 8, 2}, ArcCase{10, 2, 8, 8, 2}, ArcCase{10, 6, 2, 2, 6},
                                           ArcCase{10, 2, 6, 2, 6}, ArcCase{10, 3, 8, 3, 8}),
                         [](const auto& info) {
                             return "n" + std::to_string(info.param.n) + "_" + std::to_string(info.param.a) + "_" +
                                    std::to_string(info.param.b);
                         });

// ----- JoinCutLinesV2 --------------------------------------------------------------------

namespace {
// Two blocks of 3 x (rows - 1) cells side by side, `gap` apart: the right
// side of the left block's loop faces the left side of the right block's.
struct TwoBlocks
{
    ZtModel model;
    ZtJaw* jaw = nullptr;
    int nx = 8;
    ZtCutLine left, right;

    // The left loop's right side is vertex column 3 at x = 0, and the right loop's left side is
    // column 4 at x = gap. These are the columns that the join tests below check.
    TwoBlocks(int rows, double gap)
    {
        // The contact columns at 0 and at `gap`, so that their distance is `gap` exactly.
        const std::vector<double> xs{-3, -2, -1, 0, gap, 1 + gap, 2 + gap, 3 + gap};
        jaw = AddGridJaw(model, xs, Range(rows));
        left = MakeLine(jaw, BlockLoop(nx, 0, 0, 2, rows - 2));
        right = MakeLine(jaw, BlockLoop(nx, 4, 0, 6, rows - 2));
    }
    void Join()
    {
        JoinCutLinesV2(jaw, {&left, &right});
    }
    // Joins and tells whether both borders kept their vertices.
    bool JoinLeavesBordersAsTheyWere()
    {
        // The borders are copied before the join so they can be compared with the result.
        const auto leftIds = left.GetBorderVtx(), rightIds = right.GetBorderVtx();
        Join();
        return left.GetBorderVtx() == leftIds && right.GetBorderVtx() == rightIds;
    }
    // Returns the vertex ids of grid column i, from row 0 up to row rows - 1.
    std::vector<int> Column(int i, int rows) const
    {
        std::vector<int> c;
        for (int j = 0; j < rows; ++j) c.push_back(Vid(nx, i, j));
        return c;
    }
};

// ToIndex gives a negative index for an id that is not on the line.
bool Contains(const ZtCutLine& line, int id) { return line.ToIndex(id) >= 0; }
}  // namespace

TEST(JoinCutLinesV2, ContactAtExactlyPointThreeIsNoContact)
{
    // A gap of exactly 0.3 leaves both borders as they were and marks nothing ADJACENT, while 0.29
    // marks points. Contact therefore needs a distance strictly below 0.3.
    TwoBlocks at(6, 0.3);
    EXPECT_TRUE(at.JoinLeavesBordersAsTheyWere());
    EXPECT_TRUE(IndicesOfType(at.left, ZT_PT_ADJACENT).empty());

    TwoBlocks below(6, 0.29);
    below.Join();
    EXPECT_FALSE(IndicesOfType(below.left, ZT_PT_ADJACENT).empty());
}

TEST(JoinCutLinesV2, PathOfFourVerticesLeavesThePairUnchanged)
{
    // With 4 rows, the facing columns hold only 4 vertices, which is too short a run to join.
    TwoBlocks b(4, 0.1);
    EXPECT_TRUE(b.JoinLeavesBordersAsTheyWere());
}

TEST(JoinCutLinesV2, PathOfFiveVerticesIsSharedByBothLines)
{
    const int rows = 5;
    // With 5 rows, the five vertices of column 3 become a run that both lines share.
    TwoBlocks b(rows, 0.1);
    b.Join();
    const auto shared = b.Column(3, rows);
    for (int id : shared) {
        EXPECT_TRUE(Contains(b.left, id)) << id;
        EXPECT_TRUE(Contains(b.right, id)) << id;
    }
    // The right line left its own inner column for the shared one.
    for (int j = 1; j + 1 < rows; ++j) EXPECT_FALSE(Contains(b.right, Vid(b.nx, 4, j)));
    // Both ends of the shared run are marked ADJACENT on both lines.
    for (const ZtCutLine* line : {&b.left, &b.right}) {
        EXPECT_EQ(line->GetTypeByIndex(line->ToIndex(shared.front())), ZT_PT_ADJACENT);
        EXPECT_EQ(line->GetTypeByIndex(line->ToIndex(shared.back())), ZT_PT_ADJACENT);
    }
    // Both borders stay closed walks along jaw edges.
    for (const ZtCutLine* line : {&b.left, &b.right}) {
        const auto& ids = line->GetBorderVtx();
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_GE(b.jaw->GetEdgeIdFromVertex(ids[i], ids[(i + 1) % ids.size()]), 0) << i;
    }
}

TEST(JoinCutLinesV2, LongPathMarksEveryFourthPointInward)
{
    const int rows = 13;
    TwoBlocks b(rows, 0.1);
    b.Join();
    const auto shared = b.Column(3, rows);
    // h and l are the left line's indices of the run's first and last vertices, and h < l must
    // hold for the offsets below to stay inside the run.
    const int h = b.left.ToIndex(shared.front());
    const int l = b.left.ToIndex(shared.back());
    ASSERT_GE(h, 0);
    ASSERT_GE(l, 0);
    ASSERT_LT(h, l);
    // On a 13-vertex run, the points 4 in from each end are ADJACENT as well. The same vertex at h
    // + 4 is ADJACENT on the right line too.
    EXPECT_EQ(b.left.GetTypeByIndex(h + 4), ZT_PT_ADJACENT);
    EXPECT_EQ(b.left.GetTypeByIndex(l - 4), ZT_PT_ADJACENT);
    EXPECT_EQ(b.right.GetTypeByIndex(b.right.ToIndex(b.left.GetIdByIndex(h + 4))), ZT_PT_ADJACENT);
}

TEST(JoinCutLinesV2, LineOfAnotherJawIsLeftAlone)
{
    TwoBlocks b(6, 0.1);
    ZtModel other;
    ZtJaw* small = AddGridJaw(other, Range(3), Range(3));
    // Once the right line belongs to a different jaw, the join must leave both lines untouched.
    b.right.SetOwnerJaw(small);
    EXPECT_TRUE(b.JoinLeavesBordersAsTheyWere());
}

TEST(JoinCutLinesV2, AnchorInsideTheRunLeavesThePairUnchanged)
{
    TwoBlocks b(6, 0.1);
    // An anchor on column 3 at row 2, inside the contact run, blocks the join for the pair.
    b.left.SetBorderVtxType(b.left.ToIndex(Vid(b.nx, 3, 2)), ZT_PT_ANCHOR);
    EXPECT_TRUE(b.JoinLeavesBordersAsTheyWere());
}

// ----- AutoCutAllTeeth -------------------------------------------------------------------

namespace {
struct FakeExtractor
{
    // The test-supplied outline for each tooth; a tooth with no entry makes the extractor return
    // nullptr.
    std::map<int, std::vector<int>> loops;  // by FDI id
    ZtJaw* jaw = nullptr;
    // calls records the tooth ids in the order they are extracted, and ratios records the ratio
    // each call received.
    std::vector<int> calls;
    std::vector<double> ratios;

    ToothLineExtractor Fn()
    {
        // The lambda captures this, so the FakeExtractor must outlive the returned function. Each
        // call also checks that the pose axis has a magnitude above 0.5.
        return [this](ZtToothRef& ref, const ztgeom::ZtToothCutInfo& pose, double ratio) -> std::unique_ptr<ZtCutLine> {
            calls.push_back(ref.GetID());
            ratios.push_back(ratio);
            EXPECT_GT(pose.axis.Magnitude(), 0.5);
            auto it = loops.find(ref.GetID());
            if (it == loops.end()) return nullptr;
            auto line = std::make_unique<ZtCutLine>(MakeLine(jaw, it->second));
            return line;
        };
    }
};
}  // namespace

TEST_F(SegmentationTest, AllReferencesMissingOrUnsetGiveAnEmptyMap)
{
    ZtJaw* jaw = AddGridJaw(model, Range(6), Range(6));
    AddReference(model.GetReferences(), 11, jaw, 7, 8, 9, TOOTH_KIND_MISSING);
    AddReference(model.GetReferences(), 21, jaw, 14, 15, 16, TOOTH_KIND_UNSET);
    FakeExtractor fake;
    AutoCutLineMap lines;
    // Teeth of kind MISSING and UNSET are skipped entirely: the status is Done, the map is empty
    // and the extractor is never called.
    EXPECT_EQ(AutoCutAllTeeth(lines, model.GetReferences(), model.GetSavedCutLines(), 0.5, fake.Fn()).status, ztseg::Status::Done);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SegmentationTest, ReferenceWithoutToothSideStopsAndNamesItsToothKeepingTheLinesMade)
{
    ZtJaw* jaw = AddGridJaw(model, Range(8), Range(8));
    const int nx = 8;
    AddReference(model.GetReferences(), 11, jaw, Vid(nx, 2, 2), Vid(nx, 1, 2), Vid(nx, 3, 2));
    // Unlike teeth 11 and 13, tooth 12 gets no extra vertices, so it has no tooth side.
    AddReference(model.GetReferences(), 12, jaw, Vid(nx, 5, 5));  // no tooth side
    AddReference(model.GetReferences(), 13, jaw, Vid(nx, 5, 2), Vid(nx, 4, 2), Vid(nx, 6, 2));
    FakeExtractor fake;
    fake.jaw = jaw;
    fake.loops[11] = BlockLoop(nx, 1, 1, 3, 3);
    fake.loops[13] = BlockLoop(nx, 4, 1, 6, 3);
    AutoCutLineMap lines;
    const AutoCutResult r = AutoCutAllTeeth(lines, model.GetReferences(), model.GetSavedCutLines(), 0.5, fake.Fn());
    EXPECT_EQ(r.status, ztseg::Status::SideNotFixed);
    EXPECT_EQ(r.failedToothId, 12);
    // Teeth run in arch order 11, 12, 13. The run stops at 12, so 13 is never extracted.
    EXPECT_EQ(fake.calls, std::vector<int>{11});
    // The line made before the failing tooth stays, unjoined (no control points spread).
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines.count(11), 1u);
    EXPECT_EQ(lines[11]->GetBorderVtx(), BlockLoop(nx, 1, 1, 3, 3));
    // Since the run stopped, the line for 11 keeps its extracted border and gets no control
    // points.
    EXPECT_TRUE(IndicesOfType(*lines[11], ZT_PT_CONTROL).empty());
}

// Only a line "完成" made of the jaw as it still is comes back, its types
// cleared; a line kept from teeth since deleted, or one "完成" made before the
// jaw changed, is not taken: the tooth's outline is extracted anew.
TEST_F(SegmentationTest, OnlyALineTheFinishMadeOfTheJawAsItIsIsReused)
{
    enum Saved { FINISHED, KEPT_FROM_TEETH, FINISHED_BEFORE_A_CHANGE };
    for (Saved how : {FINISHED, KEPT_FROM_TEETH, FINISHED_BEFORE_A_CHANGE}) {
        // Each case builds its own model, which shadows the fixture's, so saved lines and jaw
        // edits cannot leak between cases.
        ZtModel model;
        ZtJaw* jaw = AddGridJaw(model, Range(8), Range(8));
        const int nx = 8;
        AddReference(model.GetReferences(), 11, jaw, Vid(nx, 2, 2), Vid(nx, 1, 2), Vid(nx, 3, 2));
        ZtCutLine saved = MakeLine(jaw, BlockLoop(nx, 1, 1, 2, 2));
        // Every point is typed ANCHOR, so clearing of types on reuse can be seen afterwards.
        saved.SetBorderVtxType(std::vector<ZtPointType_e>(size_t(saved.Size()), ZT_PT_ANCHOR));
        if (how == KEPT_FROM_TEETH)
            model.GetSavedCutLines().Set(11, saved);
        else
            model.GetSavedCutLines().SetFinished(11, saved);
        // Moving a vertex far from the saved line, at (7, 7), is enough to count as a changed jaw.
        if (how == FINISHED_BEFORE_A_CHANGE) jaw->SetVertex(Vid(nx, 7, 7), jaw->GetPos(Vid(nx, 7, 7)) + ZtVector(0, 0, 0.5));
        FakeExtractor fake;
        fake.jaw = jaw;
        // This loop is larger than the saved one, so the border shows whether the line was reused
        // or extracted.
        fake.loops[11] = BlockLoop(nx, 1, 1, 4, 4);  // what the extraction finds
        AutoCutLineMap lines;
        ASSERT_EQ(AutoCutAllTeeth(lines, model.GetReferences(), model.GetSavedCutLines(), 0.5, fake.Fn()).status,
                  ztseg::Status::Done);
        ASSERT_EQ(lines.count(11), 1u) << how;
        if (how == FINISHED) {
            EXPECT_TRUE(fake.calls.empty());
            EXPECT_EQ(lines[11]->GetBorderVtx(), saved.GetBorderVtx());
            EXPECT_TRUE(IndicesOfType(*lines[11], ZT_PT_ANCHOR).empty());
            // The reused line has had its anchors cleared and control points spread over it.
            EXPECT_FALSE(IndicesOfType(*lines[11], ZT_PT_CONTROL).empty());
        } else {
            EXPECT_EQ(fake.calls.size(), 1u) << how;
            EXPECT_EQ(lines[11]->GetBorderVtx(), fake.loops[11]) << how;
        }
    }
}

TEST_F(SegmentationTest, NeighboursAreJoinedInArchOrder)
{
    // Columns 3 and 4 are 0.1 apart, below the 0.3 contact distance, so the two tooth outlines
    // touch.
    const std::vector<double> xs{0, 1, 2, 3, 3.1, 4.1, 5.1, 6.1};
    ZtJaw* jaw = AddGridJaw(model, xs, Range(7));
    const int nx = 8;
    // 21 stands right of 11 in the arch; entered out of order on purpose.
    AddReference(model.GetReferences(), 21, jaw, Vid(nx, 5, 3), Vid(nx, 4, 3), Vid(nx, 7, 3));
    AddReference(model.GetReferences(), 11, jaw, Vid(nx, 1, 3), Vid(nx, 0, 3), Vid(nx, 3, 3));
    // Tooth 31 is MISSING, so it is never extracted.
    AddReference(model.GetReferences(), 31, jaw, Vid(nx, 1, 1), Vid(nx, 0, 1), Vid(nx, 2, 1), TOOTH_KIND_MISSING);
    FakeExtractor fake;
    fake.jaw = jaw;
    fake.loops[11] = BlockLoop(nx, 0, 0, 2, 5);
    fake.loops[21] = BlockLoop(nx, 4, 0, 6, 5);
    AutoCutLineMap lines;
    ASSERT_EQ(AutoCutAllTeeth(lines, model.GetReferences(), model.GetSavedCutLines(), 0.75, fake.Fn()).status, ztseg::Status::Done);
    // Tooth 21 was added first, yet it is extracted after 11, following the arch. The ratio of
    // 0.75 is passed to every call unchanged.
    EXPECT_EQ(fake.calls, (std::vector<int>{11, 21}));
    EXPECT_EQ(fake.ratios, (std::vector<double>{0.75, 0.75}));
    ASSERT_EQ(lines.size(), 2u);
    // After the join, 21's line runs along all 7 vertices of column 3, the column at x = 3 that
    // the left line's loop borders.
    for (int j = 0; j < 7; ++j) EXPECT_GE(lines[21]->ToIndex(Vid(nx, 3, j)), 0) << j;
}

TEST(CompareByCmpIndex, FollowsTheArch)
{
    // Comparing refs with no jaw still orders them by arch position, e.g. 18 before 11 before 21.
    ZtToothRef a(ZtFDI(11), nullptr), b(ZtFDI(21), nullptr), c(ZtFDI(18), nullptr);
    EXPECT_TRUE(CompareByCmpIndex(&a, &b));
    EXPECT_FALSE(CompareByCmpIndex(&b, &a));
    EXPECT_TRUE(CompareByCmpIndex(&c, &a));
}

// Neighbouring outlines that share their contact vertices (as the outlines of
// labelled teeth do): both lines still cut their own block after the join.
TEST(JoinCutLinesV2, LinesSharingTheirContactStillEncloseTheirTeeth)
{
    ZtModel model;
    const int nx = 12, rows = 9;
    ZtJaw* jaw = AddGridJaw(model, Range(nx), Range(rows + 2));
    // Two blocks of cells side by side, sharing the vertex column 5.
    ZtCutLine left = MakeLine(jaw, BlockLoop(nx, 1, 1, 4, rows - 1));
    // Both loops include vertex column 5, so the lines share their contact vertices before the
    // join.
    ZtCutLine right = MakeLine(jaw, BlockLoop(nx, 5, 1, 8, rows - 1));
    JoinCutLinesV2(jaw, {&left, &right});
    int fdi = 11;
    for (ZtCutLine* line : {&left, &right}) {
        const int mid = line == &left ? Vid(nx, 3, 5) : Vid(nx, 7, 5);
        // Each line is cut from a new reference at a vertex in the middle of its own block, viewed
        // along -z.
        TeethCutStuff stuff(AddReference(model.GetReferences(), fdi++, jaw, mid), jaw, ZtVertex(), ZtVector(0, 0, -1));
        *stuff.GetCutLine() = *line;
        const auto cut = stuff.BuildToothFromCutLine();
        ASSERT_NE(cut.newTooth, nullptr) << ztseg::Describe(cut.status);
        // Each block is 4 cells wide and rows - 1 = 8 cells tall, with two triangles per cell,
        // giving 64 faces. So each cut holds exactly its own block.
        EXPECT_EQ(cut.newTooth->GetFaceCount(), 2 * 4 * (rows - 1));
    }
}

// ----- RemoveRepeatedPoints --------------------------------------------------------------

struct RepeatCase
{
    const char* name;
    std::vector<int> ids;
    std::vector<int> types;  // one per id
    std::vector<int> left;   // the line as it must come out (as a cycle)
    std::vector<int> leftTypes;
    // Makes gtest print the case name instead of the raw fields.
    friend void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }
};

class RepeatedPoints : public ::testing::TestWithParam<RepeatCase>
{
};

// Both sequences describe the same cycle (the same order from some start).
bool SameCycle(const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& ta,
               const std::vector<int>& tb)
{
    if (a.size() != b.size()) return false;
    // Tries every rotation s of a and compares ids and types together against b from its start.
    // Two empty sequences count as the same cycle.
    for (size_t s = 0; s < a.size(); ++s) {
        bool same = true;
        for (size_t k = 0; k < a.size() && same; ++k)
            same = a[(s + k) % a.size()] == b[k] && ta[(s + k) % a.size()] == tb[k];
        if (same) return true;
    }
    return a.empty();
}

TEST_P(RepeatedPoints, TheShorterWayRoundGoesAndTheCopyKeepsTheHigherType)
{
    const RepeatCase& c = GetParam();
    ZtCutLine line;
    line.SetBorderVtx(c.ids);
    std::vector<ZtPointType_e> types;
    for (int t : c.types) types.push_back(ZtPointType_e(t));
    ASSERT_TRUE(line.SetBorderVtxType(types));
    const int removed = ztseg::RemoveRepeatedPoints(line);
    // The return value is the number of points removed, i.e. how much the line shrank.
    EXPECT_EQ(removed, int(c.ids.size() - c.left.size()));
    std::vector<int> gotTypes;
    for (ZtPointType_e t : line.GetBorderVtxType()) gotTypes.push_back(int(t));
    EXPECT_TRUE(SameCycle(line.GetBorderVtx(), c.left, gotTypes, c.leftTypes));
    // Border positions must be kept in step with the vertex ids after removal.
    EXPECT_EQ(line.GetBorderPts().size(), line.GetBorderVtx().size());
}

// In Loop, 4 5 and one copy of 3 go, and the 3 that stays takes type 2, the higher of 1 and 2. In
// Wrapping, the short way between the two 9s passes through 11 across the start, so 11 and one 9
// go, and the remaining 9 keeps type 1. In TwoLoops, 12 points lose 3 2 and 6 7 5, leaving 7.
INSTANTIATE_TEST_SUITE_P(
    Lines, RepeatedPoints,
    ::testing::Values(
        RepeatCase{"None", {1, 2, 3, 4}, {0, 1, 0, 2}, {1, 2, 3, 4}, {0, 1, 0, 2}},
        // A small loop off the line: 3 4 5 3.
        RepeatCase{"Loop", {1, 2, 3, 4, 5, 3, 6, 7, 8}, {0, 0, 1, 0, 0, 2, 0, 0, 0}, {1, 2, 3, 6, 7, 8},
                   {0, 0, 2, 0, 0, 0}},
        // Out along a spur and back: 3 4 5 4 3.
        RepeatCase{"Spur", {1, 2, 3, 4, 5, 4, 3, 6, 7, 8, 9}, {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   {1, 2, 3, 6, 7, 8, 9}, {0, 3, 0, 0, 0, 0, 0}},
        // The loop across the line's start: the short way round wraps.
        RepeatCase{"Wrapping", {9, 1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 11}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
                   {1, 2, 3, 4, 5, 6, 7, 8, 10, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        // Two separate repeats.
        RepeatCase{"TwoLoops", {1, 2, 3, 2, 4, 5, 6, 7, 5, 8, 9, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   {1, 2, 4, 5, 8, 9, 10}, {0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });
