/*
 * Picks gizmo handles under the cursor and turns drags or typed values into step matrices. HitTest
 * projects every ring segment and arrow to the screen and stores the nearest within tolerance as
 * hit index and click object. A drag's Transform reads that click object, so a hit test must come
 * first. Each step moves the gizmo's own frame, re-centred on its origin, and is returned
 * uncentred.
 */
#include "ZtAuxFrame.h"

#include <algorithm>
#include <cmath>

#include "ZtViewRegion.h"

ZtMatrix ZtRecentreStep(const ZtMatrix& step, const ZtPoint& o)
{
    ZtMatrix m = step;
    // The translation becomes o − R·o + t, so the origin maps to itself plus t. Example: a 90°
    // turn about Z with o = (1,0,0) and t = 0 gives R·o = (0,1,0) and translation (1,−1,0). o then
    // lands on (1,0,0).
    for (int i = 0; i < 3; ++i) m[i][3] = o[i] - (m[i][0] * o[0] + m[i][1] * o[1] + m[i][2] * o[2]) + m[i][3];
    return m;
}

ZtAuxFrame::ZtAuxFrame()
{
    SetIsFront(true);
    SetColor(ZtColor(255, 255, 255, 100));
}

void ZtAuxFrame::SetRefDist(double d)
{
    // Zero, negative or non-finite distances keep the old value, yet Changed still runs. A
    // distance of 20 gives ring radius 10 and arrow length 16.
    if (std::isfinite(d) && d > 0) m_refDist = d;
    Changed();
}

ZtVector ZtAuxFrame::Axis(int axis) const
{
    // The modulo lets Ring ask for axis + 1 and axis + 2: 3 wraps to X and 4 to Y. A negative
    // value falls to Z.
    switch (axis % 3) {
    case 0: return m_frame.DirX();
    case 1: return m_frame.DirY();
    default: return m_frame.DirZ();
    }
}

// Returns 72 points 5° apart at RingRadius about the origin. The first point is not repeated at
// the end, so callers close the ring.
std::vector<ZtPoint> ZtAuxFrame::Ring(int axis) const
{
    // The ring about X lies in the Y-Z plane, and so on.
    const ZtVector u = Axis(axis + 1), v = Axis(axis + 2);
    std::vector<ZtPoint> pts;
    pts.reserve(kRingSegments);
    for (int i = 0; i < kRingSegments; ++i) {
        const double a = 2 * M_PI * i / kRingSegments;
        pts.push_back(m_frame.GetOrigin() + (u * std::cos(a) + v * std::sin(a)) * RingRadius());
    }
    return pts;
}

int ZtAuxFrame::GetOperMode() const
{
    // Reads the last hit test, not the click object, so SetClickObject alone never changes the
    // mode.
    if (m_hitIndex >= CLICK_ROTATE_X && m_hitIndex <= CLICK_ROTATE_Z) return 1;
    if (m_hitIndex >= CLICK_MOVE_X && m_hitIndex <= CLICK_MOVE_FREE) return 0;
    return 2;
}

bool ZtAuxFrame::HitTest(int x, int y)
{
    m_hitIndex = -1;
    const ZtViewRegion* view = HitView();
    if (!view || !IsVisible()) {
        m_click = CLICK_NONE;
        return false;
    }
    const QPointF p(x, y);
    const double tol = HitPixels();
    // Handles beyond the pixel tolerance are never picked. Since consider accepts equal distances,
    // a later handle wins a tie.
    double best = tol;
    int bestIndex = -1;
    auto consider = [&](double d, int index) {
        if (d <= best) {
            best = d;
            bestIndex = index;
        }
    };
    const ZtPoint& o = m_frame.GetOrigin();
    const QPointF os = view->ModelToScreen(o);
    // Rings first: where a ring seen edge-on lies over an arrow, the arrow wins.
    for (int a = 0; a < 3; ++a) {
        const std::vector<ZtPoint> ring = Ring(a);
        QPointF prev = view->ModelToScreen(ring.back());
        for (const ZtPoint& q : ring) {
            const QPointF cur = view->ModelToScreen(q);
            consider(ZtScreenSegmentDistance(p, prev, cur), CLICK_ROTATE_X + a);
            prev = cur;
        }
    }
    if (m_translate) {
        for (int a = 0; a < 3; ++a)
            consider(ZtScreenSegmentDistance(p, os, view->ModelToScreen(o + Axis(a) * ArrowLength())), CLICK_MOVE_X + a);
        // Subtracting 3 gives the ball a 3-pixel radius. With the cursor 2 px out along an arrow,
        // the arrow scores 0 and the ball −1, so the ball wins.
        consider(std::hypot(os.x() - x, os.y() - y) - 3, CLICK_MOVE_FREE);
    }
    m_hitIndex = bestIndex;
    m_click = bestIndex >= 0 ? bestIndex : CLICK_NONE;
    if (bestIndex < 0) return false;
    SetHitDistance(std::max(0.0, best));
    return true;
}

void ZtAuxFrame::Follow(const ZtMatrix& step)
{
    m_frame.Transform(ZtRecentreStep(step, m_frame.GetOrigin()));
    Changed();
}

ZtMatrix ZtAuxFrame::Transform(const QPoint& last, const QPoint& point, bool shift, bool ctrl)
{
    ZtMatrix step;
    const ZtViewRegion* view = HitView();
    if (!view || last == point) return step;
    const double factor = shift ? 0.2 : 1.0;
    const ZtPoint& o = m_frame.GetOrigin();
    // Screen points are unprojected at the origin's depth, so a free move follows the cursor in
    // the origin's plane.
    const double depth = view->ModelToWorld(o).z;
    const QPointF a(last), b(point);

    if (ctrl || m_click == CLICK_MOVE_FREE) {
        // With Ctrl the move happens even when translation is off; only the centre ball needs it
        // on.
        if (!ctrl && !m_translate) return step;
        const ZtVector d = (view->ScreenToModel(b, depth) - view->ScreenToModel(a, depth)) * factor;
        step = ZtMatrix::s_GetTranslationMatrix(d);
    } else if (m_click >= CLICK_MOVE_X && m_click <= CLICK_MOVE_Z) {
        if (!m_translate) return step;
        const ZtVector axis = Axis(m_click - CLICK_MOVE_X);
        // Screen pixels of one millimetre along the axis.
        const QPointF s = view->ModelToScreen(o + axis) - view->ModelToScreen(o);
        const double len2 = QPointF::dotProduct(s, s);
        if (len2 < 1e-6) return step;  // the axis points at the viewer
        // The cursor move projected on the axis' screen image, in mm. With s = (20, 0) px per mm
        // and a move of (10, 5) px, 200 / 400 = 0.5 mm, or 0.1 mm with Shift.
        const double mm = QPointF::dotProduct(b - a, s) / len2 * factor;
        step = ZtMatrix::s_GetTranslationMatrix(axis * mm);
    } else if (m_click >= CLICK_ROTATE_X && m_click <= CLICK_ROTATE_Z) {
        const ZtVector axis = Axis(m_click);
        const ZtVector w = view->ModelDirToWorld(axis);
        const QPointF os = view->ModelToScreen(o);
        double angle;
        // Above 0.15 the axis leans far enough toward or away from the viewer that the cursor's
        // turn about the origin is measurable.
        if (std::fabs(w.z) > 0.15) {
            // The turn of the cursor about the origin on the screen; seen from
            // the side the axis points to, counter-clockwise is positive.
            const QPointF ra = a - os, rb = b - os;
            if (QPointF::dotProduct(ra, ra) < 1 || QPointF::dotProduct(rb, rb) < 1) return step;
            // Screen y runs down, so the screen's counter-clockwise angle is -atan2.
            const double turn = -(std::atan2(rb.y(), rb.x()) - std::atan2(ra.y(), ra.x()));
            // remainder folds the turn into −π..π, so crossing the atan2 seam cannot jump. Going
            // from 170° to −170°, the raw turn of 340° becomes −20°.
            angle = std::remainder(turn, 2 * M_PI) * (w.z > 0 ? 1.0 : -1.0);
        } else {
            // Ring seen edge-on: the move across the axis' screen direction,
            // one ring radius per radian.
            const QPointF s = view->ModelToScreen(o + axis) - os;
            QPointF across(-s.y(), s.x());
            const double len = std::hypot(across.x(), across.y());
            if (len < 1e-9) return step;
            across /= len;
            const double radiusPx = RingRadius() / view->ModelUnitsPerPixel();
            // Radius 5 mm at 0.05 mm per pixel is 100 px, so a 50 px move across gives 0.5 rad.
            // The one-pixel floor keeps tiny rings from giving huge angles.
            angle = QPointF::dotProduct(b - a, across) / std::max(1.0, radiusPx);
        }
        angle *= factor;
        if (angle == 0 || !std::isfinite(angle)) return step;
        step = ZtMatrix::s_GetRotationMatrix(axis, angle);
    } else {
        return step;
    }
    // The frame follows re-centred, but the caller gets the uncentred step.
    Follow(step);
    return step;
}

ZtMatrix ZtAuxFrame::Transform(int clickObject, double value)
{
    ZtMatrix step;
    // Typed values skip the translation switch: arrows move even when translation is off.
    if (!std::isfinite(value) || value == 0) return step;
    if (clickObject >= CLICK_ROTATE_X && clickObject <= CLICK_ROTATE_Z)
        step = ZtMatrix::s_GetRotationMatrix(Axis(clickObject), value * M_PI / 180.0);
    else if (clickObject >= CLICK_MOVE_X && clickObject <= CLICK_MOVE_Z)
        step = ZtMatrix::s_GetTranslationMatrix(Axis(clickObject - CLICK_MOVE_X) * value);
    else
        return step;
    Follow(step);
    return step;
}

void ZtAuxFrame::Draw(ZtAuxPainter& painter) const
{
    static const ZtColor axisColors[3] = {ZtColor(230, 40, 40), ZtColor(40, 200, 40), ZtColor(40, 90, 240)};
    const ZtColor hot(255, 220, 0);
    ZtAuxStyle base = BaseStyle();
    base.highlighted = false;
    for (int a = 0; a < 3; ++a) {
        ZtAuxStyle s = base;
        s.color = m_hitIndex == a ? hot : axisColors[a];
        s.lineWidth = m_hitIndex == a ? 3.0f : 2.0f;
        const std::vector<ZtPoint> ring = Ring(a);
        std::vector<ZtPoint> ends;
        for (size_t i = 0; i < ring.size(); ++i) {
            ends.push_back(ring[i]);
            // Segments go out as pairs of ends; the modulo joins the last point back to the first.
            ends.push_back(ring[(i + 1) % ring.size()]);
        }
        painter.DrawLines(ends, s);
    }
    if (!m_translate) return;
    const ZtPoint& o = m_frame.GetOrigin();
    for (int a = 0; a < 3; ++a) {
        ZtAuxStyle s = base;
        s.color = m_hitIndex == CLICK_MOVE_X + a ? hot : axisColors[a];
        s.lineWidth = 2.0f;
        const ZtPoint tip = o + Axis(a) * ArrowLength();
        painter.DrawLines({o, tip}, s);
        s.pointShape = 5;
        s.pointSize = 9;
        painter.DrawPoints({tip}, s);
    }
    ZtAuxStyle c = base;
    c.color = m_hitIndex == CLICK_MOVE_FREE ? hot : ZtColor(230, 230, 230);
    c.pointShape = 5;
    c.pointSize = 11;
    painter.DrawPoints({o}, c);
}
