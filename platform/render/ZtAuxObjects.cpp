/*
 * Implements the overlay objects declared in the header: the shared style colour, the screen
 * distance helper, the base hit-test helpers, and each kind's hit test and Draw. Draw turns the
 * object's geometry into lines, points, triangles, text or pictures and passes them to the
 * painter. The tube, face and surface kinds key their triangles by the object pointer and a
 * revision, so a painter that still holds them is not given them again. Setters that alter the
 * drawing call Changed, which makes such keys stale. Hit tests project model geometry through the
 * active view (HitView), accept within HitPixels and record the pixel distance with
 * SetHitDistance.
 */
#include "ZtAuxObjects.h"

#include <algorithm>
#include <cmath>

#include <QPolygonF>

#include "ZtAuxRender.h"
#include "ZtMeshTree.h"
#include "ZtSystemOption.h"
#include "ZtVBOHandleMgr.h"
#include "ZtViewManager.h"

// ---- shared ----------------------------------------------------------------

void ZtAuxStyle::ColorF(float rgba[4]) const
{
    rgba[0] = color.RedF();
    rgba[1] = color.GreenF();
    rgba[2] = color.BlueF();
    // Opacity in percent becomes a 0..1 factor; 0 or anything above 100 counts as opaque. For
    // example a = 50 with a style opacity of 0.45 gives an alpha of 0.225.
    const float a = color.a <= 0 || color.a > 100 ? 1.0f : color.a / 100.0f;
    rgba[3] = a * opacity;
    // Highlighting moves each colour channel 45% of the way to white, leaving alpha as it is: a
    // channel of 0.2 becomes 0.2 + 0.8 * 0.45 = 0.56.
    if (highlighted)
        for (int i = 0; i < 3; ++i) rgba[i] = rgba[i] + (1.0f - rgba[i]) * 0.45f;
}

double ZtScreenSegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a, ap = p - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    // t is the position of p's projection along ab, clamped to the segment, and a zero-length
    // segment measures to a. Example: a = (0,0), b = (10,0), p = (15,3) gives t = 1.5, clamped to
    // 1, so the distance is hypot(5, 3), about 5.83.
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + ab * t);
    return std::hypot(d.x(), d.y());
}

ZtAuxObject::~ZtAuxObject()
{
    // Reports the destruction to the renderer and releases any buffer the VBO handle manager holds
    // under this pointer, which is the key that ZtAuxCacheKey uses in the Draw methods below.
    ZtAuxRender::OnObjectDestroyed(this);
    ZtVBOHandleMgr::ReleaseKeyIfAlive(this);
}

bool ZtAuxObject::SetObjectType(std::uint64_t type)
{
    // A refused kind leaves the current kind unchanged.
    if (!ZtIsKindOf(type, ZT_OBJ_AUX)) return false;
    m_type = type;
    return true;
}

// The base object is never hit; the kinds below override this.
bool ZtAuxObject::HitTest(int, int) { return false; }

const ZtViewRegion* ZtAuxObject::HitView() { return ZtViewManager::GetInstance().GetActiveView(); }

// The configured precision, but never less than 1 pixel, even when the option is 0 or negative.
double ZtAuxObject::HitPixels() { return std::max(1, ZtSystemOption::GetInstance().GetHitPrecision()); }

QPointF ZtAuxObject::ResolveScreenPoint(const QPointF& p, const ZtViewRegion& view)
{
    const QRect r = view.ClientRect();
    // A negative coordinate is an offset from the far edge: with a client width of 800, x = -20
    // lands at left + 780. Zero always means the left or top edge.
    return QPointF(p.x() < 0 ? r.left() + r.width() + p.x() : r.left() + p.x(),
                   p.y() < 0 ? r.top() + r.height() + p.y() : r.top() + p.y());
}

ZtAuxStyle ZtAuxObject::BaseStyle() const
{
    ZtAuxStyle s;
    s.color = m_color;
    s.front = m_front;
    s.drawHidden = m_drawHidden;
    s.highlighted = GetHighLight() != 0;
    // The selection colour applies only to selectable objects. It keeps the object's own opacity
    // and thickens the lines to 2.5 pixels.
    if (m_selectable && IsSelected()) {
        s.color = ZtColor(40, 200, 60, m_color.a);
        s.lineWidth = 2.5f;
    }
    return s;
}

bool ZtAuxObject::HitPolyline(const std::vector<ZtPoint>& pts, bool closed, int x, int y, double extraPixels)
{
    const ZtViewRegion* view = HitView();
    // No active view, a hidden object or no points means no hit, so callers may rely on a view
    // existing after a hit.
    if (!view || !IsVisible() || pts.empty()) return false;
    const QPointF p(x, y);
    const ZtViewRegion::Projector project = view->MakeProjector();
    double best = std::numeric_limits<double>::infinity();
    QPointF prev = project(pts.front());
    // A single point forms no segment in the loop below, so its distance is measured to the point
    // itself.
    if (pts.size() == 1) best = std::hypot(prev.x() - x, prev.y() - y);
    // A closed polyline with three or more points gets one extra segment from the last point back
    // to the first, through the index i % size.
    const size_t n = closed && pts.size() > 2 ? pts.size() + 1 : pts.size();
    for (size_t i = 1; i < n; ++i) {
        const QPointF cur = project(pts[i % pts.size()]);
        best = std::min(best, ZtScreenSegmentDistance(p, prev, cur));
        prev = cur;
    }
    if (best > HitPixels() + extraPixels) return false;
    SetHitDistance(best);
    return true;
}

namespace ztaux {
std::vector<ZtPoint> Sample(const ZtCurveEvaluator& curve, int samples)
{
    std::vector<ZtPoint> out;
    // An empty evaluator or fewer than 2 samples gives no points. Otherwise the parameters are
    // spread evenly over 0..1 with both ends included: 5 samples evaluate 0, 0.25, 0.5, 0.75 and
    // 1.
    if (!curve || samples < 2) return out;
    out.reserve(size_t(samples));
    for (int i = 0; i < samples; ++i) out.push_back(curve(double(i) / (samples - 1)));
    return out;
}
}  // namespace ztaux

namespace {

std::vector<ZtPoint> StripToLines(const std::vector<ZtPoint>& pts, bool closed)
{
    std::vector<ZtPoint> ends;
    // Inner points are repeated so that each segment is a separate pair: n points give 2(n-1)
    // ends, plus one closing pair when closed with more than two points.
    if (pts.size() < 2) return ends;
    for (size_t i = 1; i < pts.size(); ++i) {
        ends.push_back(pts[i - 1]);
        ends.push_back(pts[i]);
    }
    if (closed && pts.size() > 2) {
        ends.push_back(pts.back());
        ends.push_back(pts.front());
    }
    return ends;
}

// Two unit vectors perpendicular to n and to each other.
void Basis(ZtVector n, ZtVector& u, ZtVector& v)
{
    // A zero normal falls back to the z axis. The helper axis is x unless n lies mostly along x,
    // so it is never nearly parallel to n.
    if (!n.Normalize()) n = ZtVector(0, 0, 1);
    const ZtVector helper = std::fabs(n.x) < 0.9 ? ZtVector(1, 0, 0) : ZtVector(0, 1, 0);
    u = (n * helper).Normalized();
    v = n * u;
}

}  // namespace

// ---- ZtAuxPoint ------------------------------------------------------------

float ZtAuxPoint::PixelSize() const
{
    // The marker size in pixels for each point shape; every shape not listed, such as the ring,
    // uses 11.
    switch (m_style) {
    case AUX_POINT_SQUARE: return 6;
    case AUX_POINT_BIG_SQUARE: return 9;
    case AUX_POINT_DISC: return 8;
    default: return 11;
    }
}

bool ZtAuxPoint::HitTest(int x, int y)
{
    const ZtViewRegion* view = HitView();
    if (!view || !IsVisible()) return false;
    const QPointF s = view->ModelToScreen(m_pos);
    const double d = std::hypot(s.x() - x, s.y() - y);
    // The hit radius grows by half the marker size: a disc of 8 with a precision of 5 is hit
    // within 9 pixels.
    if (d > HitPixels() + PixelSize() / 2) return false;
    SetHitDistance(d);
    return true;
}

void ZtAuxPoint::Draw(ZtAuxPainter& painter) const
{
    ZtAuxStyle s = BaseStyle();
    s.pointShape = m_style;
    // Highlighted markers are drawn 1.4 times larger.
    s.pointSize = PixelSize() * (s.highlighted ? 1.4f : 1.0f);
    painter.DrawPoints({m_pos}, s);
}

// ---- ZtAuxLine, ZtAuxLine2D ---------------------------------------------------

bool ZtAuxLine::HitTest(int x, int y) { return HitPolyline({m_a, m_b}, false, x, y, m_width / 2); }

void ZtAuxLine::Draw(ZtAuxPainter& painter) const
{
    ZtAuxStyle s = BaseStyle();
    // The width never falls below the style's, which is 1, or 2.5 while selected.
    s.lineWidth = std::max(m_width, s.lineWidth);
    painter.DrawLines({m_a, m_b}, s);
}

bool ZtAuxLine2D::HitTest(int x, int y)
{
    if (!IsVisible()) return false;
    // The ends are already client coordinates, so there is no projection and no view is needed.
    // Unlike texts and pictures, negative values are not counted from the far edges here.
    const double d = ZtScreenSegmentDistance(QPointF(x, y), QPointF(m_a), QPointF(m_b));
    if (d > HitPixels()) return false;
    SetHitDistance(d);
    return true;
}

void ZtAuxLine2D::Draw(ZtAuxPainter& painter) const
{
    painter.DrawScreenLines({QPointF(m_a), QPointF(m_b)}, BaseStyle());
}

// ---- ZtAuxPolyline ---------------------------------------------------------

ZtAuxPolyline::ZtAuxPolyline(std::vector<ZtPoint> pts, std::vector<int> types)
    : m_pts(std::move(pts)), m_types(std::move(types))
{
}

bool ZtAuxPolyline::HitTest(int x, int y)
{
    // Reset first so that a miss leaves no stale point index.
    m_hitPoint = -1;
    // The precise index search below runs only after HitPolyline has accepted, which also
    // guarantees that view is not null.
    if (!HitPolyline(m_pts, m_closed, x, y)) return false;
    const ZtViewRegion* view = HitView();
    const QPointF p(x, y);
    // The point nearest to the cursor within the precision, else the nearer
    // end of the nearest segment.
    double bestPoint = HitPixels();
    // The search for a point starts at the precision, so only points within it count; with `<=`, a
    // later point wins a tie.
    double bestSeg = std::numeric_limits<double>::infinity();
    int segNear = -1;
    const ZtViewRegion::Projector project = view->MakeProjector();
    std::vector<QPointF> s(m_pts.size());
    for (size_t i = 0; i < m_pts.size(); ++i) s[i] = project(m_pts[i]);
    for (size_t i = 0; i < s.size(); ++i) {
        const double d = std::hypot(s[i].x() - x, s[i].y() - y);
        if (d <= bestPoint) {
            bestPoint = d;
            m_hitPoint = int(i);
        }
    }
    // A point lies under the cursor, so its index is the hit.
    if (m_hitPoint >= 0) return true;
    const size_t n = m_closed && s.size() > 2 ? s.size() + 1 : s.size();
    for (size_t i = 1; i < n; ++i) {
        const QPointF& a = s[i - 1];
        const QPointF& b = s[i % s.size()];
        const double d = ZtScreenSegmentDistance(p, a, b);
        if (d < bestSeg) {
            bestSeg = d;
            // Otherwise the hit is the end of the nearest segment that lies nearer the cursor,
            // with ties going to the first end. On the closing segment that end is index 0.
            const bool nearA = std::hypot(a.x() - x, a.y() - y) <= std::hypot(b.x() - x, b.y() - y);
            segNear = nearA ? int(i - 1) : int(i % s.size());
        }
    }
    m_hitPoint = segNear;
    return true;
}

void ZtAuxPolyline::Draw(ZtAuxPainter& painter) const
{
    const ZtAuxStyle s = BaseStyle();
    painter.DrawLines(StripToLines(m_pts, m_closed), s);
    // The points style marks every point with a small square of 5 pixels.
    if (m_style == AUX_POLYLINE_POINTS) {
        ZtAuxStyle ps = s;
        ps.pointShape = AUX_POINT_SQUARE;
        ps.pointSize = 5;
        painter.DrawPoints(m_pts, ps);
    } else if (m_style == AUX_POLYLINE_TYPED) {
        // Control points as squares, shared points as discs, anchors as rings.
        static const int shapes[4] = {-1, AUX_POINT_BIG_SQUARE, AUX_POINT_DISC, AUX_POINT_RING};
        // Each of types 1 to 3 is drawn as one batch. Points with other types, or with no entry in
        // m_types, get no marker, and shapes[0] is never used.
        for (int type = 1; type <= 3; ++type) {
            std::vector<ZtPoint> pts;
            for (size_t i = 0; i < m_pts.size() && i < m_types.size(); ++i)
                if (m_types[i] == type) pts.push_back(m_pts[i]);
            if (pts.empty()) continue;
            ZtAuxStyle ps = s;
            ps.pointShape = shapes[type];
            // Type 1 markers are 8 pixels and the others 9; type 2 is also coloured orange while
            // keeping the object's opacity.
            ps.pointSize = type == 1 ? 8 : 9;
            if (type == 2) ps.color = ZtColor(255, 160, 0, s.color.a);
            painter.DrawPoints(pts, ps);
        }
    }
}

// ---- ZtAuxCurve, ZtAuxPipeLine -------------------------------------------------

bool ZtAuxCurve::HitTest(int x, int y) { return HitPolyline(m_pts, false, x, y); }

// A curve is always drawn open.
void ZtAuxCurve::Draw(ZtAuxPainter& painter) const { painter.DrawLines(StripToLines(m_pts, false), BaseStyle()); }

void ZtAuxPipeLine::BuildTube(std::vector<ZtPoint>& corners, std::vector<ZtVector>& normals) const
{
    corners.clear();
    normals.clear();
    // Fewer than two samples, or a radius that is not positive, gives no triangles.
    if (m_pts.size() < 2 || m_radius <= 0) return;
    // A ring of kSides points around every sample, turned along the curve by
    // parallel transport so the tube does not twist.
    std::vector<std::array<ZtVector, kSides>> rings(m_pts.size());
    ZtVector u, v, prevT;
    for (size_t i = 0; i < m_pts.size(); ++i) {
        // The tangent runs from the previous sample to the next one; at the two ends it uses only
        // the neighbouring sample, for example pts[0] to pts[1] at the start.
        const ZtPoint& a = m_pts[i == 0 ? 0 : i - 1];
        const ZtPoint& b = m_pts[i + 1 < m_pts.size() ? i + 1 : i];
        ZtVector t = b - a;
        // Repeated samples give a zero tangent, so the previous tangent is reused; on the first
        // sample z is used instead.
        if (!t.Normalize()) t = i > 0 ? prevT : ZtVector(0, 0, 1);
        if (i == 0) {
            Basis(t, u, v);
        } else {
            // Carry u over to the new tangent.
            u = u - t * (u % t);
            if (!u.Normalize()) Basis(t, u, v);
            v = t * u;
        }
        prevT = t;
        for (int k = 0; k < kSides; ++k) {
            const double ang = 2 * M_PI * k / kSides;
            rings[i][size_t(k)] = u * std::cos(ang) + v * std::sin(ang);
        }
    }
    // Six corners per side per segment: 3 samples make 2 * kSides * 6 corners.
    corners.reserve((m_pts.size() - 1) * kSides * 6);
    normals.reserve(corners.capacity());
    for (size_t i = 1; i < m_pts.size(); ++i)
        for (int k = 0; k < kSides; ++k) {
            const int k1 = (k + 1) % kSides;
            const ZtVector& n00 = rings[i - 1][size_t(k)];
            const ZtVector& n01 = rings[i - 1][size_t(k1)];
            const ZtVector& n10 = rings[i][size_t(k)];
            const ZtVector& n11 = rings[i][size_t(k1)];
            const ZtPoint p00 = m_pts[i - 1] + n00 * m_radius, p01 = m_pts[i - 1] + n01 * m_radius;
            const ZtPoint p10 = m_pts[i] + n10 * m_radius, p11 = m_pts[i] + n11 * m_radius;
            // Each side of a segment is a quad split into two triangles. The normals are the ring
            // directions, so the shading runs smoothly around the tube.
            corners.insert(corners.end(), {p00, p10, p11, p00, p11, p01});
            normals.insert(normals.end(), {n00, n10, n11, n00, n11, n01});
        }
}

bool ZtAuxPipeLine::HitTest(int x, int y)
{
    const ZtViewRegion* view = HitView();
    // The radius in pixels widens the hit band to the tube's drawn thickness. Without a view it is
    // 0, but HitPolyline refuses the hit anyway.
    const double radiusPx = view ? m_radius / view->ModelUnitsPerPixel() : 0.0;
    return HitPolyline(m_pts, false, x, y, radiusPx);
}

void ZtAuxPipeLine::Draw(ZtAuxPainter& painter) const
{
    ZtAuxStyle s = BaseStyle();
    if (m_style == 1) {
        s.lineWidth = 3;
        painter.DrawLines(StripToLines(m_pts, false), s);
        return;
    }
    s.lit = true;
    const ZtAuxCacheKey key{this, Revision()};
    std::vector<ZtPoint> corners;
    std::vector<ZtVector> normals;
    // The tube is rebuilt only when the painter does not hold triangles for this revision;
    // otherwise it is given empty vectors and draws the kept ones.
    if (!painter.IsCached(key)) BuildTube(corners, normals);
    painter.DrawTriangles(corners, normals, {}, s, key);
}

// ---- ZtAuxCircle -------------------------------------------------------------

void ZtAuxCircle::Set(const ZtPoint& centre, const ZtVector& normal, double radius)
{
    m_centre = centre;
    // A zero normal becomes the z axis. A radius that is not finite becomes 0, and a negative one
    // is made positive.
    m_normal = normal.Normalized();
    if (m_normal.IsZero()) m_normal = ZtVector(0, 0, 1);
    m_radius = std::isfinite(radius) ? std::fabs(radius) : 0.0;
    Changed();
}

std::vector<ZtPoint> ZtAuxCircle::Outline() const
{
    ZtVector u, v;
    Basis(m_normal, u, v);
    std::vector<ZtPoint> pts;
    pts.reserve(kSegments);
    // The outline has kSegments points without repeating the first one; HitTest and Draw close it
    // through their closed flag.
    for (int i = 0; i < kSegments; ++i) {
        const double a = 2 * M_PI * i / kSegments;
        pts.push_back(m_centre + (u * std::cos(a) + v * std::sin(a)) * m_radius);
    }
    return pts;
}

bool ZtAuxCircle::HitTest(int x, int y) { return HitPolyline(Outline(), true, x, y); }

void ZtAuxCircle::Draw(ZtAuxPainter& painter) const
{
    const std::vector<ZtPoint> outline = Outline();
    const ZtAuxStyle s = BaseStyle();
    // Type 1 also fills the disc with a fan of triangles from the centre at 20% opacity, drawn
    // before the outline.
    if (m_type == 1) {
        std::vector<ZtPoint> fan;
        for (size_t i = 0; i < outline.size(); ++i) {
            fan.push_back(m_centre);
            fan.push_back(outline[i]);
            fan.push_back(outline[(i + 1) % outline.size()]);
        }
        ZtAuxStyle fs = s;
        fs.opacity = 0.2f;
        painter.DrawTriangles(fan, {}, {}, fs);
    }
    painter.DrawLines(StripToLines(outline, true), s);
}

// ---- ZtAuxArrow --------------------------------------------------------------

bool ZtAuxArrow::HitTest(int x, int y) { return HitPolyline({m_a, m_b}, false, x, y, m_bold ? 2 : 0); }

void ZtAuxArrow::Draw(ZtAuxPainter& painter) const
{
    // An arrow of zero length draws nothing.
    const double len = Length();
    if (len <= 0) return;
    const ZtVector d = Direction();
    ZtVector u, v;
    Basis(d, u, v);
    // The head is 20% of the length, with a radius of 5% (8% when bold): an arrow of length 10 has
    // a head 2 long and 0.5 wide.
    const double headLen = len * 0.2, headR = len * (m_bold ? 0.08 : 0.05);
    const ZtPoint base = m_b - d * headLen;
    ZtAuxStyle s = BaseStyle();
    s.lineWidth = m_bold ? 3.0f : 1.0f;
    painter.DrawLines({m_a, base}, s);
    // The head: a cone of 12 sides with its base disc.
    std::vector<ZtPoint> corners;
    std::vector<ZtVector> normals;
    constexpr int kSides = 12;
    for (int k = 0; k < kSides; ++k) {
        const double a0 = 2 * M_PI * k / kSides, a1 = 2 * M_PI * (k + 1) / kSides;
        const ZtVector r0 = u * std::cos(a0) + v * std::sin(a0), r1 = u * std::cos(a1) + v * std::sin(a1);
        const ZtPoint p0 = base + r0 * headR, p1 = base + r1 * headR;
        // Each of the 12 sides adds a cone triangle up to the tip and a triangle of the base disc
        // around its centre.
        corners.insert(corners.end(), {p0, p1, m_b, p1, p0, base});
        // Cone normals tilt from the radial direction toward d by headR over headLen. The tip
        // takes the average of its two sides, and the base disc faces back along -d.
        const ZtVector n0 = (r0 * headLen + d * headR).Normalized(), n1 = (r1 * headLen + d * headR).Normalized();
        normals.insert(normals.end(), {n0, n1, (n0 + n1).Normalized(), -d, -d, -d});
    }
    s.lit = true;
    painter.DrawTriangles(corners, normals, {}, s);
}

// ---- ZtAuxText ---------------------------------------------------------------

QPointF ZtAuxText::BaselineIn(const ZtViewRegion& view) const
{
    // Screen texts are placed at a client point, counted from the far edges when negative.
    if (m_textType == AUX_TEXT_SCREEN) return ResolveScreenPoint(QPointF(m_screen), view);
    const QPointF s = view.ModelToScreen(m_model);
    // Centred text shifts left by half its estimated width (0.3 * size per character) and down by
    // 0.35 * size: size 12 with 5 characters moves 18 left and 4.2 down.
    if (m_textType == AUX_TEXT_CENTERED) return QPointF(s.x() - 0.3 * m_size * m_text.size(), s.y() + 0.35 * m_size);
    // Plain model texts sit 6 pixels right of and above their point.
    return QPointF(s.x() + 6, s.y() - 6);
}

QRectF ZtAuxText::BoxIn(const ZtViewRegion& view) const
{
    const QPointF b = BaselineIn(view);
    // The box is estimated, not measured: 0.6 * size per character (at least one), starting one
    // size above the baseline and 1.2 * size tall.
    return QRectF(b.x(), b.y() - m_size, 0.6 * m_size * std::max<qsizetype>(1, m_text.size()), 1.2 * m_size);
}

bool ZtAuxText::HitTest(int x, int y)
{
    const ZtViewRegion* view = HitView();
    if (!view || !IsVisible() || m_text.isEmpty()) return false;
    const QRectF box = BoxIn(*view);
    if (!box.contains(QPointF(x, y))) return false;
    // The distance recorded is to the centre of the box.
    SetHitDistance(std::hypot(box.center().x() - x, box.center().y() - y));
    return true;
}

void ZtAuxText::Draw(ZtAuxPainter& painter) const
{
    const ZtViewRegion* view = painter.CurrentView();
    // Placement uses the region being drawn, not HitView, so a text lands correctly in every
    // region.
    if (!view || m_text.isEmpty()) return;
    painter.DrawScreenText(m_text, BaselineIn(*view), m_size, BaseStyle());
}

// ---- ZtAuxPlane --------------------------------------------------------------

void ZtAuxPlane::Set(const ZtBBox& box, const ZtPlane& plane)
{
    // An invalid or flat box gives a size of 1. The centre is projected onto the plane, falling
    // back to the plane's own point.
    const double size = box.IsValid() && box.Diagonal() > 0 ? box.Diagonal() : 1.0;
    const ZtPoint c = plane.ProjectPoint(box.IsValid() ? box.Center() : plane.Point());
    ZtVector u, v;
    Basis(plane.Normal(), u, v);
    // A square as wide as the box diagonal, centred on c.
    Set(c - u * (size / 2) - v * (size / 2), u * size, v * size);
}

void ZtAuxPlane::Set(const ZtPoint& corner, const ZtVector& u, const ZtVector& v)
{
    m_corner = corner;
    m_u = u;
    m_v = v;
    Changed();
}

void ZtAuxPlane::Get(ZtPoint& corner, ZtVector& u, ZtVector& v) const
{
    corner = m_corner;
    u = m_u;
    v = m_v;
}

// The normal's direction follows the order of u and v.
ZtVector ZtAuxPlane::Normal() const { return (m_u * m_v).Normalized(); }

bool ZtAuxPlane::HitTest(int x, int y)
{
    const ZtViewRegion* view = HitView();
    if (!view || !IsVisible()) return false;
    const ZtLine ray = view->CursorRay(QPointF(x, y));
    const ZtPoint c1 = m_corner + m_u, c2 = m_corner + m_u + m_v, c3 = m_corner + m_v;
    double t, a, b;
    // The quad is tested as two triangles against the cursor ray, so any point of the face is a
    // hit, at distance 0.
    if (!ZtTriangleTree::IntersectTriangle(m_corner, c1, c2, ray, t, a, b) &&
        !ZtTriangleTree::IntersectTriangle(m_corner, c2, c3, ray, t, a, b))
        return false;
    SetHitDistance(0);
    return true;
}

void ZtAuxPlane::Draw(ZtAuxPainter& painter) const
{
    const ZtPoint c0 = m_corner, c1 = m_corner + m_u, c2 = m_corner + m_u + m_v, c3 = m_corner + m_v;
    ZtAuxStyle s = BaseStyle();
    ZtAuxStyle fill = s;
    // The fill is 45% of the colour's opacity; the outline is drawn as it is.
    fill.opacity = 0.45f;
    painter.DrawTriangles({c0, c1, c2, c0, c2, c3}, {}, {}, fill);
    painter.DrawLines({c0, c1, c1, c2, c2, c3, c3, c0}, s);
}

// ---- ZtAuxFace -----------------------------------------------------------------

void ZtAuxFace::ClearFaces()
{
    m_faces.clear();
    m_colors.clear();
    Changed();
}

ZtColor ZtAuxFace::GetVertexColor(int vertex) const
{
    auto it = m_colors.find(vertex);
    // Vertices without their own colour take the object's colour.
    return it == m_colors.end() ? GetColor() : it->second;
}

void ZtAuxFace::Draw(ZtAuxPainter& painter) const
{
    if (!m_mesh || m_faces.empty()) return;
    ZtMesh& mesh = *m_mesh;
    const std::uint64_t meshRev = mesh.GetGeometryStamp();
    std::vector<ZtPoint> corners;
    std::vector<ZtVector> normals;
    std::vector<ZtColor> colors;
    // Built only when the painter needs it again (the key's revision changed).
    const ZtAuxCacheKey key{this, Revision() * 1000003u + meshRev};
    ZtAuxStyle s = BaseStyle();
    s.lit = true;
    if (painter.IsCached(key)) {
        painter.DrawTriangles({}, {}, {}, s, key);
        return;
    }
    corners.reserve(m_faces.size() * 3);
    for (int f : m_faces) {
        // Invalid faces are skipped; every corner gets its mesh normal and its vertex colour.
        if (!mesh.IsValidFace(f)) continue;
        for (int v : mesh.GetFaceVtx(f)) {
            corners.push_back(mesh.GetPos(v));
            normals.push_back(mesh.GetVertexNormal(v));
            colors.push_back(GetVertexColor(v));
        }
    }
    painter.DrawTriangles(corners, normals, colors, s, key);
}

// ---- ZtAuxMesh -----------------------------------------------------------------

ZtAuxMesh::ZtAuxMesh() : m_mesh(std::make_unique<ZtMesh>()) {}
ZtAuxMesh::ZtAuxMesh(const ZtMesh& copy) : m_mesh(std::make_unique<ZtMesh>(copy)) {}
// A null mesh is replaced by an empty one, so m_mesh is never null in any of the three
// constructors.
ZtAuxMesh::ZtAuxMesh(std::unique_ptr<ZtMesh> mesh) : m_mesh(mesh ? std::move(mesh) : std::make_unique<ZtMesh>()) {}

// Removes the owned mesh's buffer from the VBO handle manager before the mesh goes.
ZtAuxMesh::~ZtAuxMesh() { ZtVBOHandleMgr::RemoveMeshIfAlive(m_mesh.get()); }

bool ZtAuxMesh::HitTest(int x, int y)
{
    const ZtViewRegion* view = HitView();
    if (!view || !IsVisible() || m_mesh->IsEmpty()) return false;
    ZtRayHit hit;
    const ZtLine ray = view->CursorRay(QPointF(x, y));
    // Uses the cached triangle tree when it is ready, otherwise tests every triangle.
    const ZtTriangleTree* tree = ZtMeshTreeCache::GetInstance().ReadyTree(*m_mesh);
    if (!(tree ? tree->Intersect(*m_mesh, ray, hit) : ZtTriangleTree::IntersectBruteForce(*m_mesh, ray, hit))) return false;
    SetHitDistance(0);
    return true;
}

void ZtAuxMesh::Draw(ZtAuxPainter& painter) const
{
    if (m_mesh->IsEmpty()) return;
    ZtAuxStyle s = BaseStyle();
    s.lit = true;
    painter.DrawMesh(*m_mesh, s);
}

// ---- ZtAuxSurface --------------------------------------------------------------

void ZtAuxSurface::SetSurface(const ZtSurfaceEvaluator& surface, int samplesU, int samplesV)
{
    m_grid.clear();
    m_nu = m_nv = 0;
    // An empty evaluator or fewer than 2 samples in either direction leaves an empty 0 by 0 grid,
    // which Draw skips; Changed still runs.
    if (surface && samplesU >= 2 && samplesV >= 2) {
        m_nu = samplesU;
        m_nv = samplesV;
        m_grid.reserve(size_t(m_nu) * size_t(m_nv));
        // The grid is stored row by row along v, at index j * nu + i: with nu = 3, sample (2, 1)
        // is at 5.
        for (int j = 0; j < m_nv; ++j)
            for (int i = 0; i < m_nu; ++i) m_grid.push_back(surface(double(i) / (m_nu - 1), double(j) / (m_nv - 1)));
    }
    Changed();
}

void ZtAuxSurface::Draw(ZtAuxPainter& painter) const
{
    if (m_nu < 2 || m_nv < 2) return;
    ZtAuxStyle s = BaseStyle();
    s.lit = true;
    s.opacity = 0.6f;
    const ZtAuxCacheKey key{this, Revision()};
    if (painter.IsCached(key)) {
        painter.DrawTriangles({}, {}, {}, s, key);
        return;
    }
    auto at = [&](int i, int j) -> const ZtPoint& { return m_grid[size_t(j) * size_t(m_nu) + size_t(i)]; };
    std::vector<ZtPoint> corners;
    std::vector<ZtVector> normals;
    for (int j = 1; j < m_nv; ++j)
        for (int i = 1; i < m_nu; ++i) {
            const ZtPoint &a = at(i - 1, j - 1), &b = at(i, j - 1), &c = at(i, j), &d = at(i - 1, j);
            // Each quad gets one flat normal from its two diagonals, shared by all six corners.
            const ZtVector n = ((c - a) * (d - b)).Normalized();
            corners.insert(corners.end(), {a, b, c, a, c, d});
            normals.insert(normals.end(), 6, n);
        }
    painter.DrawTriangles(corners, normals, {}, s, key);
}

// ---- ZtAuxTexture --------------------------------------------------------------

void ZtAuxTexture::SetTexture(const QImage& image)
{
    // Pictures are stored as RGBA8888 so the painter always gets one format; a null image stays
    // null.
    m_image = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGBA8888);
    Changed();
}

void ZtAuxTexture::SetScreenPt(const std::vector<QPoint>& corners)
{
    m_corners = corners;
    Changed();
}

bool ZtAuxTexture::HitTest(int x, int y)
{
    // A texture tied to a region tests against that region; otherwise it uses the active one.
    const ZtViewRegion* view = m_region ? m_region : HitView();
    if (!view || !IsVisible() || m_corners.size() != 4) return false;
    QPolygonF poly;
    for (const QPoint& c : m_corners) poly << ResolveScreenPoint(QPointF(c), *view);
    // The four resolved corners form a polygon, tested with the odd-even rule.
    if (!poly.containsPoint(QPointF(x, y), Qt::OddEvenFill)) return false;
    SetHitDistance(0);
    return true;
}

void ZtAuxTexture::Draw(ZtAuxPainter& painter) const
{
    const ZtViewRegion* view = painter.CurrentView();
    if (!view || m_image.isNull() || m_corners.size() != 4) return;
    // A texture tied to a region is drawn only in that region.
    if (m_region && m_region != view) return;
    std::array<QPointF, 4> c;
    for (size_t i = 0; i < 4; ++i) c[i] = ResolveScreenPoint(QPointF(m_corners[i]), *view);
    painter.DrawScreenImage(m_image, c, BaseStyle());
}
