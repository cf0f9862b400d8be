#pragma once
#include "ZtPoint.h"

// An infinite line through a point along a unit direction.
class ZtLine
{
public:
    ZtLine() = default;
    // The direction is normalised; a zero direction leaves (0, 0, 1). A
    // direction that is not a number stays as it is: the line has none, and
    // whoever asks for it can tell (a ray of a view that shows nothing).
    ZtLine(const ZtPoint& p, const ZtVector& dir) { Set(p, dir); }

    void Set(const ZtPoint& p, const ZtVector& dir)
    {
        m_point = p;
        ZtVector d = dir;
        if (d.Normalize())
            m_dir = d;
        else
            m_dir = std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(dir.z) ? ZtVector(0, 0, 1) : dir;
    }
    const ZtPoint& Point() const { return m_point; }
    const ZtVector& Direction() const { return m_dir; }

    // Foot of the perpendicular from p; t is the signed distance of the foot
    // from Point(), counted along Direction().
    ZtPoint ProjectPoint(const ZtPoint& p, double& t) const
    {
        t = (p - m_point) % m_dir;
        return m_point + m_dir * t;
    }
    ZtPoint ProjectPoint(const ZtPoint& p) const { double t; return ProjectPoint(p, t); }
    double DistanceToPoint(const ZtPoint& p) const { return p.DistanceToPoint(ProjectPoint(p)); }
    ZtPoint Evaluate(double t) const { return m_point + m_dir * t; }

private:
    ZtPoint m_point;
    ZtVector m_dir{0, 0, 1};
};
