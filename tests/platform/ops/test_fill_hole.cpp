// Hole filling, bridges and the gap opening.
#include <algorithm>
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "OpContract.h"
#include "ZtFillHole.h"
#include "ZtSplitJaw.h"

namespace {

using fixtures::GridId;

// The holes of the mesh that are not its outer border (the longest loop).
std::vector<std::vector<int>> InnerHoles(const ZtMesh& mesh)
{
    std::vector<std::vector<int>> holes;
    mesh.FindHoles(holes);
    if (holes.empty()) return holes;
    auto longest = std::max_element(holes.begin(), holes.end(),
                                    [](const auto& a, const auto& b) { return a.size() < b.size(); });
    holes.erase(longest);
    return holes;
}

std::vector<int> FacesFrom(const ZtMesh& mesh, int first)
{
    std::vector<int> f(size_t(mesh.GetFaceCount() - first));
    std::iota(f.begin(), f.end(), first);
    return f;
}

// A 10 x 10 grid with the 3 x 3 cells in the middle missing.
ZtMesh GridWithMiddleHole()
{
    std::vector<int> skip;
    for (int j = 4; j < 7; ++j)
        for (int i = 4; i < 7; ++i) skip.push_back(j * 10 + i);
    return fixtures::Grid(10, skip);
}

// A sphere of radius 5 with the cap within 50 degrees of its north pole
// taken away.
ZtMesh SphereWithoutCap()
{
    ZtMesh sphere = fixtures::Sphere(5.0, 36, 48);
    std::vector<int> cap;
    for (int f = 0; f < sphere.GetFaceCount(); ++f)
    {
        bool inside = true;
        for (int v : sphere.GetFaceVtx(f))
            if (!(sphere.GetPos(v).z > 5.0 * std::cos(50 * M_PI / 180) + 1e-9)) inside = false;
        if (inside) cap.push_back(f);
    }
    sphere.RemoveFaces(cap, true);
    return sphere;
}

const jawgen::Jaw& GeneratedUpperJaw()
{
    static const jawgen::Jaw jaw = [] {
        jawgen::Options o;
        o.triangles = 20000;
        return jawgen::Generate(true, o);
    }();
    return jaw;
}

ZtFillHoleOptions Fill(const std::vector<int>& hole, ZtHoleFillKind kind)
{
    ZtFillHoleOptions o;
    o.hole = hole;
    o.kind = kind;
    return o;
}

}  // namespace

class FillKinds : public ::testing::TestWithParam<ZtHoleFillKind>
{
};

// A hole in a flat grid: closed with faces appended at the end in the style
// asked, consistently oriented with the grid, and flat.
TEST_P(FillKinds, ClosesAHoleInAFlatGridWithFacesAtTheEnd)
{
    ZtMesh mesh = GridWithMiddleHole();
    const int faces = mesh.GetFaceCount(), vertices = mesh.GetVertexCount();
    auto holes = InnerHoles(mesh);
    ASSERT_EQ(holes.size(), 1u);
    ASSERT_EQ(holes[0].size(), 12u);
    ZtFillHoleOptions o = Fill(holes[0], GetParam());
    o.faceStyle = 1;
    o.allowCgal = false;
    const ZtFillHoleResult r = ZtFillMeshHole(mesh, o);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.changes, ZT_MESH_FACES);
    EXPECT_FALSE(r.byCgal);
    EXPECT_EQ(r.firstNewFace, faces);
    EXPECT_EQ(mesh.GetFaceCount(), faces + r.facesAdded);
    EXPECT_EQ(mesh.GetVertexCount(), vertices + r.verticesAdded);
    EXPECT_GT(r.verticesAdded, 0) << "a 3 x 3 hole of unit edges is refined";
    EXPECT_TRUE(InnerHoles(mesh).empty());
    EXPECT_TRUE(fixtures::IsOrientedManifold(mesh));
    for (int f = faces; f < mesh.GetFaceCount(); ++f)
    {
        EXPECT_EQ(mesh.GetFaceStyle(f), 1);
        EXPECT_GT(mesh.GetFaceNormal(f).z, 0.99) << "faces the way the grid does";
    }
    for (int v = vertices; v < mesh.GetVertexCount(); ++v) EXPECT_NEAR(mesh.GetPos(v).z, 0.0, 1e-9);
    EXPECT_EQ(ZtCountFolds(mesh, FacesFrom(mesh, faces)), 0);

    // The hole given the other way round fills the same way.
    ZtMesh again = GridWithMiddleHole();
    std::vector<int> reversed = holes[0];
    std::reverse(reversed.begin(), reversed.end());
    o.hole = reversed;
    ASSERT_TRUE(ZtFillMeshHole(again, o).IsOk());
    EXPECT_TRUE(fixtures::IsOrientedManifold(again));
}

// A generated jaw with one tooth's faces removed: every fill closes the hole
// left, as a consistently oriented surface without folds.
TEST_P(FillKinds, ClosesTheHoleOfARemovedTooth)
{
    const jawgen::Jaw& jaw = GeneratedUpperJaw();
    ZtMesh mesh = fixtures::WithoutLabel(jaw.mesh, jaw.labels, 13);
    std::vector<std::vector<int>> before, after;
    jaw.mesh.FindHoles(before);
    mesh.FindHoles(after);
    ASSERT_EQ(after.size(), before.size() + 1);
    std::vector<int> hole;
    for (const auto& h : after)
        if (std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.size() == h.size(); }))
            hole = h;
    ASSERT_GT(hole.size(), 20u);
    const int faces = mesh.GetFaceCount();
    const ZtFillHoleResult r = ZtFillMeshHole(mesh, Fill(hole, GetParam()));
    ASSERT_TRUE(r.IsOk()) << r.log;
    std::vector<std::vector<int>> filled;
    mesh.FindHoles(filled);
    EXPECT_EQ(filled.size(), before.size());
    EXPECT_EQ(mesh.GetBoundaryEdgeCount(), jaw.mesh.GetBoundaryEdgeCount());
    EXPECT_EQ(mesh.GetNonManifoldEdgeCount(), 0);
    EXPECT_TRUE(fixtures::IsOrientedManifold(mesh));
    EXPECT_EQ(ZtCountFolds(mesh, FacesFrom(mesh, faces)), 0) << (r.byCgal ? "by CGAL" : "ours");
}

INSTANTIATE_TEST_SUITE_P(Fill, FillKinds, ::testing::Values(ZtHoleFillKind::Flat, ZtHoleFillKind::Smooth),
                         [](const auto& info) { return info.param == ZtHoleFillKind::Flat ? "Flat" : "Smooth"; });

// On a curved surface the smooth fill follows the curvature around the
// hole; the flat one lies on the first triangulation, across the bend.
TEST(FillHole, TheSmoothFillContinuesTheSurfaceAroundTheHole)
{
    double meanRadius[2] = {0, 0};
    for (ZtHoleFillKind kind : {ZtHoleFillKind::Flat, ZtHoleFillKind::Smooth})
    {
        ZtMesh sphere = SphereWithoutCap();
        std::vector<std::vector<int>> holes;
        sphere.FindHoles(holes);
        ASSERT_EQ(holes.size(), 1u);
        const int vertices = sphere.GetVertexCount();
        ZtFillHoleOptions o = Fill(holes[0], kind);
        o.allowCgal = false;
        const ZtFillHoleResult r = ZtFillMeshHole(sphere, o);
        ASSERT_TRUE(r.IsOk()) << r.log;
        ASSERT_GT(r.verticesAdded, 50);
        double sum = 0, worst = 0;
        for (int v = vertices; v < sphere.GetVertexCount(); ++v)
        {
            const double radius = sphere.GetPos(v).DistanceToPoint(ZtPoint(0, 0, 0));
            sum += radius;
            worst = std::max(worst, std::fabs(radius - 5.0));
        }
        meanRadius[kind == ZtHoleFillKind::Smooth] = sum / r.verticesAdded;
        if (kind == ZtHoleFillKind::Smooth)
        {
            EXPECT_LT(worst, 0.35) << "within 7% of the sphere (CGAL's fairing: 5%)";
        }
        EXPECT_TRUE(fixtures::IsOrientedManifold(sphere));
        EXPECT_EQ(sphere.GetBoundaryEdgeCount(), 0);
    }
    EXPECT_LT(meanRadius[0], 4.5) << "the flat fill lies in the plane of the hole";
    EXPECT_GT(meanRadius[1], 4.85);
}

// Loops that are no holes are refused and change nothing.
TEST(FillHole, RefusesWhatIsNoClosedLoopOfBoundaryEdges)
{
    ZtMesh mesh = GridWithMiddleHole();
    const ZtMesh before = mesh;
    const std::vector<int> hole = InnerHoles(mesh)[0];
    const std::vector<std::vector<int>> bad = {
        {},
        {hole[0], hole[1]},
        {hole.begin(), hole.end() - 1},  // an open chain
        {GridId(10, 1, 1), GridId(10, 2, 1), GridId(10, 2, 2)},  // interior edges
        {hole[0], hole[1], 99999},
    };
    for (const auto& h : bad)
    {
        const ZtFillHoleResult r = ZtFillMeshHole(mesh, Fill(h, ZtHoleFillKind::Smooth));
        EXPECT_EQ(r.status, ZtOpStatus::InvalidInput) << h.size();
        EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
        EXPECT_FALSE(r.log.empty());
    }
    EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(mesh, before));

    // The command shell answers the same way.
    ZtFillHole filler;
    EXPECT_FALSE(filler.FillHoleByRBF(hole, 1)) << "no mesh";
    filler.SetMesh(&mesh);
    EXPECT_FALSE(filler.FillHoleByCuttingEarWithSubdivision(bad[2], 1));
    EXPECT_TRUE(filler.FillHoleByCuttingEarWithSubdivision(hole, 1)) << filler.GetLastResult().log;
}

// ---- bridges ---------------------------------------------------------------------------

namespace {

// A 10 x 10 grid with a 6 x 2 cell hole: x from 2 to 8, y from 4 to 6.
ZtMesh GridWithSlot()
{
    std::vector<int> skip;
    for (int j = 4; j < 6; ++j)
        for (int i = 2; i < 8; ++i) skip.push_back(j * 10 + i);
    return fixtures::Grid(10, skip);
}

ZtBridgeOptions Bridge(std::array<int, 2> a, std::array<int, 2> b, bool curved)
{
    ZtBridgeOptions o;
    o.edgeA = a;
    o.edgeB = b;
    o.curved = curved;
    return o;
}

}  // namespace

// A straight bridge across the slot splits it into two holes that then fill;
// the band's new vertices lie on the straight rails.
TEST(Bridge, SplitsAHoleInTwoThatFillOneByOne)
{
    ZtMesh mesh = GridWithSlot();
    const int faces = mesh.GetFaceCount(), vertices = mesh.GetVertexCount();
    const auto o = Bridge({GridId(10, 4, 4), GridId(10, 5, 4)}, {GridId(10, 5, 6), GridId(10, 4, 6)}, false);

    ZtMesh band;
    const ZtBridgeResult preview = ZtBridgePreview(mesh, o, band);
    ASSERT_TRUE(preview.IsOk()) << preview.log;
    EXPECT_EQ(mesh.GetFaceCount(), faces) << "a preview leaves the mesh alone";
    EXPECT_EQ(band.GetFaceCount(), 4);
    EXPECT_EQ(band.GetVertexCount(), 6);

    const ZtBridgeResult r = ZtBridgeHole(mesh, o);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.changes, ZT_MESH_FACES);
    EXPECT_EQ(r.facesAdded, 4) << "two rows across the two units of the slot";
    EXPECT_EQ(r.verticesAdded, 2);
    EXPECT_EQ(mesh.GetFaceCount(), faces + 4);
    for (int v = vertices; v < mesh.GetVertexCount(); ++v)
    {
        EXPECT_DOUBLE_EQ(mesh.GetPos(v).y, 5.0);
        EXPECT_TRUE(mesh.GetPos(v).x == 4.0 || mesh.GetPos(v).x == 5.0);
    }
    EXPECT_TRUE(fixtures::IsOrientedManifold(mesh));
    auto holes = InnerHoles(mesh);
    ASSERT_EQ(holes.size(), 2u);
    for (const auto& h : holes) ASSERT_TRUE(ZtFillMeshHole(mesh, Fill(h, ZtHoleFillKind::Flat)).IsOk());
    EXPECT_TRUE(InnerHoles(mesh).empty());
    EXPECT_TRUE(fixtures::IsOrientedManifold(mesh));
}

// A curved bridge leaves each edge across the slot: between two edges that
// stand apart along it, its first rows stay nearer the edges than the
// straight band's.
TEST(Bridge, TheCurvedBandLeavesEachEdgeAcrossTheHole)
{
    const std::array<int, 2> a{GridId(10, 3, 4), GridId(10, 2, 4)}, b{GridId(10, 6, 6), GridId(10, 7, 6)};
    ZtMesh straight, curved;
    ASSERT_TRUE(ZtBridgePreview(GridWithSlot(), Bridge(a, b, false), straight).IsOk());
    ASSERT_TRUE(ZtBridgePreview(GridWithSlot(), Bridge(a, b, true), curved).IsOk());
    ASSERT_EQ(straight.GetVertexCount(), curved.GetVertexCount());
    // The vertex next to (2, 4) on its rail: straight heads for (6, 6), the
    // curve first goes up the slot.
    auto nearest = [](const ZtMesh& m) {
        double best = 1e9;
        ZtPoint at;
        for (const ZtPoint& p : m.GetPositions())
            if (p.y > 4.01 && p.y < 5.0 && p.x < 4.5 && p.x - 2.0 < best)
            {
                best = p.x - 2.0;
                at = p;
            }
        return at;
    };
    const ZtPoint s = nearest(straight), c = nearest(curved);
    EXPECT_LT(std::fabs(c.x - 2.0), std::fabs(s.x - 2.0) - 0.1) << c << " " << s;
    for (const ZtPoint& p : curved.GetPositions()) EXPECT_NEAR(p.z, 0.0, 1e-12);
}

TEST(Bridge, RefusesEdgesThatCannotBeBridged)
{
    // Two separate holes in one grid.
    ZtMesh mesh = fixtures::Grid(10, {2 * 10 + 2, 2 * 10 + 3, 7 * 10 + 2, 7 * 10 + 3});
    const ZtMesh before = mesh;
    ZtMesh band;
    const ZtBridgeOptions bad[] = {
        Bridge({GridId(10, 2, 2), GridId(10, 3, 2)}, {GridId(10, 3, 2), GridId(10, 4, 2)}, false),  // share a vertex
        Bridge({GridId(10, 2, 2), GridId(10, 3, 2)}, {GridId(10, 2, 7), GridId(10, 3, 7)}, false),  // two holes
        Bridge({GridId(10, 5, 5), GridId(10, 6, 5)}, {GridId(10, 2, 3), GridId(10, 3, 3)}, true),   // no border edge
        Bridge({GridId(10, 2, 2), GridId(10, 3, 2)}, {-1, 4}, true),
    };
    for (const auto& o : bad)
    {
        EXPECT_EQ(ZtBridgeHole(mesh, o).status, ZtOpStatus::InvalidInput);
        EXPECT_FALSE(ZtBridgePreview(mesh, o, band).IsOk());
        EXPECT_EQ(band.GetFaceCount(), 0);
    }
    EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(mesh, before));

    // The command shell takes edges of its own mesh only; a bridge goes into
    // that mesh, a preview into the target.
    ZtFillHole filler;
    filler.SetMesh(&mesh);
    ZtMesh other = fixtures::Grid(3);
    const ZtEdge e1 = mesh.GetEdge(mesh.GetEdgeIdFromVertex(GridId(10, 2, 2), GridId(10, 3, 2)));
    const ZtEdge e2 = mesh.GetEdge(mesh.GetEdgeIdFromVertex(GridId(10, 3, 3), GridId(10, 4, 3)));
    EXPECT_FALSE(filler.CreateBridgeWithLine(e1, other.GetEdge(0), &mesh, false));
    EXPECT_FALSE(filler.CreateBridgeWithLine(e1, e2, &other, false)) << "a bridge goes into the filler's mesh";
    EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(mesh, before));
    EXPECT_TRUE(filler.CreateBridgeWithBspline(e1, e2, &band, true)) << filler.GetLastResult().log;
    EXPECT_EQ(band.GetFaceCount(), 2) << "one row: both rails run one diagonal";
    // Straight across a one-cell-high hole the band's sides would be the
    // hole's own edges.
    const ZtEdge e3 = mesh.GetEdge(mesh.GetEdgeIdFromVertex(GridId(10, 2, 3), GridId(10, 3, 3)));
    EXPECT_FALSE(filler.CreateBridgeWithLine(e1, e3, &mesh, false));
    EXPECT_EQ(filler.GetLastResult().status, ZtOpStatus::Failed);
    EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(mesh, before));
}

// ---- gap opening --------------------------------------------------------------------

namespace {

// A tube standing on z from 0 to 10 (a join between a lower and an upper
// part), and the faces within `reach` of the plane z = 5.1.
struct TubeJoin
{
    ZtMesh mesh = fixtures::Cylinder(2.0, 10.0, 32, 40, false);
    ZtPlane plane{ZtPoint(0, 0, 5.1), ZtVector(0, 0, 1)};
    std::vector<int> Region(double reach) const
    {
        std::vector<int> r;
        for (int f = 0; f < mesh.GetFaceCount(); ++f)
        {
            bool in = true;
            for (int v : mesh.GetFaceVtx(f))
                if (std::fabs(plane.DistanceToPoint(mesh.GetPos(v))) > reach) in = false;
            if (in) r.push_back(f);
        }
        return r;
    }
};

}  // namespace

// The gap split asks whether to stop inside its work (the distance the
// sides are left apart measures every vertex of one side against the other
// side's faces), and a cancelled one leaves the jaw as it was.
TEST(SplitJaw, AsksToStopInsideItsWorkAndStopsThere)
{
    TubeJoin join;
    const auto region = join.Region(1.5);
    const ZtMesh before = join.mesh;
    const contract::StopProbe p = contract::ProbeStops([&](const ZtCancelCheck& cancelled) {
        ZtMesh jaw = before;
        ZtSplitJawCommand command(join.plane, std::set<int>(region.begin(), region.end()), &jaw);
        command.SetCancelCheck(cancelled);
        const bool ok = command.Execute();
        if (!ok) EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(jaw, before)) << "a cancelled split changes nothing";
        return ok;
    });
    EXPECT_TRUE(p.completed);
    EXPECT_GE(p.asked, 20) << "asked inside its loops, not once";
    EXPECT_TRUE(p.stopped);
    EXPECT_LE(p.askedInAll, p.stopAt + 2) << "it stopped at the ask";
}

// The tube is cut at the plane into two closed parts that stand apart.
TEST(SplitJaw, CutsAJoinIntoTwoSidesThatStandApart)
{
    TubeJoin join;
    const ZtMesh before = join.mesh;
    const int vertices = join.mesh.GetVertexCount();
    const auto region = join.Region(1.5);
    ZtSplitJawCommand command(join.plane, std::set<int>(region.begin(), region.end()), &join.mesh);
    ASSERT_TRUE(command.Execute()) << command.GetResult().log;
    const ZtSplitJawResult& r = command.GetResult();
    EXPECT_EQ(r.facesRemoved, 64) << "one ring of 32 quads crosses z = 5.1";
    EXPECT_GT(r.facesAdded, 0);
    // Each face says where it came from: a face left has its corners (ids
    // stay), a fill none.
    ASSERT_EQ(r.faceSource.size(), size_t(join.mesh.GetFaceCount()));
    EXPECT_EQ(std::count(r.faceSource.begin(), r.faceSource.end(), -1), r.facesAdded);
    for (int f = 0; f < join.mesh.GetFaceCount(); ++f)
        if (r.faceSource[size_t(f)] >= 0)
            EXPECT_EQ(join.mesh.GetFaceVtx(f), before.GetFaceVtx(r.faceSource[size_t(f)])) << f;
    EXPECT_EQ(join.mesh.GetVertexCount(), vertices + r.verticesAdded) << "vertex ids stay";
    std::vector<std::vector<int>> groups, holes;
    join.mesh.GroupByFace(fixtures::AllFaces(join.mesh), groups);
    EXPECT_EQ(groups.size(), 2u) << "two parts";
    join.mesh.FindHoles(holes);
    EXPECT_EQ(holes.size(), 2u) << "only the tube's own ends stay open";
    EXPECT_TRUE(fixtures::IsOrientedManifold(join.mesh));
    // The ring removed was 0.25 high; the sides moved 0.2 further apart.
    EXPECT_GT(command.GetMinDisAfterRepair(), 0.4);
    EXPECT_LT(command.GetMinDisAfterRepair(), 0.5);
    EXPECT_NEAR(command.GetMinDisAfterRepair(),
                ZtFaceSetDistance(join.mesh, groups[0], groups[1]), 1e-9);
    // The vertices left without faces go when the jaw is finished.
    EXPECT_EQ(join.mesh.RemoveIsolatedVertices(), 0) << "a ring's vertices all keep a face";
}

// What is no join is refused and leaves the mesh as it was.
TEST(SplitJaw, RefusesRegionsThatAreNoJoin)
{
    // A sheet across the plane: the cut reaches the sheet's border.
    ZtMesh sheet = fixtures::Grid(10);
    const ZtMesh sheetBefore = sheet;
    const ZtPlane across(ZtPoint(5.5, 0, 0), ZtVector(1, 0, 0));
    std::vector<int> middle;
    for (int f = 0; f < sheet.GetFaceCount(); ++f)
        if (std::fabs(sheet.GetPos(sheet.GetFaceVtx(f)[0]).x - 5.5) < 2.5) middle.push_back(f);
    ZtSplitJawResult r = ZtSplitJaw(sheet, {across, middle});
    EXPECT_EQ(r.status, ZtOpStatus::Failed);
    EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(sheet, sheetBefore));

    TubeJoin join;
    const ZtMesh before = join.mesh;
    // A region away from the plane.
    std::vector<int> low;
    for (int f = 0; f < 64; ++f) low.push_back(f);
    EXPECT_EQ(ZtSplitJaw(join.mesh, {join.plane, low}).status, ZtOpStatus::Failed);
    // A plane without a normal, an empty region, a face out of range, no separation.
    const ZtPlane flat(ZtPoint(0, 0, 0), ZtPoint(1, 0, 0), ZtPoint(2, 0, 0));
    EXPECT_EQ(ZtSplitJaw(join.mesh, {flat, join.Region(1.5)}).status, ZtOpStatus::InvalidInput);
    EXPECT_EQ(ZtSplitJaw(join.mesh, {join.plane, {}}).status, ZtOpStatus::InvalidInput);
    EXPECT_EQ(ZtSplitJaw(join.mesh, {join.plane, {0, 1 << 20}}).status, ZtOpStatus::InvalidInput);
    EXPECT_EQ(ZtSplitJaw(join.mesh, {join.plane, join.Region(1.5), 0.0}).status, ZtOpStatus::InvalidInput);
    EXPECT_TRUE(fixtures::SameVerticesTrianglesAndStyles(join.mesh, before));
    ZtSplitJawCommand none(join.plane, {1, 2}, nullptr);
    EXPECT_FALSE(none.Execute());
}
