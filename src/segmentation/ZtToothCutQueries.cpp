// The key-point and feature-point queries of the crown-outline command for
// the tooth reference page.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "CrownFill.h"
#include "ToothSideGeometry.h"
#include "ZtModelEntities.h"
#include "ZtToothCutCommandV2.h"
#include "ZtToothRef.h"

namespace {

// The largest finite float, the starting bound of every minimum and maximum search below.
constexpr double kFloatMax = 3.4028234663852886e+38;
// Shifts along the unit direction from reference vertex A to B before a section or line is taken;
// the lower value replaces it for incisors and canines of a lower jaw, while premolars and molars
// always use kSectionOffset.
constexpr double kSectionOffset = 1.2;
constexpr double kSectionOffsetLower = 0.5;
// Shifts along the tooth axis for the near negative and far positive line casts; kFarNegativeSide
// is a side-parameter threshold, not a shift.
constexpr double kNearNegativeOffset = 0.25;
constexpr double kFarPositiveOffset = 0.2;
constexpr double kFarNegativeSide = 0.2;
constexpr int kMinCrownVertices = 50;  // the crown is searched when it has more

// The vertex of a section point: its vertex, or an edge's first vertex.
int SectionVertex(const ZtEdgePoint& p)
{
    // An edge point gives its edge's first vertex, so a key is always an existing mesh vertex near
    // the crossing rather than the crossing itself; other kinds give -1, which callers skip.
    if (p.IsKindOf(ZT_ELEMENT_VERTEX)) return p.GetElementId();
    if (p.IsKindOf(ZT_ELEMENT_EDGE)) return p.GetEdge().Get2VtxId()[0];
    return -1;
}

// The section with the most points (the first of them on a tie).
bool LargestSection(const ZtMesh& mesh, const ZtPlane& plane, ZtSectionLoop& out)
{
    std::vector<ZtSectionLoop> sections;
    if (!mesh.Intersect(plane, sections) || sections.empty()) return false;
    // Stable sort keeps the mesh's own order among loops of equal size, which is what makes the
    // first of them win a tie.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const ZtSectionLoop& a, const ZtSectionLoop& b) { return a.size() > b.size(); });
    out = std::move(sections.front());
    // A largest loop with no points counts as no section.
    return !out.empty();
}

// The first vertex of the first (or last) face the line meets; -1 when none.
int LineFaceVertex(const ZtMesh& mesh, const ZtPoint& p, const ZtVector& dir, bool last)
{
    std::vector<ZtPoint> points;
    std::vector<int> faces;
    if (!mesh.IntersectMeshWithLine(ZtLine(p, dir), points, faces) || faces.empty()) return -1;
    // The face's first vertex is taken as it stands, not the one nearest the crossing point.
    return mesh.GetFaceVtx(last ? faces.back() : faces.front())[0];
}

}  // namespace

int ZtToothCutCommandV2::RegionToJaw(int regionId) const
{
    const auto it = m_regionToJaw.find(regionId);
    // -1 for a region id with no jaw entry, e.g. before Execute has filled the map.
    return it == m_regionToJaw.end() ? -1 : it->second;
}

ZtVertex ZtToothCutCommandV2::JawVertex(int regionId) const
{
    const int j = RegionToJaw(regionId);
    // A default vertex when the id has no jaw entry or there is no jaw; callers test IsValid where
    // it matters.
    return j >= 0 && m_jaw ? m_jaw->GetVertex(j) : ZtVertex();
}

// True once the region and key vertex exist, whatever the fill reached; callers judge the crown by
// its vertex count.
bool ZtToothCutCommandV2::BuildCrown(int keyRegionId, ZtMesh& crown, std::map<int, int>& crownToRegion) const
{
    crown.ClearData();
    crownToRegion.clear();
    if (!m_region || !m_region->IsValidVtx(keyRegionId)) return false;
    std::map<int, int> jawToRegion;
    // Inverts the region-to-jaw map; if two region ids share a jaw id, emplace keeps the smaller
    // region id.
    for (const auto& [r, j] : m_regionToJaw) jawToRegion.emplace(j, r);
    std::vector<int> loop;
    // Border jaw ids outside the region are dropped, so the loop may have gaps the barrier fill
    // must tolerate.
    for (int j : m_result.GetBorderVtx()) {
        const auto it = jawToRegion.find(j);
        if (it != jawToRegion.end()) loop.push_back(it->second);
    }
    ztseg::CutRegionByLoop(*m_region, keyRegionId, loop, ztseg::kCrownBarrier, crown, crownToRegion);
    return true;
}

bool ZtToothCutCommandV2::FindSideKeyPoints(std::vector<ZtVertex>& keys, ZtVertex& keyVertex, int& keyRegionId,
                                            double offset)
{
    if (!m_reference || !m_reference->HasToothSidePointFixed()) return false;
    if (!m_region || !m_jaw) return false;
    ztgeom::ZtToothCutInfo info;
    if (!ztseg::GetToothCutInfoByToothSide(*m_reference, info)) return false;
    const ZtLine axis(info.centre, info.axis), side(info.centre, info.side);
    const ZtVector e = info.side * m_axisDir;
    ZtSectionLoop section;
    // The section lies in the plane through the axis point with normal side * axisDir; its largest
    // loop alone is searched.
    if (!LargestSection(*m_region, ZtPlane(m_axisPoint, e), section)) return false;

    // Each section vertex goes to the positive or negative half by the sign of its side parameter
    // (zero counts as negative); within a half, the largest axial parameter is the far point and
    // the smallest the near one.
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
    // The near positive key: from the near point moved `offset` along the axis, a line along the
    // side direction, its last face met.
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
    // Preference order: nearest positive-side outline vertex, else a side-direction line cast from
    // farPos moved back kFarPositiveOffset along the axis, else the raw section vertex.
    if (const int j = nearestBorder(region.GetPos(farPos), [](double s) { return s > 0; }); j >= 0) {
        farPosKey = m_jaw->GetVertex(j);
    } else if (const int r = LineFaceVertex(region, region.GetPos(farPos) - info.axis * kFarPositiveOffset, info.side,
                                            true);
               r >= 0) {
        farPosKey = JawVertex(r);
    }
    // Near negative.
    ZtVertex nearNegKey = JawVertex(nearNeg);
    // Unlike the near positive key, this cast keeps the first face the line meets.
    if (const int r = LineFaceVertex(region, region.GetPos(nearNeg) + info.axis * kNearNegativeOffset, info.side,
                                     false);
        r >= 0)
        nearNegKey = JawVertex(r);
    // Far negative: snapped to the outline only after a reconstruction.
    ZtVertex farNegKey = JawVertex(farNeg);
    // GetReconstructionFlag runs the one-time reconstruction if not yet done, which may zero
    // feature values; only border vertices with side parameter below -0.2 are then accepted.
    if (GetReconstructionFlag())
        if (const int j = nearestBorder(region.GetPos(farNeg), [](double s) { return s < -kFarNegativeSide; }); j >= 0)
            farNegKey = m_jaw->GetVertex(j);

    // The order far positive, near positive, far negative, near negative is relied on by
    // FindTypeFeaturePoints (keys[1], keys[2], keys[3]).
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
    ztgeom::ZtToothCutInfo info;
    if (!ztseg::GetToothCutInfoByToothSide(*m_reference, info)) return false;
    // The first two reference vertices of the tooth side, in the map's order, become A and B with
    // their direction vectors.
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
    // Premolars and molars: three line casts, from A shifted along u in direction VA, down the
    // axis through the centre, and from B shifted back in direction VB; only the last falls back,
    // to B itself.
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
    // Other tooth types succeed with no points.
    if (type != TOOTH_TYPE_INCISOR && type != TOOTH_TYPE_CANINE) return true;

    const double offset = (m_jaw && !m_jaw->IsUp()) ? kSectionOffsetLower : kSectionOffset;
    ZtMesh crown;
    std::map<int, int> crownToRegion;
    // The crown is searched only when it has more than kMinCrownVertices vertices; otherwise the
    // whole region is, and ids map straight through the region-to-jaw map.
    BuildCrown(keyRegionId, crown, crownToRegion);
    const bool useCrown = crown.GetVertexCount() > kMinCrownVertices;
    const ZtMesh& searched = useCrown ? crown : region;
    auto toJaw = [&](int v) {
        if (!useCrown) return JawVertex(v);
        const auto c = crownToRegion.find(v);
        return c == crownToRegion.end() ? ZtVertex() : JawVertex(c->second);
    };
    // The vertex of smallest axial parameter on the largest section through `through`, in a plane
    // with the same normal as the key points' section.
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
    // The near positive key vertex from FindSideKeyPoints sits between the two section points.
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
    // Incisors take the far negative key; canines the near negative and then the far negative key.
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
    ztgeom::ZtToothCutInfo info;
    if (!ztseg::GetToothCutInfoByToothSide(*m_reference, info)) return false;
    ZtMesh crown;
    std::map<int, int> crownToRegion;
    BuildCrown(keyRegionId, crown, crownToRegion);
    // Premolars and molars need a crown; an empty fill fails here.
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
    // Premolars: the lowest crown vertex on each side of the side line, positive first.
    if (type == TOOTH_TYPE_PREMOLAR) {
        points.push_back(lowest([&](const ZtPoint& p) { return sideParam(p) > 0; }));
        points.push_back(lowest([&](const ZtPoint& p) { return sideParam(p) < 0; }));
        return true;
    }
    const auto refs = m_reference->GetToothSide()->GetAllRefVtx();
    // keys[1] is the moved near positive key; its distance from the axis point sets the side
    // threshold.
    if (refs.size() < 2 || keys.size() < 2 || !keys[1].IsValid()) return false;
    auto it = refs.begin();
    const ZtVertex A = it->first;
    const ZtVertex B = (++it)->first;
    if (!A.IsValid() || !B.IsValid()) return false;
    const ZtVector u = (B.GetPos() - A.GetPos()).Normalized();
    const ZtLine along(info.centre, u);
    // Example: A 9 mm from the axis point gives t1 = 3, keys[1] 8 mm away gives t2 = 4; a vertex
    // with q = 5, s = -6 is in quadrant 3.
    const double t1 = A.GetPos().DistanceToPoint(m_axisPoint) / 3;
    const double t2 = keys[1].GetPos().DistanceToPoint(m_axisPoint) / 2;
    // The first quadrant a vertex satisfies; -1 for none.
    auto quadrant = [&](const ZtPoint& p) {
        double q = 0;
        along.ProjectPoint(p, q);
        const double s = sideParam(p);
        // Tested in order; vertices with |q| <= t1 or |s| <= t2 fall in no quadrant.
        if (q > t1 && s > t2) return 0;
        if (q < -t1 && s > t2) return 1;
        if (q < -t1 && s < -t2) return 2;
        if (q > t1 && s < -t2) return 3;
        return -1;
    };
    // Molars: four points, quadrants 0 to 3 in order, each the lowest crown vertex there or vertex
    // 0's jaw vertex when the quadrant is empty.
    for (int k = 0; k < 4; ++k) points.push_back(lowest([&](const ZtPoint& p) { return quadrant(p) == k; }));
    return true;
}
