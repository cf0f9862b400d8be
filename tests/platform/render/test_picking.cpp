// Picking on the CPU: the triangle tree against testing every triangle, the
// trees kept per mesh, and the picker's answers by filter.
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "RenderTestKit.h"
#include "ZtMeshTree.h"
#include "ZtOpenGLSelect.h"

namespace {

ZtLine RandomLine(std::mt19937& rng, const ZtBBox& box)
{
    std::uniform_real_distribution<double> u(0, 1), d(-1, 1);
    const ZtPoint lo = box.GetMin(), hi = box.GetMax();
    const ZtPoint p(lo.x + u(rng) * (hi.x - lo.x), lo.y + u(rng) * (hi.y - lo.y), lo.z + u(rng) * (hi.z - lo.z));
    ZtVector dir(d(rng), d(rng), d(rng));
    if (dir.IsZero()) dir = ZtVector(0, 0, 1);
    return ZtLine(p, dir);
}

void ExpectSameAnswer(const ZtMesh& mesh, const ZtTriangleTree& bvh, const ZtLine& line)
{
    ZtRayHit a, b;
    const bool ha = bvh.Intersect(mesh, line, a);
    const bool hb = ZtTriangleTree::IntersectBruteForce(mesh, line, b);
    ASSERT_EQ(ha, hb);
    if (!ha) return;
    EXPECT_EQ(a.face, b.face);
    EXPECT_DOUBLE_EQ(a.t, b.t);
}

}  // namespace

TEST(TriangleTree, AgreesWithTestingEveryTriangleOnRandomLines)
{
    jawgen::Options o;
    o.triangles = 6000;
    o.noise = 0.05;
    const jawgen::Jaw jaw = jawgen::Generate(false, o);
    const ZtTriangleTree bvh(jaw.mesh);
    EXPECT_EQ(bvh.GetFaceCount(), jaw.mesh.GetFaceCount());
    std::mt19937 rng(7);
    int hits = 0;
    for (int i = 0; i < 600; ++i) {
        const ZtLine line = RandomLine(rng, jaw.mesh.GetBBox());
        ExpectSameAnswer(jaw.mesh, bvh, line);
        ZtRayHit h;
        hits += bvh.Intersect(jaw.mesh, line, h) ? 1 : 0;
    }
    EXPECT_GT(hits, 300);  // the lines really meet the jaw
}

TEST(TriangleTree, LimitsAndTiesAreThoseOfTheBruteForce)
{
    // Two grids on top of each other: the same line meets both.
    ZtMesh mesh;
    MakeGrid(mesh, 4, 1.0, 0.0);
    ZtMesh upper;
    MakeGrid(upper, 4, 1.0, 2.0);
    std::vector<ZtPoint> pts = mesh.GetPositions();
    std::vector<ZtTriangle> faces = mesh.GetTriangles();
    const int off = int(pts.size());
    for (const ZtPoint& p : upper.GetPositions()) pts.push_back(p);
    for (const ZtTriangle& t : upper.GetTriangles()) faces.push_back({t[0] + off, t[1] + off, t[2] + off});
    ASSERT_TRUE(mesh.SetGeometry(pts, faces));
    const ZtTriangleTree bvh(mesh);
    // Through the shared diagonal of a cell: both triangles are hit, the lower id wins.
    const ZtLine down(ZtPoint(1.5, 1.5, 10), ZtVector(0, 0, -1));
    ZtRayHit hit;
    ASSERT_TRUE(bvh.Intersect(mesh, down, hit));
    EXPECT_NEAR(hit.t, 8.0, 1e-12);
    EXPECT_GE(hit.face, 32);
    ExpectSameAnswer(mesh, bvh, down);
    // A window of the line parameter picks the lower grid.
    ASSERT_TRUE(bvh.Intersect(mesh, down, hit, 9.0, 20.0));
    EXPECT_NEAR(hit.t, 10.0, 1e-12);
    EXPECT_LT(hit.face, 32);
    EXPECT_FALSE(bvh.Intersect(mesh, down, hit, 10.5, 20.0));
    // Negative parameters count: the line is infinite.
    ASSERT_TRUE(bvh.Intersect(mesh, ZtLine(ZtPoint(1.5, 1.2, -5), ZtVector(0, 0, -1)), hit));
    EXPECT_NEAR(hit.t, -7.0, 1e-12);
    // A line beside the grids, and one lying in a grid's plane, hit nothing.
    EXPECT_FALSE(bvh.Intersect(mesh, ZtLine(ZtPoint(9, 9, 0), ZtVector(0, 0, 1)), hit));
    EXPECT_FALSE(bvh.Intersect(mesh, ZtLine(ZtPoint(-1, 0.5, 1), ZtVector(1, 0, 0)), hit));
}

TEST(TriangleTree, RefitFollowsMovedVertices)
{
    jawgen::Options o;
    o.triangles = 4000;
    jawgen::Jaw jaw = jawgen::Generate(true, o);
    ZtTriangleTree bvh(jaw.mesh);
    jaw.mesh.TransformGeoPos(ZtMatrix::s_GetTranslationMatrix(ZtVector(0, 0, 25)));
    bvh.Refit(jaw.mesh);
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) ExpectSameAnswer(jaw.mesh, bvh, RandomLine(rng, jaw.mesh.GetBBox()));
}

// The kept tree follows the mesh's stamps: never handed out stale, refitted
// when only positions moved, built anew over a new face list, gone with its
// mesh.
TEST(MeshTreeCache, FollowsTheStampsAndTheMeshsDeath)
{
    ZtMeshTreeCache::ResetInstance();
    ZtMeshTreeCache& cache = ZtMeshTreeCache::GetInstance();
    auto mesh = std::make_unique<ZtMesh>();
    MakeGrid(*mesh, 3);
    const ZtLine down(ZtPoint(0.5, 0.2, 10), ZtVector(0, 0, -1));
    ZtRayHit hit;
    ASSERT_TRUE(cache.GetTree(*mesh).Intersect(*mesh, down, hit));
    cache.GetTree(*mesh);
    EXPECT_EQ(cache.BuildCount(), 1);
    EXPECT_TRUE(cache.IsCurrent(*mesh));

    // Positions: refitted, and the answer follows without anyone telling.
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        mesh->SetVertex(v, mesh->GetPos(v) + ZtVector(0, 0, 1.5));
    EXPECT_FALSE(cache.IsCurrent(*mesh));
    ASSERT_TRUE(cache.GetTree(*mesh).Intersect(*mesh, down, hit));
    EXPECT_NEAR(hit.point.z, 1.5, 1e-12);
    EXPECT_EQ(cache.BuildCount(), 1);
    EXPECT_EQ(cache.RefitCount(), 1);

    // Faces: built anew (a refit over another face list would be wrong).
    mesh->RemoveFace(0, false);
    const ZtTriangleTree& tree = cache.GetTree(*mesh);
    EXPECT_EQ(cache.BuildCount(), 2);
    EXPECT_EQ(tree.GetFaceCount(), mesh->GetFaceCount());
    ZtRayHit brute;
    EXPECT_EQ(tree.Intersect(*mesh, down, hit), ZtTriangleTree::IntersectBruteForce(*mesh, down, brute));
    EXPECT_EQ(hit.face, brute.face);

    // The mesh dies: its tree goes with it.
    const ZtMesh* gone = mesh.get();
    mesh.reset();
    EXPECT_FALSE(cache.HasTree(gone));
    EXPECT_EQ(cache.Size(), 0);
}

// ---- the picker ----------------------------------------------------------------

class PickerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetRenderState(800, 600);
        // Two grids seen from above (the view looks along -z): the upper jaw at
        // z = 5 over x, y in [0, 10], the lower one at z = 0 over [5, 15].
        upper = AddGridJaw(model, true, 10, 1.0, 5.0);
        lower = AddGridJaw(model, false, 10, 1.0, 0.0, 5.0, 5.0);
        ZtViewManager& vm = ZtViewManager::GetInstance();
        view = vm.GetActiveView();
        vm.FitView(view, ZtBBox(ZtPoint(0, 0, 0), ZtPoint(15, 15, 0)));
        picker.SetModel(&model);
    }
    QPoint Screen(const ZtPoint& p) const
    {
        const QPointF s = view->ModelToScreen(p);
        return QPoint(int(std::lround(s.x())), int(std::lround(s.y())));
    }
    ZtObject* Pick(const ZtPoint& at, std::vector<std::uint64_t> filter, QPoint nudge = QPoint())
    {
        return picker.DoSelect(Screen(at) + nudge, ZtSelectFilter(filter), view);
    }

    ZtModel model;
    ZtJaw* upper = nullptr;
    ZtJaw* lower = nullptr;
    ZtViewRegion* view = nullptr;
    ZtOpenGLSelect picker;
};

TEST_F(PickerTest, NearestAcceptedEntityIsPicked)
{
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {}), upper);         // both under it: the upper is nearer
    EXPECT_EQ(Pick(ZtPoint(12.3, 12.6, 0), {}), lower);       // only the lower
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {ZT_OBJ_JAW}), upper);
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {ZT_OBJ_TOOTH}), nullptr);
    EXPECT_EQ(Pick(ZtPoint(20, 20, 0), {}), nullptr);         // empty space
}

TEST_F(PickerTest, AFilterHoldingZeroPicksNothing)
{
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {ZT_OBJ_NONE}), nullptr);
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {ZT_OBJ_JAW, ZT_OBJ_NONE}), nullptr);
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {ZT_OBJ_VERTEX, ZT_OBJ_NONE}), nullptr);
    // A kind with a non-zero upper half matches nothing.
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {(std::uint64_t(1) << 32) | ZT_OBJ_JAW}), nullptr);
}

TEST_F(PickerTest, DeletedAndHiddenEntitiesAreNeverPicked)
{
    upper->SetDeleted(true);
    upper->SetVisible(true);
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {}), lower);
    EXPECT_EQ(Pick(ZtPoint(2.3, 2.6, 0), {}), nullptr);
    upper->SetDeleted(false);
    upper->SetVisible(false);
    EXPECT_EQ(Pick(ZtPoint(7.3, 7.6, 0), {}), lower);
    // Nor their vertices.
    EXPECT_EQ(Pick(ZtPoint(2, 2, 5), {ZT_OBJ_VERTEX}), nullptr);
}

struct VertexCase
{
    const char* name;
    int precision;   // pixels
    int offsetX;     // pixels from the vertex (2, 3) of the upper jaw
    bool picked;
};

class VertexPick : public PickerTest, public testing::WithParamInterface<VertexCase>
{
};

TEST_P(VertexPick, WithinTheHitPrecisionInPixels)
{
    ZtSystemOption::GetInstance().SetHitPrecision(GetParam().precision);
    // 1 mm is about 28 pixels at this scale, so one vertex lies in reach at a time.
    ZtObject* o = Pick(ZtPoint(2, 3, 5), {ZT_OBJ_VERTEX}, QPoint(GetParam().offsetX, 0));
    if (!GetParam().picked) {
        EXPECT_EQ(o, nullptr);
        return;
    }
    auto* v = dynamic_cast<ZtVertexObject*>(o);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetOwner(), upper);
    EXPECT_EQ(v->GetVertex().GetVtxId(), 3 * 11 + 2);
    EXPECT_EQ(v->GetObjectType(), ZT_OBJ_VERTEX);
}

INSTANTIATE_TEST_SUITE_P(Picker, VertexPick,
                         testing::Values(VertexCase{"OnIt", 5, 0, true}, VertexCase{"Inside", 5, 4, true},
                                         VertexCase{"Outside", 5, 7, false}, VertexCase{"WiderPrecision", 10, 7, true},
                                         VertexCase{"TooFar", 10, 14, false}),
                         [](const testing::TestParamInfo<VertexCase>& i) { return std::string(i.param.name); });

TEST_F(PickerTest, EdgesFacesAndTheEntityBehindThem)
{
    ZtSystemOption::GetInstance().SetHitPrecision(5);
    // On the middle of the edge between (2, 3) and (3, 3): far from both ends.
    auto* e = dynamic_cast<ZtEdgeObject*>(Pick(ZtPoint(2.5, 3, 5), {ZT_OBJ_EDGE}));
    ASSERT_NE(e, nullptr);
    const auto ab = e->GetEdge().Get2VtxId();
    EXPECT_EQ(std::min(ab[0], ab[1]), 3 * 11 + 2);
    EXPECT_EQ(std::max(ab[0], ab[1]), 3 * 11 + 3);
    // In the middle of a cell: no vertex or edge in reach, the face is taken.
    auto* f = dynamic_cast<ZtFaceObject*>(Pick(ZtPoint(2.25, 3.7, 5), {ZT_OBJ_VERTEX, ZT_OBJ_EDGE, ZT_OBJ_FACE}));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetOwner(), upper);
    // Vertices only of jaws, else the jaw: none in reach gives the jaw.
    EXPECT_EQ(Pick(ZtPoint(2.25, 3.7, 5), {ZT_OBJ_VERTEX, ZT_OBJ_JAW}), upper);
    // The same element object comes back, with its own selected state.
    ZtObject* v1 = Pick(ZtPoint(2, 3, 5), {ZT_OBJ_VERTEX});
    v1->SetSelected(true);
    EXPECT_EQ(Pick(ZtPoint(2, 3, 5), {ZT_OBJ_VERTEX}), v1);
    picker.ResetElementStates(upper);
    EXPECT_FALSE(v1->IsSelected());
    EXPECT_EQ(picker.ElementObjectCount(), 3);  // the edge, the face and the vertex
    picker.ForgetMesh(upper);
    EXPECT_EQ(picker.ElementObjectCount(), 0);
}

// The pick gives the same entity and face before the meshes' trees are
// ready (it never waits for one: every triangle is tested) and after.
TEST_F(PickerTest, PickAgreesWithTheBruteForceWithAndWithoutItsTrees)
{
    ZtMeshTreeCache::ResetInstance();
    ZtMeshTreeCache& cache = ZtMeshTreeCache::GetInstance();
    for (bool ready : {false, true}) {
        if (ready) {
            cache.WaitForBackgroundBuilds();
            for (const ZtMesh* m : {static_cast<const ZtMesh*>(upper), static_cast<const ZtMesh*>(lower)})
                ASSERT_NE(cache.ReadyTree(*m), nullptr);
        }
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> x(0, 799), y(0, 599);
        for (int i = 0; i < 300; ++i) {
            const ZtLine ray = view->CursorRay(QPointF(x(rng), y(rng)));
            const auto a = picker.PickSurface(ray);
            const auto b = picker.PickSurfaceBruteForce(ray);
            ASSERT_EQ(a.entity, b.entity) << (ready ? "with" : "without") << " trees";
            if (a.IsHit()) {
                EXPECT_EQ(a.hit.face, b.hit.face);
            }
        }
    }
    EXPECT_EQ(cache.BuildCount(), 0) << "no tree built while the pick waited";
    EXPECT_EQ(cache.BackgroundBuildCount(), 2) << "one build on a worker per mesh";
    ZtMeshTreeCache::ResetInstance();
}
