/*
 * Finds, from a drawn segment, the section loop that outlines a gingival gap, then the faces
 * around that loop. FindLoopInSegment picks the largest closed loop lying wholly within the
 * segment's span. FindLoopNearLine takes the section point nearest the segment's ends, cuts the
 * mesh again with a plane through that point's vertex, normal to the view, and accepts the small
 * closed loop through that vertex. GrowRegion widens the loop's faces layer by layer while they
 * stay near that plane, and SplitRegionBySide sorts the region's faces by the plane's side.
 */
#include "JawSplitGeometry.h"

#include <cmath>
#include <set>

#include "ZtLine.h"

namespace jawsplit {

namespace {

// The perimeter limit that PickLoopThroughVertex applies through IsLoopLongerThan.
constexpr double kMaxGapPerimeter = 3.0;

}  // namespace

bool FindLoopInSegment(const std::vector<ZtSectionLoop>& loops, const ZtPoint& p0, const ZtPoint& p1,
                       ZtSectionLoop& chosen)
{
    if (loops.empty()) return false;
    const ZtLine line(p0, p1 - p0);
    const double len = (p1 - p0).Magnitude();
    const ZtSectionLoop* best = nullptr;
    for (const ZtSectionLoop& loop : loops)
    {
        if (!IsClosedLoop(loop)) continue;
        bool inside = true;
        for (const ZtEdgePoint& p : loop)
        {
            double t = 0;
            line.ProjectPoint(p.GetPos(), t);
            // The negated test also rejects a NaN parameter. A single point outside [0, len] rules
            // out the whole loop.
            if (!(t >= 0 && t <= len))
            {
                inside = false;
                break;
            }
        }
        // The strict comparison keeps the earlier loop when two have the same point count.
        if (inside && (!best || loop.size() > best->size())) best = &loop;
    }
    if (!best) return false;
    chosen = *best;
    return true;
}

NearestSectionPoint FindNearestSectionPoint(const std::vector<ZtSectionLoop>& loops, const ZtPoint& q0,
                                            const ZtPoint& q1)
{
    NearestSectionPoint r;
    for (const ZtSectionLoop& loop : loops)
    {
        const size_t n = loop.size();
        for (size_t j = 0; j < n; ++j)
        {
            const ZtPoint& p = loop[j].GetPos();
            const double d0 = q0.DistanceToPoint(p);
            // distance starts at 10000, so a point that far or farther is never found. Each point
            // is tested against q0 first; a tie with q1 leaves the q0 result in place.
            if (d0 < r.distance)
            {
                r.distance = d0;
                r.point = loop[j];
                r.found = true;
            }
            const double d1 = q1.DistanceToPoint(p);
            if (d1 < r.distance)
            {
                r.distance = d1;
                r.point = loop[j];
                r.found = true;
            }
            // The modulo wraps j + 1, but the j != n - 1 test leaves out the closing segment. For
            // example, points at 0, 1 and 3 on a line give segments of 1 and 2, so 2 is the
            // result. This value becomes the nearness threshold in FindLoopNearLine.
            const double s = p.DistanceToPoint(loop[(j + 1) % n].GetPos());
            if (s > r.longestSegment && j != n - 1) r.longestSegment = s;
        }
    }
    return r;
}

int GetSectionPointVertex(const ZtEdgePoint& point)
{
    // A vertex point gives its own id. An edge point gives its edge's first vertex, or -1 when the
    // edge is invalid.
    if (point.IsKindOf(ZT_ELEMENT_VERTEX)) return point.GetElementId();
    const ZtEdge edge = point.GetEdge();
    if (!edge.IsValid()) return -1;
    return edge.Get2VtxId()[0];
}

void GetFacesAroundSectionPoint(const ZtEdgePoint& point, std::vector<int>& faces)
{
    if (point.IsKindOf(ZT_ELEMENT_EDGE))
    {
        const ZtEdge edge = point.GetEdge();
        if (!edge.IsValid()) return;
        int f0 = -1, f1 = -1;
        // An edge on the mesh border reports -1 for its missing face, and that face is skipped.
        edge.Get2FaceId(f0, f1);
        if (f0 != -1) faces.push_back(f0);
        if (f1 != -1) faces.push_back(f1);
    }
    else if (point.IsKindOf(ZT_ELEMENT_VERTEX))
    {
        const ZtVertex v = point.GetVertex();
        if (!v.IsValid()) return;
        for (int f : v.GetAdjacentFaceIds()) faces.push_back(f);
    }
}

bool IsLoopLongerThan(const ZtSectionLoop& loop, double limit)
{
    double sum = 0;
    // Writing i + 1 < size keeps an empty loop from wrapping the unsigned index. The sum stops as
    // soon as it passes the limit.
    for (size_t i = 0; i + 1 < loop.size(); ++i)
    {
        sum += loop[i].GetPos().DistanceToPoint(loop[i + 1].GetPos());
        if (sum > limit) return true;
    }
    return false;
}

bool PickLoopThroughVertex(const std::vector<ZtSectionLoop>& loops, int v, ZtSectionLoop& chosen)
{
    if (loops.empty()) return false;
    for (const ZtSectionLoop& loop : loops)
    {
        if (!IsClosedLoop(loop)) continue;
        bool through = false;
        for (const ZtEdgePoint& p : loop)
            if (p.IsKindOf(ZT_ELEMENT_VERTEX) && p.GetElementId() == v) through = true;
        // Only the first closed loop through v is considered. If it is too long, the function
        // fails rather than trying a later loop.
        if (!through) continue;
        if (IsLoopLongerThan(loop, kMaxGapPerimeter)) return false;
        chosen = loop;
        return true;
    }
    return false;
}

bool FindLoopNearLine(const ZtMesh& mesh, const std::vector<ZtSectionLoop>& loops, const ZtPoint& q0,
                      const ZtPoint& q1, const ZtVector& viewDirection, ZtSectionLoop& chosen, ZtPlane& plane)
{
    if (loops.empty()) return false;
    const NearestSectionPoint near = FindNearestSectionPoint(loops, q0, q1);
    // A nearest point farther than the longest section segment fails. For example, a distance of
    // 0.5 against a longest segment of 0.4 returns false.
    if (!near.found || near.distance > near.longestSegment) return false;
    const int v = GetSectionPointVertex(near.point);
    if (v == -1 || !mesh.IsValidVtx(v)) return false;
    // The plane goes through the vertex with the view direction as its normal, so it faces the
    // viewer. An invalid plane ends the search.
    const ZtPlane second(mesh.GetPos(v), viewDirection.Normalized());
    if (!second.IsValid()) return false;
    std::vector<ZtSectionLoop> around;
    // The whole mesh is cut again by the new plane. Only these new loops are searched, not the
    // ones passed in.
    mesh.Intersect(second, around);
    ZtSectionLoop picked;
    if (!PickLoopThroughVertex(around, v, picked)) return false;
    chosen = std::move(picked);
    plane = second;
    return true;
}

std::vector<int> GrowRegion(const ZtMesh& mesh, const ZtSectionLoop& loop, const ZtPlane& plane, double x)
{
    std::vector<int> region;
    // One flag per face id. Faces are marked as soon as they are reached, so no face is added
    // twice or examined again.
    std::vector<bool> visited(static_cast<size_t>(mesh.GetFaceCount()), false);
    std::vector<int> around;
    for (const ZtEdgePoint& p : loop)
    {
        around.clear();
        GetFacesAroundSectionPoint(p, around);
        for (int f : around)
            if (mesh.IsValidFace(f) && !visited[size_t(f)])
            {
                visited[size_t(f)] = true;
                region.push_back(f);
            }
    }
    if (region.empty()) return region;
    std::vector<int> frontier = region, layer;
    while (true)
    {
        layer.clear();
        // Each layer holds the unvisited faces that share a vertex with the last layer.
        for (int f : frontier)
            for (int v : mesh.GetFaceVtx(f))
                for (int g : mesh.GetVertexFaceIds(v))
                    if (!visited[size_t(g)])
                    {
                        visited[size_t(g)] = true;
                        layer.push_back(g);
                    }
        std::set<int> vertices;
        for (int f : layer)
            for (int v : mesh.GetFaceVtx(f)) vertices.insert(v);
        bool beyond = false;
        for (int v : vertices)
            if (std::fabs(plane.DistanceToPoint(mesh.GetPos(v))) > x)
            {
                beyond = true;
                break;
            }
        if (beyond || layer.empty()) break;
        region.insert(region.end(), layer.begin(), layer.end());
        // The accepted layer becomes the frontier for the next ring.
        frontier.swap(layer);
    }
    return region;
}

void SplitRegionBySide(const ZtMesh& mesh, const std::vector<int>& region, const ZtPlane& plane,
                       std::vector<int>& green, std::vector<int>& orange)
{
    green.clear();
    orange.clear();
    for (int f : region)
    {
        bool nonPositive = true;
        for (int v : mesh.GetFaceVtx(f))
            if (plane.DistanceToPoint(mesh.GetPos(v)) > 0) nonPositive = false;
        (nonPositive ? green : orange).push_back(f);
    }
}

}  // namespace jawsplit
