// The key-point and feature-point queries of the crown-outline command, and
// the flood fill that cuts the crown out of the tooth region.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>

#include "ToothSideGeometry.h"
#include "ZtModelEntities.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"

namespace {

constexpr double kFloatMax = 3.4028234663852886e+38;
constexpr double kSectionOffset = 1.2;
constexpr double kSectionOffsetLower = 0.5;
constexpr double kNearNegativeOffset = 0.25;
constexpr double kFarPositiveOffset = 0.2;
constexpr double kFarNegativeSide = 0.2;
constexpr int kMinCrownVertices = 50;  // the crown is searched when it has more

// The vertex of a section point: its vertex, or an edge's first vertex.
int SectionVertex(const ZtEdgePoint& p)
{
    if (p.IsKindOf(ZT_ELEMENT_VERTEX)) return p.GetElementId();
    if (p.IsKindOf(ZT_ELEMENT_EDGE)) return p.GetEdge().Get2VtxId()[0];
    return -1;
}

// The section with the most points (the first of them on a tie).
bool LargestSection(const ZtMesh& mesh, const ZtPlane& plane, ZtSectionLoop& out)
{
    std::vector<ZtSectionLoop> sections;
    if (!mesh.Intersect(plane, sections) || sections.empty()) return false;
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ZtSectionLoop& a, const ZtSectionLoop& b) { return a.size() > b.size(); });
    out = std::move(sections.front());
    return !out.empty();
}

// The first vertex of the first (or last) face the line meets; -1 when none.
int LineFaceVertex(const ZtMesh& mesh, const ZtPoint& p, const ZtVector& dir, bool last)
{
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    if (!mesh.IntersectMeshWithLine(ZtLine(p, dir), points, faces) || faces.empty()) return -1;
    return mesh.GetFaceVtx(last ? faces.back() : faces.front())[0];
}

struct QueryFrame
{
    ZtLine axis, side;
    ZtVector e;  // section normal
};


// The faces beside the loop's edges, split by side: on the left of an edge
// (the face runs through its two vertices in the loop's order) or on its
// right. The side the fill from the seed reached first, by the mean number
// of steps, is the inner side; a face beside edges on both sides is left out.
// False unless the fill reached at least half the faces of each side.
bool LoopSides(const ZtMesh& mesh, const std::vector<int>& loop, const std::vector<int>& steps,
               std::vector<int>& inner, std::vector<int>& outer)
{
    inner.clear();
    outer.clear();
    if (loop.size() < 3) return false;
    std::vector<char> side(size_t(mesh.GetFaceCount()), 0);  // bit 1 left, bit 2 right
    for (size_t i = 0; i < loop.size(); ++i) {
        const int a = loop[i], b = loop[(i + 1) % loop.size()];
        if (!mesh.IsValidVtx(a) || !mesh.IsValidVtx(b)) continue;
        const int e = mesh.GetEdgeIdFromVertex(a, b);
        if (e < 0) continue;
        for (int f : mesh.GetEdge(e).GetFaceIds()) {
            const auto& t = mesh.GetFaceVtx(f);
            const int k = t[0] == a ? 0 : t[1] == a ? 1 : 2;
            side[size_t(f)] |= t[size_t((k + 1) % 3)] == b ? 1 : 2;
        }
    }
    std::vector<int> left, right;
    double sum[2] = {0, 0};
    int reached[2] = {0, 0};
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const int sd = side[size_t(f)];
        if (sd != 1 && sd != 2) continue;
        (sd == 1 ? left : right).push_back(f);
        if (steps[size_t(f)] >= 0) {
            sum[sd - 1] += steps[size_t(f)];
            ++reached[sd - 1];
        }
    }
    // A leak round the loop reaches the whole of its other side; a spike or a
    // tail of the loop only the faces along it.
    if (2 * reached[0] < int(left.size()) || 2 * reached[1] < int(right.size())) return false;
    const bool leftInside = sum[0] / reached[0] <= sum[1] / reached[1];
    inner = leftInside ? std::move(left) : std::move(right);
    outer = leftInside ? std::move(right) : std::move(left);
    return true;
}

// The faces on the source's side of the shortest cut (total length of the
// edges cut) between the inner faces and the outer ones, over the faces
// joined by edges that are no barrier; `from` first, then breadth-first. A
// maximum flow (Dinic) on the faces, each step of the fill carrying the
// length of the edge it crosses.
std::vector<int> SeparateByShortestCut(const ZtMesh& mesh, int from, const std::vector<char>& barrier,
                                       const std::vector<int>& inner, const std::vector<int>& outer)
{
    const int nf = mesh.GetFaceCount();
    const int source = nf, sink = nf + 1;
    struct Arc
    {
        int to;
        double cap;
    };
    std::vector<Arc> arcs;
    std::vector<std::vector<int>> out(size_t(nf) + 2);
    auto add = [&](int a, int b, double capAB, double capBA) {
        out[size_t(a)].push_back(int(arcs.size()));
        arcs.push_back({b, capAB});
        out[size_t(b)].push_back(int(arcs.size()));
        arcs.push_back({a, capBA});
    };
    constexpr double kInfinite = 1e30;
    // The fill's own steps: from a face over each of its edges that is no
    // barrier to the face the edge names as the other one.
    for (int f = 0; f < nf; ++f)
        for (int e : mesh.GetFace(f).Get3EdgeId()) {
            if (barrier[size_t(e)]) continue;
            const ZtEdge edge = mesh.GetEdge(e);
            const int other = edge.GetOtherFaceId(f);
            if (other < 0) continue;
            const auto ends = edge.Get2VtxId();
            add(f, other, mesh.GetPos(ends[0]).DistanceToPoint(mesh.GetPos(ends[1])), 0);
        }
    std::vector<char> isOuter(size_t(nf), 0);
    for (int f : outer) isOuter[size_t(f)] = 1;
    add(source, from, kInfinite, 0);
    for (int f : inner)
        if (!isOuter[size_t(f)]) add(source, f, kInfinite, 0);
    for (int f : outer) add(f, sink, kInfinite, 0);

    std::vector<int> level(size_t(nf) + 2), next(size_t(nf) + 2);
    auto bfs = [&] {
        std::fill(level.begin(), level.end(), -1);
        std::deque<int> q{source};
        level[size_t(source)] = 0;
        while (!q.empty()) {
            const int v = q.front();
            q.pop_front();
            for (int a : out[size_t(v)])
                if (arcs[size_t(a)].cap > 1e-12 && level[size_t(arcs[size_t(a)].to)] < 0) {
                    level[size_t(arcs[size_t(a)].to)] = level[size_t(v)] + 1;
                    q.push_back(arcs[size_t(a)].to);
                }
        }
        return level[size_t(sink)] >= 0;
    };
    // Blocking flow by depth-first search, iteratively.
    auto push = [&]() {
        double total = 0;
        std::vector<int> path;  // arcs
        int v = source;
        while (true) {
            if (v == sink) {
                double f = kInfinite;
                for (int a : path) f = std::min(f, arcs[size_t(a)].cap);
                for (int a : path) {
                    arcs[size_t(a)].cap -= f;
                    arcs[size_t(a) ^ 1].cap += f;
                }
                total += f;
                path.clear();
                v = source;
                continue;
            }
            bool advanced = false;
            for (int& i = next[size_t(v)]; i < int(out[size_t(v)].size()); ++i) {
                const int a = out[size_t(v)][size_t(i)];
                const int w = arcs[size_t(a)].to;
                if (arcs[size_t(a)].cap > 1e-12 && level[size_t(w)] == level[size_t(v)] + 1) {
                    path.push_back(a);
                    v = w;
                    advanced = true;
                    break;
                }
            }
            if (advanced) continue;
            if (v == source) break;
            // Dead end: retreat and skip the arc that led here.
            level[size_t(v)] = -1;
            const int a = path.back();
            path.pop_back();
            v = arcs[size_t(a) ^ 1].to;
            ++next[size_t(v)];
        }
        return total;
    };
    while (bfs()) {
        std::fill(next.begin(), next.end(), 0);
        if (!(push() > 0)) break;
    }
    // The source's side: the faces still reachable in the residual graph.
    std::vector<int> faces;
    std::vector<char> seen(size_t(nf) + 2, 0);
    std::deque<int> q{from};
    seen[size_t(from)] = 1;
    for (int f : inner)
        if (!isOuter[size_t(f)] && !seen[size_t(f)]) {
            seen[size_t(f)] = 1;
            q.push_back(f);
        }
    while (!q.empty()) {
        const int f = q.front();
        q.pop_front();
        faces.push_back(f);
        for (int a : out[size_t(f)]) {
            const int w = arcs[size_t(a)].to;
            if (w >= nf || seen[size_t(w)] || !(arcs[size_t(a)].cap > 1e-12)) continue;
            seen[size_t(w)] = 1;
            q.push_back(w);
        }
    }
    return faces;
}

}  // namespace

int ZtToothCutCommandV2::RegionToJaw(int regionId) const
{
    const auto it = m_regionToJaw.find(regionId);
    return it == m_regionToJaw.end() ? -1 : it->second;
}

ZtVertex ZtToothCutCommandV2::JawVertex(int regionId) const
{
    const int j = RegionToJaw(regionId);
    return j >= 0 && m_jaw ? m_jaw->GetVertex(j) : ZtVertex();
}

bool ZtToothCutCommandV2::BuildCrown(int keyRegionId, ZtMesh& crown, std::map<int, int>& crownToRegion) const
{
    crown.ClearData();
    crownToRegion.clear();
    if (!m_region || !m_region->IsValidVtx(keyRegionId)) return false;
    std::map<int, int> jawToRegion;
    for (const auto& [r, j] : m_regionToJaw) jawToRegion.emplace(j, r);
    std::vector<int> loop;
    for (int j : m_result.GetBorderVtx()) {
        const auto it = jawToRegion.find(j);
        if (it != jawToRegion.end()) loop.push_back(it->second);
    }
    CutRegionByLoop(*m_region, keyRegionId, loop, crown, crownToRegion);
    return true;
}

bool ZtToothCutCommandV2::FindSideKeyPoints(std::vector<ZtVertex>& keys, ZtVertex& keyVertex, int& keyRegionId,
                                            double offset)
{
    if (!m_reference || !m_reference->HasToothSidePointFixed()) return false;
    if (!m_region || !m_jaw) return false;
    ztseg::ToothCutFrame info;
    if (!ztseg::GetToothCutInfoByToothSide(*m_reference, info)) return false;
    const ZtLine axis(info.centre, info.axis), side(info.centre, info.side);
    const ZtVector e = info.side * m_axisDir;
    ZtSectionLoop section;
    if (!LargestSection(*m_region, ZtPlane(m_axisPoint, e), section)) return false;

    double farPosA = -kFloatMax, nearPosA = kFloatMax, farNegA = -kFloatMax, nearNegA = kFloatMax;
    int farPos = -1, nearPos = -1, farNeg = -1, nearNeg = -1;
    for (const ZtEdgePoint& p : section) {
        double s = 0, a = 0;
        side.ProjectPoint(p.GetPos(), s);
        axis.ProjectPoint(p.GetPos(), a);
        const int v = SectionVertex(p);
        if (v < 0) continue;
        if (s > 0) {
            if (a > farPosA) farPosA = a, farPos = v;
            if (a < nearPosA) nearPosA = a, nearPos = v;
        } else {
            if (a > farNegA) farNegA = a, farNeg = v;
            if (a < nearNegA) nearNegA = a, nearNeg = v;
        }
    }
    // A section on one side only gives no keys.
    if (nearPos < 0 || farPos < 0 || nearNeg < 0 || farNeg < 0) return false;

    const ZtMesh& region = *m_region;
    // Near positive.
    keyRegionId = nearPos;
    keyVertex = JawVertex(nearPos);
    const int nearPosKey = LineFaceVertex(region, region.GetPos(nearPos) + info.axis * offset, info.side, true);
    if (nearPosKey < 0) return false;

    auto sideParam = [&](const ZtPoint& p) {
        double s = 0;
        side.ProjectPoint(p, s);
        return s;
    };
    // The border vertex nearest to p among those `accept`s.
    auto nearestBorder = [&](const ZtPoint& p, auto accept) {
        int best = -1;
        double bestD = kFloatMax;
        for (int j : m_result.GetBorderVtx()) {
            if (!m_jaw->IsValidVtx(j)) continue;
            const ZtPoint& q = m_jaw->GetPos(j);
            if (!accept(sideParam(q))) continue;
            const double d = q.DistanceToPoint(p);
            if (d < bestD) bestD = d, best = j;
        }
        return best;
    };

    // Far positive: snapped to the outline.
    ZtVertex farPosKey = JawVertex(farPos);
    if (const int j = nearestBorder(region.GetPos(farPos), [](double s) { return s > 0; }); j >= 0) {
        farPosKey = m_jaw->GetVertex(j);
    } else if (const int r = LineFaceVertex(region, region.GetPos(farPos) - info.axis * kFarPositiveOffset, info.side,
                                            true);
               r >= 0) {
        farPosKey = JawVertex(r);
    }
    // Near negative.
    ZtVertex nearNegKey = JawVertex(nearNeg);
    if (const int r = LineFaceVertex(region, region.GetPos(nearNeg) + info.axis * kNearNegativeOffset, info.side,
                                     false);
        r >= 0)
        nearNegKey = JawVertex(r);
    // Far negative: snapped to the outline only after a reconstruction.
    ZtVertex farNegKey = JawVertex(farNeg);
    if (m_reconstructed)
        if (const int j = nearestBorder(region.GetPos(farNeg), [](double s) { return s < -kFarNegativeSide; }); j >= 0)
            farNegKey = m_jaw->GetVertex(j);

    keys.push_back(farPosKey);
    keys.push_back(JawVertex(nearPosKey));
    keys.push_back(farNegKey);
    keys.push_back(nearNegKey);
    return true;
}

bool ZtToothCutCommandV2::FindSectionFeaturePoints(std::vector<ZtVertex>& points, const ZtVertex& keyVertex,
                                                   int keyRegionId)
{
    if (!m_reference || !m_reference->HasToothSidePointFixed()) return false;
    if (!m_region || !m_jaw) return false;
    ztseg::ToothCutFrame info;
    if (!ztseg::GetToothCutInfoByToothSide(*m_reference, info)) return false;
    const auto refs = m_reference->GetToothSide()->GetAllRefVtx();
    if (refs.size() < 2) return false;
    auto it = refs.begin();
    const ZtVertex A = it->first;
    const ZtVector VA = it->second;
    ++it;
    const ZtVertex B = it->first;
    const ZtVector VB = it->second;
    if (!A.IsValid() || !B.IsValid()) return false;
    const ZtVector u = (B.GetPos() - A.GetPos()).Normalized();
    const ZtLine axis(info.centre, info.axis);
    const ZtVector e = info.side * m_axisDir;
    const ZtMesh& region = *m_region;

    const int type = m_reference->GetToothType();
    if (type == TOOTH_TYPE_PREMOLAR || type == TOOTH_TYPE_MOLAR) {
        const int first = LineFaceVertex(region, A.GetPos() + u * kSectionOffset, VA, false);
        if (first < 0) return false;
        points.push_back(JawVertex(first));
        const int middle = LineFaceVertex(region, info.centre, info.axis, false);
        if (middle < 0) return false;
        points.push_back(JawVertex(middle));
        const int last = LineFaceVertex(region, B.GetPos() - u * kSectionOffset, VB, false);
        points.push_back(last >= 0 ? JawVertex(last) : B);
        return true;
    }
    if (type != TOOTH_TYPE_INCISOR && type != TOOTH_TYPE_CANINE) return true;

    const double offset = (m_jaw && !m_jaw->IsUp()) ? kSectionOffsetLower : kSectionOffset;
    ZtMesh crown;
    std::map<int, int> crownToRegion;
    BuildCrown(keyRegionId, crown, crownToRegion);
    const bool useCrown = crown.GetVertexCount() > kMinCrownVertices;
    const ZtMesh& searched = useCrown ? crown : region;
    auto toJaw = [&](int v) {
        if (!useCrown) return JawVertex(v);
        const auto c = crownToRegion.find(v);
        return c == crownToRegion.end() ? ZtVertex() : JawVertex(c->second);
    };
    auto lowest = [&](const ZtPoint& through, ZtVertex& out) {
        ZtSectionLoop section;
        if (!LargestSection(searched, ZtPlane(through, e), section)) return false;
        double best = kFloatMax;
        int v = -1;
        for (const ZtEdgePoint& p : section) {
            double a = 0;
            axis.ProjectPoint(p.GetPos(), a);
            if (a < best && SectionVertex(p) >= 0) best = a, v = SectionVertex(p);
        }
        if (v < 0) return false;
        out = toJaw(v);
        return true;
    };
    ZtVertex p;
    if (!lowest(A.GetPos() + u * offset, p)) return false;
    points.push_back(p);
    points.push_back(keyVertex);
    if (!lowest(B.GetPos() - u * offset, p)) return false;
    points.push_back(p);
    return true;
}

bool ZtToothCutCommandV2::FindTypeFeaturePoints(std::vector<ZtVertex>& points, int keyRegionId,
                                                const std::vector<ZtVertex>& keys)
{
    if (!m_reference || !m_reference->HasToothSidePointFixed()) return false;
    const int type = m_reference->GetToothType();
    if (type == TOOTH_TYPE_INCISOR) {
        if (keys.size() < 4) return false;
        points.push_back(keys[2]);
        return true;
    }
    if (type == TOOTH_TYPE_CANINE) {
        if (keys.size() < 4) return false;
        points.push_back(keys[3]);
        points.push_back(keys[2]);
        return true;
    }
    if (type != TOOTH_TYPE_PREMOLAR && type != TOOTH_TYPE_MOLAR) return true;

    if (!m_region || !m_jaw) return false;
    ztseg::ToothCutFrame info;
    if (!ztseg::GetToothCutInfoByToothSide(*m_reference, info)) return false;
    ZtMesh crown;
    std::map<int, int> crownToRegion;
    BuildCrown(keyRegionId, crown, crownToRegion);
    if (crown.GetVertexCount() == 0) return false;
    const ZtLine axis(info.centre, info.axis), side(info.centre, info.side);
    auto toJaw = [&](int v) {
        const auto c = crownToRegion.find(v);
        return c == crownToRegion.end() ? ZtVertex() : JawVertex(c->second);
    };
    // The crown vertex with the smallest axial parameter among those `accept`
    // takes; the crown's vertex 0 when there is none.
    auto lowest = [&](auto accept) {
        double best = kFloatMax;
        int v = 0;
        for (int c = 0; c < crown.GetVertexCount(); ++c) {
            const ZtPoint& p = crown.GetPos(c);
            if (!accept(p)) continue;
            double a = 0;
            axis.ProjectPoint(p, a);
            if (a < best) best = a, v = c;
        }
        return toJaw(v);
    };
    auto sideParam = [&](const ZtPoint& p) {
        double s = 0;
        side.ProjectPoint(p, s);
        return s;
    };
    if (type == TOOTH_TYPE_PREMOLAR) {
        points.push_back(lowest([&](const ZtPoint& p) { return sideParam(p) > 0; }));
        points.push_back(lowest([&](const ZtPoint& p) { return sideParam(p) < 0; }));
        return true;
    }
    const auto refs = m_reference->GetToothSide()->GetAllRefVtx();
    if (refs.size() < 2 || keys.size() < 2 || !keys[1].IsValid()) return false;
    auto it = refs.begin();
    const ZtVertex A = it->first;
    const ZtVertex B = (++it)->first;
    if (!A.IsValid() || !B.IsValid()) return false;
    const ZtVector u = (B.GetPos() - A.GetPos()).Normalized();
    const ZtLine along(info.centre, u);
    const double t1 = A.GetPos().DistanceToPoint(m_axisPoint) / 3;
    const double t2 = keys[1].GetPos().DistanceToPoint(m_axisPoint) / 2;
    // The first quadrant a vertex satisfies; -1 for none.
    auto quadrant = [&](const ZtPoint& p) {
        double q = 0;
        along.ProjectPoint(p, q);
        const double s = sideParam(p);
        if (q > t1 && s > t2) return 0;
        if (q < -t1 && s > t2) return 1;
        if (q < -t1 && s < -t2) return 2;
        if (q > t1 && s < -t2) return 3;
        return -1;
    };
    for (int k = 0; k < 4; ++k) points.push_back(lowest([&](const ZtPoint& p) { return quadrant(p) == k; }));
    return true;
}

std::vector<char> ZtToothCutCommandV2::LoopBarrier(const ZtMesh& mesh, const std::vector<int>& loop)
{
    std::vector<char> barrier(size_t(mesh.GetEdgeCount()), 0);
    for (size_t i = 0; i < loop.size(); ++i) {
        const int a = loop[i], b = loop[(i + 1) % loop.size()];
        if (!mesh.IsValidVtx(a) || !mesh.IsValidVtx(b)) continue;
        const int e = mesh.GetEdgeIdFromVertex(a, b);
        if (e >= 0) barrier[size_t(e)] = 1;
        // Where a scan glues sheets together along edges next to the loop,
        // another sheet would carry the fill round it: the non-manifold edges
        // of the faces at a loop vertex are barriers too.
        for (int f : mesh.GetVertexFaceIds(a))
            for (int fe : mesh.GetFace(f).Get3EdgeId())
                if (mesh.GetEdge(fe).IsNonManifold()) barrier[size_t(fe)] = 1;
    }
    return barrier;
}

std::vector<int> ZtToothCutCommandV2::FloodFillFaces(const ZtMesh& mesh, int seed, const std::vector<int>& loop)
{
    std::vector<int> visitedFaces;
    if (!mesh.IsValidVtx(seed)) return visitedFaces;
    const std::vector<char> barrier = LoopBarrier(mesh, loop);
    std::vector<int> start;
    mesh.GetAdjacentFaces(seed, start, false);
    if (start.empty()) return visitedFaces;
    // Steps from the first face; -1 for a face not reached.
    std::vector<int> steps(size_t(mesh.GetFaceCount()), -1);
    std::deque<int> queue{start.front()};
    steps[size_t(start.front())] = 0;
    while (!queue.empty()) {
        const int f = queue.front();
        queue.pop_front();
        visitedFaces.push_back(f);
        for (int e : mesh.GetFace(f).Get3EdgeId()) {
            if (barrier[size_t(e)]) continue;
            const int other = mesh.GetEdge(e).GetOtherFaceId(f);
            if (other < 0 || steps[size_t(other)] >= 0) continue;
            steps[size_t(other)] = steps[size_t(f)] + 1;
            queue.push_back(other);
        }
    }
    // A loop round a crown that touches its neighbour through glued or
    // bridged geometry (the contact of two crowns closed over by the scan)
    // does not separate: the fill reaches both sides of the loop. The crown is
    // then the seed's side of the shortest cut between the two sides.
    std::vector<int> inner, outer;
    if (LoopSides(mesh, loop, steps, inner, outer) &&
        std::find(outer.begin(), outer.end(), start.front()) == outer.end())
        return SeparateByShortestCut(mesh, start.front(), barrier, inner, outer);
    return visitedFaces;
}

void ZtToothCutCommandV2::CutRegionByLoop(const ZtMesh& mesh, int seed, const std::vector<int>& loop, ZtMesh& out,
                                          std::map<int, int>& map)
{
    out.ClearData();
    map.clear();
    const std::vector<int> faces = FloodFillFaces(mesh, seed, loop);
    if (auto sub = mesh.CreateSubMesh(faces, map)) out.CopyGeometry(std::move(*sub));
}
