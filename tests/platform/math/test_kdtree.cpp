/*
 * Checks ZtKDTree against a linear scan. Searches on 5000 random points must match the brute-force
 * nearest point, and some queries lie outside the cloud. A radius search must find every point a
 * scan finds and list them by growing distance, and the k-nearest list must start with the nearest
 * point. An empty tree must report nothing found.
 */
#include <random>

#include <gtest/gtest.h>

#include "ZtKDTree.h"

namespace {
// Returns the index of the first closest point, or -1 for an empty list. Squared distances order
// points the same as distances, so no square root is taken. The strict < keeps the earliest of
// tied points.
int BruteNearest(const std::vector<ZtPoint>& pts, const ZtPoint& q)
{
    int best = -1;
    double bd = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const double d = pts[i].SquaredDistanceToPoint(q);
        if (best < 0 || d < bd) { bd = d; best = int(i); }
    }
    return best;
}
}  // namespace

TEST(KDTree, NearestMatchesBruteForceOnRandomPoints)
{
    // Fixed seeds make every run see the same points and queries.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> u(-30, 30);
    std::vector<ZtPoint> pts(5000);
    for (auto& p : pts) p = ZtPoint(u(rng), u(rng), u(rng));
    const ZtKDTree tree(pts);
    for (int i = 0; i < 500; ++i) {
        // Scaling by 1.2 widens queries to -36..36, so some fall beyond the cloud's -30..30.
        const ZtPoint q(u(rng) * 1.2, u(rng) * 1.2, u(rng) * 1.2);
        ZtPoint nearest;
        int index = -1;
        const double d = tree.SearchNearest(q, nearest, index);
        const int expected = BruteNearest(pts, q);
        // Ties are possible in principle; compare distances, then the point.
        EXPECT_DOUBLE_EQ(d, pts[size_t(expected)].DistanceToPoint(q));
        // The point is checked against the tree's own index, not the brute-force one, so a tie
        // with equal distance does not fail the test.
        EXPECT_EQ(nearest, pts[size_t(index)]);
    }
    // Querying a tree point finds itself at distance 0.
    ZtPoint n;
    int idx;
    // A query on a stored point must give exactly 0.0 and that point's index.
    EXPECT_EQ(tree.SearchNearest(pts[42], n, idx), 0.0);
    EXPECT_EQ(idx, 42);
}

TEST(KDTree, KNearestAndRadiusAreSortedAndComplete)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 10);
    std::vector<ZtPoint> pts(800);
    for (auto& p : pts) p = ZtPoint(u(rng), u(rng), u(rng));
    const ZtKDTree tree(pts);
    const ZtPoint q(5, 5, 5);
    const auto within = tree.SearchRadius(q, 2.0);
    size_t brute = 0;
    // The bool adds 1 for each point at distance 2.0 or less, so the radius is inclusive.
    for (const auto& p : pts) brute += p.DistanceToPoint(q) <= 2.0;
    EXPECT_EQ(within.size(), brute);
    // Each neighbouring pair in the result must be in non-decreasing distance.
    for (size_t i = 1; i < within.size(); ++i)
        EXPECT_LE(pts[size_t(within[i - 1])].DistanceToPoint(q), pts[size_t(within[i])].DistanceToPoint(q));
    const auto k = tree.SearchKNearest(q, 5);
    ASSERT_EQ(k.size(), 5u);
    EXPECT_EQ(k[0], BruteNearest(pts, q));
}

TEST(KDTree, EmptyTreeFindsNothing)
{
    const ZtKDTree tree({});
    ZtPoint n;
    // idx starts at 7 so the check below proves the search overwrites it.
    int idx = 7;
    // A negative distance, not 0, tells the caller that nothing was found.
    EXPECT_LT(tree.SearchNearest(ZtPoint(), n, idx), 0.0);
    EXPECT_EQ(idx, -1);
    EXPECT_TRUE(tree.SearchKNearest(ZtPoint(), 3).empty());
}
