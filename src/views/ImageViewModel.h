#pragma once
// The photo viewer's rules, without a window: up to three photographs in
// slots, the one on show fitted into the image area, zoomed along a table of
// factors, panned within the photo, turned by a quarter, marker lines
// (annotation points) on a photo, adding image files and removing the photo
// on show. CImageViewDlg paints this state and hands it the mouse.
//
// Coordinates: the viewer's client area; the image area is the client area
// below its top kImageTop pixels (title strip and button bar).
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

class ZtPatientInfo;

// What the viewer tells the user.
class ImageViewNotifier
{
public:
    virtual ~ImageViewNotifier() = default;
    virtual void ShowInfo(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

// One marker: the slot of its photo, its kind (0 on a slot of kind 1 or 0, 2
// on a slot of kind 2) and its place in image pixels of that photo.
struct AnnotationPoint
{
    int photo = 0;
    int kind = 0;
    QPoint pos;
    bool operator==(const AnnotationPoint&) const = default;
};

// The zoom factors, ascending.
extern const std::array<double, 20> kPhotoZoomTable;

// Texts of the viewer.
extern const char* const kMsgPhotoLimit;         // the import limit: "图片导入最多支持3张"
extern const char* const kMsgPhotoAlreadyAdded;  // "选中图片已导入！"
extern const char* const kMsgPhotoImportFailed;  // "图片导入失败"
extern const char* const kMsgPhotoFilesFailed;   // "图片%s导入失败！"
extern const char* const kMsgPhotoMissing;       // a photograph the case lacks: "未找到照片文件：" and its path
extern const char* const kMsgPhotoUnreadable;    // one that is no image: "照片文件无法读取：" and its path

// What the bar's buttons show.
struct PhotoBarState
{
    bool anyPhoto = false;
    bool previousEnabled = false;
    bool nextEnabled = false;
};

class ImageViewModel
{
public:
    static constexpr int kSlots = 3;
    static constexpr int kImageTop = 56;
    static constexpr int kMarkerGap = 10;  // image pixels between the two lines of a kind-2 photo
    static constexpr int kMarkerHit = 3;   // pixels around a marker's dot that a right click hits

    // Modes of ShowPhotos: 0 the three bite photographs, 1 panoramic and
    // cephalometric, 2 cephalometric; any other the panoramic file of the case folder.
    enum Mode
    {
        MODE_BITE = 0,
        MODE_PANORAMIC_CEPH = 1,
        MODE_CEPH = 2,
        MODE_PANORAMIC_FILE = 3,
    };

    explicit ImageViewModel(ImageViewNotifier* notifier = nullptr) : m_notifier(notifier) {}
    void SetNotifier(ImageViewNotifier* notifier) { m_notifier = notifier; }

    // --- the client area
    void SetClientSize(int width, int height);
    int ImageAreaWidth() const { return m_areaW; }
    int ImageAreaHeight() const { return m_areaH; }

    // --- slots
    int Current() const { return m_current; }
    int Count() const { return m_count; }
    const QImage& Photo(int slot) const { return m_photos[size_t(slot)]; }
    const std::string& Caption(int slot) const { return m_captions[size_t(slot)]; }
    int SlotKind(int slot) const { return m_kinds[size_t(slot)]; }
    // Why a slot of the last load shows no photograph: which file the case
    // lacks or could not be read; empty while the slot holds a photo.
    std::string SlotNote(int slot) const;
    bool HasCurrentPhoto() const { return !m_photos[size_t(m_current)].isNull(); }

    // Fills the slots of a mode from a patient record (and, for the file
    // mode, the case folder): photo count and photo on show as the mode has
    // them. A photograph missing in the record leaves its slot as it was and
    // notes the file the case folder lacks (SlotNote); nothing is asked of
    // the user.
    void LoadMode(int mode, const ZtPatientInfo& patient, const std::string& caseFolder);
    // Empties every slot, caption and marker; no photos.
    void Clear();

    // --- showing a photo
    void FitImage();
    bool ZoomIn();   // false when the zoom is at the top of the table
    bool ZoomOut();  // false when the zoom is at the bottom of the table
    void ApplyZoom();
    // The wheel: every 120 units of delta (summed, so a touchpad's small
    // deltas add up) zoom one step in (forward) or out.
    void Wheel(int delta);
    void ShowPrevious();
    void ShowNext();
    // A pan step by the cursor's move (screen pixels, last point minus cursor).
    void Pan(int dx, int dy);
    double Zoom() const { return m_zoom; }
    QPoint PanOffset() const { return {m_panX, m_panY}; }
    const QRect& Source() const { return m_src; }
    const QRect& Destination() const { return m_dst; }

    // --- turning: a quarter turn of the photo on show (any pixel format)
    bool RotateCounterClockwise() { return Rotate(false); }
    bool RotateClockwise() { return Rotate(true); }
    // A quarter turn of an image of any format into a 32-bit image.
    static QImage Rotated(const QImage& image, bool clockwise);

    // --- markers
    void EnableAnnotation(bool enable) { m_annotation = enable; }
    bool IsAnnotationEnabled() const { return m_annotation; }
    const std::vector<AnnotationPoint>& Annotations() const { return m_points; }
    // A left press in client coordinates: true when a marker was added.
    bool AddAnnotationAt(QPoint client);
    // A right press: true when it hit a marker of the photo on show (that
    // marker's place is kept for DeleteAnnotation).
    bool HitAnnotationAt(QPoint client);
    // Removes every marker of the photo on show at the place a right press hit.
    bool DeleteAnnotation();
    bool RemoveCurrentAnnotations();
    // Where a marker of the photo on show is drawn (client coordinates).
    QPoint MarkerToClient(QPoint image) const;
    QPoint ClientToImage(QPoint client) const;

    // --- adding and removing photos
    // Loads an image file into the next free slot and shows it; true when the
    // slot on show now holds the file.
    bool AddImageFile(const std::string& path);
    // Runs an import: 2 all chosen files added, 1 some failed, 0 cancelled,
    // -1 no image filter, -2 the viewer is full. `choose` gives the chosen
    // paths, or nothing when cancelled.
    int ImportImages(const std::string& filter,
                     const std::function<std::optional<std::vector<std::string>>()>& choose);
    // Removes the photo on show; false when the slot on show is empty.
    bool DeleteCurrentPhoto();

    PhotoBarState BarState() const;

    // Where the viewer window stands: 500 wide, as high as the screen's
    // aspect gives for that width plus the title and bar; at the main
    // window's bottom right, left of the model tree panel when it shows.
    static QRect ViewerRect(const QRect& mainWindow, int screenWidth, int screenHeight, bool treeVisible,
                            int treeWidth);

private:
    bool Rotate(bool clockwise);
    void Info(const std::string& text);
    void Error(const std::string& text);
    // A photograph of the record into a slot, or the note of why it is not there.
    void FillSlot(int slot, const ZtPatientInfo& patient, int photo, const std::string& caseFolder);

    ImageViewNotifier* m_notifier = nullptr;
    int m_areaW = 0;
    int m_areaH = 0;
    int m_current = 0;
    int m_count = 0;
    std::array<QImage, kSlots> m_photos;
    std::array<std::string, kSlots> m_captions;
    std::array<std::string, kSlots> m_notes;
    std::array<int, kSlots> m_kinds{2, 1, 2};
    QRect m_src;
    QRect m_dst;
    double m_zoom = 1.0;
    int m_panX = 0;
    int m_panY = 0;
    int m_wheelRest = 0;
    bool m_annotation = true;
    std::vector<AnnotationPoint> m_points;
    QPoint m_rightClickPoint;
};
