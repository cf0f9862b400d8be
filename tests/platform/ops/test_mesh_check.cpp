// The mesh checks: each defect counted on a fixture that has exactly it, the
// rule of which face pairs meet, and the algorithm library's check functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "JawGen.h"
#include "MeshFixtures.h"
#include "NerithAlgo.h"
#include "ZtMeshCheck.h"
#include "ZtSelfIntersection.h"
#include "ZtStl.h"
#include "internal/ZtBoundaryLoops.h"

#include <random>

using namespace fixtures;

namespace {

struct Counts
{
    int intersections, overlaps, inverted, nonManifold, holes, shells;
};

struct DefectCase
{
    const char* name;
    ZtMesh (*make)();
    Counts expected;
};

void PrintTo(const DefectCase& c, std::ostream* os) { *os << c.name; }

ZtMesh CleanGrid() { return Grid(6); }
ZtMesh InwardCube()
{
    ZtMesh m = Cube();
    for (int f = 0; f < m.GetFaceCount(); ++f) m = WithFaceTurned(m, f);
    return m;
}

class MeshDefects : public testing::TestWithParam<DefectCase>
{
};

}  // namespace

// Each fixture shows its one defect and nothing else (a grid has one boundary
// loop; the hole adds one, and so does a fin on a non-manifold edge, whose
// free edges make an open boundary chain; the face without area touches its
// neighbours along the edge it lies on, two more overlapping pairs).
TEST_P(MeshDefects, AreCountedOnceEach)
{
    const ZtMesh mesh = GetParam().make();
    const ZtMeshCheckResult r = ZtMeshCheck(mesh);
    ASSERT_TRUE(r.IsOk());
    EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
    const Counts& e = GetParam().expected;
    EXPECT_EQ(r.intersections, e.intersections);
    EXPECT_EQ(r.overlaps, e.overlaps) << r.log;
    EXPECT_EQ(r.invertedNormals, e.inverted);
    EXPECT_EQ(r.nonManifoldEdges, e.nonManifold);
    EXPECT_EQ(r.holes, e.holes);
    EXPECT_EQ(r.smallShells, e.shells);
    EXPECT_FALSE(r.log.empty());

    // The algorithm library's functions count the same on its mesh.
    Nerith::Mesh algo;
    algo.Assign(mesh);
    int intersections = -1, overlaps = -1;
    ASSERT_TRUE(Nerith::ALGO_CheckIntersectAndOverlap(&algo, intersections, overlaps));
    EXPECT_EQ(intersections, e.intersections);
    EXPECT_EQ(overlaps, e.overlaps);
    EXPECT_EQ(Nerith::ALGO_GetInvertedNormalNum(&algo), e.inverted);
    EXPECT_EQ(Nerith::ALGO_CheckNoManifoldEdge(&algo), e.nonManifold);
    EXPECT_EQ(Nerith::ALGO_CheckMeshHole(&algo), e.holes);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MeshDefects,
    testing::Values(DefectCase{"clean", &CleanGrid, {0, 0, 0, 0, 1, 0}},
                    DefectCase{"flipped", &GridWithFlippedFace, {0, 0, 1, 0, 1, 0}},
                    DefectCase{"nonManifold", &GridWithNonManifoldEdge, {0, 0, 0, 1, 2, 0}},
                    DefectCase{"hole", &GridWithHole, {0, 0, 0, 0, 2, 0}},
                    // As a halfedge library links them: two loops that touch.
                    DefectCase{"touchingHoles", &GridWithTouchingHoles, {0, 0, 0, 0, 3, 0}},
                    DefectCase{"smallShell", &GridWithSmallShell, {0, 0, 0, 0, 2, 1}},
                    DefectCase{"crossing", &GridWithCrossingFace, {1, 0, 0, 0, 2, 1}},
                    DefectCase{"overlapping", &GridWithOverlappingFace, {0, 1, 0, 0, 2, 1}},
                    DefectCase{"flat", &GridWithFlatFace, {0, 3, 0, 0, 1, 0}},
                    DefectCase{"closedCube", &Cube, {0, 0, 0, 0, 0, 0}},
                    DefectCase{"inwardCube", &InwardCube, {0, 0, 12, 0, 0, 0}}),
    [](const testing::TestParamInfo<DefectCase>& i) { return std::string(i.param.name); });

// Counts left out of the options stay -1; an empty mesh has no part at all.
TEST(MeshCheck, LeftOutCountsAndAnEmptyMesh)
{
    ZtMeshCheckOptions o;
    o.intersections = false;
    o.holes = false;
    const ZtMeshCheckResult r = ZtMeshCheck(GridWithFlippedFace(), o);
    EXPECT_EQ(r.intersections, -1);
    EXPECT_EQ(r.overlaps, -1);
    EXPECT_EQ(r.holes, -1);
    EXPECT_EQ(r.invertedNormals, 1);
    EXPECT_EQ(ZtMeshCheck(ZtMesh()).smallShells, -1);
}

// The faces counted as inverted are the minority of their part, and turning
// them leaves none.
TEST(MeshCheck, InvertedFacesAreTheMinorityOfTheirPart)
{
    ZtMesh m = WithFaceTurned(WithFaceTurned(Grid(6), 3), 40);
    EXPECT_EQ(ZtFindInvertedFaces(m), (std::vector<int>{3, 40}));
    m = WithFaceTurned(WithFaceTurned(m, 3), 40);
    EXPECT_TRUE(ZtFindInvertedFaces(m).empty());
}

// ---------------------------------------------------------------- which pairs meet

namespace {

struct PairCase
{
    const char* name;
    std::vector<ZtPoint> points;
    std::vector<ZtTriangle> faces;
    int intersections, overlaps, degenerate;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class FacePairs : public testing::TestWithParam<PairCase>
{
};

}  // namespace

TEST_P(FacePairs, MeetAsCgalCounts)
{
    const PairCase& c = GetParam();
    ZtMesh m;
    ASSERT_TRUE(m.SetGeometry(c.points, c.faces));
    const ztgeom::ZtSelfIntersections si = ztgeom::FindSelfIntersections(m);
    EXPECT_EQ(si.IntersectionCount(), c.intersections);
    EXPECT_EQ(si.OverlapCount(), c.overlaps);
    EXPECT_EQ(int(si.degenerate.size()), c.degenerate);
    EXPECT_EQ(ztgeom::DoesSelfIntersect(m), c.intersections + c.overlaps + c.degenerate > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FacePairs,
    testing::Values(
        // Apart from each other.
        PairCase{"crossing", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5, 0.5, -1}, {0.6, 0.5, 1}, {0.5, 0.6, 1}},
                 {{0, 1, 2}, {3, 4, 5}}, 1, 0, 0},
        PairCase{"apart", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5, 0.5, 0.1}, {0.6, 0.5, 1}, {0.5, 0.6, 1}},
                 {{0, 1, 2}, {3, 4, 5}}, 0, 0, 0},
        PairCase{"touchingAtAPoint", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.5, 0.5, 0}, {0.6, 0.5, 1}, {0.5, 0.6, 1}},
                 {{0, 1, 2}, {3, 4, 5}}, 1, 0, 0},
        PairCase{"onEachOther", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.2, 0.2, 0}, {0.6, 0.2, 0}, {0.2, 0.6, 0}},
                 {{0, 1, 2}, {3, 4, 5}}, 0, 1, 0},
        // Across an edge: flat neighbours, a crease, a fold.
        PairCase{"flatNeighbours", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}, 0, 0, 0},
        PairCase{"crease", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}, {2, 1, 3}}, 0, 0, 0},
        PairCase{"folded", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 0}}, {{0, 1, 2}, {2, 1, 3}}, 0, 1, 0},
        // At a shared corner: apart, or one passing through the other.
        PairCase{"fan", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0.2}, {0, -1, 0.3}}, {{0, 1, 2}, {0, 3, 4}}, 0, 0, 0},
        PairCase{"piercingAtACorner", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 1, -1}, {1, 1, 1}},
                 {{0, 1, 2}, {0, 3, 4}}, 1, 0, 0},
        PairCase{"coveringAtACorner", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, 0.2, 0}, {0.2, 1, 0}},
                 {{0, 1, 2}, {0, 3, 4}}, 0, 1, 0},
        // Whole fans round a vertex: one sheet (no test needed), and one
        // that turns twice round, its second turn crossing the first.
        PairCase{"plainFan",
                 {{0, 0, 0}, {1, 0, 0.1}, {0.5, 0.87, -0.1}, {-0.5, 0.87, 0.1}, {-1, 0, -0.1}, {-0.5, -0.87, 0.1},
                  {0.5, -0.87, -0.1}},
                 {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 1}}, 0, 0, 0},
        PairCase{"fanTwiceRound",
                 {{0, 0, 0}, {1, 0, 0}, {0.5, 0.87, 0}, {-0.5, 0.87, 0}, {-1, 0, 0}, {-0.5, -0.87, 0},
                  {0.5, -0.87, 0}, {1, 0, 0.5}, {0.5, 0.87, -0.5}, {-0.5, 0.87, 0.5}, {-1, 0, -0.5},
                  {-0.5, -0.87, 0.5}, {0.5, -0.87, -0.5}},
                 {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}, {0, 5, 6}, {0, 6, 7}, {0, 7, 8}, {0, 8, 9}, {0, 9, 10},
                  {0, 10, 11}, {0, 11, 12}, {0, 12, 1}},
                 5, 0, 0},
        // The same three vertices twice, and a face without area.
        PairCase{"repeated", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}, 0, 1, 0},
        PairCase{"flat", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 5, 0}}, {{0, 1, 2}, {3, 0, 1}}, 0, 0, 1}),
    [](const testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

namespace {

// A flat sheet, and a wavy one through it, crossing it along many faces.
ZtMesh FlatSheet() { return GridOn(Range(41, 0.25), Range(41, 0.25), 0.0); }
ZtMesh WavySheet()
{
    ZtMesh wave = GridOn(Range(41, 0.25, 0.01), Range(41, 0.25, 0.02), 0.0);
    for (int v = 0; v < wave.GetVertexCount(); ++v) {
        const ZtPoint& p = wave.GetPos(v);
        wave.SetVertex(v, ZtPoint(p.x, p.y, 0.3 * std::sin(p.x * 2.1) * std::cos(p.y * 1.7) + 0.05));
    }
    return wave;
}

}  // namespace

// The answer does not depend on how many threads share the work: a wavy sheet
// through a flat one, crossing it along many faces.
TEST(SelfIntersections, SameAnswerOnAnyNumberOfThreads)
{
    const ZtMesh flat = FlatSheet(), wave = WavySheet();
    const ZtMesh both = Combined(flat, wave);
    ztgeom::ZtSelfIntersectionOptions one, four;
    one.threads = 1;
    four.threads = 4;
    const ztgeom::ZtSelfIntersections a = ztgeom::FindSelfIntersections(both, one);
    const ztgeom::ZtSelfIntersections b = ztgeom::FindSelfIntersections(both, four);
    EXPECT_GT(a.pairs.size(), 100u);
    EXPECT_EQ(a.pairs, b.pairs);
    EXPECT_EQ(a.overlap, b.overlap);
    for (const auto& [f, g] : a.pairs) {
        EXPECT_LT(f, flat.GetFaceCount()) << "each pair is one flat and one wavy face";
        EXPECT_GE(g, flat.GetFaceCount());
    }
}

// A few faces checked against the rest of the mesh find exactly the pairs
// the whole check finds with them: without an index, with an index made
// before they were added, and with one made before they moved there.
TEST(SelfIntersections, AFewFacesMeetWhatTheWholeCheckFindsThemMeeting)
{
    const ZtMesh flat = FlatSheet(), wave = WavySheet();
    const ZtMesh both = Combined(flat, wave);
    const int first = flat.GetFaceCount();
    const ztgeom::ZtSelfIntersections all = ztgeom::FindSelfIntersections(both);
    ASSERT_GT(all.pairs.size(), 100u);
    const auto expected = [&](const std::vector<int>& faces) {
        std::vector<std::pair<int, int>> out;
        for (const auto& [a, b] : all.pairs)
            if (std::count(faces.begin(), faces.end(), a) || std::count(faces.begin(), faces.end(), b)) out.push_back({a, b});
        return out;
    };
    std::vector<int> every7th, waves;
    for (int f = 0; f < both.GetFaceCount(); f += 7) every7th.push_back(f);
    for (int f = first; f < both.GetFaceCount(); ++f) waves.push_back(f);

    const ztgeom::ZtFaceIndex index(both);
    EXPECT_EQ(ztgeom::FindIntersectionsOfNewFaces(both, first).pairs, all.pairs);
    EXPECT_EQ(ztgeom::FindIntersectionsOfFaces(both, every7th).pairs, expected(every7th));
    EXPECT_EQ(ztgeom::FindIntersectionsOfFaces(both, every7th, false, &index).pairs, expected(every7th));

    // Added after the index was made.
    ZtMesh growing = flat;
    const ztgeom::ZtFaceIndex before(growing);
    for (const ZtPoint& p : wave.GetPositions()) growing.AddVertex(p);
    for (const ZtTriangle& t : wave.GetTriangles())
        growing.AddFace(t[0] + flat.GetVertexCount(), t[1] + flat.GetVertexCount(), t[2] + flat.GetVertexCount());
    EXPECT_EQ(ztgeom::FindIntersectionsOfFaces(growing, waves, false, &before).pairs, all.pairs);

    // Moved onto the flat sheet after the index was made (from 5 mm above it).
    ZtMesh lifted = both;
    for (int v = flat.GetVertexCount(); v < lifted.GetVertexCount(); ++v) lifted.SetVertex(v, both.GetPos(v) + ZtVector(0, 0, 5));
    const ztgeom::ZtFaceIndex apart(lifted);
    ASSERT_TRUE(ztgeom::FindIntersectionsOfFaces(lifted, waves, false, &apart).Empty());
    for (int v = flat.GetVertexCount(); v < lifted.GetVertexCount(); ++v) lifted.SetVertex(v, both.GetPos(v));
    EXPECT_EQ(ztgeom::FindIntersectionsOfFaces(lifted, waves, false, &apart).pairs, all.pairs);

    // Stopping at the first: one of them.
    const ztgeom::ZtSelfIntersections one = ztgeom::FindIntersectionsOfFaces(both, every7th, true, &index);
    ASSERT_EQ(one.pairs.size(), 1u);
    EXPECT_EQ(std::count(all.pairs.begin(), all.pairs.end(), one.pairs[0]), 1);
}

// Faces that meet at a vertex of a plain sheet are known apart without a
// test: on a crumpled sheet, the pairs found in the whole mesh are exactly
// those found among each pair of its faces taken alone (two faces make no
// fan, so each such pair is tested).
TEST(SelfIntersections, TheWholeMeshFindsWhatEachPairAloneFinds)
{
    std::vector<ZtPoint> points;
    std::vector<ZtTriangle> faces;
    constexpr int kSide = 9;
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
        {
            // Crumpled enough for folds here and there, plain elsewhere.
            const double wx = 0.09 * std::sin(x * 12.9898 + y * 78.233) * std::cos(x * y * 0.7);
            const double wy = 0.09 * std::cos(x * 39.346 + y * 11.135);
            points.emplace_back(x * 0.1 + wx, y * 0.1 + wy, 0.03 * std::sin(x * 4.1 + y * 2.3));
        }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const int a = y * (kSide + 1) + x;
            faces.push_back({a, a + 1, a + kSide + 2});
            faces.push_back({a, a + kSide + 2, a + kSide + 1});
        }
    ZtMesh sheet;
    ASSERT_TRUE(sheet.SetGeometry(points, faces));
    std::vector<std::pair<int, int>> alone;
    for (int f = 0; f < sheet.GetFaceCount(); ++f)
        for (int g = f + 1; g < sheet.GetFaceCount(); ++g)
        {
            ZtMesh two;
            ASSERT_TRUE(two.SetGeometry(points, {faces[size_t(f)], faces[size_t(g)]}));
            if (!ztgeom::FindSelfIntersections(two).pairs.empty()) alone.emplace_back(f, g);
        }
    EXPECT_GT(alone.size(), 0u) << "the sheet is crumpled enough to fold";
    EXPECT_EQ(ztgeom::FindSelfIntersections(sheet).pairs, alone);
}

// A generated jaw is clean; the real scan has what its notes say (27
// non-manifold edges, several parts).
TEST(MeshCheck, GeneratedJawIsCleanAndTheRealScanIsNot)
{
    jawgen::Options o;
    o.triangles = 20000;
    const ZtMeshCheckResult jaw = ZtMeshCheck(jawgen::Generate(false, o).mesh);
    EXPECT_TRUE(jaw.IsClean()) << jaw.log;
    EXPECT_EQ(jaw.holes, 1);

    ZtMesh real;
    if (!ztstl::Read(std::filesystem::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl", real).Ok())
        GTEST_SKIP() << "no real scan";
    const ZtMeshCheckResult r = ZtMeshCheck(real);
    EXPECT_EQ(r.nonManifoldEdges, 27);
    EXPECT_GT(r.smallShells, 0);
    EXPECT_GT(r.intersections + r.overlaps, 0);
    EXPECT_FALSE(r.IsClean());
}

namespace {

// A closed cube and a triangle that touches it at one corner: that corner
// has a closed fan and an open one.
ZtMesh CubeTouchedByATriangle()
{
    ZtMesh m = Cube();
    const int a = m.AddVertex(ZtPoint(-1, -0.5, -0.2)), b = m.AddVertex(ZtPoint(-1, -0.2, -0.6));
    m.AddFace(0, a, b);
    return m;
}

// A generated jaw with faces taken out at random: holes, some of them
// touching at a vertex.
ZtMesh JawWithRandomHoles(unsigned seed, int removed)
{
    jawgen::Options o;
    o.triangles = 8000;
    ZtMesh m = jawgen::Generate(seed % 2 == 0, o).mesh;
    std::mt19937 random(seed);
    std::vector<int> faces;
    for (int i = 0; i < removed; ++i) faces.push_back(int(random() % unsigned(m.GetFaceCount())));
    m.RemoveFaces(faces, true);
    return m;
}

}  // namespace

// Boundary loops counted from the face adjacency give what the halfedge
// mesh gives wherever they answer: every boundary vertex with one boundary
// edge in and one out. Where two holes touch at a vertex the adjacency does
// not answer, and the halfedge way decides.
TEST(BoundaryLoops, TheAdjacencyCountsAsTheHalfedgeMeshWhereverItAnswers)
{
    struct Row
    {
        std::string name;
        ZtMesh mesh;
        int answers;  // 1 the adjacency answers, 0 it leaves it to the halfedges, -1 either
    };
    std::vector<Row> rows;
    rows.push_back({"grid", Grid(6), 1});
    rows.push_back({"hole", GridWithHole(), 1});
    rows.push_back({"touchingHoles", GridWithTouchingHoles(), 0});
    rows.push_back({"fin", GridWithNonManifoldEdge(), -1});
    rows.push_back({"flipped", GridWithFlippedFace(), -1});
    rows.push_back({"smallShell", GridWithSmallShell(), 1});
    rows.push_back({"cube", Cube(), 1});
    rows.push_back({"cubeTouched", CubeTouchedByATriangle(), 1});
    rows.push_back({"fan", NonManifoldFan(), -1});
    const int removed[] = {2, 5, 10, 40, 120, 300};
    for (unsigned seed = 1; seed <= 6; ++seed)
        rows.push_back({"jawHoles" + std::to_string(seed), JawWithRandomHoles(seed, removed[seed - 1]), -1});
    ZtMesh real;
    if (ztstl::Read(std::filesystem::path(VARNELLO_SHARED_DATA) / "real" / "upper_arch_a.stl", real).Ok())
        rows.push_back({"realScan", std::move(real), -1});
    int answered = 0, declined = 0;  // of the jaws with random holes
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int simple = -1;
        const bool answers = ztops::internal::CountSimpleBoundaryLoops(row.mesh, simple);
        const int halfedges = ztops::internal::CountBoundaryLoopsByHalfedges(row.mesh);
        if (row.answers >= 0) EXPECT_EQ(answers, row.answers == 1);
        if (answers) EXPECT_EQ(simple, halfedges);
        EXPECT_EQ(ZtCountBoundaryLoops(row.mesh), halfedges);
        if (row.name.rfind("jawHoles", 0) == 0) (answers ? answered : declined) += 1;
    }
    // The random holes give both kinds.
    EXPECT_GT(answered, 0);
    EXPECT_GT(declined, 0);
}
