// The bite solver's operations: a jaw surface's placement after rigid moves,
// the automatic bite on a generated pair of jaws in occlusion moved away by
// known transforms, the principal-axes frame of a jaw, the contact map and
// its colour scale.
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "OpContract.h"
#include "ZtContactMap.h"
#include "ZtJawSurface.h"
#include "ZtLocalFrame.h"
#include "ZtPreciseBite.h"
#include "ZtTeethBite.h"

namespace {

constexpr double kDeg = M_PI / 180.0;

// A generated upper and lower jaw in occlusion, made once.
struct Pair
{
    jawgen::Jaw upper, lower;
    std::vector<ZtPoint> lowerTeeth;  // the lower crowns' vertices
};

const Pair& Occluded()
{
    static const Pair* pair = [] {
        auto* p = new Pair;
        jawgen::Options o;
        o.triangles = 20000;
        o.occlusion = true;
        p->upper = jawgen::Generate(true, o);
        p->lower = jawgen::Generate(false, o);
        std::vector<char> crown(size_t(p->lower.mesh.GetVertexCount()), 0);
        for (int f = 0; f < p->lower.mesh.GetFaceCount(); ++f)
            if (p->lower.labels[size_t(f)] != 0)
                for (int v : p->lower.mesh.GetFaceVtx(f)) crown[size_t(v)] = 1;
        for (int v = 0; v < p->lower.mesh.GetVertexCount(); ++v)
            if (crown[size_t(v)]) p->lowerTeeth.push_back(p->lower.mesh.GetPos(v));
        return p;
    }();
    return *pair;
}

ZtMatrix Move(const ZtVector& axis, double degrees, const ZtPoint& about, const ZtVector& shift)
{
    return ZtMatrix::s_GetTranslationMatrix(shift) * ZtMatrix::s_GetRotationMatrix(about, axis.Normalized(), degrees * kDeg);
}

double MeanError(const ZtMesh& mesh, const ZtMatrix& m)
{
    double sum = 0;
    for (const ZtPoint& p : mesh.GetPositions()) sum += (m * p).DistanceToPoint(p);
    return sum / mesh.GetVertexCount();
}

bool Near(const ZtMatrix& a, const ZtMatrix& b, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a[i][j] - b[i][j]) > tol) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------- surface and placement

TEST(JawSurface, FitRigidTransformRecoversATurnAndAShift)
{
    const ZtMatrix m = Move({1, 2, 3}, 33, {4, -1, 2}, {0.5, -7, 3});
    std::vector<ZtPoint> from{{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {1, 2, 9}, {-3, 4, 1}}, to;
    for (const ZtPoint& p : from) to.push_back(m * p);
    EXPECT_TRUE(Near(ZtFitRigidTransform(from, to), m, 1e-9));
    EXPECT_TRUE(ZtFitRigidTransform({from[0], from[1]}, {to[0], to[1]}).IsIdentity());
}

TEST(JawSurface, PlacementFollowsRigidMovesAndRefusesEdits)
{
    ZtMesh mesh = Occluded().upper.mesh;
    const ZtJawSurface surface(mesh);
    ZtMatrix place;
    ASSERT_TRUE(surface.PlacementOf(mesh, place));
    EXPECT_TRUE(place.IsIdentity());

    const ZtMatrix m = Move({0, 1, 1}, 7, {0, 0, 10}, {1, 2, -3});
    mesh.TransformGeoPos(m);
    ASSERT_TRUE(surface.PlacementOf(mesh, place));
    EXPECT_TRUE(Near(place, m, 1e-9));
    mesh.TransformGeoPos(m);
    ASSERT_TRUE(surface.PlacementOf(mesh, place));
    EXPECT_TRUE(Near(place, m * m, 1e-9));

    // One vertex pushed 0.01 mm: no longer a rigid move of the surface.
    ZtMesh edited = mesh;
    edited.SetVertex(mesh.GetVertexCount() / 3, mesh.GetPos(mesh.GetVertexCount() / 3) + ZtVector(0, 0, 0.01));
    EXPECT_FALSE(surface.PlacementOf(edited, place));
    EXPECT_FALSE(surface.PlacementOf(fixtures::Cube(), place));
}

TEST(JawSurface, SignedDistanceIsNegativeBehindAndBordersDecideNothing)
{
    // A 4 x 4 grid of unit cells at z = 0, facing +z.
    const ZtJawSurface surface(fixtures::Grid(4));
    ZtJawSurface::Hit hit;
    ASSERT_TRUE(surface.Nearest({2, 2, 0.3}, 1.0, hit));
    EXPECT_NEAR(hit.distance, 0.3, 1e-12);
    EXPECT_NEAR(hit.normal.z, 1.0, 1e-12);
    ASSERT_TRUE(surface.Nearest({1.5, 2.5, -0.2}, 1.0, hit));
    EXPECT_NEAR(hit.distance, -0.2, 1e-12);
    EXPECT_FALSE(surface.Nearest({2, 2, 1.5}, 1.0, hit)) << "beyond the bound";
    EXPECT_FALSE(surface.Nearest({-0.5, 2, -0.1}, 1.0, hit)) << "nearest on the border";
}

TEST(JawSurface, NearestTellsHowNearThePointCanBeWhateverItAnswers)
{
    // How near the surface a point is known to come no nearer than: its
    // distance when a nearest point was found, on the border or not, else
    // the bound of the query.
    const ZtJawSurface surface(fixtures::Grid(4));
    struct Row
    {
        ZtPoint p;
        double maxDist, reach;
        bool found;
    } rows[] = {
        {{2, 2, 0.3}, 1.0, 0.3, true},
        {{2, 2, -0.25}, 1.0, 0.25, true},
        {{2, 2, 1.5}, 1.0, 1.0, false},
        {{-0.5, 2, -0.1}, 1.0, std::hypot(0.5, 0.1), false},
        {{2, 2, 7}, std::numeric_limits<double>::infinity(), 7, true},
    };
    for (const Row& row : rows) {
        ZtJawSurface::Hit hit;
        double reach = -1;
        EXPECT_EQ(surface.Nearest(row.p, row.maxDist, hit, -1, &reach), row.found) << row.p.z;
        EXPECT_NEAR(reach, row.reach, 1e-12) << row.p.x << " " << row.p.z;
    }
}

TEST(JawSurface, TheCoarseCopyIsTheSurfaceSimplifiedAndMadeOnce)
{
    // A small surface is its own coarse copy.
    const ZtJawSurface grid(fixtures::Grid(4));
    EXPECT_EQ(&grid.Coarse(), &grid);
    // A jaw of more faces gets a copy of about kCoarseFaces faces that stays
    // on the jaw, made once; building the surface again makes it anew.
    const Pair& pair = Occluded();
    jawgen::Options o;
    o.triangles = 3 * ZtJawSurface::kCoarseFaces;
    const ZtMesh jaw = jawgen::Generate(true, o).mesh;
    ZtJawSurface surface(jaw);
    const ZtJawSurface& coarse = surface.Coarse();
    ASSERT_NE(&coarse, &surface);
    EXPECT_EQ(&surface.Coarse(), &coarse);
    EXPECT_LE(coarse.GetMesh().GetFaceCount(), ZtJawSurface::kCoarseFaces * 11 / 10);
    EXPECT_GE(coarse.GetMesh().GetFaceCount(), ZtJawSurface::kCoarseFaces * 8 / 10);
    double worst = 0;
    for (int v = 0; v < jaw.GetVertexCount(); v += 7) {
        ZtJawSurface::Hit hit;
        double reach = 0;
        coarse.Nearest(jaw.GetPos(v), 1.0, hit, -1, &reach);
        worst = std::max(worst, reach);
    }
    EXPECT_LT(worst, 0.1) << "the copy keeps to the jaw";
    surface.Build(pair.upper.mesh);
    EXPECT_EQ(&surface.Coarse(), &surface) << "a 20k jaw is its own copy";
}

// ---------------------------------------------------------------- automatic bite

TEST(PreciseBite, OccludedJawsMovedAwayComeBackToTheirPlace)
{
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    const ZtPoint centre = pair.lower.mesh.GetBBox().Center();
    // Turns of up to 5 degrees about the lower jaw's centre and shifts of up
    // to 3 mm, opening, closing into the upper jaw and sliding sideways (the
    // benchmark runs more of them on larger jaws).
    struct Case
    {
        ZtVector axis;
        double degrees;
        ZtVector shift;
    } cases[] = {
        {{0, 0, 1}, 0, {2.1, 0, -2.1}},  // a cusp across, opened
        {{1, -1, 0}, 3, {1.5, 1.5, 1.5}},  // tilted, closed into the upper jaw
    };
    ZtPreciseBiteOptions o;
    o.closing = ZtVector(0, 0, 1);
    for (const Case& c : cases) {
        const ZtMatrix away = Move(c.axis, c.degrees, centre, c.shift);
        std::vector<ZtPoint> points;
        for (const ZtPoint& p : pair.lowerTeeth) points.push_back(away * p);
        const ZtPreciseBiteResult r = ZtPreciseBite(upper, points, o);
        ASSERT_TRUE(r.IsOk()) << r.log;
        const double error = MeanError(pair.lower.mesh, r.correction * away);
        EXPECT_LE(error, 0.1) << c.degrees << " degrees, shift " << c.shift.x << " " << c.shift.y << " " << c.shift.z
                              << ": " << r.log;
        EXPECT_LE(r.maxPenetration, 0.02) << r.log;
        EXPECT_GT(r.contacts, 20) << r.log;
    }
}

TEST(PreciseBite, JawsLargerThanTheCoarseCopyComeBackToTheirPlaceToo)
{
    // Jaws of three times the coarse copy's faces: the search's wide stages
    // measure the copy, the rest the jaw itself.
    jawgen::Options o;
    o.triangles = 3 * ZtJawSurface::kCoarseFaces;
    o.occlusion = true;
    const jawgen::Jaw upperJaw = jawgen::Generate(true, o), lowerJaw = jawgen::Generate(false, o);
    std::vector<ZtPoint> teeth;
    std::vector<char> crown(size_t(lowerJaw.mesh.GetVertexCount()), 0);
    for (int f = 0; f < lowerJaw.mesh.GetFaceCount(); ++f)
        if (lowerJaw.labels[size_t(f)] != 0)
            for (int v : lowerJaw.mesh.GetFaceVtx(f)) crown[size_t(v)] = 1;
    const ZtJawSurface upper(upperJaw.mesh);
    ASSERT_NE(&upper.Coarse(), &upper);
    const ZtMatrix away = Move({0, 1, 0}, -4, lowerJaw.mesh.GetBBox().Center(), {0.8, 1.6, -1.9});
    for (int v = 0; v < lowerJaw.mesh.GetVertexCount(); ++v)
        if (crown[size_t(v)]) teeth.push_back(away * lowerJaw.mesh.GetPos(v));
    const ZtPreciseBiteResult r = ZtPreciseBite(upper, teeth, {});
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_LE(MeanError(lowerJaw.mesh, r.correction * away), 0.01) << r.log;
    EXPECT_LE(r.maxPenetration, 0.02) << r.log;
}

TEST(PreciseBite, TheUpperJawsPlacementAndTheClosingDirectionAreTheWorlds)
{
    // The same pair turned upside down and moved in the world: the upper
    // surface is placed there, the closing direction is the world's.
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    const ZtMatrix world = Move({1, 0, 0}, 180, {0, 0, 0}, {10, 20, 30});
    const ZtMatrix away = Move({0, 0, 1}, 5, pair.lower.mesh.GetBBox().Center(), {1, -1, -1});
    std::vector<ZtPoint> points;
    for (const ZtPoint& p : pair.lowerTeeth) points.push_back(world * (away * p));
    ZtPreciseBiteOptions o;
    o.upperPlace = world;
    o.closing = world * ZtVector(0, 0, 1);
    const ZtPreciseBiteResult r = ZtPreciseBite(upper, points, o);
    ASSERT_TRUE(r.IsOk()) << r.log;
    // Back in the generator's frame: world^-1 * C * world * away.
    EXPECT_LE(MeanError(pair.lower.mesh, world.Inverted() * r.correction * world * away), 0.1) << r.log;
}

TEST(PreciseBite, RefusesWhatItCannotWorkOn)
{
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    ZtPreciseBiteOptions o;
    EXPECT_EQ(ZtPreciseBite(upper, {}, o).status, ZtOpStatus::InvalidInput);
    EXPECT_EQ(ZtPreciseBite(ZtJawSurface(), pair.lowerTeeth, o).status, ZtOpStatus::InvalidInput);
    ZtPreciseBiteOptions still = o;
    still.closing = ZtVector();
    EXPECT_EQ(ZtPreciseBite(upper, pair.lowerTeeth, still).status, ZtOpStatus::InvalidInput);
    // Points whose nearest upper point is always on its border never touch it.
    const ZtJawSurface grid(fixtures::Grid(4));
    const ZtPreciseBiteResult r = ZtPreciseBite(grid, {{-5, 2, -1}, {-6, 2, -1}, {-5, 3, -1}}, o);
    EXPECT_EQ(r.status, ZtOpStatus::Failed) << r.log;
    EXPECT_TRUE(r.correction.IsIdentity());
}

// Points deeper inside the upper surface than any jaw is high would have to
// be drawn back further than the bite ever moves a jaw: refused, not a
// bite "closed" by hundreds of millimetres. A few millimetres inside, the
// points are drawn back out and closed onto it.
TEST(PreciseBite, PointsFarInsideTheUpperJawAreRefused)
{
    const struct
    {
        double size;  // of the cube standing for the upper jaw, mm
        bool ok;
    } rows[] = {{400.0, false}, {10.0, true}};
    for (const auto& row : rows) {
        ZtMesh cube = fixtures::Cube();
        for (int v = 0; v < cube.GetVertexCount(); ++v) cube.SetVertex(v, cube.GetPos(v) * row.size);
        cube.CalculateFaceNormal();
        const ZtJawSurface upper(cube);
        std::vector<ZtPoint> lower;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) lower.emplace_back(row.size * (0.3 + 0.1 * i), row.size * (0.3 + 0.1 * j), row.size / 2);
        ZtPreciseBiteOptions o;
        o.closing = ZtVector(0, 0, 1);
        const ZtPreciseBiteResult r = ZtPreciseBite(upper, lower, o);
        EXPECT_EQ(r.IsOk(), row.ok) << row.size << ": " << r.log;
        if (!row.ok) {
            EXPECT_TRUE(r.correction.IsIdentity());
            continue;
        }
        for (const ZtPoint& p : lower) EXPECT_LE((r.correction * p).z, 0.05) << "drawn back out of the cube";
        EXPECT_LE(r.maxPenetration, 0.05);
    }
}

// The bite asks whether to stop at every step of every fit (on several
// threads at once), and a cancelled one moves nothing.
TEST(PreciseBite, AsksToStopAtEveryStepAndStopsThere)
{
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    std::vector<ZtPoint> apart;
    const ZtMatrix away = Move(ZtVector(0, 0, 1), 2.0, ZtPoint(), ZtVector(0.5, 0, -1.5));
    for (const ZtPoint& p : pair.lowerTeeth) apart.push_back(away * p);
    const contract::StopProbe p = contract::ProbeStops([&](const ZtCancelCheck& cancelled) {
        ZtPreciseBiteOptions o;
        o.cancelled = cancelled;
        const ZtPreciseBiteResult r = ZtPreciseBite(upper, apart, o);
        if (!r.IsOk()) EXPECT_TRUE(r.correction.IsIdentity()) << r.log;
        return r.IsOk();
    });
    EXPECT_TRUE(p.completed);
    EXPECT_GE(p.asked, 20) << "asked at the steps of the fits, not once";
    EXPECT_TRUE(p.stopped);
    EXPECT_LT(p.askedInAll, p.asked) << "it stopped well before its end";
}

// ---------------------------------------------------------------- local frame

TEST(LocalFrame, GeneratedJawsGetRootwardZAndFrontwardX)
{
    // The generator: x to the patient's left, y backwards, z up; upper roots
    // up, lower roots down.
    for (bool upperJaw : {true, false}) {
        const ZtMesh& mesh = upperJaw ? Occluded().upper.mesh : Occluded().lower.mesh;
        const ZtLocalFrameResult r = ZtComputeLocalFrame(mesh);
        ASSERT_TRUE(r.IsOk()) << r.log;
        const ZtFrame& f = r.frame;
        EXPECT_TRUE(f.IsValid());
        EXPECT_GT((upperJaw ? 1 : -1) * f.DirZ().z, 0.95) << (upperJaw ? "upper" : "lower");
        EXPECT_LT(f.DirX().y, -0.95) << "X to the front";
        EXPECT_GT((upperJaw ? 1 : -1) * f.DirY().x, 0.95) << "Y to the patient's left (upper) or right (lower)";
        EXPECT_LT(f.GetOrigin().DistanceToPoint(mesh.GetBaryCentre()), 1e-9);
    }
}

TEST(LocalFrame, MovesWithTheJawAndRefusesFlatInput)
{
    ZtMesh mesh = Occluded().lower.mesh;
    const ZtFrame before = ZtComputeLocalFrame(mesh).frame;
    const ZtMatrix m = Move({1, 2, 0}, 40, {3, 3, 3}, {5, 0, -2});
    mesh.TransformGeoPos(m);
    const ZtLocalFrameResult r = ZtComputeLocalFrame(mesh);
    ASSERT_TRUE(r.IsOk());
    ZtFrame expected = before;
    expected.Transform(m);
    EXPECT_LT(r.frame.GetOrigin().DistanceToPoint(expected.GetOrigin()), 1e-6);
    EXPECT_GT(r.frame.DirX() % expected.DirX(), 1 - 1e-9);
    EXPECT_GT(r.frame.DirZ() % expected.DirZ(), 1 - 1e-9);

    EXPECT_EQ(ZtComputeLocalFrame(fixtures::Grid(4)).status, ZtOpStatus::InvalidInput) << "a flat grid";
    EXPECT_EQ(ZtComputeLocalFrame(ZtMesh()).status, ZtOpStatus::InvalidInput);
}

TEST(LocalFrame, SetLocalFrameMakesEveryJawsFrameValid)
{
    ZtJaw jaw;
    jaw.CopyGeometry(Occluded().upper.mesh);
    ASSERT_FALSE(jaw.GetFrame().IsValid());
    ZtTeethBite::SetLocalFrame(&jaw);
    EXPECT_TRUE(jaw.GetFrame().IsValid());
    EXPECT_GT(jaw.GetFrame().DirZ().z, 0.95);
    // A flat jaw has no principal frame: the world axes at its centre.
    ZtJaw flat;
    flat.CopyGeometry(fixtures::Grid(4));
    ZtTeethBite::SetLocalFrame(&flat);
    EXPECT_TRUE(flat.GetFrame().IsValid());
    EXPECT_LT(flat.GetFrame().GetOrigin().DistanceToPoint({2, 2, 0}), 1e-12);
}

// ---------------------------------------------------------------- contact map

TEST(ContactMap, ColourScaleRunsRedYellowGreenCyanBlue)
{
    struct Case
    {
        double d;
        ZtColor c;
    } cases[] = {
        {-0.5, {255, 0, 0}}, {-0.2, {255, 0, 0}},   {-0.1, {255, 255, 0}}, {0, {0, 255, 0}},
        {0.1, {0, 255, 255}}, {0.2, {0, 0, 255}},   {0.9, {0, 0, 255}},    {-0.15, {255, 128, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ZtContactColor(c.d, 0.2), c.c) << c.d;
}

TEST(ContactMap, FacesWithinTheReachOfTheOtherJawAreTheRegion)
{
    // Two parallel 6 x 4 grids, the lower one facing up, the upper one facing
    // down 0.15 above it; from x = 4 on the upper one dips 0.1 into the lower.
    const ZtMesh lowerMesh = fixtures::GridOn(fixtures::Range(7), fixtures::Range(5));
    ZtMesh upperMesh = lowerMesh;
    for (int v = 0; v < upperMesh.GetVertexCount(); ++v) {
        ZtPoint p = upperMesh.GetPos(v);
        p.z = p.x <= 2 ? 0.15 : (p.x >= 4 ? -0.1 : 0.15 - 0.125 * (p.x - 2));
        upperMesh.SetVertex(v, p);
    }
    std::vector<ZtTriangle> flipped;
    for (ZtTriangle t : upperMesh.GetTriangles()) flipped.push_back({t[0], t[2], t[1]});
    upperMesh.SetGeometry(upperMesh.GetPositions(), flipped);
    const ZtJawSurface upper(upperMesh), lower(lowerMesh);
    const ZtContactMapResult r = ZtContactMap(upper, ZtMatrix(), lower, ZtMatrix());
    ASSERT_TRUE(r.IsOk()) << r.log;
    // Lower vertices under the dip are inside the upper jaw (the red side),
    // under the flat part 0.15 away (between cyan and blue).
    EXPECT_FALSE(r.sides[1].faces.empty());
    int checked = 0;
    for (const auto& [v, d] : r.sides[1].distances) {
        const ZtPoint& p = lowerMesh.GetPos(v);
        if (p.y > 0 && p.y < 4 && (p.x == 1 || p.x == 5)) {
            EXPECT_NEAR(d, p.x == 5 ? -0.1 : 0.15, 1e-9) << v;
            ++checked;
        }
        EXPECT_EQ(r.sides[1].colors.at(v), ZtContactColor(d, 0.2));
    }
    EXPECT_EQ(checked, 6);
    EXPECT_GT(r.area, 0);
    EXPECT_NEAR(r.area, r.sides[0].area + r.sides[1].area, 1e-12);
    // Moved 1 mm apart: nothing within reach.
    const ZtContactMapResult apart =
        ZtContactMap(upper, ZtMatrix::s_GetTranslationMatrix({0, 0, 1}), lower, ZtMatrix());
    EXPECT_TRUE(apart.sides[0].faces.empty());
    EXPECT_TRUE(apart.sides[1].faces.empty());
    EXPECT_EQ(apart.area, 0);
    EXPECT_EQ(ZtContactMap(upper, ZtMatrix(), ZtJawSurface(), ZtMatrix()).status, ZtOpStatus::InvalidInput);
}

TEST(ContactMap, CalCollisionFollowsMovedJawsWithoutRebuilding)
{
    const Pair& pair = Occluded();
    ZtJaw upper, lower;
    upper.CopyGeometry(pair.upper.mesh);
    lower.CopyGeometry(pair.lower.mesh);
    lower.SetUp(false);
    ZtBiteCache cache;
    cache.Precompute(&upper, &lower);
    ASSERT_EQ(cache.GetBuildCount(), 2);
    std::map<int, ZtColor> uc, lc;
    std::map<int, int> uf, lf;
    ASSERT_TRUE(ZtTeethBite::CalCollision(&upper, &lower, uc, uf, lc, lf, &cache));
    EXPECT_FALSE(uf.empty());
    EXPECT_FALSE(lf.empty());
    // Both jaws moved together: the same map, no new surfaces.
    const ZtMatrix m = Move({0, 0, 1}, 20, {0, 0, 0}, {3, 4, 5});
    upper.Transform(m);
    lower.Transform(m);
    std::map<int, ZtColor> uc2, lc2;
    std::map<int, int> uf2, lf2;
    ASSERT_TRUE(ZtTeethBite::CalCollision(&upper, &lower, uc2, uf2, lc2, lf2, &cache));
    EXPECT_EQ(cache.GetBuildCount(), 2);
    // The same faces but for a few at the edge of the reach.
    auto differ = [](const std::map<int, int>& a, const std::map<int, int>& b) {
        int n = 0;
        for (const auto& [f, g] : a) n += !b.count(f);
        for (const auto& [f, g] : b) n += !a.count(f);
        return n;
    };
    EXPECT_LE(differ(uf2, uf), int(uf.size()) / 50);
    EXPECT_LE(differ(lf2, lf), int(lf.size()) / 50);
    // The lower jaw opened by 5 mm: no contact.
    lower.Transform(ZtMatrix::s_GetTranslationMatrix(m * ZtVector(0, 0, -5)));
    std::map<int, ZtColor> uc3, lc3;
    std::map<int, int> uf3, lf3;
    ASSERT_TRUE(ZtTeethBite::CalCollision(&upper, &lower, uc3, uf3, lc3, lf3, &cache));
    EXPECT_TRUE(uf3.empty());
    EXPECT_TRUE(lf3.empty());
    EXPECT_FALSE(ZtTeethBite::CalCollision(&upper, nullptr, uc3, uf3, lc3, lf3, &cache));
}

