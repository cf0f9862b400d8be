// The vertex neighbourhood of a local edit, the smoothing and the carving
// calculators.
#include <cmath>

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMeshCarve.h"
#include "ZtMeshSmooth.h"
#include "ZtVertexNeighbourhood.h"

namespace {

using fixtures::GridId;

std::vector<int> Neighbourhood(ZtMesh& mesh, int v, double r)
{
    std::vector<int> out{-7};  // replaced, not appended to
    CollectVertexNeighbourhood(&mesh, v, r, &out);
    return out;
}

}  // namespace

// Unit grid of 6 x 6 cells, every cell split along its (i, j)-(i+1, j+1)
// diagonal: the strict radius, the centre on the boundary, boundary vertices
// left out.
TEST(VertexNeighbourhood, TakesInteriorVerticesStrictlyInsideTheRadius)
{
    ZtMesh grid = fixtures::Grid(6);
    const int c = GridId(6, 3, 3);
    struct Case
    {
        double radius;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Neighbours at exactly 1 are not strictly inside.
        {1.0, {c}},
        {1.0001, {GridId(6, 3, 2), GridId(6, 2, 3), c, GridId(6, 4, 3), GridId(6, 3, 4)}},
        // The diagonal ones at sqrt(2), reached directly or through a ring.
        {1.5,
         {GridId(6, 2, 2), GridId(6, 3, 2), GridId(6, 4, 2), GridId(6, 2, 3), c, GridId(6, 4, 3), GridId(6, 2, 4),
          GridId(6, 3, 4), GridId(6, 4, 4)}},
    };
    for (const Case& k : cases) EXPECT_EQ(Neighbourhood(grid, c, k.radius), k.expected) << k.radius;

    // A centre on the boundary is left out; boundary vertices never come in.
    const std::vector<int> atEdge = Neighbourhood(grid, GridId(6, 0, 3), 1.5);
    EXPECT_EQ(atEdge, (std::vector<int>{GridId(6, 1, 2), GridId(6, 1, 3), GridId(6, 1, 4)}));
    for (int v : Neighbourhood(grid, c, 10.0)) EXPECT_FALSE(grid.IsBoundaryVertex(v)) << v;
    EXPECT_EQ(Neighbourhood(grid, c, 10.0).size(), 25u) << "all 5 x 5 interior vertices";

    EXPECT_TRUE(Neighbourhood(grid, -1, 2.0).empty());
    EXPECT_TRUE(Neighbourhood(grid, grid.GetVertexCount(), 2.0).empty());
    std::vector<int> out{1, 2};
    CollectVertexNeighbourhood(nullptr, 0, 2.0, &out);
    EXPECT_TRUE(out.empty());
}

// A vertex within the radius that is reached only across a hole (through
// boundary vertices) stays out.
TEST(VertexNeighbourhood, GrowsOnlyThroughInteriorVertices)
{
    // Column 3 of cells missing in rows 1 to 4: a slit from y = 1 to y = 5.
    ZtMesh grid = fixtures::Grid(8, {1 * 8 + 3, 2 * 8 + 3, 3 * 8 + 3, 4 * 8 + 3});
    const std::vector<int> got = Neighbourhood(grid, GridId(8, 2, 3), 3.5);
    EXPECT_NE(std::find(got.begin(), got.end(), GridId(8, 1, 3)), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), GridId(8, 5, 3)), got.end()) << "3 mm away, but across the slit";
    for (int v : got) EXPECT_LE(grid.GetPos(v).x, 3.0) << "nothing right of the slit";
}

// Smoothing: one position per id in the given order, the mesh untouched by
// the calculation, the factor's ends, a bump lowered, bad input refused.
TEST(MeshSmooth, MovesListedVerticesTowardsTheirNeighboursMean)
{
    ZtMesh grid = fixtures::Grid(6);
    const int top = GridId(6, 3, 3);
    grid.SetVertex(top, ZtPoint(3, 3, 2));
    const ZtMesh before = grid;
    ZtMeshSmoothCommand cmd;
    std::vector<ZtPoint> out{ZtPoint(9, 9, 9)};
    EXPECT_FALSE(cmd.CalculateVerticesAfterSmooth({top}, 0.5, out)) << "no mesh";
    EXPECT_TRUE(out.empty());
    cmd.SetMesh(&grid);
    const std::vector<int> ids{GridId(6, 3, 2), top};
    ASSERT_TRUE(cmd.CalculateVerticesAfterSmooth(ids, 0.5, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[1].z, 1.0, 1e-12) << "halfway to its neighbours' mean height 0";
    EXPECT_NEAR(out[1].x, 3.0, 1e-12);
    // The neighbour below sees the bump: one of its six neighbours is 2 up.
    EXPECT_NEAR(out[0].z, 0.5 * 2.0 / 6.0, 1e-12);
    EXPECT_EQ(grid.GetPositions(), before.GetPositions()) << "the calculation moves nothing";

    ASSERT_TRUE(cmd.CalculateVerticesAfterSmooth(ids, 0.0, out));
    EXPECT_EQ(out[1], grid.GetPos(top));
    ASSERT_TRUE(cmd.CalculateVerticesAfterSmooth({top}, 1.0, out));
    EXPECT_NEAR(out[0].z, 0.0, 1e-12);

    for (double bad : {-0.1, 1.1, std::nan("")}) EXPECT_FALSE(cmd.CalculateVerticesAfterSmooth(ids, bad, out)) << bad;
    EXPECT_FALSE(cmd.CalculateVerticesAfterSmooth({top, 1000}, 0.5, out));
    EXPECT_TRUE(out.empty());

    const ZtSmoothVerticesResult r = ZtSmoothVertices(grid, {{top}, 0.5});
    EXPECT_TRUE(r.IsOk());
    EXPECT_EQ(r.changes, ZT_MESH_POSITIONS);
    EXPECT_NEAR(grid.GetPos(top).z, 1.0, 1e-12);
    for (int f : grid.GetVertexFaceIds(top))
    {
        const ZtTriangle& t = grid.GetFaceVtx(f);
        const ZtVector n = ((grid.GetPos(t[1]) - grid.GetPos(t[0])) * (grid.GetPos(t[2]) - grid.GetPos(t[0]))).Normalized();
        EXPECT_NEAR((n - grid.GetFaceNormal(f)).Magnitude(), 0.0, 1e-12) << "normals around the moved vertex follow";
    }
}

// The drop: the full height at the centre, nothing at the radius, along the
// surface normal; a negative height lowers.
TEST(MeshCarve, DropsWaxAlongTheNormalFadingToTheRadius)
{
    ZtMesh grid;
    fixtures::MakeGrid(grid, 8, 0.5);
    const int c = GridId(8, 4, 4);
    std::vector<int> region;
    CollectVertexNeighbourhood(grid, c, 1.01, region);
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
