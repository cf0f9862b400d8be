// Curve reconstruction: noisy closed curves give one closed ordered loop,
// separate arcs never do.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <random>

#include <gtest/gtest.h>

#include "ZtOptimalTransportation.h"
#include "ZtPolyline.h"

namespace {

const ZtPoint kCentre(1.0, -2.0, 0.0);
constexpr double kRadius = 5.0;

// Points along arcs of the circle (angles in radians), with Gaussian noise
// across it and a few points scattered over the box.
std::vector<ZtPoint> Sample(unsigned seed, int perArc, double noise, const std::vector<std::pair<double, double>>& arcs,
                            int outliers, double z = 0.0)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<ZtPoint> pts;
    for (const auto& [a0, a1] : arcs)
        for (int i = 0; i < perArc; ++i) {
            const double t = a0 + (a1 - a0) * u(rng);
            const double r = kRadius + noise * g(rng);
            pts.emplace_back(kCentre.x + r * std::cos(t), kCentre.y + r * std::sin(t), z);
        }
    for (int i = 0; i < outliers; ++i)
        pts.emplace_back(kCentre.x + 14 * (u(rng) - 0.5), kCentre.y + 14 * (u(rng) - 0.5), z);
    return pts;
}

double RadialError(const ZtPoint& p) { return std::fabs(std::hypot(p.x - kCentre.x, p.y - kCentre.y) - kRadius); }

double SignedArea(const std::vector<ZtPoint>& loop)
{
    double a = 0;
    for (size_t i = 0; i + 1 < loop.size(); ++i) a += loop[i].x * loop[i + 1].y - loop[i + 1].x * loop[i].y;
    return a / 2;
}

struct NoisyCircle
{
    int points;
    double noise;
    int outliers;
};

class ReconstructCircle : public ::testing::TestWithParam<NoisyCircle>
{
};

}  // namespace

TEST_P(ReconstructCircle, GivesOneClosedOrderedLoopOnTheCircle)
{
    const NoisyCircle c = GetParam();
    ZtOptimalTransportation ot(Sample(3, c.points, c.noise, {{0, 2 * M_PI}}, c.outliers, 0.5));
    ASSERT_TRUE(ot.Execute());
    ASSERT_TRUE(ot.IsClosed());
    const std::vector<ZtPoint>& r = ot.GetResult();
    ASSERT_GE(r.size(), 21u);
    EXPECT_EQ(r.front(), r.back());
    for (const ZtPoint& p : r) {
        EXPECT_LT(RadialError(p), 0.2 + 1.5 * c.noise);
        EXPECT_EQ(p.z, ot.GetResult().front().z);
    }
    EXPECT_NEAR(r.front().z, 0.5, 1e-12);
    // Ordered along the circle: short steps, once round, counter-clockwise.
    for (size_t i = 1; i < r.size(); ++i) EXPECT_LT(r[i].DistanceToPoint(r[i - 1]), 2 * ot.GetMaxSpacing());
    EXPECT_NEAR(SignedArea(r), M_PI * kRadius * kRadius, 0.1 * M_PI * kRadius * kRadius);
}

INSTANTIATE_TEST_SUITE_P(Noise, ReconstructCircle,
                         ::testing::Values(NoisyCircle{300, 0.02, 0}, NoisyCircle{300, 0.1, 5},
                                           NoisyCircle{300, 0.25, 5}, NoisyCircle{2000, 0.15, 10}),
                         [](const auto& info) {
                             return "n" + std::to_string(info.param.points) + "_noise" +
                                    std::to_string(int(info.param.noise * 100)) + "_outliers" +
                                    std::to_string(info.param.outliers);
                         });

TEST(ReconstructCurve, TwoSeparateArcsGiveNoClosedLoop)
{
    // Two arcs of 0.8 pi with gaps of 3 mm between their ends.
    for (double noise : {0.03, 0.15}) {
        ZtOptimalTransportation ot(Sample(5, 300, noise, {{0, 0.8 * M_PI}, {M_PI, 1.8 * M_PI}}, 0));
        ASSERT_TRUE(ot.Execute());
        EXPECT_FALSE(ot.IsClosed()) << noise;
        const std::vector<ZtPoint>& r = ot.GetResult();
        ASSERT_GE(r.size(), 2u);
        EXPECT_GT(r.front().DistanceToPoint(r.back()), 1.0);
        // One arc, not bridged to the other: every point near the circle.
        double length = 0;
        for (size_t i = 1; i < r.size(); ++i) length += r[i].DistanceToPoint(r[i - 1]);
        EXPECT_LT(length, 0.8 * M_PI * kRadius + 1.0);
        EXPECT_GT(length, 0.4 * M_PI * kRadius);
        for (const ZtPoint& p : r) EXPECT_LT(RadialError(p), 0.5);
    }
}

TEST(ReconstructCurve, RunsOnOneInputAgree)
{
    // Another reconstruction in between changes the allocator's state, which
    // CGAL's order of equal collapses depends on: the curves agree within the
    // samples' spread.
    const std::vector<ZtPoint> pts = Sample(9, 250, 0.15, {{0, 2 * M_PI}}, 3);
    ZtOptimalTransportation a(pts), other(Sample(5, 300, 0.03, {{0, 0.8 * M_PI}, {M_PI, 1.8 * M_PI}}, 0)), b(pts);
    ASSERT_TRUE(a.Execute());
    ASSERT_TRUE(other.Execute());
    ASSERT_TRUE(b.Execute());
    EXPECT_TRUE(a.IsClosed());
    EXPECT_TRUE(b.IsClosed());
    ZtPolyline pa(a.GetResult());
    for (const ZtPoint& p : b.GetResult()) EXPECT_LT(pa.NearestPoint(p).DistanceToPoint(p), 0.3);
    std::vector<ZtPoint> out;
    b.GetResult(out);
    EXPECT_EQ(out, b.GetResult());
}

TEST(ReconstructCurve, TooFewPointsFail)
{
    ZtOptimalTransportation none({});
    EXPECT_FALSE(none.Execute());
    ZtOptimalTransportation two({{0, 0, 0}, {1, 0, 0}});
    EXPECT_FALSE(two.Execute());
    ZtOptimalTransportation same({{1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}});
    EXPECT_FALSE(same.Execute());
    EXPECT_TRUE(same.GetResult().empty());
    EXPECT_FALSE(same.IsClosed());
}

// Points of a hostile jaw far apart whose last digits differ: about their
// centre, where CGAL works, some of them become one. CGAL keeps one sample
// of a vertex and loses the memory of another given at the same place, so
// each point goes to it once, with the mass of all of them (the sanitizer
// build checks that no byte is lost). The run ends either way.
TEST(ReconstructCurve, PointsThatMeetAboutTheirCentreGoToCgalOnce)
{
    const double far = 1e20;
    const double ulp = std::nextafter(far, 2 * far) - far;
    std::vector<ZtPoint> pts;
    for (int k = 0; k < 20; ++k) pts.emplace_back(-3 * far, k * 1e19, 0.0);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j) pts.emplace_back(far + i * ulp, double(j), 0.0);
    std::vector<ZtPoint> distinct = pts;
    std::sort(distinct.begin(), distinct.end(),
              [](const ZtPoint& a, const ZtPoint& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    ASSERT_EQ(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 38) << "every point differs";
    ZtOptimalTransportation cloud(pts);
    cloud.Execute();
    for (const ZtPoint& p : cloud.GetResult()) EXPECT_TRUE(p.IsFinite());
}

// The reconstruction as an operation: options out of range are refused
// before any work, a cloud without a line fails with an empty result, and
// every answer carries its log line.
TEST(ReconstructCurve, TheOperationRefusesBadOptionsAndLogsItsAnswer)
{
    const std::vector<ZtPoint> circle = Sample(3, 200, 0.05, {{0.0, 2 * M_PI}}, 0);
    struct Case
    {
        const char* name;
        std::vector<ZtPoint> points;
        ZtCurveReconstructionOptions options;
        ZtOpStatus status;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"a circle", circle, {}, ZtOpStatus::Ok},
        {"a negative tolerance", circle, {-1.0, 0.25}, ZtOpStatus::InvalidInput},
        {"no spacing", circle, {0.0, 0.0}, ZtOpStatus::InvalidInput},
        {"a spacing that is no number", circle, {0.0, nan}, ZtOpStatus::InvalidInput},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, {}, ZtOpStatus::Failed},
    };
    for (const Case& c : cases) {
        const ZtCurveReconstructionResult r = ZtReconstructCurve(c.points, c.options);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.log;
        EXPECT_FALSE(r.log.empty()) << c.name;
        EXPECT_EQ(r.points.empty(), !r.IsOk()) << c.name;
        if (!r.IsOk()) continue;
        EXPECT_TRUE(r.closed) << c.name;
        for (const ZtPoint& p : r.points) EXPECT_LT(RadialError(p), 0.3) << c.name;
        ZtOptimalTransportation shell(c.points);
        ASSERT_TRUE(shell.Execute()) << c.name;
        EXPECT_EQ(shell.IsClosed(), r.closed) << c.name;
    }
}
