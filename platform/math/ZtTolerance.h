#pragma once
#include <cmath>

// Tolerances of the geometry code, lengths in millimetres.
class ZtTolerance
{
public:
    // Length below which two positions are the same point.
    static constexpr double kLength = 1e-8;
    // Angle (radians) below which two directions are the same.
    static constexpr double kAngle = 1e-10;

    static bool IsZero(double v, double tol = kLength) { return std::fabs(v) <= tol; }
    static bool IsEqual(double a, double b, double tol = kLength) { return std::fabs(a - b) <= tol; }
};
