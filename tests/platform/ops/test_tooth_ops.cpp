// The tooth operations on crowns of generated jaws: tooth frames, the walls
// of the adjacent regions, virtual roots and the virtual gum.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "OpContract.h"
#include "ToothFixtures.h"
#include "ZtAdjacentRegion.h"
#include "ZtCreateGum.h"
#include "ZtSelfIntersection.h"
#include "ZtToothCoord.h"
#include "ZtToothGeometry.h"
#include "ZtVirtualRoot.h"

namespace {

using fixtures::LabelledTooth;
using fixtures::SharedJaw;

// Returns the first tooth with that FDI number by linear search, and throws when the jaw has none,
// so a test asking for a missing tooth fails outright.
const jawgen::ToothInfo& Info(const jawgen::Jaw& jaw, int fdi)
{
    for (const auto& t : jaw.teeth)
        if (t.fdi == fdi) return t;
    throw std::runtime_error("no tooth");
}

// A tooth of the generated jaw with the frame the command gives it in a model.
struct FramedTeeth
{
    // With `repaired`, the adjacent regions of all neighbours are closed
    // first, as the crown cut leaves the teeth for the root page.
    explicit FramedTeeth(bool upper, bool repaired = false) : gen(SharedJaw(upper))
    {
        // The repair below pairs each tooth with the next one in the model's order: 14 teeth give
        // 13 commands, (t0, t1) through (t12, t13). Their results are not checked, so a pair that
        // does not touch is simply left as it was.
        fixtures::AddLabelledTeeth(model, gen);
        const auto teeth = model.GetTeeth();
        if (repaired)
            for (size_t i = 0; i + 1 < teeth.size(); ++i) ZtCreateAdjacentRegionCommand(teeth[i], teeth[i + 1]).Execute();
    }
    // Frames the tooth in place before returning it; Execute's result is ignored, so any later
    // check of the frame depends on the command having succeeded.
    ZtTooth* Framed(int fdi)
    {
        ZtTooth* t = model.GetTooth(fdi);
        ZtToothCoord(t, &model).Execute();
        return t;
    }
    const jawgen::Jaw& gen;
    ZtModel model;
};

}  // namespace

TEST(ToothCoord, TheAxisPointsRootwardAndXMesiallyOnEveryGeneratedTooth)
{
    // Runs on both jaws, because the rootward direction flips between the upper and the lower.
    for (bool upper : {true, false}) {
        FramedTeeth teeth(upper);
        for (const auto& info : teeth.gen.teeth) {
            ZtTooth* t = teeth.model.GetTooth(info.fdi);
            ZtToothCoord cmd(t, &teeth.model);
            ASSERT_TRUE(cmd.Execute()) << info.fdi << cmd.GetResult().log;
            const ZtFrame& f = t->GetFrame();
            ASSERT_TRUE(f.IsValid());
            // Assuming % is the dot product, as the projection below uses it, 0.85 keeps Z within
            // about 32 degrees of the root direction, which is the negated generator axis.
            EXPECT_GT(f.DirZ() % -info.axis, 0.85) << info.fdi << ": Z along the root";
            // Mesial: towards the central incisors' contact.
            const ZtPoint mid = (Info(teeth.gen, upper ? 11 : 41).tip + Info(teeth.gen, upper ? 21 : 31).tip) / 2.0;
            ZtVector toMid = mid - info.cervical;
            // Drops the Z component, so the mesial check is made in the plane across the tooth's
            // axis.
            toMid -= f.DirZ() * (toMid % f.DirZ());
            // Skips teeth whose projected offset to the midpoint is 1 or less, since a direction
            // from so short a vector says little. This can happen for the central incisors, whose
            // cervical points lie near the midpoint.
            if (toMid.Magnitude() > 1.0) {
                // A dot product above 0.3 keeps X within about 72 degrees of the mesial direction.
                EXPECT_GT(f.DirX() % toMid.Normalized(), 0.3) << info.fdi << ": X mesial";
            }
        }
    }
}

// A default tooth has no crown, so the command refuses it as invalid input and leaves its frame
// invalid. A null tooth with no model is refused as well.
TEST(ToothCoord, FailsClearlyWithoutACrown)
{
    ZtTooth empty;
    ZtToothCoord cmd(&empty, nullptr);
    EXPECT_FALSE(cmd.Execute());
    EXPECT_EQ(cmd.GetResult().status, ZtOpStatus::InvalidInput);
    EXPECT_FALSE(empty.GetFrame().IsValid());
    EXPECT_FALSE(ZtToothCoord(nullptr, nullptr).Execute());
}

TEST(AdjacentRegion, NeighboursGetWallsAppendedAndEveryMovedVertexReported)
{
    FramedTeeth teeth(true);
    // The pairs are the two central incisors across the midline, the first molar with the second
    // premolar, and the canine with the first premolar.
    for (auto [a, b] : {std::pair{11, 21}, std::pair{16, 15}, std::pair{23, 24}}) {
        ZtTooth* first = teeth.model.GetTooth(a);
        ZtTooth* second = teeth.model.GetTooth(b);
        // Copies taken before the command. They give the face counts, faces and positions that the
        // checks and the undo compare against.
        const ZtTooth firstBefore = *first, secondBefore = *second;
        ZtCreateAdjacentRegionCommand cmd(first, second);
        ASSERT_TRUE(cmd.Execute()) << a << "-" << b << ": " << cmd.GetResult().log;
        EXPECT_GT(first->GetFaceCount(), firstBefore.GetFaceCount());
        EXPECT_GT(second->GetFaceCount(), secondBefore.GetFaceCount());
        // Each record maps a vertex id to that vertex's position before the command, which is why
        // the undo below can write them back with SetVertex.
        EXPECT_FALSE(cmd.GetRecordSel().empty());
        EXPECT_FALSE(cmd.GetRecordNei().empty());
        for (auto [nowPtr, wasPtr] : {std::pair<ZtTooth*, const ZtTooth*>{first, &firstBefore},
                                      std::pair<ZtTooth*, const ZtTooth*>{second, &secondBefore}}) {
            const ZtTooth& now = *nowPtr;
            const ZtTooth& was = *wasPtr;
            EXPECT_TRUE(fixtures::IsOrientedManifold(now));
            EXPECT_EQ(ZtCountSelfIntersections(now), 0);
            // Closing the strip between the teeth removes vertices from the open border, so the
            // border list must shrink.
            EXPECT_LT(now.GetToothBorder().size(), was.GetToothBorder().size()) << "the strip is closed";
            // The old faces keep their indices and vertices, so the walls can only have been added
            // after them.
            for (int f = 0; f < was.GetFaceCount(); ++f) ASSERT_EQ(now.GetFaceVtx(f), was.GetFaceVtx(f)) << "faces appended";
            const auto& record = nowPtr == first ? cmd.GetRecordSel() : cmd.GetRecordNei();
            // Any vertex missing from the record must still be where it was, so the record covers
            // every moved vertex.
            for (int v = 0; v < was.GetVertexCount(); ++v)
                if (!record.count(v)) {
                    ASSERT_EQ(now.GetPos(v), was.GetPos(v)) << "every moved vertex is reported";
                }
        }
        // Undone from the records, the crowns are exactly as before.
        for (auto [tooth, record, count] : {std::tuple{first, cmd.GetRecordSel(), firstBefore.GetFaceCount()},
                                            std::tuple{second, cmd.GetRecordNei(), secondBefore.GetFaceCount()}}) {
            // The undo first restores the recorded positions, then removes faces from the last one
            // down to the old count, which keeps the lower indices in place while it works.
            for (const auto& [v, p] : record) tooth->SetVertex(v, p);
            for (int f = tooth->GetFaceCount() - 1; f >= count; --f) tooth->RemoveFace(f, true);
        }
        EXPECT_EQ(first->GetPositions(), firstBefore.GetPositions());
        EXPECT_EQ(second->GetTriangles(), secondBefore.GetTriangles());
        // Done again and then once more: the second time the pair is repaired.
        ASSERT_TRUE(ZtCreateAdjacentRegionCommand(first, second).Execute());
        // The pair was closed by the first Execute and again by the redo just above. This third
        // run must fail and report the pair as already repaired.
        ZtCreateAdjacentRegionCommand again(first, second);
        EXPECT_FALSE(again.Execute());
        EXPECT_TRUE(again.IsRepaired());
    }
}

// Teeth 31 and 33 have 32 between them and do not touch. The command fails with Failed rather than
// InvalidInput, does not claim a repair, and leaves both face counts as they were. A null
// neighbour is refused too.
TEST(AdjacentRegion, TeethThatDoNotTouchAreRefusedAndLeftAlone)
{
    FramedTeeth teeth(false);
    ZtTooth* a = teeth.model.GetTooth(31);
    ZtTooth* b = teeth.model.GetTooth(33);
    const int fa = a->GetFaceCount(), fb = b->GetFaceCount();
    ZtCreateAdjacentRegionCommand cmd(a, b);
    EXPECT_FALSE(cmd.Execute());
    EXPECT_FALSE(cmd.IsRepaired());
    EXPECT_EQ(cmd.GetResult().status, ZtOpStatus::Failed);
    EXPECT_EQ(a->GetFaceCount(), fa);
    EXPECT_EQ(b->GetFaceCount(), fb);
    EXPECT_FALSE(ZtCreateAdjacentRegionCommand(a, nullptr).Execute());
}

TEST(VirtualRoot, EveryRepairedGeneratedCrownGetsAClosedRootOnItsBorder)
{
    for (bool upper : {true, false}) {
        // The adjacent regions are closed first, so each crown reaches the root command with the
        // border it would have after the crown cut.
        FramedTeeth teeth(upper, true);
        for (const auto& info : teeth.gen.teeth) {
            ZtTooth* t = teeth.Framed(info.fdi);
            const int faces = t->GetFaceCount();
            const std::vector<int> border = t->GetToothBorder();
            // The depth is measured along DirZ from the frame origin. Z points rootward, so the
            // largest value is the deepest border point; the start of -1e300 is replaced by any
            // real value.
            double deepest = -1e300;
            for (int v : border) deepest = std::max(deepest, (t->GetPos(v) - t->GetFrame().GetOrigin()) % t->GetFrame().DirZ());
            // The root is grown with no smoothing band, an extend length of 8 and a contract rate
            // of 0.5.
            ZtVirtualRootCommand cmd(t, {}, 8.0, 0.5);
            ASSERT_TRUE(cmd.Execute()) << info.fdi << cmd.GetResult().log;
            EXPECT_EQ(t->GetBoundaryEdgeCount(), 0) << info.fdi << ": crown and root are closed";
            EXPECT_TRUE(fixtures::IsOrientedManifold(*t)) << info.fdi;
            EXPECT_EQ(ZtCountSelfIntersections(*t), 0) << info.fdi;
            EXPECT_EQ(t->GetToothBorder(), border) << "the border stays the crown's";
            // Every face appended by the command has style 4, and every face the crown had before
            // keeps some other style.
            for (int f = 0; f < t->GetFaceCount(); ++f) EXPECT_EQ(t->GetFaceStyle(f) == 4, f >= faces);
            // The root reaches the extend length beyond the deepest border point.
            double reach = -1e300;
            // The result's firstRootVertex marks the start of the root's vertices; only these are
            // measured for the reach.
            for (int v = cmd.GetResult().firstRootVertex; v < t->GetVertexCount(); ++v)
                reach = std::max(reach, (t->GetPos(v) - t->GetFrame().GetOrigin()) % t->GetFrame().DirZ());
            // For example, a deepest border point at 3 requires the root tip to lie strictly
            // between 11 and 15 along Z.
            EXPECT_GT(reach, deepest + 8.0) << info.fdi;
            EXPECT_LT(reach, deepest + 8.0 + 4.0) << info.fdi;
        }
    }
}

TEST(VirtualRoot, ContractRateSetsTheTipWidthAndSmoothingReportsTheBandItMoved)
{
    FramedTeeth teeth(false);
    ZtTooth* a = teeth.Framed(36);
    const ZtFrame& f = a->GetFrame();
    double deepest = -1e300;
    for (int v : a->GetToothBorder()) deepest = std::max(deepest, (a->GetPos(v) - f.GetOrigin()) % f.DirZ());
    // The widest point of the root at the end of its length.
    auto tipWidth = [&](const ZtMesh& m) {
        double r = 0;
        for (int v = a->GetVertexCount(); v < m.GetVertexCount(); ++v) {
            ZtVector d = m.GetPos(v) - f.GetOrigin();
            const double h = d % f.DirZ();
            d -= f.DirZ() * h;
            if (std::abs(h - (deepest + 6.0)) < 0.01) r = std::max(r, d.Magnitude());
        }
        return r;
    };
    // Copies of the same framed crown, so both roots start from the same border and only the rate
    // differs.
    ZtTooth wide = *a, narrow = *a;
    ASSERT_TRUE(ZtVirtualRootCommand(&wide, {}, 6.0, 1.0).Execute());
    ZtVirtualRootCommand cmd(&narrow, {}, 6.0, 0.3);
    ASSERT_TRUE(cmd.Execute());
    EXPECT_GT(tipWidth(wide), 2.0);
    // With a wide tip of 4.0, the narrow tip must come out between 1.0 and 1.4: 0.3 of the width,
    // give or take 5%.
    EXPECT_NEAR(tipWidth(narrow), 0.3 * tipWidth(wide), 0.05 * tipWidth(wide));

    ZtTooth smooth = *a;
    const std::vector<int> band = a->GetToothBorder();
    // The smoothing band is the crown's border. Each entry in moved pairs a vertex with its
    // position before the command, which must equal the original's, and the vertex must now be
    // somewhere else.
    ZtVirtualRootCommand s(&smooth, band, 6.0, 0.5);
    s.SetSmooth(true, 3);
    ASSERT_TRUE(s.Execute());
    ASSERT_FALSE(s.GetResult().moved.empty());
    for (const auto& [v, old] : s.GetResult().moved) {
        EXPECT_EQ(old, a->GetPos(v));
        EXPECT_NE(smooth.GetPos(v), old);
    }
    EXPECT_EQ(smooth.GetBoundaryEdgeCount(), 0);
}

TEST(VirtualRoot, RefusesBadInputAndLeavesTheToothAsItWas)
{
    FramedTeeth teeth(true);
    ZtTooth* t = teeth.Framed(11);
    const ZtTooth before = *t;
    struct Case
    {
        const char* what;
        double length, rate;
        std::vector<int> band;
    };
    for (const Case& c : {Case{"zero length", 0.0, 0.5, {}}, Case{"rate above 1", 5.0, 1.5, {}},
                          Case{"band out of range", 5.0, 0.5, {1 << 30}}}) {
        ZtVirtualRootCommand cmd(t, c.band, c.length, c.rate);
        EXPECT_FALSE(cmd.Execute()) << c.what;
        EXPECT_EQ(cmd.GetResult().status, ZtOpStatus::InvalidInput) << c.what;
        // Each refusal must leave the faces untouched, checked after every case.
        EXPECT_EQ(t->GetFaceCount(), before.GetFaceCount()) << c.what;
    }
    ZtTooth noFrame = before;
    // Only the frame is made invalid on a copy, so this refusal can come from the missing frame
    // alone.
    noFrame.GetFrame().Invalidate();
    EXPECT_FALSE(ZtVirtualRootCommand(&noFrame, {}, 5, 0.5).Execute());
    ASSERT_TRUE(ZtVirtualRootCommand(t, {}, 5, 0.5).Execute());
    const int rooted = t->GetFaceCount();
    // Once rooted, the tooth is closed, and a second root is refused without adding any faces.
    EXPECT_FALSE(ZtVirtualRootCommand(t, {}, 5, 0.5).Execute()) << "a root is not grown twice";
    EXPECT_EQ(t->GetFaceCount(), rooted);
}

TEST(CreateGum, TheGumOfFourteenTeethIsClosedSitsUnderTheirBordersAndReachesTheBase)
{
    for (bool upper : {true, false}) {
        FramedTeeth teeth(upper);
        std::vector<ZtTooth*> list = teeth.model.GetTeeth();
        // The jaw frame: Z along the roots (up for the upper jaw).
        const ZtFrame frame(ZtPoint(), ZtVector(1, 0, 0), ZtVector(0, upper ? 1 : -1, 0));
        ZtCreateGumCommand cmd(frame, list);
        // The last check of this test expects the 6.0 passed here to be the base height.
        cmd.SetGumParam(6.0, 1.0);
        ASSERT_TRUE(cmd.Execute()) << cmd.GetResult().log;
        const ZtMesh& gum = cmd.GetMesh();
        EXPECT_EQ(gum.GetBoundaryEdgeCount(), 0);
        EXPECT_TRUE(fixtures::IsOrientedManifold(gum));
        EXPECT_EQ(ZtCountSelfIntersections(gum), 0);
        // Every tooth's border lies on the gum's top, within a millimetre or two.
        for (ZtTooth* t : list) {
            double worst = 0;
            for (int v : t->GetToothBorder()) {
                double best = 1e300;
                // Finds the nearest gum vertex to each border vertex by brute force; worst is the
                // largest of these nearest distances over the tooth's border.
                for (int g = 0; g < gum.GetVertexCount(); ++g) best = std::min(best, gum.GetPos(g).DistanceToPoint(t->GetPos(v)));
                worst = std::max(worst, best);
            }
            EXPECT_LT(worst, 2.5) << t->GetFDI();
        }
        // The base lies the base height beyond the borders, rootward.
        const ZtVector down = frame.DirZ();
        double borderDeep = -1e300, gumDeep = -1e300;
        for (ZtTooth* t : list)
            for (int v : t->GetToothBorder()) borderDeep = std::max(borderDeep, (t->GetPos(v) - ZtPoint()) % down);
        for (int g = 0; g < gum.GetVertexCount(); ++g) gumDeep = std::max(gumDeep, (gum.GetPos(g) - ZtPoint()) % down);
        // The gum's deepest vertex must lie 6 beyond the deepest border point, within 1, so that
        // the base sits at the base height.
        EXPECT_NEAR(gumDeep, borderDeep + 6.0, 1.0);
    }
}

TEST(CreateGum, ReSolvingWithAnotherHeightMovesOnlyTheBase)
{
    FramedTeeth teeth(true);
    ZtCreateGumOptions o;
    o.jawFrame = ZtFrame(ZtPoint(), ZtVector(1, 0, 0), ZtVector(0, 1, 0));  // Z up: the upper roots
    for (ZtTooth* t : teeth.model.GetTeeth()) {
        std::vector<ZtPoint> pts;
        for (int v : t->GetToothBorder()) pts.push_back(t->GetPos(v));
        o.borders.push_back(pts);
    }
    ZtGumPrecompute pre;
    // The precompute is done once and then solved twice. For the upper jaw Z points up, so only
    // the top of the bounding box should move, by 10 - 4 = 6.
    ASSERT_TRUE(ZtPrecomputeGum(o, pre).IsOk());
    ZtMesh low, high;
    ASSERT_TRUE(ZtSolveGum(pre, 4.0, 1.0, low).IsOk());
    ASSERT_TRUE(ZtSolveGum(pre, 10.0, 1.5, high).IsOk());
    EXPECT_NEAR(high.GetBBox().GetMax().z - low.GetBBox().GetMax().z, 6.0, 0.5);
    EXPECT_EQ(ZtCountSelfIntersections(high), 0);
}

// The gum asks whether to stop station by station, in its measure of the
// teeth and in its solve; a cancelled solve leaves the gum as it was.
TEST(CreateGum, AsksToStopStationByStationAndStopsThere)
{
    FramedTeeth teeth(true);
    ZtCreateGumOptions o;
    o.jawFrame = ZtFrame(ZtPoint(), ZtVector(1, 0, 0), ZtVector(0, 1, 0));
    for (ZtTooth* t : teeth.model.GetTeeth()) {
        std::vector<ZtPoint> pts;
        for (int v : t->GetToothBorder()) pts.push_back(t->GetPos(v));
        o.borders.push_back(pts);
    }
    const contract::StopProbe measure = contract::ProbeStops([&](const ZtCancelCheck& cancelled) {
        ZtCreateGumOptions with = o;
        with.cancelled = cancelled;
        ZtGumPrecompute pre;
        return ZtPrecomputeGum(with, pre).IsOk();
    });
    ZtGumPrecompute pre;
    ASSERT_TRUE(ZtPrecomputeGum(o, pre).IsOk());
    // A tetrahedron is the mesh the solve writes into, so that after a cancelled solve its
    // positions can be compared with this copy.
    const ZtMesh gumBefore = fixtures::Tetrahedron();
    const contract::StopProbe solve = contract::ProbeStops([&](const ZtCancelCheck& cancelled) {
        ZtMesh gum = gumBefore;
        const bool ok = ZtSolveGum(pre, 6.0, 1.0, gum, cancelled).IsOk();
        if (!ok) EXPECT_EQ(gum.GetPositions(), gumBefore.GetPositions()) << "a cancelled solve changes nothing";
        return ok;
    });
    for (const contract::StopProbe* p : {&measure, &solve}) {
        EXPECT_TRUE(p->completed);
        // At least 20 asks shows that the check is made repeatedly through the work.
        EXPECT_GE(p->asked, 20) << "asked station by station, not once";
        EXPECT_TRUE(p->stopped);
        // The work must end within two asks of the point at which the stop was requested.
        EXPECT_LE(p->askedInAll, p->stopAt + 2) << "it stopped at the ask";
    }
}

TEST(CreateGum, RefusesTooFewTeethAndBadParametersLeavingTheGum)
{
    FramedTeeth teeth(true);
    ZtMesh gum = fixtures::Tetrahedron();
    ZtCreateGumOptions o;
    o.jawFrame = ZtFrame();
    std::vector<ZtPoint> one;
    for (int v : teeth.model.GetTooth(11)->GetToothBorder()) one.push_back(teeth.model.GetTooth(11)->GetPos(v));
    o.borders = {one};
    EXPECT_EQ(ZtCreateGum(gum, o).status, ZtOpStatus::InvalidInput);
    // Two borders (the same tooth twice) pass the count check, so the next refusal comes from the
    // zero base height. Each value is set back afterwards, so every later refusal also has a
    // single cause.
    o.borders = {one, one};
    o.baseHeight = 0;
    EXPECT_EQ(ZtCreateGum(gum, o).status, ZtOpStatus::InvalidInput);
    o.baseHeight = 5;
    o.isoFactor = 3;
    EXPECT_EQ(ZtCreateGum(gum, o).status, ZtOpStatus::InvalidInput);
    o.isoFactor = 1;
    o.jawFrame.Invalidate();
    EXPECT_EQ(ZtCreateGum(gum, o).status, ZtOpStatus::InvalidInput);
    // All four refusals leave the tetrahedron with its 4 faces.
    EXPECT_EQ(gum.GetFaceCount(), 4);
}

TEST(CreateGum, TeethWithRootsStillGiveTheirBorders)
{
    FramedTeeth teeth(false, true);
    std::vector<ZtTooth*> list = teeth.model.GetTeeth();
    for (ZtTooth* t : list) {
        ZtToothCoord(t, &teeth.model).Execute();
        // With roots grown, every tooth is closed, yet its border list still names the crown's
        // border, and the gum is built from that.
        ASSERT_TRUE(ZtVirtualRootCommand(t, {}, 6.0, 0.5).Execute());
        ASSERT_EQ(t->GetBoundaryEdgeCount(), 0);
    }
    ZtCreateGumCommand cmd(ZtFrame(), list);
    cmd.SetGumParam(5.0, 1.2);
    ASSERT_TRUE(cmd.Execute()) << cmd.GetResult().log;
    EXPECT_EQ(cmd.GetMesh().GetBoundaryEdgeCount(), 0);
    EXPECT_EQ(ZtCountSelfIntersections(cmd.GetMesh()), 0);
}
