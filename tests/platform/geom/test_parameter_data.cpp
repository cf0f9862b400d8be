// The per-jaw parameter data: kept with each jaw, made for two jaws at once,
// made again after the jaw changed, read-only values that outlive their drop.
#include <thread>

#include <gtest/gtest.h>

#include "GeomFixtures.h"
#include "JawGen.h"
#include "ZtCurvature.h"
#include "ZtModelEntities.h"
#include "ZtParameterData.h"

namespace {
// Copies the mesh's geometry into a new jaw and returns it by value, so the jaw starts with no
// parameter data.
ZtJaw JawOf(const ZtMesh& mesh)
{
    ZtJaw jaw;
    jaw.CopyGeometry(mesh);
    return jaw;
}
}  // namespace

TEST(ParameterData, TwoJawsAreComputedAtOnceOnTwoThreads)
{
    jawgen::Options options;
    options.triangles = 20000;
    const ZtJaw upper = JawOf(jawgen::Generate(true, options).mesh);
    const ZtJaw lower = JawOf(jawgen::Generate(false, options).mesh);
    // ZtFindJawParameters only looks up existing data and returns an empty handle here, while
    // ZtJawParameters builds the data on first use.
    EXPECT_FALSE(ZtFindJawParameters(upper)) << "nothing is made before it is asked for";
    // Both lambdas capture the jaws by reference, so the joins must come before the loop below
    // reads the results.
    std::thread a([&] { ZtJawParameters(upper); });
    std::thread b([&] { ZtJawParameters(lower); });
    a.join();
    b.join();

    for (const ZtJaw* jaw : {&upper, &lower}) {
        const auto item = ZtFindJawParameters(*jaw);
        ASSERT_TRUE(item);
        // A second ZtJawParameters call must return the same object that the threads built, not
        // build a new one.
        EXPECT_EQ(item, ZtJawParameters(*jaw)) << "made once";
        const ZtMesh& m = *jaw;
        EXPECT_EQ(item->GetVertexCount(), m.GetVertexCount());
        EXPECT_EQ(item->GetFaceCount(), m.GetFaceCount());
        std::vector<double> expected;
        ZtCurvature(m).NormalizeMeanCurvature(expected);
        EXPECT_EQ(item->GetMeanCurvature(), expected);
        EXPECT_EQ(item->GetNormals().size(), size_t(m.GetVertexCount()));
        EXPECT_EQ(item->GetBaryCentre(), m.GetBaryCentre());
        EXPECT_GT(item->GetMeanEdgeLength(), 0.0);
        // Checks the first vertex, vertex 17, the middle vertex and the last one, each offset
        // slightly. Positions rather than ids are compared, so a tie between vertices at one spot
        // still passes.
        for (int v : {0, 17, m.GetVertexCount() / 2, m.GetVertexCount() - 1}) {
            const ZtPoint p = m.GetPos(v) + ZtVector(0.01, -0.02, 0.005);
            EXPECT_EQ(m.GetPos(item->NearestVertex(p)), m.GetPos(geomfixtures::NearestVertex(m, p)));
        }
    }
}

TEST(ParameterData, ValuesOutliveTheirDropAndFollowTheJawsGeometry)
{
    // Grid(4) gives 5 x 5 = 25 vertices, the count checked below.
    ZtJaw grid = JawOf(fixtures::Grid(4));
    const auto first = ZtJawParameters(grid);
    ASSERT_TRUE(first);
    // The jaw lets go of its data, but `first` still holds the object, so reading from it remains
    // valid.
    ZtDropJawParameters(grid);
    EXPECT_FALSE(ZtFindJawParameters(grid));
    EXPECT_EQ(first->GetVertexCount(), 25) << "still readable";

    ZtJawParameters(grid);
    // Moving vertex 0 to (-5, -5, 0) changes the geometry, so the stored data no longer match it.
    // The bounding-box minimum of data made afresh must then be that point.
    grid.SetVertex(0, ZtPoint(-5, -5, 0));
    EXPECT_FALSE(ZtFindJawParameters(grid)) << "data of the old geometry are never handed out";
    EXPECT_EQ(ZtJawParameters(grid)->GetBBox().GetMin(), ZtPoint(-5, -5, 0)) << "made again where they are read";
    EXPECT_EQ(first->GetBBox().GetMin(), ZtPoint(0, 0, 0)) << "a reader's value stays as it was";

    // Only the copy is checked for missing data. The original jaw still keeps the data built by
    // the line above.
    const ZtJaw copy = grid;
    EXPECT_FALSE(ZtFindJawParameters(copy)) << "a copy of the jaw starts without data";
    EXPECT_TRUE(ZtFindJawParameters(grid));

    // A jaw with no geometry still gets a data object: its curvature list is empty and
    // NearestVertex returns -1.
    const ZtJaw empty;
    EXPECT_TRUE(ZtJawParameters(empty)->GetMeanCurvature().empty());
    EXPECT_EQ(ZtJawParameters(empty)->NearestVertex(ZtPoint()), -1);
}
