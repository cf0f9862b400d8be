// The steps of the crown partition one by one (internal/CrownSeeds.h,
// CrownFields.h, CrownGraph.h, FaceFlood.h), on small meshes whose answers
// are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "CrownLines.h"
#include "CrownPartition.h"
#include "MeshFixtures.h"
#include "ZtCurvature.h"
#include "ZtParameterData.h"
#include "internal/CrownFields.h"
#include "internal/CrownGraphSteps.h"
#include "internal/BorderLoops.h"
#include "internal/CrownSeeds.h"
#include "internal/FaceFlood.h"

using namespace ztseg;
using namespace ztseg::internal;
using namespace fixtures;

namespace {

// A grid of n x n cells of `cell` mm in x and y, its heights z = h(x, y).
ZtMesh HeightGrid(int n, double cell, const std::function<double(double, double)>& h)
{
    ZtMesh m = GridOn(Range(n + 1, cell), Range(n + 1, cell));
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const ZtPoint p = m.GetPos(v);
        m.SetVertex(v, ZtPoint(p.x, p.y, h(p.x, p.y)));
    }
    m.BuildTopology();
    return m;
}

std::shared_ptr<const CrownGraph> GraphOf(const ZtMesh& m, const CrownGraphOptions& options = {})
{
    return BuildCrownGraph(m, std::make_shared<const ZtMeshParameters>(m), options);
}

}  // namespace

TEST(CrownSeeds, BumpRampAndPlateauAreSmoothStepsFromOneToNothing)
{
    struct Row
    {
        double s;
        double bump, ramp, plateau;  // plateau with 0.5
    };
    const Row rows[] = {
        {0.0, 1.0, 0.0, 1.0},    {0.5, 0.5625, 0.5, 1.0},   {0.75, 0.19140625, 0.84375, 0.5},
        {1.0, 0.0, 1.0, 0.0},    {-0.5, 0.5625, 0.0, 1.0},  {2.0, 0.0, 1.0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.s);
        EXPECT_NEAR(Bump(r.s), r.bump, 1e-12);
        EXPECT_NEAR(Ramp(r.s), r.ramp, 1e-12);
        EXPECT_NEAR(Plateau(r.s, 0.5), r.plateau, 1e-12);
    }
    EXPECT_EQ(Bump(std::nan("")), 0.0);
    EXPECT_EQ(Ramp(std::nan("")), 0.0);
}

// The occlusal axis: the normal of the plane of the points, turned the way
// the views look, or none where the points cannot give it.
TEST(CrownSeeds, TheOcclusalAxisIsTheNormalOfThePointsPlaneTurnedToTheViews)
{
    // Six teeth on a U in the plane z = 0, looked at from above (views -z),
    // then tilted views, too few teeth, a row, a point at 1e300.
    std::vector<std::pair<ZtPoint, ZtPoint>> arch;
    for (int i = 0; i < 6; ++i) {
        const double a0 = M_PI * i / 6, a1 = M_PI * (i + 1) / 6;
        arch.push_back({ZtPoint(20 * std::cos(a0), 20 * std::sin(a0), 0), ZtPoint(20 * std::cos(a1), 20 * std::sin(a1), 0)});
    }
    const std::vector<ZtVector> down(6, ZtVector(0, 0, -1));
    const std::vector<ZtVector> tilted(6, ZtVector(0.4, 0, -1));
    std::vector<std::pair<ZtPoint, ZtPoint>> row;
    for (int i = 0; i < 6; ++i) row.push_back({ZtPoint(8.0 * i, 0, 0), ZtPoint(8.0 * i + 7, 0, 0)});
    auto far = arch;
    far[2].first = ZtPoint(1e300, 0, 0);
    struct Case
    {
        const char* name;
        std::vector<std::pair<ZtPoint, ZtPoint>> points;
        std::vector<ZtVector> views;
        bool found;
    };
    const Case cases[] = {
        {"an arch seen from above", arch, down, true},
        {"an arch seen from a tilt", arch, tilted, true},
        {"two teeth", {arch[0], arch[1]}, {down[0], down[1]}, false},
        {"teeth in a row", row, down, false},
        {"a point far off, left out", far, down, true},
    };
    CrownPartitionOptions options;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZtVector axis(9, 9, 9);
        EXPECT_EQ(OcclusalAxis(c.points, c.views, options, axis), c.found);
        if (c.found) {
            EXPECT_NEAR(axis.z, -1.0, 1e-9);
        }
        else EXPECT_EQ(axis.x, 9.0);
    }
}

// The direction along the arch at a tooth: the run of the teeth's middles
// round it, whatever the tooth's own two points say; a tooth alone or at the
// end of the arch keeps its own; it moves continuously as a neighbour's
// points move.
TEST(CrownSeeds, TheArchDirectionIsTheRunOfTheMiddlesRoundTheTooth)
{
    const ZtVector down(0, 0, -1);
    const CrownPartitionOptions options;
    // A tooth of half length 4 mm at angle a (degrees) round its middle.
    const auto tooth = [&](const ZtPoint& middle, double a) {
        const double r = a * M_PI / 180;
        const ZtVector d(4 * std::cos(r), 4 * std::sin(r), 0);
        return MakeToothFrame(middle - d, middle + d, down);
    };
    const auto angle = [](const ZtVector& u, const ZtVector& v) {
        return std::acos(std::clamp(std::fabs(u.Normalized() % v.Normalized()), 0.0, 1.0)) * 180 / M_PI;
    };
    struct Case
    {
        const char* name;
        std::vector<ToothFrame> frames;  // the tooth looked at is the first
        ZtVector expected;
        double within;  // degrees
    };
    // Teeth on a circle of 25 mm round the origin, 8 mm apart.
    const auto onArch = [&](double at, double turn) {
        const double r = at / 25;
        return tooth(ZtPoint(25 * std::sin(r), 25 * std::cos(r), 0), -r * 180 / M_PI + turn);
    };
    const std::vector<Case> cases = {
        {"a row, the tooth's points turned 60 degrees",
         {tooth(ZtPoint(0, 0, 0), 60), tooth(ZtPoint(-8, 0, 0), 0), tooth(ZtPoint(8, 0, 0), 0)}, ZtVector(1, 0, 0), 1.0},
        {"the end of a row, turned 50 degrees: its own",
         {tooth(ZtPoint(0, 0, 0), 50), tooth(ZtPoint(-8, 0, 0), 0), tooth(ZtPoint(-16, 0, 0), 0)},
         ZtVector(std::cos(50 * M_PI / 180), std::sin(50 * M_PI / 180), 0), 1e-6},
        {"on an arch, turned 70 degrees", {onArch(0, 70), onArch(-16, 0), onArch(-8, 0), onArch(8, 0), onArch(16, 0)},
         ZtVector(1, 0, 0), 3.0},
        {"alone, turned 40 degrees", {tooth(ZtPoint(0, 0, 0), 40), tooth(ZtPoint(40, 0, 0), 0)},
         ZtVector(std::cos(40 * M_PI / 180), std::sin(40 * M_PI / 180), 0), 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZtVector along = ArchDirection(c.frames, 0, options);
        EXPECT_NEAR(along.Magnitude(), 1.0, 1e-9);
        EXPECT_NEAR(along % down, 0.0, 1e-9);
        EXPECT_GT(along % c.frames[0].along, 0) << "turned to the side of the tooth's own";
        EXPECT_LT(angle(along, c.expected), c.within);
    }
    // A neighbour's point moved a tenth of a millimetre, step by step: the
    // direction moves by a fraction of a degree each step, no jump.
    std::vector<ToothFrame> frames = {tooth(ZtPoint(0, 0, 0), 30), tooth(ZtPoint(-8, 0, 0), 0), tooth(ZtPoint(8, 3, 0), 0)};
    ZtVector last = ArchDirection(frames, 0, options);
    for (int step = 1; step <= 40; ++step) {
        frames[2] = tooth(ZtPoint(8, 3 - 0.1 * step, 0), 0);
        const ZtVector now = ArchDirection(frames, 0, options);
        EXPECT_LT(angle(now, last), 1.0) << "step " << step;
        last = now;
    }
}

// A tooth's frame and crown top: on a dome under two points, the top is the
// dome's top, and it moves continuously as the points move.
TEST(CrownSeeds, TheCrownTopIsTheDomesTopAndMovesSmoothlyWithThePoints)
{
    const ZtMesh dome = HeightGrid(40, 0.25, [](double x, double y) {
        const double r2 = (x - 5) * (x - 5) + (y - 5) * (y - 5);
        return std::max(0.0, 3.0 - 0.2 * r2);
    });
    std::vector<int> all(size_t(dome.GetVertexCount()));
    for (int v = 0; v < dome.GetVertexCount(); ++v) all[size_t(v)] = v;
    std::vector<double> area(all.size(), 0.0625);
    CrownPartitionOptions options;
    ZtPoint last;
    for (int step = 0; step <= 10; ++step) {
        const double shift = 0.05 * step;  // the points moved along x
        ToothFrame f = MakeToothFrame(ZtPoint(1.5 + shift, 5, 0), ZtPoint(8.5 + shift, 5, 0), ZtVector(0, 0, -1));
        ASSERT_TRUE(f.ok);
        EXPECT_NEAR(f.half, 3.5, 1e-12);
        ASSERT_TRUE(FindCrownTop(dome, all, area, options, f));
        EXPECT_NEAR(f.top.x, 5.0, 0.5);
        EXPECT_NEAR(f.top.y, 5.0, 0.2);
        if (step > 0) {
            EXPECT_LT(f.top.DistanceToPoint(last), 0.05) << "no jump";
        }
        last = f.top;
    }
    // Points in one place seen along the axis give no frame.
    EXPECT_FALSE(MakeToothFrame(ZtPoint(1, 1, 0), ZtPoint(1, 1, 4), ZtVector(0, 0, -1)).ok);
    EXPECT_FALSE(MakeToothFrame(ZtPoint(1, 1, 0), ZtPoint(std::nan(""), 1, 0), ZtVector(0, 0, -1)).ok);
}

// The seed grows over the crown's top but not across a valley that runs
// across the arch (the crease between two crowns); a valley along the arch
// (a fissure between two cusps) does not stop it.
TEST(CrownSeeds, TheSeedStopsAtAValleyAcrossTheArchNotAtOneAlongIt)
{
    struct Case
    {
        const char* name;
        bool across;  // the valley runs across the arch (along y)
        bool crossed;
    };
    const Case cases[] = {{"a valley across the arch", true, false}, {"a fissure along the arch", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two ridges with a sharp valley between them at 5 mm.
        const ZtMesh m = HeightGrid(40, 0.25, [&](double x, double y) {
            const double t = c.across ? x : y;
            return 2.0 - 1.5 * std::exp(-std::pow((t - 5.0) / 0.4, 2));
        });
        const ZtMeshParameters data(m);
        std::vector<double> curvature(data.GetMeanCurvature());
        for (double& h : curvature) h *= 5.0;
        std::vector<int> all;
        for (int v = 0; v < m.GetVertexCount(); ++v) all.push_back(v);
        CrownPartitionOptions options;
        options.seedAlong = options.seedAcross = 2.0;
        options.seedAlongMax = options.seedAcrossMax = 20.0;
        options.seedDepth = 5.0;
        // The points along x, the top left of the valley (across) or beside it (along).
        ToothFrame f = MakeToothFrame(ZtPoint(0.5, 3.5, 0), ZtPoint(9.5, 3.5, 0), ZtVector(0, 0, -1));
        ASSERT_TRUE(f.ok);
        f.top = c.across ? ZtPoint(3.0, 3.5, 2) : ZtPoint(5.0, 3.5, 2);
        f.topHeight = 2.0;
        const Prior prior = ToothPrior(m, all, curvature, data.GetNormals(), f, options);
        ASSERT_FALSE(prior.empty());
        bool beyond = false;
        for (const auto& [v, w] : prior) beyond = beyond || (c.across ? m.GetPos(v).x > 5.5 : m.GetPos(v).y > 5.5);
        EXPECT_EQ(beyond, c.crossed);
    }
}

// A molar clicked short (its points 6 mm apart, well inside its contacts, as
// a pointer placed off gives them): its seed still holds both rows of cusps,
// on the cheek's side and on the tongue's, 3.5 mm either side of the groove
// along the arch.
TEST(CrownSeeds, AMolarClickedShortSeedsBothRowsOfCusps)
{
    // Two ridges along the arch (x), at y = 2.5 and 9.5, a groove between.
    const ZtMesh m = HeightGrid(48, 0.25, [](double, double y) {
        return 1.0 + std::exp(-std::pow((y - 2.5) / 1.5, 2)) + std::exp(-std::pow((y - 9.5) / 1.5, 2));
    });
    const ZtMeshParameters data(m);
    std::vector<double> curvature(data.GetMeanCurvature());
    for (double& h : curvature) h *= ZtCurvature::kUnitCurvature;
    std::vector<int> all;
    for (int v = 0; v < m.GetVertexCount(); ++v) all.push_back(v);
    const CrownPartitionOptions options;
    ToothFrame f = MakeToothFrame(ZtPoint(3, 6, 1), ZtPoint(9, 6, 1), ZtVector(0, 0, -1));
    ASSERT_TRUE(f.ok);
    f.top = ZtPoint(6, 9.5, 2);
    ASSERT_TRUE(FindCrownTop(m, all, data.GetVertexAreas(), options, f));
    const Prior prior = ToothPrior(m, all, curvature, data.GetNormals(), f, options);
    double cheek = 0, tongue = 0;
    for (const auto& [v, w] : prior) {
        const double y = m.GetPos(v).y;
        if (std::fabs(y - 9.5) < 0.5) cheek = std::max(cheek, w);
        if (std::fabs(y - 2.5) < 0.5) tongue = std::max(tongue, w);
    }
    EXPECT_GT(cheek, 0.1);
    EXPECT_GT(tongue, 0.1);
}

// Overlapping priors keep what each holds more strongly; the overlap of two
// priors is measured against the smaller.
TEST(CrownSeeds, OverlappingPriorsAreSeparated)
{
    struct Case
    {
        const char* name;
        std::vector<Prior> priors, separated;
    };
    const std::vector<Case> cases{
        {"apart", {{{0, 1.0}, {1, 0.5}}, {{2, 1.0}}}, {{{0, 1.0}, {1, 0.5}}, {{2, 1.0}}}},
        {"sharing a vertex", {{{0, 1.0}, {1, 0.5}}, {{1, 0.8}, {2, 1.0}}}, {{{0, 1.0}}, {{1, 0.3}, {2, 1.0}}}},
        {"equal on a vertex", {{{1, 0.5}}, {{1, 0.5}}}, {{}, {}}},
        {"three at a vertex", {{{0, 0.9}}, {{0, 0.6}}, {{0, 0.2}}}, {{{0, 0.3}}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Prior> p = c.priors;
        SeparatePriors(p, 3);
        ASSERT_EQ(p.size(), c.separated.size());
        for (size_t i = 0; i < p.size(); ++i) {
            ASSERT_EQ(p[i].size(), c.separated[i].size()) << i;
            for (size_t j = 0; j < p[i].size(); ++j) {
                EXPECT_EQ(p[i][j].first, c.separated[i][j].first);
                EXPECT_NEAR(p[i][j].second, c.separated[i][j].second, 1e-12);
            }
        }
    }
    const std::vector<double> area{1, 1, 2, 1};
    EXPECT_NEAR(PriorOverlap({{0, 1}, {1, 1}}, {{1, 1}, {2, 1}}, area), 0.5, 1e-12);
    EXPECT_NEAR(PriorOverlap({{2, 1}}, {{1, 1}, {2, 0.5}, {3, 1}}, area), 0.5, 1e-12);
    EXPECT_NEAR(PriorOverlap({{0, 1}}, {{3, 1}}, area), 0.0, 1e-12);
}

// The gum's prior: the scan's border where it lies below the teeth, the
// surface far rootward of them, and far across the arch below them; never
// where a tooth is seeded.
TEST(CrownSeeds, TheGumIsSeededBelowAndAwayFromTheTeeth)
{
    // A flat strip at height z; one tooth at the origin looked at along -z
    // (rootward is +z... the tooth's points at z = 0, rootward -z here).
    const ZtMesh m = GridOn(Range(81, 0.5, -20), Range(3, 1.0));
    std::vector<char> border(size_t(m.GetVertexCount()), 0);
    ToothFrame f = MakeToothFrame(ZtPoint(-4, 1, 0), ZtPoint(4, 1, 0), ZtVector(0, 0, -1));
    ASSERT_TRUE(f.ok);
    CrownPartitionOptions options;
    options.gumAway = 2.0;
    options.gumRamp = 2.0;
    options.footprint = 1.0;
    options.footprintMin = 1.0;
    options.footprintBeyond = 1.0;
    options.gumAwayDepth = -100.0;  // the strip is level with the points: only the distance counts
    const std::vector<double> gum = GumPrior(m, border, {f}, {Prior{{0, 0.5}}}, options);
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const double x = std::fabs(m.GetPos(v).x);
        // Beyond the footprint (4 + 1 mm) by more than gumAway + ramp: full; within gumAway: none.
        if (x > 4 + 1 + 2 + 2 + 0.01) {
            EXPECT_NEAR(gum[size_t(v)], v == 0 ? 0.5 : 1.0, 1e-9) << x;
        }
        if (x < 4 + 1 + 2 - 0.01) {
            EXPECT_EQ(gum[size_t(v)], 0.0) << x;
        }
    }
    // The border counts only where it lies rootward of the teeth.
    std::fill(border.begin(), border.end(), 1);
    options.gumAwayDepth = 100.0;
    options.borderDepth = -1.0;
    const std::vector<double> low = GumPrior(m, border, {f}, {}, options);
    options.borderDepth = 1.0;
    const std::vector<double> level = GumPrior(m, border, {f}, {}, options);
    const int middle = 40;
    EXPECT_NEAR(low[size_t(middle)], 0.5, 1e-9);
    EXPECT_EQ(level[size_t(middle)], 0.0);
}

// The fields on a chain with a seed at each end are the straight lines
// between them, and they sum to one everywhere; cut conductance in the
// middle and the fields step there.
TEST(CrownFields, FieldsOnAStripAreHarmonicAndSumToOne)
{
    // A strip 20 mm long, 1 mm wide, in 0.5 mm cells.
    const ZtMesh strip = GridOn(Range(41, 0.5), Range(3, 0.5));
    const auto graph = GraphOf(strip, CrownGraphOptions{.cell = 0});
    ASSERT_TRUE(graph);
    EXPECT_TRUE(graph->identity);
    FieldProblem p;
    p.graph = graph.get();
    p.strength = 1e6;  // hard seeds
    p.background = 0;
    p.priors.resize(2);
    for (int v = 0; v < strip.GetVertexCount(); ++v) {
        const double x = strip.GetPos(v).x;
        if (x < 0.01) p.priors[0].emplace_back(v, 1.0);
        if (x > 19.99) p.priors[1].emplace_back(v, 1.0);
    }
    CrownFields fields;
    ASSERT_TRUE(fields.Solve(p));
    for (int v = 0; v < strip.GetVertexCount(); ++v) {
        const double x = strip.GetPos(v).x;
        const double* f = fields.At(v);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f[0] + f[1], 1.0, 1e-6);
        EXPECT_NEAR(f[1], x / 20.0, 0.02) << x;
        EXPECT_EQ(fields.VertexLabel(v), x < 10 ? 0 : (x > 10 ? 1 : fields.VertexLabel(v)));
    }
    // A region of the left half only: its right end is free, so the left seed holds it all.
    p.region.assign(size_t(strip.GetVertexCount()), 0);
    for (int v = 0; v < strip.GetVertexCount(); ++v) p.region[size_t(v)] = strip.GetPos(v).x < 9.9;
    ASSERT_TRUE(fields.Solve(p));
    for (int v = 0; v < strip.GetVertexCount(); ++v) {
        if (!p.region[size_t(v)]) {
            EXPECT_EQ(fields.At(v), nullptr);
            EXPECT_EQ(fields.VertexLabel(v), -1);
        } else {
            EXPECT_NEAR(fields.At(v)[0], 1.0, 1e-6);
        }
    }
    // Cancelled before it factors: no fields.
    p.region.clear();
    EXPECT_FALSE(fields.Solve(p, [] { return true; }));
}

// On a fine mesh the fields are solved on nodes of about a cell and refined
// on the vertices where labels meet: the same labels as the solve on every
// vertex, within a vertex or two of the boundary.
TEST(CrownFields, TheCoarseSolveRefinedGivesTheFineLabels)
{
    const ZtMesh strip = GridOn(Range(201, 0.05), Range(11, 0.05));
    const auto fine = GraphOf(strip, CrownGraphOptions{.cell = 0});
    const auto coarse = GraphOf(strip, CrownGraphOptions{.cell = 0.3});
    ASSERT_TRUE(fine && coarse);
    EXPECT_LT(coarse->nodes * 10, fine->nodes);
    FieldProblem p;
    p.strength = 1e6;
    p.background = 0;
    p.priors.resize(2);
    for (int v = 0; v < strip.GetVertexCount(); ++v) {
        const double x = strip.GetPos(v).x;
        if (x < 0.01) p.priors[0].emplace_back(v, 1.0);
        if (x > 9.99) p.priors[1].emplace_back(v, 0.5);
    }
    CrownFields a, b;
    p.graph = fine.get();
    ASSERT_TRUE(a.Solve(p));
    p.graph = coarse.get();
    ASSERT_TRUE(b.Solve(p));
    EXPECT_GT(b.Refined(), 0u);
    int differ = 0;
    for (int v = 0; v < strip.GetVertexCount(); ++v) differ += a.VertexLabel(v) != b.VertexLabel(v);
    EXPECT_LE(differ, 2 * 11);
}

// Cells: the vertices of one cell joined by edges between vertices of one
// kind make one node, numbered by first vertex.
TEST(CrownGraph, CellNodesJoinSameKindVerticesOfACell)
{
    const ZtMesh m = GridOn(Range(5, 0.5), Range(2, 0.5));  // 5 x 2 vertices, cells of 1 mm hold 2 x 2
    struct Case
    {
        const char* name;
        double cell;
        std::vector<char> kind;
        int nodes;
    };
    const std::vector<Case> cases{
        {"no cells", 0.0, std::vector<char>(10, 0), 10},
        {"cells of 1 mm", 1.0, std::vector<char>(10, 0), 3},
        {"a concave vertex apart", 1.0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int nodes = 0;
        const std::vector<int> node = CellNodes(m, c.kind, c.cell, nodes);
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(node[0], 0);
        for (int v = 0; v < 10; ++v) EXPECT_LT(node[size_t(v)], nodes);
    }
}

// A vertex far beyond any scan (a reader let through a coordinate of 1e31
// mm, or one that is not finite) has no cell: its own node, and the cells
// of the others as they were; no coordinate is turned into an integer it
// does not fit.
TEST(CrownGraph, AVertexBeyondEveryCellIsANodeOfItsOwn)
{
    const double far[] = {1e31, -1e31, 1e300, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double x : far) {
        SCOPED_TRACE(x);
        ZtMesh m = GridOn(Range(5, 0.5), Range(2, 0.5));
        m.SetVertex(1, ZtPoint(x, 0.25, -x));
        int nodes = 0;
        const std::vector<int> node = CellNodes(m, std::vector<char>(10, 0), 1.0, nodes);
        EXPECT_EQ(nodes, 4) << "the three cells, and the far vertex alone";
        for (int v = 0; v < 10; ++v)
            if (v != 1) {
                EXPECT_NE(node[size_t(v)], node[1]);
            }
    }
}

// The scan's own border: border runs at least the length long, not a
// hole's rim.
TEST(CrownGraph, TheScansBorderIsItsLongBorderRuns)
{
    const ZtMesh withHole = GridWithHole();  // 6 x 6 cells of 1 mm, one cell missing
    const std::vector<char> longRuns = ScanBorderVertices(withHole, 10.0);
    const std::vector<char> all = ScanBorderVertices(withHole, 1.0);
    int outer = 0, every = 0;
    for (char c : longRuns) outer += c;
    for (char c : all) every += c;
    EXPECT_EQ(outer, 24);      // the grid's rim
    EXPECT_EQ(every, 24 + 4);  // and the hole's
}

// A surface's curvature along a direction: a concave cylinder is curved
// round its circumference and straight along its axis.
TEST(CrownSeeds, CurvatureAlongADirection)
{
    // The inside of a half pipe of radius 2 along x: z = 2 - sqrt(4 - y^2).
    const ZtMesh pipe = HeightGrid(40, 0.05, [](double, double y) {
        const double t = y - 1.0;
        return 2.0 - std::sqrt(4.0 - t * t);
    });
    const ZtMeshParameters data(pipe);
    const int v = 20 * 41 + 20;  // the middle
    EXPECT_NEAR(CurvatureAlong(pipe, data.GetNormals(), v, ZtVector(1, 0, 0)), 0.0, 0.02);
    EXPECT_NEAR(CurvatureAlong(pipe, data.GetNormals(), v, ZtVector(0, 1, 0)), -0.5, 0.05);
}

// The pieces of a face set, joined across edges.
TEST(FaceFlood, PiecesOfAFaceSet)
{
    const ZtMesh m = Grid(4);  // 4 x 4 cells, two faces each
    std::vector<char> in(size_t(m.GetFaceCount()), 0);
    for (int f : {0, 1, 2, 3}) in[size_t(f)] = 1;     // the first row's first two cells
    for (int f : {30, 31}) in[size_t(f)] = 1;         // the last cell
    const auto pieces = FacePieces(m, in);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].size(), 4u);
    EXPECT_EQ(pieces[1].size(), 2u);
    std::vector<char> seen(in.size(), 0);
    seen[1] = 1;  // a seen face stops the fill
    const std::vector<int> fill = FloodFaces(m, {0}, seen, [&](int, int, int g) { return in[size_t(g)] != 0; });
    EXPECT_EQ(std::count(fill.begin(), fill.end(), 1), 0);
}

// A closed walk that passes a vertex twice is the simple loops it is made of.
TEST(CrownLines, AWalkThatPassesAVertexTwiceIsItsSimpleLoops)
{
    struct Case
    {
        std::vector<int> walk;
        std::vector<std::vector<int>> loops;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, {{1, 2, 3, 4}}},                            // simple already
        {{7, 1, 2, 7, 3, 4}, {{7, 1, 2}, {7, 3, 4}}},              // a figure eight at its start
        {{1, 2, 7, 3, 4, 7}, {{7, 3, 4}, {1, 2, 7}}},              // ... in the middle
        {{1, 2, 7, 3, 7, 5, 6}, {{1, 2, 7, 5, 6}}},                // a spur (there and back) is no loop
        {{1, 7, 2, 3, 8, 4, 5, 8, 6, 7}, {{8, 4, 5}, {7, 2, 3, 8, 6}, {1, 7}}},  // two vertices twice
    };
    for (const Case& c : cases) {
        std::vector<std::vector<int>> expected;
        for (const auto& l : c.loops)
            if (l.size() >= 3) expected.push_back(l);
        EXPECT_EQ(SimpleLoops(c.walk), expected) << ::testing::PrintToString(c.walk);
    }
}

// A crown over a fold of the scan at its border (two faces laid over the
// surface once more, from a vertex of the crown's border, so that three
// edges carry three faces and one carries one), as scanners leave where a
// gap closes badly: the crown still gets its line, round the crown, every
// vertex once, along the jaw's edges.
TEST(CrownLines, ACrownOverAFoldOfTheScanAtItsBorderGetsItsLine)
{
    ZtMesh m = Grid(6);
    const auto at = [](int i, int j) { return j * 7 + i; };
    // The crown: the cells from (1, 2) to (4, 4) but the corner (4, 4), so
    // that its border passes v = (4, 4); x = (3, 3) inside, the face (x, y, z)
    // on its lower border.
    const int v = at(4, 4), x = at(3, 3), y = at(2, 2), z = at(3, 2);
    m.SetVertex(x, ZtPoint(3.0, 3.0, 0.5));
    ASSERT_TRUE(m.AddFace(v, x, y));
    ASSERT_TRUE(m.AddFace(y, v, z));
    m.BuildTopology();
    std::vector<int> owner(size_t(m.GetFaceCount()), -1);
    std::vector<int> keep;
    for (int f = 0; f < m.GetFaceCount(); ++f) {
        const auto& t = m.GetFaceVtx(f);
        const ZtPoint c = ScalePoint(m.GetPos(t[0]) + m.GetPos(t[1]) + m.GetPos(t[2]), 1.0 / 3.0);
        if (c.x > 1 && c.x < 5 && c.y > 2 && c.y < 5 && !(c.x > 4 && c.y > 4)) owner[size_t(f)] = 0;
        if (c.x > 2 && c.x < 3 && c.y > 3 && c.y < 4) keep.push_back(f);
    }
    ASSERT_FALSE(keep.empty());
    const int block = int(std::count(owner.begin(), owner.end(), 0));
    ZtCutLine line;
    const std::vector<int> without = FinishCrownLines(m, owner, {keep}, {&line});
    EXPECT_TRUE(without.empty());
    ASSERT_FALSE(line.IsEmpty());
    const std::vector<int>& border = line.GetBorderVtx();
    EXPECT_TRUE(ClosesOnJaw(m, border));
    // Every step of the line runs along the crown's border (an edge with a
    // face of the crown on one side only), never across the crown.
    for (size_t k = 0; k < border.size(); ++k) {
        const int e = m.GetEdgeIdFromVertex(border[k], border[(k + 1) % border.size()]);
        ASSERT_GE(e, 0);
        int in = 0, out = 0;
        for (int f : m.GetEdge(e).GetFaceIds()) (owner[size_t(f)] == 0 ? in : out)++;
        EXPECT_TRUE(in > 0 && out > 0) << "the step " << k << " runs across the crown or beside it";
    }
    // The crown is the block less what lies on the fold (and what the fold
    // cuts off).
    const int kept = int(std::count(owner.begin(), owner.end(), 0));
    EXPECT_GE(kept, block / 2);
    for (int f : keep) EXPECT_EQ(owner[size_t(f)], 0);
}
