// The tooth operations on crowns of generated jaws: tooth frames and the
// walls of the adjacent regions.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "ToothFixtures.h"
#include "ZtAdjacentRegion.h"
#include "ZtSelfIntersection.h"
#include "ZtToothCoord.h"
#include "ZtToothGeometry.h"

namespace {

using fixtures::LabelledTooth;
using fixtures::SharedJaw;

const jawgen::ToothInfo& Info(const jawgen::Jaw& jaw, int fdi)
{
    for (const auto& t : jaw.teeth)
        if (t.fdi == fdi) return t;
    throw std::runtime_error("no tooth");
}

// A tooth of the generated jaw with the frame the command gives it in a model.
struct FramedTeeth
{
    explicit FramedTeeth(bool upper) : gen(SharedJaw(upper)) { fixtures::AddLabelledTeeth(model, gen); }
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
    for (bool upper : {true, false}) {
        FramedTeeth teeth(upper);
        for (const auto& info : teeth.gen.teeth) {
            ZtTooth* t = teeth.model.GetTooth(info.fdi);
            ZtToothCoord cmd(t, &teeth.model);
            ASSERT_TRUE(cmd.Execute()) << info.fdi << cmd.GetResult().log;
            const ZtFrame& f = t->GetFrame();
            ASSERT_TRUE(f.IsValid());
            EXPECT_GT(f.DirZ() % -info.axis, 0.85) << info.fdi << ": Z along the root";
            // Mesial: towards the central incisors' contact.
            const ZtPoint mid = (Info(teeth.gen, upper ? 11 : 41).tip + Info(teeth.gen, upper ? 21 : 31).tip) / 2.0;
            ZtVector toMid = mid - info.cervical;
            toMid -= f.DirZ() * (toMid % f.DirZ());
            if (toMid.Magnitude() > 1.0) {
                EXPECT_GT(f.DirX() % toMid.Normalized(), 0.3) << info.fdi << ": X mesial";
            }
        }
    }
}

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
    for (auto [a, b] : {std::pair{11, 21}, std::pair{16, 15}, std::pair{23, 24}}) {
        ZtTooth* first = teeth.model.GetTooth(a);
        ZtTooth* second = teeth.model.GetTooth(b);
        const ZtTooth firstBefore = *first, secondBefore = *second;
        ZtCreateAdjacentRegionCommand cmd(first, second);
        ASSERT_TRUE(cmd.Execute()) << a << "-" << b << ": " << cmd.GetResult().log;
        EXPECT_GT(first->GetFaceCount(), firstBefore.GetFaceCount());
        EXPECT_GT(second->GetFaceCount(), secondBefore.GetFaceCount());
        EXPECT_FALSE(cmd.GetRecordSel().empty());
        EXPECT_FALSE(cmd.GetRecordNei().empty());
        for (auto [nowPtr, wasPtr] : {std::pair<ZtTooth*, const ZtTooth*>{first, &firstBefore},
                                      std::pair<ZtTooth*, const ZtTooth*>{second, &secondBefore}}) {
            const ZtTooth& now = *nowPtr;
            const ZtTooth& was = *wasPtr;
            EXPECT_TRUE(fixtures::IsOrientedManifold(now));
            EXPECT_EQ(ZtCountSelfIntersections(now), 0);
            EXPECT_LT(now.GetToothBorder().size(), was.GetToothBorder().size()) << "the strip is closed";
            for (int f = 0; f < was.GetFaceCount(); ++f) ASSERT_EQ(now.GetFaceVtx(f), was.GetFaceVtx(f)) << "faces appended";
            const auto& record = nowPtr == first ? cmd.GetRecordSel() : cmd.GetRecordNei();
            for (int v = 0; v < was.GetVertexCount(); ++v)
                if (!record.count(v)) {
                    ASSERT_EQ(now.GetPos(v), was.GetPos(v)) << "every moved vertex is reported";
                }
        }
        // Undone from the records, the crowns are exactly as before.
        for (auto [tooth, record, count] : {std::tuple{first, cmd.GetRecordSel(), firstBefore.GetFaceCount()},
                                            std::tuple{second, cmd.GetRecordNei(), secondBefore.GetFaceCount()}}) {
            for (const auto& [v, p] : record) tooth->SetVertex(v, p);
            for (int f = tooth->GetFaceCount() - 1; f >= count; --f) tooth->RemoveFace(f, true);
        }
        EXPECT_EQ(first->GetPositions(), firstBefore.GetPositions());
        EXPECT_EQ(second->GetTriangles(), secondBefore.GetTriangles());
        // Done again and then once more: the second time the pair is repaired.
        ASSERT_TRUE(ZtCreateAdjacentRegionCommand(first, second).Execute());
        ZtCreateAdjacentRegionCommand again(first, second);
        EXPECT_FALSE(again.Execute());
        EXPECT_TRUE(again.IsRepaired());
    }
}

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
