// Mean curvature: sign and size on shapes with known curvature, the crease
// of a generated crown, and the gum line of the real scan.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "GeomFixtures.h"
#include "JawGen.h"
#include "ZtCurvature.h"
#include "ZtStl.h"

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Values of the vertices off the mesh's boundary.
std::vector<double> InteriorValues(const ZtMesh& m, const std::vector<double>& values)
{
    std::vector<double> out;
    for (int v = 0; v < m.GetVertexCount(); ++v)
        if (!m.IsBoundaryVertex(v)) out.push_back(values[size_t(v)]);
    return out;
}

ZtMesh Flipped(const ZtMesh& m)
{
    std::vector<ZtTriangle> faces = m.GetTriangles();
    for (auto& f : faces) std::swap(f[1], f[2]);
    ZtMesh out;
    out.SetGeometry(m.GetPositions(), std::move(faces));
    return out;
}

}  // namespace

TEST(Curvature, SphereIsOneOverRadiusEverywhereAndNegativeInsideOut)
{
    const ZtMesh sphere = geomfixtures::Sphere(5.0, 4);
    const ZtCurvature c(sphere);
    ASSERT_EQ(c.GetVertexCount(), sphere.GetVertexCount());
    for (double h : c.GetMeanCurvature()) EXPECT_NEAR(h, 0.2, 0.01);
    std::vector<double> n;
    ASSERT_TRUE(c.NormalizeMeanCurvature(n));
    for (double v : n) EXPECT_NEAR(v, 0.2 / ZtCurvature::kUnitCurvature, 0.002);

    const ZtCurvature inside(Flipped(sphere));
    for (double h : inside.GetMeanCurvature()) EXPECT_NEAR(h, -0.2, 0.01);
}

TEST(Curvature, CylinderIsHalfTheSphereOfItsRadius)
{
    const ZtMesh tube = fixtures::Cylinder(5.0, 20.0, 96, 60, false);
    const ZtMesh sphere = geomfixtures::Sphere(5.0, 4);
    const double hTube = Median(InteriorValues(tube, ZtCurvature(tube).GetMeanCurvature()));
    const double hSphere = Median(ZtCurvature(sphere).GetMeanCurvature());
    EXPECT_NEAR(hTube, 0.1, 0.005);
    EXPECT_NEAR(hTube / hSphere, 0.5, 0.03);
    // Boundary vertices take their interior neighbours' value, not a half-ring artefact.
    const ZtCurvature c(tube);
    for (int v = 0; v < tube.GetVertexCount(); ++v) {
        if (!tube.IsBoundaryVertex(v)) continue;
        EXPECT_NEAR(c.GetMeanCurvature()[size_t(v)], 0.1, 0.01);
    }
}

TEST(Curvature, SaddleIsFlatOnAverageWhileBowlAndDomeHaveOppositeSigns)
{
    // Principal curvatures of 1/5 each: the saddle's cancel, the bowl's and
    // the dome's add up to 0.2 (with the normals up, the bowl is concave).
    const ZtMesh saddle = geomfixtures::HeightField(40, 2.0, [](double x, double y) { return (x * x - y * y) / 10; });
    const ZtMesh bowl = geomfixtures::HeightField(40, 2.0, [](double x, double y) { return (x * x + y * y) / 10; });
    const ZtMesh dome = geomfixtures::HeightField(40, 2.0, [](double x, double y) { return -(x * x + y * y) / 10; });
    auto atCentre = [](const ZtMesh& m) {
        return ZtCurvature(m).GetMeanCurvature()[size_t(geomfixtures::NearestVertex(m, ZtPoint(0, 0, 0)))];
    };
    const double s = atCentre(saddle), b = atCentre(bowl), d = atCentre(dome);
    EXPECT_NEAR(b, -0.2, 0.01);
    EXPECT_NEAR(d, 0.2, 0.01);
    EXPECT_LT(std::fabs(s), 0.05 * std::fabs(b));
}

TEST(Curvature, FlatAndEmptyMeshes)
{
    const ZtMesh plane = fixtures::Grid(10);
    const ZtCurvature c(plane);
    std::vector<double> n;
    ASSERT_TRUE(c.NormalizeMeanCurvature(n));
    ASSERT_EQ(n.size(), size_t(plane.GetVertexCount()));
    for (double v : n) EXPECT_NEAR(v, 0.0, 1e-12);
    std::vector<ZtVector> normals;
    c.GetNormalVectors(normals);
    ASSERT_EQ(normals.size(), size_t(plane.GetVertexCount()));
    for (const auto& nv : normals) EXPECT_NEAR(nv.z, 1.0, 1e-12);

    const ZtMesh empty;
    const ZtCurvature e(empty);
    n.assign(3, 1.0);
    EXPECT_FALSE(e.NormalizeMeanCurvature(n));
    EXPECT_TRUE(n.empty());
}

TEST(Curvature, ValuesSaturateAtTheUnitCurvature)
{
    // A sphere of radius 0.1 (H = 10 / mm) is beyond the unit: clamped to 1.
    const ZtMesh small = geomfixtures::Sphere(0.1, 2);
    std::vector<double> n;
    ASSERT_TRUE(ZtCurvature(small).NormalizeMeanCurvature(n));
    for (double v : n) EXPECT_EQ(v, 1.0);
}

TEST(Curvature, OnACleanMeshANarrowCreaseBetweenRidgesStaysConcave)
{
    // A groove 0.25 mm deep between two sharp ridges, on a grid of 0.2 mm:
    // the smoothing spreads the ridges over the groove's floor, so the floor's
    // smoothed value is no longer concave. The mesh is clean, so the floor's
    // own value counts and keeps it concave.
    auto profile = [](double x, double) {
        const double a = std::fabs(x);
        return a <= 0.4 ? 0.625 * a : std::max(0.0, 0.25 - 0.625 * (a - 0.4));
    };
    const ZtMesh m = geomfixtures::HeightField(60, 6.0, profile);
    const ZtCurvature c(m);
    ASSERT_GT(c.GetSmoothingPasses(), 1);
    EXPECT_LT(c.GetRoughness(), ZtCurvature::kNoiseRoughness);
    std::vector<double> n;
    ASSERT_TRUE(c.NormalizeMeanCurvature(n));
    int floor = 0;
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const ZtPoint& p = m.GetPos(v);
        if (m.IsBoundaryVertex(v) || std::fabs(p.x) > 1e-9 || std::fabs(p.y) > 4) continue;
        ++floor;
        EXPECT_GT(c.GetMeanCurvature()[size_t(v)], -0.02 * ZtCurvature::kUnitCurvature) << "smoothed, vertex " << v;
        EXPECT_LE(n[size_t(v)], -0.02) << v;
    }
    EXPECT_GT(floor, 30);
    EXPECT_NEAR(n[size_t(geomfixtures::NearestVertex(m, ZtPoint(4.8, 0, 0)))], 0.0, 1e-9);
}

TEST(Curvature, OnANoisyMeshTheNoiseDoesNotTurnConcave)
{
    // The same plane with 0.03 mm of noise: its own values jump from vertex
    // to vertex and count as noise; only the smoothed values are used, and
    // few of the plane's vertices fall below the crown-outline threshold.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.03, 0.03);
    std::vector<double> dz(61 * 61);
    for (double& d : dz) d = noise(rng);
    int k = 0;
    const ZtMesh m = geomfixtures::HeightField(60, 6.0, [&](double, double) { return dz[size_t(k++)]; });
    const ZtCurvature c(m);
    EXPECT_GE(c.GetRoughness(), ZtCurvature::kNoiseRoughness);
    std::vector<double> n;
    ASSERT_TRUE(c.NormalizeMeanCurvature(n));
    int inner = 0, concave = 0, rawConcave = 0;
    for (int v = 0; v < m.GetVertexCount(); ++v) {
        const ZtPoint& p = m.GetPos(v);
        if (std::fabs(p.x) > 4 || std::fabs(p.y) > 4) continue;
        ++inner;
        concave += n[size_t(v)] <= -0.02;
        rawConcave += c.GetRawMeanCurvature()[size_t(v)] <= -0.02 * ZtCurvature::kUnitCurvature;
    }
    ASSERT_GT(inner, 1000);
    EXPECT_GT(rawConcave, inner / 3);  // the noise is strong enough to matter
    EXPECT_LT(concave, inner / 4);
}

TEST(Curvature, GeneratedCrownsAreConcaveAtTheGumLineAndConvexAtTheTip)
{
    jawgen::Options options;
    options.triangles = 20000;
    const jawgen::Jaw jaw = jawgen::Generate(true, options);
    const ZtMesh& m = jaw.mesh;
    std::vector<double> n;
    ASSERT_TRUE(ZtCurvature(m).NormalizeMeanCurvature(n));
    for (const auto& tooth : jaw.teeth) {
        // Vertices with a face of this tooth and a face of the gum; vertices
        // with faces of this tooth only.
        std::vector<double> crease, crown;
        for (int v = 0; v < m.GetVertexCount(); ++v) {
            bool toothFace = false, otherFace = false, gumFace = false;
            for (int f : m.GetVertexFaceIds(v)) {
                toothFace |= jaw.labels[size_t(f)] == tooth.fdi;
                otherFace |= jaw.labels[size_t(f)] != tooth.fdi;
                gumFace |= jaw.labels[size_t(f)] == 0;
            }
            if (toothFace && gumFace) crease.push_back(n[size_t(v)]);
            if (toothFace && !otherFace) crown.push_back(n[size_t(v)]);
        }
        ASSERT_FALSE(crease.empty()) << tooth.fdi;
        EXPECT_LT(Median(crease), -0.05) << tooth.fdi;
        EXPECT_GT(Median(crown), 0.0) << tooth.fdi;
        // The tip of a front tooth is a ridge; a back tooth's middle is its fossa.
        const double tip = n[size_t(geomfixtures::NearestVertex(m, tooth.tip))];
        if (tooth.type == jawgen::ToothType::Incisor || tooth.type == jawgen::ToothType::Canine) {
            EXPECT_GT(tip, 0.0) << tooth.fdi;
        } else {
            EXPECT_LT(tip, 0.0) << tooth.fdi;
        }
    }
}

TEST(Curvature, ASubMeshKeepsTheValuesOfItsInnerVertices)
{
    // The normalisation does not depend on the mesh's own extremes: a tooth
    // region cut from the jaw gives its inner vertices the jaw's values.
    jawgen::Options options;
    options.triangles = 20000;
    const jawgen::Jaw jaw = jawgen::Generate(false, options);
    std::vector<int> faces;
    for (int f = 0; f < jaw.mesh.GetFaceCount(); ++f)
        if (jaw.labels[size_t(f)] == 36 || jaw.labels[size_t(f)] == 0) faces.push_back(f);
    std::vector<int> toJaw;
    const auto region = jaw.mesh.CreateSubMesh(faces, toJaw);
    ASSERT_TRUE(region);
    std::vector<double> whole, part;
    ASSERT_TRUE(ZtCurvature(jaw.mesh).NormalizeMeanCurvature(whole));
    ASSERT_TRUE(ZtCurvature(*region).NormalizeMeanCurvature(part));
    ASSERT_EQ(ZtCurvature(jaw.mesh).GetSmoothingPasses(), ZtCurvature(*region).GetSmoothingPasses());
    int compared = 0;
    for (int v = 0; v < region->GetVertexCount(); ++v) {
        const int j = toJaw[size_t(v)];
        if (region->IsBoundaryVertex(v) || region->GetVertexFaceCount(v) != jaw.mesh.GetVertexFaceCount(j)) continue;
        EXPECT_NEAR(part[size_t(v)], whole[size_t(j)], 1e-12);
        ++compared;
    }
    EXPECT_GT(compared, 1000);
}

TEST(Curvature, RealScanGumLineFallsBelowTheCrownOutlineThreshold)
{
    ZtMesh m;
    std::vector<int> labels;
    if (!geomfixtures::LoadRealScan(m, labels)) GTEST_SKIP() << "no real scan";
    std::vector<double> n;
    ASSERT_TRUE(ZtCurvature(m).NormalizeMeanCurvature(n));

    // Label boundary vertices (tooth and gum faces meet there); interior
    // vertices three rings or more from any label boundary.
    const int nv = m.GetVertexCount();
    std::vector<int> kind(size_t(nv), 0);  // 1 gum line, 2 other label boundary, 3 gum, 4 crown
    std::vector<int> rings(size_t(nv), 1 << 20);
    std::vector<int> queue;
    for (int v = 0; v < nv; ++v) {
        std::set<int> l;
        for (int f : m.GetVertexFaceIds(v)) l.insert(labels[size_t(f)]);
        if (l.size() > 1) {
            kind[size_t(v)] = l.count(0) ? 1 : 2;
            rings[size_t(v)] = 0;
            queue.push_back(v);
        } else if (l.size() == 1) {
            kind[size_t(v)] = *l.begin() == 0 ? 3 : 4;
        }
    }
    std::vector<int> nb;
    for (size_t i = 0; i < queue.size(); ++i) {
        m.GetAdjacentVertices(queue[i], nb);
        for (int w : nb)
            if (rings[size_t(w)] > rings[size_t(queue[i])] + 1) {
                rings[size_t(w)] = rings[size_t(queue[i])] + 1;
                queue.push_back(w);
            }
    }
    constexpr double kThreshold = -0.02;
    std::vector<double> line, gum, crown;
    for (int v = 0; v < nv; ++v) {
        if (kind[size_t(v)] == 1) line.push_back(n[size_t(v)]);
        if (kind[size_t(v)] == 3 && rings[size_t(v)] >= 3) gum.push_back(n[size_t(v)]);
        if (kind[size_t(v)] == 4 && rings[size_t(v)] >= 3) crown.push_back(n[size_t(v)]);
    }
    auto shareBelow = [&](const std::vector<double>& x) {
        return double(std::count_if(x.begin(), x.end(), [&](double v) { return v <= kThreshold; })) / x.size();
    };
    ASSERT_GT(line.size(), 1000u);
    ASSERT_GT(gum.size(), 10000u);
    ASSERT_GT(crown.size(), 10000u);
    const double sLine = shareBelow(line), sGum = shareBelow(gum), sCrown = shareBelow(crown);
    RecordProperty("gum_line_share", std::to_string(sLine));
    RecordProperty("gum_share", std::to_string(sGum));
    RecordProperty("crown_share", std::to_string(sCrown));
    EXPECT_GT(sLine, 0.8);
    EXPECT_LT(sGum, 0.25);
    EXPECT_LT(sCrown, 0.25);
    EXPECT_LT(Median(line), 3 * kThreshold);
    EXPECT_NEAR(Median(gum), 0.0, 0.02);
    EXPECT_NEAR(Median(crown), 0.0, 0.05);
}

// The curvature as an operation: the class is a shell over it, the
// normalised values come with the result when asked for, a smoothing radius
// that is no length is refused, and every answer carries its log line.
TEST(Curvature, TheOperationGivesWhatTheClassGivesAndRefusesBadOptions)
{
    const ZtMesh sphere = geomfixtures::Sphere(5.0, 4);
    const ZtCurvatureResult r = ZtComputeCurvature(sphere);
    ASSERT_TRUE(r.IsOk()) << r.log;
    EXPECT_FALSE(r.log.empty());
    EXPECT_EQ(r.changes, ZT_MESH_UNCHANGED);
    const ZtCurvature shell(sphere);
    EXPECT_EQ(r.mean, shell.GetMeanCurvature());
    std::vector<double> normalised;
    ASSERT_TRUE(shell.NormalizeMeanCurvature(normalised));
    EXPECT_EQ(r.normalised, normalised);

    ZtCurvatureOptions unsmoothed;
    unsmoothed.smoothingRadius = 0;
    unsmoothed.normalise = false;
    const ZtCurvatureResult raw = ZtComputeCurvature(sphere, unsmoothed);
    ASSERT_TRUE(raw.IsOk());
    EXPECT_EQ(raw.passes, 0);
    EXPECT_EQ(raw.mean, raw.raw);
    EXPECT_TRUE(raw.normalised.empty());

    for (double radius : {-1.0, std::nan(""), double(INFINITY)}) {
        ZtCurvatureOptions bad;
        bad.smoothingRadius = radius;
        const ZtCurvatureResult refused = ZtComputeCurvature(sphere, bad);
        EXPECT_EQ(refused.status, ZtOpStatus::InvalidInput) << radius;
        EXPECT_TRUE(refused.mean.empty()) << radius;
        EXPECT_FALSE(refused.log.empty()) << radius;
    }
}
