/*
 * Connects the view code to an OpenGL canvas widget. Create checks the platform and a probe
 * context before making the canvas. The drawing calls forward to the canvas only while it is
 * painting. The mapping calls convert between screen, model and world through the active view.
 * Picking-based queries (surface points, visibility, hover feedback) each build a selector over
 * the present model and cast the cursor ray.
 */
#include "ZtOpenGLRender.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>

#include "ZtGLCanvas.h"
#include "ZtModel.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtViewManager.h"

namespace {

// May be null, and every caller below has a fallback for that case.
const ZtViewRegion* Active() { return ZtViewManager::GetInstance().GetActiveView(); }

constexpr int kIconSize = 32;

}  // namespace

ZtOpenGLRender::ZtOpenGLRender() = default;

ZtOpenGLRender::~ZtOpenGLRender()
{
    if (m_canvas) delete m_canvas.data();
}

void ZtOpenGLRender::SetModel(ZtModel* model)
{
    m_model = model;
    // The hover id refers to the old model's entities, so it starts over at 0.
    m_hoveredId = 0;
}

void ZtOpenGLRender::SetBkGround(const QString& path)
{
    m_background = QImage(path);
}

void ZtOpenGLRender::SetLeftDownBmp(const QString& rotate, const QString& translate, const QString& scale,
                                    const QString& pointRotate)
{
    const QString paths[4] = {rotate, translate, scale, pointRotate};
    for (size_t i = 0; i < 4; ++i) m_leftDown[i] = QImage(paths[i]);
}

bool ZtOpenGLRender::Create(QWidget* window, int colorBits, int depthBits)
{
    m_error.clear();
    if (!window) {
        m_error = "no window for the 3D view";
        return false;
    }
    // A second call keeps the existing canvas, with m_error already cleared.
    if (m_canvas) return true;
    const QString platform = QGuiApplication::platformName();
    // These platforms cannot show OpenGL windows, so the failure is reported before any context is
    // tried.
    if (platform == "offscreen" || platform == "minimal") {
        m_error = "the display platform \"" + platform.toStdString() + "\" has no OpenGL windows";
        return false;
    }
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // 24 colour bits give 8 bits per channel and 16 give 5; 12 gives 4, raised to 5, and 32 gives
    // 10, lowered to 8.
    const int channel = std::clamp(colorBits / 3, 5, 8);
    format.setRedBufferSize(channel);
    format.setGreenBufferSize(channel);
    format.setBlueBufferSize(channel);
    format.setDepthBufferSize(24);
    // The stencil size takes depthBits, clamped to 0..8, while depth is fixed at 24.
    format.setStencilBufferSize(std::clamp(depthBits, 0, 8));
    // Try the context before making the window, so that a failure can be told.
    QOpenGLContext probe;
    probe.setFormat(format);
    if (!probe.create()) {
        m_error = "no OpenGL context could be made";
        return false;
    }
    const QSurfaceFormat got = probe.format();
    // The driver may grant a lower version than asked; anything below 3.3 is refused, and the
    // message names the version granted.
    if (got.majorVersion() < 3 || (got.majorVersion() == 3 && got.minorVersion() < 3)) {
        m_error = "OpenGL " + std::to_string(got.majorVersion()) + "." + std::to_string(got.minorVersion()) +
                  " is too old; 3.3 is needed";
        return false;
    }
    // Making the probe current on an offscreen surface shows the context works without a window;
    // the probe is released before the canvas is made.
    QOffscreenSurface surface;
    surface.setFormat(got);
    surface.create();
    if (!probe.makeCurrent(&surface)) {
        m_error = "the OpenGL context cannot be used";
        return false;
    }
    probe.doneCurrent();

    auto* canvas = new ZtGLCanvas(this, window);
    canvas->setFormat(format);
    canvas->setGeometry(window->rect());
    canvas->lower();
    canvas->show();
    m_canvas = canvas;
    return true;
}

bool ZtOpenGLRender::IsValid() const { return m_canvas && !m_canvas->Failed(); }

QWidget* ZtOpenGLRender::GetSurface() const { return m_canvas.data(); }

void ZtOpenGLRender::Invalidate()
{
    if (m_canvas) m_canvas->update();
}

void ZtOpenGLRender::ResizeViewport(int cx, int cy)
{
    if (m_canvas) m_canvas->setGeometry(0, 0, std::max(1, cx), std::max(1, cy));
}

void ZtOpenGLRender::BeginView(ZtViewRegion* view)
{
    // Drawing calls act only inside the canvas's paint pass and do nothing outside it.
    if (m_canvas && m_canvas->InPaint()) m_canvas->BeginView(view);
}

void ZtOpenGLRender::RenderScene(bool clear)
{
    if (m_canvas && m_canvas->InPaint()) m_canvas->RenderScene(clear);
}

void ZtOpenGLRender::DrawZoomArea()
{
    if (m_canvas && m_canvas->InPaint()) m_canvas->DrawZoomArea();
}

void ZtOpenGLRender::Flush()
{
    if (m_canvas && m_canvas->InPaint()) m_canvas->Flush();
}

QImage ZtOpenGLRender::CreateSnapshot(const QRect& rect)
{
    if (!m_canvas || !m_canvas->IsReady()) return QImage();
    return m_canvas->Snapshot(rect);
}

// ---- mapping ---------------------------------------------------------------------

ZtLine ZtOpenGLRender::GetCursorRay(const QPoint& point) const
{
    const ZtViewRegion* v = Active();
    // With no active view, screen y is negated and the ray looks along -z from depth 0.
    return v ? v->CursorRay(QPointF(point)) : ZtLine(ZtPoint(point.x(), -point.y(), 0), ZtVector(0, 0, -1));
}

ZtPoint ZtOpenGLRender::MapScreenPointToModel(const QPoint& point, double depth) const
{
    const ZtViewRegion* v = Active();
    return v ? v->ScreenToModel(QPointF(point), depth) : ZtPoint(point.x(), -point.y(), depth);
}

ZtPoint ZtOpenGLRender::MapScreenPointToModel(const QPoint& point) const
{
    ZtOpenGLSelect picker;
    picker.SetModel(m_model);
    const ZtOpenGLSelect::SurfaceHit hit = picker.PickSurface(GetCursorRay(point));
    // Falls back to depth 0 when the ray hits no surface.
    return hit.IsHit() ? hit.hit.point : MapScreenPointToModel(point, 0.0);
}

ZtPoint ZtOpenGLRender::MapModelPointToWorld(const ZtPoint& p) const
{
    const ZtViewRegion* v = Active();
    return v ? v->ModelToWorld(p) : p;
}

ZtPoint ZtOpenGLRender::MapScreenPoint(const ZtPoint& world) const
{
    const ZtViewRegion* v = Active();
    return v ? v->WorldToModel(world) : world;
}

QPoint ZtOpenGLRender::MapModelPointToScreen(const ZtPoint& p, bool* visible) const
{
    const ZtViewRegion* v = Active();
    if (!v) {
        if (visible) *visible = false;
        return QPoint();
    }
    const QPointF s = v->ModelToScreen(p);
    const QPoint out(int(std::lround(s.x())), int(std::lround(s.y())));
    if (visible) {
        bool vis = v->ContainsScreenPoint(out);
        if (vis) {
            // Hidden when a surface lies in front of it along the view.
            ZtOpenGLSelect picker;
            picker.SetModel(m_model);
            const ZtLine ray = v->CursorRay(s);
            const ZtOpenGLSelect::SurfaceHit hit = picker.PickSurface(ray);
            // The point's parameter comes from its projection onto the direction. The point is
            // hidden only when a hit lies more than tol before it; at 0.01 model units per pixel,
            // tol is 0.07.
            const double t = (p - ray.Point()) % ray.Direction();
            const double tol = 0.05 + 2 * v->ModelUnitsPerPixel();
            if (hit.IsHit() && hit.hit.t < t - tol) vis = false;
        }
        *visible = vis;
    }
    return out;
}

ZtPoint ZtOpenGLRender::MapScreenCoordToSphere(const QPoint& point) const
{
    const ZtViewRegion* v = Active();
    return v ? v->MapToSphere(QPointF(point)) : ZtPoint(0, 0, 1);
}

bool ZtOpenGLRender::IsMouseOnModel(const QPoint& point) const
{
    ZtOpenGLSelect picker;
    picker.SetModel(m_model);
    return picker.PickSurface(GetCursorRay(point)).IsHit();
}

std::array<QRect, 4> ZtOpenGLRender::LeftDownRects(const ZtViewRegion& view) const
{
    std::array<QRect, 4> out;
    const QRect r = view.ClientRect();
    // Icons sit in a row at the bottom left, 8 px in and 4 px apart; a missing image keeps an
    // empty rect and takes no space, so four icons start at left+8, +44, +80 and +116.
    int x = r.left() + 8;
    for (size_t i = 0; i < 4; ++i) {
        if (m_leftDown[i].isNull()) continue;
        out[i] = QRect(x, r.bottom() - 8 - kIconSize, kIconSize, kIconSize);
        x += kIconSize + 4;
    }
    return out;
}

void ZtOpenGLRender::ProcessFeedback(const QPoint& point)
{
    ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    const ZtViewRegion* v = Active();
    int feedback = FEEDBACK_NONE;
    ZtEntity* hovered = nullptr;
    if (v) {
        const auto rects = LeftDownRects(*v);
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].contains(point)) feedback = i == 0 || i == 3 ? FEEDBACK_ROTATE_ICON : int(i) + 1;
        if (feedback == FEEDBACK_NONE) {
            ZtOpenGLSelect picker;
            picker.SetModel(m_model);
            const auto hit = picker.PickSurface(v->CursorRay(QPointF(point)));
            if (hit.IsHit()) {
                feedback = hit.entity->IsSelected() ? FEEDBACK_SELECTED_ENTITY : FEEDBACK_ENTITY;
                const ZtSelectFilter& f = rs.GetSelectFilter();
                // An empty type filter accepts every entity.
                if (f.Types().empty() || f.Accepts(hit.entity->GetObjectType())) hovered = hit.entity;
            }
        }
    }
    rs.SetFeedbackType(feedback);
    // The hovered entity is drawn a little lighter.
    const int id = hovered ? hovered->GetID() : 0;
    // Highlights change only when the hovered id changes, and only when a model exists to look up
    // the old id.
    if (id != m_hoveredId && m_model) {
        if (ZtEntity* old = m_model->GetEntityByID(m_hoveredId)) old->SetHighLight(0);
        if (hovered) hovered->SetHighLight(1);
    }
    m_hoveredId = id;
}
