// The automatic bite and the contact map on generated jaws in occlusion, and
// on real jaw pairs.
//
// Bite: generated pairs of about 200,000 and 400,000 triangles per jaw
// (--seeds=a-b, 1 to 8 by default; --sizes=...). Each pair is bitten from
// its truth (the generated occlusion: a bite that is there must be kept,
// called certain), from --starts N starts (5 by default) at each of 0.5, 1,
// 2 and 3 mm (the lower jaw shifted that far in a direction of a fixed
// generator and turned 2-5 degrees about an axis of it through its teeth's
// centre), and from the page's standard pose of the first bite (both jaws
// laid onto the world by the frames the solver gives a jaw without one, the
// lower one turned over and 20 mm below). The bite goes through the page's
// call (ZtTeethBite::PreciseBite on the teeth cut from the jaws by their
// labels; the standard pose as the first bite, the others as later bites),
// with the jaws' search structures made beforehand, as the page makes them
// when it opens. Per case: the mean distance of the lower jaw's vertices
// from their true places (seen from the upper jaw) for the place applied
// and for the runner-up, whether it was called certain, the arches'
// alignment's distance (first bite), and the CPU time of the process. One
// line per class of start:
//   from D: starts S, within 0.1 mm A, within 0.3 mm B, runner-up within
//   0.3 mm C, called certain K, wrong and certain W
// (C: the runner-up within 0.3 mm where the place applied is not; W: called
// certain more than 0.1 mm from the truth).
//
// Real pairs (--pairs DIR): every NAME_U.stl with its NAME_L.stl and the two
// .fdi files, the upper jaw faced (half a turn about x); the faced pose is
// the truth of the pairs that touch there without passing into each other,
// the same classes of starts (`faced` for the truth); --pair-ids picks pairs
// by name or number. One line per pair and start, the summary line and the
// class lines; the pairs that overlap faced have no truth and are counted
// apart (none may be called certain from there).
//
// The peer: one point-to-plane ICP of the same points (6,000 of the lower
// teeth's vertices spread over them, in the same start pose) onto the upper
// jaw's vertices and normals through a nanoflann k-d tree (made beforehand
// too): nearest vertex, a linearised rigid step solved with Eigen, until the
// root mean square distance changes by less than a millionth of itself or
// after 30 iterations (the stopping rule and limit Open3D's ICP has by
// default). It only registers (it neither searches across cusps nor keeps
// the jaws from passing into each other): the time a plain local
// registration of these jaws takes, and where it ends.
//
// Contact map: a pair of about 500,000 triangles per jaw, our contact map
// (both jaws' vertices against the other's search tree) against a
// brute-force nearest-point search over every face of the other jaw, run on
// a sample of the vertices and scaled to all of them.
//
// --no-map leaves the contact map out; BITE_START=n in the environment bites
// from start n alone, BITE_VERBOSE=1 prints every bite's log.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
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
#include "ZtStl.h"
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

// The classes of starts: the truth (the generated occlusion, or a real pair
// faced), the lower jaw moved by each distance (and turned 2-5 degrees), and
// the page's standard pose of the first bite.
constexpr int kClasses = 6;
const double kDistance[kClasses] = {0, 0.5, 1, 2, 3, 0};
enum
{
    kTruth = 0,
    kStandard = kClasses - 1
};
std::string ClassName(int cls, bool real)
{
    if (cls == kTruth) return real ? "faced" : "truth";
    if (cls == kStandard) return "standard";
    char text[32];
    std::snprintf(text, sizeof text, "%g mm", kDistance[cls]);
    return text;
}

struct Case
{
    std::string name;
    int triangles = 0, seed = 0, pose = 0, cls = 0;
    bool refused = false, certain = false, arranged = false;
    double error = 0, runnerError = std::numeric_limits<double>::infinity(), arrangeError = 0;
    double cpu = 0, icpError = 0, icpCpu = 0;
    double sideArea[2] = {0, 0}, deepest = 0;
    std::string log;
};

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

// A pair of jaws with their teeth, in the pose that is the truth (the
// generated occlusion, or a real pair faced).
struct JawPair
{
    ZtJaw upper, lower;
    std::vector<std::unique_ptr<ZtTooth>> teeth;
    std::vector<ZtTooth*> lowerTeeth, upperTeeth;
    std::vector<ZtPoint> lowerPoints;  // the teeth's vertices, the ICP's points
    ZtPoint teethCentre;

    void Make(const jawgen::Jaw& upperGen, const jawgen::Jaw& lowerGen)
    {
        upper.CopyGeometry(upperGen.mesh);
        upper.SetUp(true);
        lower.CopyGeometry(lowerGen.mesh);
        lower.SetUp(false);
        ZtVector sum;
        for (const jawgen::Jaw* gen : {&lowerGen, &upperGen})
            for (const jawgen::ToothInfo& info : gen->teeth) {
                teeth.push_back(fixtures::LabelledTooth(*gen, info.fdi));
                if (teeth.back()->GetVertexCount() == 0) {
                    teeth.pop_back();
                    continue;
                }
                if (gen == &upperGen) {
                    teeth.back()->SetParent(&upper);
                    upperTeeth.push_back(teeth.back().get());
                    continue;
                }
                teeth.back()->SetParent(&lower);
                lowerTeeth.push_back(teeth.back().get());
                for (const ZtPoint& p : teeth.back()->GetPositions()) {
                    lowerPoints.push_back(p);
                    sum += p.ToVector();
                }
            }
        if (!lowerPoints.empty()) teethCentre = ZtPoint() + sum * (1.0 / double(lowerPoints.size()));
    }
};

// Mean distance of the lower jaw's vertices between two of its poses.
double MeanApart(const ZtMesh& mesh, const ZtMatrix& a, const ZtMatrix& b)
{
    double sum = 0;
    for (const ZtPoint& p : mesh.GetPositions()) sum += (a * p).DistanceToPoint(b * p);
    return sum / std::max(1, mesh.GetVertexCount());
}

// A fixed generator of the starts: the same numbers every run.
struct Starts
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / double(1ull << 53);
    }
    ZtVector Direction()
    {
        const double z = 2 * Next() - 1, a = 2 * M_PI * Next(), r = std::sqrt(std::max(0.0, 1 - z * z));
        return {r * std::cos(a), r * std::sin(a), z};
    }
};

struct Start
{
    int cls = 0;
    ZtMatrix upperPose, lowerPose;
};

// The starts of a pair: the truth, `count` of each distance (the lower jaw
// shifted that far in a direction of the generator and turned 2-5 degrees
// about an axis of it through its teeth's centre) and the standard pose.
std::vector<Start> MakeStarts(JawPair& pair, int count, Starts& random)
{
    std::vector<Start> starts{{kTruth, ZtMatrix(), ZtMatrix()}};
    for (int cls = 1; cls < kStandard; ++cls)
        for (int k = 0; k < count; ++k) {
            const ZtVector axis = random.Direction(), along = random.Direction();
            const double degrees = 2 + 3 * random.Next();
            starts.push_back({cls, ZtMatrix(),
                              ZtMatrix::s_GetTranslationMatrix(along * kDistance[cls]) *
                                  ZtMatrix::s_GetRotationMatrix(pair.teethCentre, axis, degrees * M_PI / 180)});
        }
    // The page's first bite.
    ZtMatrix upperPose = StandardPose(pair.upper), lowerPose = StandardPose(pair.lower);
    const ZtPoint cu = upperPose * pair.upper.GetBBox().Center(), cl = lowerPose * pair.lower.GetBBox().Center();
    lowerPose[2][3] += -20.0 - (cl.z - cu.z);
    starts.push_back({kStandard, upperPose, lowerPose});
    return starts;
}

// Bites the pair from each start, through the page's call with the search
// structures made beforehand (the standard pose as the page's first bite,
// the others as later bites), and the ICP from the same start.
std::vector<Case> BiteFrom(JawPair& pair, const VertexCloud& cloud, const std::vector<Start>& starts,
                           ZtBiteCache& cache)
{
    std::vector<Case> cases;
    for (size_t k = 0; k < starts.size(); ++k) {
        // BITE_START=n: that start alone (to look at one case).
        if (const char* only = std::getenv("BITE_START"); only && std::atoi(only) != int(k) + 1) continue;
        const ZtMatrix& upperPose = starts[k].upperPose;
        const ZtMatrix& lowerPose = starts[k].lowerPose;
        Case c;
        c.pose = int(k) + 1;
        c.cls = starts[k].cls;
        ZtMatrix correction;
        ZtPreciseBiteResult detail;
        double t0 = CpuSeconds();
        const bool ok = ZtTeethBite::PreciseBite(&pair.upper, pair.lowerTeeth, upperPose, lowerPose, correction,
                                                 c.cls == kStandard ? 0 : 1, &cache, &detail, {}, pair.upperTeeth);
        c.cpu = CpuSeconds() - t0;
        c.refused = !ok;
        c.certain = ok && detail.certain;
        c.arranged = detail.arranged;
        c.log = detail.log;
        c.sideArea[0] = detail.sideArea[0];
        c.sideArea[1] = detail.sideArea[1];
        c.deepest = detail.maxPenetration;
        // Seen from the upper jaw: upperPose^-1 * C * lowerPose, the identity when right.
        const ZtMatrix back = upperPose.Inverted();
        if (ok) {
            c.error = MeanApart(pair.lower, back * correction * lowerPose, ZtMatrix());
            if (detail.hasAlternative)
                c.runnerError = MeanApart(pair.lower, back * detail.alternativeCorrection * lowerPose, ZtMatrix());
            c.arrangeError = MeanApart(pair.lower, back * detail.arrangement * lowerPose, ZtMatrix());
            if (std::getenv("BITE_VERBOSE") && detail.arranged) {
                const ZtMatrix rel = back * detail.arrangement * lowerPose;
                const ZtPoint at = rel * pair.teethCentre;
                const double cosA = std::clamp((rel[0][0] + rel[1][1] + rel[2][2] - 1) / 2, -1.0, 1.0);
                char text[256];
                const double ax = rel[2][1] - rel[1][2], ay = rel[0][2] - rel[2][0], az = rel[1][0] - rel[0][1];
                const double an = std::sqrt(ax * ax + ay * ay + az * az) + 1e-12;
                std::snprintf(text, sizeof text, " [alignment: teeth centre off by (%.2f, %.2f, %.2f) mm, turned %.2f deg about (%.2f %.2f %.2f)]",
                              at.x - pair.teethCentre.x, at.y - pair.teethCentre.y, at.z - pair.teethCentre.z,
                              std::acos(cosA) * 180 / M_PI, ax / an, ay / an, az / an);
                c.log += text;
            }
        }
        // The ICP in the upper jaw's coordinates, from the same start, on
        // 6,000 of the teeth's vertices spread over them.
        const ZtMatrix start = back * lowerPose;
        std::vector<ZtPoint> points;
        const size_t n = pair.lowerPoints.size(), m = std::min<size_t>(n, 6000);
        for (size_t i = 0; i < m; ++i) points.push_back(start * pair.lowerPoints[i * n / m]);
        t0 = CpuSeconds();
        const ZtMatrix icp = PointToPlaneIcp(cloud, points);
        c.icpCpu = CpuSeconds() - t0;
        c.icpError = MeanApart(pair.lower, icp * start, ZtMatrix());
        cases.push_back(c);
    }
    return cases;
}

// One line per class of start, in the words; the standard pose's
// with the alignment's distance from the truth.
void PrintClasses(const std::vector<Case>& cases, bool real)
{
    for (int cls = 0; cls < kClasses; ++cls) {
        int starts = 0, within01 = 0, within03 = 0, runner03 = 0, certain = 0, wrongCertain = 0, refused = 0;
        int aligned2 = 0, aligned = 0;
        double worstAlign = 0;
        for (const Case& c : cases) {
            if (c.cls != cls) continue;
            ++starts;
            refused += c.refused;
            if (c.refused) continue;
            within01 += c.error <= 0.1;
            within03 += c.error <= 0.3;
            runner03 += c.error > 0.3 && c.runnerError <= 0.3;
            certain += c.certain;
            wrongCertain += c.certain && c.error > 0.1;
            if (c.arranged) {
                ++aligned;
                aligned2 += c.arrangeError <= 2.0;
                worstAlign = std::max(worstAlign, c.arrangeError);
            }
        }
        std::printf("from %s: starts %d, within 0.1 mm %d, within 0.3 mm %d, runner-up within 0.3 mm %d, called certain "
                    "%d, wrong and certain %d",
                    ClassName(cls, real).c_str(), starts, within01, within03, runner03, certain, wrongCertain);
        if (refused) std::printf(", refused %d", refused);
        if (aligned) std::printf(", alignment within 2 mm %d of %d (worst %.2f mm)", aligned2, aligned, worstAlign);
        std::printf("\n");
    }
}

std::vector<Case> SweepPair(int triangles, int seed, int startCount)
{
    jawgen::Options o;
    o.triangles = triangles;
    o.seed = std::uint64_t(seed);
    o.occlusion = true;
    const jawgen::Jaw upperGen = jawgen::Generate(true, o), lowerGen = jawgen::Generate(false, o);
    JawPair pair;
    pair.Make(upperGen, lowerGen);
    // Made before the bites, as the page makes them when it opens.
    ZtBiteCache cache;
    double t0 = CpuSeconds();
    cache.Precompute(&pair.upper, &pair.lower);
    std::printf("  (the search structures of both jaws: %.0f ms CPU)\n", (CpuSeconds() - t0) * 1e3);
    const VertexCloud cloud(upperGen.mesh);

    // The frames the page gives jaws without one (the first bite's
    // standard pose and every later bite's closing direction use them).
    ZtTeethBite::SetLocalFrame(&pair.upper);
    ZtTeethBite::SetLocalFrame(&pair.lower);
    Starts random;
    random.state += std::uint64_t(seed) * 0x2545F4914F6CDD1Dull + std::uint64_t(triangles);
    std::vector<Case> cases = BiteFrom(pair, cloud, MakeStarts(pair, startCount, random), cache);
    for (Case& c : cases) {
        c.triangles = triangles;
        c.seed = seed;
    }
    return cases;
}

// ---------------------------------------------------------------- real pairs

bool LoadArch(const std::filesystem::path& dir, const std::string& name, bool upper, jawgen::Jaw& jaw)
{
    const std::filesystem::path stl = dir / (name + (upper ? "_U.stl" : "_L.stl"));
    const std::filesystem::path fdi = dir / (name + (upper ? "_U.fdi" : "_L.fdi"));
    if (!ztstl::Read(stl, jaw.mesh).Ok()) return false;
    if (!jawgen::ReadLabels(fdi, jaw.labels) || int(jaw.labels.size()) != jaw.mesh.GetFaceCount()) return false;
    jaw.upper = upper;
    std::vector<int> seen;
    for (int l : jaw.labels)
        if (l != 0 && std::find(seen.begin(), seen.end(), l) == seen.end()) seen.push_back(l);
    std::sort(seen.begin(), seen.end());
    for (int l : seen) {
        jawgen::ToothInfo info;
        info.fdi = l;
        jaw.teeth.push_back(info);
    }
    if (upper) {
        // Faced: half a turn about x.
        std::vector<ZtPoint> pos = jaw.mesh.GetPositions();
        for (ZtPoint& p : pos) p = ZtPoint(p.x, -p.y, -p.z);
        std::vector<ZtTriangle> faces = jaw.mesh.GetTriangles();
        jaw.mesh.SetGeometry(std::move(pos), std::move(faces));
    }
    return true;
}

// Whether the faced pair touches on both sides of the arch without passing
// into each other (more than 0.05 mm): its recorded bite.
bool TouchesFaced(const JawPair& pair, double& deepest, double nearest[2])
{
    const ZtJawSurface upper(pair.upper);
    deepest = 0;
    nearest[0] = nearest[1] = std::numeric_limits<double>::infinity();
    for (const ZtTooth* t : pair.lowerTeeth) {
        const int side = (t->GetFDI() / 10 == 4 || t->GetFDI() / 10 == 8) ? 0 : 1;
        for (const ZtPoint& p : t->GetPositions()) {
            ZtJawSurface::Hit hit;
            if (!upper.Nearest(p, 1.0, hit)) continue;
            deepest = std::max(deepest, -hit.distance);
            nearest[side] = std::min(nearest[side], std::fabs(hit.distance));
        }
    }
    return deepest <= 0.05 && nearest[0] <= 0.05 && nearest[1] <= 0.05;
}

int RunPairs(const std::filesystem::path& dir, int startCount, const std::vector<std::string>& only)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string file = entry.path().filename().string();
        if (file.size() > 6 && file.compare(file.size() - 6, 6, "_U.stl") == 0) {
            const std::string name = file.substr(0, file.size() - 6);
            if (std::filesystem::exists(dir / (name + "_L.stl")) && std::filesystem::exists(dir / (name + "_L.fdi")) &&
                std::filesystem::exists(dir / (name + "_U.fdi")) &&
                (only.empty() || std::find(only.begin(), only.end(), name) != only.end() ||
                 std::find(only.begin(), only.end(), name.substr(name.find('_') + 1)) != only.end()))
                names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    int pairs = 0, starts = 0, applied = 0, refused = 0, within = 0, touchingStarts = 0;
    std::vector<double> cpu, icpCpu;
    std::vector<Case> truths, others;
    Starts random;
    for (const std::string& name : names) {
        jawgen::Jaw upperGen, lowerGen;
        if (!LoadArch(dir, name, true, upperGen) || !LoadArch(dir, name, false, lowerGen)) {
            std::printf("  %s: not readable\n", name.c_str());
            continue;
        }
        JawPair pair;
        pair.Make(upperGen, lowerGen);
        if (pair.lowerTeeth.empty()) continue;
        ++pairs;
        double deepest = 0, nearest[2];
        const bool touches = TouchesFaced(pair, deepest, nearest);
        ZtBiteCache cache;
        cache.Precompute(&pair.upper, &pair.lower);
        const VertexCloud cloud(upperGen.mesh);
        ZtTeethBite::SetLocalFrame(&pair.upper);
        ZtTeethBite::SetLocalFrame(&pair.lower);
        std::vector<Case> cases = BiteFrom(pair, cloud, MakeStarts(pair, startCount, random), cache);
        int ok = 0, near = 0;
        for (const Case& c : cases) {
            ++starts;
            cpu.push_back(c.cpu);
            icpCpu.push_back(c.icpCpu);
            if (c.refused) {
                ++refused;
            } else {
                ++applied;
                ++ok;
                near += c.error <= 0.1;
            }
            if (touches) ++touchingStarts;
            (touches ? truths : others).push_back(c);
        }
        if (touches) within += near;
        std::printf("  %s: faced %s (deepest %.3f mm, nearest %.3f / %.3f mm a side); applied %d of %zu, %d within "
                    "0.1 mm of the faced pose\n",
                    name.c_str(), touches ? "touches" : "overlaps", deepest, nearest[0], nearest[1], ok, cases.size(),
                    near);
        for (const Case& c : cases) {
            std::printf("    start %2d (%-8s): %-8s %7.3f mm from the faced pose (runner-up %7.3f mm), sides %.2f / "
                        "%.2f mm², deepest %.3f, CPU %.0f ms (ICP %.0f ms, ends %.3f mm off)",
                        c.pose, ClassName(c.cls, true).c_str(),
                        c.refused ? "refused" : (c.certain ? "certain" : "proposed"), c.refused ? 0.0 : c.error,
                        std::isfinite(c.runnerError) ? c.runnerError : -1.0, c.sideArea[0], c.sideArea[1], c.deepest,
                        c.cpu * 1e3, c.icpCpu * 1e3, c.icpError);
            if (c.arranged) std::printf(", alignment %.3f mm off", c.arrangeError);
            std::printf("\n");
            if (std::getenv("BITE_VERBOSE")) std::printf("              %s\n", c.log.c_str());
        }
        std::fflush(stdout);
    }
    const double medianCpu = Median(cpu), medianIcp = Median(icpCpu);
    std::printf("pairs %d, starts %d: applied %d, refused %d, within 0.1 mm of the faced pose %d (of %d, the starts of "
                "pairs that touch there), median CPU %.0f ms = %.2f x ICP\n",
                pairs, starts, applied, refused, within, touchingStarts, medianCpu * 1e3,
                medianIcp > 0 ? medianCpu / medianIcp : 0.0);
    std::printf("the pairs that touch faced (their recorded bite is the truth):\n");
    PrintClasses(truths, true);
    int overlapCertain = 0;
    for (const Case& c : others) overlapCertain += c.certain;
    std::printf("the pairs that overlap faced (no truth): starts %zu, called certain %d\n", others.size(), overlapCertain);
    return 0;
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
    std::string pairsDir;
    int startCount = 5;
    std::vector<std::string> pairIds;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--pairs") && i + 1 < argc) {
            pairsDir = argv[++i];
            continue;
        }
        if (!std::strcmp(argv[i], "--starts") && i + 1 < argc) {
            startCount = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        if (!std::strcmp(argv[i], "--pair-ids")) {
            while (i + 1 < argc && argv[i + 1][0] != '-') pairIds.push_back(argv[++i]);
            continue;
        }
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
    if (!pairsDir.empty()) {
        const int status = RunPairs(pairsDir, startCount, pairIds);
        benchmark::Shutdown();
        return status;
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

    std::printf("\nBite: seeds %d-%d, per pair the truth, %d starts at each of 0.5, 1, 2 and 3 mm (turned 2-5 degrees) "
                "and the page's first pose\n",
                seedFrom, seedTo, startCount);
    std::printf("  %7s %4s %4s %-8s %-9s %10s %10s %15s %8s %10s %10s   %s\n", "tris", "seed", "pose", "start", "result",
                "error mm", "runner mm", "contact mm2", "deepest", "CPU ms", "ICP err mm", "ICP CPU ms");
    std::vector<Case> all;
    for (int triangles : sizes)
        for (int seed = seedFrom; seed <= seedTo; ++seed)
            for (const Case& c : SweepPair(triangles, seed, startCount)) {
                std::printf("  %7d %4d %4d %-8s %-9s %10.4f %10.4f %7.2f/%-7.2f %8.4f %10.1f %10.4f   %.1f\n",
                            c.triangles, c.seed, c.pose, ClassName(c.cls, false).c_str(),
                            c.refused ? "refused" : (c.certain ? "certain" : "proposed"), c.error,
                            std::isfinite(c.runnerError) ? c.runnerError : -1.0, c.sideArea[0], c.sideArea[1],
                            c.deepest, c.cpu * 1e3, c.icpError, c.icpCpu * 1e3);
                if (c.refused || (c.certain && c.error > 0.1) || std::getenv("BITE_VERBOSE"))
                    std::printf("           %s\n", c.log.c_str());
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
        wrong += c.error > 0.3;
    }
    std::string sizeText;
    for (int s : sizes) {
        if (!sizeText.empty()) sizeText += '+';
        sizeText += std::to_string(s / 1000);
        sizeText += 'k';
    }
    std::printf("bite over %zu cases (seeds %d-%d x %d starts at %s): worst %.4f mm of those applied (%d beyond 0.3 mm), "
                "%d refused; CPU per bite median %.0f ms, worst %.0f ms; nanoflann point-to-plane ICP of the same points: "
                "median %.0f ms CPU, worst error %.4f mm; median bite / ICP %.2fx (goal: at most 5x)\n",
                all.size(), seedFrom, seedTo, 4 * startCount + 2, sizeText.c_str(), worst, wrong, refused,
                Median(cpu) * 1e3, worstCpu * 1e3, Median(icpCpu) * 1e3, icpWorst,
                Median(icpCpu) > 0 ? Median(cpu) / Median(icpCpu) : 0.0);
    PrintClasses(all, false);
    benchmark::Shutdown();
    return 0;
}
