// Display transforms: a mesh shown moved comes back exactly; a mesh that
// dies takes its transform along.
#include <memory>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtTransformMatrix.h"

TEST(TransformMatrix, ShownMovedThenBackBitForBit)
{
    ZtMesh mesh = fixtures::Cylinder(5, 10, 16, 4, true);
    const std::vector<ZtPoint> before = mesh.GetPositions();
    ZtMatrix turn = ZtMatrix::s_GetRotationMatrix(ZtVector(0.3, 1, 0.2).Normalized(), 0.7);
    turn.SetTranslation(ZtVector(3, -2, 9));
    ZtTransformMatrix::Update(&mesh, turn);
    ASSERT_NE(ZtTransformMatrix::Get(&mesh), nullptr);
    EXPECT_TRUE(*ZtTransformMatrix::Get(&mesh) == turn);
    // Update moves the stored positions themselves: vertex 7 ends up at the turn applied to its
    // original place, within round-off.
    EXPECT_LT(mesh.GetPos(7).DistanceToPoint(turn * before[7]), 1e-12);
    // Many steps: each is taken from the original place, nothing builds up.
    for (int i = 0; i < 50; ++i)
    {
        // Each step passes a whole matrix measured from the original positions, with a turn about
        // z growing from 0 to 0.49 rad, applied after the turn.
        ZtMatrix step = ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0, 1), 0.01 * i);
        ZtTransformMatrix::Update(&mesh, step * turn);
    }
    // Remove returns true only while a transform is stored, so the second call returns false.
    EXPECT_TRUE(ZtTransformMatrix::Remove(&mesh));
    // Exact equality rather than a tolerance: after 51 updates the original positions return bit
    // for bit.
    EXPECT_EQ(mesh.GetPositions(), before) << "exactly where it was";
    EXPECT_EQ(ZtTransformMatrix::Get(&mesh), nullptr);
    EXPECT_FALSE(ZtTransformMatrix::Remove(&mesh));
}

TEST(TransformMatrix, AMeshThatDiesTakesItsTransformAlong)
{
    auto mesh = std::make_unique<ZtMesh>(fixtures::Cylinder(5, 10, 16, 4, true));
    ZtTransformMatrix::Update(mesh.get(), ZtMatrix::s_GetTranslationMatrix(ZtVector(0, 0, 2)));
    // The pointer is kept only as a key to query after the mesh is destroyed.
    const ZtMesh* gone = mesh.get();
    ASSERT_NE(ZtTransformMatrix::Get(gone), nullptr);
    mesh.reset();
    EXPECT_EQ(ZtTransformMatrix::Get(gone), nullptr) << "no transform waits for the next mesh at that address";
}
