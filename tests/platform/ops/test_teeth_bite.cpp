// The bite solver's operations: a jaw surface's placement after rigid moves,
// the automatic bite on a generated pair of jaws in occlusion moved away by
// known transforms, the principal-axes frame of a jaw, the contact map and
// its colour scale.
#include <algorithm>
#include <filesystem>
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
#include "RealScan.h"
#include "ZtIntercuspBite.h"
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

// A pair of jaws with their teeth cut from their labels, as the bite page
// hands them to the solver.
struct TeethPair
{
    ZtJaw upper, lower;
    std::vector<std::unique_ptr<ZtTooth>> own;
    std::vector<ZtTooth*> upperTeeth, lowerTeeth;

    void Make(const jawgen::Jaw& upperGen, const jawgen::Jaw& lowerGen)
    {
        upper.CopyGeometry(upperGen.mesh);
        upper.SetUp(true);
        lower.CopyGeometry(lowerGen.mesh);
        lower.SetUp(false);
        for (const jawgen::Jaw* gen : {&upperGen, &lowerGen})
            for (const jawgen::ToothInfo& info : gen->teeth) {
                own.push_back(fixtures::LabelledTooth(*gen, info.fdi));
                if (own.back()->GetVertexCount() == 0) continue;
                own.back()->SetParent(gen == &upperGen ? &upper : &lower);
                (gen == &upperGen ? upperTeeth : lowerTeeth).push_back(own.back().get());
            }
    }
    // The bite from the lower jaw posed by `away` (a later bite: the jaws as
    // they stand), or from the page's standard pose (first).
    ZtPreciseBiteResult Bite(const ZtMatrix& away, bool first = false, const ZtCancelCheck& cancelled = {})
    {
        ZtMatrix correction, upperPose, lowerPose = away;
        if (first) {
            // The page's first pose: each jaw's frame onto the world, the
            // lower one turned over below the upper.
            upperPose = upper.GetFrame().GetTransformToNewFrame(ZtFrame());
            lowerPose = lower.GetFrame().GetTransformToNewFrame(ZtFrame());
            for (int i = 1; i <= 2; ++i)
                for (int j = 0; j < 4; ++j) lowerPose[i][j] = -lowerPose[i][j];
            lowerPose[2][3] -= 20.0;
        }
        ZtPreciseBiteResult r;
        const bool ok = ZtTeethBite::PreciseBite(&upper, lowerTeeth, upperPose, lowerPose, correction, first ? 0 : 1,
                                                 nullptr, &r, cancelled, upperTeeth);
        EXPECT_EQ(ok, r.IsOk());
        // Seen from the upper jaw: the identity when right.
        const ZtMatrix back = upperPose.Inverted();
        r.correction = back * r.correction * lowerPose;
        r.alternativeCorrection = back * r.alternativeCorrection * lowerPose;
        r.arrangement = back * r.arrangement * lowerPose;
        return r;
    }
};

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

// A bite that is there is kept: the jaws in their generated occlusion stay
// where they are, nothing is searched, and the answer is called certain. A
// start that is open, passes into the upper jaw or touches on one side only
// is no bite there: the search's best place is applied, never called certain.
TEST(AutomaticBite, KeepsABiteThatIsThereAndCallsOnlyThatCertain)
{
    // At the size of a scan: coarser generated crowns cut into each other
    // by more than a scan's tolerance where they meet.
    jawgen::Options size;
    size.triangles = 200000;
    size.occlusion = true;
    const jawgen::Jaw upperGen = jawgen::Generate(true, size), lowerGen = jawgen::Generate(false, size);
    TeethPair pair;
    pair.Make(upperGen, lowerGen);
    const ZtPoint centre = lowerGen.mesh.GetBBox().Center();
    struct Row
    {
        const char* start;
        ZtMatrix away;
        bool certain;
    } rows[] = {
        {"in its bite", ZtMatrix(), true},
        {"opened 0.5 mm", Move({0, 0, 1}, 0, centre, {0, 0, -0.5}), false},
        {"0.4 mm into the upper jaw", Move({0, 0, 1}, 0, centre, {0, 0, 0.4}), false},
        {"one side lowered (turned 2 degrees about the arch's front)", Move({1, 0, 0}, 2, centre, {0, 0, 0}), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        const ZtPreciseBiteResult r = pair.Bite(row.away);
        ASSERT_TRUE(r.IsOk()) << r.log;
        EXPECT_EQ(r.certain, row.certain) << r.log;
        if (row.certain) {
            EXPECT_LE(MeanError(lowerGen.mesh, r.correction), 0.1) << r.log;
            EXPECT_EQ(r.fits, 0) << "nothing searched";
            EXPECT_GT(std::min(r.sideArea[0], r.sideArea[1]), 0.0) << r.log;
        } else {
            EXPECT_GT(r.fits, 0) << "searched";
            EXPECT_LE(MeanError(lowerGen.mesh, r.correction), 0.3) << r.log;
        }
    }
    // Only the test: the same answers, nothing searched either way.
    for (const Row& row : {rows[0], rows[1]}) {
        ZtMatrix correction;
        ZtPreciseBiteResult r;
        EXPECT_EQ(ZtTeethBite::KeepBite(&pair.upper, pair.lowerTeeth, ZtMatrix(), row.away, correction, nullptr, &r, {},
                                        pair.upperTeeth),
                  row.certain)
            << row.start << ": " << r.log;
        EXPECT_EQ(r.fits, 0);
        EXPECT_FALSE(r.refused);
    }
}

// Generated pairs of other seeds at their truth are kept too, at the size of
// a scan (those whose crowns pass into each other the deepest there).
TEST(AutomaticBite, GeneratedPairsAtTheirTruthAreKept)
{
    for (const std::uint64_t seed : {17u, 30u}) {
        jawgen::Options o;
        o.triangles = 200000;
        o.seed = seed;
        o.occlusion = true;
        const jawgen::Jaw upperGen = jawgen::Generate(true, o), lowerGen = jawgen::Generate(false, o);
        TeethPair pair;
        pair.Make(upperGen, lowerGen);
        const ZtPreciseBiteResult r = pair.Bite(ZtMatrix());
        EXPECT_TRUE(r.certain) << "seed " << seed << ": " << r.log;
        EXPECT_LE(MeanError(lowerGen.mesh, r.correction), 0.1) << "seed " << seed << ": " << r.log;
    }
}

// A real pair in its recorded bite (the development set's arch_004, faced)
// stays exactly where it is and is called certain; 1 mm apart it is not.
TEST(AutomaticBite, ARealPairInItsRecordedBiteStaysPut)
{
    jawgen::Jaw upperGen, lowerGen;
    if (!fixtures::ReadRealPair("arch_004", upperGen, lowerGen)) GTEST_SKIP() << "the real pairs are not here";
    TeethPair pair;
    pair.Make(upperGen, lowerGen);
    const ZtPreciseBiteResult kept = pair.Bite(ZtMatrix());
    EXPECT_TRUE(kept.certain) << kept.log;
    EXPECT_LE(MeanError(lowerGen.mesh, kept.correction), 0.1) << kept.log;
    ZtMatrix correction;
    ZtPreciseBiteResult apart;
    EXPECT_FALSE(ZtTeethBite::KeepBite(&pair.upper, pair.lowerTeeth, ZtMatrix(),
                                       ZtMatrix::s_GetTranslationMatrix(ZtVector(0, 0, -1)), correction, nullptr, &apart,
                                       {}, pair.upperTeeth))
        << apart.log;
    EXPECT_TRUE(correction.IsIdentity());
}

// From a start that is no bite the best place the search finds is applied
// and the runner-up is named: a distinct place, its move from the best in
// the arch's directions, and its own correction.
TEST(AutomaticBite, FromAnotherStartTheBestPlaceIsAppliedAndTheRunnerUpNamed)
{
    TeethPair pair;
    pair.Make(Occluded().upper, Occluded().lower);
    const ZtMatrix away = Move({0, 0, 1}, 3, Occluded().lower.mesh.GetBBox().Center(), {1.2, -1.0, -1.2});
    const ZtPreciseBiteResult r = pair.Bite(away);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_FALSE(r.certain);
    EXPECT_FALSE(r.arranged);
    EXPECT_LE(MeanError(Occluded().lower.mesh, r.correction), 0.3) << r.log;
    EXPECT_LE(r.maxPenetration, 0.05) << r.log;
    ASSERT_TRUE(r.hasAlternative) << r.log;
    EXPECT_GE(r.alternative.apart, ZtIntercuspBiteOptions().distinct) << r.log;
    EXPECT_GT(MeanError(Occluded().lower.mesh, r.alternativeCorrection), 0.3) << "a distinct place: " << r.log;
    EXPECT_GE(r.winner.near, r.alternative.near) << "the best place first";
}

// The first bite starts from the standard pose, which stacks the jaws by
// their frames 20 mm apart: the solver aligns the arches by their teeth
// (the lower teeth brought under the upper ones, facing them) and searches
// from there and from the pose as given; the lower jaw ends closed onto the
// upper one, a proposal.
TEST(AutomaticBite, TheFirstBiteAlignsTheArchesFromTheStandardPose)
{
    TeethPair pair;
    pair.Make(Occluded().upper, Occluded().lower);
    // Frames that stack the jaws a few millimetres off their bite.
    pair.upper.SetFrame(ZtFrame({0, 0, 0}, {0, -1, 0}, {1, 0, 0}));
    pair.lower.SetFrame(ZtFrame({2.5, -3, 0}, {0, -1, 0}, {-1, 0, 0}));
    const ZtPreciseBiteResult r = pair.Bite(ZtMatrix(), true);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_TRUE(r.arranged);
    EXPECT_FALSE(r.certain);
    // The alignment ends within a few millimetres of the bite, not the 20
    // mm the standard pose leaves between the jaws; the search ends closed.
    EXPECT_LE(MeanError(Occluded().lower.mesh, r.arrangement), 6.0) << r.log;
    EXPECT_LE(MeanError(Occluded().lower.mesh, r.correction), 6.0) << r.log;
    EXPECT_GT(r.sideArea[0] + r.sideArea[1], 0.0) << "closed onto the upper jaw: " << r.log;
    EXPECT_LE(r.maxPenetration, 0.05) << r.log;
}

// The bite asks whether to stop inside its search, and a cancelled one
// moves nothing.
TEST(AutomaticBite, AsksToStopInsideItsSearchAndStopsThere)
{
    TeethPair pair;
    pair.Make(Occluded().upper, Occluded().lower);
    const ZtMatrix apart = ZtMatrix::s_GetTranslationMatrix(ZtVector(1.0, 0, -1.5));
    const contract::StopProbe p = contract::ProbeStops([&](const ZtCancelCheck& cancelled) {
        const ZtPreciseBiteResult r = pair.Bite(apart, false, cancelled);
        if (!r.IsOk()) {
            EXPECT_EQ(r.reason, ZtBiteRefusal::Cancelled) << r.log;
            EXPECT_FALSE(r.refused);
        }
        return r.IsOk();
    });
    EXPECT_TRUE(p.completed);
    EXPECT_GE(p.asked, 20) << "asked inside the search, not only between the steps";
    EXPECT_TRUE(p.stopped);
    EXPECT_LT(p.askedInAll, p.asked) << "it stopped well before its end";
}

TEST(AutomaticBite, RefusesWhatItCannotWorkOn)
{
    const Pair& pair = Occluded();
    const ZtJawSurface upper(pair.upper.mesh);
    ZtIntercuspBiteOptions o;
    EXPECT_EQ(ZtIntercuspBite(upper, {}, o).status, ZtOpStatus::InvalidInput);
    EXPECT_EQ(ZtIntercuspBite(ZtJawSurface(), pair.lowerTeeth, o).status, ZtOpStatus::InvalidInput);
    ZtIntercuspBiteOptions still = o;
    still.closing = ZtVector();
    EXPECT_EQ(ZtIntercuspBite(upper, pair.lowerTeeth, still).status, ZtOpStatus::InvalidInput);
    ZtIntercuspBiteOptions sides = o;
    sides.pointSides = {0, 1};
    EXPECT_EQ(ZtIntercuspBite(upper, pair.lowerTeeth, sides).status, ZtOpStatus::InvalidInput);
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
    for (const Row& row : rows)
        for (const int counter : {0, 1}) {
            SCOPED_TRACE(std::string(row.what) + (counter ? "" : ", first bite"));
            ZtMatrix correction;
            ZtPreciseBiteResult r;
            EXPECT_FALSE(ZtTeethBite::PreciseBite(&upper, {row.tooth}, ZtMatrix(), row.lowerPose, correction, counter,
                                                  nullptr, &r));
            EXPECT_TRUE(r.refused) << r.log;
            EXPECT_EQ(r.reason, row.reason) << r.log;
            EXPECT_EQ(r.fits, 0) << "before any search";
            EXPECT_TRUE(correction.IsIdentity());
        }
}

// A lower jaw one tooth off its place along the arch (a premolar's width
// forwards or backwards, and a little open) is never called certain there:
// a place is applied as a proposal, with a distinct runner-up.
TEST(AutomaticBite, AJawOneToothOffIsNeverCalledCertain)
{
    TeethPair pair;
    pair.Make(Occluded().upper, Occluded().lower);
    for (double along : {-7.5, 7.5}) {
        SCOPED_TRACE(std::to_string(along) + " mm");
        const ZtPreciseBiteResult r = pair.Bite(ZtMatrix::s_GetTranslationMatrix({0, along, -0.5}));
        ASSERT_TRUE(r.IsOk()) << r.log;
        EXPECT_FALSE(r.certain) << r.log;
        EXPECT_TRUE(r.hasAlternative) << r.log;
        EXPECT_LE(r.maxPenetration, 0.05) << r.log;
    }
}
