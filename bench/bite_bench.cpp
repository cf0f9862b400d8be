// The automatic bite and the contact map on generated jaws in occlusion.
//
// Bite: generated pairs of about 200,000 and 400,000 triangles per jaw,
// jaw-generator seeds 1 to 8. Each pair is bitten from ten starts: the lower
// jaw moved away from its place by nine known rigid moves (turns of up to 5
// degrees about its centre, shifts of up to 3 mm: opened, closed into the
// upper jaw, slid a cusp across) and the bite page's own first pose (both
// jaws laid onto the world by the frames the solver gives a jaw without one,
// the lower one turned over and 20 mm below). The bite goes through the
// page's call (ZtTeethBite::PreciseBite on the lower teeth cut from the
// jaw), with the jaws' search structures made beforehand, as the page makes
// them when it opens. Per case: the mean distance of the lower jaw's vertices
// to their true places (seen from the upper jaw), whether the bite refused,
// and the CPU time of the process for the bite.
//
// The peer: one point-to-plane ICP of the same points (the 6,000 of the
// lower teeth's vertices spread over them that the bite settles on last, in
// the same start pose) onto the upper jaw's vertices and normals through a
// nanoflann k-d tree (made beforehand too): nearest vertex, a linearised
// rigid step solved with Eigen, until the root mean square distance changes
// by less than a millionth of itself or after 30 iterations (the stopping
// rule and limit Open3D's ICP has by default). It only registers (it neither searches
// across cusps nor keeps the jaws from passing into each other): the time a
// plain local registration of these jaws takes, and where it ends.
//
// Contact map: a pair of about 500,000 triangles per jaw, our contact map
// (both jaws' vertices against the other's search tree) against a
// brute-force nearest-point search over every face of the other jaw, run on
// a sample of the vertices and scaled to all of them.
//
// Arguments besides Google Benchmark's: --seeds=a-b, --sizes=200000,400000
// and --no-map choose a part of the sweep (to look at one case).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <nanoflann.hpp>

#include "BenchRecorder.h"
#include "JawGen.h"
#include "ToothFixtures.h"
#include "ZtContactMap.h"
#include "ZtJawSurface.h"
#include "ZtLocalFrame.h"
#include "ZtTeethBite.h"

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// ---------------------------------------------------------------- contact map

struct MapJaws
{
    jawgen::Jaw upper, lower;
};

const MapJaws& MapPair()
{
    static const MapJaws p = [] {
        MapJaws m;
        jawgen::Options o;
        o.triangles = 500000;
        o.occlusion = true;
        m.upper = jawgen::Generate(true, o);
        m.lower = jawgen::Generate(false, o);
        return m;
    }();
    return p;
}

// A fixed spread sample of the vertices of both jaws.
constexpr int kSample = 400;
int g_mapVertices = 0;

void BM_ContactMap_500k_Ours(benchmark::State& state)
{
    const MapJaws& pair = MapPair();
    const ZtJawSurface upper(pair.upper.mesh), lower(pair.lower.mesh);
    g_mapVertices = pair.upper.mesh.GetVertexCount() + pair.lower.mesh.GetVertexCount();
    for (auto _ : state) {
        const ZtContactMapResult r = ZtContactMap(upper, ZtMatrix(), lower, ZtMatrix());
        if (!r.IsOk()) state.SkipWithError(r.log.c_str());
        benchmark::DoNotOptimize(r.area);
    }
}
BENCHMARK(BM_ContactMap_500k_Ours)->Unit(benchmark::kMillisecond)->Apply(Timed);

// Brute force, per sampled vertex: the nearest point over every face of the
// other jaw. Its time is scaled to all vertices by the figures below.
void BM_ContactMap_500k_BruteForceSample(benchmark::State& state)
{
    const MapJaws& pair = MapPair();
    for (auto _ : state) {
        double sum = 0;
        for (int side = 0; side < 2; ++side) {
            const ZtMesh& self = side ? pair.lower.mesh : pair.upper.mesh;
            const ZtMesh& other = side ? pair.upper.mesh : pair.lower.mesh;
            for (int s = 0; s < kSample / 2; ++s) {
                const ZtPoint& p = self.GetPos(int((long long)s * self.GetVertexCount() / (kSample / 2)));
                double best = std::numeric_limits<double>::infinity();
                for (int f = 0; f < other.GetFaceCount(); ++f) {
                    const ZtTriangle& t = other.GetFaceVtx(f);
                    zttri::Feature feature;
                    const ZtPoint q = zttri::ClosestPointOnTriangle(p, other.GetPos(t[0]), other.GetPos(t[1]),
                                                                    other.GetPos(t[2]), feature);
                    best = std::min(best, q.SquaredDistanceToPoint(p));
                }
                sum += std::sqrt(best);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ContactMap_500k_BruteForceSample)->Unit(benchmark::kMillisecond)->Apply(Timed);

// ---------------------------------------------------------------- the peer

// The upper jaw's vertices with their normals in a nanoflann k-d tree.
class VertexCloud
{
public:
    explicit VertexCloud(const ZtMesh& mesh)
    {
        ZtMesh m = mesh;
        m.CalculateFaceNormal();
        const std::vector<ZtVector>& normals = m.GetVertexNormals();
        for (int v = 0; v < m.GetVertexCount(); ++v) {
            const ZtPoint& p = m.GetPos(v);
            m_points.emplace_back(p.x, p.y, p.z);
            m_normals.emplace_back(normals[size_t(v)].x, normals[size_t(v)].y, normals[size_t(v)].z);
        }
        m_tree = std::make_unique<Tree>(3, *this, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        m_tree->buildIndex();
    }
    size_t kdtree_get_point_count() const { return m_points.size(); }
    double kdtree_get_pt(size_t i, size_t d) const { return m_points[i](int(d)); }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
    // The nearest vertex.
    size_t Nearest(const Eigen::Vector3d& q) const
    {
        size_t index = 0;
        double d2 = 0;
        nanoflann::KNNResultSet<double> result(1);
        result.init(&index, &d2);
        m_tree->findNeighbors(result, q.data(), nanoflann::SearchParams());
        return index;
    }
    const Eigen::Vector3d& Point(size_t i) const { return m_points[i]; }
    const Eigen::Vector3d& Normal(size_t i) const { return m_normals[i]; }

private:
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, VertexCloud>, VertexCloud, 3>;
    std::vector<Eigen::Vector3d> m_points, m_normals;
    std::unique_ptr<Tree> m_tree;
};

// Point-to-plane ICP of the points (upper jaw's coordinates) onto the cloud;
// the rigid move it ends with.
ZtMatrix PointToPlaneIcp(const VertexCloud& cloud, const std::vector<ZtPoint>& points)
{
    std::vector<Eigen::Vector3d> pts;
    pts.reserve(points.size());
    for (const ZtPoint& p : points) pts.emplace_back(p.x, p.y, p.z);
    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    double lastRms = std::numeric_limits<double>::infinity();
    for (int it = 0; it < 30; ++it) {
        double sum2 = 0;
        int pairs = 0;
        Eigen::Matrix<double, 6, 6> h = Eigen::Matrix<double, 6, 6>::Zero();
        Eigen::Matrix<double, 6, 1> g = Eigen::Matrix<double, 6, 1>::Zero();
        for (const Eigen::Vector3d& p : pts) {
            const Eigen::Vector3d q = r * p + t;
            const size_t i = cloud.Nearest(q);
            ++pairs;
            const Eigen::Vector3d& n = cloud.Normal(i);
            const double d = (q - cloud.Point(i)).dot(n);
            Eigen::Matrix<double, 6, 1> j;
            j.head<3>() = q.cross(n);
            j.tail<3>() = n;
            h.noalias() += j * j.transpose();
            g.noalias() += d * j;
            sum2 += d * d;
        }
        if (pairs < 6) break;
        const double rms = std::sqrt(sum2 / pairs);
        if (std::fabs(lastRms - rms) < 1e-6 * rms) break;
        lastRms = rms;
        const Eigen::Matrix<double, 6, 1> x = h.ldlt().solve(-g);
        if (!x.allFinite()) break;
        const Eigen::Vector3d w = x.head<3>();
        const Eigen::Matrix3d turn =
            w.norm() > 0 ? Eigen::AngleAxisd(w.norm(), w.normalized()).toRotationMatrix() : Eigen::Matrix3d::Identity();
        r = turn * r;
        t = turn * t + x.tail<3>();
    }
    ZtMatrix m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = r(i, j);
        m[i][3] = t(i);
    }
    return m;
}

// ---------------------------------------------------------------- the sweep

struct Away
{
    ZtVector axis;
    double degrees;
    ZtVector shift;
};
const Away kAway[] = {
    {{0, 0, 1}, 0, {0, 0, -3}},       {{0, 0, 1}, 0, {2.1, 0, -2.1}},  {{1, 0, 0}, 5, {0, 0, -1}},
    {{0, 1, 0}, -5, {0, 1.5, -2}},    {{0, 0, 1}, 5, {1, -1, -1}},     {{1, 1, 1}, 4, {-1.2, 1.2, 0.8}},
    {{0, 0, 1}, -3, {0, -2.5, -1.5}}, {{1, -1, 0}, 3, {1.5, 1.5, 1.5}}, {{0, 0, 1}, -5, {-2.5, 1.5, 0}},
};
constexpr int kPoses = int(std::size(kAway)) + 1;  // the last: the page's first pose

// The page's standard pose of a jaw (its frame onto the world; the lower jaw
// turned over and 20 mm down), the solver's frame when it has none.
ZtMatrix StandardPose(ZtJaw& jaw)
{
    if (!jaw.GetFrame().IsValid()) ZtTeethBite::SetLocalFrame(&jaw);
    ZtMatrix m = jaw.GetFrame().GetTransformToNewFrame(ZtFrame());
    if (jaw.IsUp()) return m;
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = -m[i][j];
    m[2][3] -= 20.0;
    return m;
}

struct Case
{
    int triangles = 0, seed = 0, pose = 0;
    bool refused = false;
    double error = 0, cpu = 0, icpError = 0, icpCpu = 0;
    double area = 0, side[2] = {0, 0}, spread = 0;
    std::string log;
};

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

std::vector<Case> SweepPair(int triangles, int seed)
{
    jawgen::Options o;
    o.triangles = triangles;
    o.seed = std::uint64_t(seed);
    o.occlusion = true;
    const jawgen::Jaw upperGen = jawgen::Generate(true, o), lowerGen = jawgen::Generate(false, o);
    ZtJaw upper, lower;
    upper.CopyGeometry(upperGen.mesh);
    upper.SetUp(true);
    lower.CopyGeometry(lowerGen.mesh);
    lower.SetUp(false);
    std::vector<std::unique_ptr<ZtTooth>> teeth;
    std::vector<ZtTooth*> lowerTeeth;
    std::vector<ZtPoint> lowerPoints;  // the teeth's vertices, the ICP's points
    for (const jawgen::ToothInfo& info : lowerGen.teeth) {
        teeth.push_back(fixtures::LabelledTooth(lowerGen, info.fdi));
        teeth.back()->SetParent(&lower);
        lowerTeeth.push_back(teeth.back().get());
        for (const ZtPoint& p : teeth.back()->GetPositions()) lowerPoints.push_back(p);
    }
    // Made before the bites, as the page makes them when it opens.
    ZtBiteCache cache;
    double t0 = CpuSeconds();
    cache.Precompute(&upper, &lower);
    std::printf("  (the search structures of both jaws: %.0f ms CPU)\n", (CpuSeconds() - t0) * 1e3);
    const VertexCloud cloud(upperGen.mesh);

    // The frames the page gives jaws without one (the first bite's
    // standard pose and every later bite's closing direction use them).
    ZtTeethBite::SetLocalFrame(&upper);
    ZtTeethBite::SetLocalFrame(&lower);
    std::vector<Case> cases;
    const ZtPoint centre = lowerGen.mesh.GetBBox().Center();
    for (int k = 0; k < kPoses; ++k) {
        ZtMatrix upperPose, lowerPose;
        if (k < int(std::size(kAway))) {
            const Away& a = kAway[k];
            lowerPose = ZtMatrix::s_GetTranslationMatrix(a.shift) *
                        ZtMatrix::s_GetRotationMatrix(centre, a.axis.Normalized(), a.degrees * M_PI / 180.0);
        } else {
            // The page's first bite.
            upperPose = StandardPose(upper);
            lowerPose = StandardPose(lower);
            const ZtPoint cu = upperPose * upper.GetBBox().Center(), cl = lowerPose * lower.GetBBox().Center();
            lowerPose[2][3] += -20.0 - (cl.z - cu.z);
        }
        Case c;
        c.triangles = triangles;
        c.seed = seed;
        c.pose = k + 1;
        ZtMatrix correction;
        ZtPreciseBiteResult detail;
        t0 = CpuSeconds();
        const bool ok = ZtTeethBite::PreciseBite(&upper, lowerTeeth, upperPose, lowerPose, correction, k, &cache, &detail);
        c.cpu = CpuSeconds() - t0;
        c.refused = !ok;
        c.log = detail.log;
        c.area = 100 * detail.contactShare;
        c.side[0] = 100 * detail.sideShare[0];
        c.side[1] = 100 * detail.sideShare[1];
        c.spread = detail.spread;
        // Seen from the upper jaw: upperPose^-1 * C * lowerPose, the identity when right.
        const ZtMatrix back = upperPose.Inverted();
        auto meanError = [&](const ZtMatrix& m) {
            double sum = 0;
            for (const ZtPoint& p : lowerGen.mesh.GetPositions()) sum += (m * p).DistanceToPoint(p);
            return sum / lowerGen.mesh.GetVertexCount();
        };
        if (ok) c.error = meanError(back * correction * lowerPose);
        // The ICP in the upper jaw's coordinates, from the same start, on the
        // points the bite settles on last: its spread sample of the teeth.
        const ZtMatrix start = back * lowerPose;
        std::vector<ZtPoint> points;
        const size_t n = lowerPoints.size(), m = std::min(n, size_t(ZtPreciseBiteOptions().maxPoints));
        for (size_t k = 0; k < m; ++k) points.push_back(start * lowerPoints[k * n / m]);
        t0 = CpuSeconds();
        const ZtMatrix icp = PointToPlaneIcp(cloud, points);
        c.icpCpu = CpuSeconds() - t0;
        c.icpError = meanError(icp * start);
        cases.push_back(c);
    }
    return cases;
}

bool ParseRange(const char* text, int& a, int& b)
{
    return std::sscanf(text, "%d-%d", &a, &b) == 2 || (std::sscanf(text, "%d", &a) == 1 && (b = a, true));
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    int seedFrom = 1, seedTo = 8;
    std::vector<int> sizes{200000, 400000};
    bool map = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--seeds=", 8)) {
            ParseRange(argv[i] + 8, seedFrom, seedTo);
        } else if (!std::strncmp(argv[i], "--sizes=", 8)) {
            sizes.clear();
            for (const char* p = argv[i] + 8; *p;) {
                sizes.push_back(std::atoi(p));
                p = std::strchr(p, ',');
                if (!p) break;
                ++p;
            }
        } else if (!std::strcmp(argv[i], "--no-map")) {
            map = false;
        }
    }
    Recorder recorder;
    if (map) {
        MapPair();
        recorder.RunBenchmarks();
        const auto& t = recorder.times;
        if (recorder.Has("BM_ContactMap_500k_Ours") && recorder.Has("BM_ContactMap_500k_BruteForceSample") &&
            g_mapVertices > 0) {
            const double scale = double(g_mapVertices) / kSample;
            std::printf("  contact map, jaws of %d and %d faces (%d vertices):\n", MapPair().upper.mesh.GetFaceCount(),
                        MapPair().lower.mesh.GetFaceCount(), g_mapVertices);
            std::printf("  %-66s %7.1fx wall %7.1fx CPU\n",
                        "time: brute-force nearest point (scaled from the sample) / ours",
                        t.at("BM_ContactMap_500k_BruteForceSample") * scale / t.at("BM_ContactMap_500k_Ours"),
                        recorder.cpu.at("BM_ContactMap_500k_BruteForceSample") * scale /
                            recorder.cpu.at("BM_ContactMap_500k_Ours"));
        }
    }

    std::printf("\nBite: seeds %d-%d x %d starts (9 moved away, the last the page's first pose)\n", seedFrom, seedTo,
                kPoses);
    std::printf("  %7s %4s %4s %8s %10s %8s %8s %6s %10s %10s   %s\n", "tris", "seed", "pose", "result", "error mm",
                "contact%", "sides%", "apart", "CPU ms", "ICP err mm", "ICP CPU ms");
    std::vector<Case> all;
    for (int triangles : sizes)
        for (int seed = seedFrom; seed <= seedTo; ++seed)
            for (const Case& c : SweepPair(triangles, seed)) {
                std::printf("  %7d %4d %4d %8s %10.4f %8.2f %4.2f/%-4.2f %5.1f %10.1f %10.4f   %.1f\n", c.triangles,
                            c.seed, c.pose, c.refused ? "refused" : (c.error <= 0.1 ? "ok" : "WRONG"), c.error, c.area,
                            c.side[0], c.side[1], c.spread, c.cpu * 1e3, c.icpError, c.icpCpu * 1e3);
                if (c.refused || c.error > 0.1) std::printf("           %s\n", c.log.c_str());
                std::fflush(stdout);
                all.push_back(c);
            }
    double worst = 0, worstCpu = 0, icpWorst = 0;
    int refused = 0, wrong = 0;
    std::vector<double> cpu, icpCpu;
    for (const Case& c : all) {
        cpu.push_back(c.cpu);
        icpCpu.push_back(c.icpCpu);
        worstCpu = std::max(worstCpu, c.cpu);
        icpWorst = std::max(icpWorst, c.icpError);
        if (c.refused) {
            ++refused;
            continue;
        }
        worst = std::max(worst, c.error);
        wrong += c.error > 0.1;
    }
    std::string sizeText;
    for (int s : sizes) {
        if (!sizeText.empty()) sizeText += '+';
        sizeText += std::to_string(s / 1000);
        sizeText += 'k';
    }
    std::printf(
        "bite over %zu cases (seeds %d-%d x %d starts at %s): worst %.4f mm of those accepted (%d beyond 0.1 mm), %d "
        "refused; CPU per bite median %.0f ms, worst %.0f ms; nanoflann point-to-plane ICP of the same points: median "
        "%.0f ms CPU, worst error %.4f mm; median bite / ICP %.2fx (goal: at most 1.5x)\n",
        all.size(), seedFrom, seedTo, kPoses, sizeText.c_str(), worst, wrong, refused, Median(cpu) * 1e3,
        worstCpu * 1e3, Median(icpCpu) * 1e3, icpWorst, Median(icpCpu) > 0 ? Median(cpu) / Median(icpCpu) : 0.0);
    benchmark::Shutdown();
    return 0;
}
