#pragma once
// One view region of the 3D view: a rectangle of the window with its own view
// transform (ZtXForm: rotation, translation, uniform scale).
//
// Coordinates:
//   - model: millimetres of the case.
//   - world: the view's camera space. world = s * R * (model + t), with R the
//     rotation, t the translation (in model units) and s the scale of the
//     region's ZtXForm. So the translation moves the model before it is turned
//     and scaled: a translation of -c puts the model point c at the centre of
//     the region, and turning the view turns the model about that point.
//     The viewer looks along -z; x runs right and y up on the screen.
//   - screen: client pixels of the 3D view window, x to the right, y down.
// The projection is orthographic: the shorter side of the region spans world
// -1 to 1, so a model of diagonal d fits the region at scale 2 / d.
// A region's origin is its lower-left corner measured from the lower-left
// corner of the window (as OpenGL viewports are).
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <Eigen/Dense>

#include "ZtLine.h"
#include "ZtXForm.h"

class ZtViewRegion
{
public:
    ZtViewRegion() = default;
    ZtViewRegion(int x, int y, int width, int height, int totalHeight);

    // --- placement in the window
    void SetRect(int x, int y, int width, int height, int totalHeight);
    QPoint Origin() const { return QPoint(m_x, m_y); }
    int Width() const { return m_w; }
    int Height() const { return m_h; }
    int TotalHeight() const { return m_totalH; }
    // The region in client coordinates (y down).
    QRect ClientRect() const;
    bool ContainsScreenPoint(const QPoint& p) const;
    // The region's centre in client coordinates.
    QPointF ScreenCenter() const;

    // --- transform
    ZtXForm& GetXForm() { return m_xform; }
    const ZtXForm& GetXForm() const { return m_xform; }
    void SetXForm(const ZtXForm& x) { m_xform = x; }

    // Half of the visible world extent along x and y (the shorter side 1).
    double HalfWidth() const;
    double HalfHeight() const;

    // Model -> world (4 x 4, column vectors): s * R * T(t).
    Eigen::Matrix4d ModelToWorldMatrix() const;
    Eigen::Matrix4d WorldToModelMatrix() const;
    // Orthographic projection of world space with the given world z range
    // (zMin farthest, zMax nearest) onto OpenGL clip space.
    Eigen::Matrix4d ProjectionMatrix(double zMin, double zMax) const;

    ZtPoint ModelToWorld(const ZtPoint& p) const;
    ZtPoint WorldToModel(const ZtPoint& w) const;
    // A world direction in model space (unit length for a unit vector).
    ZtVector WorldDirToModel(const ZtVector& d) const;
    ZtVector ModelDirToWorld(const ZtVector& d) const;

    // World point at a client point and a world depth (z).
    ZtPoint ScreenToWorld(const QPointF& screen, double depth) const;
    // Client point of a world point (its z is dropped).
    QPointF WorldToScreen(const ZtPoint& w) const;
    ZtPoint ScreenToModel(const QPointF& screen, double depth) const { return WorldToModel(ScreenToWorld(screen, depth)); }
    QPointF ModelToScreen(const ZtPoint& p) const { return WorldToScreen(ModelToWorld(p)); }

    // The line through a client point along the viewing direction, in model
    // space: it passes the point at world depth 0 and runs away from the viewer.
    ZtLine CursorRay(const QPointF& screen) const;
    // Model units per client pixel at the present scale.
    double ModelUnitsPerPixel() const;

    // Trackball: the client point on a sphere of radius 1 over the region
    // (centre at the region's centre, the shorter side spans the diameter),
    // continued outside by a hyperbolic sheet; world orientation.
    ZtPoint MapToSphere(const QPointF& screen) const;

    // Model -> client point for many points at the present transform (the
    // matrices taken once).
    class Projector
    {
    public:
        explicit Projector(const ZtViewRegion& view);
        QPointF operator()(const ZtPoint& p) const;
        // World depth (larger is nearer the viewer).
        double Depth(const ZtPoint& p) const;

    private:
        Eigen::Matrix<double, 3, 4> m_m;
        double m_sx, m_sy, m_ox, m_oy;
    };
    Projector MakeProjector() const { return Projector(*this); }

private:
    int m_x = 0, m_y = 0, m_w = 1, m_h = 1, m_totalH = 1;
    ZtXForm m_xform;
};

// Conversions between the math library's matrices and Eigen.
Eigen::Matrix4d ToEigen(const ZtMatrix& m);
ZtMatrix FromEigen(const Eigen::Matrix4d& m);
Eigen::Matrix3d RotationToEigen(const ZtMatrix& r);
