// The trimming page's operations: the plane cut, the polygon cut, the rays
// through a mesh, and the algorithm library's mesh with its marking, cuts and
// ray tree.
#include <random>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "NerithAlgo.h"
#include "ZtMeshPlaneCut.h"
#include "ZtMeshPolygonCut.h"
#include "ZtTriangleTree.h"

using namespace fixtures;

namespace {

// A 6 x 6 grid tilted about the y axis, so that no plane x = c meets a vertex.
ZtMesh TiltedGrid()
{
    ZtMesh m = Grid(6);
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const ZtPoint& p = m.GetPos(v);
        m.SetVertex(v, ZtPoint(p.x, p.y, 0.3 * p.x));
    }
    m.CalculateFaceNormal();
    return m;
}

}  // namespace

// ---------------------------------------------------------------- plane cut

// The two sides of a cut share the cut line and make up the whole surface;
// each lies on its own side, and pieces keep their faces' orientation.
TEST(PlaneCut, SidesSplitTheSurfaceAlongThePlane)
{
    const ZtMesh whole = TiltedGrid();
    for (ZtPlaneSide keep : {ZtPlaneSide::Positive, ZtPlaneSide::Negative}) {
        ZtMesh mesh = whole;
        ZtMeshPlaneCutOptions o;
        o.point = ZtPoint(2.5, 0, 0);
        o.normal = ZtVector(2, 0, 0);  // any length
        o.keep = keep;
        o.keepOther = true;
        const ZtMeshPlaneCutResult r = ZtMeshCutByPlane(mesh, o);
        ASSERT_TRUE(r.IsOk()) << r.log;
        EXPECT_EQ(r.changes, ZT_MESH_FACES);
        EXPECT_EQ(r.facesCut, 12) << "the plane crosses one column of cells";
        EXPECT_NEAR(SurfaceArea(mesh) + SurfaceArea(r.other), SurfaceArea(whole), 1e-9);
        EXPECT_NEAR(SurfaceArea(mesh), SurfaceArea(whole) * (keep == ZtPlaneSide::Positive ? 3.5 : 2.5) / 6, 1e-9);
        const double sign = keep == ZtPlaneSide::Positive ? 1 : -1;
        for (const ZtPoint& p : mesh.GetPositions()) EXPECT_GE(sign * (p.x - 2.5), -1e-12);
        for (const ZtPoint& p : r.other.GetPositions()) EXPECT_LE(sign * (p.x - 2.5), 1e-12);
        for (int f = 0; f < mesh.GetFaceCount(); ++f) EXPECT_GT(mesh.GetFaceNormal(f).z, 0.9);
        EXPECT_EQ(mesh.GetNonManifoldEdgeCount(), 0);
        std::vector<std::vector<int>> holes;
        mesh.FindHoles(holes);
        EXPECT_EQ(holes.size(), 1u) << "the cut edge is part of the one open border";
    }
}

// A plane through a row of vertices cuts no face; faces of the plane go to
// the negative side; a plane missing the mesh keeps all or nothing.
TEST(PlaneCut, VerticesOnThePlaneAndPlanesBesideTheMesh)
{
    ZtMesh mesh = Grid(6);
    ZtMeshPlaneCutOptions o;
    o.point = ZtPoint(2, 0, 0);
    o.normal = ZtVector(1, 0, 0);
    ZtMeshPlaneCutResult r = ZtMeshCutByPlane(mesh, o);
    ASSERT_TRUE(r.IsOk());
    EXPECT_EQ(r.facesCut, 0);
    EXPECT_EQ(mesh.GetFaceCount(), 48);
    EXPECT_EQ(mesh.GetVertexCount(), 35);

    ZtMesh flat = Grid(3);
    o.point = ZtPoint(0, 0, 0);
    o.normal = ZtVector(0, 0, 1);
    o.keep = ZtPlaneSide::Positive;
    EXPECT_TRUE(ZtMeshCutByPlane(flat, o).IsOk());
    EXPECT_TRUE(flat.IsEmpty()) << "faces in the plane belong to the negative side";

    ZtMesh beside = Grid(3);
    o.point = ZtPoint(0, 0, -1);
    r = ZtMeshCutByPlane(beside, o);
    EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
    EXPECT_EQ(beside.GetFaceCount(), 18);
    o.keep = ZtPlaneSide::Negative;
    EXPECT_TRUE(ZtMeshCutByPlane(beside, o).IsOk());
    EXPECT_TRUE(beside.IsEmpty());

    ZtMesh same = Grid(3);
    o.normal = ZtVector(0, 0, 0);
    EXPECT_EQ(ZtMeshCutByPlane(same, o).status, ZtOpStatus::InvalidInput);
    o.normal = ZtVector(0, 0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(ZtMeshCutByPlane(same, o).status, ZtOpStatus::InvalidInput);
    EXPECT_EQ(same.GetFaceCount(), 18);
}

// Cut faces keep their style; the kept side keeps its old vertices first, in
// their order.
TEST(PlaneCut, StylesAndOrderSurvive)
{
    const ZtMesh tilted = TiltedGrid();
    std::vector<int> styles(size_t(tilted.GetFaceCount()), 1);
    ZtMesh mesh;
    mesh.SetGeometry(tilted.GetPositions(), tilted.GetTriangles(), styles);
    ZtMeshPlaneCutOptions o;
    o.point = ZtPoint(2.5, 0, 0);
    o.normal = ZtVector(-1, 0, 0);
    ASSERT_TRUE(ZtMeshCutByPlane(mesh, o).IsOk());
    for (int s : mesh.GetFaceStyles()) EXPECT_EQ(s, 1);
    // Kept: x < 2.5, vertices of columns 0..2 in their old order first.
    for (int j = 0, k = 0; j <= 6; ++j)
        for (int i = 0; i <= 2; ++i, ++k) EXPECT_EQ(mesh.GetPos(k), tilted.GetPos(GridId(6, i, j)));
}

// ---------------------------------------------------------------- polygon cut

// A square drawn round the middle of a grid: the inside is the square's
// cells, the outside the rest with the grid's border.
TEST(PolygonCut, ASquareSplitsTheGridIntoInsideAndOutside)
{
    const ZtMesh whole = Grid(10);
    ZtMeshPolygonCutOptions o;
    // Points near the vertices (3, 3), (7, 3), (7, 7), (3, 7), with points in between.
    o.polygon = {{3.1, 2.9, 0.2}, {5, 3.1, 0}, {6.9, 3.1, 0}, {7, 5, 0}, {7.1, 6.9, 0},
                 {5, 7, 0},       {3, 7.2, 0}, {2.9, 5, 0}};
    o.keepOther = true;
    ZtMesh mesh = whole;
    const ZtMeshPolygonCutResult r = ZtMeshCutByPolygon(mesh, o);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_EQ(r.insideFaces, 32);
    EXPECT_EQ(r.outsideFaces, 168);
    EXPECT_EQ(mesh.GetFaceCount(), 168);
    EXPECT_EQ(r.other.GetFaceCount(), 32);
    EXPECT_NEAR(SurfaceArea(r.other), 16.0, 1e-12);
    for (const ZtPoint& p : r.other.GetPositions()) {
        EXPECT_GE(p.x, 3);
        EXPECT_LE(p.x, 7);
    }
    EXPECT_EQ(r.loop.size(), 16u);

    ZtMesh inside = whole;
    o.keep = ZtPolygonPart::Inside;
    o.keepOther = false;
    ASSERT_TRUE(ZtMeshCutByPolygon(inside, o).IsOk());
    EXPECT_EQ(inside.GetFaceCount(), 32);
}

// Points that fall on fewer than three vertices, or a curve that splits
// nothing off, fail and leave the mesh alone.
TEST(PolygonCut, CurvesThatSplitNothingFail)
{
    ZtMesh mesh = Grid(10);
    const ZtMesh before = mesh;
    ZtMeshPolygonCutOptions o;
    o.polygon = {{5, 5, 0}, {5.1, 5, 0}, {5, 5.1, 0}};
    EXPECT_EQ(ZtMeshCutByPolygon(mesh, o).status, ZtOpStatus::Failed);
    // Out and back along one line.
    o.polygon = {{2, 5, 0}, {5, 5, 0}, {8, 5, 0}};
    const ZtMeshPolygonCutResult r = ZtMeshCutByPolygon(mesh, o);
    EXPECT_EQ(r.status, ZtOpStatus::Failed) << r.log;
    EXPECT_EQ(mesh.GetTriangles(), before.GetTriangles());
    o.polygon = {{2, 5, 0}, {5, 5, 0}};
    EXPECT_EQ(ZtMeshCutByPolygon(mesh, o).status, ZtOpStatus::InvalidInput);
}

// ---------------------------------------------------------------- rays

// Every surface a line passes is answered, in order along it; a line through
// an edge meets both faces there; the tree agrees with testing every face.
TEST(RayTree, AnswersEveryHitInOrder)
{
    const ZtMesh stack = Combined(GridOn(Range(7), Range(7), 0.0), GridOn(Range(7), Range(7), 2.0));
    const ZtTriangleTree tree(stack);
    const auto hits = tree.AllHits(stack, ZtLine(ZtPoint(2.3, 4.6, 10), ZtVector(0, 0, -1)));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].t, 8.0, 1e-12);
    EXPECT_NEAR(hits[1].t, 10.0, 1e-12);
    EXPECT_GE(hits[0].face, 72) << "the upper grid first";
    EXPECT_LT(hits[1].face, 72);
    // Through the diagonal of cell (2, 4) of each grid: both faces of it, twice.
    EXPECT_EQ(tree.AllHits(stack, ZtLine(ZtPoint(2.5, 4.5, 10), ZtVector(0, 0, -1))).size(), 4u);
    EXPECT_TRUE(tree.AllHits(stack, ZtLine(ZtPoint(9, 9, 10), ZtVector(0, 0, -1))).empty());

    jawgen::Options jo;
    jo.triangles = 8000;
    const ZtMesh jaw = jawgen::Generate(true, jo).mesh;
    const ZtTriangleTree jawTree(jaw);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const ZtBBox box = jaw.GetBBox();
    for (int i = 0; i < 50; ++i) {
        const ZtPoint p = box.Center() + ZtVector(u(rng) * 20, u(rng) * 20, u(rng) * 5);
        const ZtLine line(p, ZtVector(u(rng), u(rng), u(rng)));
        std::vector<ZtPoint> points;
        std::vector<int> faces;
        jaw.IntersectMeshWithLine(line, points, faces);
        std::vector<int> got;
        for (const auto& h : jawTree.AllHits(jaw, line)) got.push_back(h.face);
        std::sort(got.begin(), got.end());
        std::sort(faces.begin(), faces.end());
        faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
        EXPECT_EQ(got, faces) << i;
    }
}

// ---------------------------------------------------------------- the algorithm library's mesh

TEST(NerithMesh, MarkedTrianglesGoAndTheRestKeepTheirOrder)
{
    Nerith::Mesh m;
    m.Assign(Grid(3));
    for (int t : {4, 0, 4, 17, 99, -1}) m.MarkTriangle(t);
    EXPECT_TRUE(m.IsMarked(17));
    EXPECT_EQ(m.DeleteSelectedTris(), 3);
    EXPECT_EQ(m.GetTriangleCount(), 15);
    ZtMesh expected = Grid(3);
    expected.RemoveFaces({0, 4, 17}, false);
    expected.RemoveIsolatedVertices();
    EXPECT_EQ(m.Data().GetTriangles(), expected.GetTriangles());
    EXPECT_EQ(m.Data().GetPositions(), expected.GetPositions());
    const std::vector<Nerith::Triangle> tris = m.GetTriangle();
    EXPECT_EQ(tris[3].GetVerIndex(2), expected.GetFaceVtx(3)[2]);
    EXPECT_EQ(m.DeleteSelectedTris(), 0) << "the marks went with the triangles";
}

TEST(NerithMesh, PointsAndTrianglesAddedOneByOne)
{
    Nerith::Mesh m;
    m.ClearAdjTriPerVer();
    m.ClearAdjVerPerVer();
    const ZtMesh grid = Grid(2);
    for (const ZtPoint& p : grid.GetPositions()) m.AddPoint(Nerith::Vector(p));
    for (const ZtTriangle& t : grid.GetTriangles()) EXPECT_TRUE(m.AddTri(Nerith::Triangle(t[0], t[1], t[2])));
    EXPECT_FALSE(m.AddTri(Nerith::Triangle(0, 0, 1)));
    EXPECT_TRUE(m.CalBoundingBox());
    m.CalcMeshNormal();
    EXPECT_EQ(m.Data().GetTriangles(), grid.GetTriangles());
    const std::vector<Nerith::Vector> pts = m.getVertices();
    ASSERT_EQ(pts.size(), 9u);
    EXPECT_EQ(pts[4].x, 1.0);
    EXPECT_EQ(pts[4].y, 1.0);
}

// The plane cut's first side lies behind the plane, the second before it; the
// ray tree answers through the mesh it was built on.
TEST(NerithMesh, PlaneCutSidesAndRays)
{
    Nerith::Mesh m, first, second;
    m.Assign(TiltedGrid());
    ASSERT_TRUE(Nerith::NerithAlgoProcessor::MeshCutByPlane(m, Nerith::Vector(2.5, 0, 0), Nerith::Vector(1, 0, 0),
                                                            false, first, second));
    for (const Nerith::Vector& p : first.getVertices()) EXPECT_LE(p.x, 2.5 + 1e-12);
    for (const Nerith::Vector& p : second.getVertices()) EXPECT_GE(p.x, 2.5 - 1e-12);
    EXPECT_FALSE(Nerith::NerithAlgoProcessor::MeshCutByPlane(m, Nerith::Vector(), Nerith::Vector(1, 0, 0), true,
                                                             first, second))
        << "closing the cut is the hole page's";

    Nerith::KDTree tree(&m);
    ASSERT_TRUE(tree.BuildTree(0, 8, 32));
    const auto hits = tree.rayCollision(Nerith::Vector(1.2, 1.7, 10), Nerith::Vector(0, 0, -1), true);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].second, 10 - 0.36, 1e-12);
    Nerith::Mesh empty;
    Nerith::KDTree none(&empty);
    EXPECT_FALSE(none.BuildTree(0, 8, 32));
    EXPECT_TRUE(none.rayCollision(Nerith::Vector(), Nerith::Vector(0, 0, 1), true).empty());
}
