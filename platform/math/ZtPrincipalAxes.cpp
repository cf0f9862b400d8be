/*
 * Computes the weighted centroid and covariance of a point set, then takes the covariance's
 * eigenvectors as principal axes, in ascending order. The spread of each axis is the standard
 * deviation along it. Any rejected input returns before ok is set to true. The unweighted overload
 * gives every point weight 1.
 */
#include "ZtPrincipalAxes.h"

#include <cmath>

#include <Eigen/Dense>

ZtPrincipalAxes PrincipalAxes(const std::vector<ZtPoint>& points, size_t minPoints)
{
    return PrincipalAxes(points, std::vector<double>(points.size(), 1.0), minPoints);
}

ZtPrincipalAxes PrincipalAxes(const std::vector<ZtPoint>& points, const std::vector<double>& weights, size_t minPoints)
{
    ZtPrincipalAxes out;
    if (points.empty() || points.size() < minPoints || weights.size() != points.size()) return out;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    double total = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const ZtPoint& p = points[i];
        // !(w >= 0) also rejects NaN weights, and one non-finite point fails the whole call.
        if (!p.IsFinite() || !(weights[i] >= 0) || !std::isfinite(weights[i])) return out;
        centre += weights[i] * Eigen::Vector3d(p.x, p.y, p.z);
        total += weights[i];
    }
    if (!(total > 0)) return out;
    centre /= total;
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (size_t i = 0; i < points.size(); ++i) {
        const Eigen::Vector3d d = Eigen::Vector3d(points[i].x, points[i].y, points[i].z) - centre;
        cov.noalias() += weights[i] * d * d.transpose();
    }
    cov /= total;
    if (!cov.allFinite()) return out;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(cov);
    if (eig.info() != Eigen::Success) return out;
    // Eigen gives the eigenvalues ascending.
    const Eigen::Vector3d values = eig.eigenvalues().cwiseMax(0.0);
    const Eigen::Matrix3d axes = eig.eigenvectors();
    out.centre = ZtPoint(centre.x(), centre.y(), centre.z());
    for (int i = 0; i < 3; ++i) {
        // Each eigenvector column is unit length, and its sign is whatever the solver returns.
        out.axis[size_t(i)] = ZtVector(axes(0, i), axes(1, i), axes(2, i));
        out.spread[size_t(i)] = std::sqrt(values(i));
    }
    out.ok = true;
    return out;
}
