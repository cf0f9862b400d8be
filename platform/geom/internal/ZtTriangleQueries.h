#pragma once
// Distance and intersection of single triangles, segments and points: the
// steps of the collision measurement (ZtMeshCollision.h) that its tests check
// on their own.
#include "ZtPoint.h"

namespace zttri {

// Where on a triangle the closest point lies.
enum Feature : int
{
    FEATURE_FACE = 0,     // inside the triangle
    FEATURE_EDGE_01 = 1,  // on the edge from corner 0 to corner 1
    FEATURE_EDGE_12 = 2,
    FEATURE_EDGE_20 = 3,
    FEATURE_VERTEX_0 = 4,
    FEATURE_VERTEX_1 = 5,
    FEATURE_VERTEX_2 = 6,
};

// The point of triangle abc closest to p, and the feature it lies on. A
// triangle without area gives the closest point of its longest edge.
ZtPoint ClosestPointOnTriangle(const ZtPoint& p, const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, Feature& feature);

// The closest points of segments p0-p1 and q0-q1; the squared distance.
double SegmentSegmentClosest(const ZtPoint& p0, const ZtPoint& p1, const ZtPoint& q0, const ZtPoint& q1, ZtPoint& onP,
                             ZtPoint& onQ);

// True when segment p0-p1 passes through triangle abc (its ends and the
// triangle's border included). A segment lying in the triangle's plane does
// not count.
bool SegmentCrossesTriangle(const ZtPoint& p0, const ZtPoint& p1, const ZtPoint& a, const ZtPoint& b, const ZtPoint& c);

// True when the two triangles intersect: an edge of one passes through the
// other. Triangles in one plane do not count (surfaces lying on each other
// touch, they do not pass into each other).
bool TrianglesIntersect(const ZtPoint* t, const ZtPoint* u);

// The squared distance between two triangles that do not intersect, with
// the closest points (an edge against an edge or a corner against a face).
double TriangleTriangleDistance2(const ZtPoint* t, const ZtPoint* u, ZtPoint& onT, ZtPoint& onU);

}  // namespace zttri
