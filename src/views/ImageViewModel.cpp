/*
 * Keeps the photo viewer's state with no window: up to three slotted photographs, the slot on
 * show, and the source and destination rectangles the viewer paints from. LoadMode, AddImageFile
 * and ImportImages fill slots; every change of the photo on show goes through FitImage, which sets
 * the zoom and both rectangles. ZoomIn, ZoomOut and Wheel step the zoom along a table and recentre
 * through ApplyZoom; Pan then slides the source rectangle. Markers are stored in image pixels per
 * slot and mapped to client pixels through the same two rectangles, so SetClientSize must come
 * before any fitting.
 */
#include "ImageViewModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QString>

#include "ZtPatientInfo.h"

// The zoom steps, ascending. FitImage's factor can fall between entries; the next step then goes
// to the nearest entry above or below it.
const std::array<double, 20> kPhotoZoomTable = {0.05, 0.1, 0.15, 0.2, 0.3, 0.5,  0.7,  1.0,  1.5,  2.0,
                                                3.0,  5.0, 7.0,  10.0, 15.0, 20.0, 30.0, 50.0, 70.0, 100.0};

// kMsgPhotoFilesFailed is a printf format with one %s, which ImportImages fills with the failed
// paths.
const char* const kMsgPhotoLimit = "图片导入最多支持3张";
const char* const kMsgPhotoAlreadyAdded = "选中图片已导入！";
const char* const kMsgPhotoImportFailed = "图片导入失败";
const char* const kMsgPhotoFilesFailed = "图片%s导入失败！";
const char* const kMsgPhotoMissing = "未找到照片文件：";
const char* const kMsgPhotoUnreadable = "照片文件无法读取：";

namespace {

// Captions LoadMode gives its slots; a slot filled by AddImageFile holds its file path as caption
// instead, and that path is what the duplicate check compares.
const char* const kCaptionFront = "正合像";
const char* const kCaptionLeft = "左侧合像";
const char* const kCaptionRight = "右侧合像";
const char* const kCaptionPanoramic = "全景照";
const char* const kCaptionCeph = "侧位片";
const char* const kCaptionPanoramicFile = "曲面断层片";

// QImage::fromData tells the format from the bytes; undecodable or empty data yields a null image,
// which FillSlot treats as no photo.
QImage Decode(const ZtPhoto& photo)
{
    if (photo.IsEmpty()) return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(photo.bytes.data()), int(photo.bytes.size()));
}

// A rectangle from its edges (right and bottom not included).
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

}  // namespace

// Without a notifier the message is dropped and the calling operation still returns its usual
// result.
void ImageViewModel::Info(const std::string& text)
{
    if (m_notifier) m_notifier->ShowInfo(text);
}

void ImageViewModel::Error(const std::string& text)
{
    if (m_notifier) m_notifier->ShowError(text);
}

// A client area shorter than kImageTop leaves an image area 0 high.
void ImageViewModel::SetClientSize(int width, int height)
{
    m_areaW = std::max(0, width);
    m_areaH = std::max(0, height - kImageTop);
}

// ---------------------------------------------------------------- slots

void ImageViewModel::FillSlot(int slot, const ZtPatientInfo& patient, int photo, const std::string& caseFolder)
{
    // Only a decoded image replaces the slot's photo. Either way the slot's note is reset: it is
    // cleared on success and replaced with the reason on failure.
    const ZtPhoto& p = patient.GetPhoto(photo);
    const QImage image = Decode(p);
    if (!image.isNull())
    {
        m_photos[size_t(slot)] = image;
        m_notes[size_t(slot)].clear();
        return;
    }
    // A missing photograph leaves the slot as it was; the viewer says which file it lacks.
    if (!p.IsEmpty())
        m_notes[size_t(slot)] = std::string(kMsgPhotoUnreadable) + p.path;
    else
    {
        const std::string name = ZtPatientInfo::PhotoFileName(photo);
        m_notes[size_t(slot)] = std::string(kMsgPhotoMissing) + (caseFolder.empty() ? name : caseFolder + "/" + name);
    }
}

// A slot holding a photo reports no note even when an older note is still stored.
std::string ImageViewModel::SlotNote(int slot) const
{
    if (slot < 0 || slot >= kSlots || !m_photos[size_t(slot)].isNull()) return {};
    return m_notes[size_t(slot)];
}

// LoadMode does not clear first; it sets m_count and m_current for the mode. The bite mode puts
// the front photograph in the middle slot and shows it, with left and right on either side. The
// other modes overwrite only the captions they use.
void ImageViewModel::LoadMode(int mode, const ZtPatientInfo& patient, const std::string& caseFolder)
{
    switch (mode)
    {
    case MODE_BITE:
        FillSlot(1, patient, ZT_PHOTO_FRONT, caseFolder);
        FillSlot(0, patient, ZT_PHOTO_LEFT, caseFolder);
        FillSlot(2, patient, ZT_PHOTO_RIGHT, caseFolder);
        m_captions = {kCaptionLeft, kCaptionFront, kCaptionRight};
        m_current = 1;
        m_count = 3;
        break;
    case MODE_PANORAMIC_CEPH:
        FillSlot(0, patient, ZT_PHOTO_PANORAMIC, caseFolder);
        FillSlot(1, patient, ZT_PHOTO_CEPHALOMETRIC, caseFolder);
        m_captions[0] = kCaptionPanoramic;
        m_captions[1] = kCaptionCeph;
        m_current = 0;
        m_count = 2;
        break;
    case MODE_CEPH:
        FillSlot(0, patient, ZT_PHOTO_CEPHALOMETRIC, caseFolder);
        m_captions[0] = kCaptionCeph;
        m_current = 0;
        m_count = 1;
        break;
    default:
    {
        // The panoramic file goes to the next free slot through AddImageFile. If it cannot be
        // added, the missing-file note goes on that next slot, provided one is left. Slot 0 is
        // shown afterwards either way.
        const std::string file = caseFolder.empty() ? std::string("Panoramic.jpg") : caseFolder + "/Panoramic.jpg";
        if (AddImageFile(file))
            m_captions[size_t(m_current)] = kCaptionPanoramicFile;
        else if (m_count < kSlots)
            m_notes[size_t(m_count)] = kMsgPhotoMissing + file;
        m_current = 0;
        break;
    }
    }
    FitImage();
}

void ImageViewModel::Clear()
{
    // Slot kinds are not reset, so markers added later follow the kinds left in m_kinds.
    for (int i = 0; i < kSlots; ++i)
    {
        m_photos[size_t(i)] = QImage();
        m_captions[size_t(i)].clear();
        m_notes[size_t(i)].clear();
    }
    m_points.clear();
    m_count = 0;
    m_current = 0;
}

// ---------------------------------------------------------------- showing a photo

void ImageViewModel::FitImage()
{
    // Fits the photo on show: the zoom is 1 when it fits, otherwise the largest factor fitting
    // both sides. For an area of 400×300 and a photo of 800×1200 (taller than wide), zoom =
    // 300/1200 = 0.25. That gives 200 px of width, which fits, so the destination is left 100, top
    // 56, 200×300.
    if (!HasCurrentPhoto()) return;
    const QImage& p = m_photos[size_t(m_current)];
    const double W = m_areaW, H = m_areaH, w = p.width(), h = p.height();
    double zoom = 1.0;
    if (W < w || H < h)
    {
        if (w < h)
        {
            zoom = H / h;
            if (w * zoom > W) zoom = W / w;
        }
        else
        {
            zoom = W / w;
            if (h * zoom > H) zoom = H / h;
        }
    }
    m_zoom = zoom;
    const int left = int((W - w * zoom) / 2);
    const int top = int((H - h * zoom) / 2 + kImageTop);
    m_dst = Edges(left, top, int(left + w * zoom), int(top + h * zoom));
    m_src = QRect(0, 0, p.width(), p.height());
}

// Pan is reset before stepping, so zooming always recentres. At 0.25 the next factor is 0.3; at
// 100 nothing changes and the result is false.
bool ImageViewModel::ZoomIn()
{
    m_panX = m_panY = 0;
    if (m_zoom >= kPhotoZoomTable.back()) return false;
    for (double f : kPhotoZoomTable)
        if (f > m_zoom)
        {
            m_zoom = f;
            break;
        }
    ApplyZoom();
    return true;
}

bool ImageViewModel::ZoomOut()
{
    m_panX = m_panY = 0;
    if (m_zoom <= kPhotoZoomTable.front()) return false;
    for (auto it = kPhotoZoomTable.rbegin(); it != kPhotoZoomTable.rend(); ++it)
        if (*it < m_zoom)
        {
            m_zoom = *it;
            break;
        }
    ApplyZoom();
    return true;
}

// Centres the zoomed photo. Along a side where it overflows, the whole image area is used and a
// centred part of the source is shown. For 800 px wide at zoom 1 in a 400 px area: r = 0.5, source
// 200..600, destination 0..400.
void ImageViewModel::ApplyZoom()
{
    if (!HasCurrentPhoto()) return;
    const QImage& p = m_photos[size_t(m_current)];
    const double W = m_areaW, H = m_areaH, w = p.width(), h = p.height();
    const double s = w * m_zoom, t = h * m_zoom;
    int dl, dr, dt, db, sl = 0, sr = p.width(), st = 0, sb = p.height();
    if (s <= W)
    {
        dl = int((W - s) / 2);
        dr = int(dl + s);
    }
    else
    {
        const double r = W / s;
        dl = 0;
        dr = int(W);
        sl = int(w * (1 - r) / 2);
        sr = int(sl + w * r);
    }
    if (t <= H)
    {
        dt = int((H - t) / 2 + kImageTop);
        db = int(dt + t);
    }
    else
    {
        const double r = H / t;
        dt = kImageTop;
        db = int(kImageTop + H);
        st = int(h * (1 - r) / 2);
        sb = int(st + h * r);
    }
    m_dst = Edges(dl, dt, dr, db);
    m_src = Edges(sl, st, sr, sb);
}

void ImageViewModel::Wheel(int delta)
{
    // Remainders carry over between calls. Deltas 60 and 60 make one step in. A delta of −200
    // gives n = −1 (division truncates toward zero), one step out, and keeps −80.
    m_wheelRest += delta;
    const int n = m_wheelRest / 120;
    m_wheelRest -= n * 120;
    for (int i = 0; i < n; ++i) ZoomIn();
    for (int i = 0; i < -n; ++i) ZoomOut();
}

// Changing the photo refits it, discarding the previous photo's zoom.
void ImageViewModel::ShowPrevious()
{
    if (m_current == 0) return;
    --m_current;
    FitImage();
}

void ImageViewModel::ShowNext()
{
    if (m_current + 1 >= m_count) return;
    ++m_current;
    FitImage();
}

void ImageViewModel::Pan(int dx, int dy)
{
    // The cursor move is converted to image pixels by dividing by the zoom, then clamped so the
    // source stays within the photo. At zoom 1 with 800 px shown in 400: limit = 200, and the
    // offset is added to the centred start of 200. Along a side that fits, the source span is kept
    // as it was.
    if (!HasCurrentPhoto() || m_zoom <= 0) return;
    const QImage& p = m_photos[size_t(m_current)];
    const double W = m_areaW, H = m_areaH, w = p.width(), h = p.height();
    const double s = w * m_zoom, t = h * m_zoom;
    int sl = m_src.left(), sr = m_src.left() + m_src.width(), st = m_src.top(), sb = m_src.top() + m_src.height();
    if (s > W)
    {
        const double r = W / s;
        sl = int(w * (1 - r) / 2);
        sr = int(sl + w * r);
        const int limit = int(w * (1 - W / s) / 2);
        m_panX = std::clamp(m_panX + int(dx / m_zoom), -limit, limit);
        sl += m_panX;
        sr += m_panX;
    }
    if (t > H)
    {
        const double r = H / t;
        st = int(h * (1 - r) / 2);
        sb = int(st + h * r);
        const int limit = int(h * (1 - H / t) / 2);
        m_panY = std::clamp(m_panY + int(dy / m_zoom), -limit, limit);
        st += m_panY;
        sb += m_panY;
    }
    m_src = Edges(sl, st, sr, sb);
}

// ---------------------------------------------------------------- turning

QImage ImageViewModel::Rotated(const QImage& image, bool clockwise)
{
    // Clockwise, the pixel at row i, column j goes to row j, column h−1−i; counter-clockwise it
    // goes to row w−1−j, column i. The top-left pixel of a 2×3 image thus ends top-right or
    // bottom-left of the 3×2 result.
    if (image.isNull()) return {};
    // Every format (palettes, 16 and 24 bits) is read as 32-bit pixels first.
    const QImage src = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = src.width(), h = src.height();
    QImage out(h, w, src.format());
    for (int i = 0; i < h; ++i)
    {
        const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(i));
        for (int j = 0; j < w; ++j)
        {
            if (clockwise)
                reinterpret_cast<QRgb*>(out.scanLine(j))[h - 1 - i] = row[j];
            else
                reinterpret_cast<QRgb*>(out.scanLine(w - 1 - j))[i] = row[j];
        }
    }
    return out;
}

bool ImageViewModel::Rotate(bool clockwise)
{
    // The turned photo replaces the slot's image in 32-bit form and is refitted.
    if (!HasCurrentPhoto()) return false;
    m_photos[size_t(m_current)] = Rotated(m_photos[size_t(m_current)], clockwise);
    FitImage();
    return true;
}

// ---------------------------------------------------------------- markers

QPoint ImageViewModel::MarkerToClient(QPoint image) const
{
    // Scales by the destination-to-source ratio. With 800 source pixels shown in 200, image x 400
    // lands 100 px right of the destination's left edge.
    if (m_src.width() <= 0 || m_src.height() <= 0) return m_dst.topLeft();
    const double fx = double(m_dst.width()) / m_src.width(), fy = double(m_dst.height()) / m_src.height();
    return QPoint(int((image.x() - m_src.left()) * fx) + m_dst.left(), int((image.y() - m_src.top()) * fy) + m_dst.top());
}

QPoint ImageViewModel::ClientToImage(QPoint client) const
{
    if (m_dst.width() <= 0 || m_dst.height() <= 0) return m_src.topLeft();
    const double fx = double(m_dst.width()) / m_src.width(), fy = double(m_dst.height()) / m_src.height();
    return QPoint(int((client.x() - m_dst.left()) / fx) + m_src.left(), int((client.y() - m_dst.top()) / fy) + m_src.top());
}

bool ImageViewModel::AddAnnotationAt(QPoint client)
{
    // Only presses inside the painted photo count. A press on a marker's exact place is rejected.
    // A slot of kind 2 takes at most two markers, kMarkerGap image pixels apart horizontally. Any
    // other slot takes one marker of kind 0.
    if (!HasCurrentPhoto() || !m_annotation || !m_dst.contains(client)) return false;
    const QPoint q = ClientToImage(client);
    int kind0 = 0, kind2 = 0, lastX2 = 0;
    for (const AnnotationPoint& a : m_points)
    {
        if (a.photo != m_current) continue;  // markers of another photo never block this one
        if (a.pos == q) return false;
        if (a.kind == 0) ++kind0;
        if (a.kind == 2)
        {
            ++kind2;
            lastX2 = a.pos.x();
        }
    }
    const int slotKind = m_kinds[size_t(m_current)];
    if (kind0 == 1) return false;
    if (slotKind == 2 && kind2 >= 2) return false;
    if (slotKind == 2 && kind2 == 1 && std::abs(q.x() - lastX2) < kMarkerGap) return false;
    m_points.push_back({m_current, slotKind == 2 ? 2 : 0, q});
    return true;
}

bool ImageViewModel::HitAnnotationAt(QPoint client)
{
    // The first marker of the photo on show within kMarkerHit pixels on both axes wins; its image
    // position, not its index, is kept.
    for (const AnnotationPoint& a : m_points)
    {
        if (a.photo != m_current) continue;
        const QPoint p = MarkerToClient(a.pos);
        if (std::abs(client.x() - p.x()) <= kMarkerHit && std::abs(client.y() - p.y()) <= kMarkerHit)
        {
            m_rightClickPoint = a.pos;
            return true;
        }
    }
    return false;
}

bool ImageViewModel::DeleteAnnotation()
{
    // True only when something was removed.
    const auto before = m_points.size();
    std::erase_if(m_points, [&](const AnnotationPoint& a) { return a.photo == m_current && a.pos == m_rightClickPoint; });
    return m_points.size() != before;
}

bool ImageViewModel::RemoveCurrentAnnotations()
{
    const auto before = m_points.size();
    std::erase_if(m_points, [&](const AnnotationPoint& a) { return a.photo == m_current; });
    return m_points.size() != before;
}

// ---------------------------------------------------------------- adding and removing photos

bool ImageViewModel::AddImageFile(const std::string& path)
{
    // A full viewer refuses with a notice. A path already in a caption is reported and shown, and
    // returns true without loading again. A load failure leaves m_count unchanged.
    if (m_count >= kSlots)
    {
        Info(kMsgPhotoLimit);
        return false;
    }
    for (int i = 0; i < kSlots; ++i)
        if (m_captions[size_t(i)] == path)
        {
            Info(kMsgPhotoAlreadyAdded);
            m_current = i;
            FitImage();
            return true;
        }
    const int slot = m_count;
    QImage image;
    if (!image.load(QString::fromStdString(path)) || image.isNull())
    {
        m_captions[size_t(slot)].clear();
        return false;
    }
    m_photos[size_t(slot)] = image;
    m_captions[size_t(slot)] = path;
    m_current = slot;
    ++m_count;
    FitImage();
    return true;
}

int ImageViewModel::ImportImages(const std::string& filter,
                                 const std::function<std::optional<std::vector<std::string>>()>& choose)
{
    // Once the slots fill mid-import, each remaining path fails in AddImageFile, shows the limit
    // notice, and is listed as failed. The joined list is cut to fit the 4096-byte buffer.
    if (m_count >= kSlots)
    {
        Info(kMsgPhotoLimit);
        return -2;
    }
    if (filter.empty())
    {
        Error(kMsgPhotoImportFailed);
        return -1;
    }
    const auto chosen = choose ? choose() : std::nullopt;
    if (!chosen || chosen->empty()) return 0;
    std::string failed;
    for (const std::string& path : *chosen)
        if (!AddImageFile(path)) failed += path + " ";
    if (failed.empty()) return 2;
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, kMsgPhotoFilesFailed, failed.c_str());
    Error(buffer);
    return 1;
}

bool ImageViewModel::DeleteCurrentPhoto()
{
    // Deleting from the middle shifts the later slots, their captions, notes, kinds and markers
    // down by one, so the next photo takes the place of the one removed. For count 3 with slot 0
    // removed, slot 1 shows next. Removing the last photo shows the one before it; removing the
    // only one leaves nothing to fit.
    if (!HasCurrentPhoto()) return false;
    const int c = m_current;
    m_photos[size_t(c)] = QImage();
    m_captions[size_t(c)].clear();
    m_kinds[size_t(c)] = 0;
    RemoveCurrentAnnotations();
    if (m_count > 1)
    {
        if (c == m_count - 1)
            --m_current;
        else
        {
            for (int i = c; i + 1 < kSlots; ++i)
            {
                m_photos[size_t(i)] = m_photos[size_t(i + 1)];
                m_captions[size_t(i)] = m_captions[size_t(i + 1)];
                m_notes[size_t(i)] = m_notes[size_t(i + 1)];
                m_kinds[size_t(i)] = m_kinds[size_t(i + 1)];
            }
            for (AnnotationPoint& a : m_points)
                if (a.photo > c) --a.photo;
            m_photos[kSlots - 1] = QImage();
            m_captions[kSlots - 1].clear();
            m_notes[kSlots - 1].clear();
        }
    }
    --m_count;
    FitImage();
    return true;
}

PhotoBarState ImageViewModel::BarState() const
{
    // For count 3 on slot 1, both arrows are enabled; on slot 0, only next.
    if (m_count < 1) return {};
    return {true, m_current != 0, m_current + 1 != m_count};
}

QRect ImageViewModel::ViewerRect(const QRect& mainWindow, int screenWidth, int screenHeight, bool treeVisible,
                                 int treeWidth)
{
    constexpr int kWidth = 500;
    // On a 1920×1080 screen the height is 540000/1920 = 281 plus 56, so 337. The extra 20 pixels
    // and the tree's width only move the left edge, and the bottom sits 10 pixels above the main
    // window's. A screen width of 0 leaves just the title and bar.
    const int height = screenWidth > 0 ? screenHeight * kWidth / screenWidth + kImageTop : kImageTop;
    const int w = kWidth + 20 + (treeVisible ? treeWidth : 0);
    const int right = mainWindow.x() + mainWindow.width();
    const int bottom = mainWindow.y() + mainWindow.height();
    return QRect(right - w, bottom - height - 10, kWidth, height);
}
