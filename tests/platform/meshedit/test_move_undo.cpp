// The one record of rigid moves: it gives back copies, so a move and its undo
// leave a jaw, its teeth and references exactly as they were (no round-off of
// an inverse turn) and a frame that was unset unset.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMoveUndo.h"
#include "ZtNurbsCurve.h"

namespace {

// A turn of 4 degrees about an axis through (3, 2, 1) and a shift: its
// inverse does not bring every coordinate back to the bit.
ZtMatrix Turn()
{
    return ZtMatrix::s_GetTranslationMatrix({0.3, -3.0, 1.1}) *
           ZtMatrix::s_GetRotationMatrix({3, 2, 1}, ZtVector(1, 2, 0.5).Normalized(), 4.0 * M_PI / 180.0);
}

}  // namespace

TEST(MoveUndo, AMoveAndItsUndoGiveEverythingBackExactly)
{
    ZtJaw jaw;
    fixtures::MakeGrid(jaw, 6);
    ZtTooth tooth;
    fixtures::MakeGrid(tooth, 3);
    tooth.SetParent(&jaw);
    tooth.SetFrame(ZtFrame({1, 1, 0}, {1, 0, 0}, {0, 1, 0}));
    tooth.SetResistanceCenter({1, 1, -4});
    ASSERT_FALSE(jaw.GetFrame().IsValid());
    ZtToothRef ref(ZtFDI(11), &jaw);
    ref.GetMidCurve()->SetCurve(ZtBSplineCurve::CreateInterpolateCurve({{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}}, false));
    const std::shared_ptr<ZtBSplineCurve> curve = ref.GetMidCurve()->GetCurvePtr();
    ASSERT_TRUE(curve);

    const std::vector<ZtPoint> jawBefore = jaw.GetPositions(), toothBefore = tooth.GetPositions();
    const ZtFrame toothFrame = tooth.GetFrame();
    const ZtMatrix m = Turn();
    ZtMoveUndoData record(m, &jaw);
    record.Keep(&jaw);
    record.Keep(&tooth);
    record.Keep(&ref);
    // The move as the bite page makes it: the jaw (and its unset frame,
    // which a standard pose set first), the tooth, the reference's curve.
    jaw.GetFrame() = ZtFrame({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    jaw.Transform(m);
    tooth.Transform(m);
    auto moved = std::make_shared<ZtBSplineCurve>(*curve);
    moved->Transform(m);
    ref.GetMidCurve()->SetCurve(moved);
    ASSERT_NE(jaw.GetPositions(), jawBefore);

    // Undone the other way round it would drift: the inverse move's round-off.
    ZtJaw drift = jaw;
    drift.Transform(m.Inverted());
    bool drifted = false;
    for (int v = 0; v < drift.GetVertexCount(); ++v) drifted = drifted || !(drift.GetPos(v) == jawBefore[size_t(v)]);
    EXPECT_TRUE(drifted) << "the fixture shows the round-off an inverse leaves";

    record.Undo();
    EXPECT_EQ(jaw.GetPositions(), jawBefore);
    EXPECT_FALSE(jaw.GetFrame().IsValid()) << "an unset frame is unset again";
    EXPECT_EQ(tooth.GetPositions(), toothBefore);
    EXPECT_TRUE(tooth.GetFrame() == toothFrame);
    EXPECT_TRUE(tooth.GetResistanceCenter() == ZtPoint(1, 1, -4));
    EXPECT_EQ(ref.GetMidCurve()->GetCurvePtr(), curve) << "the very curve it had";
    EXPECT_EQ(record.moved, &jaw);
    EXPECT_EQ(record.Entities(), (std::vector<ZtMeshEntity*>{&jaw, &tooth}));
}

// A frame turned alone (the jaw axis page, a tooth's axis on the root page)
// comes back as it was; the mesh is not touched.
TEST(MoveUndo, AFrameKeptAloneComesBackAndTheMeshStays)
{
    ZtJaw jaw;
    fixtures::MakeGrid(jaw, 4);
    jaw.SetFrame(ZtFrame({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}));
    const ZtFrame before = jaw.GetFrame();
    ZtMoveUndoData record(Turn(), &jaw);
    record.KeepFrame(&jaw);
    jaw.GetFrame().Transform(Turn());
    // The mesh moves on after the record (a later edit it does not own).
    ZtPoint p = jaw.GetPos(0);
    p.z += 1;
    jaw.SetVertex(0, p);
    EXPECT_TRUE(record.KeptFrame(&jaw) == before);
    record.Undo();
    EXPECT_TRUE(jaw.GetFrame() == before);
    EXPECT_EQ(jaw.GetPos(0).z, p.z) << "only the frame was kept";
}
