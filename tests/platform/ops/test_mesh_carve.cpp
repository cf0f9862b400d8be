// The carving calculator: the drop of wax and the smoothing after it, one
// step on a grid, and whole strokes across a premolar of the real scan and
// of a generated jaw, as the carving page makes them.
#include <cmath>
#include <unordered_map>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "RealScan.h"
#include "ZtMeshCarve.h"
#include "ZtMeshCheck.h"
#include "ZtVertexNeighbourhood.h"

using fixtures::GridId;

// The drop: along the surface normal, the bump's shape (highest at the
// centre, nothing at the radius), a negative height lowers; a single step
// moves no vertex further than half its edges.
TEST(MeshCarve, DropsWaxAlongTheNormalFadingToTheRadius)
{
    ZtMesh grid;
    fixtures::MakeGrid(grid, 8, 0.5);
    const int c = GridId(8, 4, 4);
    std::vector<int> region;
    CollectVertexNeighbourhood(&grid, c, 1.01, &region);
    ASSERT_FALSE(region.empty());
    std::vector<int> ring;
    grid.GetAdjacentVertices(c, ring);
    double meanEdge = 0;
    for (int u : ring) meanEdge += grid.GetPos(u).DistanceToPoint(grid.GetPos(c)) / double(ring.size());
    ZtMeshCarve carve;
    carve.SetMesh(&grid);
    for (double drop : {0.8, -0.8, 0.1})
    {
        std::vector<ZtPoint> out;
        ASSERT_TRUE(carve.CalculateVerticesAfterDropWax(region, c, 1.0, drop, out));
        ASSERT_EQ(out.size(), region.size());
        const size_t centre = size_t(std::find(region.begin(), region.end(), c) - region.begin());
        const double top = out[centre].z;
        EXPECT_GT(top * drop, 0) << "the centre moves the way of the drop";
        EXPECT_LE(std::fabs(top), std::min(std::fabs(drop), meanEdge / 2) + 1e-12) << "half an edge at most";
        if (std::fabs(drop) < meanEdge / 2) EXPECT_NEAR(top, drop, 1e-12) << "a small drop is not limited";
        for (size_t k = 0; k < region.size(); ++k)
        {
            const ZtPoint& p = grid.GetPos(region[k]);
            const double d = p.DistanceToPoint(grid.GetPos(c));
            const double w = d < 1 ? (1 - d * d) * (1 - d * d) : 0;
            EXPECT_NEAR(out[k].z, top * w, 1e-12) << region[k];
            // On a flat grid every ring is even: nothing slides along the surface.
            EXPECT_NEAR(out[k].x, p.x, 1e-12);
            EXPECT_NEAR(out[k].y, p.y, 1e-12);
        }
        EXPECT_EQ(grid.GetPos(c).z, 0.0) << "nothing moved";
    }
    std::vector<ZtPoint> out;
    EXPECT_FALSE(carve.CalculateVerticesAfterDropWax(region, -1, 1.0, 0.5, out));
    EXPECT_FALSE(carve.CalculateVerticesAfterDropWax(region, c, 0.0, 0.5, out));

    // Drop and smoothing applied: the centre stands up, less than the step once smoothed.
    ZtCarveOptions o;
    o.vertices = region;
    o.centre = c;
    o.radius = 1.0;
    o.drop = 0.8;
    o.smoothFactor = 0.5;
    const ZtCarveResult r = ZtCarveVertices(grid, o);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.changes, ZT_MESH_POSITIONS);
    EXPECT_GT(grid.GetPos(c).z, 0.05);
    EXPECT_LT(grid.GetPos(c).z, meanEdge / 2);
}

// A jaw whose coordinates reach 1e160 (a hostile case file can hold them):
// beside the brush a face so large that its normal overflows, and at the
// centre a thin fin whose two faces' normals cancel, so the brush falls back
// on the overflowed direction. The brush is refused and the mesh stays as it
// was, byte for byte, never given a vertex that is not a number.
TEST(MeshCarve, CoordinatesTooLargeForTheBrushAreRefused)
{
    for (const double far : {1e160, 1e200, 1e300})
    {
        ZtMesh mesh;
        for (const ZtPoint& p : {ZtPoint(0, 0, 0), ZtPoint(1, 0, 0), ZtPoint(0, 1, 0), ZtPoint(far, far, 0),
                                 ZtPoint(far, 0, far)})
            mesh.AddVertex(p);
        ASSERT_TRUE(mesh.AddFace(0, 1, 2, 0));
        ASSERT_TRUE(mesh.AddFace(0, 2, 1, 0));
        ASSERT_TRUE(mesh.AddFace(1, 3, 4, 0));
        const ZtMesh before = mesh;
        ZtCarveOptions o;
        o.centre = 0;
        o.vertices = {0, 1, 2, 3, 4};
        o.radius = 0.6;
        o.drop = 0.3;
        const ZtCarveResult r = ZtCarveVertices(mesh, o);
        EXPECT_FALSE(r.IsOk()) << far << ": " << r.log;
        EXPECT_EQ(mesh.GetPositions(), before.GetPositions()) << far;
        for (const ZtPoint& p : mesh.GetPositions()) EXPECT_TRUE(p.IsFinite()) << far;
        ZtMeshCarve carve;
        carve.SetMesh(&mesh);
        std::vector<ZtPoint> out;
        EXPECT_FALSE(carve.CalculateVerticesAfterDropWax(o.vertices, o.centre, o.radius, o.drop, out)) << far;
    }
}

// Steps over one place of a stroke raise the surface to the drop height and
// no further; without the stroke's start the steps keep adding.
TEST(MeshCarve, AStrokeRaisesTheSurfaceByTheDropHeightAtMost)
{
    ZtMesh grid;
    fixtures::MakeGrid(grid, 16, 0.25);
    const int c = GridId(16, 8, 8);
    std::vector<int> region;
    CollectVertexNeighbourhood(&grid, c, 1.0, &region);
    for (bool limited : {true, false})
    {
        ZtMesh mesh = grid;
        std::unordered_map<int, ZtPoint> start;
        ZtMeshCarve carve;
        carve.SetMesh(&mesh);
        if (limited) carve.SetStrokeStart(&start);
        for (int step = 0; step < 60; ++step)
        {
            for (int v : region) start.emplace(v, mesh.GetPos(v));
            std::vector<ZtPoint> out;
            ASSERT_TRUE(carve.CalculateVerticesAfterDropWax(region, c, 1.0, 0.6, out));
            for (size_t k = 0; k < region.size(); ++k) mesh.SetVertex(region[k], out[k]);
        }
        if (limited)
            EXPECT_NEAR(mesh.GetPos(c).z, 0.6, 1e-9);
        else
            EXPECT_GT(mesh.GetPos(c).z, 3.0);
    }
}

// ---------------------------------------------------------------- strokes across a premolar

namespace {

using fixtures::Scan;
using fixtures::ReadRealScan;
using fixtures::StrokeAcross;

Scan GeneratedJaw()
{
    jawgen::Options o;
    o.triangles = 60000;
    jawgen::Jaw jaw = jawgen::Generate(true, o);
    return {std::move(jaw.mesh), std::move(jaw.labels)};
}

// The edges between faces around the listed vertices that are folded over
// (their faces' normals, as given, more than 120 degrees apart).
int FoldedEdges(const ZtMesh& mesh, const std::vector<int>& vertices, const std::vector<ZtVector>& normals)
{
    int folded = 0;
    std::vector<int> seen;
    for (int v : vertices)
        for (int e : mesh.GetVertexEdgeIds(v))
        {
            int f0 = -1, f1 = -1;
            mesh.GetEdge(e).Get2FaceId(f0, f1);
            if (f0 >= 0 && f1 >= 0 && (normals[size_t(f0)] % normals[size_t(f1)]) < -0.5) seen.push_back(e);
        }
    std::sort(seen.begin(), seen.end());
    folded = int(std::unique(seen.begin(), seen.end()) - seen.begin());
    return folded;
}

struct StrokeRow
{
    const char* name;
    bool real;
    double radius;
    bool add;
    bool outwards;
    int passes = 1;  // strokes, back and forth
};

class CarveStroke : public ::testing::TestWithParam<StrokeRow>
{
};

}  // namespace

// A stroke as the page makes it (the region within the radius, the drop with
// the page's default height 1.7 mm, the smoothing 0.5 after it) leaves the
// mesh doctor nothing new to count: no face pair that crosses or overlaps,
// and no edge folded over; the surface moved the way of the drop and no
// further than its height.
TEST_P(CarveStroke, LeavesNoFoldAndNothingNewForTheMeshDoctor)
{
    const StrokeRow& row = GetParam();
    Scan scan;
    if (row.real)
    {
        if (!ReadRealScan(scan.mesh, scan.labels)) GTEST_SKIP() << "no real scan";
    }
    else
        scan = GeneratedJaw();
    ZtMesh& mesh = scan.mesh;
    const std::vector<int> path = StrokeAcross(mesh, scan.labels, 14, row.outwards, 40);
    ASSERT_GT(path.size(), 10u);
    const std::vector<int> back(path.rbegin(), path.rend());

    ZtMeshCheckOptions checks;
    checks.invertedNormals = checks.holes = checks.smallShells = checks.nonManifoldEdges = false;
    const ZtMeshCheckResult before = ZtMeshCheck(mesh, checks);
    mesh.CalculateFaceNormal();
    const std::vector<ZtVector> normalsBefore = mesh.GetFaceNormals();
    const std::vector<ZtVector> vertexNormals = mesh.GetVertexNormals();

    const double height = 1.7;
    std::unordered_map<int, ZtPoint> first;  // before the first stroke
    for (int pass = 0; pass < row.passes; ++pass)
    {
    std::unordered_map<int, ZtPoint> start;
    ZtMeshCarve carve;
    carve.SetMesh(&mesh);
    carve.SetStrokeStart(&start);
    for (int c : pass % 2 ? back : path)
    {
        std::vector<int> region;
        CollectVertexNeighbourhood(&mesh, c, row.radius, &region);
        for (int v : region) start.emplace(v, mesh.GetPos(v));
        std::vector<ZtPoint> out;
        ASSERT_TRUE(carve.CalculateVerticesAfterDropWax(region, c, row.radius, row.add ? height : -height, out));
        for (size_t k = 0; k < region.size(); ++k) mesh.SetVertex(region[k], out[k]);
        ASSERT_TRUE(carve.CalculateVerticesAfterSmooth(region, 0.5, out));
        for (size_t k = 0; k < region.size(); ++k) mesh.SetVertex(region[k], out[k]);
        RecalculateFaceNormalsAround(&mesh, region);
    }
    for (const auto& [v, p] : start) first.emplace(v, p);
    }

    const ZtMeshCheckResult after = ZtMeshCheck(mesh, checks);
    EXPECT_LE(after.intersections, before.intersections) << after.log;
    EXPECT_LE(after.overlaps, before.overlaps) << after.log;
    mesh.CalculateFaceNormal();
    std::vector<int> moved;
    for (const auto& [v, p] : first) moved.push_back(v);
    EXPECT_EQ(FoldedEdges(mesh, moved, mesh.GetFaceNormals()), FoldedEdges(mesh, moved, normalsBefore))
        << "edges folded over";
    double most = 0, furthest = 0;
    for (const auto& [v, p] : first)
    {
        const ZtVector d = mesh.GetPos(v) - p;
        most = std::max(most, (row.add ? 1 : -1) * (d % vertexNormals[size_t(v)]));
        furthest = std::max(furthest, d.Magnitude());
    }
    EXPECT_GT(most, 0.1) << "the stroke moved the surface the way of the drop";
    EXPECT_LT(furthest, row.passes * height + row.radius) << "no vertex went far beyond the drop";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CarveStroke,
    ::testing::Values(StrokeRow{"RealAddSmall", true, 0.6, true, true}, StrokeRow{"RealAddLarge", true, 1.5, true, false},
                      StrokeRow{"RealRemoveSmall", true, 0.6, false, false},
                      StrokeRow{"RealRemoveLarge", true, 1.5, false, true},
                      StrokeRow{"RealAddWide", true, 2.0, true, true},
                      StrokeRow{"JawAddSmall", false, 0.6, true, false}, StrokeRow{"JawAddLarge", false, 1.5, true, true},
                      StrokeRow{"JawRemoveSmall", false, 0.6, false, true},
                      StrokeRow{"JawRemoveLarge", false, 1.5, false, false},
                      StrokeRow{"RealAddSixTimes", true, 1.5, true, true, 6},
                      StrokeRow{"RealRemoveSixTimes", true, 0.6, false, false, 6},
                      StrokeRow{"JawAddSixTimes", false, 0.6, true, true, 6}),
    [](const auto& info) { return std::string(info.param.name); });
