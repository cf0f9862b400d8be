/*
 * Paints a button from a strip of four equal frames side by side (normal, hot, pressed, disabled),
 * or, without a strip, a rounded face coloured by state. A strip is either a registered image
 * already drawn as four frames, or is built from one picture by MakeStateStrip. LoadStrip keeps
 * strips in a process-wide map by image number and reuses an entry only while the registry still
 * gives the same source. paintEvent takes the frame index from CurrentFrame, draws any background
 * snapshot beneath it, then the text and the treated mark on top.
 */
#include "CButtonEx.h"

#include <map>

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include "ZtDialog.h"
#include "ZtResources.h"

namespace {
// Only red, green and blue are taken, so the colour is always opaque.
QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A picture from a file or resource path at the given size (0: its own size).
QImage ReadPicture(const QString& path, QSize size)
{
    // An SVG is rendered at the requested size, or at its own default size when none is given;
    // when neither size is usable, a null image results.
    if (QFileInfo(path).suffix().compare("svg", Qt::CaseInsensitive) == 0)
    {
        QSvgRenderer svg(path);
        if (!svg.isValid()) return {};
        if (size.isEmpty()) size = svg.defaultSize();
        if (size.isEmpty()) return {};
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        svg.render(&p);
        return img;
    }
    QImage img(path);
    if (img.isNull()) return {};
    // A raster picture is stretched without keeping its aspect ratio, so a 32x16 file asked for at
    // 24x24 fills 24x24.
    if (!size.isEmpty() && img.size() != size)
        img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The source is kept so that a changed registration can be detected; frame is the size of one of
// the four frames.
struct CachedStrip
{
    ZtImageSource source;
    QPixmap strip;
    QSize frame;
};

// Strips already drawn, by image number; an entry counts only while the image
// is registered with the same source.
std::map<UINT, CachedStrip>& StripCache()
{
    // Entries are replaced on reload but never removed.
    static std::map<UINT, CachedStrip> cache;
    return cache;
}

bool SameSource(const ZtImageSource& a, const ZtImageSource& b)
{
    return a.path == b.path && a.strip == b.strip && a.frameWidth == b.frameWidth && a.frameHeight == b.frameHeight;
}
}  // namespace

CButtonEx::CButtonEx(QWidget* parent, UINT id, const QString& text) : QAbstractButton(parent)
{
    if (id) ZtCtrl::SetId(this, int(id));
    setText(text);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // Clicks reach the parent dialog as BN_CLICKED notifications.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { ZtDialog::NotifyParent(this, BN_CLICKED); });
}

// The strip is four frames wide, in the order paintEvent indexes it: normal at x 0, hot at w,
// pressed at 2w, disabled at 3w; a 32x32 picture gives a 128x32 strip.
QPixmap CButtonEx::MakeStateStrip(const QImage& picture)
{
    const QSize f = picture.size();
    QPixmap strip(f.width() * 4, f.height());
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    // normal
    p.drawImage(0, 0, picture);
    // hot: a light face behind the picture
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(f.width() + 0.5, 0.5, f.width() - 1, f.height() - 1), 3, 3);
    p.drawImage(f.width(), 0, picture);
    // pressed (and checked): a darker face, the picture one pixel down and right, and a blue tint
    // over it, so that a picture with a face of its own shows the state too
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawRoundedRect(QRectF(2 * f.width() + 0.5, 0.5, f.width() - 1, f.height() - 1), 3, 3);
    p.drawImage(2 * f.width() + 1, 1, picture);
    p.setBrush(QColor(0, 90, 160, 55));
    p.drawRoundedRect(QRectF(2 * f.width() + 1.5, 1.5, f.width() - 3, f.height() - 3), 4, 4);
    // disabled: grey and faded
    QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
        {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]) * 2 / 5);
        }
    }
    p.drawImage(3 * f.width(), 0, grey);
    return strip;
}

QPixmap CButtonEx::LoadStrip(UINT imageId, QSize* frameSize)
{
    // An unregistered number gives a null pixmap and leaves frameSize unchanged.
    const std::optional<ZtImageSource> src = ZtImageRegistry::Find(imageId);
    if (!src) return {};
    auto& cache = StripCache();
    auto cached = cache.find(imageId);
    if (cached != cache.end() && SameSource(cached->second.source, *src))
    {
        if (frameSize) *frameSize = cached->second.frame;
        return cached->second.strip;
    }
    const QString path = QString::fromStdString(src->path);
    QSize frame(src->frameWidth, src->frameHeight);
    QPixmap strip;
    if (src->strip)
    {
        // With a frame size given, a ready strip is read at four frames' width; otherwise it is
        // read at its own size.
        const QSize whole = frame.isEmpty() ? QSize() : QSize(frame.width() * 4, frame.height());
        const QImage img = ReadPicture(path, whole);
        // The frame width is the width divided by four, rounded down: a 130-pixel strip gives
        // 32-pixel frames, and its last two columns are never shown.
        if (img.isNull() || img.width() < 4) return {};
        frame = QSize(img.width() / 4, img.height());
        strip = QPixmap::fromImage(img);
    }
    else
    {
        const QImage img = ReadPicture(path, frame);
        if (img.isNull()) return {};
        frame = img.size();
        strip = MakeStateStrip(img);
    }
    // Any stale entry for the number is replaced.
    cache[imageId] = CachedStrip{*src, strip, frame};
    if (frameSize) *frameSize = frame;
    return strip;
}

BOOL CButtonEx::LoadImage(UINT imageId, bool resize)
{
    QSize frame;
    QPixmap strip = LoadStrip(imageId, &frame);
    // On failure the number is still recorded and the strip cleared, so the button falls back to
    // its drawn face.
    m_imageId = imageId;
    m_strip = strip;
    m_frame = strip.isNull() ? QSize() : frame;
    if (resize && !m_frame.isEmpty()) this->resize(m_frame);
    updateGeometry();
    update();
    return strip.isNull() ? FALSE : TRUE;
}

void CButtonEx::SetPicture(const QImage& picture, QSize size)
{
    if (picture.isNull()) return;
    // The aspect ratio is kept: 64x32 asked at 24x24 becomes 24x12, and that becomes the frame
    // size.
    const QImage scaled = size.isEmpty() ? picture : picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Number 0 marks a picture set directly rather than from the registry.
    m_imageId = 0;
    m_strip = MakeStateStrip(scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    m_frame = scaled.size();
    updateGeometry();
    update();
}

int CButtonEx::CurrentFrame() const
{
    // Disabled outranks pressed or checked, which outranks hover.
    if (!isEnabled()) return FRAME_DISABLED;
    if (isDown() || (isCheckable() && isChecked())) return FRAME_PRESSED;
    if (underMouse()) return FRAME_HOT;
    return FRAME_NORMAL;
}

void CButtonEx::SetTransparentOnView(const QImage& snapshot)
{
    // The same pixels again (the scene did not change under the button):
    // nothing to paint, and no second picture of the window.
    if (snapshot == m_background) return;
    m_background = snapshot;
    update();
}

void CButtonEx::SetTreated(bool treated)
{
    m_treated = treated;
    update();
}

void CButtonEx::SetColorHot(COLORREF color)
{
    m_hot = FromColorRef(color);
    update();
}

void CButtonEx::SetColorPressed(COLORREF color)
{
    m_pressed = FromColorRef(color);
    update();
}

void CButtonEx::SetButtonStyle(int style)
{
    m_style = style;
    // Only the auto checkbox and auto radio styles toggle; radio buttons are also made mutually
    // exclusive among their siblings.
    setCheckable(style == BS_AUTOCHECKBOX || style == BS_AUTORADIOBUTTON);
    setAutoExclusive(style == BS_AUTORADIOBUTTON);
}

void CButtonEx::nextCheckState()
{
    // A radio-style button is checked by every click, never unchecked by one.
    if (m_style == BS_AUTORADIOBUTTON)
        setChecked(true);
    else
        QAbstractButton::nextCheckState();
}

QSize CButtonEx::sizeHint() const
{
    if (!m_frame.isEmpty()) return m_frame;
    // Without a picture the hint is the text plus padding, but at least 72x24: text 40x14 gives
    // 72x24, text 100x14 gives 120x24.
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    return QSize(std::max(72, text.width() + 20), std::max(24, text.height() + 8));
}

void CButtonEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int frame = CurrentFrame();
    if (!m_background.isNull())
        p.drawImage(rect(), m_background);
    if (!m_strip.isNull())
    {
        // The source rectangle picks the frame: the pressed frame of 32-pixel frames starts at x
        // 64.
        const QRect src(frame * m_frame.width(), 0, m_frame.width(), m_frame.height());
        // A picture larger than the button is drawn smaller to fit it.
        QSize size = m_frame;
        // A 64x64 frame on a 40x30 button is drawn at 30x30, centred.
        if (size.width() > width() || size.height() > height()) size = size.scaled(this->size(), Qt::KeepAspectRatio);
        QRect dst(QPoint(0, 0), size);
        dst.moveCenter(rect().center());
        if (size != m_frame) p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(dst, m_strip, src);
    }
    else
    {
        QColor face = palette().color(QPalette::Button);
        if (frame == FRAME_HOT) face = m_hot;
        if (frame == FRAME_PRESSED) face = m_pressed;
        p.setPen(QColor(173, 173, 173));
        p.setBrush(face);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    if (!text().isEmpty())
    {
        p.setPen(isEnabled() ? palette().color(QPalette::ButtonText)
                             : palette().color(QPalette::Disabled, QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    if (m_treated)
    {
        // The mark's side is a quarter of the shorter side, at least 6 pixels, placed one pixel
        // inside the top-right corner.
        const int s = std::max(6, std::min(width(), height()) / 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 160, 67));
        p.drawEllipse(QRect(width() - s - 1, 1, s, s));
    }
}
