// The rules of the collision and gap repair page without a display: arch
// order, the repair loop against a scripted collision service (its endings
// and console lines), the pair records, the grid rows and the end-of-edit
// decision.
#include <deque>
#include <sstream>

#include <gtest/gtest.h>

#include "GapRepair.h"
#include "ZtModel.h"

namespace {

// A tooth of a few triangles with its frame at `origin`.
ZtTooth* AddTooth(ZtModel& model, int fdi, const ZtPoint& origin, int kind = TOOTH_KIND_NORMAL)
{
    // Four vertices, at the origin and one unit along each axis, closed by four triangles into a
    // tetrahedron. Face 0 starts at vertex 0, face 1 at vertex 0 and face 2 at vertex 1, which the
    // smoothing expectations below rely on.
    auto* t = new ZtTooth;
    const ZtPoint o = origin;
    t->SetGeometry({o, o + ZtVector(1, 0, 0), o + ZtVector(0, 1, 0), o + ZtVector(0, 0, 1)},
                   {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
    t->SetFDI(fdi);
    t->SetToothKind(kind);
    // The frame's axes are the world's x and y, so only the origin tells two teeth apart.
    t->SetFrame(ZtFrame(origin, ZtVector(1, 0, 0), ZtVector(0, 1, 0)));
    model.AddEntity(t);
    return t;
}

// Answers the repair loop's measurements from a script, one answer per call
// (a null answer: no result), and keeps where the first tooth was placed.
class ScriptedService : public ZtGapMeasure
{
public:
    struct Answer
    {
        ZtContactKind kind = ZtContactKind::None;
        double value = 0;
        std::vector<int> facesA, facesB;
    };
    std::deque<Answer> script;
    std::vector<ZtMatrix> placements;

    // Only the first mesh's placement is kept. It is recorded before the script is read, so
    // `placements` counts every call, including calls after the script has run out.
    bool GetCollisionOrGap(ZtMesh* a, const ZtMatrix& placeA, ZtMesh* b, const ZtMatrix&,
                           std::shared_ptr<ZtGapInfo>& out) override
    {
        placements.push_back(placeA);
        // Cleared first, so a false return never leaves an earlier answer in `out`.
        out.reset();
        if (script.empty()) return false;
        const Answer s = script.front();
        script.pop_front();
        // A None answer is still used up: the next call reads the following entry.
        if (s.kind == ZtContactKind::None) return false;
        out = std::make_shared<ZtGapInfo>(a, b, s.kind, s.value, ZtPoint(), s.facesA, s.facesB);
        return true;
    }
};

using K = ZtContactKind;
ScriptedService::Answer Gap(double v) { return {K::Gap, v, {}, {}}; }
// By default the collision touches faces 0 and 2 of the first tooth and face 1 of the second.
ScriptedService::Answer Hit(double v, std::vector<int> fa = {0, 2}, std::vector<int> fb = {1}) { return {K::Collision, v, fa, fb}; }
ScriptedService::Answer Nothing() { return {}; }

// Teeth 11 at the origin and 21 ten units along +x. Run wires the scripted service and two
// recording hooks into MoveToGap and keeps its console lines in `out`.
struct Repair
{
    ZtModel model;
    ZtTooth* a;
    ZtTooth* b;
    ScriptedService service;
    // Every (mesh, vertex) the loop asks to smooth, in call order.
    std::vector<std::pair<ZtMesh*, int>> smoothed;
    int rebuilds = 0;
    // When false the hook still records the call but moves nothing, as for a vertex on the border.
    bool smoothingMoves = true;
    std::ostringstream out;

    Repair()
    {
        a = AddTooth(model, 11, ZtPoint(0, 0, 0));
        b = AddTooth(model, 21, ZtPoint(10, 0, 0));
    }
    GapRepairEnd Run(double need, int first = 11, int second = 21)
    {
        GapRepairHooks hooks;
        hooks.measure = &service;
        hooks.smoothAround = [this](ZtMesh* m, int v) {
            smoothed.emplace_back(m, v);
            // A 0.001 lift in z is enough to change the mesh, so the loop sees that smoothing did
            // something.
            if (smoothingMoves) m->SetVertex(v, m->GetPos(v) + ZtVector(0, 0, 0.001));
        };
        // The tests expect one rebuild per smoothing pass.
        hooks.rebuildTrees = [this] { ++rebuilds; };
        return MoveToGap(model, first, second, need, hooks, out);
    }
};

}  // namespace

TEST(GapRepair, IsBeforeInArchTable)
{
    struct Case
    {
        int a, b;
        bool before;
    } cases[] = {
        {11, 21, true},  {18, 17, true},  {21, 22, true},  {41, 31, true},  {48, 47, true},
        {31, 41, false}, {11, 12, false}, {32, 31, false}, {21, 11, false}, {17, 18, false},
        {38, 37, false}, {37, 38, true},  {28, 11, false}, {47, 31, true},  {31, 32, true},
    };
    // The streamed pair names the failing row.
    for (const Case& c : cases) EXPECT_EQ(IsBeforeInArch(c.a, c.b), c.before) << c.a << " before " << c.b;
}

TEST(GapRepair, GapAlreadyWideEnoughEndsOnTheFirstPass)
{
    Repair r;
    // One answer: the measured gap 0.3 already covers the request of 0.2, so no trial and no
    // smoothing follow.
    r.service.script = {Gap(0.3)};
    EXPECT_EQ(r.Run(0.2), GapRepairEnd::Reached);
    EXPECT_EQ(r.out.str(), "LOOP:1,real:0.3 need:0.2\nOK:real:0.3 need:0.2\n");
    EXPECT_TRUE(r.smoothed.empty());
    // Within half a step below the request counts as reached.
    Repair s;
    s.service.script = {Gap(0.196)};
    EXPECT_EQ(s.Run(0.2), GapRepairEnd::Reached);
}

TEST(GapRepair, ZeroGapAndZeroRequestEndWithinTolerance)
{
    Repair r;
    // A zero request met by a zero gap ends with its own ending and console tag, not as Reached.
    r.service.script = {Gap(0)};
    EXPECT_EQ(r.Run(0.0), GapRepairEnd::Tolerance);
    EXPECT_EQ(r.out.str(), "LOOP:1,real:0 need:0\nOK-ZtTolerance:real:0 need:0\n");
}

TEST(GapRepair, NarrowGapIsTriedAtTheGapPlusTheRequestAndSmoothed)
{
    Repair r;
    // Answers are used in order: measured gap 0.05, then the trial at 0.05 + 0.2 = 0.25 collides
    // and is smoothed, then the next measurement finds the gap of 0.25, which is at least 0.2.
    r.service.script = {Gap(0.05), Hit(0.2, {0, 2}, {1}), Gap(0.25)};
    EXPECT_EQ(r.Run(0.2), GapRepairEnd::Reached);
    EXPECT_EQ(r.out.str(), "LOOP:1,real:0.05 need:0.2\nSmooth-LOOP:1\nLOOP:2,real:0.25 need:0.2\nOK:real:0.25 need:0.2\n");
    // The trial moved the first tooth 0.25 towards the second (along x).
    ASSERT_EQ(r.service.placements.size(), 3u);
    // The first measurement uses the teeth where they stand.
    EXPECT_TRUE(r.service.placements[0].IsIdentity());
    EXPECT_NEAR(r.service.placements[1].GetTranslation().x, 0.25, 1e-12);
    EXPECT_NEAR(r.service.placements[1].GetTranslation().y, 0.0, 1e-12);
    EXPECT_TRUE(r.service.placements[1].GetRotation3().IsIdentity());
    // The first vertex of every contact face, the first tooth's faces first.
    const std::vector<std::pair<ZtMesh*, int>> expected = {
        {r.a, r.a->GetFaceVtx(0)[0]}, {r.a, r.a->GetFaceVtx(2)[0]}, {r.b, r.b->GetFaceVtx(1)[0]}};
    EXPECT_EQ(r.smoothed, expected);
    EXPECT_EQ(r.rebuilds, 1);
}

TEST(GapRepair, CollisionIsSmoothedWhereItStandsUntilItIsAGap)
{
    Repair r;
    // Each pass uses two answers, a measurement and a trial. Passes 1 and 2 collide at 0.3 and
    // 0.1; the third measurement is a gap of 0.002, which is at least the request of 0, so five
    // answers are used.
    r.service.script = {Hit(0.3), Hit(0.3), Hit(0.1), Hit(0.1), Gap(0.002)};
    EXPECT_EQ(r.Run(0.0), GapRepairEnd::Reached);
    EXPECT_EQ(r.out.str(), "LOOP:1,real:0.3 need:0\nSmooth-LOOP:1\nLOOP:2,real:0.1 need:0\nSmooth-LOOP:2\n"
                           "LOOP:3,real:0.002 need:0\nOK:real:0.002 need:0\n");
    EXPECT_TRUE(r.service.placements[1].IsIdentity()) << "a colliding pair is not moved for the trial";
    EXPECT_EQ(r.rebuilds, 2);
}

TEST(GapRepair, EndingsWithoutARepair)
{
    struct Case
    {
        const char* name;
        std::deque<ScriptedService::Answer> script;
        double need;
        GapRepairEnd end;
        std::string lines;
    } cases[] = {
        {"no measurement", {Nothing()}, 0.2, GapRepairEnd::NoMeasure, "ERR:gapInfos1\n"},
        {"no trial measurement", {Gap(0.05), Nothing()}, 0.2, GapRepairEnd::NoTrialMeasure,
         "LOOP:1,real:0.05 need:0.2\nERR:gapInfos2\n"},
        {"the trial is still a gap", {Gap(0.05), Gap(0.01)}, 0.2, GapRepairEnd::TrialIsGap,
         "LOOP:1,real:0.05 need:0.2\nmoved:Error:IsGap0.25\n"},
    };
    for (const Case& c : cases) {
        Repair r;
        r.service.script = c.script;
        EXPECT_EQ(r.Run(c.need), c.end) << c.name;
        EXPECT_EQ(r.out.str(), c.lines) << c.name;
        EXPECT_TRUE(r.smoothed.empty()) << c.name;
    }
}

TEST(GapRepair, AContactThatSmoothsNothingEndsTheLoop)
{
    Repair r;
    r.smoothingMoves = false;  // every contact vertex on the border
    // Only the first two answers are used: the pass that moved nothing ends the run.
    r.service.script = {Hit(0.3), Hit(0.3), Hit(0.3), Hit(0.3)};
    EXPECT_EQ(r.Run(0.0), GapRepairEnd::NothingSmoothed);
    EXPECT_EQ(r.out.str(), "LOOP:1,real:0.3 need:0\nSmooth-LOOP:1\nERR:noSmooth\n");
}

TEST(GapRepair, SmoothingThatChangesNothingMeasuredEndsTheLoop)
{
    // A border vertex decides the depth: smoothing moves others, the depth stays.
    Repair r;
    // Pass 3 measures 0.2, the same as pass 2, and stops before its trial, so the sixth answer is
    // never read.
    r.service.script = {Hit(0.3), Hit(0.3), Hit(0.2), Hit(0.2), Hit(0.2), Hit(0.2)};
    EXPECT_EQ(r.Run(0.0), GapRepairEnd::NoProgress);
    EXPECT_EQ(r.out.str(), "LOOP:1,real:0.3 need:0\nSmooth-LOOP:1\nLOOP:2,real:0.2 need:0\nSmooth-LOOP:2\n"
                           "LOOP:3,real:0.2 need:0\nERR:noProgress\n");
    // A gap that stays where it was after a pass ends the same way.
    Repair g;
    // The gap of 0 measured before the pass comes back unchanged after the trial's smoothing.
    g.service.script = {Gap(0.0), Hit(0.2), Gap(0.0)};
    EXPECT_EQ(g.Run(0.2), GapRepairEnd::NoProgress);
}

TEST(GapRepair, StopsAfterAHundredPasses)
{
    Repair r;
    for (int i = 0; i < kGapRepairPasses + 5; ++i) {
        // Pass i + 1 measures 0.9 - 0.001·i, so the depth shrinks each pass and NoProgress never
        // fires. Pass 100 (i = 99) reads 0.801.
        r.service.script.push_back(Hit(0.9 - 0.001 * i));  // measured: a little shallower each pass
        r.service.script.push_back(Hit(0.3));              // the trial
    }
    EXPECT_EQ(r.Run(0.0), GapRepairEnd::PassLimit);
    const std::string s = r.out.str();
    // These strings assume kGapRepairPasses is 100: pass 100 is smoothed and no pass 101 starts.
    EXPECT_NE(s.find("LOOP:100,real:0.801 need:0\nSmooth-LOOP:100\n"), std::string::npos) << s.substr(s.size() - 80);
    EXPECT_EQ(s.find("LOOP:101"), std::string::npos);
    EXPECT_EQ(r.rebuilds, kGapRepairPasses);
}

TEST(GapRepair, MissingOrDeletedTeethAreNeverSmoothed)
{
    Repair missing;
    missing.service.script = {Hit(0.3), Hit(0.3)};
    // Tooth 22 is not in the model, so the run ends before any measurement and the console names
    // both numbers.
    EXPECT_EQ(missing.Run(0.0, 11, 22), GapRepairEnd::NoTeeth);
    EXPECT_EQ(missing.out.str(), "ERR:noTooth:11,22\n");
    EXPECT_TRUE(missing.service.placements.empty());

    Repair deleted;
    // A deleted tooth ends the run the same way as a missing one.
    deleted.b->SetDeleted(true);
    deleted.service.script = {Hit(0.3), Hit(0.3)};
    EXPECT_EQ(deleted.Run(0.0), GapRepairEnd::NoTeeth);
    EXPECT_TRUE(deleted.smoothed.empty());
}

// ---------------------------------------------------------------- grid rows

TEST(GapGrid, RowsLabelsAndValues)
{
    ZtModel model;
    ZtTooth* t12 = AddTooth(model, 12, ZtPoint(-10, 0, 0));
    ZtTooth* t11 = AddTooth(model, 11, ZtPoint(0, 0, 0), TOOTH_KIND_DECIDUOUS);
    ZtTooth* t21 = AddTooth(model, 21, ZtPoint(10, 0, 0));
    ZtTooth* t22 = AddTooth(model, 22, ZtPoint(20, 0, 0));
    ZtTooth* gone = AddTooth(model, 23, ZtPoint(30, 0, 0));
    gone->SetDeleted(true);
    AddTooth(model, 31, ZtPoint(0, 0, -10));

    // With true, tooth 31 is left out together with the deleted 23, and the rest follow arch
    // order.
    const std::vector<ZtTooth*> teeth = GridTeeth(model, true);
    ASSERT_EQ(teeth, (std::vector<ZtTooth*>{t12, t11, t21, t22})) << "arch order, the deleted tooth left out";

    // Records: 11-21 collides; 12-11 has a gap; a record of 21 with another
    // tooth (not 22) does not count for the row 21-22.
    std::vector<ZtIPR> records = {ZtIPR(t12, t11, 0, 0.12), ZtIPR(t11, t21, 0, -0.3), ZtIPR(t21, gone, 0, 0.5)};
    // Planned gaps are keyed by a row's first tooth number.
    const PlannedGapMap planned = {{11, 0.25f}, {21, 0.1f}};

    // Four teeth give three neighbour rows. The deciduous tooth 11 is shown as 51 in the labels.
    const std::vector<GapGridRow> rows = BuildGapGridRows(teeth, records, planned, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "12-51");
    EXPECT_EQ(rows[1].label, "51-21");
    EXPECT_EQ(rows[2].label, "21-22");
    EXPECT_EQ(rows[0].setText, "0.00");  // no plan under 12
    EXPECT_EQ(rows[1].setText, "0.25");  // the deciduous tooth's plan is under its own number, 11
    EXPECT_EQ(rows[2].setText, "0.10");
    EXPECT_FLOAT_EQ(rows[0].measured, 0.12f);
    EXPECT_FLOAT_EQ(rows[1].measured, -0.3f);
    // No record joins 21 with 22, so the row reads 0.
    EXPECT_FLOAT_EQ(rows[2].measured, 0.0f);

    // With the last flag true the set text shows the measured value to two decimals instead of the
    // plan.
    const std::vector<GapGridRow> repaired = BuildGapGridRows(teeth, records, planned, true);
    EXPECT_EQ(repaired[0].setText, "0.12");
    EXPECT_EQ(repaired[1].setText, "-0.30");
    EXPECT_EQ(repaired[2].setText, "0.00");

    // One tooth or none makes no pair, so there are no rows.
    EXPECT_TRUE(BuildGapGridRows({t12}, records, planned, false).empty());
    EXPECT_TRUE(BuildGapGridRows({}, records, planned, false).empty());
}

TEST(GapGrid, EndEditDecisionTable)
{
    struct Case
    {
        bool oneClick;
        float measured, value;
        GapEditAction action;
    } cases[] = {
        {true, 0.1f, 0.3f, GapEditAction::KeepText},  {true, 0.1f, 0.1f, GapEditAction::KeepText},
        {false, 0.1f, 0.1f, GapEditAction::Ignore},   {false, 0.1f, -0.2f, GapEditAction::Ignore},
        {false, 0.1f, 0.3f, GapEditAction::Repair},   {false, 0.3f, 0.1f, GapEditAction::Repair},
        {false, -0.2f, 0.0f, GapEditAction::Repair},
    };
    // In the table one-click always keeps the text. Otherwise a value equal to the measurement, or
    // a negative one, is ignored, and any other change repairs.
    for (const Case& c : cases)
        EXPECT_EQ(DecideGapEdit(c.oneClick, c.measured, c.value), c.action)
            << c.oneClick << " " << c.measured << " -> " << c.value;
    EXPECT_FLOAT_EQ(ReadGapText("0.35"), 0.35f);
    // Text that is not a number reads as 0.
    EXPECT_FLOAT_EQ(ReadGapText("abc"), 0.0f);
}
