/*
 * Decides before a bite search whether the lower points are plainly unusable against the upper
 * jaw. It refuses when the lower teeth are a sliver, when the two jaws are too far apart, or when
 * both jaws are the same surface. All work happens in the upper jaw's own frame. Returning true
 * means out now holds a Failed, refused result. Returning false means the search may go on, and
 * out is left untouched.
 */
#include "ZtPreciseBite.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <Eigen/Dense>

#include "ZtBBox.h"

namespace {

using Vec3 = Eigen::Vector3d;

Vec3 E(const ZtPoint& p) { return {p.x, p.y, p.z}; }
Vec3 E(const ZtVector& v) { return {v.x, v.y, v.z}; }
ZtPoint P(const Vec3& v) { return {v.x(), v.y(), v.z()}; }

bool SameScan(const ZtMesh& a, const ZtMesh& b)
{
    if (a.GetVertexCount() != b.GetVertexCount() || a.GetFaceCount() != b.GetFaceCount() || a.GetVertexCount() < 2)
        return false;
    const int n = a.GetVertexCount();
    for (int k = 0; k < 32; ++k) {
        // 32 index pairs are spread over the vertices by fixed multipliers. Two scans count as the
        // same when every sampled distance agrees within a relative 1e-5.
        const int i = int((long long)k * 7919 % n), j = int(((long long)k * 104729 + n / 2) % n);
        const double da = a.GetPos(i).DistanceToPoint(a.GetPos(j)), db = b.GetPos(i).DistanceToPoint(b.GetPos(j));
        if (std::fabs(da - db) > 1e-5 * (1 + da)) return false;
    }
    return true;
}

}  // namespace

bool ZtRefuseBiteBeforeSearch(const ZtJawSurface& upper, const ZtMatrix& upperPlace,
                              const std::vector<ZtPoint>& lowerPoints, const std::vector<double>& areas,
                              const ZtVector& closingWorld, const ZtMesh* lowerJaw, ZtPreciseBiteResult& out)
{
    const auto refuse = [&](ZtBiteRefusal why, const std::string& text) {
        out = ZtPreciseBiteResult();
        out.status = ZtOpStatus::Failed;
        out.refused = true;
        out.reason = why;
        out.log = "precise bite refused: " + text;
        return true;
    };
    ZtMatrix worldToUpper = upperPlace;
    // When the placement cannot be inverted or there are no points, the function declines to judge
    // and does not refuse.
    if (lowerPoints.empty() || !worldToUpper.Inverse()) return false;
    Vec3 closing = E(worldToUpper * closingWorld);
    if (!(closing.norm() > 1e-12)) return false;
    closing.normalize();
    std::vector<Vec3> points;
    points.reserve(lowerPoints.size());
    for (const ZtPoint& p : lowerPoints) points.push_back(E(worldToUpper * p));
    double total = 0;
    Vec3 centre = Vec3::Zero();
    for (size_t i = 0; i < points.size(); ++i) {
        // Without areas, every point weighs 1. When areas are given, they need one entry per
        // point.
        const double a = areas.empty() ? 1.0 : areas[i];
        centre += a * points[i];
        total += a;
    }
    if (!(total > 0)) return refuse(ZtBiteRefusal::Sliver, "the lower teeth have no surface");
    centre /= total;
    // A sliver: too little surface, or too narrow across the arch.
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (size_t i = 0; i < points.size(); ++i) {
        Vec3 d = points[i] - centre;
        // The offset is projected onto the plane across the closing direction, so the covariance
        // measures width across the arch and not height.
        d -= closing * d.dot(closing);
        cov += (areas.empty() ? 1.0 : areas[i]) * d * d.transpose();
    }
    const Eigen::Vector3d spread = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(cov / total).eigenvalues();
    // SelfAdjointEigenSolver sorts eigenvalues in ascending order. Index 0 is near zero along the
    // projected-out closing direction, so index 1 is the narrower in-plane variance. Example: a
    // variance of 0.25 gives narrow = 2*0.5 = 1.0, just at the limit.
    const double narrow = 2 * std::sqrt(std::max(0.0, spread(1)));
    // The total-area limit applies only when real areas were given; with unit weights, total is
    // just the point count.
    if ((!areas.empty() && total < 1.0) || narrow < 1.0) {
        std::ostringstream why;
        why.precision(2);
        why << std::fixed << "the lower teeth are a sliver (" << narrow << " mm across the arch";
        if (!areas.empty()) why << ", " << total << " mm² of surface";
        why << ")";
        return refuse(ZtBiteRefusal::Sliver, why.str());
    }
    // Farther apart than a jaw is long.
    const ZtBBox box = upper.GetMesh().GetBBox();
    ZtBBox lowerBox;
    for (const Vec3& p : points) lowerBox.Add(P(p));
    const double length = std::max(box.Diagonal(), lowerBox.Diagonal());
    // This is a gap between boxes treated as spheres of half their diagonals. Example: diagonals
    // 60 and 50 with centres 200 apart give apart = 200 - 55 = 145, which is more than length 60,
    // so the bite is refused.
    const double apart =
        (E(box.Center()) - E(lowerBox.Center())).norm() - 0.5 * (box.Diagonal() + lowerBox.Diagonal());
    if (apart > length) {
        std::ostringstream why;
        why.precision(0);
        why << std::fixed << "the jaws are " << apart << " mm apart, farther than a jaw is long (" << length << " mm)";
        return refuse(ZtBiteRefusal::TooFarApart, why.str());
    }
    // Two identical jaws: the same scan, or the lower teeth on the upper
    // surface itself.
    bool same = lowerJaw && SameScan(upper.GetMesh(), *lowerJaw);
    if (!same) {
        int on = 0;
        const size_t n = points.size(), m = std::min<size_t>(n, 64);
        for (size_t k = 0; k < m; ++k) {
            ZtJawSurface::Hit hit;
            double reach = 0;
            // Up to 64 points are sampled evenly by index. A point counts as on the upper surface
            // when Nearest succeeds within 1e-3 or reports a reach below 1e-4.
            if (upper.Nearest(P(points[k * n / m]), 1e-3, hit, -1, &reach) || reach < 1e-4) ++on;
        }
        // At least 90% must lie on the surface. With m = 64, that means on*10 >= 576, so at least
        // 58 points.
        same = m > 0 && size_t(on) * 10 >= m * 9;
    }
    if (same) return refuse(ZtBiteRefusal::SameSurface, "the lower jaw is the upper jaw's own scan: two identical jaws");
    return false;
}
