#include "ZtPrincipalAxes.h"

#include <cmath>

#include <Eigen/Dense>

ZtPrincipalAxes PrincipalAxes(const std::vector<ZtPoint>& points, size_t minPoints)
{
    ZtPrincipalAxes out;
    if (points.empty() || points.size() < minPoints) return out;
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const ZtPoint& p : points) {
        if (!p.IsFinite()) return out;
        centre += Eigen::Vector3d(p.x, p.y, p.z);
    }
    centre /= double(points.size());
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (const ZtPoint& p : points) {
        const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - centre;
        cov.noalias() += d * d.transpose();
    }
    cov /= double(points.size());
    if (!cov.allFinite()) return out;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(cov);
    if (eig.info() != Eigen::Success) return out;
    // Eigen gives the eigenvalues ascending.
    const Eigen::Vector3d values = eig.eigenvalues().cwiseMax(0.0);
    const Eigen::Matrix3d axes = eig.eigenvectors();
    out.centre = ZtPoint(centre.x(), centre.y(), centre.z());
    for (int i = 0; i < 3; ++i) {
        out.axis[size_t(i)] = ZtVector(axes(0, i), axes(1, i), axes(2, i));
        out.spread[size_t(i)] = std::sqrt(values(i));
    }
    out.ok = true;
    return out;
}
