/*
 * Closest-point and intersection tests for triangles and segments, measured in squared distances.
 * ClosestPointOnTriangle finds which corner, edge or face region of the triangle the query point
 * falls in, reports that feature, and hands triangles with (almost) no area to an edge-only search
 * built on SegmentSegmentClosest. TriangleTriangleDistance2 combines both over every edge pair and
 * every corner. TrianglesIntersect rejects by each triangle's plane first and then tests each edge
 * against the other triangle.
 */
#include "internal/ZtTriangleQueries.h"

#include <algorithm>
#include <limits>

namespace zttri {

namespace {
double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
}  // namespace

namespace {
// The closest point of the three edges (a triangle without area).
ZtPoint ClosestOnEdges(const ZtPoint& p, const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, Feature& feature)
{
    // The query point is passed as a zero-length segment; corner a is the start, and only a
    // strictly closer edge replaces it, its index e added to FEATURE_EDGE_01.
    ZtPoint best = a, onP, onE;
    double bestD = p.SquaredDistanceToPoint(a);
    feature = FEATURE_VERTEX_0;
    const ZtPoint* corners[3] = {&a, &b, &c};
    for (int e = 0; e < 3; ++e) {
        const double d = SegmentSegmentClosest(p, p, *corners[e], *corners[(e + 1) % 3], onP, onE);
        if (d < bestD) {
            bestD = d;
            best = onE;
            feature = Feature(FEATURE_EDGE_01 + e);
        }
    }
    return best;
}
}  // namespace

ZtPoint ClosestPointOnTriangle(const ZtPoint& p, const ZtPoint& a, const ZtPoint& b, const ZtPoint& c, Feature& feature)
{
    // Ericson's walk over the Voronoi regions of the corners and edges.
    const ZtVector ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab % ap, d2 = ac % ap;
    // p projects behind a along both edges, so a is nearest.
    if (d1 <= 0 && d2 <= 0) {
        feature = FEATURE_VERTEX_0;
        return a;
    }
    const ZtVector bp = p - b;
    const double d3 = ab % bp, d4 = ac % bp;
    if (d3 >= 0 && d4 <= d3) {
        feature = FEATURE_VERTEX_1;
        return b;
    }
    const double vc = d1 * d4 - d3 * d2;
    // p lies in the region of edge ab; the point sits at parameter d1 / (d1 - d3) along it, and d1
    // - d3 > 0 keeps the division defined.
    if (vc <= 0 && d1 >= 0 && d3 <= 0 && d1 - d3 > 0) {
        feature = FEATURE_EDGE_01;
        return a + ab * (d1 / (d1 - d3));
    }
    const ZtVector cp = p - c;
    const double d5 = ab % cp, d6 = ac % cp;
    if (d6 >= 0 && d5 <= d6) {
        feature = FEATURE_VERTEX_2;
        return c;
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0 && d2 - d6 > 0) {
        feature = FEATURE_EDGE_20;
        return a + ac * (d2 / (d2 - d6));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0 && (d4 - d3) + (d5 - d6) > 0) {
        feature = FEATURE_EDGE_12;
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const double sum = va + vb + vc;
    // The sum is the squared area (times 4): nothing, or nearly nothing, for
    // a triangle without area.
    const double scale = std::max({ab.SquaredMagnitude(), ac.SquaredMagnitude(), (c - b).SquaredMagnitude()});
    // The threshold scales with the fourth power of the longest edge to match the units of the
    // sum; a NaN sum also fails the test and takes the edge search.
    if (!(sum > 1e-24 * scale * scale)) return ClosestOnEdges(p, a, b, c, feature);
    const double denom = 1.0 / sum;
    feature = FEATURE_FACE;
    // vb / sum and vc / sum are the barycentric weights of b and c.
    return a + ab * (vb * denom) + ac * (vc * denom);
}

double SegmentSegmentClosest(const ZtPoint& p0, const ZtPoint& p1, const ZtPoint& q0, const ZtPoint& q1, ZtPoint& onP,
                             ZtPoint& onQ)
{
    const ZtVector d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = d1 % d1, e = d2 % d2, f = d2 % r;
    constexpr double eps = 1e-30;
    double s = 0, t = 0;
    // Both segments are points, so both parameters stay 0.
    if (a <= eps && e <= eps) {
        s = t = 0;
    } else if (a <= eps) {
        s = 0;
        t = Clamp01(f / e);
    } else {
        const double c = d1 % r;
        if (e <= eps) {
            t = 0;
            s = Clamp01(-c / a);
        } else {
            const double b = d1 % d2;
            const double denom = a * e - b * b;
            // For parallel segments (denom 0) s starts at 0 and t follows from it.
            s = denom > 0 ? Clamp01((b * f - c * e) / denom) : 0.0;
            t = (b * s + f) / e;
            // When t leaves [0, 1] it is clamped and s is recomputed for the clamped t.
            if (t < 0) {
                t = 0;
                s = Clamp01(-c / a);
            } else if (t > 1) {
                t = 1;
                s = Clamp01((b - c) / a);
            }
        }
    }
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
    return onP.SquaredDistanceToPoint(onQ);
}

bool SegmentCrossesTriangle(const ZtPoint& p0, const ZtPoint& p1, const ZtPoint& a, const ZtPoint& b, const ZtPoint& c)
{
    const ZtVector n = (b - a) * (c - a);
    const double n2 = n.SquaredMagnitude();
    // A triangle without area is never crossed.
    if (n2 == 0.0) return false;
    const double s0 = n % (p0 - a), s1 = n % (p1 - a);
    if ((s0 > 0 && s1 > 0) || (s0 < 0 && s1 < 0)) return false;
    // With both ends in the plane the segment is reported as not crossing; only a crossing of the
    // plane is tested.
    if (s0 == s1) return false;  // in the plane (both zero)
    const ZtPoint x = p0 + (p1 - p0) * (s0 / (s0 - s1));
    // Inside or on the border: the point is on the inner side of each edge.
    const double tol = -1e-12 * n2;
    return (((b - a) * (x - a)) % n) >= tol && (((c - b) * (x - b)) % n) >= tol && (((a - c) * (x - c)) % n) >= tol;
}

bool TrianglesIntersect(const ZtPoint* t, const ZtPoint* u)
{
    // Quick rejections: all corners of one on the same side of the other's plane.
    const ZtVector nt = (t[1] - t[0]) * (t[2] - t[0]);
    const double u0 = nt % (u[0] - t[0]), u1 = nt % (u[1] - t[0]), u2 = nt % (u[2] - t[0]);
    // All corners of u strictly on one side of t's plane: no contact.
    if ((u0 > 0 && u1 > 0 && u2 > 0) || (u0 < 0 && u1 < 0 && u2 < 0)) return false;
    const ZtVector nu = (u[1] - u[0]) * (u[2] - u[0]);
    const double t0 = nu % (t[0] - u[0]), t1 = nu % (t[1] - u[0]), t2 = nu % (t[2] - u[0]);
    if ((t0 > 0 && t1 > 0 && t2 > 0) || (t0 < 0 && t1 < 0 && t2 < 0)) return false;
    for (int e = 0; e < 3; ++e) {
        if (SegmentCrossesTriangle(t[e], t[(e + 1) % 3], u[0], u[1], u[2])) return true;
        if (SegmentCrossesTriangle(u[e], u[(e + 1) % 3], t[0], t[1], t[2])) return true;
    }
    return false;
}

double TriangleTriangleDistance2(const ZtPoint* t, const ZtPoint* u, ZtPoint& onT, ZtPoint& onU)
{
    // Nine edge pairs and six corner-to-triangle projections cover every case where the closest
    // points lie on edges or inside a face; returns the squared distance.
    double best = std::numeric_limits<double>::infinity();
    ZtPoint p, q;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double d = SegmentSegmentClosest(t[i], t[(i + 1) % 3], u[j], u[(j + 1) % 3], p, q);
            if (d < best) {
                best = d;
                onT = p;
                onU = q;
            }
        }
    Feature f;
    for (int i = 0; i < 3; ++i) {
        q = ClosestPointOnTriangle(t[i], u[0], u[1], u[2], f);
        double d = t[i].SquaredDistanceToPoint(q);
        if (d < best) {
            best = d;
            onT = t[i];
            onU = q;
        }
        p = ClosestPointOnTriangle(u[i], t[0], t[1], t[2], f);
        d = u[i].SquaredDistanceToPoint(p);
        if (d < best) {
            best = d;
            onT = p;
            onU = u[i];
        }
    }
    return best;
}

}  // namespace zttri
