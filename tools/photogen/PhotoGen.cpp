/*
 * Draws ten synthetic dental and facial pictures with QPainter onto 800 by 600 RGB images and
 * saves them as JPEG files. WritePhotos walks PhotoNames, skips files already present, and seeds a
 * fresh Jitter from the seed and the picture's index. Draw then picks one of four painters by file
 * name: intraoral front or side view, occlusal arch, face, or radiograph. Every painter draws in
 * fixed pixel coordinates and takes its small random offsets from the Jitter. Each image is saved
 * under a ".part" name and then renamed into place.
 */
#include "PhotoGen.h"

#include <cmath>
#include <functional>
#include <random>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace photogen {

namespace {

// All coordinates in the painters below are pixels on a canvas of this size.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr double kPi = 3.14159265358979323846;

const QColor kEnamel(246, 240, 226);
const QColor kEnamelEdge(196, 184, 160);
const QColor kGum(214, 112, 120);

// Returns a uniform value in [-spread, spread]; the pictures depend on the order of its calls, so
// adding or moving a j() call changes every later value for the same seed.
struct Jitter
{
    std::mt19937_64 rng;
    double operator()(double spread) { return std::uniform_real_distribution<double>(-spread, spread)(rng); }
};

// Draws a rounded rectangle centred on centre and turned clockwise by angleDegrees about it; the
// horizontal gradient is darker at both sides and lightest just left of the middle. save and
// restore keep the translate and rotate from reaching the caller's later drawing.
void Tooth(QPainter& p, QPointF centre, double w, double h, double angleDegrees, const QColor& fill = kEnamel)
{
    p.save();
    p.translate(centre);
    p.rotate(angleDegrees);
    QLinearGradient shade(QPointF(-w / 2, 0), QPointF(w / 2, 0));
    shade.setColorAt(0, fill.darker(112));
    shade.setColorAt(0.45, fill.lighter(104));
    shade.setColorAt(1, fill.darker(118));
    p.setBrush(shade);
    p.setPen(QPen(kEnamelEdge, 1.5));
    p.drawRoundedRect(QRectF(-w / 2, -h / 2, w, h), w * 0.35, w * 0.35);
    p.restore();
}

void MouthBackground(QPainter& p)
{
    // Centred on the canvas with a radius of 0.6 of its width (480 px), so the corners, about 500
    // px away, lie just past the last colour stop.
    QRadialGradient g(QPointF(kWidth / 2.0, kHeight / 2.0), kWidth * 0.6);
    g.setColorAt(0, QColor(120, 30, 40));
    g.setColorAt(0.55, QColor(170, 70, 80));
    g.setColorAt(1, QColor(90, 40, 45));
    p.fillRect(QRect(0, 0, kWidth, kHeight), g);
}

// Two rows of teeth seen from the front; shift turns the view to one side.
void IntraoralFront(QPainter& p, Jitter& j, double shift)
{
    MouthBackground(p);
    for (int row = 0; row < 2; ++row)
    {
        // The upper row is centred at y 250 and the lower at 350; the gum bands sit above and
        // below, at y 150 to 220 and 380 to 450.
        const double y = row == 0 ? 250 : 350;
        p.setBrush(kGum);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(60, row == 0 ? 150 : 380, 680, 70), 35, 35);
        // Thirteen teeth, with t running from -1 on the left through 0 in the middle to 1 on the
        // right.
        for (int i = -6; i <= 6; ++i)
        {
            const double t = i / 6.0;
            // The sine spreads the teeth like an arch: at t = ±1, sin(π/2.2) ≈ 0.99, which puts
            // the end teeth about 297 px from the centre; shift moves the whole row 120 px.
            const double x = kWidth / 2.0 + shift * 120 + 300 * std::sin(t * kPi / 2.2) + j(3);
            // The width is 62 in the middle and 42 at the ends; with shift 1 the right end grows
            // to 54 and the left shrinks to 30, which suggests a turned view. The call below keeps
            // it at least 20.
            const double width = 62 - 20 * std::abs(t) + (shift != 0 ? 12 * t * shift : 0);
            const double height = (row == 0 ? 110 : 95) - 30 * std::abs(t);
            // The upper crowns end at y + 50 = 300 and the lower crowns start at y - 50 = 300, so
            // the two rows meet on one line whatever their heights.
            Tooth(p, QPointF(x, y + (row == 0 ? -height / 2 + 50 : height / 2 - 50)), std::max(width, 20.0), height, j(2));
        }
    }
}

// One arch seen from its biting side.
void Occlusal(QPainter& p, Jitter& j, bool upper)
{
    MouthBackground(p);
    QPainterPath palate;
    palate.moveTo(150, upper ? 520 : 80);
    // A U-shaped Bézier from x 150 to 650, bulging up for the upper arch and down for the lower
    // one, stroked 70 px wide with round ends to form the gum.
    palate.cubicTo(150, upper ? 60 : 540, 650, upper ? 60 : 540, 650, upper ? 520 : 80);
    p.setPen(QPen(kGum, 70, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(palate);
    // Fourteen teeth spread over 4% to 96% of the path; molar is near 0 in the middle and 1 at the
    // ends, so size grows from about 30 at the front to 56 at the back.
    for (int i = 0; i < 14; ++i)
    {
        const double t = i / 13.0;
        const QPointF at = palate.pointAtPercent(0.04 + 0.92 * t);
        const double molar = std::abs(t - 0.5) * 2;
        const double size = 30 + 26 * molar;
        // angleAtPercent counts degrees counter-clockwise while QPainter::rotate turns clockwise,
        // hence the negation that lines each tooth up with the curve.
        Tooth(p, at + QPointF(j(2), j(2)), size, size * 0.9, palate.angleAtPercent(0.04 + 0.92 * t) * -1);
    }
}

// A profile draws a head outline with one eye and returns early; otherwise it draws a front face
// with two eyes, a nose line and either a smile or a closed mouth.
void Face(QPainter& p, Jitter& j, bool smile, bool profile)
{
    QLinearGradient bg(QPointF(0, 0), QPointF(0, kHeight));
    bg.setColorAt(0, QColor(200, 210, 222));
    bg.setColorAt(1, QColor(160, 172, 188));
    p.fillRect(QRect(0, 0, kWidth, kHeight), bg);
    const QColor skin(232, 190, 160);
    p.setPen(QPen(skin.darker(130), 2));
    p.setBrush(skin);
    if (profile)
    {
        QPainterPath head;
        head.moveTo(300, 560);
        head.cubicTo(300, 460, 250, 420, 260, 300);
        head.cubicTo(270, 120, 420, 60, 500, 100);
        head.cubicTo(520, 160, 510, 200, 540, 250);   // forehead to nose
        head.lineTo(575, 300);
        head.lineTo(530, 315);
        head.cubicTo(540, 340, 530, 360, 522, 370);  // lips
        head.cubicTo(535, 390, 520, 420, 500, 430);   // chin
        head.cubicTo(470, 450, 430, 460, 420, 560);
        head.closeSubpath();
        p.drawPath(head);
        p.setBrush(QColor(90, 60, 45));
        p.drawEllipse(QPointF(470 + j(3), 215), 9, 6);
        return;
    }
    p.drawEllipse(QPointF(kWidth / 2.0, 290), 170, 220);
    p.setBrush(QColor(90, 60, 45));
    for (int side : {-1, 1}) p.drawEllipse(QPointF(kWidth / 2.0 + side * 65 + j(2), 240), 16, 10);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(kWidth / 2.0, 260), QPointF(kWidth / 2.0 - 8, 330));
    if (smile)
    {
        // Two quadratic curves between the same corners, one dipping to y 450 and one to 400,
        // enclose a crescent that is filled white as teeth.
        QPainterPath mouth;
        mouth.moveTo(330, 380);
        mouth.quadTo(400, 450, 470, 380);
        mouth.quadTo(400, 400, 330, 380);
        p.setBrush(QColor(250, 245, 235));
        p.setPen(QPen(QColor(170, 80, 80), 4));
        p.drawPath(mouth);
    }
    else
    {
        p.setPen(QPen(QColor(170, 80, 80), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(350, 395), QPointF(450, 395));
    }
}

void Radiograph(QPainter& p, Jitter& j, bool panoramic)
{
    p.fillRect(QRect(0, 0, kWidth, kHeight), QColor(18, 18, 20));
    const QColor bone(150, 150, 155);
    const QColor tooth(225, 225, 228);
    if (panoramic)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(bone.darker(160));
        p.drawRoundedRect(QRectF(60, 130, 680, 360), 160, 120);
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 14; ++i)
            {
                // Teeth 44 px apart, from x 110 to 682, each crown 34 px wide.
                const double x = 110 + i * 44 + j(2);
                // The curve is about 30 in the middle of the row and 0 at its ends; scaled by 0.3,
                // the middle upper crowns sit about 9 px higher and the lower ones 9 px lower.
                const double curve = 30 * std::cos((i - 6.5) / 6.5 * kPi / 2);
                const double crownY = row == 0 ? 300 - curve * 0.3 : 330 + curve * 0.3;
                const double root = row == 0 ? -90 : 90;
                p.setBrush(tooth.darker(120));
                // The root is drawn first, so the crown drawn after it hides the root's start;
                // std::min and std::abs give the rectangle a positive height both for the upper
                // root, which rises 90 px, and for the lower root, which falls 90 px.
                p.drawRoundedRect(QRectF(x + 8, std::min(crownY, crownY + root), 18, std::abs(root)), 8, 8);
                p.setBrush(tooth);
                p.drawRoundedRect(QRectF(x, crownY - 22, 34, 44), 10, 10);
            }
        return;
    }
    QPainterPath skull;
    skull.moveTo(520, 520);
    skull.cubicTo(620, 420, 680, 250, 560, 120);
    skull.cubicTo(440, 20, 220, 60, 180, 220);
    skull.cubicTo(160, 300, 200, 360, 230, 380);
    skull.cubicTo(260, 440, 300, 500, 360, 520);
    skull.closeSubpath();
    p.setPen(QPen(bone, 6));
    p.setBrush(bone.darker(220));
    p.drawPath(skull);
    p.setBrush(bone.darker(140));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(300 + j(4), 230), 45, 35);  // orbit
    for (int i = 0; i < 6; ++i)
    {
        p.setBrush(tooth);
        // Six teeth in a row, with every other one set 6 px lower.
        p.drawRoundedRect(QRectF(230 + i * 22, 392 + (i % 2) * 6, 18, 30), 6, 6);
    }
}

// Each listed name picks its painter; any other name, Cephalometric.jpg among them, gets the
// lateral skull radiograph.
void Draw(const std::string& name, QPainter& p, Jitter& j)
{
    if (name == "Anterior.jpg") IntraoralFront(p, j, 0);
    else if (name == "Left.jpg") IntraoralFront(p, j, -1);
    else if (name == "Right.jpg") IntraoralFront(p, j, 1);
    else if (name == "Upper.jpg") Occlusal(p, j, true);
    else if (name == "Lower.jpg") Occlusal(p, j, false);
    else if (name == "FrontalRepose.jpg") Face(p, j, false, false);
    else if (name == "FrontalSmile.jpg") Face(p, j, true, false);
    else if (name == "Profile.jpg") Face(p, j, false, true);
    else if (name == "Panoramic.jpg") Radiograph(p, j, true);
    else Radiograph(p, j, false);
}

}  // namespace

// Built once and returned by reference; a picture's index in this list goes into its seed, so
// reordering the list changes the pictures.
const std::vector<std::string>& PhotoNames()
{
    static const std::vector<std::string> names = {
        "Anterior.jpg", "Cephalometric.jpg", "FrontalRepose.jpg", "FrontalSmile.jpg", "Left.jpg",
        "Lower.jpg",    "Panoramic.jpg",     "Profile.jpg",       "Right.jpg",        "Upper.jpg"};
    return names;
}

bool WritePhotos(const std::filesystem::path& folder, std::uint64_t seed, std::string* error)
{
    std::error_code ec;
    // The error code is not checked here.
    std::filesystem::create_directories(folder, ec);
    for (std::size_t i = 0; i < PhotoNames().size(); ++i)
    {
        const std::string& name = PhotoNames()[i];
        const std::filesystem::path file = folder / name;
        // An existing file is kept and not redrawn; the index still advances, so the other
        // pictures keep their own seeds.
        if (std::filesystem::exists(file, ec)) continue;
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Seed 1 and index 2 give 1002; the seeds differ for every picture as long as there
            // are fewer than 1000 names.
            Jitter j{std::mt19937_64(seed * 1000 + i)};
            Draw(name, p, j);
        }
        // Written beside and renamed, so that a half-written file never stands under the name.
        const std::filesystem::path part = folder / (name + ".part");
        if (!image.save(QString::fromStdString(part.string()), "JPG", 88))
        {
            if (error) *error = "cannot write " + file.string();
            // Removes any partial file left by the failed save.
            std::filesystem::remove(part, ec);
            return false;
        }
        std::filesystem::rename(part, file, ec);
        if (ec)
        {
            if (error) *error = "cannot write " + file.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace photogen
