// Tooth reference geometry on generated jaws and on the real scan: tooth
// sides, cut information, side curves, FACC and mid curves, mesial planes.
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "GeomFixtures.h"
#include "JawGen.h"
#include "ZtPolyline.h"
#include "ZtStl.h"
#include "ZtToothRefGeometry.h"

using namespace ztgeom;

namespace {

ztgeom::RefVertex RefAt(const ZtMesh& m, int v, const ZtVector& dir) { return {v, m.GetPos(v), dir}; }

// The vertices of the faces labelled `fdi`.
std::set<int> LabelVertices(const ZtMesh& m, const std::vector<int>& labels, int fdi)
{
    std::set<int> out;
    for (int f = 0; f < m.GetFaceCount(); ++f)
        if (labels[size_t(f)] == fdi)
            for (int v : m.GetFaceVtx(f)) out.insert(v);
    return out;
}

// The contact of two crowns: of the vertices their faces share, the one
// farthest towards the crown's tip (the generated crowns share the whole
// profile row between them, from gum to gum over the contact).
int ContactVertex(const ZtMesh& m, const std::vector<int>& labels, int a, int b, const ZtVector& up)
{
    const std::set<int> va = LabelVertices(m, labels, a), vb = LabelVertices(m, labels, b);
    int best = -1;
    for (int v : va)
        if (vb.count(v) && (best < 0 || m.GetPos(v).ToVector() % up > m.GetPos(best).ToVector() % up)) best = v;
    return best;
}

// The share of the points whose projection along the cut axis falls inside
// the side curve's 20-point outline, as the crown-outline command tests it.
// With `ends` set, only points between the two side points (farther than
// `ends` from the plane across the line between them through either) count:
// the outline passes through the side points, so a crown's proximal faces
// through its contacts lie on its ends.
double ShareInside(const ZtBSplineCurve& curve, const ZtToothCutInfo& info, const std::vector<ZtPoint>& pts,
                   const std::vector<ztgeom::RefVertex>* ends = nullptr, double margin = 0)
{
    const ZtVector x = info.side * info.axis, y = info.side;
    std::vector<ZtPoint> outline, samples;
    curve.GetSamplePoints(20, samples);
    auto local = [&](const ZtPoint& p) { return ZtPoint((p - info.centre) % x, (p - info.centre) % y, 0); };
    for (const ZtPoint& p : samples) outline.push_back(local(p));
    int inside = 0, counted = 0;
    for (const ZtPoint& p : pts) {
        if (ends) {
            const double x0 = local((*ends)[0].pos).x, x1 = local((*ends)[1].pos).x, px = local(p).x;
            if (px < std::min(x0, x1) + margin || px > std::max(x0, x1) - margin) continue;
        }
        ++counted;
        inside += ZtPolyline::InsidePolygon(outline, local(p));
    }
    return counted ? double(inside) / counted : 0.0;
}

std::vector<ZtPoint> Positions(const ZtMesh& m, const std::set<int>& ids)
{
    std::vector<ZtPoint> out;
    for (int v : ids) out.push_back(m.GetPos(v));
    return out;
}

class GeneratedJaw : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        jawgen::Options options;
        options.triangles = 60000;
        jaw = jawgen::Generate(GetParam(), options);
        centre = jaw.mesh.GetBaryCentre();
    }
    // The tooth side of tooth k (an inner tooth): its two contacts, clicked
    // from the occlusal view.
    std::vector<ztgeom::RefVertex> Side(size_t k) const
    {
        const ZtVector ray = -jaw.teeth[k].axis;
        const ZtVector up = jaw.teeth[k].axis;
        return {RefAt(jaw.mesh, ContactVertex(jaw.mesh, jaw.labels, jaw.teeth[k].fdi, jaw.teeth[k - 1].fdi, up),
                      ray + ZtVector(0.05, 0, 0)),
                RefAt(jaw.mesh, ContactVertex(jaw.mesh, jaw.labels, jaw.teeth[k].fdi, jaw.teeth[k + 1].fdi, up), ray)};
    }
    jawgen::Jaw jaw;
    ZtPoint centre;
};

}  // namespace

TEST(ToothSide, IsFixedByTwoDistinctPoints)
{
    const ztgeom::RefVertex a{1, ZtPoint(0, 0, 0), ZtVector(0, 0, 1)}, b{2, ZtPoint(5, 0, 0), ZtVector(0, 0, 1)};
    EXPECT_FALSE(HasToothSidePointFixed({}));
    EXPECT_FALSE(HasToothSidePointFixed({a}));
    EXPECT_FALSE(HasToothSidePointFixed({a, a}));
    EXPECT_TRUE(HasToothSidePointFixed({a, b}));
    EXPECT_TRUE(HasToothSidePointFixed({b, a, a}));
    // Rays along the line between the points give no axis.
    const ztgeom::RefVertex c{3, ZtPoint(5, 0, 0), ZtVector(1, 0, 0)}, d{4, ZtPoint(0, 0, 0), ZtVector(1, 0, 0)};
    EXPECT_FALSE(ToothSideCurve({d, c}, 1.5, 1.5, ZtPoint(0, -10, 0)));
    ZtToothCutInfo info;
    info.size = 42;
    EXPECT_FALSE(GetToothCutInfoByToothSide(ZtMesh(), {d, c}, 1.5, 1.5, ZtPoint(), info));
    EXPECT_EQ(info.size, 42);
}

TEST_P(GeneratedJaw, CutInfoAndSideCurveFrameEachCrown)
{
    const ZtMesh& m = jaw.mesh;
    for (size_t k = 1; k + 1 < jaw.teeth.size(); ++k) {
        const jawgen::ToothInfo& tooth = jaw.teeth[k];
        SCOPED_TRACE(tooth.fdi);
        const std::vector<ztgeom::RefVertex> side = Side(k);
        ASSERT_TRUE(HasToothSidePointFixed(side));
        ZtToothCutInfo info;
        ASSERT_TRUE(GetToothCutInfoByToothSide(m, side, kDefaultSideFactor, kDefaultSideFactor, centre, info));
        // Rootward axis, buccal side, centre on top of this crown.
        EXPECT_GT(info.axis % -tooth.axis, std::cos(10 * M_PI / 180));
        EXPECT_NEAR(info.axis.Magnitude(), 1.0, 1e-12);
        EXPECT_NEAR(info.side % info.axis, 0.0, 1e-12);
        ZtVector outward = tooth.cervical - centre;
        outward -= info.axis * (outward % info.axis);
        EXPECT_GT(info.side % outward.Normalized(), 0.7);
        EXPECT_LT(info.centre.DistanceToPoint(tooth.tip), 0.35 * tooth.width + 1.0);
        const std::set<int> crown = LabelVertices(m, jaw.labels, tooth.fdi);
        const int nearest = geomfixtures::NearestVertex(m, info.centre);
        EXPECT_TRUE(crown.count(nearest));
        const double h = side[0].pos.DistanceToPoint(side[1].pos) / 2;
        EXPECT_GT(info.size, 0.9 * h);
        EXPECT_LT(info.size, 2.0 * kDefaultSideFactor * h);

        // The side curve: closed, round the crown, through both side points
        // each moved the margin further from the other across the axis.
        const auto curve = ToothSideCurve(side, kDefaultSideFactor, kDefaultSideFactor, centre);
        ASSERT_TRUE(curve);
        EXPECT_TRUE(curve->IsClosed());
        ZtVector x = side[1].pos - side[0].pos;
        x -= info.axis * (x % info.axis);
        const double margin = std::min(kSideMargin, kSideMarginRatio * x.Magnitude());
        x.Normalize();
        for (const auto& [at, away] : {std::pair{side[0].pos, -x}, std::pair{side[1].pos, x}}) {
            double t;
            ZtPoint q;
            curve->FindNearestPoint(at + away * margin, t, q);
            EXPECT_LT(q.DistanceToPoint(at + away * margin), 1e-9);
        }
        const double reachUnit = h + margin;
        EXPECT_GT(ShareInside(*curve, info, Positions(m, crown)), 0.9);
        EXPECT_EQ(ShareInside(*curve, info, Positions(m, crown), &side, 0.1 * h), 1.0);
        // Not the teeth two places away.
        for (size_t other : {k - 1, k + 1}) {
            if (other == 0 || other + 1 >= jaw.teeth.size()) continue;
            const size_t far = other < k ? other - 1 : other + 1;
            EXPECT_EQ(ShareInside(*curve, info, Positions(m, LabelVertices(m, jaw.labels, jaw.teeth[far].fdi))), 0.0);
        }
        // The first factor widens the buccal side, the second the lingual side.
        auto reach = [&](double f0, double f1, double sign) {
            std::vector<ZtPoint> s;
            ToothSideCurve(side, f0, f1, centre)->GetSamplePoints(200, s);
            double best = -1e300;
            for (const ZtPoint& p : s) best = std::max(best, sign * ((p - info.centre) % info.side));
            return best;
        };
        EXPECT_NEAR(reach(kDefaultSideFactor + 0.2, kDefaultSideFactor, 1) - reach(kDefaultSideFactor, kDefaultSideFactor, 1), 0.2 * reachUnit, 0.05 * reachUnit);
        EXPECT_NEAR(reach(kDefaultSideFactor, kDefaultSideFactor + 0.2, 1), reach(kDefaultSideFactor, kDefaultSideFactor, 1), 1e-3 * h);
        EXPECT_NEAR(reach(kDefaultSideFactor, kDefaultSideFactor + 0.2, -1) - reach(kDefaultSideFactor, kDefaultSideFactor, -1), 0.2 * reachUnit, 0.05 * reachUnit);
    }
}

TEST_P(GeneratedJaw, FaccCurveRunsOverTheBuccalSurfaceAndTheMesialPlaneFacesTheMidline)
{
    const ZtMesh& m = jaw.mesh;
    for (size_t k = 1; k + 1 < jaw.teeth.size(); ++k) {
        const jawgen::ToothInfo& tooth = jaw.teeth[k];
        SCOPED_TRACE(tooth.fdi);
        ZtToothCutInfo info;
        ASSERT_TRUE(GetToothCutInfoByToothSide(m, Side(k), kDefaultSideFactor, kDefaultSideFactor, centre, info));
        // FACC ends: near the tip and near the gum line in the middle of the
        // buccal side, given the direction opposite to the side vector.
        const std::set<int> crown = LabelVertices(m, jaw.labels, tooth.fdi);
        auto buccalMost = [&](const ZtPoint& around) {
            int best = -1;
            double score = -1e300;
            for (int v : crown) {
                const ZtVector d = m.GetPos(v) - around;
                const double s = d % info.side - 3 * std::fabs(d % info.axis) - 3 * std::fabs(d % (info.side * info.axis));
                if (s > score) {
                    score = s;
                    best = v;
                }
            }
            return best;
        };
        const ZtVector height = tooth.tip - tooth.cervical;
        const int top = buccalMost(tooth.cervical + height * 0.8);
        const int bottom = buccalMost(tooth.cervical + height * 0.15);
        ASSERT_NE(top, bottom);
        const std::vector<ztgeom::RefVertex> facc{RefAt(m, top, -info.side), RefAt(m, bottom, -info.side)};
        const auto curve = FaccCurve(m, facc);
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->CtrlPoints().front(), m.GetPos(top));
        EXPECT_EQ(curve->CtrlPoints().back(), m.GetPos(bottom));
        EXPECT_EQ(curve->Evaluate(0), m.GetPos(top));
        // On the surface, bulging out of the chord to the buccal side.
        std::vector<ZtPoint> s;
        curve->GetSamplePoints(30, s);
        for (const ZtPoint& p : s) EXPECT_LT(p.DistanceToPoint(m.GetPos(geomfixtures::NearestVertex(m, p))), 0.4);
        const ZtPoint chordMiddle = ScalePoint(m.GetPos(top) + m.GetPos(bottom), 0.5);
        EXPECT_GT((curve->Evaluate(0.5) - chordMiddle) % info.side, -0.05);

        // The mesial plane's normal points along the arch to the midline.
        const ZtPlane plane = GetMesialPlane(facc, info, tooth.fdi);
        const int position = tooth.fdi % 10;
        const size_t mesialNeighbour = position == 1 ? (jaw.teeth[k - 1].fdi % 10 == 1 ? k - 1 : k + 1)
                                                     : (jaw.teeth[k - 1].fdi % 10 < position ? k - 1 : k + 1);
        const ZtVector towards = jaw.teeth[mesialNeighbour].cervical - tooth.cervical;
        EXPECT_GT(plane.Normal() % towards.Normalized(), 0.6);
        EXPECT_NEAR(plane.DistanceToPoint(m.GetPos(top)), 0.0, 1e-9);
        EXPECT_NEAR(plane.DistanceToPoint(m.GetPos(bottom)), 0.0, 1e-9);
        // Without a FACC the mesial direction itself.
        const ZtPlane fallback = GetMesialPlane({}, info, tooth.fdi);
        EXPECT_GT(fallback.Normal() % towards.Normalized(), 0.6);

        // The frame from the curves alone agrees with the tooth side's.
        const std::vector<ZtPoint> mid{m.GetPos(Side(k)[0].id), info.centre, m.GetPos(Side(k)[1].id)};
        ZtToothCutInfo fromCurves;
        ASSERT_TRUE(GetToothCutInfoFromCurves(facc, mid, 1, centre, fromCurves));
        EXPECT_EQ(fromCurves.centre, info.centre);
        EXPECT_GT(fromCurves.axis % info.axis, std::cos(35 * M_PI / 180));
        EXPECT_GT(fromCurves.side % info.side, std::cos(35 * M_PI / 180));
    }
}

INSTANTIATE_TEST_SUITE_P(Jaws, GeneratedJaw, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "upper" : "lower"; });

TEST(ToothRefGeometry, MidCurvePassesThroughItsVerticesOnTheSurface)
{
    const ZtMesh sphere = geomfixtures::Sphere(5.0, 4);
    const std::vector<int> ids{geomfixtures::NearestVertex(sphere, ZtPoint(-3, 0, 4)),
                               geomfixtures::NearestVertex(sphere, ZtPoint(0, 1, 5)),
                               geomfixtures::NearestVertex(sphere, ZtPoint(3, 0, 4))};
    const auto curve = MidCurve(sphere, ids);
    ASSERT_TRUE(curve);
    for (int id : ids) {
        double t;
        ZtPoint q;
        curve->FindNearestPoint(sphere.GetPos(id), t, q);
        EXPECT_LT(q.DistanceToPoint(sphere.GetPos(id)), 1e-9);
    }
    std::vector<ZtPoint> s;
    curve->GetSamplePoints(50, s);
    // Over the top of the sphere (the visible side), not through it.
    for (const ZtPoint& p : s) EXPECT_NEAR(p.DistanceToPoint(ZtPoint()), 5.0, 0.06);
    EXPECT_FALSE(MidCurve(sphere, {ids[0]}));
    EXPECT_FALSE(MidCurve(sphere, {ids[0], ids[0], -1}));
}

TEST(ToothRefGeometry, SurfacePathFallsBackToTheShortestPath)
{
    const ZtMesh sphere = geomfixtures::Sphere(5.0, 3);
    const int a = geomfixtures::NearestVertex(sphere, ZtPoint(-5, 0, 0));
    const int b = geomfixtures::NearestVertex(sphere, ZtPoint(0, 0, 5));
    std::vector<ZtPoint> path;
    // A ray along the chord gives no plane: the edges are followed.
    const ZtVector along = sphere.GetPos(b) - sphere.GetPos(a);
    EXPECT_TRUE(SurfacePath(sphere, sphere.GetPos(a), sphere.GetPos(b), along, path, a, b));
    ASSERT_GE(path.size(), 3u);
    EXPECT_EQ(path.front(), sphere.GetPos(a));
    EXPECT_EQ(path.back(), sphere.GetPos(b));
    for (const ZtPoint& p : path) EXPECT_NEAR(p.DistanceToPoint(ZtPoint()), 5.0, 1e-9);
    // Neither: the straight segment, reported.
    EXPECT_FALSE(SurfacePath(sphere, sphere.GetPos(a), sphere.GetPos(b), along, path));
    EXPECT_EQ(path, (std::vector<ZtPoint>{sphere.GetPos(a), sphere.GetPos(b)}));
    // The visible side: looking down on the sphere from above, the upper arc.
    const int c = geomfixtures::NearestVertex(sphere, ZtPoint(5, 0, 0));
    ASSERT_TRUE(SurfacePath(sphere, sphere.GetPos(a), sphere.GetPos(c), ZtVector(0, 0, -1), path, a, c));
    for (size_t i = 1; i + 1 < path.size(); ++i) EXPECT_GT(path[i].z, -1e-9);
    ASSERT_TRUE(SurfacePath(sphere, sphere.GetPos(a), sphere.GetPos(c), ZtVector(0, 0, 1), path, a, c));
    for (size_t i = 1; i + 1 < path.size(); ++i) EXPECT_LT(path[i].z, 1e-9);
}

TEST(ToothRefGeometry, RelatedVerticesAndToothIds)
{
    EXPECT_EQ(GetRelatedVtxs(7, {5, 7, 9}, {9, 12, -1}, {3, 5, 20}), (std::vector<int>{7, 5, 9, 12, 3, 20}));
    EXPECT_EQ(GetRelatedVtxs(-1, {}, {4}, {}), (std::vector<int>{4}));
    EXPECT_TRUE(GetRelatedVtxs(-1, {}, {}, {}).empty());
    EXPECT_EQ(JawToToothIds({7, 5, 99}, {{5, 0}, {7, 12}}), (std::vector<int>{12, 0, -1}));
}

TEST(ToothRefGeometry, CurveInsertIndexKeepsTheCurveShort)
{
    const std::vector<ZtPoint> line{{0, 0, 0}, {4, 0, 0}, {8, 0, 0}};
    struct Case
    {
        ZtPoint p;
        int index;
    };
    for (const Case& c : {Case{{2, 0.5, 0}, 1}, Case{{6, -0.5, 0}, 2}, Case{{-2, 0, 0}, 0}, Case{{10, 1, 0}, 3},
                          Case{{4, 1, 0}, 1}})
        EXPECT_EQ(CurveInsertIndex(line, c.p), c.index) << c.p;
    EXPECT_EQ(CurveInsertIndex({}, ZtPoint()), 0);
    EXPECT_EQ(CurveInsertIndex({ZtPoint()}, ZtPoint(1, 0, 0)), 1);
}

TEST(ToothRefGeometry, RealScanUpperCentralIncisor)
{
    // The contacts of tooth 11 that the scan's landmark file gives, clicked
    // from the occlusal view of the upper jaw (looking up, rootward).
    ZtMesh m;
    std::vector<int> labels;
    if (!geomfixtures::LoadRealScan(m, labels)) GTEST_SKIP() << "no real scan";
    const ZtVector up(0, 0, 1);
    const std::vector<ztgeom::RefVertex> side{RefAt(m, geomfixtures::NearestVertex(m, ZtPoint(-8.165, -28.303, 21.712)), up),
                                        RefAt(m, geomfixtures::NearestVertex(m, ZtPoint(0.814, -27.678, 21.518)), up)};
    const ZtPoint archCentre = m.GetBaryCentre();
    ZtToothCutInfo info;
    ASSERT_TRUE(GetToothCutInfoByToothSide(m, side, kDefaultSideFactor, kDefaultSideFactor, archCentre, info));
    EXPECT_GT(info.axis.z, 0.99);
    EXPECT_LT(info.side.y, -0.9);  // labial: to the front of the arch
    const std::set<int> crown = LabelVertices(m, labels, 11);
    EXPECT_TRUE(crown.count(geomfixtures::NearestVertex(m, info.centre)));
    const auto curve = ToothSideCurve(side, kDefaultSideFactor, kDefaultSideFactor, archCentre);
    ASSERT_TRUE(curve);
    EXPECT_GT(ShareInside(*curve, info, Positions(m, crown)), 0.85);
    const double h = side[0].pos.DistanceToPoint(side[1].pos) / 2;
    EXPECT_GT(ShareInside(*curve, info, Positions(m, crown), &side, 0.1 * h), 0.98);
    for (int far : {13, 22})
        EXPECT_LT(ShareInside(*curve, info, Positions(m, LabelVertices(m, labels, far))), 0.02) << far;
}
