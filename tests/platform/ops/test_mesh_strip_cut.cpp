// Cutting a mesh in two along a strip of two point rows.
#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMeshStripCut.h"

namespace {

// A closed tube 40 mm long (z 0 to 40) of radius 10.
ZtMesh Tube() { return fixtures::Cylinder(10, 40, 32, 20, true); }

// A strip across the tube at height z, wider than the tube: rungs along y
// from x = -15 to x = 15.
ZtMeshStripCutOptions StripAt(double z)
{
    ZtMeshStripCutOptions o;
    for (double x : {-15.0, 0.0, 15.0})
    {
        o.row1.emplace_back(x, -15, z + 0.3 * x / 15);
        o.row2.emplace_back(x, 15, z);
    }
    return o;
}

}  // namespace

TEST(MeshStripCut, AStripAcrossTheTubeKeepsTheLargerPart)
{
    ZtMesh tube = Tube();
    const int faces = tube.GetFaceCount();
    const ZtMeshStripCutResult r = ZtMeshStripCut(tube, StripAt(9.9));
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.changes, ZT_MESH_FACES);
    EXPECT_GE(r.pieces, 2);
    EXPECT_GT(r.facesCut, 0);
    EXPECT_EQ(tube.GetFaceCount() + r.other.GetFaceCount() + r.facesCut, faces);
    EXPECT_GT(tube.GetFaceCount(), r.other.GetFaceCount()) << "the larger part stays";
    // The part kept lies above the cut, the other below it.
    for (const ZtPoint& p : tube.GetPositions()) EXPECT_GT(p.z, 7.0);
    for (const ZtPoint& p : r.other.GetPositions()) EXPECT_LT(p.z, 13.0);
    EXPECT_EQ(int(tube.GetFaceNormals().size()), tube.GetFaceCount());
}

TEST(MeshStripCut, ACutThatDoesNotSeparateLeavesTheMeshAsItWas)
{
    ZtMesh tube = Tube();
    const ZtMesh before = tube;
    // Beside the tube: touches nothing.
    ZtMeshStripCutOptions away = StripAt(10);
    for (ZtPoint& p : away.row1) p.x += 100;
    for (ZtPoint& p : away.row2) p.x += 100;
    ZtMeshStripCutResult r = ZtMeshStripCut(tube, away);
    EXPECT_EQ(r.status, ZtOpStatus::Failed);
    EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
    // Half way across: a notch, the tube stays one piece.
    ZtMeshStripCutOptions half = StripAt(10);
    for (ZtPoint& p : half.row2) p.y = 0;
    r = ZtMeshStripCut(tube, half);
    EXPECT_EQ(r.status, ZtOpStatus::Failed) << r.log;
    EXPECT_EQ(tube.GetPositions(), before.GetPositions());
    EXPECT_EQ(tube.GetTriangles(), before.GetTriangles());
}

TEST(MeshStripCut, BadInputIsRefused)
{
    ZtMesh tube = Tube();
    ZtMeshStripCutOptions one;
    one.row1 = {{0, -15, 10}};
    one.row2 = {{0, 15, 10}};
    EXPECT_EQ(ZtMeshStripCut(tube, one).status, ZtOpStatus::InvalidInput) << "one rung spans no surface";
    ZtMeshStripCutOptions odd = StripAt(10);
    odd.row1.emplace_back(30, -15, 10);  // a last point without a partner is left out
    EXPECT_TRUE(ZtMeshStripCut(tube, odd).IsOk());
    ZtMeshStripCutOptions zero = StripAt(10);
    zero.row2[1] = zero.row1[1];
    ZtMesh again = Tube();
    EXPECT_EQ(ZtMeshStripCut(again, zero).status, ZtOpStatus::InvalidInput);
    ZtMesh empty;
    EXPECT_EQ(ZtMeshStripCut(empty, StripAt(10)).status, ZtOpStatus::InvalidInput);
}
