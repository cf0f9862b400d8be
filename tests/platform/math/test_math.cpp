/*
 * Tests the geometry types. For vectors, * is the cross product and % is the dot product. For
 * matrices, the tests cover how products compose, inversion and tolerant equality. Further tests
 * cover frames built from axes or by PCA, lines, planes and least-squares fits, polygons and
 * polylines, bounding boxes, transforms, colours and weighted principal axes. The ExpectNear
 * helpers compare coordinates one at a time within a tolerance.
 */
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "ZtBBox.h"
#include "ZtColor.h"
#include "ZtFrame.h"
#include "ZtLine.h"
#include "ZtPlane.h"
#include "ZtPolyline.h"
#include "ZtPrincipalAxes.h"
#include "ZtXForm.h"

namespace {
// One check per coordinate, so a failure names the axis that was off. The default tolerance is
// 1e-9.
void ExpectNear(const ZtPoint& a, const ZtPoint& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
// Converts both vectors to points so the point overload does the work.
void ExpectNear(const ZtVector& a, const ZtVector& b, double tol = 1e-9) { ExpectNear(ZtPoint(a), ZtPoint(b), tol); }
}  // namespace

TEST(Vector, CrossIsStarAndDotIsPercent)
{
    const ZtVector x(1, 0, 0), y(0, 1, 0);
    // x cross y gives +z, which is right-handed; swapping the factors flips the sign.
    EXPECT_EQ(x * y, ZtVector(0, 0, 1));
    EXPECT_EQ(y * x, ZtVector(0, 0, -1));
    // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
    EXPECT_EQ(ZtVector(1, 2, 3) % ZtVector(4, -5, 6), 12.0);
    EXPECT_NEAR(x.AngleWith(y), M_PI / 2, 1e-12);
    EXPECT_NEAR(x.AngleWith(-x), M_PI, 1e-12);
    // The 1e-15 tolerance at an angle of 1e-9 rules out going through the cosine, since cos(1e-9)
    // rounds to exactly 1 in double.
    EXPECT_NEAR(ZtVector(1, 1e-9, 0).AngleWith(x), 1e-9, 1e-15) << "small angles stay accurate";
    ZtVector zero;
    EXPECT_FALSE(zero.Normalize());
    EXPECT_TRUE(zero.IsZero());
    ZtVector v(3, 4, 0);
    EXPECT_TRUE(v.Normalize());
    EXPECT_NEAR(v.Magnitude(), 1.0, 1e-15);
}

// A vector that is not a number has no direction: Normalize fails and
// leaves zero; finite components too large to square still give one.
TEST(Vector, NormalizeFailsOnWhatIsNotANumber)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Each row gives the input, the expected return of Normalize and the vector expected
    // afterwards.
    const struct
    {
        ZtVector v;
        bool ok;
        ZtVector unit;
    } rows[] = {
        {{nan, 0, 0}, false, {0, 0, 0}},
        {{0, nan, 1}, false, {0, 0, 0}},
        {{inf, 0, 0}, false, {0, 0, 0}},
        {{1, -inf, 0}, false, {0, 0, 0}},
        {{1e300, 0, 0}, true, {1, 0, 0}},
        {{1e300, -1e300, 0}, true, {M_SQRT1_2, -M_SQRT1_2, 0}},
        {{-1e-300, 0, 0}, false, {-1e-300, 0, 0}},
        {{0, 0, 2}, true, {0, 0, 1}},
    };
    // Each row runs on a copy. The 1e300 rows must succeed although squaring 1e300 overflows a
    // double. The -1e-300 row must fail and keep its value, while the NaN and infinite rows must
    // fail and leave zero.
    for (const auto& r : rows) {
        ZtVector v = r.v;
        EXPECT_EQ(v.Normalize(), r.ok) << r.v.x << " " << r.v.y << " " << r.v.z;
        ExpectNear(v, r.unit, 1e-12);
        // The result stays finite even when Normalize fails.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
}

TEST(Matrix, ProductAppliesTheRightFactorFirst)
{
    const ZtMatrix T = ZtMatrix::s_GetTranslationMatrix(ZtVector(10, 0, 0));
    const ZtMatrix R = ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0, 1), M_PI / 2);
    // Worked case: R turns (1,0,0) into (0,1,0), then T adds 10 in x, giving (10,1,0). T first
    // gives (11,0,0), which R turns into (0,11,0).
    const ZtPoint p(1, 0, 0);
    // T x R: rotate first, then translate.
    ExpectNear((T * R) * p, ZtPoint(10, 1, 0));
    ExpectNear(T * (R * p), ZtPoint(10, 1, 0));
    // R x T: translate first, then rotate.
    ExpectNear((R * T) * p, ZtPoint(0, 11, 0));
    // Vectors ignore the translation.
    ExpectNear((T * R) * ZtVector(1, 0, 0), ZtVector(0, 1, 0));
}

TEST(Matrix, EqualityToleranceAndSize)
{
    ZtMatrix a, b;
    // A difference of 1e-9 still counts as equal but 2e-8 does not, so the tolerance lies between
    // them.
    b[1][2] = 1e-9;
    EXPECT_TRUE(a == b);
    b[1][2] = 2e-8;
    EXPECT_FALSE(a == b);
    // Matrices of different sizes are never equal.
    EXPECT_FALSE(ZtMatrix(3, 3) == ZtMatrix(4, 4));
    // A size-only constructor gives the identity.
    EXPECT_TRUE(ZtMatrix(3, 3).IsIdentity());
}

TEST(Matrix, InverseUndoesAndSingularIsRefused)
{
    const ZtMatrix m = ZtMatrix::s_GetTranslationMatrix(ZtVector(1, -2, 3)) *
                       ZtMatrix::s_GetRotationMatrix(ZtVector(1, 1, 0), 0.7) * ZtMatrix::s_GetScaleMatrix(2.0);
    ZtMatrix inv = m;
    ASSERT_TRUE(inv.Inverse());
    EXPECT_TRUE((m * inv).IsIdentity());
    EXPECT_TRUE((inv * m).IsIdentity());
    ZtMatrix singular;
    // Zeroing one diagonal entry of the identity makes the determinant 0.
    singular[2][2] = 0;
    const ZtMatrix before = singular;
    EXPECT_FALSE(singular.Inverse());
    // A refused inverse leaves the matrix as it was.
    EXPECT_TRUE(singular == before);
}

TEST(Matrix, RotationAboutAxisIsRightHanded)
{
    // The axis (0,0,2) is not unit length, yet a quarter turn must still take (1,0,0) to (0,1,0).
    const ZtMatrix r = ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0, 2), M_PI / 2);
    ExpectNear(r * ZtPoint(1, 0, 0), ZtPoint(0, 1, 0));
    // Half turn about the z-parallel line through (1,1,0): (2,1,5) sits at offset (1,0) from that
    // line, which becomes (-1,0), giving (0,1,5) with z kept.
    const ZtMatrix rc = ZtMatrix::s_GetRotationMatrix(ZtPoint(1, 1, 0), ZtVector(0, 0, 1), M_PI);
    ExpectNear(rc * ZtPoint(2, 1, 5), ZtPoint(0, 1, 5));
    EXPECT_NEAR(r.Determinant(), 1.0, 1e-12);
}

TEST(Frame, SetFrameCompletesARightHandedFrame)
{
    ZtFrame f;
    // X (2,0,0) becomes (1,0,0). Y (1,3,0) loses its X part, leaving (0,3,0) and then (0,1,0). Z
    // completes the right-handed frame.
    ASSERT_TRUE(f.SetFrame(ZtVector(2, 0, 0), ZtVector(1, 3, 0)));  // Y not orthogonal yet
    ExpectNear(f.DirX(), ZtVector(1, 0, 0));
    ExpectNear(f.DirY(), ZtVector(0, 1, 0));
    ExpectNear(f.DirZ(), ZtVector(0, 0, 1));
    EXPECT_TRUE(f.IsValid());
    // A Y parallel to X cannot complete a frame.
    EXPECT_FALSE(f.SetFrame(ZtVector(1, 0, 0), ZtVector(-2, 0, 0)));
    f.Invalidate();
    EXPECT_FALSE(f.IsValid());
}

TEST(Frame, TransformToNewFrameMapsFrameOntoFrame)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-50, 50);
    for (int trial = 0; trial < 20; ++trial) {
        ZtFrame a(ZtPoint(u(rng), u(rng), u(rng)), ZtVector(u(rng), u(rng), u(rng)), ZtVector(u(rng), u(rng), u(rng)));
        ZtFrame b(ZtPoint(u(rng), u(rng), u(rng)), ZtVector(u(rng), u(rng), u(rng)), ZtVector(u(rng), u(rng), u(rng)));
        const ZtMatrix m = a.GetTransformToNewFrame(b);
        // A point given in a's coordinates lands on the same coordinates in b.
        for (const ZtVector local : {ZtVector(0, 0, 0), ZtVector(1, 0, 0), ZtVector(0, 2, 0), ZtVector(3, -1, 4)}) {
            // The same local coordinates expressed in each frame.
            const ZtPoint inA = a.GetOrigin() + a.DirX() * local.x + a.DirY() * local.y + a.DirZ() * local.z;
            const ZtPoint inB = b.GetOrigin() + b.DirX() * local.x + b.DirY() * local.y + b.DirZ() * local.z;
            ExpectNear(m * inA, inB, 1e-9);
        }
        // Moving the frame itself by the transform gives the target.
        ZtFrame moved = a;
        moved.Transform(m);
        EXPECT_TRUE(moved == b);
        // A determinant of 1 means no scaling and no mirroring.
        EXPECT_NEAR(m.Determinant(), 1.0, 1e-9) << "a rigid transform";
    }
}

TEST(Frame, AnUnsetFrameStaysUnsetWhenMoved)
{
    // A jaw's frame that was never set moves with the jaw but does not come
    // to count as set; a set one stays set.
    const ZtMatrix m = ZtMatrix::s_GetTranslationMatrix({3, -2, 1}) *
                       ZtMatrix::s_GetRotationMatrix(ZtPoint(1, 2, 3), ZtVector(1, 1, 0).Normalized(), 0.4);
    for (const bool set : {false, true}) {
        ZtFrame f(ZtPoint(1, 0, 0), ZtVector(0, 1, 0), ZtVector(-1, 0, 0));
        if (!set) f.Invalidate();
        f.Transform(m);
        EXPECT_EQ(f.IsValid(), set);
        // Origin and X axis move by m whether or not the frame is valid; only the valid flag
        // differs.
        ExpectNear(f.GetOrigin(), m * ZtPoint(1, 0, 0), 1e-12);
        ExpectNear(f.DirX(), m * ZtVector(0, 1, 0), 1e-12);
    }
}

TEST(Frame, PCAFindsTheLongAxis)
{
    std::vector<ZtPoint> pts;
    // The points span 100 along y but only 1 along x, so y is the long axis. The i*j terms cancel
    // over the symmetric ranges, so the centroid is (10,20,3).
    for (int i = -50; i <= 50; ++i)
        for (int j = -5; j <= 5; ++j) pts.emplace_back(10 + 0.1 * j, 20 + i, 3 + 0.01 * i * j);
    ZtFrame f;
    ASSERT_TRUE(f.CreateByPCA(pts, true));
    EXPECT_NEAR(std::fabs(f.DirX().y), 1.0, 1e-3);
    ExpectNear(f.GetOrigin(), ZtPoint(10, 20, 3), 1e-9);
    EXPECT_TRUE(f.IsValid());
    // Two points are not enough for CreateByPCA.
    EXPECT_FALSE(f.CreateByPCA({ZtPoint(), ZtPoint(1, 0, 0)}, true));
}

TEST(Line, ProjectPointGivesSignedDistanceAlongDirection)
{
    // The direction has length 5, yet t comes out as -3 for the point (4,1,-2). So t is measured
    // in distance units along the direction, from z=1 to z=-2.
    const ZtLine l(ZtPoint(1, 1, 1), ZtVector(0, 0, 5));
    double t = 0;
    ExpectNear(l.ProjectPoint(ZtPoint(4, 1, -2), t), ZtPoint(1, 1, -2));
    EXPECT_DOUBLE_EQ(t, -3.0);
    // The offset (3,4) from the line gives distance 5.
    EXPECT_DOUBLE_EQ(l.DistanceToPoint(ZtPoint(4, 5, 0)), 5.0);
}

TEST(Plane, ProjectionsDistancesAndFit)
{
    // The normal has length 3, yet the point at z=7 is 5 from the plane: 7 - 2.
    const ZtPlane p(ZtPoint(0, 0, 2), ZtVector(0, 0, 3));
    EXPECT_DOUBLE_EQ(p.DistanceToPoint(ZtPoint(5, 5, 7)), 5.0);
    EXPECT_DOUBLE_EQ(p.Offset(), 2.0);
    ExpectNear(p.ProjectPoint(ZtPoint(5, 5, 7)), ZtPoint(5, 5, 2));
    ExpectNear(p.ProjectVector(ZtVector(1, 2, 3)), ZtVector(1, 2, 0));
    const ZtPoint q = p.GetArbitraryPoint();
    EXPECT_NEAR(p.DistanceToPoint(q), 0.0, 1e-12);
    // The arbitrary point lies on the plane but away from the stored point.
    EXPECT_GT(q.DistanceToPoint(p.Point()), 0.5);

    const ZtPlane three(ZtPoint(0, 0, 0), ZtPoint(1, 0, 0), ZtPoint(0, 1, 0));
    ExpectNear(three.Normal(), ZtVector(0, 0, 1));
    // Collinear points give an invalid plane.
    EXPECT_FALSE(ZtPlane(ZtPoint(), ZtPoint(1, 1, 1), ZtPoint(2, 2, 2)).IsValid());

    ZtPlane flipped = three;
    flipped.Flip();
    ExpectNear(flipped.Normal(), ZtVector(0, 0, -1));

    ZtPlane fit;
    std::vector<ZtPoint> pts;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) pts.emplace_back(i, j, 0.5 * i + 2);  // z = x/2 + 2
    // All 25 points lie on z = x/2 + 2, so the fit must pass through each one.
    ASSERT_TRUE(fit.LeastSquareFit(pts));
    for (const auto& pt : pts) EXPECT_NEAR(fit.DistanceToPoint(pt), 0.0, 1e-9);
    // Collinear points cannot fix a plane, so the fit fails.
    EXPECT_FALSE(fit.LeastSquareFit({ZtPoint(), ZtPoint(1, 0, 0), ZtPoint(2, 0, 0)}));
}

TEST(Polyline, InsideConcavePolygon)
{
    // A "U": the notch between the arms is outside.
    const std::vector<ZtPoint> u = {ZtPoint(0, 0, 0), ZtPoint(6, 0, 0), ZtPoint(6, 6, 0), ZtPoint(4, 6, 0),
                                    ZtPoint(4, 2, 0), ZtPoint(2, 2, 0), ZtPoint(2, 6, 0), ZtPoint(0, 6, 0)};
    struct Case
    {
        ZtPoint p;
        bool inside;
    } cases[] = {
        {ZtPoint(1, 1, 0), true},   {ZtPoint(1, 5, 0), true},  {ZtPoint(5, 5, 0), true},
        {ZtPoint(3, 4, 0), false},  {ZtPoint(3, 1, 9), true},  // z is ignored
        {ZtPoint(-1, 1, 0), false}, {ZtPoint(7, 3, 0), false}, {ZtPoint(3, 7, 0), false},
    };
    // Point (3,4) lies in the notch and is outside; the z of (3,1,9) is ignored.
    for (const auto& c : cases) EXPECT_EQ(ZtPolyline::InsidePolygon(u, c.p), c.inside) << c.p.x << "," << c.p.y;
    // Two points make no polygon, so nothing is inside.
    EXPECT_FALSE(ZtPolyline::InsidePolygon({ZtPoint(0, 0, 0), ZtPoint(5, 5, 0)}, ZtPoint(1, 1, 0)));
}

TEST(Polyline, LengthAndNearestPoint)
{
    const ZtPolyline l({ZtPoint(0, 0, 0), ZtPoint(3, 0, 0), ZtPoint(3, 4, 0)});
    // The two segments have lengths 3 and 4, giving 7.
    EXPECT_DOUBLE_EQ(l.Length(), 7.0);
    int seg = -1;
    ExpectNear(l.NearestPoint(ZtPoint(5, 2, 0), &seg), ZtPoint(3, 2, 0));
    // (3,2,0) lies on the second segment, whose index is 1.
    EXPECT_EQ(seg, 1);
    EXPECT_FALSE(l.IsClosed());
}

TEST(BBox, CentreDiagonalAndEmpty)
{
    ZtBBox b;
    EXPECT_TRUE(b.IsEmpty());
    // An empty box has diagonal 0.
    EXPECT_EQ(b.Diagonal(), 0.0);
    b.Add(ZtPoint(0, 0, 0));
    b.Add(ZtPoint(2, 4, 4));
    ExpectNear(b.Center(), ZtPoint(1, 2, 2));
    // sqrt(2*2 + 4*4 + 4*4) = sqrt(36) = 6.
    EXPECT_DOUBLE_EQ(b.Diagonal(), 6.0);
    EXPECT_TRUE(b.Contains(ZtPoint(1, 1, 1)));
    EXPECT_FALSE(b.Contains(ZtPoint(3, 1, 1)));
}

TEST(XFormAndColor, MatrixAndColorRef)
{
    ZtXForm x;
    x.SetRotation(ZtMatrix::s_GetRotationMatrix(ZtVector(0, 0, 1), M_PI / 2));
    x.SetScale(2);
    x.SetTranslation(ZtVector(0, 0, 1));
    // Rotation and scale act before translation: (1,0,0) becomes (0,1,0), then (0,2,0), then
    // (0,2,1).
    ExpectNear(x.GetMatrix() * ZtPoint(1, 0, 0), ZtPoint(0, 2, 1));
    // The rotation is kept as a 3x3 matrix.
    EXPECT_EQ(x.GetRotation().Rows(), 3);

    EXPECT_EQ(ZtColor::FromColorRef(15790320), ZtColor(240, 240, 240));
    // Red goes in the lowest byte.
    EXPECT_EQ(ZtRGB(255, 0, 0), 0x0000FFu);
}

// Weighted principal axes: a point weighing twice counts as two points, one
// weighing nothing as none; weights that cannot weigh give no axes.
TEST(PrincipalAxes, WeightsCountAsRepeatedPoints)
{
    const std::vector<ZtPoint> points = {{0, 0, 0}, {4, 1, 0}, {8, 0, 0}, {2, 7, 3}};
    // Weight 2 stands for the point listed twice in the repeated set, and weight 0 drops (2,7,3).
    const ZtPrincipalAxes weighted = PrincipalAxes(points, {1, 2, 1, 0});
    const ZtPrincipalAxes repeated = PrincipalAxes({{0, 0, 0}, {4, 1, 0}, {4, 1, 0}, {8, 0, 0}});
    ASSERT_TRUE(weighted.ok);
    ASSERT_TRUE(repeated.ok);
    EXPECT_NEAR(weighted.centre.DistanceToPoint(repeated.centre), 0.0, 1e-12);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(weighted.spread[i], repeated.spread[i], 1e-9);
        // Axes are compared by the absolute value of their dot product, since an axis may come out
        // flipped.
        EXPECT_NEAR(std::fabs(weighted.axis[i] % repeated.axis[i]), 1.0, 1e-9);
    }
    // Equal weights are the plain axes.
    const ZtPrincipalAxes plain = PrincipalAxes(points);
    // All weights equal to 3 must give the plain axes, so only the ratios between weights matter.
    const ZtPrincipalAxes even = PrincipalAxes(points, {3, 3, 3, 3});
    ASSERT_TRUE(even.ok);
    EXPECT_NEAR(plain.spread[2], even.spread[2], 1e-9);
    // The rejected inputs are a negative weight, all weights zero, and three weights for four
    // points.
    for (const std::vector<double>& bad : std::vector<std::vector<double>>{{1, -1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1}})
        EXPECT_FALSE(PrincipalAxes(points, bad).ok) << ::testing::PrintToString(bad);
}
