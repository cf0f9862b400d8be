#pragma once
// The overlay objects (see ZtAuxObject.h for what they share).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QRectF>

#include "ZtAuxObject.h"
#include "ZtBBox.h"
#include "ZtMesh.h"
#include "ZtPlane.h"

// Marker shapes of ZtAuxPoint.
enum AuxPointStyle_e : int
{
    AUX_POINT_SQUARE = 0,        // small square, 6 pixels
    AUX_POINT_BIG_SQUARE = 1,    // 9 pixels
    AUX_POINT_DISC = 2,          // 8 pixels
    AUX_POINT_CROSS = 3,         // 11 pixels
    AUX_POINT_RING = 4,          // 11 pixels
    AUX_POINT_BALL = 5,          // shaded ball, 11 pixels
};

// Looks of ZtAuxPolyline.
enum AuxPolylineStyle_e : int
{
    AUX_POLYLINE_PLAIN = 0,      // the line only
    AUX_POLYLINE_POINTS = 1,     // the line with every point marked
    AUX_POLYLINE_TYPED = 2,      // the line with the points of a type other than 0 marked by type
};

// Samples a curve: the point at a parameter from 0 (start) to 1 (end).
using ZtCurveEvaluator = std::function<ZtPoint(double)>;

namespace ztaux {
// The evaluator of a curve object with an Evaluate member (a B-spline
// curve): `ZtPoint Evaluate(double)` or `void/bool Evaluate(double, ZtPoint&)`.
// An empty evaluator for a null curve.
template <class Curve>
ZtCurveEvaluator EvaluatorOf(const Curve* curve)
{
    if (!curve) return {};
    return [curve](double t) -> ZtPoint {
        if constexpr (requires { ZtPoint(curve->Evaluate(t)); }) {
            return ZtPoint(curve->Evaluate(t));
        } else {
            ZtPoint p;
            curve->Evaluate(t, p);
            return p;
        }
    };
}
// Sample points of an evaluator, start and end included; none for an empty one.
std::vector<ZtPoint> Sample(const ZtCurveEvaluator& curve, int samples);
}  // namespace ztaux

class ZtAuxPoint : public ZtAuxObject
{
public:
    ZtAuxPoint() = default;
    explicit ZtAuxPoint(const ZtPoint& p) : m_pos(p) {}
    std::uint64_t GetObjectType() const override { return ZT_OBJ_AUX_POINT; }

    void SetPos(const ZtPoint& p) { m_pos = p; Changed(); }
    const ZtPoint& GetPos() const { return m_pos; }
    void SetStyle(int style) { m_style = style; Changed(); }
    int GetStyle() const { return m_style; }
    // The marker's size in pixels for its style.
    float PixelSize() const;

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    ZtPoint m_pos;
    int m_style = AUX_POINT_DISC;
};

class ZtAuxLine : public ZtAuxObject
{
public:
    ZtAuxLine() = default;
    ZtAuxLine(const ZtPoint& a, const ZtPoint& b) : m_a(a), m_b(b) {}
    void SetPoint(const ZtPoint& a, const ZtPoint& b) { m_a = a; m_b = b; Changed(); }
    const ZtPoint& GetStart() const { return m_a; }
    const ZtPoint& GetEnd() const { return m_b; }
    void SetWidth(float w) { m_width = w; Changed(); }
    float GetWidth() const { return m_width; }

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    ZtPoint m_a, m_b;
    float m_width = 1.0f;
};

// A line between two client points of the 3D view.
class ZtAuxLine2D : public ZtAuxObject
{
public:
    void SetPoint(const QPoint& a, const QPoint& b) { m_a = a; m_b = b; Changed(); }
    const QPoint& GetStart() const { return m_a; }
    const QPoint& GetEnd() const { return m_b; }

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    QPoint m_a, m_b;
};

class ZtAuxPolyline : public ZtAuxObject
{
public:
    ZtAuxPolyline() = default;
    explicit ZtAuxPolyline(std::vector<ZtPoint> pts, std::vector<int> types = {});
    std::uint64_t GetObjectType() const override { return ZT_OBJ_AUX_POLYLINE; }

    void SetPoints(std::vector<ZtPoint> pts) { m_pts = std::move(pts); Changed(); }
    void AddPoint(const ZtPoint& p) { m_pts.push_back(p); Changed(); }
    const std::vector<ZtPoint>& GetPoints() const { return m_pts; }
    // One type per point (cut-line point types: 0 path, 1 control, 2 shared
    // with the neighbour, 3 anchor); missing types count as 0.
    void SetPointTypes(std::vector<int> types) { m_types = std::move(types); Changed(); }
    const std::vector<int>& GetPointTypes() const { return m_types; }
    void SetType(int style) { m_style = style; Changed(); }
    int GetType() const { return m_style; }
    void SetClosed(bool c) { m_closed = c; Changed(); }
    bool IsClosed() const { return m_closed; }

    // Hit on the line or a point; the hit point index is then the point
    // nearest to the cursor within the hit precision, else the nearer end
    // of the segment hit.
    bool HitTest(int x, int y) override;
    // The point index of the last successful hit test; -1 after a miss.
    int GetHitPointIdx() const { return m_hitPoint; }
    void Draw(ZtAuxPainter& painter) const override;

private:
    std::vector<ZtPoint> m_pts;
    std::vector<int> m_types;
    int m_style = AUX_POLYLINE_PLAIN;
    bool m_closed = false;
    int m_hitPoint = -1;
};

// What the curve overlays share: the curve as sample points, set directly or
// by sampling a curve object now (no reference to it is kept). SetCurve and
// SetBSplineCurve are the same.
class ZtAuxSampledCurve : public ZtAuxObject
{
public:
    static constexpr int kSamples = 200;

    void SetPoints(std::vector<ZtPoint> pts) { m_pts = std::move(pts); Changed(); }
    const std::vector<ZtPoint>& GetPoints() const { return m_pts; }
    void SetCurve(const ZtCurveEvaluator& curve, int samples = kSamples) { SetPoints(ztaux::Sample(curve, samples)); }
    void SetBSplineCurve(const ZtCurveEvaluator& curve, int samples = kSamples) { SetCurve(curve, samples); }
    template <class Curve>
    void SetCurve(const Curve* curve, int samples = kSamples)
    {
        SetCurve(ztaux::EvaluatorOf(curve), samples);
    }
    template <class Curve>
    void SetBSplineCurve(const Curve* curve, int samples = kSamples)
    {
        SetCurve(ztaux::EvaluatorOf(curve), samples);
    }

protected:
    std::vector<ZtPoint> m_pts;
};

// A curve drawn as a line through its sample points.
class ZtAuxCurve : public ZtAuxSampledCurve
{
public:
    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;
};

// A shaded tube along a curve.
class ZtAuxPipeLine : public ZtAuxSampledCurve
{
public:
    static constexpr int kSides = 8;

    // 0: round tube; 1: flat band facing the viewer (drawn as a wide line).
    void SetStyle(int style) { m_style = style; Changed(); }
    int GetStyle() const { return m_style; }
    void SetRadius(double r) { m_radius = r; Changed(); }
    double GetRadius() const { return m_radius; }

    // The tube's triangles (corners and normals), for drawing and tests.
    void BuildTube(std::vector<ZtPoint>& corners, std::vector<ZtVector>& normals) const;

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    int m_style = 0;
    double m_radius = 0.12;
};

class ZtAuxCircle : public ZtAuxObject
{
public:
    static constexpr int kSegments = 64;

    void Set(const ZtPoint& centre, const ZtVector& normal, double radius);
    const ZtPoint& GetCenter() const { return m_centre; }
    const ZtVector& GetNormal() const { return m_normal; }
    double GetRadius() const { return m_radius; }
    // 0: outline; 1: outline over a faint disc.
    void SetType(int t) { m_type = t; Changed(); }
    int GetType() const { return m_type; }
    // The outline's points (kSegments, not repeated at the end).
    std::vector<ZtPoint> Outline() const;

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    ZtPoint m_centre;
    ZtVector m_normal{0, 0, 1};
    double m_radius = 1.0;
    int m_type = 0;
};

class ZtAuxArrow : public ZtAuxObject
{
public:
    void SetPoint(const ZtPoint& start, const ZtPoint& end) { m_a = start; m_b = end; Changed(); }
    const ZtPoint& GetStart() const { return m_a; }
    const ZtPoint& GetEnd() const { return m_b; }
    // Unit direction from start to end; zero for an arrow of no length.
    ZtVector Direction() const { return (m_b - m_a).Normalized(); }
    double Length() const { return m_a.DistanceToPoint(m_b); }
    void SetBoldStyle(bool bold) { m_bold = bold; Changed(); }
    bool IsBoldStyle() const { return m_bold; }

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    ZtPoint m_a, m_b;
    bool m_bold = false;
};

// Text kinds of ZtAuxText.
enum AuxTextType_e : int
{
    AUX_TEXT_SCREEN = 0,   // at a client point (negative: from the right or bottom edge)
    AUX_TEXT_CENTERED = 1, // centred on a model point
    AUX_TEXT_BESIDE = 2,   // beside a model point, a little right of and above it
};

class ZtAuxText : public ZtAuxObject
{
public:
    void SetText(const QString& t) { m_text = t; Changed(); }
    void SetText(const std::string& t) { SetText(QString::fromStdString(t)); }
    void SetText(const char* t) { SetText(QString::fromUtf8(t)); }
    const QString& GetText() const { return m_text; }
    // Pixel height of the letters.
    void SetSize(int pixels) { m_size = pixels; Changed(); }
    int GetSize() const { return m_size; }
    void SetTextType(int t) { m_textType = t; Changed(); }
    int GetTextType() const { return m_textType; }
    // Screen texts: the left end of the baseline in client pixels.
    void SetTextPos(const QPoint& p) { m_screen = p; Changed(); }
    // Texts at a model point.
    void SetTextPos(const ZtPoint& p) { m_model = p; Changed(); }
    const QPoint& GetScreenPos() const { return m_screen; }
    const ZtPoint& GetModelPos() const { return m_model; }
    // The baseline's left end in a view region's client coordinates, and the
    // text's box there (estimated from the letter size).
    QPointF BaselineIn(const ZtViewRegion& view) const;
    QRectF BoxIn(const ZtViewRegion& view) const;

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    QString m_text;
    int m_size = 16;
    int m_textType = AUX_TEXT_SCREEN;
    QPoint m_screen;
    ZtPoint m_model;
};

// A rectangle in a plane.
class ZtAuxPlane : public ZtAuxObject
{
public:
    // Through the plane, centred on the box centre's projection, as large as
    // the box's diagonal each way (so the box is covered).
    void Set(const ZtBBox& box, const ZtPlane& plane);
    // Directly: a corner and the two edge vectors.
    void Set(const ZtPoint& corner, const ZtVector& u, const ZtVector& v);
    void Get(ZtPoint& corner, ZtVector& u, ZtVector& v) const;
    ZtVector Normal() const;
    ZtPoint Center() const { return m_corner + m_u * 0.5 + m_v * 0.5; }

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    ZtPoint m_corner;
    ZtVector m_u{1, 0, 0}, m_v{0, 1, 0};
};

// Faces of a mesh drawn over it, coloured per vertex (a contact map, a region).
class ZtAuxFace : public ZtAuxObject
{
public:
    ZtAuxFace() = default;
    explicit ZtAuxFace(ZtMesh* mesh) : m_mesh(mesh) {}
    void SetMesh(ZtMesh* mesh) { m_mesh = mesh; Changed(); }
    ZtMesh* GetMesh() const { return m_mesh; }
    void SetFaces(std::vector<int> faces) { m_faces = std::move(faces); Changed(); }
    const std::vector<int>& GetFaces() const { return m_faces; }
    // Forgets the faces and the vertex colours.
    void ClearFaces();
    // The colour of a vertex; the last call for a vertex holds. Vertices
    // without one take the object's colour.
    void AddColorVtx(int vertex, const ZtColor& color) { m_colors[vertex] = color; Changed(); }
    ZtColor GetVertexColor(int vertex) const;

    void Draw(ZtAuxPainter& painter) const override;

private:
    ZtMesh* m_mesh = nullptr;
    std::vector<int> m_faces;
    std::map<int, ZtColor> m_colors;
};

// A mesh of its own drawn as an overlay.
class ZtAuxMesh : public ZtAuxObject
{
public:
    ZtAuxMesh();
    explicit ZtAuxMesh(const ZtMesh& copy);
    explicit ZtAuxMesh(std::unique_ptr<ZtMesh> mesh);
    ~ZtAuxMesh() override;
    ZtMesh& GetMesh() { return *m_mesh; }
    const ZtMesh& GetMesh() const { return *m_mesh; }

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    std::unique_ptr<ZtMesh> m_mesh;
};

// A surface given by its points over (u, v) in [0, 1] x [0, 1], drawn as a grid
// of triangles.
using ZtSurfaceEvaluator = std::function<ZtPoint(double, double)>;

class ZtAuxSurface : public ZtAuxObject
{
public:
    static constexpr int kSamples = 40;

    // Samples the surface now (no reference is kept).
    void SetSurface(const ZtSurfaceEvaluator& surface, int samplesU = kSamples, int samplesV = kSamples);
    template <class Surface>
    void SetSurface(const Surface* surface, int samplesU = kSamples, int samplesV = kSamples)
    {
        if (!surface) {
            SetSurface(ZtSurfaceEvaluator(), samplesU, samplesV);
            return;
        }
        SetSurface(ZtSurfaceEvaluator([surface](double u, double v) -> ZtPoint {
                       if constexpr (requires { ZtPoint(surface->Evaluate(u, v)); }) {
                           return ZtPoint(surface->Evaluate(u, v));
                       } else {
                           ZtPoint p;
                           surface->Evaluate(u, v, p);
                           return p;
                       }
                   }),
                   samplesU, samplesV);
    }
    // Grid of samples, row by row (v outer, u inner).
    const std::vector<ZtPoint>& GetGrid() const { return m_grid; }
    int SamplesU() const { return m_nu; }
    int SamplesV() const { return m_nv; }

    void Draw(ZtAuxPainter& painter) const override;

private:
    std::vector<ZtPoint> m_grid;
    int m_nu = 0, m_nv = 0;
};

// A picture on the screen, optionally in one view region only.
class ZtAuxTexture : public ZtAuxObject
{
public:
    explicit ZtAuxTexture(const ZtViewRegion* region = nullptr) : m_region(region) {}
    // 3: placed by four client points (SetScreenPt); the only kind there is.
    void SetType(int t) { m_type = t; }
    int GetType() const { return m_type; }
    void SetTexture(const QImage& image);
    bool HadValidImg() const { return !m_image.isNull(); }
    const QImage& GetImage() const { return m_image; }
    // Corners: top left, bottom left, bottom right, top right of the picture;
    // negative coordinates count from the region's right and bottom edges.
    void SetScreenPt(const std::vector<QPoint>& corners);
    const std::vector<QPoint>& GetScreenPt() const { return m_corners; }

    bool HitTest(int x, int y) override;
    void Draw(ZtAuxPainter& painter) const override;

private:
    const ZtViewRegion* m_region;
    int m_type = 3;
    QImage m_image;
    std::vector<QPoint> m_corners;
};
