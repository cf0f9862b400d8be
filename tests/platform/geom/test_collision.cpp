// The collision measurement: its triangle steps, the search tree, two closed
// crowns pushed into each other and pulled apart against brute force, cut
// teeth of a generated jaw, and the collision service over a whole case.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "JawCase.h"
#include "ZtCollisionDetectMgr.h"
#include "ZtTriangleTree.h"
#include "ZtMeshCollision.h"
#include "ZtModel.h"
#include "ZtOBBTreeMgr.h"
#include "internal/ZtTriangleQueries.h"

namespace {

// A closed crown-like blob: an ellipsoid with radii (rx, ry, rz) whose radius
// rises and falls in cusps, centred at c; `rings` x 2 * `rings` quads.
ZtMesh Crown(const ZtPoint& c, double rx, double ry, double rz, int rings, double phase = 0)
{
    // The crown is a latitude-longitude sphere: a top pole, rings - 1 rings of seg = 2 * rings
    // vertices each, and a bottom pole. For rings 16 that is 2 + 15 * 32 = 482 vertices and 2 * 32
    // * 15 = 960 faces. Those counts satisfy V - E + F = 2 with E = 1440, so the mesh is closed.
    std::vector<ZtPoint> pos;
    std::vector<ZtTriangle> faces;
    const int seg = 2 * rings;
    pos.emplace_back(c.x, c.y, c.z + rz);  // top pole
    for (int i = 1; i < rings; ++i) {
        const double th = M_PI * i / rings;
        for (int j = 0; j < seg; ++j) {
            const double ph = 2 * M_PI * j / seg;
            // The bump scales the radius by between 0.94 and 1.06 to form cusps; a different phase
            // moves them, so two crowns are not mirror-alike.
            const double bump = 1 + 0.06 * std::sin(3 * th + phase) * std::cos(2 * ph + phase);
            pos.emplace_back(c.x + rx * bump * std::sin(th) * std::cos(ph), c.y + ry * bump * std::sin(th) * std::sin(ph),
                             c.z + rz * bump * std::cos(th));
        }
    }
    pos.emplace_back(c.x, c.y, c.z - rz);  // bottom pole
    const int bottom = int(pos.size()) - 1;
    // This maps ring i (from 1) and column j to a vertex index. j % seg closes the seam: with seg
    // 32, at(1, 32) is at(1, 0) = 1.
    auto at = [&](int i, int j) { return 1 + (i - 1) * seg + (j % seg); };
    // The fans at both poles and the quad strips keep one winding, with normals facing outward.
    // Winding relies on that to give about 1 inside and 0 outside.
    for (int j = 0; j < seg; ++j) faces.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i < rings - 1; ++i)
        for (int j = 0; j < seg; ++j) {
            faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    for (int j = 0; j < seg; ++j) faces.push_back({at(rings - 1, j), bottom, at(rings - 1, j + 1)});
    ZtMesh m;
    m.SetGeometry(std::move(pos), std::move(faces));
    return m;
}

// Winding number of a closed mesh around p (solid angles over 4 pi).
double Winding(const ZtMesh& m, const ZtPoint& p)
{
    // Each triangle adds its signed solid angle seen from p as 2 * atan2(num, den), where num is
    // the triple product of the corner vectors. The sum over 4 pi is about 1 for a point inside a
    // closed outward mesh and about 0 outside; callers split the two at 0.5.
    double sum = 0;
    for (const ZtTriangle& t : m.GetTriangles()) {
        const ZtVector a = m.GetPos(t[0]) - p, b = m.GetPos(t[1]) - p, c = m.GetPos(t[2]) - p;
        const double la = a.Magnitude(), lb = b.Magnitude(), lc = c.Magnitude();
        const double num = a % (b * c);
        const double den = la * lb * lc + (a % b) * lc + (b % c) * la + (c % a) * lb;
        sum += 2 * std::atan2(num, den);
    }
    return sum / (4 * M_PI);
}

double BruteDistance(const ZtMesh& m, const ZtPoint& p)
{
    // This checks every triangle, so it is the reference the tree and signed distance are compared
    // with. An empty mesh gives infinity.
    double best = std::numeric_limits<double>::infinity();
    zttri::Feature f;
    for (const ZtTriangle& t : m.GetTriangles())
        best = std::min(best, p.DistanceToPoint(zttri::ClosestPointOnTriangle(p, m.GetPos(t[0]), m.GetPos(t[1]),
                                                                              m.GetPos(t[2]), f)));
    return best;
}

// This holds the brute-force result in the same form as the measurement: kind, value, and the
// sorted contact face ids of each mesh.
struct Brute
{
    ZtContactKind kind = ZtContactKind::None;
    double value = 0;
    std::vector<int> faces[2];
};

// Every vertex of each closed mesh tested against the other, every pair of
// triangles tested for crossing and distance.
Brute BruteForce(const ZtMesh& a, const ZtMesh& b)
{
    Brute r;
    const ZtMesh* m[2] = {&a, &b};
    double deepest = 0;
    std::vector<std::vector<char>> crossing(2);
    crossing[0].assign(size_t(a.GetFaceCount()), 0);
    crossing[1].assign(size_t(b.GetFaceCount()), 0);
    double gap2 = std::numeric_limits<double>::infinity();
    ZtPoint ta[3], tb[3], p, q;
    // Every pair of triangles is tested. Crossing faces are marked and set gap2 to 0, after which
    // pair distances are skipped because the gap can no longer shrink.
    for (int fa = 0; fa < a.GetFaceCount(); ++fa) {
        for (int k = 0; k < 3; ++k) ta[k] = a.GetPos(a.GetFaceVtx(fa)[size_t(k)]);
        for (int fb = 0; fb < b.GetFaceCount(); ++fb) {
            for (int k = 0; k < 3; ++k) tb[k] = b.GetPos(b.GetFaceVtx(fb)[size_t(k)]);
            if (zttri::TrianglesIntersect(ta, tb)) {
                crossing[0][size_t(fa)] = crossing[1][size_t(fb)] = 1;
                gap2 = 0;
            } else if (gap2 > 0) {
                gap2 = std::min(gap2, zttri::TriangleTriangleDistance2(ta, tb, p, q));
            }
        }
    }
    for (int s = 0; s < 2; ++s) {
        const ZtMesh& self = *m[s];
        const ZtMesh& other = *m[1 - s];
        std::vector<char> face(size_t(self.GetFaceCount()), 0);
        for (int f = 0; f < self.GetFaceCount(); ++f) face[size_t(f)] = crossing[size_t(s)][size_t(f)];
        // A vertex counts as deep only if it lies inside the other mesh by more than kTouchDepth.
        // It then marks every face around it and can raise deepest.
        for (int v = 0; v < self.GetVertexCount(); ++v) {
            if (Winding(other, self.GetPos(v)) < 0.5) continue;
            const double d = BruteDistance(other, self.GetPos(v));
            if (d <= kTouchDepth) continue;
            deepest = std::max(deepest, d);
            for (int f : self.GetVertexFaceIds(v)) face[size_t(f)] = 1;
        }
        for (int f = 0; f < self.GetFaceCount(); ++f)
            if (face[size_t(f)]) r.faces[s].push_back(f);
    }
    // Crossings alone, or penetration no deeper than kTouchDepth, give a Gap. Its value is the
    // smallest pair distance (0 when triangles cross), and its face lists are emptied.
    if (deepest > kTouchDepth) {
        r.kind = ZtContactKind::Collision;
        r.value = deepest;
    } else {
        r.kind = ZtContactKind::Gap;
        r.value = std::sqrt(gap2);
        r.faces[0].clear();
        r.faces[1].clear();
    }
    return r;
}

// Each mesh gets its own tree. B is always left at identity, and only A is placed, by placeA.
ZtMeshPairResult Measure(const ZtMesh& a, const ZtMesh& b, const ZtMatrix& placeA = ZtMatrix(),
                         const ZtMeshPairOptions& options = {})
{
    const ZtTriangleTree ta(a), tb(b);
    return ZtMeasureMeshPair(a, ta, placeA, b, tb, ZtMatrix(), options);
}

ZtMatrix Shift(double x, double y = 0, double z = 0) { return ZtMatrix::s_GetTranslationMatrix(ZtVector(x, y, z)); }

}  // namespace

// ---------------------------------------------------------------- triangle steps

TEST(TriangleQueries, ClosestPointOnTriangleIsTheNearestOfDenseSamples)
{
    // About 7,400 barycentric samples per random triangle (n = 120) bound the true nearest
    // distance. The exact point must be no farther than the best sample, and less than 0.05
    // nearer, which allows for the spacing between samples.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-2, 2);
    for (int round = 0; round < 200; ++round) {
        const ZtPoint a(u(rng), u(rng), u(rng)), b(u(rng), u(rng), u(rng)), c(u(rng), u(rng), u(rng));
        const ZtPoint p(u(rng) * 2, u(rng) * 2, u(rng) * 2);
        zttri::Feature f;
        const ZtPoint q = zttri::ClosestPointOnTriangle(p, a, b, c, f);
        double sampled = std::numeric_limits<double>::infinity();
        const int n = 120;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; i + j <= n; ++j) {
                const ZtPoint s = a + (b - a) * (double(i) / n) + (c - a) * (double(j) / n);
                sampled = std::min(sampled, p.DistanceToPoint(s));
            }
        EXPECT_LE(p.DistanceToPoint(q), sampled + 1e-12) << round;
        EXPECT_GT(p.DistanceToPoint(q), sampled - 0.05) << round;
    }
}

// The triangle lies in z = 0 with corners (0,0), (2,0) and (0,2). For example, (2,2,0) lies past
// the long side x + y = 2 and projects to (1,1) inside edge 1-2. (-1,1,-2) projects to (0,1) on
// edge 2-0, and (0.5,0.5,1) projects inside the face.
TEST(TriangleQueries, FeatureOfTheClosestPoint)
{
    const ZtPoint a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    struct Case
    {
        ZtPoint p;
        zttri::Feature feature;
    } cases[] = {
        {{0.5, 0.5, 1}, zttri::FEATURE_FACE},   {{-1, -1, 0}, zttri::FEATURE_VERTEX_0},
        {{3, -1, 0}, zttri::FEATURE_VERTEX_1},  {{-1, 3, 1}, zttri::FEATURE_VERTEX_2},
        {{1, -1, 0}, zttri::FEATURE_EDGE_01},   {{2, 2, 0}, zttri::FEATURE_EDGE_12},
        {{-1, 1, -2}, zttri::FEATURE_EDGE_20},
    };
    for (const Case& k : cases) {
        zttri::Feature f;
        zttri::ClosestPointOnTriangle(k.p, a, b, c, f);
        EXPECT_EQ(f, k.feature) << k.p.x << " " << k.p.y << " " << k.p.z;
    }
}

// Each case is checked in both argument orders. Coplanar overlapping triangles are expected not to
// count as crossing. In the edge case u lies in the plane x = 1 and cuts t along the segment from
// (1,0) to (1,1), so it crosses.
TEST(TriangleQueries, TrianglesIntersectTable)
{
    const ZtPoint t[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    struct Case
    {
        const char* name;
        ZtPoint u[3];
        bool crosses;
    } cases[] = {
        {"pierces the middle", {{0.5, 0.5, -1}, {0.5, 0.5, 1}, {1.5, 0.2, 1}}, true},
        {"above", {{0.5, 0.5, 0.1}, {0.5, 0.5, 1}, {1.5, 0.2, 1}}, false},
        {"beside", {{3, 3, -1}, {3, 3, 1}, {4, 3, 1}}, false},
        {"in the same plane", {{0.2, 0.2, 0}, {1, 0.2, 0}, {0.2, 1, 0}}, false},
        {"through an edge only", {{1, -1, -1}, {1, 1, 1}, {1, 1, -1}}, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(zttri::TrianglesIntersect(t, k.u), k.crosses) << k.name;
        EXPECT_EQ(zttri::TrianglesIntersect(k.u, t), k.crosses) << k.name << " (swapped)";
    }
}

TEST(TriangleQueries, TriangleDistanceOfParallelTriangles)
{
    const ZtPoint t[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const ZtPoint u[3] = {{0, 0, 0.7}, {2, 0, 0.7}, {0, 2, 0.7}};
    const ZtPoint v[3] = {{3, 3, 0}, {4, 3, 0}, {3, 4, 0}};  // corner (1, 1) to edge: sqrt(2) * 2 ... nearest (3, 3) to (1, 1)
    ZtPoint p, q;
    EXPECT_NEAR(std::sqrt(zttri::TriangleTriangleDistance2(t, u, p, q)), 0.7, 1e-12);
    // The nearest point of t to v is (1,1) on its long side, and v's nearest corner is (3,3), so
    // the distance is sqrt(4 + 4) = sqrt(8).
    EXPECT_NEAR(std::sqrt(zttri::TriangleTriangleDistance2(t, v, p, q)), std::sqrt(8.0), 1e-12);
}

// ---------------------------------------------------------------- tree

TEST(CollisionTree, NearestPointEqualsBruteForce)
{
    // Both give the same nearest distance for 300 random points in a cube around the crown. Moving
    // the top pole to z = 6 then makes IsBuiltFor reject the tree.
    const ZtMesh m = Crown({0, 0, 0}, 4, 3, 5, 18);
    const ZtTriangleTree tree(m);
    EXPECT_TRUE(tree.IsBuiltFor(m));
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-8, 8);
    for (int i = 0; i < 300; ++i) {
        const ZtPoint p(u(rng), u(rng), u(rng));
        ZtTriangleTree::Nearest hit;
        ASSERT_TRUE(tree.FindNearest(m, p, hit));
        EXPECT_NEAR(std::sqrt(hit.dist2), BruteDistance(m, p), 1e-12);
    }
    ZtMesh moved = m;
    moved.SetVertex(0, ZtPoint(0, 0, 6));
    EXPECT_FALSE(tree.IsBuiltFor(moved));
}

TEST(CollisionTree, SignedDistanceIsNegativeInsideAClosedCrown)
{
    const ZtMesh m = Crown({0, 0, 0}, 4, 3, 5, 18);
    const ZtTriangleTree tree(m);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-6, 6);
    for (int i = 0; i < 200; ++i) {
        const ZtPoint p(u(rng), u(rng), u(rng));
        // The magnitude must equal the brute distance, and the sign is negative exactly where the
        // winding test says the point is inside.
        const double sd = ZtSignedDistance(m, tree, p);
        EXPECT_NEAR(std::fabs(sd), BruteDistance(m, p), 1e-12);
        EXPECT_EQ(sd < 0, Winding(m, p) > 0.5) << p.x << " " << p.y << " " << p.z;
    }
}

// ---------------------------------------------------------------- two crowns

// Crown B sits beside crown A along x; A is pushed into B (negative gap) or
// pulled away from it (positive). The measurement equals brute force: kind,
// value, and the contact faces of both crowns.
class TwoCrowns : public ::testing::TestWithParam<double>
{
};

// A starts at x = -7.56 - gap, so gap 0.5 puts it at -8.06 and gap -1.0 at -6.56. B differs from A
// in ry and cusp phase, so the contact is not symmetric.
TEST_P(TwoCrowns, MeasurementEqualsBruteForce)
{
    const double gap = GetParam();
    const ZtMesh b = Crown({0, 0, 0}, 4, 3.5, 5, 16, 0.4);
    // Their nearest sides (cusps lowered) meet near x = -3.8 at gap 0.
    ZtMesh a = Crown({-7.56 - gap, 0.3, 0.2}, 4, 3, 5, 16);
    const ZtMeshPairResult r = Measure(a, b);
    const Brute brute = BruteForce(a, b);
    ASSERT_EQ(r.kind, brute.kind);
    EXPECT_NEAR(r.value, brute.value, 1e-9);
    EXPECT_EQ(r.faces[0], brute.faces[0]);
    EXPECT_EQ(r.faces[1], brute.faces[1]);
    if (gap <= -0.3) {
        EXPECT_EQ(r.kind, ZtContactKind::Collision);
    }
    if (gap >= 1.5) {
        EXPECT_EQ(r.kind, ZtContactKind::Gap);
    }
    // For a collision, faceDepths runs parallel to faces, and its largest entry must equal the
    // reported depth. The depths are floats, so the tolerance is 1e-6.
    if (r.kind == ZtContactKind::Collision) {
        // The deepest contact face holds the penetration depth.
        float deepest = 0;
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(r.faceDepths[s].size(), r.faces[s].size());
            for (float d : r.faceDepths[s]) deepest = std::max(deepest, d);
        }
        EXPECT_NEAR(deepest, r.value, 1e-6);
    }
    // Placing A by a transform measures the same as moving its vertices.
    const ZtMatrix turn = ZtMatrix::s_GetRotationMatrix(ZtPoint(-3, 0, 0), ZtVector(0.2, 1, 0.3), 0.05);
    ZtMesh turned = a;
    turned.TransformGeoPos(turn);
    const ZtMeshPairResult placed = Measure(a, b, turn);
    const ZtMeshPairResult direct = Measure(turned, b);
    ASSERT_EQ(placed.kind, direct.kind);
    EXPECT_NEAR(placed.value, direct.value, 1e-9);
    EXPECT_EQ(placed.faces[0], direct.faces[0]);
    EXPECT_EQ(placed.faces[1], direct.faces[1]);
}

// Each value becomes part of the test name by sign and hundredths of its magnitude, so -1.0 is
// Into100 and 0.5 is Apart50.
INSTANTIATE_TEST_SUITE_P(Collision, TwoCrowns, ::testing::Values(-1.0, -0.3, -0.05, 0.05, 0.5, 1.5),
                         [](const ::testing::TestParamInfo<double>& i) {
                             const double g = i.param;
                             return std::string(g < 0 ? "Into" : "Apart") + std::to_string(int(std::fabs(g) * 100));
                         });

// A at x = -9 with rx 4 ends about 1 short of B's side at about -4. A reach of 0.5 therefore finds
// nothing, and 2.0 finds the gap. Without gap measuring the apart pair gives None, while
// Shift(2.0) brings A about 1 into B, which is a collision.
TEST(TwoCrownsReach, GapBeyondReachOrUnaskedGivesNoResult)
{
    const ZtMesh b = Crown({0, 0, 0}, 4, 3.5, 5, 12);
    const ZtMesh a = Crown({-9.0, 0, 0}, 4, 3, 5, 12);
    ZtMeshPairOptions reach;
    reach.gapReach = 0.5;
    EXPECT_EQ(Measure(a, b, ZtMatrix(), reach).kind, ZtContactKind::None);
    reach.gapReach = 2.0;
    EXPECT_EQ(Measure(a, b, ZtMatrix(), reach).kind, ZtContactKind::Gap);
    ZtMeshPairOptions collisionsOnly;
    collisionsOnly.measureGap = false;
    EXPECT_EQ(Measure(a, b, ZtMatrix(), collisionsOnly).kind, ZtContactKind::None);
    EXPECT_EQ(Measure(a, b, Shift(2.0), collisionsOnly).kind, ZtContactKind::Collision);
}

// ---------------------------------------------------------------- service on a generated case

namespace {

class CollisionService : public ::testing::Test
{
protected:
    // Both singletons are reset before the case is built, and again in TearDown, so no cached
    // trees or pair results outlive a test. The generated case has no references and no gum.
    void SetUp() override
    {
        ZtOBBTreeMgr::ResetInstance();
        ZtCollisionDetectMgr::ResetInstance();
        jawgen::CaseOptions o;
        o.jaw.triangles = 20000;
        o.withReferences = false;
        o.withGum = false;
        jawgen::BuildCase(model, o);
        mgr().SetModel(&model);
    }
    void TearDown() override
    {
        ZtCollisionDetectMgr::ResetInstance();
        ZtOBBTreeMgr::ResetInstance();
    }
    // Moves a tooth by d millimetres towards its neighbour.
    void MoveTowards(ZtTooth* t, const ZtTooth* to, double d)
    {
        ZtVector u = to->GetBBox().Center() - t->GetBBox().Center();
        u.Normalize();
        t->Transform(ZtMatrix::s_GetTranslationMatrix(u * d));
    }
    const ZtGapInfo* Find(const std::vector<ZtGapInfo*>& out, const ZtMesh* a, const ZtMesh* b)
    {
        // Pairs match in either mesh order; the result is null when the pair is absent.
        for (const ZtGapInfo* g : out)
            if ((g->GetMesh(0) == a && g->GetMesh(1) == b) || (g->GetMesh(0) == b && g->GetMesh(1) == a)) return g;
        return nullptr;
    }

    ZtModel model;
    ZtCollisionDetectMgr& mgr() { return ZtCollisionDetectMgr::GetInstance(); }
};

}  // namespace

// The pair goes from touching (gap under 0.05), to 0.4 pushed in (depth between 0.1 and 0.8), to
// 0.7 back out, about 0.3 apart. Mesh 0 of the result is the first tooth passed.
TEST_F(CollisionService, CutNeighboursTouchAndCollideWhenPushedTogether)
{
    ZtTooth* t11 = model.GetTooth(11);
    ZtTooth* t12 = model.GetTooth(12);
    ASSERT_TRUE(t11 && t12);
    std::shared_ptr<ZtGapInfo> info;
    ASSERT_TRUE(mgr().GetCollisionOrGap(t12, ZtMatrix(), t11, ZtMatrix(), info));
    EXPECT_TRUE(info->IsGap());
    EXPECT_LT(info->GetValue(), 0.05);  // cut from one jaw, the crowns meet

    MoveTowards(t12, t11, 0.4);
    ASSERT_TRUE(mgr().GetCollisionOrGap(t12, ZtMatrix(), t11, ZtMatrix(), info));
    EXPECT_TRUE(info->IsCollision());
    EXPECT_GT(info->GetValue(), 0.1);
    EXPECT_LT(info->GetValue(), 0.8);
    EXPECT_FALSE(info->GetFaces(0).empty());
    EXPECT_FALSE(info->GetFaces(1).empty());
    EXPECT_EQ(info->GetMesh(0), static_cast<ZtMesh*>(t12));

    MoveTowards(t12, t11, -0.7);
    ASSERT_TRUE(mgr().GetCollisionOrGap(t12, ZtMatrix(), t11, ZtMatrix(), info));
    EXPECT_TRUE(info->IsGap());
    EXPECT_GT(info->GetValue(), 0.1);
    EXPECT_LT(info->GetValue(), 0.31);
    EXPECT_TRUE(info->GetFaces(0).empty());
}

TEST_F(CollisionService, StepResultListsEveryNeighbourPairInArchOrder)
{
    std::vector<ZtGapInfo*> out;
    mgr().GetStepResult(0, true, false, out);
    // There are 28 teeth, 14 per jaw, so 13 neighbour pairs per jaw give 26.
    ASSERT_EQ(out.size(), 26u);  // 13 pairs in each jaw
    EXPECT_EQ(mgr().GetLastMeasuredPairs(), 26);
    // Upper jaw first, mesh 0 earlier in the arch.
    EXPECT_EQ(out.front()->GetMesh(0), static_cast<ZtMesh*>(model.GetTooth(17)));
    EXPECT_EQ(out.front()->GetMesh(1), static_cast<ZtMesh*>(model.GetTooth(16)));
    EXPECT_NE(Find(out, model.GetTooth(11), model.GetTooth(21)), nullptr);
    EXPECT_NE(Find(out, model.GetTooth(41), model.GetTooth(31)), nullptr);
    for (const ZtGapInfo* g : out) EXPECT_TRUE(g->IsGap());
    out.clear();
    // Only step 0 exists here, so asking for step 1 gives nothing.
    mgr().GetStepResult(1, true, true, out);
    EXPECT_TRUE(out.empty());  // only the present step
}

TEST_F(CollisionService, OnlyTheMovedToothsPairsAreMeasuredAgain)
{
    std::vector<ZtGapInfo*> out;
    mgr().GetStepResult(0, true, true, out);
    const int builds = ZtOBBTreeMgr::GetInstance().GetBuildCount();
    const int pairs = mgr().GetLastMeasuredPairs();

    // A second call with nothing changed must measure no pairs and reuse every pair from the
    // first.
    mgr().GetStepResult(0, true, true, out);
    EXPECT_EQ(mgr().GetLastMeasuredPairs(), 0);
    EXPECT_EQ(mgr().GetLastReusedPairs(), pairs);

    ZtTooth* t11 = model.GetTooth(11);
    // Moving 11 makes only its two neighbour pairs stale, and only its own tree is rebuilt, which
    // adds one to the build count.
    MoveTowards(t11, model.GetTooth(21), 0.3);
    mgr().GetStepResult(0, true, false, out);
    EXPECT_EQ(mgr().GetLastMeasuredPairs(), 2);  // 12-11 and 11-21
    EXPECT_EQ(ZtOBBTreeMgr::GetInstance().GetBuildCount(), builds + 1);
    const ZtGapInfo* g = Find(out, model.GetTooth(11), model.GetTooth(21));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->IsCollision());
}

TEST_F(CollisionService, DeletedAndExtractedTeethHaveNoPairs)
{
    ZtTooth* t11 = model.GetTooth(11);
    std::vector<ZtGapInfo*> out;
    // A deleted tooth drops its two pairs, leaving 24. Its neighbours 12 and 21 are not paired
    // until 12 is moved 7 mm towards 21.
    t11->SetDeleted(true);
    mgr().GetStepResult(0, true, false, out);
    // 12-11 and 11-21 are gone; 12 and 21 are neighbours now, but a tooth's
    // width apart, beyond the reach of a gap.
    EXPECT_EQ(out.size(), 24u);
    for (const ZtGapInfo* g : out)
        EXPECT_TRUE(g->GetMesh(0) != static_cast<ZtMesh*>(t11) && g->GetMesh(1) != static_cast<ZtMesh*>(t11));
    EXPECT_EQ(Find(out, model.GetTooth(12), model.GetTooth(21)), nullptr);
    MoveTowards(model.GetTooth(12), model.GetTooth(21), 7.0);
    mgr().GetStepResult(0, true, false, out);
    EXPECT_NE(Find(out, model.GetTooth(12), model.GetTooth(21)), nullptr);
    MoveTowards(model.GetTooth(12), model.GetTooth(21), -7.0);

    t11->SetDeleted(false);
    // Extraction through the manager removes the pairs as deletion does; cancelling it brings all
    // 26 back.
    mgr().ExtractTooth(t11);
    mgr().GetStepResult(0, true, false, out);
    EXPECT_EQ(out.size(), 24u);
    mgr().CancelExtractedTooth(t11);
    mgr().GetStepResult(0, true, false, out);
    EXPECT_EQ(out.size(), 26u);
}

TEST_F(CollisionService, OpposingPairsGiveOnlyCollisions)
{
    std::vector<ZtGapInfo*> out;
    // With these flags every reported pair must be a collision. Shifting the upper teeth 9 mm down
    // adds collisions, and in each one mesh 0 is an upper tooth.
    mgr().GetStepResult(0, false, true, out);
    for (const ZtGapInfo* g : out) EXPECT_TRUE(g->IsCollision());
    const size_t before = out.size();
    // The upper teeth pressed into the lower ones (the molars stood 8 mm apart).
    for (ZtTooth* t : model.GetTeeth())
        if (t->IsUp()) t->Transform(Shift(0, 0, -9.0));
    mgr().GetStepResult(0, false, true, out);
    EXPECT_GT(out.size(), before);
    for (const ZtGapInfo* g : out) {
        EXPECT_TRUE(g->IsCollision());
        EXPECT_TRUE(static_cast<ZtTooth*>(dynamic_cast<ZtMeshEntity*>(g->GetMesh(0)))->IsUp());
    }
}

TEST_F(CollisionService, TreeManagerBuildsOnlyForChangedGeometry)
{
    ZtOBBTreeMgr& trees = ZtOBBTreeMgr::GetInstance();
    // The list is cleared and refilled with all teeth. After one vertex of tooth 36 moves, the
    // refill builds only that tooth's tree again, taking the count from 28 to 29, so Clear keeps
    // the trees built for geometry that has not changed.
    auto listAll = [&] {
        trees.Clear();
        for (ZtTooth* t : model.GetTeeth()) trees.AddItem(t);
    };
    listAll();
    EXPECT_EQ(trees.GetBuildCount(), 28);
    EXPECT_EQ(trees.GetItemCount(), 28);
    model.GetTooth(36)->SetVertex(0, model.GetTooth(36)->GetPos(0) + ZtVector(0, 0, 0.01));
    listAll();
    EXPECT_EQ(trees.GetBuildCount(), 29);
}
