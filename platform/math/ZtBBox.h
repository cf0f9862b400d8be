/*
 * Axis-aligned 3D box kept as a min and max corner. Both corners start inverted at plus and minus
 * infinity, so the first Add sets them to that point. Emptiness is tested on x alone, which holds
 * because Add always updates all three axes together. Transformed bounds the box under a matrix by
 * transforming its eight corners.
 */
#pragma once
#include <algorithm>
#include <limits>

#include "ZtMatrix.h"

// An axis-aligned box; empty until a point is added.
class ZtBBox
{
public:
    ZtBBox() { Reset(); }
    ZtBBox(const ZtPoint& a, const ZtPoint& b) { Reset(); Add(a); Add(b); }

    void Reset()
    {
        const double inf = std::numeric_limits<double>::infinity();
        m_min = ZtPoint(inf, inf, inf);
        m_max = ZtPoint(-inf, -inf, -inf);
    }
    bool IsEmpty() const { return m_min.x > m_max.x; }
    bool IsValid() const { return !IsEmpty(); }

    // Example: on an empty box, adding (1,2,3) gives min = max = (1,2,3); adding (0,5,3) then
    // gives min (0,2,3) and max (1,5,3).
    void Add(const ZtPoint& p)
    {
        m_min = ZtPoint(std::min(m_min.x, p.x), std::min(m_min.y, p.y), std::min(m_min.z, p.z));
        m_max = ZtPoint(std::max(m_max.x, p.x), std::max(m_max.y, p.y), std::max(m_max.z, p.z));
    }
    void Add(const ZtBBox& b)
    {
        if (b.IsEmpty()) return;
        Add(b.m_min);
        Add(b.m_max);
    }

    const ZtPoint& GetMin() const { return m_min; }
    const ZtPoint& GetMax() const { return m_max; }
    // Centre and diagonal length; the origin and 0 for an empty box.
    ZtPoint Center() const { return IsEmpty() ? ZtPoint() : (m_min + m_max) * 0.5; }
    double Diagonal() const { return IsEmpty() ? 0.0 : m_min.DistanceToPoint(m_max); }
    ZtVector Size() const { return IsEmpty() ? ZtVector() : m_max - m_min; }

    bool Contains(const ZtPoint& p, double tol = 0.0) const
    {
        // An empty box contains no point for any finite tolerance, since its min is +infinity.
        return p.x >= m_min.x - tol && p.x <= m_max.x + tol && p.y >= m_min.y - tol && p.y <= m_max.y + tol &&
               p.z >= m_min.z - tol && p.z <= m_max.z + tol;
    }
    bool Intersects(const ZtBBox& o, double tol = 0.0) const
    {
        if (IsEmpty() || o.IsEmpty()) return false;
        return m_min.x <= o.m_max.x + tol && o.m_min.x <= m_max.x + tol && m_min.y <= o.m_max.y + tol &&
               o.m_min.y <= m_max.y + tol && m_min.z <= o.m_max.z + tol && o.m_min.z <= m_max.z + tol;
    }
    // Box of the eight corners after a transform.
    ZtBBox Transformed(const ZtMatrix& m) const
    {
        ZtBBox out;
        if (IsEmpty()) return out;
        // Bits 0, 1 and 2 of i choose max or min for x, y and z respectively. Example: i = 5 gives
        // (max.x, min.y, max.z).
        for (int i = 0; i < 8; ++i)
            out.Add(m * ZtPoint(i & 1 ? m_max.x : m_min.x, i & 2 ? m_max.y : m_min.y, i & 4 ? m_max.z : m_min.z));
        return out;
    }

private:
    ZtPoint m_min, m_max;
};
