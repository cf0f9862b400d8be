// B-spline curves and lofted surfaces: interpolation, approximation with
// fixed points within a tolerance, nearest points, data and equality.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "ZtNurbsCurve.h"
#include "ZtNurbsSurface.h"

namespace {

std::vector<ZtPoint> Helix(int n)
{
    std::vector<ZtPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double t = 0.4 * i;
        pts.emplace_back(5 * std::cos(t), 5 * std::sin(t), 0.7 * t);
    }
    return pts;
}

// A tooth-outline-like loop: an ellipse with a wobble, noisy, `n` points.
std::vector<ZtPoint> NoisyLoop(int n, double noise, unsigned seed)
{
    // A fixed seed gives every run the same noisy points, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0, noise);
    std::vector<ZtPoint> pts;
    for (int i = 0; i < n; ++i) {
        // The angle steps by 2π/n and stops one step short of a full turn, so the first point is
        // never repeated at the end; a closed fit joins the seam itself.
        const double t = 2 * M_PI * i / n;
        // The radius swings between 0.85 and 1.15 three times per turn, giving three lobes, while
        // z rises and falls twice, so the loop is not planar.
        const double r = 1 + 0.15 * std::cos(3 * t);
        pts.emplace_back(5 * r * std::cos(t) + g(rng), 4 * r * std::sin(t) + g(rng), 0.5 * std::sin(2 * t) + g(rng));
    }
    return pts;
}

// Measures against the whole curve, not only at a point's own parameter, so a fit that passes its
// samples but bulges between them is still caught.
double DistanceToCurve(const ZtBSplineCurve& c, const ZtPoint& p)
{
    double t;
    ZtPoint q;
    c.FindNearestPoint(p, t, q);
    return q.DistanceToPoint(p);
}

}  // namespace

TEST(BSplineCurve, InterpolationPassesThroughEveryPoint)
{
    const std::vector<ZtPoint> open = Helix(12);
    // Twelve points give a cubic with one control point per point, which the next checks confirm.
    const auto c = ZtBSplineCurve::CreateInterpolateCurve(open, false);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsClosed());
    EXPECT_EQ(c->GetDegree(), 3);
    EXPECT_EQ(c->CtrlPoints().size(), open.size());
    // The parameter runs from 0 to 1, and an open interpolant hits its end points exactly, so
    // these are compared with equality rather than a tolerance.
    EXPECT_EQ(c->Evaluate(0), open.front());
    EXPECT_EQ(c->Evaluate(1), open.back());
    for (size_t i = 0; i < open.size(); ++i)
        EXPECT_LT(c->Evaluate(c->GetPointParam(int(i))).DistanceToPoint(open[i]), 1e-9) << i;
    // Open curves start and end at their first and last control points.
    EXPECT_EQ(c->CtrlPoints().front(), open.front());

    // Zero noise puts the 16 points exactly on the lobed ellipse.
    std::vector<ZtPoint> loop = NoisyLoop(16, 0.0, 1);
    const auto l = ZtBSplineCurve::CreateInterpolateCurve(loop, true);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->IsClosed());
    for (size_t i = 0; i < loop.size(); ++i)
        EXPECT_LT(l->Evaluate(l->GetPointParam(int(i))).DistanceToPoint(loop[i]), 1e-9) << i;
    // Smooth through the seam.
    EXPECT_EQ(l->Evaluate(1.0), l->Evaluate(0.0));
    // Position and first derivative agree from both sides of the seam, so the closed curve is
    // smooth there, not just joined.
    EXPECT_LT(l->Evaluate(1 - 1e-9).DistanceToPoint(l->Evaluate(0)), 1e-6);
    const ZtVector d0 = l->Derivative(1e-9), d1 = l->Derivative(1 - 1e-9);
    EXPECT_LT((d0 - d1).Magnitude(), 1e-4 * d0.Magnitude());
    // A last point equal to the first is the same loop.
    loop.push_back(loop.front());
    const auto again = ZtBSplineCurve::CreateInterpolateCurve(loop, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->CtrlPoints(), l->CtrlPoints());
    // The repeated point, index 16, takes the same parameter 0 as point 0, because it is the same
    // place on the loop.
    EXPECT_EQ(again->GetPointParam(16), 0.0);
}

TEST(BSplineCurve, FewPointsLowerTheDegreeAndTooFewGiveNoCurve)
{
    // With only two points the degree drops to 1. The parameter then runs evenly along the
    // segment, so 0.25 of a length-2 segment lands at x = 0.5.
    const auto line = ZtBSplineCurve::CreateInterpolateCurve({{0, 0, 0}, {2, 0, 0}}, false);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->GetDegree(), 1);
    EXPECT_LT(line->Evaluate(0.25).DistanceToPoint(ZtPoint(0.5, 0, 0)), 1e-12);
    const auto arc = ZtBSplineCurve::CreateInterpolateCurve({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, false);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->GetDegree(), 2);
    // Three distinct points are enough for a closed curve, which is kept at degree 2.
    const auto tri = ZtBSplineCurve::CreateInterpolateCurve({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, true);
    ASSERT_TRUE(tri);
    EXPECT_EQ(tri->GetDegree(), 2);

    // Refused inputs: none or one point, coincident points, a closed curve with fewer than three
    // distinct points, and a NaN coordinate. Each gives a null result rather than a degenerate
    // curve.
    EXPECT_FALSE(ZtBSplineCurve::CreateInterpolateCurve({}, false));
    EXPECT_FALSE(ZtBSplineCurve::CreateInterpolateCurve({{1, 1, 1}}, false));
    EXPECT_FALSE(ZtBSplineCurve::CreateInterpolateCurve({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false));
    EXPECT_FALSE(ZtBSplineCurve::CreateInterpolateCurve({{0, 0, 0}, {1, 0, 0}}, true));
    EXPECT_FALSE(ZtBSplineCurve::CreateInterpolateCurve({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, true));
    EXPECT_FALSE(ZtBSplineCurve::CreateInterpolateCurve({{0, 0, 0}, {NAN, 0, 0}, {2, 0, 0}}, false));
    const ZtBSplineCurve empty;
    EXPECT_FALSE(empty.IsValid());
    double t = 7;
    ZtPoint q;
    // A default curve has nothing to project onto, so the search reports failure.
    EXPECT_FALSE(empty.FindNearestPoint(ZtPoint(1, 2, 3), t, q));
}

// One case of the parameterised test below: whether the curve is closed, and the largest distance
// allowed from any input point.
struct Approximation
{
    bool closed;
    double tolerance;
};

class ApproximateCurve : public ::testing::TestWithParam<Approximation>
{
};

TEST_P(ApproximateCurve, KeepsFixedPointsExactlyAndStaysWithinTheTolerance)
{
    const Approximation a = GetParam();
    const std::vector<ZtPoint> pts = NoisyLoop(120, 0.03, 7);
    // The list holds out-of-range indices (500 and -3) and a repeated 20. The build must still
    // succeed, and only the six valid indices are checked below.
    const std::vector<int> fixed = {0, 7, 20, 21, 64, 119, 500, -3, 20};
    const auto c = ZtBSplineCurve::CreateApproximateCurve(pts, fixed, a.closed, a.tolerance);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->IsClosed(), a.closed);
    // Fewer control points than points: it approximates.
    EXPECT_LT(c->CtrlPoints().size(), pts.size() / 2);
    for (int i : {0, 7, 20, 21, 64, 119}) EXPECT_LT(c->Evaluate(c->GetPointParam(i)).DistanceToPoint(pts[size_t(i)]), 1e-9) << i;
    for (size_t i = 0; i < pts.size(); ++i) {
        // Both measures are checked, the point at its own parameter and the nearest point anywhere
        // on the curve, and both must be within the tolerance.
        EXPECT_LE(c->Evaluate(c->GetPointParam(int(i))).DistanceToPoint(pts[i]), a.tolerance) << i;
        EXPECT_LE(DistanceToCurve(*c, pts[i]), a.tolerance) << i;
    }
    // A looser tolerance needs no more control points.
    const auto looser = ZtBSplineCurve::CreateApproximateCurve(pts, fixed, a.closed, 2 * a.tolerance);
    ASSERT_TRUE(looser);
    EXPECT_LE(looser->CtrlPoints().size(), c->CtrlPoints().size());
    // An open curve keeps its ends.
    if (!a.closed) {
        EXPECT_LT(c->Evaluate(0).DistanceToPoint(pts.front()), 1e-9);
        EXPECT_LT(c->Evaluate(1).DistanceToPoint(pts.back()), 1e-9);
    }
}

// Names come from closedness and the tolerance in thousandths, so {true, 0.15} becomes
// "closed_150um".
INSTANTIATE_TEST_SUITE_P(Tolerances, ApproximateCurve,
                         ::testing::Values(Approximation{true, 0.15}, Approximation{true, 0.3},
                                           Approximation{false, 0.15}, Approximation{false, 0.3}),
                         [](const auto& info) {
                             return std::string(info.param.closed ? "closed" : "open") + "_" +
                                    std::to_string(int(info.param.tolerance * 1000)) + "um";
                         });

TEST(BSplineCurve, ASmoothCurveNeedsFewControlPointsForATightTolerance)
{
    // The cut-line smoothing's 0.015 on a smooth outline of 120 points.
    const std::vector<ZtPoint> pts = NoisyLoop(120, 0.0, 1);
    // Points 0 and 60 sit on opposite sides of the 120-point loop.
    const auto c = ZtBSplineCurve::CreateApproximateCurve(pts, {0, 60}, true, 0.015);
    ASSERT_TRUE(c);
    EXPECT_LT(c->CtrlPoints().size(), 40u);
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_LE(DistanceToCurve(*c, pts[i]), 0.015);
}

TEST(BSplineCurve, ATinyToleranceInterpolates)
{
    const std::vector<ZtPoint> pts = NoisyLoop(40, 0.05, 3);
    // A tolerance of 1e-7 leaves no room to approximate, so with no fixed points every point is
    // still met.
    const auto c = ZtBSplineCurve::CreateApproximateCurve(pts, {}, true, 1e-7);
    ASSERT_TRUE(c);
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_LT(c->Evaluate(c->GetPointParam(int(i))).DistanceToPoint(pts[i]), 1e-7);
}

TEST(BSplineCurve, NearestPointMatchesDenseSampling)
{
    const auto c = ZtBSplineCurve::CreateApproximateCurve(NoisyLoop(60, 0.02, 11), {}, true, 0.05);
    ASSERT_TRUE(c);
    std::vector<ZtPoint> dense;
    // The densest sample of the curve gives an upper bound on each true distance, against which
    // the nearest-point search is judged.
    c->GetSamplePoints(20000, dense);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-8, 8);
    for (int k = 0; k < 60; ++k) {
        const ZtPoint p(u(rng), u(rng), 0.3 * u(rng));
        double best = 1e300;
        for (const ZtPoint& q : dense) best = std::min(best, q.DistanceToPoint(p));
        double t = -1;
        ZtPoint q;
        ASSERT_TRUE(c->FindNearestPoint(p, t, q));
        EXPECT_GE(t, 0.0);
        EXPECT_LT(t, 1.0);
        EXPECT_LT(q.DistanceToPoint(c->Evaluate(t)), 1e-12);
        // The search may beat the sampled distance but may not fall short of it. The 1e-3 margin
        // below allows for the gaps between 20000 samples.
        EXPECT_LE(q.DistanceToPoint(p), best + 1e-9) << k;
        EXPECT_GT(q.DistanceToPoint(p), best - 1e-3) << k;
        // A start parameter never makes it worse.
        double t2;
        ZtPoint q2;
        // The start parameter is half a turn from the answer, so the search must recover from a
        // poor guess.
        c->FindNearestPoint(p, t2, q2, std::fmod(t + 0.5, 1.0));
        EXPECT_LE(q2.DistanceToPoint(p), q.DistanceToPoint(p) + 1e-12);
    }
}

TEST(BSplineCurve, ParametersSamplesAndReversal)
{
    const std::vector<ZtPoint> pts = Helix(9);
    auto c = ZtBSplineCurve::CreateInterpolateCurve(pts, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetPointParam(0), 0.0);
    EXPECT_EQ(c->GetPointParam(8), 1.0);
    // An index past either end gives -1 instead of a parameter.
    EXPECT_EQ(c->GetPointParam(9), -1.0);
    EXPECT_EQ(c->GetPointParam(-1), -1.0);
    for (int i = 1; i < 9; ++i) EXPECT_GT(c->GetPointParam(i), c->GetPointParam(i - 1));
    std::vector<ZtPoint> s;
    // Five samples include both end parameters, so the ends match Evaluate exactly.
    c->GetSamplePoints(5, s);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s.front(), c->Evaluate(0));
    EXPECT_EQ(s.back(), c->Evaluate(1));
    // A helix segment is longer than the chord between its ends, so this catches a length that
    // ignores the curvature.
    EXPECT_GT(c->GetLength(), pts.front().DistanceToPoint(pts.back()));

    for (bool closed : {false, true}) {
        auto curve = ZtBSplineCurve::CreateApproximateCurve(NoisyLoop(50, 0.02, 2), {3}, closed, 0.05);
        ASSERT_TRUE(curve);
        // A copy is kept so that the reversed curve can be compared with the original at mirrored
        // parameters.
        const ZtBSplineCurve before = *curve;
        curve->Reverse();
        for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0})
            EXPECT_LT(curve->Evaluate(t).DistanceToPoint(before.Evaluate(1 - t)), 1e-9) << closed << " " << t;
        // After reversal each input point's parameter moves with it, so point 3 still evaluates to
        // the same place.
        EXPECT_LT(curve->Evaluate(curve->GetPointParam(3)).DistanceToPoint(before.Evaluate(before.GetPointParam(3))), 1e-9);
        std::vector<ZtPoint> loop;
        curve->GetSamplePoints(20, loop);
        EXPECT_EQ(loop.size(), 20u);
        // Reversing twice restores the original parameter direction.
        curve->Reverse();
        for (double t : {0.0, 0.3, 0.8}) EXPECT_LT(curve->Evaluate(t).DistanceToPoint(before.Evaluate(t)), 1e-9);
    }
}

TEST(BSplineCurve, DataRoundTripEqualityAndTransform)
{
    const auto c = ZtBSplineCurve::CreateApproximateCurve(NoisyLoop(30, 0.02, 4), {0, 5}, true, 0.05);
    ASSERT_TRUE(c);
    const ZtBSplineCurveData data = c->GetData();
    ZtBSplineCurve restored;
    ASSERT_TRUE(restored.SetData(data));
    EXPECT_EQ(restored, *c);
    EXPECT_EQ(restored.GetData(), data);
    const ZtBSplineCurve copy = *c;
    EXPECT_EQ(copy, *c);

    ZtBSplineCurve moved = *c;
    moved.Transform(ZtMatrix::s_GetTranslationMatrix(ZtVector(1, 2, 3)));
    EXPECT_NE(moved, *c);
    EXPECT_LT(moved.Evaluate(0.3).DistanceToPoint(c->Evaluate(0.3) + ZtVector(1, 2, 3)), 1e-12);

    // Bad data is refused and changes nothing.
    for (int bad = 0; bad < 5; ++bad) {
        ZtBSplineCurveData d = data;
        // Each case breaks one rule: the knot count, the knot order, a zero degree, a point
        // parameter outside 0 to 1, and a non-finite control point. The target must be left equal
        // to its copy.
        if (bad == 0) d.knots.pop_back();
        if (bad == 1) std::swap(d.knots[4], d.knots[6]);
        if (bad == 2) d.degree = 0;
        if (bad == 3) d.pointParams[1] = 1.5;
        if (bad == 4) d.ctrlPoints[2].x = INFINITY;
        ZtBSplineCurve target = copy;
        EXPECT_FALSE(target.SetData(d)) << bad;
        EXPECT_EQ(target, copy) << bad;
    }
    ZtBSplineCurve cleared = copy;
    // Empty data is accepted and clears the curve, unlike the malformed data above.
    EXPECT_TRUE(cleared.SetData(ZtBSplineCurveData()));
    EXPECT_FALSE(cleared.IsValid());
}

TEST(BSplineCurve, CompatibleCurvesKeepTheirShapes)
{
    auto a = ZtBSplineCurve::CreateApproximateCurve(Helix(20), {}, false, 0.05);
    auto b = ZtBSplineCurve::CreateInterpolateCurve(Helix(7), false);
    ASSERT_TRUE(a && b);
    const ZtBSplineCurve a0 = *a, b0 = *b;
    std::vector<ZtBSplineCurve*> curves{a.get(), b.get()};
    double change = -1;
    // The reported change is 0, so the shapes are kept exactly while the two curves gain the same
    // knots and control-point count.
    ASSERT_TRUE(ZtNurbsHelper::MakeCurvesCompatible(curves, &change));
    EXPECT_EQ(change, 0.0);
    EXPECT_EQ(a->Knots(), b->Knots());
    EXPECT_EQ(a->CtrlPoints().size(), b->CtrlPoints().size());
    for (double t = 0; t <= 1.0; t += 0.05) {
        EXPECT_LT(a->Evaluate(t).DistanceToPoint(a0.Evaluate(t)), 1e-9);
        EXPECT_LT(b->Evaluate(t).DistanceToPoint(b0.Evaluate(t)), 1e-9);
    }
    auto loop = ZtBSplineCurve::CreateInterpolateCurve(NoisyLoop(10, 0, 1), true);
    std::vector<ZtBSplineCurve*> mixed{a.get(), loop.get()};
    // An open curve and a closed loop cannot share one knot vector, so the call fails.
    EXPECT_FALSE(ZtNurbsHelper::MakeCurvesCompatible(mixed));
}

TEST(BSplineSurface, LoftPassesThroughItsSectionsAndRoundTrips)
{
    // Three arcs at different heights, of different sizes and knots.
    std::vector<std::unique_ptr<ZtBSplineCurve>> sections;
    for (int l = 0; l < 3; ++l) {
        std::vector<ZtPoint> pts;
        // Sections of 8, 11 and 14 points get different knot vectors, which the loft has to
        // reconcile.
        const int n = 8 + 3 * l;
        for (int i = 0; i < n; ++i) {
            const double t = M_PI * i / (n - 1);
            pts.emplace_back((4 + l) * std::cos(t), (3 + 0.5 * l) * std::sin(t), 2.0 * l + 0.3 * std::sin(t));
        }
        sections.push_back(ZtBSplineCurve::CreateInterpolateCurve(pts, false));
        ASSERT_TRUE(sections.back());
    }
    std::vector<const ZtBSplineCurve*> curves{sections[0].get(), sections[1].get(), sections[2].get()};
    const auto s = ZtBSplineSurface::CreateLoftSurface(curves);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetCountV(), 3);
    // Three sections allow at most degree 2 across them.
    EXPECT_EQ(s->GetDegreeV(), 2);
    for (double u = 0; u <= 1.0; u += 0.1) {
        // v = 0 is the first section and v = 1 the last, so the surface edges reproduce them.
        EXPECT_LT(s->Evaluate(u, 0).DistanceToPoint(sections[0]->Evaluate(u)), 1e-9) << u;
        EXPECT_LT(s->Evaluate(u, 1).DistanceToPoint(sections[2]->Evaluate(u)), 1e-9) << u;
    }
    // The middle section lies on the surface at some v.
    for (double u : {0.2, 0.5, 0.8}) {
        const ZtPoint target = sections[1]->Evaluate(u);
        double best = 1e300;
        // The middle section's v is not known, so 2001 values of v are scanned for the closest
        // match.
        for (int k = 0; k <= 2000; ++k) best = std::min(best, s->Evaluate(u, k / 2000.0).DistanceToPoint(target));
        EXPECT_LT(best, 1e-2) << u;
    }
    std::vector<ZtPoint> pts;
    std::vector<std::array<int, 3>> tris;
    // A 10 by 5 grid gives 50 points and 9 × 4 cells, each split into two triangles, 72 in all.
    s->Tessellate(10, 5, pts, tris);
    EXPECT_EQ(pts.size(), 50u);
    EXPECT_EQ(tris.size(), 2u * 9 * 4);

    ZtBSplineSurface restored;
    ASSERT_TRUE(restored.SetData(s->GetData()));
    EXPECT_EQ(restored, *s);
    ZtBSplineSurfaceData bad = s->GetData();
    // A U count that no longer matches the control net is refused, and the surface stays
    // unchanged.
    bad.countU += 1;
    EXPECT_FALSE(restored.SetData(bad));
    EXPECT_EQ(restored, *s);

    // A loft needs at least two sections and no null section.
    EXPECT_FALSE(ZtBSplineSurface::CreateLoftSurface({curves[0]}));
    EXPECT_FALSE(ZtBSplineSurface::CreateLoftSurface({curves[0], nullptr}));
}
