// The per-jaw parameter data: computed for two jaws at once, read-only
// entries that outlive their removal.
#include <thread>

#include <gtest/gtest.h>

#include "GeomFixtures.h"
#include "JawGen.h"
#include "ZtCurvature.h"
#include "ZtParameterData.h"

namespace {
class ParameterData : public ::testing::Test
{
protected:
    void SetUp() override { ZtParameterData::ResetInstance(); }
    void TearDown() override { ZtParameterData::ResetInstance(); }
    ZtParameterData& data = *ZtParameterData::GetInstance();
};
}  // namespace

TEST_F(ParameterData, TwoJawsAreComputedAtOnceOnTwoThreads)
{
    jawgen::Options options;
    options.triangles = 20000;
    const jawgen::Jaw upper = jawgen::Generate(true, options);
    const jawgen::Jaw lower = jawgen::Generate(false, options);
    std::thread a([&] { data.AddItem(&upper.mesh); });
    std::thread b([&] { data.AddItem(&lower.mesh); });
    a.join();
    b.join();
    ASSERT_TRUE(data.IsMeshInMap(&upper.mesh));
    ASSERT_TRUE(data.IsMeshInMap(&lower.mesh));
    EXPECT_EQ(data.GetItemCount(), 2);

    for (const jawgen::Jaw* jaw : {&upper, &lower}) {
        const auto item = data.GetItem(&jaw->mesh);
        ASSERT_TRUE(item);
        const ZtMesh& m = jaw->mesh;
        EXPECT_EQ(item->GetVertexCount(), m.GetVertexCount());
        EXPECT_EQ(item->GetFaceCount(), m.GetFaceCount());
        std::vector<double> expected;
        ZtCurvature(m).NormalizeMeanCurvature(expected);
        EXPECT_EQ(item->GetMeanCurvature(), expected);
        EXPECT_EQ(item->GetNormals().size(), size_t(m.GetVertexCount()));
        EXPECT_EQ(item->GetBaryCentre(), m.GetBaryCentre());
        EXPECT_GT(item->GetMeanEdgeLength(), 0.0);
        for (int v : {0, 17, m.GetVertexCount() / 2, m.GetVertexCount() - 1}) {
            const ZtPoint p = m.GetPos(v) + ZtVector(0.01, -0.02, 0.005);
            EXPECT_EQ(m.GetPos(item->NearestVertex(p)), m.GetPos(geomfixtures::NearestVertex(m, p)));
        }
    }
}

TEST_F(ParameterData, EntriesOutliveTheirRemovalAndAreReplacedOnAdd)
{
    ZtMesh grid = fixtures::Grid(4);
    data.AddItem(&grid);
    const auto first = data.GetItem(&grid);
    ASSERT_TRUE(first);
    data.RemoveItem(&grid);
    EXPECT_FALSE(data.IsMeshInMap(&grid));
    EXPECT_FALSE(data.GetItem(&grid));
    EXPECT_EQ(first->GetVertexCount(), 25);  // still readable

    data.AddItem(&grid);
    grid.SetVertex(0, ZtPoint(-5, -5, 0));
    EXPECT_EQ(data.GetItem(&grid)->GetBBox().GetMin(), ZtPoint(-5, -5, 0)) << "recomputed where it is read";
    EXPECT_EQ(first->GetBBox().GetMin(), ZtPoint(0, 0, 0)) << "a reader's entry stays as it was";
    grid.SetVertex(0, ZtPoint(-6, -5, 0));
    data.AddItem(&grid);  // recomputed at once
    EXPECT_EQ(data.GetItemCount(), 1);
    EXPECT_EQ(data.GetItem(&grid)->GetBBox().GetMin(), ZtPoint(-6, -5, 0));
    {
        const ZtMesh dies = fixtures::Grid(2);
        data.AddItem(&dies);
        EXPECT_EQ(data.GetItemCount(), 2);
    }
    EXPECT_EQ(data.GetItemCount(), 1) << "a mesh that dies leaves the registry";

    data.AddItem(nullptr);
    data.RemoveItem(nullptr);
    EXPECT_FALSE(data.IsMeshInMap(nullptr));
    const ZtMesh empty;
    data.AddItem(&empty);
    EXPECT_TRUE(data.GetItem(&empty)->GetMeanCurvature().empty());
    EXPECT_EQ(data.GetItem(&empty)->NearestVertex(ZtPoint()), -1);
    data.Clear();
    EXPECT_EQ(data.GetItemCount(), 0);
}
