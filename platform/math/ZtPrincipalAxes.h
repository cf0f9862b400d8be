#pragma once
// The principal axes of a set of points: their centroid and the directions
// of their covariance's eigenvectors, ordered by spread, with the spread
// (standard deviation of the points along the axis) of each. The one place
// the program does PCA: planes fitted to points, frames of point clouds,
// the occlusal plane of the clicks.
#include <array>
#include <vector>

#include "ZtPoint.h"

struct ZtPrincipalAxes
{
    // False for fewer than `minPoints` points, a point that is not finite, or
    // when the eigen solver fails; the rest is then left as it is.
    bool ok = false;
    ZtPoint centre;
    // Unit, orthogonal axes, axis[0] the direction of least spread, axis[2]
    // of most; each axis's sign is the solver's (turn it as the use needs).
    std::array<ZtVector, 3> axis;
    // The standard deviation along each axis (mm for points in mm), ascending.
    std::array<double, 3> spread{0, 0, 0};
};

// PCA of the points (each weighing the same).
ZtPrincipalAxes PrincipalAxes(const std::vector<ZtPoint>& points, size_t minPoints = 1);

// PCA of the points, each weighing its weight (one per point, none negative,
// their sum positive; otherwise not ok).
ZtPrincipalAxes PrincipalAxes(const std::vector<ZtPoint>& points, const std::vector<double>& weights,
                              size_t minPoints = 1);
