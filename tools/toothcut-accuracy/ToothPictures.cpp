/*
 * Writes one tooth's pictures as a single PNG of square panels side by side, each an orthographic
 * view of the jaw around the crown. Every panel is filled in two passes: the faces near the crown
 * are rasterised with a depth test, then the outline and the points are painted over with
 * QPainter. WriteToothPicture picks three to five panels (top, buccal, lingual, then curvature and
 * seeds when given) and keeps one depth buffer for the whole image. Panels never share pixels, so
 * each one's depths stay its own, and DrawView reads them back to hide outline segments behind the
 * surface.
 */
#include "ToothPictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

namespace toothcut {

namespace {

constexpr int kPanel = 520;             // pixels
// 520 / 22 is about 23.6 mm across, so the panel reaches about 11.8 mm from its centre each way.
constexpr double kPixelsPerMm = 22.0;   // the panel shows about 24 mm
// Without this slack, a line lying on the surface would often fail the depth test against its own
// faces.
constexpr double kLineDepthSlack = 0.4;  // mm: a line this far behind the surface still shows

// An orthographic view: screen x and y along two unit vectors, depth along
// the view direction (smaller is nearer).
struct View
{
    ZtPoint centre;
    ZtVector right, down, into;
    int x0 = 0;  // the panel's left edge in the image

    void Project(const ZtPoint& p, double& sx, double& sy, double& depth) const
    {
        const ZtVector d = p - centre;
        // For example, a point 1 mm along `right` from the centre, in the panel at x0 0, lands at
        // sx = 0 + 260 + 22 = 282.
        sx = x0 + kPanel / 2.0 + (d % right) * kPixelsPerMm;
        sy = kPanel / 2.0 + (d % down) * kPixelsPerMm;
        depth = d % into;
    }
};

QColor FaceColour(bool inTruth, bool inCut)
{
    if (inTruth && inCut) return {120, 200, 120};
    if (inTruth) return {230, 80, 80};
    if (inCut) return {80, 120, 240};
    return {175, 175, 175};
}

enum class Colouring
{
    Labels,
    Curvature,
    Seeds,
};

void DrawView(const ZtMesh& jaw, const ToothPicture& pic, const View& view, QImage& image,
              std::vector<double>& depthBuffer, Colouring colouring = Colouring::Labels)
{
    const int w = image.width();
    std::vector<char> truth(size_t(jaw.GetFaceCount()), 0), cut(size_t(jaw.GetFaceCount()), 0);
    for (int f : pic.truth) truth[size_t(f)] = 1;
    for (int f : pic.cut) cut[size_t(f)] = 1;
    // With no region given, every face counts as inside it, so none is darkened.
    std::vector<char> inRegion(size_t(jaw.GetFaceCount()), pic.region.empty() ? 1 : 0);
    for (int f : pic.region) inRegion[size_t(f)] = 1;
    std::vector<char> seed(size_t(jaw.GetFaceCount()), 0);
    for (int f : pic.sources) seed[size_t(f)] = 1;
    // Sinks are written after sources, so a face in both is coloured as a sink.
    for (int f : pic.sinks) seed[size_t(f)] = 2;
    // This is the panel's full width used as a radius, so the panel's corners, about 16.7 mm from
    // the centre, are covered too.
    const double reach = kPanel / kPixelsPerMm;
    for (int f = 0; f < jaw.GetFaceCount(); ++f) {
        const auto& t = jaw.GetFaceVtx(f);
        double x[3], y[3], z[3];
        bool near = false;
        for (int k = 0; k < 3; ++k) {
            view.Project(jaw.GetPos(t[size_t(k)]), x[k], y[k], z[k]);
            near = near || jaw.GetPos(t[size_t(k)]).DistanceToPoint(view.centre) < reach;
        }
        // A face is drawn only when at least one of its vertices lies within `reach` of the view's
        // centre.
        if (!near) continue;
        const ZtVector n = ((jaw.GetPos(t[1]) - jaw.GetPos(t[0])) * (jaw.GetPos(t[2]) - jaw.GetPos(t[0]))).Normalized();
        // The absolute value lights a face the same whichever way it is wound: face-on gives full
        // colour, edge-on 0.35 of it.
        const double shade = 0.35 + 0.65 * std::fabs(n % view.into);
        QColor base = FaceColour(truth[size_t(f)], cut[size_t(f)]);
        if (colouring == Colouring::Seeds)
            base = seed[size_t(f)] == 1 ? QColor(240, 220, 60) : seed[size_t(f)] == 2 ? QColor(170, 70, 200) : QColor(175, 175, 175);
        if (colouring == Colouring::Curvature && pic.curvature) {
            double c = 0;
            for (int v : t) c += (*pic.curvature)[size_t(v)] / 3;
            // The colour saturates at |c| = 0.1; for example, c = 0.05 gives k = 0.5, half way to
            // full blue or red.
            const double k = std::clamp(std::fabs(c) / 0.1, 0.0, 1.0);
            base = c < 0 ? QColor(int(200 - 170 * k), int(200 - 140 * k), 220) : QColor(220, int(200 - 160 * k), int(200 - 170 * k));
            // Labelled faces the cut missed are darkened a little, so they stand out on the
            // curvature.
            if (truth[size_t(f)] && !cut[size_t(f)]) base = base.darker(115);
        }
        if (!inRegion[size_t(f)]) base = base.darker(170);
        const QRgb rgb = qRgb(int(base.red() * shade), int(base.green() * shade), int(base.blue() * shade));
        const int minX = std::max(view.x0, int(std::floor(std::min({x[0], x[1], x[2]}))));
        const int maxX = std::min(view.x0 + kPanel - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int minY = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
        const int maxY = std::min(kPanel - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
        // This is twice the signed screen area; degenerate triangles are skipped so the weights
        // below never divide by zero.
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-12) continue;
        for (int py = minY; py <= maxY; ++py)
            for (int px = minX; px <= maxX; ++px) {
                const double cx = px + 0.5, cy = py + 0.5;
                // The weights are divided by the signed area, so they come out non-negative inside
                // the triangle whichever its winding.
                const double w0 = ((x[1] - cx) * (y[2] - cy) - (x[2] - cx) * (y[1] - cy)) / area;
                const double w1 = ((x[2] - cx) * (y[0] - cy) - (x[0] - cx) * (y[2] - cy)) / area;
                const double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const double d = w0 * z[0] + w1 * z[1] + w2 * z[2];
                double& zb = depthBuffer[size_t(py) * size_t(w) + size_t(px)];
                // The buffer starts at infinity, so the first face at a pixel always wins and
                // after that only a nearer one does.
                if (d >= zb) continue;
                zb = d;
                image.setPixel(px, py, rgb);
            }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(view.x0, 0, kPanel, kPanel);
    // Only a segment's endpoints are tested, each at its own pixel against the depth the faces
    // left there.
    auto visible = [&](double sx, double sy, double d) {
        const int px = int(sx), py = int(sy);
        if (px < view.x0 || px >= view.x0 + kPanel || py < 0 || py >= kPanel) return false;
        return d <= depthBuffer[size_t(py) * size_t(w) + size_t(px)] + kLineDepthSlack;
    };
    painter.setPen(QPen(QColor(255, 230, 0), 2.0));
    for (size_t i = 0; i < pic.border.size(); ++i) {
        double ax, ay, ad, bx, by, bd;
        view.Project(jaw.GetPos(pic.border[i]), ax, ay, ad);
        // The modulo closes the loop from the last vertex back to the first; an empty outline
        // draws nothing.
        view.Project(jaw.GetPos(pic.border[(i + 1) % pic.border.size()]), bx, by, bd);
        if (visible(ax, ay, ad) || visible(bx, by, bd)) painter.drawLine(QPointF(ax, ay), QPointF(bx, by));
    }
    auto dots = [&](const std::vector<ZtPoint>& points, const QColor& colour) {
        painter.setPen(QPen(Qt::black, 1.0));
        painter.setBrush(colour);
        // The dots are not depth-tested, so they show even behind the crown; only the clip
        // rectangle bounds them.
        for (const ZtPoint& p : points) {
            double sx, sy, d;
            view.Project(p, sx, sy, d);
            painter.drawEllipse(QPointF(sx, sy), 5, 5);
        }
    };
    dots(pic.clicks, QColor(255, 0, 255));
    dots(pic.marks, QColor(0, 255, 255));
    dots({pic.centre}, QColor(255, 255, 255));
}

}  // namespace

bool WriteToothPicture(const ZtMesh& jaw, const ToothPicture& pic, const std::filesystem::path& folder)
{
    // For example, with both curvature and seeds the image has 5 panels and is 2600 pixels wide.
    const int panels = 3 + (pic.curvature ? 1 : 0) + (pic.sources.empty() && pic.sinks.empty() ? 0 : 1);
    QImage image(panels * kPanel, kPanel, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 48));
    std::vector<double> depth(size_t(image.width()) * size_t(image.height()), std::numeric_limits<double>::infinity());
    // axis × side gives the third direction of the frame, used as screen right in the top and
    // buccal views.
    const ZtVector mesial = (pic.axis * pic.side).Normalized();
    // From the crown's top, looking rootward.
    DrawView(jaw, pic, View{pic.centre, mesial, -pic.side, pic.axis, 0}, image, depth);
    // From the buccal side, the crown's top up.
    DrawView(jaw, pic, View{pic.centre + pic.axis * 4.0, mesial, pic.axis, -pic.side, kPanel}, image, depth);
    // From the lingual (palatal) side, the crown's top up.
    DrawView(jaw, pic, View{pic.centre + pic.axis * 4.0, -mesial, pic.axis, pic.side, 2 * kPanel}, image, depth);
    int x = 3 * kPanel;
    if (pic.curvature) {
        DrawView(jaw, pic, View{pic.centre + pic.axis * 4.0, mesial, pic.axis, -pic.side, x}, image, depth,
                 Colouring::Curvature);
        x += kPanel;
    }
    if (!pic.sources.empty() || !pic.sinks.empty())
        DrawView(jaw, pic, View{pic.centre, mesial, -pic.side, pic.axis, x}, image, depth, Colouring::Seeds);
    // A failure to create the folder is not reported here; it shows up as save returning false.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // For example, fdi 36 gives tooth-36.png.
    const std::filesystem::path file = folder / ("tooth-" + std::to_string(pic.fdi) + ".png");
    return image.save(QString::fromStdString(file.string()));
}

}  // namespace toothcut
