#include "CasePhotos.h"

#include <cmath>
#include <fstream>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "ZtFileUtil.h"

namespace fs = std::filesystem;

namespace jawgen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A bite photograph: lips apart, gum and a row of crowns along an arch seen
// from the front (0), the left (-1) or the right (1).
QImage BitePhoto(int side)
{
    QImage img(800, 600, QImage::Format_RGB32);
    img.fill(QColor(92, 38, 40));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 120, 122));
    p.drawEllipse(QRectF(80, 140, 640, 330));  // gum
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int i = -6; i <= 6; ++i)
        {
            // Each crown sits at an angle around the arch, turned by the side; crowns whose cosine
            // falls below 0.1 face away and are not drawn. With side 1 and i = 6, a is about 1.70,
            // its cosine about -0.12, so that crown is skipped.
            const double a = (i / 7.0) * kPi / 2 + side * 0.35;
            if (std::cos(a) < 0.1) continue;
            const double x = 400 + 300 * std::sin(a);
            // Widths shrink with the cosine, as seen obliquely, and by 5% per step from the
            // centre.
            const double w = 70 * std::cos(a) * (i == 0 ? 1.0 : 1.0 - std::abs(i) * 0.05);
            const double h = 90 - std::abs(i) * 6;
            // Upper crowns (jaw 0) end at y = 300 and rise from there; lower crowns start at 304,
            // leaving a 4-pixel bite gap.
            const double y = jaw == 0 ? 300 - h : 304;
            p.setBrush(QColor(246, 240, 226 - std::abs(i) * 4));
            p.drawRoundedRect(QRectF(x - w / 2, y, w, h), 10, 10);
        }
    return img;
}

// A panoramic X-ray: both arches unrolled, crowns and roots bright on dark.
QImage PanoramicPhoto()
{
    QImage img(1200, 600, QImage::Format_RGB32);
    img.fill(QColor(24, 24, 26));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 74));
    p.drawEllipse(QRectF(60, 120, 1080, 380));  // bone
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < 16; ++i)
        {
            const double x = 130 + i * 60;
            // The arc is 0 at the ends (i = 0 gives the cosine of -π/2) and near 30 in the middle,
            // so the arches curve away from the bite line at the centre.
            const double arc = 30 * std::cos((i - 7.5) / 7.5 * kPi / 2);
            const double crownY = jaw == 0 ? 250 - arc : 318 + arc;
            p.setBrush(QColor(226, 226, 220));
            p.drawRoundedRect(QRectF(x, jaw == 0 ? crownY - 60 : crownY, 46, 60), 12, 12);
            p.setBrush(QColor(168, 168, 162));
            // Roots sit beyond the crown on the side away from the bite: above upper crowns, below
            // lower ones.
            const double rootY = jaw == 0 ? crownY - 60 - 110 : crownY + 60;
            p.drawRoundedRect(QRectF(x + 10, rootY, 26, 110), 10, 10);
        }
    return img;
}

// A cephalometric X-ray: the skull's profile seen from the side.
QImage CephalometricPhoto()
{
    QImage img(800, 800, QImage::Format_RGB32);
    img.fill(QColor(20, 20, 22));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(210, 210, 204), 10));
    p.setBrush(QColor(60, 60, 64));
    QPainterPath skull;
    skull.moveTo(560, 640);
    skull.cubicTo(700, 560, 720, 300, 600, 160);
    skull.cubicTo(470, 40, 200, 60, 150, 260);
    skull.cubicTo(120, 400, 200, 480, 250, 520);
    skull.lineTo(300, 660);
    // The last curve returns to the start point, closing the skull outline.
    skull.cubicTo(360, 720, 480, 700, 560, 640);
    p.drawPath(skull);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 230, 224));
    // Six front teeth step right and upwards by 14 and 4 pixels.
    for (int i = 0; i < 6; ++i) p.drawRoundedRect(QRectF(250 + i * 14, 560 - i * 4, 12, 40), 4, 4);
    return img;
}

bool Write(const QImage& image, const fs::path& file, std::string* error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 88; encoding failure is reported under the target file's name before
    // anything is written.
    if (!image.save(&buffer, "JPG", 88))
    {
        if (error) *error = "cannot encode " + file.filename().string() + " as JPEG";
        return false;
    }
    return ztfile::WriteFileAtomically(file, std::string_view(bytes.constData(), size_t(bytes.size())), error);
}

}  // namespace

// The directory error is ignored here; a missing folder surfaces as a write failure. The && chain
// stops at the first failure, so later pictures are not written and `error` holds that file's
// reason.
bool WriteCasePhotos(const fs::path& folder, std::string* error)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    return Write(BitePhoto(0), folder / "Anterior.jpg", error) && Write(BitePhoto(-1), folder / "Left.jpg", error) &&
           Write(BitePhoto(1), folder / "Right.jpg", error) && Write(PanoramicPhoto(), folder / "Panoramic.jpg", error) &&
           Write(CephalometricPhoto(), folder / "Cephalometric.jpg", error);
}

}  // namespace jawgen
