// Standard roots merged onto the crowns of generated jaws: one closed,
// clean surface per tooth, the root where the frame and the crown put it.
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "RootGen.h"
#include "ToothFixtures.h"
#include "ZtAdjacentRegion.h"
#include "ZtMatrix.h"
#include "ZtMeshCheck.h"
#include "ZtStdRoot.h"
#include "ZtStdRootMerge.h"
#include "ZtToothCoord.h"
#include "ZtVirtualRoot.h"

namespace {

std::shared_ptr<const ZtStdRoot> RootOf(int fdi)
{
    static const std::vector<ZtStdRoot> roots = rootgen::BuildAll();
    const int position = ztstdroot::StdRootPosition(fdi);
    const bool upper = ZtFDI(fdi).IsUpper();
    for (const ZtStdRoot& r : roots)
        if (r.upper == upper && r.position == position) return std::make_shared<const ZtStdRoot>(r);
    return nullptr;
}

// The cut, repaired and framed teeth of a generated jaw in a model.
struct Teeth
{
    explicit Teeth(bool upper) : gen(fixtures::SharedJaw(upper))
    {
        fixtures::AddLabelledTeeth(model, gen);
        const auto teeth = model.GetTeeth();
        for (size_t i = 0; i + 1 < teeth.size(); ++i) ZtCreateAdjacentRegionCommand(teeth[i], teeth[i + 1]).Execute();
        for (ZtTooth* t : teeth) ZtToothCoord(t, &model).Execute();
    }
    const jawgen::Jaw& gen;
    ZtModel model;
};

double Along(const ZtTooth& t, const ZtPoint& p, const ZtVector& dir) { return (p - t.GetFrame().GetOrigin()) % dir; }

}  // namespace

TEST(StdRootMerge, EveryGeneratedCrownBecomesOneCleanClosedToothOverItsVirtualRoot)
{
    for (bool upper : {true, false}) {
        Teeth teeth(upper);
        for (ZtTooth* t : teeth.model.GetTeeth()) {
            SCOPED_TRACE(t->GetFDI());
            const ZtMesh crown = *t;
            const std::vector<int> border = t->GetToothBorder();
            ASSERT_TRUE(ZtVirtualRootCommand(t, {}, 8.0, 0.5).Execute());
            ZtStdRootMergeCommand merge(t, RootOf(t->GetFDI()));
            ASSERT_TRUE(merge.Execute()) << merge.GetResult().log;
            const ZtStdRootMergeResult& r = merge.GetResult();

            const ZtMeshCheckResult check = ZtMeshCheck(*t);
            EXPECT_EQ(check.intersections, 0);
            EXPECT_EQ(check.overlaps, 0);
            EXPECT_EQ(check.invertedNormals, 0);
            EXPECT_EQ(check.nonManifoldEdges, 0);
            EXPECT_EQ(check.holes, 0) << "crown, band and root closed";
            EXPECT_EQ(check.smallShells, 0);
            EXPECT_TRUE(fixtures::IsOrientedManifold(*t));

            // The crown is as it was, the virtual root gone; the root comes after it.
            ASSERT_EQ(r.firstRootFace, crown.GetFaceCount());
            ASSERT_EQ(r.firstRootVertex, crown.GetVertexCount());
            for (int f = 0; f < t->GetFaceCount(); ++f) {
                EXPECT_EQ(t->GetFaceStyle(f) == FACE_STYLE_ROOT, f >= r.firstRootFace);
                if (f < r.firstRootFace) {
                    ASSERT_EQ(t->GetFaceVtx(f), crown.GetFaceVtx(f));
                }
            }
            for (int v = 0; v < crown.GetVertexCount(); ++v) ASSERT_EQ(t->GetPos(v), crown.GetPos(v));
            EXPECT_EQ(t->GetToothBorder(), border);
            ASSERT_NE(t->GetBackupRoot(), nullptr);
            EXPECT_EQ(t->GetBackupRoot()->GetFaceCount(), t->GetFaceCount() - r.firstRootFace);

            // The root reaches its scaled length beyond the border's deepest point.
            const ZtVector z = t->GetFrame().DirZ();
            double deepest = -1e300, reach = -1e300;
            for (int v : border) deepest = std::max(deepest, Along(*t, t->GetPos(v), z));
            for (int v = r.firstRootVertex; v < t->GetVertexCount(); ++v) reach = std::max(reach, Along(*t, t->GetPos(v), z));
            const double length = RootOf(t->GetFDI())->rootLength * r.lengthScale;
            EXPECT_NEAR(reach, deepest + 1.0 + length, 0.5);
            EXPECT_GT(length, 6.0);
        }
    }
}

TEST(StdRootMerge, ThePalatalRootOfUpperMolarsLiesLingualOnBothSides)
{
    Teeth teeth(true);
    for (int fdi : {16, 26, 17, 27}) {
        SCOPED_TRACE(fdi);
        ZtTooth* t = teeth.model.GetTooth(fdi);
        ASSERT_NE(t, nullptr);
        ZtStdRootMergeCommand merge(t, RootOf(fdi));
        ASSERT_TRUE(merge.Execute()) << merge.GetResult().log;
        // The deepest apex is the palatal root's (the longest): towards the arch's middle.
        const ZtVector z = t->GetFrame().DirZ();
        int apex = merge.GetResult().firstRootVertex;
        for (int v = apex; v < t->GetVertexCount(); ++v)
            if (Along(*t, t->GetPos(v), z) > Along(*t, t->GetPos(apex), z)) apex = v;
        const ZtVector buccal = ZtBuccalDirection(t->GetFrame(), fdi);
        const ZtPoint archMiddle = teeth.model.GetJaw(true)->GetBaryCentre();
        EXPECT_GT((t->GetFrame().GetOrigin() - archMiddle) % buccal, 0) << "the buccal side faces out of the arch";
        double crown = 0;
        const std::vector<int>& border = t->GetToothBorder();
        for (int v : border) crown += Along(*t, t->GetPos(v), buccal) / double(border.size());
        EXPECT_LT(Along(*t, t->GetPos(apex), buccal), crown - 1.0);
    }
}

TEST(StdRootMerge, TheRootFollowsATurnedFrame)
{
    Teeth teeth(false);
    ZtTooth* t = teeth.model.GetTooth(33);
    ASSERT_NE(t, nullptr);
    const ZtMesh crown = *t;
    const ZtFrame frame = t->GetFrame();
    ZtFrame turned = frame;
    const double angle = 20.0 * M_PI / 180;
    turned.Transform(ZtMatrix::s_GetRotationMatrix(frame.GetOrigin(), frame.DirX(), angle));
    t->SetFrame(turned);
    ZtStdRootMergeCommand merge(t, RootOf(33));
    ASSERT_TRUE(merge.Execute()) << merge.GetResult().log;
    EXPECT_EQ(ZtMeshCheck(*t).intersections, 0);
    // The apex lies along the turned axis, about 20 degrees off the first one.
    int apex = merge.GetResult().firstRootVertex;
    for (int v = apex; v < t->GetVertexCount(); ++v)
        if (Along(*t, t->GetPos(v), turned.DirZ()) > Along(*t, t->GetPos(apex), turned.DirZ())) apex = v;
    ZtVector toApex = t->GetPos(apex) - frame.GetOrigin();
    toApex = toApex - frame.DirX() * (toApex % frame.DirX());
    ASSERT_TRUE(toApex.Normalize());
    const double off = std::acos(std::clamp(toApex % frame.DirZ(), -1.0, 1.0)) * 180 / M_PI;
    EXPECT_GT(off, 10.0);
    EXPECT_LT(off, 30.0);
}

TEST(StdRootMerge, AFailureLeavesTheToothAsItWas)
{
    Teeth teeth(true);
    ZtTooth* t = teeth.model.GetTooth(11);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(ZtVirtualRootCommand(t, {}, 8.0, 0.5).Execute());
    const ZtMesh rooted = *t;
    const auto unchanged = [&] {
        EXPECT_EQ(t->GetTriangles(), rooted.GetTriangles());
        EXPECT_EQ(t->GetFaceStyles(), rooted.GetFaceStyles());
        EXPECT_EQ(t->GetPositions(), rooted.GetPositions());
        EXPECT_EQ(t->GetBackupRoot(), nullptr);
    };
    // No standard roots read.
    ZtStdRootMgr::ResetInstance();
    ZtStdRootMergeCommand none(t);
    EXPECT_FALSE(none.Execute());
    EXPECT_NE(none.GetResult().log.find("no standard roots were read"), std::string::npos) << none.GetResult().log;
    unchanged();
    // No root for the tooth's number.
    ZtStdRootMergeCommand missing(t, nullptr);
    EXPECT_FALSE(missing.Execute());
    unchanged();
    // A tooth without a frame.
    const ZtFrame frame = t->GetFrame();
    t->GetFrame().Invalidate();
    ZtStdRootMergeCommand frameless(t, RootOf(11));
    EXPECT_FALSE(frameless.Execute());
    EXPECT_EQ(frameless.GetResult().status, ZtOpStatus::InvalidInput);
    unchanged();
    t->SetFrame(frame);
    // A damaged root.
    ZtStdRoot holed = *RootOf(11);
    holed.mesh.RemoveFace(holed.mesh.GetFaceCount() - 1, false);
    ZtStdRootMergeCommand damaged(t, std::make_shared<const ZtStdRoot>(holed));
    EXPECT_FALSE(damaged.Execute());
    unchanged();
}

