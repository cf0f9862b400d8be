#pragma once
// A plane given by a point on it and a unit normal. Offset() is d in
// Normal % x = d for every point x of the plane; DistanceToPoint is signed,
// positive on the side the normal points to.
#include <vector>

#include "ZtPoint.h"

class ZtPlane
{
public:
    ZtPlane() = default;
    ZtPlane(const ZtPoint& p, const ZtVector& normal) { Set(p, normal); }
    // Through three points, normal (b - a) x (c - a); collinear points leave the
    // plane invalid (IsValid false, normal (0, 0, 1) through a).
    ZtPlane(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c);

    void Set(const ZtPoint& p, const ZtVector& normal);
    bool IsValid() const { return m_valid; }

    const ZtPoint& Point() const { return m_point; }
    const ZtVector& Normal() const { return m_normal; }
    double Offset() const { return m_normal % m_point.ToVector(); }

    double DistanceToPoint(const ZtPoint& p) const { return (p - m_point) % m_normal; }
    ZtPoint ProjectPoint(const ZtPoint& p) const { return p - m_normal * DistanceToPoint(p); }
    // The component of v that lies in the plane.
    ZtVector ProjectVector(const ZtVector& v) const { return v - m_normal * (v % m_normal); }
    // A point of the plane other than Point(), one unit away from it.
    ZtPoint GetArbitraryPoint() const;
    // Turns the normal round; the plane's points stay.
    void Flip() { m_normal = -m_normal; }

    // Least-squares plane of the points (normal: direction of least variance,
    // through their centroid). False with fewer than three points or when all
    // points are collinear.
    bool LeastSquareFit(const std::vector<ZtPoint>& pts);

    // Intersection of the segment a-b with the plane; false when it does not cross.
    bool IntersectSegment(const ZtPoint& a, const ZtPoint& b, ZtPoint& out) const;

private:
    ZtPoint m_point;
    ZtVector m_normal{0, 0, 1};
    bool m_valid = true;
};
