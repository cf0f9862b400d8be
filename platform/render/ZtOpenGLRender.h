#pragma once
// The renderer of the 3D view: draws the case model (OpenGL 3.3 core through
// a QOpenGLWidget, our own shaders) in the view regions of ZtViewManager, and
// maps between client points, world and model coordinates of the active
// view region.
//
// Life: SetModel, the background and corner pictures, then Create on the
// view's window, which makes the OpenGL surface as a child covering the window
// (it lets the mouse through to the window). Create fails, with a reason in
// GetLastError, when the display offers no OpenGL 3.3 core context (for
// example on the offscreen platform); the renderer is then not valid and
// draws nothing, while the mapping and picking functions keep working.
//
// A frame: the surface repaints (Invalidate, or the window asking for it) and
// calls the paint handler with its context current. The handler draws the
// regions one by one (BeginView, RenderScene, the overlay renderer, the
// page's drawing), then DrawZoomArea and Flush, and may take snapshots of
// the pixels drawn (CreateSnapshot). Everything runs on the user-interface
// thread.
//
// The mapping functions work on the active view region; depth is the world z
// (0 is the plane through the view's centre, larger is nearer the viewer).
// Drawing functions are virtual so that tests can put a recording renderer
// in place (ZtRenderStatus::SetRender).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include "ZtLine.h"
#include "ZtPoint.h"

class QWidget;
class ZtModel;
class ZtViewRegion;
class ZtGLCanvas;

class ZtOpenGLRender
{
public:
    ZtOpenGLRender();
    virtual ~ZtOpenGLRender();
    ZtOpenGLRender(const ZtOpenGLRender&) = delete;
    ZtOpenGLRender& operator=(const ZtOpenGLRender&) = delete;

    // --- set-up
    void SetModel(ZtModel* model);
    ZtModel* GetModel() const { return m_model; }
    // A picture behind the scene; a missing or unreadable file gives the
    // plain gradient.
    void SetBkGround(const QString& path);
    // The four pictures shown in the lower left corner (rotate, translate,
    // scale, rotate about a point); missing files are left out.
    void SetLeftDownBmp(const QString& rotate, const QString& translate, const QString& scale, const QString& pointRotate);
    // Makes the OpenGL surface on the window: colour and depth bits asked
    // for. False when it cannot (GetLastError says why).
    virtual bool Create(QWidget* window, int colorBits, int depthBits);
    virtual bool IsValid() const;
    const std::string& GetLastError() const { return m_error; }
    // The function that draws a frame (the 3D view's paint).
    void SetPaintHandler(std::function<void()> handler) { m_paint = std::move(handler); }
    // Asks for a repaint.
    virtual void Invalidate();
    // The OpenGL surface (null before Create or after a failure).
    QWidget* GetSurface() const;

    // --- a frame (inside the paint handler)
    virtual void ResizeViewport(int cx, int cy);
    // Draws into this view region from now on.
    virtual void BeginView(ZtViewRegion* view);
    // The background (with `clear`) and the case model of the current region.
    virtual void RenderScene(bool clear);
    // The rubber rectangle of the zoom to an area.
    virtual void DrawZoomArea();
    // Ends the frame: region borders, the test-version figures, glFlush.
    virtual void Flush();
    // The pixels drawn under a client rectangle (null when there are none).
    virtual QImage CreateSnapshot(const QRect& rect);

    // --- mapping (active view region)
    ZtLine GetCursorRay(const QPoint& point) const;
    // The model point under the cursor: on the nearest visible mesh, else at depth 0.
    ZtPoint MapScreenPointToModel(const QPoint& point) const;
    ZtPoint MapScreenPointToModel(const QPoint& point, double depth) const;
    ZtPoint MapModelPointToWorld(const ZtPoint& p) const;
    // The model point at a world position (world is fixed to the screen).
    ZtPoint MapScreenPoint(const ZtPoint& world) const;
    // Client point of a model point; `visible` becomes false when the point
    // lies outside the region or behind the scene.
    QPoint MapModelPointToScreen(const ZtPoint& p, bool* visible = nullptr) const;
    // The trackball point under the cursor (ZtViewRegion::MapToSphere).
    ZtPoint MapScreenCoordToSphere(const QPoint& point) const;
    // Whether a visible mesh of the model lies under the cursor.
    bool IsMouseOnModel(const QPoint& point) const;
    // Finds what lies under the cursor (ZtRenderStatus feedback type) and
    // marks the mesh entity under it as hovered.
    virtual void ProcessFeedback(const QPoint& point);

    // The corner pictures' rectangles in the current or active region (for
    // the feedback; those not loaded are empty).
    std::array<QRect, 4> LeftDownRects(const ZtViewRegion& view) const;

protected:
    ZtModel* m_model = nullptr;
    std::string m_error;
    std::function<void()> m_paint;

private:
    friend class ZtGLCanvas;
    QPointer<ZtGLCanvas> m_canvas;
    QImage m_background;
    std::array<QImage, 4> m_leftDown;
    int m_hoveredId = 0;  // entity id of the mesh under the cursor, 0 none
};
