/*
 * Maps between a region's model, world and client-pixel coordinates, building Eigen matrices from
 * its ZtXForm on every call. World to screen is a fixed orthographic mapping in which the shorter
 * side spans -1 to 1, so it depends only on the rectangle and the window height. Projector
 * computes the model-to-world rows and the pixel scale and offset once, for projecting many
 * points. The free functions copy between ZtMatrix and Eigen.
 */
#include "ZtViewRegion.h"

#include <algorithm>
#include <cmath>

Eigen::Matrix4d ToEigen(const ZtMatrix& m)
{
    Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
    // At most 4 x 4 entries are copied and the rest stay identity, so a 3 x 3 rotation becomes a
    // homogeneous matrix with no translation.
    for (int r = 0; r < std::min(4, m.Rows()); ++r)
        for (int c = 0; c < std::min(4, m.Cols()); ++c) e(r, c) = m.At(r, c);
    return e;
}

ZtMatrix FromEigen(const Eigen::Matrix4d& e)
{
    ZtMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.At(r, c) = e(r, c);
    return m;
}

Eigen::Matrix3d RotationToEigen(const ZtMatrix& r)
{
    Eigen::Matrix3d e = Eigen::Matrix3d::Identity();
    for (int i = 0; i < std::min(3, r.Rows()); ++i)
        for (int j = 0; j < std::min(3, r.Cols()); ++j) e(i, j) = r.At(i, j);
    return e;
}

ZtViewRegion::ZtViewRegion(int x, int y, int width, int height, int totalHeight)
{
    SetRect(x, y, width, height, totalHeight);
}

void ZtViewRegion::SetRect(int x, int y, int width, int height, int totalHeight)
{
    m_x = x;
    m_y = y;
    // The sizes are clamped to 1, so the later divisions by m_w, m_h and m_totalH never divide by
    // zero; x and y are taken as given.
    m_w = std::max(1, width);
    m_h = std::max(1, height);
    m_totalH = std::max(1, totalHeight);
}

// Flips to client y-down: a region 100 pixels high at y = 0 in a 600-pixel window covers client
// rows 500 to 599.
QRect ZtViewRegion::ClientRect() const { return QRect(m_x, m_totalH - m_y - m_h, m_w, m_h); }

bool ZtViewRegion::ContainsScreenPoint(const QPoint& p) const { return ClientRect().contains(p); }

QPointF ZtViewRegion::ScreenCenter() const
{
    return QPointF(m_x + m_w / 2.0, m_totalH - m_y - m_h / 2.0);
}

// Example: an 800 x 400 region gives a half width of 2 and a half height of 1, and a 400 x 800
// region gives 1 and 2.
double ZtViewRegion::HalfWidth() const { return m_w >= m_h ? double(m_w) / m_h : 1.0; }
double ZtViewRegion::HalfHeight() const { return m_w >= m_h ? 1.0 : double(m_h) / m_w; }

Eigen::Matrix4d ZtViewRegion::ModelToWorldMatrix() const
{
    Eigen::Matrix4d r = Eigen::Matrix4d::Identity();
    // The scaled rotation is applied after T(t), so the translation is in model units, matching
    // world = s * R * (model + t).
    r.topLeftCorner<3, 3>() = RotationToEigen(m_xform.GetRotation()) * m_xform.GetScale();
    Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
    const ZtVector& tr = m_xform.GetTranslation();
    t(0, 3) = tr.x;
    t(1, 3) = tr.y;
    t(2, 3) = tr.z;
    return r * t;
}

Eigen::Matrix4d ZtViewRegion::WorldToModelMatrix() const
{
    const double s = m_xform.GetScale();
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    const Eigen::Matrix3d rt = RotationToEigen(m_xform.GetRotation()).transpose();
    // The inverse T(-t) * R^T / s fits one matrix with R^T / s at the top left and -t in the last
    // column; a zero scale is treated as 1.
    m.topLeftCorner<3, 3>() = rt / (s != 0 ? s : 1.0);
    const ZtVector& tr = m_xform.GetTranslation();
    m(0, 3) = -tr.x;
    m(1, 3) = -tr.y;
    m(2, 3) = -tr.z;
    return m;
}

Eigen::Matrix4d ZtViewRegion::ProjectionMatrix(double zMin, double zMax) const
{
    // The eye looks along -z; near and far planes sit at z = zMax and z = zMin.
    const double l = -HalfWidth(), r = HalfWidth(), b = -HalfHeight(), t = HalfHeight();
    // A range where zMax is not above zMin falls back to -1 to 1, so the divisions by f - n stay
    // finite.
    double n = -zMax, f = -zMin;
    if (!(f > n)) {
        n = -1;
        f = 1;
    }
    Eigen::Matrix4d p = Eigen::Matrix4d::Identity();
    p(0, 0) = 2 / (r - l);
    p(1, 1) = 2 / (t - b);
    p(2, 2) = -2 / (f - n);
    p(0, 3) = -(r + l) / (r - l);
    p(1, 3) = -(t + b) / (t - b);
    p(2, 3) = -(f + n) / (f - n);
    return p;
}

ZtPoint ZtViewRegion::ModelToWorld(const ZtPoint& p) const
{
    const Eigen::Vector4d w = ModelToWorldMatrix() * Eigen::Vector4d(p.x, p.y, p.z, 1);
    return ZtPoint(w.x(), w.y(), w.z());
}

ZtPoint ZtViewRegion::WorldToModel(const ZtPoint& w) const
{
    const Eigen::Vector4d m = WorldToModelMatrix() * Eigen::Vector4d(w.x, w.y, w.z, 1);
    return ZtPoint(m.x(), m.y(), m.z());
}

ZtVector ZtViewRegion::WorldDirToModel(const ZtVector& d) const
{
    // Only the rotation is applied: directions ignore the translation and are not scaled, so unit
    // vectors stay unit length.
    const Eigen::Vector3d m = RotationToEigen(m_xform.GetRotation()).transpose() * Eigen::Vector3d(d.x, d.y, d.z);
    return ZtVector(m.x(), m.y(), m.z());
}

ZtVector ZtViewRegion::ModelDirToWorld(const ZtVector& d) const
{
    const Eigen::Vector3d w = RotationToEigen(m_xform.GetRotation()) * Eigen::Vector3d(d.x, d.y, d.z);
    return ZtVector(w.x(), w.y(), w.z());
}

ZtPoint ZtViewRegion::ScreenToWorld(const QPointF& screen, double depth) const
{
    const double glY = m_totalH - screen.y();
    // Example: in a region at x = 0 that is 800 pixels wide, client x 400 gives nx 0 and client x
    // 800 gives 1, which is then multiplied by the half width.
    const double nx = (screen.x() - m_x) / m_w * 2.0 - 1.0;
    const double ny = (glY - m_y) / m_h * 2.0 - 1.0;
    return ZtPoint(nx * HalfWidth(), ny * HalfHeight(), depth);
}

QPointF ZtViewRegion::WorldToScreen(const ZtPoint& w) const
{
    // Reverses ScreenToWorld for x and y.
    const double nx = w.x / HalfWidth();
    const double ny = w.y / HalfHeight();
    const double x = m_x + (nx + 1.0) / 2.0 * m_w;
    const double glY = m_y + (ny + 1.0) / 2.0 * m_h;
    return QPointF(x, m_totalH - glY);
}

ZtLine ZtViewRegion::CursorRay(const QPointF& screen) const
{
    // The ray starts at world depth 0 and runs along world -z, both mapped into model space.
    return ZtLine(ScreenToModel(screen, 0.0), WorldDirToModel(ZtVector(0, 0, -1)));
}

double ZtViewRegion::ModelUnitsPerPixel() const
{
    const double s = m_xform.GetScale();
    // Example: a 400 x 400 region at scale 0.04 gives 2 / 400 / 0.04 = 0.125 mm per pixel.
    const double worldPerPixel = 2.0 * HalfHeight() / m_h;
    return s > 0 ? worldPerPixel / s : worldPerPixel;
}

ZtPoint ZtViewRegion::MapToSphere(const QPointF& screen) const
{
    const QPointF c = ScreenCenter();
    // The radius is half the shorter side, so that side spans the unit sphere's diameter.
    const double radius = std::min(m_w, m_h) / 2.0;
    const double x = (screen.x() - c.x()) / radius;
    const double y = (c.y() - screen.y()) / radius;
    const double d2 = x * x + y * y;
    // Inside: the sphere; outside: the hyperbolic sheet z = 1 / (2 r) that
    // meets the sphere smoothly at r^2 = 1/2.
    const double z = d2 <= 0.5 ? std::sqrt(1.0 - d2) : 0.5 / std::sqrt(d2);
    return ZtPoint(x, y, z);
}

ZtViewRegion::Projector::Projector(const ZtViewRegion& view)
{
    // Row 3 of the 4 x 4 is always 0, 0, 0, 1, so only the first three rows are kept.
    m_m = view.ModelToWorldMatrix().topRows<3>();
    // screen x = x0 + (wx / hw + 1) / 2 * w; screen y = H - (y0 + (wy / hh + 1) / 2 * h)
    m_sx = view.m_w / (2.0 * view.HalfWidth());
    m_ox = view.m_x + view.m_w / 2.0;
    // The negative y factor turns world up into client y-down; the offsets are the region's centre
    // in client pixels.
    m_sy = -view.m_h / (2.0 * view.HalfHeight());
    m_oy = view.m_totalH - view.m_y - view.m_h / 2.0;
}

QPointF ZtViewRegion::Projector::operator()(const ZtPoint& p) const
{
    const Eigen::Vector3d w = m_m * Eigen::Vector4d(p.x, p.y, p.z, 1.0);
    return QPointF(m_ox + w.x() * m_sx, m_oy + w.y() * m_sy);
}

double ZtViewRegion::Projector::Depth(const ZtPoint& p) const
{
    // Row 2 dotted with the homogeneous point gives the world z directly.
    return m_m.row(2).dot(Eigen::Vector4d(p.x, p.y, p.z, 1.0));
}
