// The contour steps of the crown-outline command on small grids: the initial
// boundary loop, ears, spikes, repeated vertices, gaps, the force field and
// the flood fill.
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "SegmentationFixtures.h"
#include "ZtCurvature.h"
#include "ZtShortestPath.h"
#include "CrownFill.h"
#include "ZtToothCutCommandV2.h"
#include "internal/CrownOutlineSteps.h"

using segfixtures::NewGrid;
using segfixtures::GridBoundary;
using segfixtures::GridId;
using segfixtures::LoopIsConnected;
using namespace ztseg::internal;

namespace {
// The loop of grid vertices round the cells (lo..hi-1) x (lo..hi-1),
// counter-clockwise.
std::vector<int> SquareLoop(int n, int lo, int hi)
{
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    std::vector<int> loop;
    for (int i = lo; i < hi; ++i) loop.push_back(id(i, lo));
    for (int j = lo; j < hi; ++j) loop.push_back(id(hi, j));
    for (int i = hi; i > lo; --i) loop.push_back(id(i, hi));
    for (int j = hi; j > lo; --j) loop.push_back(id(lo, j));
    return loop;
}
}  // namespace

TEST(ToothCutContour, InitialLoopNeedsMoreThanFortyBoundaryVertices)
{
    // 10 x 10 cells: 40 boundary vertices, no loop; 11 x 11: 44, taken.
    std::vector<int> loop{1, 2, 3};
    FindInitialLoop(*NewGrid(10), loop);
    EXPECT_TRUE(loop.empty());
    const auto grid = NewGrid(11);
    FindInitialLoop(*grid, loop);
    ASSERT_EQ(loop.size(), 44u);
    EXPECT_TRUE(LoopIsConnected(*grid, loop));
    // From vertex 0, with the region on its left seen from above.
    EXPECT_EQ(loop, GridBoundary(11));
}

TEST(ToothCutContour, TraceFollowsTheFacesFromEveryStart)
{
    const auto grid = NewGrid(12);
    const std::vector<int> ccw = GridBoundary(12);
    for (size_t s : {size_t(0), size_t(5), size_t(12), size_t(30)}) {
        std::vector<int> loop;
        TraceBoundaryLoop(*grid, ccw[s], loop);
        std::vector<int> expected(ccw.begin() + std::ptrdiff_t(s), ccw.end());
        expected.insert(expected.end(), ccw.begin(), ccw.begin() + std::ptrdiff_t(s));
        EXPECT_EQ(loop, expected) << "start " << s;
    }
    // An interior vertex has no boundary edge: the trace stays at it.
    std::vector<int> loop;
    TraceBoundaryLoop(*grid, GridId(12, 5, 5), loop);
    EXPECT_EQ(loop, std::vector<int>{GridId(12, 5, 5)});
}

// The grid's boundary without its own ears: the diagonals make the corners
// at (n, 0) and (0, n) ears, which every ear removal cuts.
std::vector<int> EarFreeBoundary(const ZtMesh& grid, int n)
{
    std::vector<int> loop = GridBoundary(n);
    RemoveLoopEars(grid, loop);
    return loop;
}

TEST(ToothCutContour, EarsAreCutAcrossTheirBase)
{
    const int n = 8;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    const std::vector<int> base = EarFreeBoundary(*grid, n);
    EXPECT_LT(base.size(), GridBoundary(n).size());
    std::vector<int> again = base;
    RemoveLoopEars(*grid, again);
    EXPECT_EQ(again, base);
    // The left column runs down from (0, n); detours off it after (0, 4).
    auto withDetour = [&](std::vector<int> detour) {
        std::vector<int> loop = base;
        loop.insert(std::find(loop.begin(), loop.end(), id(0, 4)) + 1, detour.begin(), detour.end());
        return loop;
    };
    // a-d is an edge: b and c go.
    std::vector<int> loop = withDetour({id(1, 4), id(1, 3)});
    RemoveLoopEars(*grid, loop);
    EXPECT_EQ(loop, base);
    // a-c is an edge: b goes.
    loop = withDetour({id(1, 4)});
    RemoveLoopEars(*grid, loop);
    EXPECT_EQ(loop, base);
    // The ear's middle vertices at the start of the sequence and a at its
    // end: removed like any other, then the scan stops.
    loop = withDetour({id(1, 4), id(1, 3)});
    std::rotate(loop.begin(), std::find(loop.begin(), loop.end(), id(1, 4)), loop.end());
    ASSERT_EQ(loop.back(), id(0, 4));
    RemoveLoopEars(*grid, loop);
    std::vector<int> expected = base;
    std::rotate(expected.begin(), std::find(expected.begin(), expected.end(), id(0, 3)), expected.end());
    EXPECT_EQ(loop, expected);
}

TEST(ToothCutContour, RepairBridgesGapsAndDropsSubLoops)
{
    const int n = 8;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    // A gap of two edges straight along a row: one vertex bridges it.
    std::vector<int> loop = GridBoundary(n);
    loop.erase(std::find(loop.begin(), loop.end(), id(3, 0)));
    // The repair's last phase cuts the grid's own corner ears too.
    const std::vector<int> earFree = EarFreeBoundary(*grid, n);
    RepairLoop(*grid, loop);
    EXPECT_TRUE(LoopIsConnected(*grid, loop));
    EXPECT_EQ(loop, earFree);
    // A gap of three edges: a pair bridges it.
    loop = GridBoundary(n);
    loop.erase(std::find(loop.begin(), loop.end(), id(3, 0)));
    loop.erase(std::find(loop.begin(), loop.end(), id(4, 0)));
    RepairLoop(*grid, loop);
    EXPECT_TRUE(LoopIsConnected(*grid, loop));
    EXPECT_EQ(loop, earFree);
    // A repeated vertex: the shorter part between its two occurrences goes.
    loop = GridBoundary(n);
    const auto at = std::find(loop.begin(), loop.end(), id(4, 0));
    loop.insert(at + 1, {id(4, 1), id(4, 2), id(4, 1), id(4, 0)});
    RepairLoop(*grid, loop);
    EXPECT_EQ(loop, earFree);
    // The repeated vertex far apart (more than half the loop): the loop
    // becomes the part between the two occurrences.
    loop = {id(1, 1), id(2, 1), id(3, 1), id(3, 2), id(3, 3), id(2, 3), id(1, 3), id(1, 2), id(1, 1), id(0, 1)};
    RepairLoop(*grid, loop);
    std::vector<int> inner{id(2, 1), id(3, 1), id(3, 2), id(3, 3), id(2, 3), id(1, 3), id(1, 2), id(1, 1)};
    RemoveLoopEars(*grid, inner);
    EXPECT_EQ(loop, inner);
}

TEST(ToothCutContour, BridgeVertexAndPair)
{
    const int n = 6;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    std::vector<int> na, nb;
    int x = -1, y = -1;
    // Two edges apart along a row: the vertex between them.
    grid->GetAdjacentVertices(id(1, 1), na);
    grid->GetAdjacentVertices(id(3, 1), nb);
    ASSERT_TRUE(FindBridgeVertex(*grid, id(1, 1), id(3, 1), na, nb, x));
    EXPECT_EQ(x, id(2, 1));
    // Three apart: no single vertex; a pair joined by an edge.
    grid->GetAdjacentVertices(id(4, 1), nb);
    EXPECT_FALSE(FindBridgeVertex(*grid, id(1, 1), id(4, 1), na, nb, x));
    FindBridgePair(*grid, id(1, 1), id(4, 1), na, nb, x, y);
    EXPECT_EQ(x, id(2, 1));
    EXPECT_EQ(y, id(3, 1));
}

TEST(ToothCutContour, SpikeIsRemovedBeforeTheVertexMoves)
{
    const int n = 12;
    auto region = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    const std::vector<int> base = EarFreeBoundary(*region, n);
    // A field that holds the boundary where it is (staying there saves 0.6)
    // and nothing inside.
    std::vector<ZtVector> field(size_t(region->GetVertexCount()));
    for (int v : base) field[size_t(v)] = ZtVector(1, 0, 0);
    std::vector<ZtVector> normals(field.size(), ZtVector(0, 0, 1));
    const ActiveContour held(*region, field, normals);
    // The boundary with a spike out to (5, 1) and straight back.
    std::vector<int> loop = base;
    loop.insert(std::find(loop.begin(), loop.end(), id(5, 0)) + 1, {id(5, 1), id(5, 0)});
    double moved = 0;
    held.SnakeStep(loop, moved);
    EXPECT_EQ(loop, base);
    // Without the hold, the contour creeps inward: the side term makes
    // inward steps cheaper.
    auto free = NewGrid(n);
    const int count = free->GetVertexCount();
    std::vector<ZtVector> weak(static_cast<size_t>(count));
    weak[size_t(id(6, 6))] = ZtVector(0.01, 0, 0);
    const ActiveContour creeping(*free, weak, std::vector<ZtVector>(size_t(count), ZtVector(0, 0, 1)));
    loop = base;
    creeping.SnakeStep(loop, moved);
    EXPECT_GT(moved, 1.0);
    EXPECT_TRUE(LoopIsConnected(creeping.Region(), loop));
}

TEST(ToothCutContour, EnergiesFollowTheirFormulas)
{
    const int n = 4;
    auto region = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    std::vector<ZtVector> field(size_t(region->GetVertexCount()));
    field[size_t(id(1, 2))] = ZtVector(0, 2, 0);
    std::vector<ZtVector> normals(field.size(), ZtVector(0, 0, 1));
    const ActiveContour command(*region, field, normals);
    // Straight: only the stretch term.
    EXPECT_DOUBLE_EQ(command.InternalEnergy(id(0, 1), id(1, 1), id(2, 1)), 0.6);
    // A right angle: stretch 0.6, bending 0.6 * |(1, 1) - 0| ... |c - 2b + a| = sqrt(2).
    EXPECT_NEAR(command.InternalEnergy(id(0, 1), id(1, 1), id(1, 2)), 0.6 + 0.6 * std::sqrt(2.0), 1e-12);
    // Staying: -0.6 |F|; moving along F: 0.6 (-|F| - 1); into no field: 0.
    EXPECT_DOUBLE_EQ(command.ExternalEnergy(id(1, 2), id(1, 2)), -1.2);
    EXPECT_DOUBLE_EQ(command.ExternalEnergy(id(1, 1), id(1, 2)), 0.6 * (-2 - 1));
    EXPECT_DOUBLE_EQ(command.ExternalEnergy(id(1, 1), id(2, 1)), 0.0);
    // Walking +x with normals up, the side vector points to -y (out of a
    // region on the left); a step to -y costs 0.3, to +y saves 0.3.
    const ZtVector s = command.SideVector(id(0, 1), id(1, 1), id(2, 1));
    EXPECT_NEAR(s.y, -1.0, 1e-12);
    EXPECT_NEAR(command.SideEnergy(id(0, 1), id(1, 1), id(2, 1), id(1, 0)), 0.3, 1e-12);
    EXPECT_NEAR(command.SideEnergy(id(0, 1), id(1, 1), id(2, 1), id(1, 2)), -0.3, 1e-12);
}

TEST(ToothCutContour, ForceFieldPointsToFeaturesAndSurvivesNone)
{
    const int n = 10;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    std::vector<double> values(size_t(grid->GetVertexCount()), 0.0);
    for (int i = 0; i <= n; ++i) values[size_t(id(i, 7))] = -0.3;  // a concave row
    std::vector<ZtVector> field;
    ASSERT_TRUE(BuildForceField(*grid, values, 0.2, GridBoundary(n), field));
    // Below the row the field points up (+y) towards it, above it down.
    EXPECT_GT(field[size_t(id(5, 6))].y, 0);
    EXPECT_LT(field[size_t(id(5, 8))].y, 0);
    for (const ZtVector& f : field) EXPECT_LE(f.Magnitude(), 1.0 + 1e-12);
    // The loop's own vertices carry no force.
    for (int v : GridBoundary(n)) EXPECT_TRUE(field[size_t(v)].IsZero(0));

    // No feature: no magnitude to divide by; the field stays zero, no NaN.
    std::fill(values.begin(), values.end(), 0.0);
    EXPECT_FALSE(BuildForceField(*grid, values, 0.2, {}, field));
    for (const ZtVector& f : field) EXPECT_EQ(f, ZtVector());
}

TEST(ToothCutContour, EmptyFieldLeavesTheLoopWhereItStarted)
{
    const int n = 12;
    auto region = NewGrid(n);
    const int count = region->GetVertexCount();
    const ActiveContour command(*region, std::vector<ZtVector>(size_t(count)),
                                std::vector<ZtVector>(size_t(count), ZtVector(0, 0, 1)));
    const std::vector<int> start = EarFreeBoundary(command.Region(), n);
    std::vector<int> loop = start;
    double moved = 0;
    command.SnakeStep(loop, moved);
    EXPECT_EQ(moved, 0.0);
    EXPECT_EQ(loop, start);
}

TEST(ToothCutContour, SmoothingAndGapClosingKeepTheLoopOnEdges)
{
    const int n = 12;
    const auto grid = NewGrid(n);
    // Every other boundary vertex: gaps everywhere.
    const std::vector<int> full = GridBoundary(n);
    std::vector<int> loop;
    for (size_t i = 0; i < full.size(); i += 2) loop.push_back(full[i]);
    SmoothLoop(*grid, loop);
    CloseLoopGaps(*grid, loop);
    EXPECT_TRUE(LoopIsConnected(*grid, loop));
    EXPECT_EQ(ZtShortestPath::GetInstance()->IsMeshInMap(grid.get()), false);
    std::vector<int> empty;
    SmoothLoop(*grid, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ToothCutContour, FloodFillStopsAtTheLoop)
{
    const int n = 8;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    // A square loop round the cells (2..5) x (2..5): 9 cells, 18 faces inside.
    const std::vector<int> loop = SquareLoop(n, 2, 5);
    ZtMesh crown;
    std::map<int, int> map;
    ztseg::CutRegionByLoop(*grid, id(3, 3), loop, ztseg::kCrownBarrier, crown, map);
    EXPECT_EQ(crown.GetFaceCount(), 18);
    EXPECT_EQ(crown.GetVertexCount(), 16);
    for (const auto& [c, r] : map) EXPECT_EQ(crown.GetPos(c), grid->GetPos(r));
    // From outside: everything else.
    ztseg::CutRegionByLoop(*grid, id(0, 0), loop, ztseg::kCrownBarrier, crown, map);
    EXPECT_EQ(crown.GetFaceCount(), 2 * n * n - 18);
    // A loop that encloses nothing fills every face reachable from the seed.
    ztseg::CutRegionByLoop(*grid, id(3, 3), {id(0, 0), id(1, 0)}, ztseg::kCrownBarrier, crown, map);
    EXPECT_EQ(crown.GetFaceCount(), 2 * n * n);
    // A seed without a face: an empty crown.
    ztseg::CutRegionByLoop(*grid, -1, loop, ztseg::kCrownBarrier, crown, map);
    EXPECT_EQ(crown.GetFaceCount(), 0);
    EXPECT_TRUE(map.empty());
}

TEST(ToothCutContour, FloodFillIsNotCarriedRoundTheLoopByAGluedSheet)
{
    // A flap glued on two edges at the loop vertex (2, 2): on the inside
    // diagonal (2, 2)-(3, 3) and on the outside diagonal (1, 1)-(2, 2), as a
    // scan's overlapping sheets are. Its faces join the two sides without
    // crossing a loop edge.
    const int n = 8;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    std::vector<ZtPoint> pos = grid->GetPositions();
    std::vector<ZtTriangle> faces = grid->GetTriangles();
    pos.emplace_back(2.2, 1.8, 1.0);
    const int r = int(pos.size()) - 1;
    faces.push_back({id(2, 2), id(3, 3), r});
    faces.push_back({r, id(1, 1), id(2, 2)});
    ZtMesh glued;
    ASSERT_TRUE(glued.SetGeometry(pos, faces));
    ASSERT_EQ(glued.GetNonManifoldEdgeCount(), 2);
    const std::vector<int> loop = SquareLoop(n, 2, 5);
    const std::vector<int> inside = ztseg::FillCrownFaces(glued, id(3, 3), loop, ztseg::kCrownBarrier);
    EXPECT_EQ(inside.size(), 18u);
    for (int f : inside) EXPECT_LT(f, 2 * n * n);
    // The loop's edges alone let the flap carry the fill out; the rule for
    // the non-manifold edges at the loop is what holds it.
    EXPECT_EQ(ztseg::FillCrownFaces(glued, id(3, 3), loop, ztseg::kLoopBarrier).size(), size_t(2 * n * n + 2));
    EXPECT_EQ(ztseg::FillCrownFaces(glued, id(3, 3), loop, ztseg::BarrierRule{true, true, false}).size(), 18u);
}

TEST(ToothCutContour, FloodFillCutsABridgeThatCarriesItRoundTheLoop)
{
    // A strip lifted over the loop joins the edge (4, 4)-(5, 4) inside it to
    // the edge (4, 8)-(5, 8) outside, as a scan joins two touching crowns over
    // the margin: the fill reaches both sides of the loop. The crown is the
    // inside of the loop, cut from the strip where it is narrowest.
    const int n = 10;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    std::vector<ZtPoint> pos = grid->GetPositions();
    std::vector<ZtTriangle> faces = grid->GetTriangles();
    std::vector<std::array<int, 2>> rungs{{id(4, 4), id(5, 4)}};
    for (int j = 5; j <= 7; ++j) {
        pos.emplace_back(4.0, double(j), 1.0);
        pos.emplace_back(5.0, double(j), 1.0);
        rungs.push_back({int(pos.size()) - 2, int(pos.size()) - 1});
    }
    rungs.push_back({id(4, 8), id(5, 8)});
    for (size_t k = 0; k + 1 < rungs.size(); ++k) {
        faces.push_back({rungs[k][0], rungs[k][1], rungs[k + 1][1]});
        faces.push_back({rungs[k][0], rungs[k + 1][1], rungs[k + 1][0]});
    }
    ZtMesh bridged;
    ASSERT_TRUE(bridged.SetGeometry(pos, faces));
    ASSERT_EQ(bridged.GetNonManifoldEdgeCount(), 2);
    // Round the cells (3..5) x (3..5).
    const std::vector<int> loop = SquareLoop(n, 3, 6);
    auto insideSquare = [&](int f) {
        ZtPoint c;
        for (int v : bridged.GetFaceVtx(f)) c += bridged.GetPos(v).ToVector() / 3.0;
        return c.x > 3 && c.x < 6 && c.y > 3 && c.y < 6;
    };
    // The loop's edges alone let the strip carry the fill round the loop.
    EXPECT_EQ(ztseg::FillCrownFaces(bridged, id(4, 4), loop, ztseg::kLoopBarrier).size(),
              size_t(bridged.GetFaceCount()));
    // The least cut separates the crown from the strip where it is narrowest;
    // the non-manifold edges at the loop (the strip's foot on the crown) hold
    // it on their own here; together as well.
    const ztseg::BarrierRule leastCut{true, false, true}, nonManifold{true, true, false};
    for (const ztseg::BarrierRule& rule : {leastCut, nonManifold, ztseg::kCrownBarrier}) {
        for (bool reversed : {false, true}) {
            const std::string what = std::string(rule.leastCutRepair ? "least cut" : "") +
                                     (rule.nonManifoldAtLoop ? " non-manifold" : "") + (reversed ? " reversed" : "");
            std::vector<int> ordered = loop;
            if (reversed) std::reverse(ordered.begin(), ordered.end());
            const std::vector<int> crown = ztseg::FillCrownFaces(bridged, id(4, 4), ordered, rule);
            int square = 0;
            for (int f : crown) {
                if (f < 2 * n * n) {
                    EXPECT_TRUE(insideSquare(f)) << "grid face " << f << ", " << what;
                    ++square;
                }
            }
            EXPECT_EQ(square, 18) << what;
            ASSERT_FALSE(crown.empty());
            EXPECT_TRUE(insideSquare(crown.front()));
            // From outside the crown is the rest of the grid.
            const std::vector<int> rest = ztseg::FillCrownFaces(bridged, id(0, 0), ordered, rule);
            EXPECT_EQ(std::count_if(rest.begin(), rest.end(), [&](int f) { return f < 2 * n * n; }), 2 * n * n - 18)
                << what;
            for (int f : rest)
                if (f < 2 * n * n) EXPECT_FALSE(insideSquare(f)) << f << ", " << what;
        }
    }
}

TEST(ToothCutContour, ClustersAndThreshold)
{
    const int n = 6;
    const auto grid = NewGrid(n);
    auto id = [&](int i, int j) { return GridId(n, i, j); };
    std::vector<double> values(size_t(grid->GetVertexCount()), 0.1);
    // Two clusters of two vertices each, and a value of exactly -0.02.
    values[size_t(id(0, 0))] = -0.5;
    values[size_t(id(1, 0))] = -0.02;
    values[size_t(id(4, 4))] = -0.3;
    values[size_t(id(5, 4))] = -0.3;
    values[size_t(id(2, 3))] = -0.019;
    ThresholdCurvature(values, -0.02);
    EXPECT_EQ(values[size_t(id(1, 0))], -0.02);
    EXPECT_EQ(values[size_t(id(2, 3))], 0.0);
    EXPECT_EQ(values[size_t(id(3, 3))], 0.0);
    const auto clusters = MakeClusters(*grid, values);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0], (std::vector<int>{id(0, 0), id(1, 0)}));
    // Equal sizes: the earlier cluster wins.
    GetLargerCluster(clusters, values);
    EXPECT_EQ(values[size_t(id(0, 0))], -0.5);
    EXPECT_EQ(values[size_t(id(4, 4))], 0.0);
    // No cluster: unchanged.
    std::vector<double> none(values.size(), 0.0);
    GetLargerCluster({}, none);
    EXPECT_EQ(none, std::vector<double>(values.size(), 0.0));
}

TEST(ToothCutContour, ReconstructionRejectsOnlyFarPoints)
{
    // A closed circle of 21 points (first equal to last).
    std::vector<ZtPoint> curve;
    for (int k = 0; k < 20; ++k) curve.emplace_back(std::cos(k * M_PI / 10) * 5, std::sin(k * M_PI / 10) * 5, 0);
    curve.push_back(curve.front());
    const std::vector<ZtPoint> pts{{5, 0, 0}, {5.5, 0, 0}, {5.5000001, 0, 0}, {0, 0, 0}};
    const std::vector<int> ids{0, 1, 2, 3};
    std::vector<double> values(4, -0.1);
    EXPECT_EQ(RejectOffCurve(true, curve, pts, ids, values), 2);
    EXPECT_EQ(values, (std::vector<double>{-0.1, -0.1, 0.0, 0.0}));
    // Twenty points, an open curve or a failed run: nothing rejected.
    values.assign(4, -0.1);
    EXPECT_EQ(RejectOffCurve(true, std::vector<ZtPoint>(curve.begin(), curve.end() - 1), pts,
                                                  ids, values),
              0);
    std::vector<ZtPoint> open = curve;
    open.back() = ZtPoint(9, 9, 0);
    EXPECT_EQ(RejectOffCurve(true, open, pts, ids, values), 0);
    EXPECT_EQ(RejectOffCurve(false, curve, pts, ids, values), 0);
    EXPECT_EQ(values, std::vector<double>(4, -0.1));
}
