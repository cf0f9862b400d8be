// Points, planes, frames, view transforms and polylines.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "ZtFStream.h"
#include "ZtFrame.h"
#include "ZtPlane.h"
#include "ZtPolyline.h"
#include "ZtPrincipalAxes.h"
#include "ZtXForm.h"

// ---- ZtPoint -------------------------------------------------------------

bool ZtPoint::Read(ZtFStream& in, bool binary, int)
{
    // Binary form: 24 raw bytes go straight into three doubles. In either form the members change
    // only after all three values are read, so a failed read leaves the point as it was.
    if (binary) {
        double v[3];
        if (!in.Read(reinterpret_cast<char*>(v), sizeof v)) return false;
        x = v[0]; y = v[1]; z = v[2];
        return true;
    }
    double v[3];
    for (double& d : v)
        if (!in.ReadNumber(d)) return false;
    x = v[0]; y = v[1]; z = v[2];
    return true;
}

std::ostream& operator<<(std::ostream& os, const ZtPoint& p) { return os << '(' << p.x << ", " << p.y << ", " << p.z << ')'; }
std::ostream& operator<<(std::ostream& os, const ZtVector& v) { return os << '<' << v.x << ", " << v.y << ", " << v.z << '>'; }

// ---- ZtPlane -------------------------------------------------------------

ZtPlane::ZtPlane(const ZtPoint& a, const ZtPoint& b, const ZtPoint& c)
{
    // Right-handed normal: a = (0,0,0), b = (1,0,0), c = (0,1,0) give (0,0,1). Collinear or
    // coincident points give a zero vector, which Normalize rejects.
    ZtVector n = (b - a) * (c - a);
    m_point = a;
    if (n.Normalize()) {
        m_normal = n;
        m_valid = true;
    } else {
        m_normal = ZtVector(0, 0, 1);
        m_valid = false;
    }
}

void ZtPlane::Set(const ZtPoint& p, const ZtVector& normal)
{
    m_point = p;
    ZtVector n = normal;
    m_valid = n.Normalize();
    m_normal = m_valid ? n : ZtVector(0, 0, 1);
}

ZtPoint ZtPlane::GetArbitraryPoint() const
{
    // Any direction not parallel to the normal, made orthogonal to it.
    ZtVector helper = std::fabs(m_normal.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
    // The helper is chosen away from the normal, so helper x normal is nonzero and perpendicular
    // to it. Once normalised, it is a unit step within the plane.
    ZtVector u = helper * m_normal;
    u.Normalize();
    return m_point + u;
}


bool ZtPlane::LeastSquareFit(const std::vector<ZtPoint>& pts)
{
    if (pts.size() < 3) return false;
    const ZtPrincipalAxes pca = PrincipalAxes(pts);
    if (!pca.ok) return false;
    // Collinear (or coincident) points span no plane (on the scatter, the
    // covariance times the count).
    const double n = double(pts.size());
    // Compares the scatter along the middle axis with that along the largest, relative so that
    // scale does not matter. For example, (0,0,0), (1,0,0), (2,0,0) have spread[1] = 0 and are
    // rejected.
    if (n * pca.spread[1] * pca.spread[1] <= 1e-12 * std::max(1.0, n * pca.spread[2] * pca.spread[2])) return false;
    // Spreads come in ascending order, so axis[0], the direction of least variance, becomes the
    // normal.
    Set(pca.centre, pca.axis[0]);
    return m_valid;
}

bool ZtPlane::IntersectSegment(const ZtPoint& a, const ZtPoint& b, ZtPoint& out) const
{
    const double da = DistanceToPoint(a), db = DistanceToPoint(b);
    if ((da > 0 && db > 0) || (da < 0 && db < 0)) return false;
    if (da == db) {  // both on the plane
        out = a;
        return true;
    }
    // With da = 2 and db = -1, t = 2/3, two thirds of the way from a. An end on the plane (da = 0)
    // gives a itself.
    const double t = da / (da - db);
    out = a + (b - a) * t;
    return true;
}

// ---- ZtFrame -------------------------------------------------------------

bool ZtFrame::SetFrame(const ZtVector& x, const ZtVector& y)
{
    ZtVector nx = x;
    if (!nx.Normalize()) return false;
    // The part of y along x is removed, so y need only not be parallel to x. For example, x =
    // (2,0,0) and y = (1,1,0) give axes (1,0,0), (0,1,0), (0,0,1). On failure no member is
    // changed.
    ZtVector ny = y - nx * (y % nx);
    if (!ny.Normalize()) return false;
    m_x = nx;
    m_y = ny;
    m_z = nx * ny;
    m_valid = true;
    return true;
}

bool ZtFrame::IsValid() const
{
    if (!m_valid) return false;
    const double tol = 1e-6;
    return std::fabs(m_x.Magnitude() - 1) < tol && std::fabs(m_y.Magnitude() - 1) < tol &&
           std::fabs(m_z.Magnitude() - 1) < tol && std::fabs(m_x % m_y) < tol && std::fabs(m_y % m_z) < tol &&
           std::fabs(m_x % m_z) < tol && m_origin.IsFinite();
}

void ZtFrame::Transform(const ZtMatrix& m)
{
    m_origin = m * m_origin;
    ZtVector x = m * m_x, y = m * m_y;
    // Re-orthonormalised against rounding; a frame never set stays unset.
    const bool valid = m_valid;
    SetFrame(x, y);
    // SetFrame sets m_valid on success; restoring the saved flag keeps an unset frame unset.
    m_valid = valid;
}

ZtMatrix ZtFrame::GetMatrix() const
{
    ZtMatrix m;
    for (int r = 0; r < 3; ++r) {
        // The axes go in columns 0-2 and the origin in column 3, with row 3 left at (0,0,0,1). The
        // matrix therefore maps frame-local coordinates to world ones.
        m[r][0] = m_x[r];
        m[r][1] = m_y[r];
        m[r][2] = m_z[r];
        m[r][3] = m_origin[r];
    }
    return m;
}

ZtMatrix ZtFrame::GetTransformToNewFrame(const ZtFrame& target) const
{
    // The inverse of a rigid frame matrix: transposed rotation, rotated negated origin.
    ZtMatrix inv;
    for (int r = 0; r < 3; ++r) {
        const ZtVector& axis = r == 0 ? m_x : (r == 1 ? m_y : m_z);
        inv[r][0] = axis.x;
        inv[r][1] = axis.y;
        inv[r][2] = axis.z;
        inv[r][3] = -(axis % m_origin.ToVector());
    }
    // inv takes world coordinates into this frame, and target's matrix reads them as target-local.
    // The product thus carries geometry rigidly from this frame onto target; the transpose is an
    // inverse only while the axes are orthonormal.
    return target.GetMatrix() * inv;
}

bool ZtFrame::CreateByPCA(const std::vector<ZtPoint>& pts, bool orient)
{
    if (pts.size() < 3) return false;
    const ZtPrincipalAxes pca = PrincipalAxes(pts);
    if (!pca.ok) return false;
    // The largest-variance axis becomes x and the middle one y. Eigenvector signs are arbitrary,
    // hence the optional orientation, in which a tie (balance 0) keeps the sign found.
    ZtVector ex = pca.axis[2], ey = pca.axis[1];
    if (orient) {
        // Turn each axis so that more points lie on its positive side.
        for (ZtVector* axis : {&ex, &ey}) {
            long balance = 0;
            for (const auto& p : pts) {
                const double s = (p - pca.centre) % *axis;
                balance += s > 0 ? 1 : (s < 0 ? -1 : 0);
            }
            if (balance < 0) *axis = -*axis;
        }
    }
    ZtFrame f;
    f.SetOrigin(pca.centre);
    // Built in a local frame so that *this changes only on success.
    if (!f.SetFrame(ex, ey)) return false;
    *this = f;
    return true;
}

bool ZtFrame::operator==(const ZtFrame& o) const
{
    return m_valid == o.m_valid && GetMatrix() == o.GetMatrix();
}

// ---- ZtXForm -------------------------------------------------------------

void ZtXForm::SetRotation(const ZtMatrix& r)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_rotation[i][j] = r[i][j];
}

ZtMatrix ZtXForm::GetMatrix() const
{
    ZtMatrix m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = m_rotation[i][j] * m_scale;
    m.SetTranslation(m_translation);
    return m;
}

// ---- ZtPolyline ----------------------------------------------------------

double ZtPolyline::Length() const
{
    double len = 0;
    // Zero for fewer than two points; no closing segment from last to first is added.
    for (size_t i = 1; i < m_pts.size(); ++i) len += m_pts[i - 1].DistanceToPoint(m_pts[i]);
    return len;
}

ZtPoint ZtPolyline::NearestPoint(const ZtPoint& p, int* segment) const
{
    if (segment) *segment = -1;
    if (m_pts.empty()) return p;
    if (m_pts.size() == 1) {
        if (segment) *segment = 0;
        return m_pts[0];
    }
    double best = -1;
    ZtPoint bestPt;
    for (size_t i = 1; i < m_pts.size(); ++i) {
        const ZtVector d = m_pts[i] - m_pts[i - 1];
        const double len2 = d.SquaredMagnitude();
        // Foot of the perpendicular, clamped to the segment. For (0,0,0)-(10,0,0), p = (4,3,0)
        // gives t = 0.4 and q = (4,0,0), while p = (12,1,0) gives t = 1.2, clamped to (10,0,0). A
        // zero-length segment uses its start.
        double t = len2 > 0 ? ((p - m_pts[i - 1]) % d) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const ZtPoint q = m_pts[i - 1] + d * t;
        const double dist = q.SquaredDistanceToPoint(p);
        if (best < 0 || dist < best) {
            best = dist;
            bestPt = q;
            if (segment) *segment = int(i - 1);
        }
    }
    return bestPt;
}

bool ZtPolyline::InsidePolygon(const std::vector<ZtPoint>& polygon, const ZtPoint& p)
{
    const size_t n = polygon.size();
    if (n < 3) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const ZtPoint& a = polygon[i];
        const ZtPoint& b = polygon[j];
        // Counts crossings of a ray from p towards +x. The half-open test on y counts a vertex at
        // p's height once and guarantees b.y != a.y in the division. For the square
        // (0,0),(2,0),(2,2),(0,2) and p = (1,1), the one crossing is at x = 2, so p is inside.
        if ((a.y > p.y) != (b.y > p.y)) {
            const double xCross = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < xCross) inside = !inside;
        }
    }
    return inside;
}
