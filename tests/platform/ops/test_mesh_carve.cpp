// The carving calculator: the drop of wax and the smoothing after it.
#include <cmath>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMeshCarve.h"
#include "ZtVertexNeighbourhood.h"

using fixtures::GridId;

// The drop: the full height at the centre, nothing at the radius, along the
// surface normal; a negative height lowers.
TEST(MeshCarve, DropsWaxAlongTheNormalFadingToTheRadius)
{
    ZtMesh grid;
    fixtures::MakeGrid(grid, 8, 0.5);
    const int c = GridId(8, 4, 4);
    std::vector<int> region;
    CollectVertexNeighbourhood(&grid, c, 1.01, &region);
    ASSERT_FALSE(region.empty());
    ZtMeshCarve carve;
    carve.SetMesh(&grid);
    for (double drop : {0.8, -0.8})
    {
        std::vector<ZtPoint> out;
        ASSERT_TRUE(carve.CalculateVerticesAfterDropWax(region, c, 1.0, drop, out));
        ASSERT_EQ(out.size(), region.size());
        for (size_t k = 0; k < region.size(); ++k)
        {
            const ZtPoint& p = grid.GetPos(region[k]);
            EXPECT_EQ(out[k].x, p.x);
            EXPECT_EQ(out[k].y, p.y);
            const double d = p.DistanceToPoint(grid.GetPos(c));
            const double w = d < 1 ? (1 - d * d) * (1 - d * d) : 0;
            EXPECT_NEAR(out[k].z, drop * w, 1e-12) << region[k];
        }
        EXPECT_EQ(grid.GetPos(c).z, 0.0) << "nothing moved";
    }
    std::vector<ZtPoint> out;
    EXPECT_FALSE(carve.CalculateVerticesAfterDropWax(region, -1, 1.0, 0.5, out));
    EXPECT_FALSE(carve.CalculateVerticesAfterDropWax(region, c, 0.0, 0.5, out));

    // Drop and smoothing applied: the centre stands up, less than the full
    // height once smoothed.
    ZtCarveOptions o;
    o.vertices = region;
    o.centre = c;
    o.radius = 1.0;
    o.drop = 0.8;
    o.smoothFactor = 0.5;
    const ZtCarveResult r = ZtCarveVertices(grid, o);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.changes, ZT_MESH_POSITIONS);
    EXPECT_GT(grid.GetPos(c).z, 0.2);
    EXPECT_LT(grid.GetPos(c).z, 0.8);
}
