#pragma once
// An ordered list of points; closed when the first and last points coincide.
#include <vector>

#include "ZtPoint.h"

class ZtPolyline
{
public:
    ZtPolyline() = default;
    explicit ZtPolyline(std::vector<ZtPoint> pts) : m_pts(std::move(pts)) {}

    std::vector<ZtPoint>& Points() { return m_pts; }
    const std::vector<ZtPoint>& Points() const { return m_pts; }
    int Size() const { return int(m_pts.size()); }
    void Add(const ZtPoint& p) { m_pts.push_back(p); }
    void Clear() { m_pts.clear(); }

    bool IsClosed() const { return m_pts.size() > 2 && PointsCoincide(m_pts.front(), m_pts.back()); }
    double Length() const;
    // The point of the polyline nearest to p; `segment` receives the index of its segment.
    ZtPoint NearestPoint(const ZtPoint& p, int* segment = nullptr) const;

    // True when p lies inside the closed polygon through `polygon`, both taken in
    // the x-y plane of their coordinates (even-odd rule; the polygon is closed
    // implicitly). A polygon of fewer than 3 points contains no point.
    static bool InsidePolygon(const std::vector<ZtPoint>& polygon, const ZtPoint& p);

private:
    std::vector<ZtPoint> m_pts;
};
