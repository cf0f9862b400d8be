/*
 * Builds a jaw's frame from the principal axes of its vertex positions, with the centroid as
 * origin and the axes assigned by how widely the vertices spread along them. The height axis is
 * flipped to point against the summed face normals. The depth axis is flipped to point toward the
 * half of the vertices that lies nearer the across line. Degenerate input returns InvalidInput
 * through Refuse.
 */
#include "ZtLocalFrame.h"

#include <cmath>
#include <sstream>

#include <Eigen/Dense>

#include "ZtPrincipalAxes.h"

namespace {

ZtLocalFrameResult Refuse(const std::string& why)
{
    ZtLocalFrameResult r;
    r.status = ZtOpStatus::InvalidInput;
    r.log = "local frame: " + why;
    return r;
}

}  // namespace

ZtLocalFrameResult ZtComputeLocalFrame(const ZtMesh& mesh, const ZtLocalFrameOptions&)
{
    // Fewer than three vertices is refused with the same message as a mesh without faces.
    if (mesh.GetFaceCount() == 0 || mesh.GetVertexCount() < 3) return Refuse("the mesh has no faces");
    const ZtPrincipalAxes pca = PrincipalAxes(mesh.GetPositions());
    if (!pca.ok) return Refuse("no principal axes");
    const auto toEigen = [](const ZtVector& v) { return Eigen::Vector3d(v.x, v.y, v.z); };
    const Eigen::Vector3d c(pca.centre.x, pca.centre.y, pca.centre.z);
    // Spreads ascending: axis 0 the least, 2 the largest.
    const double scale = pca.spread[2];
    // The limits are relative to the largest spread: with spread[2] = 20, spread[1] must reach
    // 2e-5 and spread[0] 2e-8.
    if (scale <= 0 || pca.spread[1] < 1e-6 * scale || pca.spread[0] < 1e-9 * scale)
        return Refuse("the vertices do not span three directions");
    Eigen::Vector3d across = toEigen(pca.axis[2]);  // the arch's width
    Eigen::Vector3d depth = toEigen(pca.axis[1]);   // the arch's depth
    Eigen::Vector3d height = toEigen(pca.axis[0]);  // the jaw's height

    // Z: away from where the crowns face.
    Eigen::Vector3d facing = Eigen::Vector3d::Zero();
    for (int f = 0; f < mesh.GetFaceCount(); ++f) {
        const ZtTriangle& t = mesh.GetFaceVtx(f);
        // This cross product is twice the face's area along its normal, so larger faces weigh more
        // in the sum.
        const ZtVector a = (mesh.GetPos(t[1]) - mesh.GetPos(t[0])) * (mesh.GetPos(t[2]) - mesh.GetPos(t[0]));
        facing += Eigen::Vector3d(a.x, a.y, a.z);
    }
    if (facing.dot(height) > 0) height = -height;

    // X: to the narrow end of the U. Points are split at the middle of the
    // arch's depth; the half whose points lie closer to the arch's middle
    // line across is the front.
    double lo = 1e300, hi = -1e300;
    for (const ZtPoint& p : mesh.GetPositions()) {
        const double t = (Eigen::Vector3d(p.x, p.y, p.z) - c).dot(depth);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    // The split is at the middle of the projected range, not at the centroid, so a lopsided arch
    // still divides at its geometric middle.
    const double mid = 0.5 * (lo + hi);
    double spreadPos = 0, spreadNeg = 0;
    int countPos = 0, countNeg = 0;
    for (const ZtPoint& p : mesh.GetPositions()) {
        const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - c;
        const double w = std::fabs(d.dot(across));
        if (d.dot(depth) > mid) {
            spreadPos += w;
            ++countPos;
        } else {
            spreadNeg += w;
            ++countNeg;
        }
    }
    // Unless both halves hold points, depth keeps the sign the principal axes gave it.
    if (countPos > 0 && countNeg > 0 && spreadPos / countPos > spreadNeg / countNeg) depth = -depth;

    // Z (height) cross X (depth) gives Y, so the frame is right-handed.
    const Eigen::Vector3d y = height.cross(depth);
    ZtLocalFrameResult r;
    r.frame.SetOrigin(ZtPoint(c.x(), c.y(), c.z()));
    if (!r.frame.SetFrame(ZtVector(depth.x(), depth.y(), depth.z()), ZtVector(y.x(), y.y(), y.z())))
        return Refuse("degenerate axes");
    // Reverses the ascending spreads into the across, depth, height order.
    r.spread[0] = pca.spread[2];
    r.spread[1] = pca.spread[1];
    r.spread[2] = pca.spread[0];
    std::ostringstream log;
    log.precision(2);
    log << std::fixed << "local frame: principal spreads " << r.spread[0] << ", " << r.spread[1] << ", " << r.spread[2]
        << " mm";
    r.log = log.str();
    return r;
}
