// The bite solver's operations: a jaw surface's placement after rigid moves,
// the automatic bite on a generated pair of jaws in occlusion moved away by
// known transforms, the principal-axes frame of a jaw, the contact map and
// its colour scale.
#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "OpContract.h"
#include "ToothFixtures.h"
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

// The crowns of a generated lower jaw as the bite page hands them to the
// solver: their vertices, each with a third of its faces' area and the side
// of the arch of its crown (0 the patient's right, quadrant 4; 1 the left).
struct Crowns
{
    std::vector<ZtPoint> points;
    std::vector<double> areas;
    std::vector<signed char> sides;
};

Crowns CrownsOf(const jawgen::Jaw& jaw, const ZtMatrix& move = ZtMatrix())
{
    Crowns c;
    std::vector<int> index(size_t(jaw.mesh.GetVertexCount()), -1);
    std::vector<double> area(size_t(jaw.mesh.GetVertexCount()), 0.0);
    std::vector<signed char> side(size_t(jaw.mesh.GetVertexCount()), -1);
    for (int f = 0; f < jaw.mesh.GetFaceCount(); ++f) {
        const int fdi = jaw.labels[size_t(f)];
        if (fdi == 0) continue;
        const ZtTriangle& t = jaw.mesh.GetFaceVtx(f);
        const ZtPoint &a = jaw.mesh.GetPos(t[0]), &b = jaw.mesh.GetPos(t[1]), &d = jaw.mesh.GetPos(t[2]);
        for (int v : t) {
            area[size_t(v)] += ((b - a) * (d - a)).Magnitude() / 6.0;
            side[size_t(v)] = fdi / 10 == 4 ? 0 : 1;
        }
    }
    for (int v = 0; v < jaw.mesh.GetVertexCount(); ++v)
        if (side[size_t(v)] >= 0) {
            c.points.push_back(move * jaw.mesh.GetPos(v));
            c.areas.push_back(area[size_t(v)]);
            c.sides.push_back(side[size_t(v)]);
        }
    return c;
}

ZtPreciseBiteResult BiteCrowns(const ZtJawSurface& upper, const Crowns& crowns, ZtPreciseBiteOptions o = {})
{
    o.pointAreas = crowns.areas;
    o.pointSides = crowns.sides;
    return ZtPreciseBite(upper, crowns.points, o);
}

// The occluded pair as the case's jaws.
void MakeJaws(ZtJaw& upper, ZtJaw& lower)
{
    upper.CopyGeometry(Occluded().upper.mesh);
    lower.CopyGeometry(Occluded().lower.mesh);
    lower.SetUp(false);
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

// The rule a bite must meet is in shares of the teeth's surface: the same
// pair generated at 16,000 and 80,000 triangles bites alike and shows the
// same share of its teeth in contact.
TEST(PreciseBite, TheSameJawsAtAnotherResolutionAreJudgedAlike)
{
    double shares[2] = {0, 0};
    const int sizes[2] = {16000, 80000};
    for (int k = 0; k < 2; ++k) {
        jawgen::Options o;
        o.triangles = sizes[k];
        o.seed = 5;
        o.occlusion = true;
        const jawgen::Jaw upperJaw = jawgen::Generate(true, o), lowerJaw = jawgen::Generate(false, o);
        const ZtJawSurface upper(upperJaw.mesh);
        const ZtMatrix away = Move({1, 1, 0}, 3, lowerJaw.mesh.GetBBox().Center(), {-1.0, 1.5, -1.5});
        const ZtPreciseBiteResult r = BiteCrowns(upper, CrownsOf(lowerJaw, away));
        ASSERT_TRUE(r.IsOk()) << sizes[k] << ": " << r.log;
        EXPECT_LE(MeanError(lowerJaw.mesh, r.correction * away), 0.1) << sizes[k] << ": " << r.log;
        EXPECT_GE(r.contactShare, ZtPreciseBiteOptions().minContactShare) << r.log;
        shares[k] = r.contactShare;
    }
    // Alike well within the margin by which a right bite clears the rule.
    EXPECT_LT(std::max(shares[0] / shares[1], shares[1] / shares[0]), 1.5) << shares[0] << " against " << shares[1];
}

// No bite is better than a wrong one: where the teeth meet the upper jaw over
// too little of their surface, or of one side's, the bite is refused and the
// jaw stays where it was; the result tells what the best fit showed.
TEST(PreciseBite, RefusesWhereTheTeethMeetOverTooLittle)
{
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    const ZtMatrix away = Move({0, 0, 1}, 2, pair.lower.mesh.GetBBox().Center(), {0.5, -0.5, -1.0});
    const Crowns crowns = CrownsOf(pair.lower, away);
    // A flat plate under the arch, as wide as the lower teeth: it can only
    // rest on the cusps' tips.
    Crowns plate;
    const ZtBBox box = pair.lower.mesh.GetBBox();
    for (double x = box.GetMin().x; x <= box.GetMax().x; x += 0.5)
        for (double y = box.GetMin().y; y <= box.GetMax().y; y += 0.5) {
            plate.points.emplace_back(x, y, box.GetMax().z - 3.0);
            plate.areas.push_back(0.25);
            plate.sides.push_back(x < box.Center().x ? 0 : 1);
        }
    struct Row
    {
        const char* name;
        const Crowns* teeth;
        double minContactShare, minSideShare, minSpread;
        bool holds;
    } rows[] = {
        {"the lower crowns", &crowns, 0.012, 0.006, 15.0, true},
        {"a flat plate", &plate, 0.012, 0.006, 15.0, false},
        {"more contact on each side than the crowns have", &crowns, 0.012, 0.2, 15.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZtPreciseBiteOptions o;
        o.minContactShare = row.minContactShare;
        o.minSideShare = row.minSideShare;
        o.minSpread = row.minSpread;
        o.searchRings = 1;
        const ZtPreciseBiteResult r = BiteCrowns(upper, *row.teeth, o);
        EXPECT_EQ(r.IsOk(), row.holds) << r.log;
        if (row.holds) {
            EXPECT_LE(MeanError(pair.lower.mesh, r.correction * away), 0.1) << r.log;
            EXPECT_GE(std::min(r.sideShare[0], r.sideShare[1]), row.minSideShare) << r.log;
            EXPECT_GE(r.spread, row.minSpread) << r.log;
            continue;
        }
        EXPECT_EQ(r.status, ZtOpStatus::Failed);
        EXPECT_TRUE(r.refused) << r.log;
        EXPECT_TRUE(r.correction.IsIdentity());
        EXPECT_GT(r.fits, 0);
        // The figures are those of the best fit, which fell short.
        EXPECT_TRUE(r.contactShare < row.minContactShare || std::min(r.sideShare[0], r.sideShare[1]) < row.minSideShare ||
                    r.spread < row.minSpread)
            << r.log;
    }
}

// Teeth deeper in the upper jaw than any jaw is high would have to be drawn
// back further than a bite ever moves a jaw: refused, not a bite "closed"
// across a hundred millimetres. A few millimetres in, they come back to
// their place.
TEST(PreciseBite, TeethFarInsideTheUpperJawAreRefused)
{
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    ZtPreciseBiteOptions o;
    o.closing = ZtVector(0, 0, 1);
    for (const double into : {100.0, 1.5}) {
        std::vector<ZtPoint> points;
        for (const ZtPoint& p : pair.lowerTeeth) points.push_back(p + ZtVector(0, 0, into));
        const ZtPreciseBiteResult r = ZtPreciseBite(upper, points, o);
        if (into > 80) {
            EXPECT_FALSE(r.IsOk()) << into << " mm in: " << r.log;
            EXPECT_TRUE(r.correction.IsIdentity());
        } else {
            ASSERT_TRUE(r.IsOk()) << into << " mm in: " << r.log;
            EXPECT_LE(MeanError(pair.lower.mesh, r.correction * ZtMatrix::s_GetTranslationMatrix(ZtVector(0, 0, into))), 0.1);
        }
    }
}

// The bite asks whether to stop inside its fits (every round of a closing,
// every step of a settling, on several threads at once), and a cancelled one
// moves nothing.
TEST(PreciseBite, AsksToStopInsideItsFitsAndStopsThere)
{
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    std::vector<ZtPoint> apart;
    for (const ZtPoint& p : pair.lowerTeeth) apart.push_back(p + ZtVector(1.0, 0, -1.5));
    const contract::StopProbe p = contract::ProbeStops([&](const ZtCancelCheck& cancelled) {
        ZtPreciseBiteOptions o;
        o.closing = ZtVector(0, 0, 1);
        o.cancelled = cancelled;
        const ZtPreciseBiteResult r = ZtPreciseBite(upper, apart, o);
        if (!r.IsOk()) EXPECT_TRUE(r.correction.IsIdentity()) << r.log;
        return r.IsOk();
    });
    EXPECT_TRUE(p.completed);
    EXPECT_GE(p.asked, 50) << "asked inside the fits, not only between the steps";
    EXPECT_TRUE(p.stopped);
    EXPECT_LT(p.askedInAll, p.asked) << "it stopped well before its end";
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

// ---------------------------------------------------------------- distance field

TEST(DistanceField, AnswersAsTheSurfaceWithinTheBand)
{
    // A 20 x 20 grid of unit cells at z = 0, facing +z: the field is exact
    // over a plane, has no answer where the nearest point is on the border
    // and none beyond its band.
    const ZtJawSurface surface(fixtures::Grid(20));
    const ZtDistanceField& field = surface.Field();
    ASSERT_FALSE(field.IsEmpty());
    const double band = ZtDistanceField::kBand, diagonal = field.Cell() * std::sqrt(3.0);
    struct Row
    {
        ZtPoint p;
        bool found;
        double distance;  // when found
        double reachAtLeast;
    } rows[] = {
        {{10.3, 9.7, 0.3}, true, 0.3, 0},
        {{5.2, 14.9, -1.2}, true, -1.2, 0},
        {{10, 10, band + 1}, false, 0, band - diagonal},
        {{10, 10, 30}, false, 0, band},
        {{-0.8, 10, -0.1}, false, 0, 0},
    };
    for (const Row& row : rows) {
        ZtJawSurface::Hit hit;
        double reach = -1;
        ASSERT_EQ(field.Nearest(row.p, 10.0, hit, &reach), row.found) << row.p.x << " " << row.p.z;
        EXPECT_GE(reach, row.reachAtLeast) << row.p.z;
        if (!row.found) continue;
        EXPECT_NEAR(hit.distance, row.distance, 1e-6);
        EXPECT_NEAR(hit.normal.z, 1.0, 1e-6);
        EXPECT_LT(hit.point.DistanceToPoint({row.p.x, row.p.y, 0}), 1e-6);
    }
    // Not found beyond the distance asked for.
    ZtJawSurface::Hit hit;
    EXPECT_FALSE(field.Nearest({10, 10, 0.8}, 0.5, hit));
}

TEST(DistanceField, KeepsToAJawsSurface)
{
    // Points near a generated jaw: the field's distance is the surface's to
    // within the error its cells allow, but where the cells straddle a place
    // at which the nearest surface jumps (behind a thin crown, at a border),
    // and never of the other sign in front of the surface.
    const ZtJawSurface surface(Occluded().upper.mesh);
    const ZtDistanceField& field = surface.Field();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> offset(-2.5, 2.5);
    const ZtMesh& mesh = surface.GetMesh();
    std::vector<double> errors;
    for (int k = 0; k < 2000; ++k) {
        const ZtPoint p = mesh.GetPos(int(rng() % unsigned(mesh.GetVertexCount()))) +
                          ZtVector(offset(rng), offset(rng), offset(rng));
        ZtJawSurface::Hit exact, sampled;
        if (!surface.Nearest(p, 3.0, exact) || !field.Nearest(p, 3.0, sampled)) continue;
        if (exact.distance > 0.3) EXPECT_GT(sampled.distance, 0) << exact.distance;
        errors.push_back(std::fabs(exact.distance - sampled.distance));
    }
    ASSERT_GT(errors.size(), 500u);
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.02) << "the median";
    EXPECT_LT(errors[errors.size() * 99 / 100], 0.15) << "all but one in a hundred";
}

// A budget of sampled points: a surface whose grid would sample more is
// sampled at a cell doubled until it fits, a generated jaw as a sliver a
// kilometre long (whose box is thin across it: the grid's blocks are whole
// along every axis); where the field answers, it is the surface's distance to
// within that cell (where a cell straddles the border it has no answer).
TEST(DistanceField, SampledCoarserWithinABudgetOfPoints)
{
    ZtMesh sliver;
    sliver.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 0.5, 1e6}, {1, 0.5, 1e6}}, {{0, 1, 2}, {1, 3, 2}});
    struct Row
    {
        const char* name;
        ZtMesh mesh;
        double budget;
    } rows[] = {
        {"jaw, 20,000 points", Occluded().upper.mesh, 2e4},
        {"jaw, 4,096 points", Occluded().upper.mesh, 4096},
        {"sliver, 4,096 points", sliver, 4096},
        {"sliver, the page's budget", sliver, ZtDistanceField::kMostPoints},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZtJawSurface surface(row.mesh);
        const double fineCell = surface.Field().Cell();
        surface.SetFieldMostPoints(row.budget);
        const ZtDistanceField& coarse = surface.Field();
        const double cell = coarse.Cell();
        EXPECT_GE(cell, fineCell);
        ASSERT_FALSE(coarse.IsEmpty());
        EXPECT_LE(double(coarse.SampleCount()), row.budget);
        const ZtMesh& mesh = surface.GetMesh();
        std::mt19937 rng(5);
        int found = 0;
        for (int k = 0; k < 300; ++k) {
            const ZtPoint p = mesh.GetPos(int(rng() % unsigned(mesh.GetVertexCount()))) + ZtVector(0, 0, 1.0);
            ZtJawSurface::Hit exact, sampled;
            if (!surface.Nearest(p, 3.0, exact) || !coarse.Nearest(p, 3.0, sampled)) continue;
            ++found;
            EXPECT_LT(std::fabs(exact.distance - sampled.distance), cell) << exact.distance;
        }
        if (row.mesh.GetFaceCount() > 2) EXPECT_GT(found, 0) << "some points a millimetre off the jaw are answered";
    }
}

// ---------------------------------------------------------------- the cache in the background

TEST(BiteCache, MakesTheSurfacesInTheBackgroundFromTheJawsAsTheyWere)
{
    ZtJaw upper, lower;
    MakeJaws(upper, lower);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ZtBiteCache::SetBackgroundHookForTest([released] { released.wait(); });
    ZtBiteCache cache;
    cache.PrecomputeInBackground(&upper, &lower);
    ZtBiteCache::SetBackgroundHookForTest({});
    EXPECT_FALSE(cache.IsReady());
    // A wait that is cancelled returns while the work goes on.
    EXPECT_FALSE(cache.Wait([] { return true; }));
    // The jaw moved while the surfaces are made: they are the jaw as it was
    // when the page opened, placed where it is now.
    const ZtMatrix m = Move({0, 0, 1}, 10, {0, 0, 0}, {2, 0, 1});
    upper.Transform(m);
    release.set_value();
    EXPECT_TRUE(cache.Wait());
    EXPECT_TRUE(cache.IsReady());
    EXPECT_EQ(cache.GetBuildCount(), 2);
    ZtMatrix place;
    cache.Surface(upper, place);
    EXPECT_TRUE(Near(place, m, 1e-9));
    EXPECT_EQ(cache.GetBuildCount(), 2) << "nothing made again";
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
    ZtJaw upper, lower;
    MakeJaws(upper, lower);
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


// Hopeless input is refused before any search, by name, whichever search
// decides: two identical jaws (the lower jaw the upper one's scan, its
// teeth the upper's), jaws a metre apart, and teeth that are a sliver.
TEST(PreciseBite, IdenticalJawsJawsAMetreApartAndSliversAreRefusedByName)
{
    const jawgen::Jaw& upperGen = Occluded().upper;
    ZtJaw upper, lower, twin;
    MakeJaws(upper, lower);
    twin.CopyGeometry(upperGen.mesh);
    twin.SetUp(false);
    auto ownTooth = fixtures::LabelledTooth(Occluded().lower, 36);
    ownTooth->SetParent(&lower);
    auto twinTooth = fixtures::LabelledTooth(upperGen, 26);
    twinTooth->SetParent(&twin);
    // A strip 20 mm long and a tenth of a millimetre wide.
    ZtTooth sliver;
    fixtures::MakeGrid(sliver, 2, 0.1);
    {
        std::vector<ZtPoint> pos = sliver.GetPositions();
        for (ZtPoint& p : pos) p.x *= 200;
        std::vector<ZtTriangle> faces = sliver.GetTriangles();
        sliver.SetGeometry(std::move(pos), std::move(faces));
    }
    sliver.SetFDI(36);
    sliver.SetParent(&lower);
    struct Row
    {
        const char* what;
        ZtTooth* tooth;
        ZtMatrix lowerPose;
        ZtBiteRefusal reason;
    };
    const Row rows[] = {
        {"identical jaws", twinTooth.get(), ZtMatrix(), ZtBiteRefusal::SameSurface},
        {"identical jaws, the lower one moved", twinTooth.get(), Move({1, 0, 0}, 180, {0, 0, 0}, {0, 0, -20}),
         ZtBiteRefusal::SameSurface},
        {"a metre apart", ownTooth.get(), ZtMatrix::s_GetTranslationMatrix({0, 0, -1000}), ZtBiteRefusal::TooFarApart},
        {"a sliver", &sliver, ZtMatrix(), ZtBiteRefusal::Sliver},
    };
    for (bool intercuspation : {false, true}) {
        ZtTeethBite::SetIntercuspation(intercuspation);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (intercuspation ? ", intercuspation" : ""));
            ZtMatrix correction;
            ZtPreciseBiteResult r;
            EXPECT_FALSE(ZtTeethBite::PreciseBite(&upper, {row.tooth}, ZtMatrix(), row.lowerPose, correction, 1,
                                                  nullptr, &r));
            EXPECT_TRUE(r.refused) << r.log;
            EXPECT_EQ(r.reason, row.reason) << r.log;
            EXPECT_TRUE(correction.IsIdentity());
        }
    }
    ZtTeethBite::SetIntercuspation(false);
}

// A lower jaw one tooth off its place along the arch (a premolar's width
// forwards or backwards, and a little open) is never accepted there: the
// bite comes back to its true place or is refused.
TEST(PreciseBite, AJawOneToothOffIsNotAcceptedThere)
{
    ZtJaw upper, lower;
    MakeJaws(upper, lower);
    std::vector<std::unique_ptr<ZtTooth>> teeth;
    std::vector<ZtTooth*> lowerTeeth;
    for (const jawgen::ToothInfo& info : Occluded().lower.teeth) {
        teeth.push_back(fixtures::LabelledTooth(Occluded().lower, info.fdi));
        teeth.back()->SetParent(&lower);
        lowerTeeth.push_back(teeth.back().get());
    }
    ZtTeethBite::SetLocalFrame(&upper);
    for (double along : {-7.5, 7.5}) {
        SCOPED_TRACE(std::to_string(along) + " mm");
        const ZtMatrix away = ZtMatrix::s_GetTranslationMatrix({0, along, -0.5});
        ZtMatrix correction;
        ZtPreciseBiteResult r;
        const bool ok = ZtTeethBite::PreciseBite(&upper, lowerTeeth, ZtMatrix(), away, correction, 1, nullptr, &r);
        if (ok) {
            EXPECT_LE(MeanError(Occluded().lower.mesh, correction * away), 0.1) << "accepted off its place: " << r.log;
        } else {
            EXPECT_TRUE(r.refused) << r.log;
            EXPECT_TRUE(correction.IsIdentity());
        }
    }
}
