#include "ZtToothCutCommandV2.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>

#include "ZtCurvature.h"
#include "ZtKDTree.h"
#include "ZtModelEntities.h"
#include "ZtNurbsCurve.h"
#include "ZtOptimalTransportation.h"
#include "ZtPolyline.h"
#include "ZtShortestPath.h"
#include "AutoCutAllTeeth.h"
#include "ToothSideGeometry.h"
#include "ZtToothRef.h"

namespace {

std::mutex g_dumpMutex;
std::filesystem::path g_dumpFolder;

bool HasEdge(const ZtMesh& m, int a, int b) { return a != b && m.GetEdgeIdFromVertex(a, b) >= 0; }

// Of the vertices `around` `from`, the one whose direction from it makes the
// smallest angle with the direction to `to` (strictly smaller wins, from
// 3.14159265359); -1 when there is none.
int ClosestInDirection(const ZtMesh& m, int from, int to, const std::vector<int>& around)
{
    const ZtVector dir = m.GetPos(to) - m.GetPos(from);
    double bestAngle = 3.14159265359;
    int best = -1;
    for (int q : around) {
        const double angle = (m.GetPos(q) - m.GetPos(from)).AngleWith(dir);
        if (angle < bestAngle) {
            bestAngle = angle;
            best = q;
        }
    }
    return best;
}

ZtVector Unit(const ZtVector& v) { return v.Normalized(); }

// Registers a mesh with the shortest-path service for the life of the object.
class PathScope
{
public:
    explicit PathScope(const ZtMesh& mesh) : m_mesh(&mesh) {}
    ~PathScope()
    {
        if (m_added) ZtShortestPath::GetInstance()->RemoveItem(m_mesh);
    }
    bool Path(int a, int b, std::vector<int>& path)
    {
        if (!m_added) {
            ZtShortestPath::GetInstance()->AddItem(m_mesh);
            m_added = true;
        }
        return ZtShortestPath::GetInstance()->GetShortestVertexPath(m_mesh, a, b, path);
    }
    void Add()
    {
        ZtShortestPath::GetInstance()->AddItem(m_mesh);
        m_added = true;
    }

private:
    const ZtMesh* m_mesh;
    bool m_added = false;
};

}  // namespace

// ----- Construction ----------------------------------------------------------------------

ZtToothCutCommandV2::ZtToothCutCommandV2(ZtJaw* jaw, const ZtPoint& axisPoint, const ZtVector& axisDirection,
                                         double sizeValue, ZtToothRef* reference, bool callerFlag)
    : m_reference(reference), m_jaw(jaw), m_axisPoint(axisPoint), m_axisDir(axisDirection), m_sizeValue(sizeValue),
      m_callerFlag(callerFlag)
{
    m_axisDir.Normalize();
    m_result = ZtCutLine(jaw, m_axisPoint, m_axisDir);
    SetUpFrame();
}

ZtToothCutCommandV2::~ZtToothCutCommandV2() = default;

void ZtToothCutCommandV2::SetUpFrame()
{
    m_plane = ZtPlane(m_axisPoint, m_axisDir);
    const ZtVector x = m_plane.GetArbitraryPoint() - m_axisPoint;
    const ZtVector y = x * m_axisDir;
    ZtFrame local;
    local.SetOrigin(m_axisPoint);
    local.SetFrame(x, y);
    m_toLocal = local.GetTransformToNewFrame(ZtFrame());
}

ZtMesh* ZtToothCutCommandV2::GetRegion(std::map<int, int>& regionToJaw) const
{
    regionToJaw = m_regionToJaw;
    return m_region.get();
}

void ZtToothCutCommandV2::SetDumpFolder(const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock(g_dumpMutex);
    g_dumpFolder = folder;
}

std::filesystem::path ZtToothCutCommandV2::GetDumpFolder()
{
    std::lock_guard<std::mutex> lock(g_dumpMutex);
    return g_dumpFolder;
}

bool ZtToothCutCommandV2::Execute()
{
    std::map<int, int> regionToJaw;
    if (!BuildToothRegion(regionToJaw)) return false;
    m_regionToJaw = std::move(regionToJaw);
    ExtractBorder(m_regionToJaw);
    return true;
}

// ----- Stage 1: the tooth region ---------------------------------------------------------

ZtMesh* ZtToothCutCommandV2::BuildToothRegion(std::map<int, int>& regionToJaw)
{
    m_region.reset();
    m_regionFaces.clear();
    regionToJaw.clear();
    if (!m_jaw) return nullptr;
    const ZtLine axis(m_axisPoint, m_axisDir);

    std::vector<ZtPoint> outline;
    if (m_reference && m_reference->GetToothSide() && m_reference->GetToothSide()->GetSideCurve()) {
        std::vector<ZtPoint> samples;
        m_reference->GetToothSide()->GetSideCurve()->GetSamplePoints(kOutlineSamples, samples);
        for (const ZtPoint& p : samples) outline.push_back(ToLocal(m_plane.ProjectPoint(p)));
    }
    if (outline.size() < 3) return nullptr;
    // A box round the outline rejects most of the jaw before the polygon test.
    double minX = outline[0].x, maxX = minX, minY = outline[0].y, maxY = minY;
    for (const ZtPoint& p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }

    const ZtMesh& jaw = *m_jaw;
    std::vector<std::pair<int, double>> recorded;
    double tmax = 0;
    const int n = jaw.GetVertexCount();
    for (int j = 0; j < n; ++j) {
        const ZtPoint& pos = jaw.GetPos(j);
        double t = 0;
        axis.ProjectPoint(pos, t);
        const ZtPoint q = ToLocal(pos);
        if (q.x < minX || q.x > maxX || q.y < minY || q.y > maxY) continue;
        if (!ZtPolyline::InsidePolygon(outline, q)) continue;
        recorded.emplace_back(j, t);
        tmax = std::max(tmax, t);
    }
    const double threshold = m_cutDepth * tmax;
    std::vector<int> faces;
    for (const auto& [j, t] : recorded)
        if (t < threshold) jaw.GetAdjacentFaces(j, faces, true);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());

    m_region = jaw.CreateSubMesh(faces, regionToJaw);
    if (m_region) {
        m_region->CalculateFaceNormal();
        m_regionFaces = std::move(faces);
    }
    return m_region.get();
}

double ZtToothCutCommandV2::ClearRadius() const
{
    if (!m_reference) return kClearRadius;
    const int n = m_reference->GetFDIEx().GetFDI();
    return (n / 10 > 2 && n % 10 < 3) ? kClearRadiusLowerIncisor : kClearRadius;
}

void ZtToothCutCommandV2::ClearCentralCurvature(std::vector<double>& values) const
{
    if (!m_region) return;
    const double r = ClearRadius();
    const int n = std::min(m_region->GetVertexCount(), int(values.size()));
    for (int v = 0; v < n; ++v)
        if (m_region->GetPos(v).DistanceToPoint(m_axisPoint) < r) values[size_t(v)] = 0;
}

void ZtToothCutCommandV2::ThresholdCurvature(std::vector<double>& values, double threshold)
{
    for (double& v : values)
        if (v > threshold) v = 0;
}

std::vector<std::vector<int>> ZtToothCutCommandV2::MakeClusters(const ZtMesh& mesh, const std::vector<double>& values)
{
    std::vector<double> copy = values;
    std::vector<std::vector<int>> clusters;
    std::vector<int> stack, nb;
    const int n = std::min(mesh.GetVertexCount(), int(copy.size()));
    for (int seed = 0; seed < n; ++seed) {
        if (copy[size_t(seed)] == 0) continue;
        std::vector<int> cluster;
        copy[size_t(seed)] = 0;
        stack.assign(1, seed);
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            cluster.push_back(v);
            mesh.GetAdjacentVertices(v, nb);
            for (int q : nb)
                if (q < n && copy[size_t(q)] != 0) {
                    copy[size_t(q)] = 0;
                    stack.push_back(q);
                }
        }
        std::sort(cluster.begin(), cluster.end());
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

void ZtToothCutCommandV2::GetLargerCluster(const std::vector<std::vector<int>>& clusters, std::vector<double>& values)
{
    if (clusters.empty()) return;
    size_t best = 0;
    for (size_t k = 1; k < clusters.size(); ++k)
        if (clusters[k].size() > clusters[best].size()) best = k;
    std::vector<char> keep(values.size(), 0);
    for (int v : clusters[best])
        if (v >= 0 && size_t(v) < keep.size()) keep[size_t(v)] = 1;
    for (size_t v = 0; v < values.size(); ++v)
        if (!keep[v]) values[v] = 0;
}

void ZtToothCutCommandV2::FilterCurvature(std::vector<double>& values, double threshold) const
{
    ThresholdCurvature(values, threshold);
    DumpFeatures("normMeanCurv_01_VertexSetD=[", values, true);
    const auto clusters = m_region ? MakeClusters(*m_region, values) : std::vector<std::vector<int>>{};
    DumpFeatures("normMeanCurv_02_MakeClusters=[", values, false);
    GetLargerCluster(clusters, values);
    DumpFeatures("normMeanCurv_03_GetLargerCluster=[", values, false);
}

void ZtToothCutCommandV2::DumpFeatures(const char* label, const std::vector<double>& values, bool truncate) const
{
    const std::filesystem::path folder = GetDumpFolder();
    if (folder.empty()) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    std::ofstream out(folder / "FeatureExtraction_01.m", truncate ? std::ios::trunc : std::ios::app);
    if (!out) return;
    out << label << '\n';
    for (double v : values) out << v << ',';
    out << "]\n";
}

// ----- Stage 2: the outline ------------------------------------------------------------------

void ZtToothCutCommandV2::ExtractBorder(const std::map<int, int>& regionToJaw)
{
    std::vector<int> loop;
    ExtractFeatureLoop(loop);
    std::vector<int> ids;
    ids.reserve(loop.size());
    for (int v : loop) {
        const auto it = regionToJaw.find(v);
        if (it != regionToJaw.end()) ids.push_back(it->second);
    }
    m_result.SetBorderVtx(ids);
}

void ZtToothCutCommandV2::ExtractFeatureLoop(std::vector<int>& loop)
{
    loop.clear();
    m_field.clear();
    m_normals.clear();
    if (!m_region || m_region->GetVertexCount() < kMinRegionVertices) return;
    const ZtCurvature curvature(*m_region);
    std::vector<double> values;
    if (!curvature.NormalizeMeanCurvature(values)) return;
    m_normals = curvature.GetNormalVectors();
    ClearCentralCurvature(values);
    FilterCurvature(values, kConcaveThreshold);

    std::vector<ZtPoint> planePoints, positions;
    std::vector<int> ids;
    CollectConcavePoints(values, planePoints, positions, ids);
    FilterByReconstruction(planePoints, ids, values);

    InitContour(values, loop);
    for (int sweep = 1;; ++sweep) {
        double moved = 0;
        if (int(loop.size()) < kMinRegionVertices) {
            loop.clear();
            return;
        }
        SnakeStep(loop, moved);
        if (!(moved > kMinMoved) || sweep >= kMaxSweeps) break;
    }
    SmoothLoop(*m_region, loop);
    CloseLoopGaps(*m_region, loop);
}

void ZtToothCutCommandV2::CollectConcavePoints(const std::vector<double>& values, std::vector<ZtPoint>& planePoints,
                                               std::vector<ZtPoint>& positions, std::vector<int>& ids) const
{
    planePoints.clear();
    positions.clear();
    ids.clear();
    if (!m_region) return;
    const int n = std::min(m_region->GetVertexCount(), int(values.size()));
    for (int v = 0; v < n; ++v) {
        if (!(values[size_t(v)] < 0)) continue;
        const ZtPoint& p = m_region->GetPos(v);
        planePoints.push_back(ToLocal(m_plane.ProjectPoint(p)));
        positions.push_back(p);
        ids.push_back(v);
    }
}

int ZtToothCutCommandV2::FilterByReconstruction(const std::vector<ZtPoint>& planePoints, const std::vector<int>& ids,
                                                std::vector<double>& values)
{
    // The curve is reconstructed from every k-th plane point, at most
    // kMaxReconstructionPoints of them; every plane point is then tested
    // against it.
    std::vector<ZtPoint> sample;
    const size_t step = std::max<size_t>((planePoints.size() + kMaxReconstructionPoints - 1) / kMaxReconstructionPoints, 1);
    for (size_t k = 0; k < planePoints.size(); k += step) sample.push_back(planePoints[k]);
    ZtOptimalTransportation recon(std::move(sample));
    recon.SetTolerance(kReconstructionTolerance);
    m_reconstructed = recon.Execute();
    std::vector<ZtPoint> curve;
    recon.GetResult(curve);
    return RejectOffCurve(m_reconstructed, curve, planePoints, ids, values);
}

int ZtToothCutCommandV2::RejectOffCurve(bool ok, const std::vector<ZtPoint>& curve,
                                        const std::vector<ZtPoint>& planePoints, const std::vector<int>& ids,
                                        std::vector<double>& values)
{
    if (!ok || int(curve.size()) < kMinReconstructionPoints || !PointsCoincide(curve.front(), curve.back())) return 0;
    const ZtKDTree tree(curve);
    int rejected = 0;
    for (size_t k = 0; k < planePoints.size() && k < ids.size(); ++k) {
        ZtPoint nearest;
        int index = -1;
        if (tree.SearchNearest(planePoints[k], nearest, index) > kRejectDistance) {
            const int v = ids[k];
            if (v >= 0 && size_t(v) < values.size()) values[size_t(v)] = 0;
            ++rejected;
        }
    }
    return rejected;
}

void ZtToothCutCommandV2::InitContour(const std::vector<double>& values, std::vector<int>& loop)
{
    FindInitialLoop(*m_region, loop);
    m_fieldEmpty = !BuildForceField(*m_region, values, kFieldWeight, loop, m_field);
    RemoveLoopEars(*m_region, loop);
}

void ZtToothCutCommandV2::FindInitialLoop(const ZtMesh& mesh, std::vector<int>& loop)
{
    loop.clear();
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        if (!mesh.IsBoundaryVertex(v)) continue;
        TraceBoundaryLoop(mesh, v, loop);
        if (int(loop.size()) > kMinInitialLoop) return;
    }
    loop.clear();
}

void ZtToothCutCommandV2::TraceBoundaryLoop(const ZtMesh& mesh, int start, std::vector<int>& loop)
{
    loop.assign(1, start);
    int cur = start, prev = start;
    int steps = 0;
    do {
        int taken = -1;
        for (int e : mesh.GetVertexEdgeIds(cur)) {
            const ZtEdge edge = mesh.GetEdge(e);
            if (!edge.IsBoundary()) continue;
            const int o = edge.GetOtherVertexId(cur);
            if (o == prev) continue;
            if (cur != start) {
                taken = o;
                break;
            }
            const ZtFace face = mesh.GetFace(edge.Get1stFaceId());
            const int r = face.GetOtherVertexId(start, o);
            if (r < 0) continue;
            const ZtVector turn = (mesh.GetPos(o) - mesh.GetPos(start)) * (mesh.GetPos(r) - mesh.GetPos(o));
            if (turn % face.GetNormal() >= 0) {
                taken = o;
                break;
            }
        }
        if (taken >= 0) {
            prev = cur;
            loop.push_back(taken);
            cur = taken;
        }
        if (++steps > kMaxTraceSteps) {
            loop.clear();
            return;
        }
    } while (cur != start);
    if (loop.size() > 1 && loop.back() == start) loop.pop_back();
}

bool ZtToothCutCommandV2::BuildForceField(const ZtMesh& mesh, const std::vector<double>& values, double weight,
                                          const std::vector<int>& loop, std::vector<ZtVector>& field)
{
    const int n = mesh.GetVertexCount();
    auto value = [&](int v) { return size_t(v) < values.size() ? values[size_t(v)] : 0.0; };
    std::vector<ZtVector> g(static_cast<size_t>(n));
    std::vector<int> nb;
    for (int p = 0; p < n; ++p) {
        mesh.GetAdjacentVertices(p, nb);
        if (nb.empty()) continue;
        ZtVector sum;
        for (int q : nb) sum += Unit(mesh.GetPos(q) - mesh.GetPos(p)) * (value(p) - value(q));
        g[size_t(p)] = sum / double(nb.size());
    }
    field = g;
    bool any = false;
    for (int pass = 0; pass < kFieldPasses; ++pass) {
        double largest = 0;
        for (int q = 0; q < n; ++q) {
            mesh.GetAdjacentVertices(q, nb);
            ZtVector mean;
            for (int r : nb) mean += field[size_t(r)];
            if (!nb.empty()) mean /= double(nb.size());
            field[size_t(q)] = mean * weight + g[size_t(q)] * (1 - weight);
            largest = std::max(largest, field[size_t(q)].Magnitude());
        }
        // Without any feature the field has no magnitude: it stays zero.
        if (largest > 0) {
            any = true;
            for (ZtVector& f : field) f /= largest;
        } else {
            any = false;
        }
    }
    for (int v = 0; v < n; ++v)
        if (value(v) != 0) field[size_t(v)] *= 2 * value(v) + 1;
    for (int v : loop)
        if (v >= 0 && v < n) field[size_t(v)] = ZtVector();
    return any;
}

void ZtToothCutCommandV2::RemoveLoopEars(const ZtMesh& mesh, std::vector<int>& loop)
{
    size_t i = 0;
    while (i < loop.size()) {
        const size_t n = loop.size();
        if (n < 4) return;
        const size_t ib = (i + 1) % n, ic = (i + 2) % n, id = (i + 3) % n;
        const int a = loop[i], c = loop[ic], d = loop[id];
        if (HasEdge(mesh, a, d)) {
            const bool wraps = i + 1 >= n || i + 2 >= n;
            const size_t hi = std::max(ib, ic), lo = std::min(ib, ic);
            loop.erase(loop.begin() + std::ptrdiff_t(hi));
            loop.erase(loop.begin() + std::ptrdiff_t(lo));
            if (wraps) return;
        } else if (HasEdge(mesh, a, c)) {
            const bool wraps = i + 1 >= n;
            loop.erase(loop.begin() + std::ptrdiff_t(ib));
            if (wraps) return;
        }
        ++i;
    }
}

double ZtToothCutCommandV2::InternalEnergy(int a, int b, int c) const
{
    const ZtPoint& pa = m_region->GetPos(a);
    const ZtPoint& pb = m_region->GetPos(b);
    const ZtPoint& pc = m_region->GetPos(c);
    const ZtVector second = (pc - pb) - (pb - pa);
    return kInternalWeight * pb.DistanceToPoint(pa) + kInternalWeight * second.Magnitude();
}

double ZtToothCutCommandV2::ExternalEnergy(int from, int to) const
{
    const ZtVector d = m_region->GetPos(to) - m_region->GetPos(from);
    const ZtVector& f = m_field[size_t(to)];
    if (d.IsZero()) return -kExternalWeight * f.Magnitude();
    if (f.IsZero()) return 0;
    return kExternalWeight * (-f.Magnitude() - Unit(f) % Unit(d));
}

ZtVector ZtToothCutCommandV2::SideVector(int a, int b, int c) const
{
    return Unit(m_region->GetPos(c) - m_region->GetPos(a)) * m_normals[size_t(b)];
}

double ZtToothCutCommandV2::SideEnergy(int a, int b, int c, int x) const
{
    return kSideWeight * (SideVector(a, b, c) % Unit(m_region->GetPos(x) - m_region->GetPos(b)));
}

void ZtToothCutCommandV2::SetContourState(std::unique_ptr<ZtMesh> region, std::vector<ZtVector> field,
                                          std::vector<ZtVector> normals)
{
    m_region = std::move(region);
    m_field = std::move(field);
    m_normals = std::move(normals);
    m_fieldEmpty = std::none_of(m_field.begin(), m_field.end(), [](const ZtVector& v) { return !v.IsZero(0); });
}

void ZtToothCutCommandV2::SnakeStep(std::vector<int>& loop, double& moved)
{
    const ZtMesh& mesh = *m_region;
    // With no feature left the field gives the contour nowhere to go: it
    // stays on its initial loop and is only repaired.
    if (!m_fieldEmpty) {
        int exclusion = 0;
        std::vector<int> cands;
        for (size_t i = 0; i < loop.size();) {
            size_t n = loop.size();
            int prev = loop[(i + n - 1) % n], cur = loop[i], next = loop[(i + 1) % n];
            if (prev == next) {
                const size_t k = size_t(std::find(loop.begin(), loop.end(), cur) - loop.begin());
                bool toRepair = false;
                if (k == 0) {
                    loop.erase(loop.begin());
                    if (!loop.empty()) loop.pop_back();
                    if (loop.empty()) return;
                } else if (k == n - 1) {
                    loop.pop_back();
                    loop.pop_back();
                    toRepair = true;
                } else {
                    loop.erase(loop.begin() + std::ptrdiff_t(k), loop.begin() + std::ptrdiff_t(k + 2));
                }
                if (toRepair) break;
                i = i < 2 ? 0 : i - 2;
                n = loop.size();
                if (n == 0) return;
                prev = loop[(i + n - 1) % n];
                cur = loop[i];
                next = loop[(i + 1) % n];
            }
            const double stay = InternalEnergy(prev, cur, next) + ExternalEnergy(cur, cur);
            mesh.GetAdjacentVertices(cur, cands);
            if (auto it = std::find(cands.begin(), cands.end(), exclusion); it != cands.end()) cands.erase(it);
            if (auto it = std::find(cands.begin(), cands.end(), next); it != cands.end()) cands.erase(it);
            if (prev == next) next = loop[(i + 2) % n];
            double bestEnergy = kStartEnergy;
            int best = -1;
            for (int x : cands) {
                const double e = InternalEnergy(prev, x, next) + SideEnergy(prev, cur, next, x) + ExternalEnergy(cur, x);
                if (e < bestEnergy) {
                    bestEnergy = e;
                    best = x;
                }
            }
            if (best >= 0 && stay > bestEnergy) {
                const ZtVector d = mesh.GetPos(best) - mesh.GetPos(cur);
                moved += (-d) % Unit(SideVector(prev, cur, next));
                loop[i] = best;
            }
            exclusion = cur;
            ++i;
        }
    }
    RepairLoop(mesh, loop);
}

bool ZtToothCutCommandV2::FindBridgeVertex(const ZtMesh& mesh, int a, int b, const std::vector<int>& na,
                                           const std::vector<int>& nb, int& x)
{
    const int best = ClosestInDirection(mesh, a, b, na);
    if (best >= 0 && HasEdge(mesh, best, b)) {
        x = best;
        return true;
    }
    for (int q : na)
        if (std::find(nb.begin(), nb.end(), q) != nb.end()) {
            x = q;
            return true;
        }
    return false;
}

void ZtToothCutCommandV2::FindBridgePair(const ZtMesh& mesh, int a, int b, const std::vector<int>& na,
                                         const std::vector<int>& nb, int& x, int& y)
{
    x = ClosestInDirection(mesh, a, b, na);
    y = nb.empty() ? x : ClosestInDirection(mesh, b, a, nb);
    if (x >= 0 && y >= 0 && (x == y || HasEdge(mesh, x, y))) return;
    for (int p : na)
        for (int q : nb)
            if (HasEdge(mesh, p, q)) {
                x = p;
                y = q;
                return;
            }
}

void ZtToothCutCommandV2::RepairLoop(const ZtMesh& mesh, std::vector<int>& loop)
{
    // Gaps.
    std::vector<int> na, nb;
    for (size_t i = 0; i < loop.size();) {
        const size_t n = loop.size();
        const int a = loop[i], b = loop[(i + 1) % n];
        if (HasEdge(mesh, a, b)) {
            ++i;
            continue;
        }
        mesh.GetAdjacentVertices(a, na);
        mesh.GetAdjacentVertices(b, nb);
        int x = -1, y = -1;
        if (FindBridgeVertex(mesh, a, b, na, nb, x)) {
            loop.insert(loop.begin() + std::ptrdiff_t(i + 1), x);
            i += 1;
            continue;
        }
        FindBridgePair(mesh, a, b, na, nb, x, y);
        if (x < 0 || y < 0) {
            ++i;
            continue;
        }
        loop.insert(loop.begin() + std::ptrdiff_t(i + 1), {x, y});
        i += 3;
    }
    // Sub-loops.
    for (size_t i = 0; i < loop.size();) {
        const int v = loop[i];
        const size_t j = size_t(std::find(loop.begin(), loop.end(), v) - loop.begin());
        if (j >= i) {
            ++i;
            continue;
        }
        const size_t k = i - j, n = loop.size();
        if (double(k) < double(n) / 2) {
            loop.erase(loop.begin() + std::ptrdiff_t(j), loop.begin() + std::ptrdiff_t(i));
            i = j + 1;
        } else {
            loop = std::vector<int>(loop.begin() + std::ptrdiff_t(j + 1), loop.begin() + std::ptrdiff_t(i + 1));
            break;
        }
    }
    RemoveLoopEars(mesh, loop);
}

void ZtToothCutCommandV2::SmoothLoop(const ZtMesh& mesh, std::vector<int>& loop)
{
    if (loop.empty()) return;
    PathScope paths(mesh);
    paths.Add();
    auto pass = [&](size_t start) {
        std::vector<int> out;
        if (start > 0) out.assign(loop.begin(), loop.begin() + std::ptrdiff_t(std::min(start, loop.size())));
        const size_t n = loop.size();
        std::vector<int> path;
        for (size_t i = start; i < n; i += kSmoothStep) {
            const int a = loop[i];
            out.push_back(a);
            const int b = i + kSmoothStep < n ? loop[i + kSmoothStep] : loop.back();
            if (a == b) {
                out.pop_back();
                break;
            }
            if (paths.Path(a, b, path) && path.size() > 2) out.insert(out.end(), path.begin() + 1, path.end() - 1);
        }
        out.push_back(loop.back());
        loop = std::move(out);
    };
    pass(0);
    if (loop.size() > 3) pass(2);
}

void ZtToothCutCommandV2::CloseLoopGaps(const ZtMesh& mesh, std::vector<int>& loop)
{
    PathScope paths(mesh);
    std::vector<int> path;
    for (size_t i = 0, count = 0; i < loop.size() && count < size_t(kMaxGapPositions); ++i, ++count) {
        const size_t n = loop.size();
        const int a = loop[i], b = loop[(i + 1) % n];
        if (HasEdge(mesh, a, b)) continue;
        if (!paths.Path(a, b, path) || path.size() <= 2) continue;
        const auto at = std::find(loop.begin(), loop.end(), b);
        loop.insert(at, path.begin() + 1, path.end() - 1);
    }
}

std::unique_ptr<ZtCutLine> ExtractToothCutLine(ZtToothRef& reference, double cutDepth)
{
    if (!reference.HasToothSidePointFixed() || !reference.GetOwnJaw()) return nullptr;
    ztseg::ToothCutFrame frame;
    if (!ztseg::GetToothCutInfoByToothSide(reference, frame)) return nullptr;
    return CrownOutlineExtractor()(reference, frame, cutDepth);
}
