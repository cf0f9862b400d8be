// Local smoothing: the neighbourhood of a vertex on small grids, the normal
// update around moved vertices, and the smoothing step with its command.
#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "ZtMeshSmooth.h"
#include "ZtVertexNeighbourhood.h"

using fixtures::GridId;

namespace {
constexpr int N = 6;  // a 6 x 6 grid of unit cells, diagonals from (i, j) to (i + 1, j + 1)

std::vector<int> Ids(std::initializer_list<std::pair<int, int>> ij)
{
    std::vector<int> out;
    for (auto [i, j] : ij) out.push_back(GridId(N, i, j));
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

TEST(VertexNeighbourhood, GridTable)
{
    const ZtMesh grid = fixtures::Grid(N);
    struct Case
    {
        const char* name;
        int i, j;
        double radius;
        std::vector<int> expected;
    } cases[] = {
        {"inner, within one and a half", 3, 3, 1.5,
         Ids({{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}})},
        {"strictly inside the radius", 3, 3, 1.0, Ids({{3, 3}})},
        {"just over one", 3, 3, 1.0001, Ids({{3, 2}, {2, 3}, {3, 3}, {4, 3}, {3, 4}})},
        // On the border: the centre and its border neighbours stay out.
        {"border centre", 0, 3, 1.5, Ids({{1, 2}, {1, 3}, {1, 4}})},
        // Near the border: the border row is never taken.
        {"next to the border", 1, 1, 1.5, Ids({{1, 1}, {2, 1}, {1, 2}, {2, 2}})},
        {"nothing within", 3, 3, 0.0, Ids({{3, 3}})},
    };
    for (const Case& c : cases) {
        std::vector<int> out = {99, 98};
        CollectVertexNeighbourhood(&grid, GridId(N, c.i, c.j), c.radius, &out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
    std::vector<int> out = {1};
    CollectVertexNeighbourhood(&grid, -1, 2.0, &out);
    EXPECT_TRUE(out.empty());
    CollectVertexNeighbourhood(&grid, grid.GetVertexCount(), 2.0, &out);
    EXPECT_TRUE(out.empty());
}

// A vertex within the radius that is reached only through vertices outside
// it is not taken: two grids, one 0.3 above the other, not joined.
TEST(VertexNeighbourhood, GrowsOnlyThroughVerticesInsideTheRadius)
{
    ZtMesh lower = fixtures::Grid(N);
    ZtMesh upper = fixtures::GridOn(fixtures::Range(N + 1), fixtures::Range(N + 1), 0.3);
    std::vector<ZtPoint> pos = lower.GetPositions();
    std::vector<ZtTriangle> faces = lower.GetTriangles();
    const int offset = int(pos.size());
    for (const ZtPoint& p : upper.GetPositions()) pos.push_back(p);
    for (ZtTriangle t : upper.GetTriangles()) faces.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    ZtMesh both;
    ASSERT_TRUE(both.SetGeometry(pos, faces));
    std::vector<int> out;
    CollectVertexNeighbourhood(&both, GridId(N, 3, 3), 1.2, &out);
    EXPECT_EQ(out, Ids({{3, 2}, {2, 3}, {3, 3}, {4, 3}, {3, 4}}));
}

TEST(VertexNeighbourhood, NormalsAroundMovedVerticesOnly)
{
    ZtMesh grid = fixtures::Grid(N);
    const int v = GridId(N, 3, 3);
    const std::vector<ZtVector> before = grid.GetFaceNormals();
    grid.SetVertex(v, ZtPoint(3, 3, 1));
    RecalculateFaceNormalsAround(&grid, {v});
    std::vector<int> around;
    grid.GetAdjacentFaces(v, around);
    for (int f = 0; f < grid.GetFaceCount(); ++f) {
        const bool near = std::find(around.begin(), around.end(), f) != around.end();
        if (near)
            EXPECT_LT(grid.GetFaceNormal(f).z, 0.99) << f;
        else
            EXPECT_EQ(grid.GetFaceNormal(f), before[size_t(f)]) << f;
    }
}

TEST(MeshSmooth, UmbrellaStepTowardsTheNeighbours)
{
    ZtMesh grid = fixtures::Grid(N);
    const int v = GridId(N, 3, 3), w = GridId(N, 2, 3);
    grid.SetVertex(v, ZtPoint(3, 3, 1));
    const ZtMesh before = grid;

    const ZtMeshSmoothResult r = ZtCalculateSmoothedVertices(grid, {{v, w}, 0.5});
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
    ASSERT_EQ(r.positions.size(), 2u);
    // v: its six neighbours lie flat, so it comes half way down.
    EXPECT_NEAR(r.positions[0].z, 0.5, 1e-12);
    EXPECT_NEAR(r.positions[0].x, 3.0, 1e-12);
    // w: one of its six neighbours (v) is 1 up.
    EXPECT_NEAR(r.positions[1].z, 0.5 / 6, 1e-12);
    EXPECT_EQ(grid.GetPositions(), before.GetPositions()) << "a calculation changes nothing";

    const ZtMeshSmoothResult moved = ZtSmoothVertices(grid, {{v}, 1.0});
    ASSERT_TRUE(moved.IsOk());
    EXPECT_EQ(moved.changes, ZT_MESH_POSITIONS);
    EXPECT_NEAR(grid.GetPos(v).z, 0.0, 1e-12);
    std::vector<int> around;
    grid.GetAdjacentFaces(v, around);
    for (int f : around) EXPECT_NEAR(grid.GetFaceNormal(f).z, 1.0, 1e-12);
}

TEST(MeshSmooth, BadInputChangesNothing)
{
    ZtMesh grid = fixtures::Grid(N);
    grid.SetVertex(GridId(N, 3, 3), ZtPoint(3, 3, 1));
    const std::uint64_t stamp = grid.GetGeometryStamp();
    for (const ZtMeshSmoothOptions& o :
         {ZtMeshSmoothOptions{{GridId(N, 3, 3)}, 0.0}, ZtMeshSmoothOptions{{GridId(N, 3, 3)}, 1.5},
          ZtMeshSmoothOptions{{GridId(N, 3, 3), 1000}, 0.5}}) {
        const ZtMeshSmoothResult r = ZtSmoothVertices(grid, o);
        EXPECT_EQ(r.status, ZtOpStatus::InvalidInput);
        EXPECT_FALSE(r.log.empty());
        EXPECT_EQ(grid.GetGeometryStamp(), stamp);
    }

    ZtMeshSmoothCommand command;
    std::vector<ZtPoint> out = {ZtPoint()};
    EXPECT_FALSE(command.CalculateVerticesAfterSmooth({0}, 0.15, out));
    EXPECT_TRUE(out.empty());
    command.SetMesh(&grid);
    ASSERT_TRUE(command.CalculateVerticesAfterSmooth({GridId(N, 3, 3), GridId(N, 3, 3)}, 0.15, out));
    ASSERT_EQ(out.size(), 2u) << "one position per id, repeats included";
    EXPECT_NEAR(out[0].z, 0.85, 1e-12);
}
