#pragma once
// Points and vectors in millimetres. A ZtPoint is a position, a ZtVector a
// direction or displacement: point - point gives a vector, point + vector a
// point. operator* on two vectors is the vector (cross) product, operator% the
// scalar (dot) product.
#include <algorithm>
#include <cmath>
#include <iosfwd>

#include "ZtTolerance.h"

class ZtFStream;

class ZtVector
{
public:
    double x = 0, y = 0, z = 0;

    constexpr ZtVector() = default;
    constexpr ZtVector(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    ZtVector operator+(const ZtVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
    ZtVector operator-(const ZtVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    ZtVector operator-() const { return {-x, -y, -z}; }
    ZtVector operator*(double s) const { return {x * s, y * s, z * s}; }
    ZtVector operator/(double s) const { return {x / s, y / s, z / s}; }
    ZtVector& operator+=(const ZtVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    ZtVector& operator-=(const ZtVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    ZtVector& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    ZtVector& operator/=(double s) { x /= s; y /= s; z /= s; return *this; }

    // Vector product.
    ZtVector operator*(const ZtVector& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    // Scalar product.
    double operator%(const ZtVector& o) const { return x * o.x + y * o.y + z * o.z; }

    bool operator==(const ZtVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ZtVector& o) const { return !(*this == o); }

    double Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    double SquaredMagnitude() const { return x * x + y * y + z * z; }
    bool IsZero(double tol = ZtTolerance::kLength) const { return Magnitude() <= tol; }

    // Makes the vector unit length; a zero vector stays zero and false is
    // returned. A vector that is not a number (NaN or infinite in any
    // component) has no direction: it becomes zero and false is returned. One
    // whose components are finite but too large to square is scaled first.
    bool Normalize()
    {
        double m = Magnitude();
        if (!std::isfinite(m)) {
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                x = y = z = 0;
                return false;
            }
            const double s = std::max(std::fabs(x), std::max(std::fabs(y), std::fabs(z)));
            x /= s; y /= s; z /= s;
            m = Magnitude();
        }
        if (!(m > ZtTolerance::kLength * 1e-6)) return false;
        x /= m; y /= m; z /= m;
        return true;
    }
    ZtVector Normalized() const { ZtVector v(*this); v.Normalize(); return v; }

    // Angle between the two vectors, 0 to pi; 0 when either is zero.
    double AngleWith(const ZtVector& o) const
    {
        const double c = (*this * o).Magnitude();
        const double d = *this % o;
        if (c == 0 && d == 0) return 0;
        return std::atan2(c, d);
    }

    bool IsParallelTo(const ZtVector& o, double angleTol = 1e-6) const
    {
        const double a = AngleWith(o);
        return a <= angleTol || a >= M_PI - angleTol;
    }
};

inline ZtVector operator*(double s, const ZtVector& v) { return v * s; }

class ZtPoint
{
public:
    double x = 0, y = 0, z = 0;

    constexpr ZtPoint() = default;
    constexpr ZtPoint(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    explicit constexpr ZtPoint(const ZtVector& v) : x(v.x), y(v.y), z(v.z) {}

    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    ZtVector operator-(const ZtPoint& o) const { return {x - o.x, y - o.y, z - o.z}; }
    ZtPoint operator+(const ZtVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ZtPoint operator-(const ZtVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
    ZtPoint& operator+=(const ZtVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
    ZtPoint& operator-=(const ZtVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    // Affine sums of points, as in (p + q) * 0.5 for a midpoint.
    ZtPoint operator+(const ZtPoint& o) const { return {x + o.x, y + o.y, z + o.z}; }
    ZtPoint& operator+=(const ZtPoint& o) { x += o.x; y += o.y; z += o.z; return *this; }
    ZtPoint operator*(double s) const { return {x * s, y * s, z * s}; }
    ZtPoint operator/(double s) const { return {x / s, y / s, z / s}; }

    bool operator==(const ZtPoint& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const ZtPoint& o) const { return !(*this == o); }

    ZtVector ToVector() const { return {x, y, z}; }
    double DistanceToPoint(const ZtPoint& o) const { return (*this - o).Magnitude(); }
    double SquaredDistanceToPoint(const ZtPoint& o) const { return (*this - o).SquaredMagnitude(); }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    // Reads three numbers from a text stream ("x y z", separated by spaces,
    // commas or line breaks). With binary true, reads three little-endian doubles.
    bool Read(ZtFStream& in, bool binary = false, int reserved = 0);
};

// p scaled by s; ScalePoint(p + q, 0.5) is the midpoint of p and q.
inline ZtPoint ScalePoint(const ZtPoint& p, double s) { return p * s; }

// True when the two points lie at zero distance within the tolerance.
inline bool PointsCoincide(const ZtPoint& a, const ZtPoint& b)
{
    return ZtTolerance::IsZero(a.DistanceToPoint(b));
}

std::ostream& operator<<(std::ostream& os, const ZtPoint& p);
std::ostream& operator<<(std::ostream& os, const ZtVector& v);
