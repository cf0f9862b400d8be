// Shortest vertex paths: against a brute-force Dijkstra, tie-breaking, the
// registry and its use from several threads.
#include <atomic>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "GeomFixtures.h"
#include "ZtShortestPath.h"

namespace {

// Dijkstra without a queue: the nearest unsettled vertex by a linear scan.
std::vector<double> BruteForceDistances(const ZtMesh& m, int from)
{
    const int n = m.GetVertexCount();
    std::vector<double> d(static_cast<size_t>(n), std::numeric_limits<double>::infinity());
    std::vector<char> done(static_cast<size_t>(n), 0);
    d[size_t(from)] = 0;
    std::vector<int> nb;
    for (;;) {
        int v = -1;
        for (int i = 0; i < n; ++i)
            if (!done[size_t(i)] && (v < 0 || d[size_t(i)] < d[size_t(v)])) v = i;
        if (v < 0 || !std::isfinite(d[size_t(v)])) break;
        done[size_t(v)] = 1;
        m.GetAdjacentVertices(v, nb);
        for (int w : nb) d[size_t(w)] = std::min(d[size_t(w)], d[size_t(v)] + m.GetPos(v).DistanceToPoint(m.GetPos(w)));
    }
    return d;
}

// The path runs along edges from `from` to `to`; its length.
double CheckedLength(const ZtMesh& m, const std::vector<int>& path, int from, int to)
{
    EXPECT_FALSE(path.empty());
    if (path.empty()) return -1;
    EXPECT_EQ(path.front(), from);
    EXPECT_EQ(path.back(), to);
    double len = 0;
    for (size_t i = 1; i < path.size(); ++i) {
        EXPECT_GE(m.GetEdgeIdFromVertex(path[i - 1], path[i]), 0) << "step " << i;
        len += m.GetPos(path[i - 1]).DistanceToPoint(m.GetPos(path[i]));
    }
    return len;
}

class ShortestPath : public ::testing::Test
{
protected:
    void SetUp() override { ZtShortestPath::ResetInstance(); }
    void TearDown() override { ZtShortestPath::ResetInstance(); }
    ZtShortestPath& sp = *ZtShortestPath::GetInstance();
};

}  // namespace

TEST_F(ShortestPath, LengthsEqualBruteForceDijkstraOnRandomMeshes)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const ZtMesh m = geomfixtures::RandomMesh(seed, 16, 0.12);
        sp.AddItem(&m);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pick(0, m.GetVertexCount() - 1);
        for (int q = 0; q < 6; ++q) {
            const int from = pick(rng);
            const std::vector<double> d = BruteForceDistances(m, from);
            for (int k = 0; k < 10; ++k) {
                const int to = pick(rng);
                std::vector<int> path;
                double length = -1;
                const bool found = sp.GetShortestVertexPath(&m, from, to, path, &length);
                ASSERT_EQ(found, std::isfinite(d[size_t(to)])) << seed << " " << from << " " << to;
                if (!found) {
                    EXPECT_TRUE(path.empty());
                    EXPECT_EQ(length, 0);
                    continue;
                }
                EXPECT_NEAR(CheckedLength(m, path, from, to), d[size_t(to)], 1e-9);
                EXPECT_NEAR(length, d[size_t(to)], 1e-9);
            }
        }
        sp.RemoveItem(&m);
    }
}

TEST_F(ShortestPath, TiesAreAlwaysBrokenTheSameWay)
{
    // A flat unit grid: between (0, 0) and (6, 2) many paths are equally short.
    const ZtMesh grid = fixtures::Grid(8);
    const int a = 0, b = 2 * 9 + 6;
    sp.AddItem(&grid);
    std::vector<int> first, again, back;
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, a, b, first));
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, a, b, again));
    EXPECT_EQ(again, first);
    // The other way round: the same vertices reversed.
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, b, a, back));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, first);
    // After other queries, on a copy elsewhere in memory, without the registry,
    // after registering again.
    std::vector<int> other;
    sp.GetShortestVertexPath(&grid, 5, 70, other);
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, a, b, again));
    EXPECT_EQ(again, first);
    const ZtMesh copy = grid;
    sp.AddItem(&copy);
    ASSERT_TRUE(sp.GetShortestVertexPath(&copy, a, b, again));
    EXPECT_EQ(again, first);
    ASSERT_TRUE(ZtShortestPath::ComputePath(grid, a, b, again));
    EXPECT_EQ(again, first);
    sp.AddItem(&grid);
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, a, b, again));
    EXPECT_EQ(again, first);
    // And from other threads.
    std::vector<std::vector<int>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] { sp.GetShortestVertexPath(&grid, a, b, results[t]); });
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, first);
}

TEST_F(ShortestPath, EdgeCasesOfTheQuery)
{
    const ZtMesh grid = fixtures::Grid(4, {5, 6, 9, 10});  // the middle 2 x 2 quads left out
    std::vector<int> path{1, 2, 3};
    double length = 7;
    // Not registered.
    EXPECT_FALSE(sp.GetShortestVertexPath(&grid, 0, 24, path, &length));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(length, 0);
    sp.AddItem(&grid);
    EXPECT_TRUE(sp.IsMeshInMap(&grid));
    // To itself.
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, 7, 7, path, &length));
    EXPECT_EQ(path, std::vector<int>{7});
    EXPECT_EQ(length, 0);
    // Ids out of range.
    EXPECT_FALSE(sp.GetShortestVertexPath(&grid, -1, 3, path));
    EXPECT_FALSE(sp.GetShortestVertexPath(&grid, 3, 25, path));
    EXPECT_TRUE(path.empty());
    // The middle vertex (2, 2) lost its faces: nothing reaches it.
    EXPECT_FALSE(sp.GetShortestVertexPath(&grid, 0, 12, path));
    // Around the hole.
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, 10, 14, path, &length));
    EXPECT_NEAR(length, CheckedLength(grid, path, 10, 14), 1e-12);
    EXPECT_NEAR(length, BruteForceDistances(grid, 10)[14], 1e-12);
    EXPECT_NEAR(length, 4 + std::sqrt(2.0), 1e-12);
    // Null and unknown meshes are ignored by the registry.
    sp.AddItem(nullptr);
    sp.RemoveItem(nullptr);
    EXPECT_EQ(sp.GetItemCount(), 1);
}

TEST_F(ShortestPath, RegistryAddsRemovesAndRebuilds)
{
    ZtMesh grid = fixtures::Grid(3);
    sp.AddItem(&grid);
    std::vector<int> path;
    double before = 0, after = 0;
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, 0, 15, path, &before));
    EXPECT_NEAR(before, 3 * std::sqrt(2.0), 1e-12);
    // The mesh grows longer: nobody tells the registry, and the next query
    // is answered from the mesh as it is now, its snapshot taken once.
    for (int v = 0; v < grid.GetVertexCount(); ++v) grid.SetVertex(v, grid.GetPos(v) + ZtVector(grid.GetPos(v).x, 0, 0));
    EXPECT_FALSE(sp.IsCurrent(&grid));
    const int makes = sp.GetMakeCount();
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, 0, 15, path, &after));
    EXPECT_GT(after, before + 1);
    ASSERT_TRUE(sp.GetShortestVertexPath(&grid, 0, 15, path, &after));
    EXPECT_EQ(sp.GetMakeCount(), makes + 1);
    EXPECT_TRUE(sp.IsCurrent(&grid));
    sp.RemoveItem(&grid);
    EXPECT_FALSE(sp.IsMeshInMap(&grid));
    EXPECT_FALSE(sp.GetShortestVertexPath(&grid, 0, 15, path));
    // A registered mesh that dies leaves the registry (its address may be
    // given to the next mesh).
    {
        const ZtMesh gone = fixtures::Grid(2);
        sp.AddItem(&gone);
        EXPECT_TRUE(sp.IsMeshInMap(&gone));
    }
    EXPECT_EQ(sp.GetItemCount(), 0);
    sp.AddItem(&grid);
    ZtShortestPath::ResetInstance();
    EXPECT_EQ(sp.GetItemCount(), 0);
    EXPECT_EQ(ZtShortestPath::GetInstance(), &sp);
}

TEST_F(ShortestPath, QueriesRunWhileOtherThreadsChangeTheRegistry)
{
    const ZtMesh jawLike = geomfixtures::RandomMesh(7, 40, 0.0);
    std::vector<ZtMesh> regions;
    for (unsigned s = 0; s < 4; ++s) regions.push_back(geomfixtures::RandomMesh(20 + s, 12, 0.0));
    sp.AddItem(&jawLike);
    std::vector<int> expected;
    double expectedLength = 0;
    ASSERT_TRUE(sp.GetShortestVertexPath(&jawLike, 0, jawLike.GetVertexCount() - 1, expected, &expectedLength));

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            std::vector<int> path;
            while (!stop) {
                if (!sp.GetShortestVertexPath(&jawLike, 0, jawLike.GetVertexCount() - 1, path) || path != expected)
                    ++wrong;
                ++done;
            }
        });
    // Like the crown-outline commands: register a region, ask, remove it.
    for (int round = 0; round < 20; ++round)
        for (auto& r : regions) {
            sp.AddItem(&r);
            std::vector<int> path;
            EXPECT_TRUE(sp.GetShortestVertexPath(&r, 0, r.GetVertexCount() - 1, path));
            sp.RemoveItem(&r);
        }
    while (done < 30) std::this_thread::yield();
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(sp.GetItemCount(), 1);
}
