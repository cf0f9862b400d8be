#pragma once
// Overlay objects: what pages and the main window draw over the 3D view
// (markers, lines, curves, tubes, circles, arrows, texts, planes, coloured
// faces, meshes, surfaces, pictures and the frame gizmo). Every one is a
// scene object of kind 4096 (ZT_OBJ_AUX) or of a kind based on it, with a
// colour, visibility, a hit test at a client point with a hit priority, and
// front drawing (over the scene). They are registered with the overlay
// renderer (ZtAuxRender) through the 3D view, which deletes them when they
// are removed; an object a page draws itself during its Draw
// (ZtAuxRender::DrawAuxObject) may also live in the page.
//
// Colours: ZtColor red, green and blue; the fourth component is the opacity
// in percent (1 to 100); 0 counts as opaque. Planes and surfaces are drawn
// half transparent so the case shows through them.
//
// Objects do not draw themselves with OpenGL: Draw hands primitives to a
// ZtAuxPainter (the renderer's, or a recording one in tests), and the hit
// tests work on the view regions' mapping alone, so both run without a display.
#include <array>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QString>

#include "ZtColor.h"
#include "ZtEntity.h"
#include "ZtObjectType.h"
#include "ZtPoint.h"

class ZtMesh;
class ZtViewRegion;

// How a primitive is drawn.
struct ZtAuxStyle
{
    ZtColor color;
    float lineWidth = 1.0f;   // pixels
    float pointSize = 7.0f;   // pixels
    int pointShape = 0;       // AuxPointStyle_e
    bool front = false;       // over everything (no depth test)
    bool drawHidden = false;  // the part hidden by the scene shows faintly
    bool highlighted = false;
    bool lit = false;         // triangles shaded (normals given)
    float opacity = 1.0f;
    // Opaque colour of the style as 0..1 floats, lightened when highlighted.
    void ColorF(float rgba[4]) const;
};

// A buffer the painter may keep between frames: drawn again without upload
// while the key and revision stay the same.
struct ZtAuxCacheKey
{
    const void* key = nullptr;
    std::uint64_t revision = 0;
};

class ZtAuxPainter
{
public:
    virtual ~ZtAuxPainter() = default;
    // Model space. Lines: consecutive pairs of points.
    virtual void DrawLines(const std::vector<ZtPoint>& ends, const ZtAuxStyle& style) = 0;
    virtual void DrawPoints(const std::vector<ZtPoint>& points, const ZtAuxStyle& style) = 0;
    // Triangles: consecutive triples of corners; normals and colours per
    // corner or empty (the style's colour, no shading).
    virtual void DrawTriangles(const std::vector<ZtPoint>& corners, const std::vector<ZtVector>& normals,
                               const std::vector<ZtColor>& colors, const ZtAuxStyle& style,
                               const ZtAuxCacheKey& cache = {}) = 0;
    // Whether triangles under the key and revision are kept (then
    // DrawTriangles may be given no corners and draws the kept ones).
    virtual bool IsCached(const ZtAuxCacheKey& cache) const = 0;
    // A whole mesh through its vertex buffer (uploaded once per change).
    virtual void DrawMesh(ZtMesh& mesh, const ZtAuxStyle& style) = 0;
    // Client coordinates of the 3D view.
    virtual void DrawScreenLines(const std::vector<QPointF>& ends, const ZtAuxStyle& style) = 0;
    virtual void DrawScreenText(const QString& text, const QPointF& baselineLeft, int pixelSize,
                                const ZtAuxStyle& style) = 0;
    // The picture stretched over four corners: top left, bottom left, bottom
    // right, top right of the picture.
    virtual void DrawScreenImage(const QImage& image, const std::array<QPointF, 4>& corners,
                                 const ZtAuxStyle& style) = 0;
    // The view region being drawn.
    virtual const ZtViewRegion* CurrentView() const = 0;
};

class ZtAuxObject : public ZtObject
{
public:
    ZtAuxObject() = default;
    ~ZtAuxObject() override;

    std::uint64_t GetObjectType() const override { return m_type; }
    // Makes the object report another overlay kind (one based on 4096, such
    // as 0x200000 for the hole markers of the hole-filling page); a kind not
    // based on 4096 is refused.
    bool SetObjectType(std::uint64_t type);

    void SetColor(const ZtColor& c) { m_color = c; Changed(); }
    const ZtColor& GetColor() const { return m_color; }
    // Of several objects under the cursor the one of the highest priority is
    // hit; 0 by default.
    void SetHitPriority(int p) { m_priority = p; }
    int GetHitPriority() const { return m_priority; }
    void SetHitable(bool h) { m_hitable = h; }
    bool IsHitable() const { return m_hitable; }
    // A selectable object is selected and deselected by clicking it in the
    // 3D view (ZtAuxRender::DoSelect) and is drawn in the selection colour
    // while selected; others keep their selected state as set.
    void SetSelectable(bool s) { m_selectable = s; Changed(); }
    bool IsSelectable() const { return m_selectable; }
    // Drawn over everything.
    void SetIsFront(bool f) { m_front = f; }
    bool IsFront() const { return m_front; }
    // The parts hidden behind the scene show faintly.
    void SetDrawHidden(bool h) { m_drawHidden = h; }
    bool IsDrawHidden() const { return m_drawHidden; }

    // Whether the object lies under a client point of the active view within
    // the hit precision. The base answers false. Hidden objects answer false.
    virtual bool HitTest(int x, int y);
    // Pixels between the point of the last successful hit test and the object.
    double GetHitDistance() const { return m_hitDistance; }

    virtual void Draw(ZtAuxPainter& painter) const = 0;

    // Changes with every change that alters the drawing (painter caches).
    std::uint64_t Revision() const { return m_revision; }

    // The view region hit tests use: the active one.
    static const ZtViewRegion* HitView();
    // The hit precision in pixels.
    static double HitPixels();
    // A client point of a view region given with negative coordinates
    // counted from its right and bottom edges.
    static QPointF ResolveScreenPoint(const QPointF& p, const ZtViewRegion& view);

protected:
    void Changed() { ++m_revision; }
    void SetHitDistance(double d) { m_hitDistance = d; }
    // The style of the object's colour and flags.
    ZtAuxStyle BaseStyle() const;
    // Hit test of a polyline given in model space (consecutive points joined).
    bool HitPolyline(const std::vector<ZtPoint>& pts, bool closed, int x, int y, double extraPixels = 0);

private:
    std::uint64_t m_type = ZT_OBJ_AUX;
    ZtColor m_color{255, 255, 255, 100};
    int m_priority = 0;
    bool m_hitable = true;
    bool m_selectable = false;
    bool m_front = false;
    bool m_drawHidden = false;
    double m_hitDistance = 0;
    std::uint64_t m_revision = 1;
};

// Distance from a client point to a screen segment.
double ZtScreenSegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b);
