#pragma once
// The geometry of the gingival-gap page: from a short line the technician
// draws across the gap between two teeth, the one section loop of the jaw
// that outlines the gap, the influence region of faces around it and their
// split by side of the section plane. Headless: the page maps its clicks into
// the model and hands the points in.
//
// A section loop (ZtMesh::Intersect) is closed when its first and last points
// lie on the same mesh element; a closed loop repeats its first point at its
// end. Open chains never become the chosen loop.
#include <vector>

#include "ZtMesh.h"

namespace jawsplit {

inline bool IsClosedLoop(const ZtSectionLoop& loop)
{
    return loop.size() >= 2 && loop.front().IsSameElement(loop.back());
}

// First choice: of the closed loops whose every point projects onto the
// drawn segment p0-p1 (0 <= t <= |p1 - p0|, both ends counted), the one with
// the most points (the first of equals in the given order).
bool FindLoopInSegment(const std::vector<ZtSectionLoop>& loops, const ZtPoint& p0, const ZtPoint& p1,
                       ZtSectionLoop& chosen);

// The section point nearest to either end of the drawn line, scanning every
// loop and chain in order (each point against q0, then q1; strictly nearer
// replaces), and the longest segment of any loop or chain (the last point's
// segment back to the first not counted).
struct NearestSectionPoint
{
    bool found = false;
    ZtEdgePoint point;
    double distance = 10000.0;
    double longestSegment = 0;
};
NearestSectionPoint FindNearestSectionPoint(const std::vector<ZtSectionLoop>& loops, const ZtPoint& q0,
                                            const ZtPoint& q1);

// The vertex of a section point: its vertex, or the first vertex of its edge;
// -1 without one.
int GetSectionPointVertex(const ZtEdgePoint& point);

// Appends the faces around a section point's element: both faces of an
// edge (not -1), every face of a vertex.
void GetFacesAroundSectionPoint(const ZtEdgePoint& point, std::vector<int>& faces);

// True when the summed length of the loop's segments exceeds the limit
// (strictly); false for an empty loop.
bool IsLoopLongerThan(const ZtSectionLoop& loop, double limit);

// The first closed loop holding a point on vertex v, when its perimeter is
// at most 3 mm.
bool PickLoopThroughVertex(const std::vector<ZtSectionLoop>& loops, int v, ZtSectionLoop& chosen);

// Second choice: the small closed loop through the section vertex nearest
// to the line's ends, in the plane through that vertex facing the viewer
// (normal `viewDirection`). Fails when no point is near enough (farther than
// the longest section segment). On success `plane` becomes that plane.
bool FindLoopNearLine(const ZtMesh& mesh, const std::vector<ZtSectionLoop>& loops, const ZtPoint& q0,
                      const ZtPoint& q1, const ZtVector& viewDirection, ZtSectionLoop& chosen, ZtPlane& plane);

// The influence region: the faces around the loop's points, then whole
// layers of faces around them while every vertex of the next layer lies
// within x of the plane (a distance of exactly x counts as within). Face ids
// without repeats, in the order added.
std::vector<int> GrowRegion(const ZtMesh& mesh, const ZtSectionLoop& loop, const ZtPlane& plane, double x);

// The region's faces that lie wholly on the non-positive side of the plane
// (green) and the others (orange), each in region order.
void SplitRegionBySide(const ZtMesh& mesh, const std::vector<int>& region, const ZtPlane& plane,
                       std::vector<int>& green, std::vector<int>& orange);

}  // namespace jawsplit
