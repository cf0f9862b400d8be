#include "ZtToothCutCommandV2.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>

#include "CrownFill.h"
#include "ZtCurvature.h"
#include "ZtKDTree.h"
#include "ZtModelEntities.h"
#include "ZtNurbsCurve.h"
#include "ZtOptimalTransportation.h"
#include "ZtPolyline.h"
#include "ToothSideGeometry.h"
#include "ZtToothRef.h"
#include "internal/CrownOutlineSteps.h"

using namespace ztseg::internal;

namespace {

// The length (mm) from which a run of the jaw's border is the scan's own
// edge rather than a hole in it.
constexpr double kScanBorderLength = 30.0;

std::mutex g_dumpMutex;
std::filesystem::path g_dumpFolder;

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

std::vector<int> ZtToothCutCommandV2::GetCrownFaces() const
{
    std::vector<int> cut;
    const std::vector<int>& border = m_result.GetBorderVtx();
    if (!m_region || border.empty()) return cut;
    std::map<int, int> jawToRegion;
    for (const auto& [r, j] : m_regionToJaw) jawToRegion.emplace(j, r);
    std::vector<int> loop;
    for (int j : border)
        if (auto it = jawToRegion.find(j); it != jawToRegion.end()) loop.push_back(it->second);
    int seed = -1;
    double best = 1e300;
    for (int v = 0; v < m_region->GetVertexCount(); ++v) {
        const double d = m_region->GetPos(v).SquaredDistanceToPoint(m_axisPoint);
        if (d < best) best = d, seed = v;
    }
    for (int f : ztseg::FillCrownFaces(*m_region, seed, loop, ztseg::kCrownBarrier)) cut.push_back(m_regionFaces[size_t(f)]);
    std::sort(cut.begin(), cut.end());
    return cut;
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
    SnapSide();
    std::map<int, int> regionToJaw;
    if (!BuildToothRegion(regionToJaw)) return false;
    m_regionToJaw = std::move(regionToJaw);
    ExtractBorder(m_regionToJaw);
    return true;
}

// ----- Stage 1: the tooth region ---------------------------------------------------------

void ZtToothCutCommandV2::SnapSide()
{
    m_snap = ToothSideSnap{};
    if (!m_jaw || !m_reference || !m_reference->GetToothSide()) return;
    const auto& items = m_reference->GetToothSide()->RefVertices().Items();
    if (items.size() < 2 || !m_jaw->IsValidVtx(items[0].id) || !m_jaw->IsValidVtx(items[1].id)) return;
    m_snap = SnapToothSide(*m_jaw, {m_jaw->GetPos(items[0].id), m_jaw->GetPos(items[1].id)}, m_axisDir);
}

std::vector<ZtPoint> ZtToothCutCommandV2::ColumnOutline() const
{
    std::vector<ZtPoint> points;
    // A tooth side without its curve gives no column, snapped or not.
    if (!m_reference || !m_reference->GetToothSide() || !m_reference->GetToothSide()->GetSideCurve()) return points;
    if (m_snap.ok && m_jaw) {
        // A rounded rectangle across the axis (a superellipse, as the tooth
        // side's curve): kColumnBeyond past each end of the crown along the
        // arch, and the tooth side's factors of that half-length to the
        // buccal and the lingual side.
        // Along the line of the clicks, from the middle: where a contact
        // lies across the arch or how high does not turn the column.
        const ZtVector& axis = m_snap.axis;
        const ZtVector x = m_snap.out[1];
        const double s0 = m_snap.Outward(m_snap.end[0], 0), s1 = m_snap.Outward(m_snap.end[1], 1);
        const double h = m_snap.HalfLength();
        if (h > 0) {
            const ZtPoint middle = m_snap.middle + x * ((s1 - s0) / 2);
            ZtVector y = axis * x;
            ZtVector out = middle - ztseg::ArchCentre(*m_jaw);
            out -= axis * (out % axis);
            if (y % out < 0) y = -y;
            double f0 = ztgeom::kDefaultSideFactor, f1 = f0;
            m_reference->GetToothSide()->GetFactor(f0, f1);
            f0 = std::max(f0, ztgeom::kMinSideFactor);
            f1 = std::max(f1, ztgeom::kMinSideFactor);
            const double reach = h + kColumnBeyond;
            for (int i = 0; i < kColumnPoints; ++i) {
                const double a = 2 * M_PI * i / kColumnPoints, c = std::cos(a), s = std::sin(a);
                const double px = reach * std::copysign(std::pow(std::fabs(c), 2 / kColumnExponent), c);
                const double py = reach * (s > 0 ? f0 : f1) * std::copysign(std::pow(std::fabs(s), 2 / kColumnExponent), s);
                points.push_back(middle + x * px + y * py);
            }
        }
    }
    if (points.empty()) m_reference->GetToothSide()->GetSideCurve()->GetSamplePoints(kOutlineSamples, points);
    std::vector<ZtPoint> outline;
    for (const ZtPoint& p : points) outline.push_back(ToLocal(m_plane.ProjectPoint(p)));
    return outline;
}

ZtMesh* ZtToothCutCommandV2::BuildToothRegion(std::map<int, int>& regionToJaw)
{
    m_region.reset();
    m_regionFaces.clear();
    regionToJaw.clear();
    if (!m_jaw) return nullptr;
    const ZtLine axis(m_axisPoint, m_axisDir);

    const std::vector<ZtPoint> outline = ColumnOutline();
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
        if ((j & 4095) == 0 && WasCancelled()) return nullptr;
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
    // The faces round the kept vertices, in ascending order: marked, then
    // collected (sorting them with their repeats cost more on a fine scan).
    std::vector<char> taken(size_t(jaw.GetFaceCount()), 0);
    for (const auto& [j, t] : recorded)
        if (t < threshold)
            for (int f : jaw.GetVertexFaceIds(j)) taken[size_t(f)] = 1;
    std::vector<int> faces;
    for (int f = 0; f < jaw.GetFaceCount(); ++f)
        if (taken[size_t(f)]) faces.push_back(f);

    m_region = jaw.CreateSubMesh(faces, regionToJaw);
    if (m_region) {
        m_region->CalculateFaceNormal();
        m_regionFaces = std::move(faces);
    }
    return m_region.get();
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
    m_cutSeeds = {};
    if (!m_region || m_region->GetVertexCount() < kMinRegionVertices || WasCancelled()) return;
    const ZtMesh& region = *m_region;
    const ZtCurvature curvature(region);
    std::vector<double> values;
    if (!curvature.NormalizeMeanCurvature(values) || WasCancelled()) return;
    ClearCentralCurvature(region, m_axisPoint, ClearRadius(m_reference), values);
    // The least cut weighs every concave value: it needs no cluster, and the
    // clusters break where a finer triangulation splits a crease.
    std::vector<double> cutValues = values;
    ThresholdCurvature(cutValues, kConcaveThreshold);
    FilterCurvature(values, kConcaveThreshold);
    // The reconstruction through the features waits until it is needed (the
    // active contour below, the key points' query): the least cut does not
    // read it, and on a fine scan it cost a tenth of the extraction.
    m_features = values;
    m_reconstructionDone = false;

    // The contour: the least cut round the crown's top, cheap where the
    // features are concave. Lengths weigh it, so that the same surface gives
    // the same contour at any density of its triangles. Where no cut parts
    // the top from the region's cut border, the active contour starts on the
    // region's boundary, in the field of the features.
    FindCutLoop(region, cutValues, m_axisPoint, CrownTopRadius(), RegionCutEdges(), SnapSeeds(cutValues), loop,
                &m_cutSeeds);
    if (!loop.empty() || WasCancelled()) return;
    Reconstruct();
    values = m_features;
    FindInitialLoop(region, loop);
    std::vector<ZtVector> field;
    const bool anyField = BuildForceField(region, values, kFieldWeight, loop, field);
    RemoveLoopEars(region, loop);
    const ActiveContour contour(region, std::move(field), curvature.GetNormalVectors(), !anyField);
    for (int sweep = 1;; ++sweep) {
        double moved = 0;
        if (int(loop.size()) < kMinRegionVertices || WasCancelled()) {
            loop.clear();
            return;
        }
        contour.SnakeStep(loop, moved);
        if (!(moved > kMinMoved) || sweep >= kMaxSweeps) break;
    }
    if (WasCancelled()) {
        loop.clear();
        return;
    }
    SmoothLoop(region, loop);
    CloseLoopGaps(region, loop);
}

void ZtToothCutCommandV2::CollectConcavePoints(const std::vector<double>& values, std::vector<ZtPoint>& planePoints,
                                               std::vector<int>& ids) const
{
    planePoints.clear();
    ids.clear();
    if (!m_region) return;
    const int n = std::min(m_region->GetVertexCount(), int(values.size()));
    for (int v = 0; v < n; ++v) {
        if (!(values[size_t(v)] < 0)) continue;
        const ZtPoint& p = m_region->GetPos(v);
        planePoints.push_back(ToLocal(m_plane.ProjectPoint(p)));
        ids.push_back(v);
    }
}

double ZtToothCutCommandV2::CrownTopRadius() const
{
    // Snapped, the crown's own half-width along the arch: the size value
    // grows with how far beyond the contacts the clicks went.
    if (m_snap.ok) return std::max(ClearRadius(m_reference), kSnappedTopFraction * m_snap.HalfLength());
    return std::max(ClearRadius(m_reference), kCrownTopFraction * m_sizeValue);
}

CutSeeds ZtToothCutCommandV2::SnapSeeds(const std::vector<double>& values) const
{
    CutSeeds seeds;
    if (!m_region || !m_snap.ok) return seeds;
    const ZtMesh& region = *m_region;
    // Per region vertex: 1 our crown, 2 a neighbour's.
    std::vector<char> piece(size_t(region.GetVertexCount()), 0);
    auto in = [](const std::vector<int>& sorted, int j) { return std::binary_search(sorted.begin(), sorted.end(), j); };
    for (const auto& [r, j] : m_regionToJaw) {
        if (in(m_snap.crown, j)) piece[size_t(r)] = 1;
        else if (in(m_snap.neighbour[0], j) || in(m_snap.neighbour[1], j)) piece[size_t(r)] = 2;
    }
    // Our crown's piece seeds the crown where it is reached from the crown's
    // top without crossing a concave crease: where a contact lies low, the
    // piece above it can spill over the margin onto high gum.
    std::vector<char> crownFace(size_t(region.GetFaceCount()), 0);
    std::vector<int> queue;
    auto concave = [&](int v) { return size_t(v) < values.size() && values[size_t(v)] < 0; };
    const double topRadius = CrownTopRadius();
    for (int f = 0; f < region.GetFaceCount(); ++f) {
        const auto& t = region.GetFaceVtx(f);
        const char a = piece[size_t(t[0])];
        if (!a || a != piece[size_t(t[1])] || a != piece[size_t(t[2])]) continue;
        if (a == 2) {
            seeds.sinks.push_back(f);
            continue;
        }
        crownFace[size_t(f)] = 1;
        bool atTop = true;
        for (int v : t) atTop = atTop && region.GetPos(v).DistanceToPoint(m_axisPoint) < topRadius;
        if (atTop) {
            crownFace[size_t(f)] = 2;
            queue.push_back(f);
        }
    }
    // And from the crown's highest point (the top of the band through the
    // tooth's middle): where the clicks lie off an incisor's edge, the axis
    // point lies on its labial face, below our crown's piece.
    for (const auto& [r, j] : m_regionToJaw) {
        if (j != m_snap.top) continue;
        for (int f : region.GetVertexFaceIds(r))
            if (crownFace[size_t(f)] == 1) {
                crownFace[size_t(f)] = 2;
                queue.push_back(f);
            }
        break;
    }
    for (size_t q = 0; q < queue.size(); ++q) {
        const int f = queue[q];
        seeds.sources.push_back(f);
        for (int e : region.GetFace(f).Get3EdgeId()) {
            const int g = region.GetEdge(e).GetOtherFaceId(f);
            if (g < 0 || crownFace[size_t(g)] != 1) continue;
            const auto& t = region.GetFaceVtx(g);
            if (concave(t[0]) || concave(t[1]) || concave(t[2])) continue;
            crownFace[size_t(g)] = 2;
            queue.push_back(g);
        }
    }
    // Other teeth's reference points: the faces round each are no crown's.
    if (!m_guard.empty()) {
        ZtPoint lo = region.GetPos(0), hi = lo;
        for (const ZtPoint& p : region.GetPositions()) {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        for (const ZtPoint& p : m_guard) {
            if (p.x < lo.x - kGuardRadius || p.y < lo.y - kGuardRadius || p.z < lo.z - kGuardRadius ||
                p.x > hi.x + kGuardRadius || p.y > hi.y + kGuardRadius || p.z > hi.z + kGuardRadius)
                continue;
            for (int v = 0; v < region.GetVertexCount(); ++v)
                if (region.GetPos(v).SquaredDistanceToPoint(p) <= kGuardRadius * kGuardRadius)
                    for (int f : region.GetVertexFaceIds(v)) seeds.sinks.push_back(f);
        }
    }
    // The scan's own edge is no border of the crown: the gum up to it would
    // come free. Its faces are sinks, except where it cuts our crown.
    std::vector<char> borderRuns(size_t(m_jaw->GetEdgeCount()), kBorderRunUnknown);
    for (int e = 0; e < region.GetEdgeCount(); ++e) {
        const ZtEdge edge = region.GetEdge(e);
        if (!edge.IsBoundary()) continue;
        const auto ends = edge.Get2VtxId();
        const int je = m_jaw->GetEdgeIdFromVertex(RegionToJaw(ends[0]), RegionToJaw(ends[1]));
        if (je < 0 || !m_jaw->GetEdge(je).IsBoundary()) continue;
        if (!OnLongBorder(*m_jaw, je, kScanBorderLength, borderRuns)) continue;
        const int f = edge.Get1stFaceId();
        const auto& t = region.GetFaceVtx(f);
        if (piece[size_t(t[0])] != 1 || piece[size_t(t[1])] != 1 || piece[size_t(t[2])] != 1) seeds.sinks.push_back(f);
    }
    ExtendCrownBelowContacts(values, piece, crownFace, seeds);
    return seeds;
}

void ZtToothCutCommandV2::ExtendCrownBelowContacts(const std::vector<double>& values, const std::vector<char>& piece,
                                                    const std::vector<char>& crownFace, CutSeeds& seeds) const
{
    // A crown goes on below its contacts (a tall incisor's labial face, a
    // molar's buccal bulge) down to its margin, a concave crease round it.
    // Where the surface between the contacts and the margin is smooth, a
    // line straight across at the contacts costs less than the way round the
    // margin. So the crown's seeds go on from the crown's top down over
    // faces that touch no concave vertex; they are kept only when a concave
    // ring closes them in: a way that reaches a sink, the neighbour's crown
    // or the region's border leaked through a gap in the margin (a coarse
    // or noisy scan), and then the seeds stay above the contacts.
    const ZtMesh& region = *m_region;
    const int nf = region.GetFaceCount();
    auto concave = [&](int v) { return size_t(v) < values.size() && values[size_t(v)] < 0; };
    std::vector<char> blocked(size_t(nf), 0);
    for (int f : seeds.sinks)
        if (f >= 0 && f < nf) blocked[size_t(f)] = 1;
    const std::vector<char> cutEdge = RegionCutEdges();
    std::vector<char> state(size_t(nf), 0);  // 1 reached
    std::vector<int> queue;
    for (int f : seeds.sources)
        if (f >= 0 && f < nf && !state[size_t(f)]) {
            state[size_t(f)] = 1;
            queue.push_back(f);
        }
    std::vector<int> added;
    for (size_t q = 0; q < queue.size(); ++q) {
        const int f = queue[q];
        for (int e : region.GetFace(f).Get3EdgeId()) {
            const ZtEdge edge = region.GetEdge(e);
            if (edge.IsBoundary()) {
                if (crownFace[size_t(f)] == 2) continue;  // the crown's own top may touch a hole
                return;  // the region's border: leaked
            }
            const int g = edge.GetOtherFaceId(f);
            if (g < 0 || state[size_t(g)]) continue;
            const auto& t = region.GetFaceVtx(g);
            if (concave(t[0]) || concave(t[1]) || concave(t[2])) continue;
            if (blocked[size_t(g)] || piece[size_t(t[0])] == 2 || piece[size_t(t[1])] == 2 || piece[size_t(t[2])] == 2)
                return;
            for (int ge : region.GetFace(g).Get3EdgeId())
                if (size_t(ge) < cutEdge.size() && cutEdge[size_t(ge)]) return;
            state[size_t(g)] = 1;
            queue.push_back(g);
            if (crownFace[size_t(g)] != 2) added.push_back(g);
        }
    }
    seeds.sources.insert(seeds.sources.end(), added.begin(), added.end());
}

std::vector<char> ZtToothCutCommandV2::RegionCutEdges() const
{
    std::vector<char> cut;
    if (!m_region || !m_jaw) return cut;
    const ZtMesh& region = *m_region;
    cut.assign(size_t(region.GetEdgeCount()), 0);
    for (int e = 0; e < region.GetEdgeCount(); ++e) {
        const ZtEdge edge = region.GetEdge(e);
        if (!edge.IsBoundary()) continue;
        const auto ends = edge.Get2VtxId();
        const int a = RegionToJaw(ends[0]), b = RegionToJaw(ends[1]);
        const int je = a >= 0 && b >= 0 ? m_jaw->GetEdgeIdFromVertex(a, b) : -1;
        cut[size_t(e)] = je >= 0 && !m_jaw->GetEdge(je).IsBoundary();
    }
    return cut;
}

void ZtToothCutCommandV2::Reconstruct() const
{
    if (m_reconstructionDone) return;
    m_reconstructionDone = true;
    std::vector<ZtPoint> planePoints;
    std::vector<int> ids;
    CollectConcavePoints(m_features, planePoints, ids);
    FilterByReconstruction(planePoints, ids, m_features);
}

int ZtToothCutCommandV2::FilterByReconstruction(const std::vector<ZtPoint>& planePoints, const std::vector<int>& ids,
                                                std::vector<double>& values) const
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

std::unique_ptr<ZtCutLine> ExtractToothCutLine(ZtToothRef& reference, const ztgeom::ZtToothCutInfo& frame,
                                               double cutDepth, std::vector<ZtPoint> guard, const ZtCancelCheck& cancelled)
{
    if (!reference.GetOwnJaw() || !reference.GetToothSide()) return nullptr;
    if (!reference.GetToothSide()->GetSideCurve() && !ztseg::UpdateToothSideCurve(reference)) return nullptr;
    ZtToothCutCommandV2 command(reference.GetOwnJaw(), frame.centre, frame.axis, frame.size, &reference, true);
    command.SetCutToothDeep(cutDepth).SetGuardPoints(std::move(guard)).SetCancelCheck(cancelled);
    if (!command.Execute() || command.WasCancelled()) return nullptr;
    return std::make_unique<ZtCutLine>(command.GetResult());
}

std::unique_ptr<ZtCutLine> ExtractToothCutLine(ZtToothRef& reference, double cutDepth)
{
    if (!reference.HasToothSidePointFixed() || !reference.GetOwnJaw()) return nullptr;
    ztgeom::ZtToothCutInfo frame;
    if (!ztseg::GetToothCutInfoByToothSide(reference, frame)) return nullptr;
    return ExtractToothCutLine(reference, frame, cutDepth);
}

std::vector<ZtPoint> NeighbourGuardPoints(const ZtToothRefStore& refs, const ZtToothRef& reference)
{
    std::vector<ZtPoint> points;
    const ZtJaw* jaw = reference.GetOwnJaw();
    if (!jaw) return points;
    for (const auto& [key, other] : refs.GetAll()) {
        (void)key;
        if (!other || other == &reference || other->GetOwnJaw() != jaw) continue;
        if (other->GetToothKind() == TOOTH_KIND_MISSING || other->GetToothKind() == TOOTH_KIND_UNSET) continue;
        for (const ZtVertex& v : other->GetRelatedVtxs())
            if (jaw->IsValidVtx(v.GetVtxId())) points.push_back(jaw->GetPos(v.GetVtxId()));
    }
    return points;
}
