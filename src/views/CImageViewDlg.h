#pragma once
// The photo viewer: a small window over the main window's bottom right that
// shows the case's photographs one at a time, with its button bar under the
// title strip (zoom, previous and next, turning, adding and removing a
// photo). The middle button pans, the wheel zooms, a left click puts a
// marker line on the photo (when annotation is on), a right click on a
// marker offers to delete it. The rules are ImageViewModel's; this window
// paints its state and hands it the mouse.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CBaseDlg.h"
#include "CMetroBar.h"
#include "ImageViewModel.h"
#include "PhotoViewerOwner.h"

class ZtPatientInfo;
class CButtonEx;

// Commands of WM_PHOTO_VIEW_COMMAND (wParam).
enum PhotoViewCommand : int
{
    PHOTO_PREVIOUS = 0,
    PHOTO_NEXT = 1,
    PHOTO_ROTATE_CCW = 2,
    PHOTO_ROTATE_CW = 3,
    PHOTO_ZOOM_IN = 4,
    PHOTO_ZOOM_OUT = 5,
    PHOTO_IMPORT = 6,
    PHOTO_DELETE = 7,
};

// The viewer's button bar: each click sends WM_PHOTO_VIEW_COMMAND to the viewer.
class CImageViewBar : public CMetroBar
{
public:
    static constexpr UINT IDD = 510;
    static constexpr UINT ID_ZOOM_IN = 1233;
    static constexpr UINT ID_ZOOM_OUT = 1234;
    static constexpr UINT ID_PREVIOUS = 1122;
    static constexpr UINT ID_NEXT = 1123;
    static constexpr UINT ID_ROTATE_CCW = 1126;
    static constexpr UINT ID_ROTATE_CW = 1125;
    static constexpr UINT ID_IMPORT = 1235;
    static constexpr UINT ID_DELETE = 1033;

    CImageViewBar(int buttonWidth, int buttonHeight, QWidget* parent = nullptr);
    void AddPhotoButtons();
    // 0: previous enabled; 1: next enabled; 2: every button enabled; 3: the
    // previous and next buttons shown (and the bar fitted to its buttons).
    void SetButtonState(int which, bool flag);
    bool IsButtonEnabled(UINT id) const;
    bool IsButtonShown(UINT id) const;
};

class CImageViewDlg : public CBaseDlg
{
public:
    static constexpr UINT IDD = 245;
    static constexpr UINT ID_CLOSE = 1376;
    static constexpr UINT IDR_ANNOTATION_MENU = 719;
    static constexpr UINT ID_DELETE_ANNOTATION = 32939;
    static constexpr int kCaptionHeight = 24;

    // What the viewer asks of its owner (PhotoViewerOwner.h).
    using Host = PhotoViewerOwner;

    // The filter of the import: every image format the program reads, but
    // icons and metafiles; empty when there is none.
    static std::string ImageFileFilter();

    explicit CImageViewDlg(QWidget* parent = nullptr);
    ~CImageViewDlg() override;

    void SetHost(Host host) { m_host = std::move(host); }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void EnableAnnotation(bool enable) { m_model.EnableAnnotation(enable); }
    bool IsAnnotationEnabled() const { return m_model.IsAnnotationEnabled(); }

    // Loads the photos of the mode and shows the viewer; nothing while it shows.
    void ShowPhotos();
    // Empties every slot and marker and hides the viewer (also the close button).
    void ClearPhotos();
    // Shows or hides the viewer and places it.
    void ShowViewer(bool show);
    // Places the viewer again (the main window's layout changed), shown or
    // hidden as it is.
    void Relocate() { ShowViewer(!isHidden()); }
    // Told when the user puts the viewer away with its close button.
    void SetClosedHandler(std::function<void()> closed) { m_closed = std::move(closed); }

    // WM_PHOTO_VIEW_COMMAND.
    LRESULT OnPhotoViewCommand(WPARAM command, LPARAM);
    void UpdateBarButtons();
    // The import of command 6: the viewer's import with a file dialog.
    int ImportImages();

    const ImageViewModel& Model() const { return m_model; }
    CImageViewBar* GetBar() const { return m_bar; }
    QRect TitleStrip() const { return QRect(0, 0, width(), kCaptionHeight); }

    BOOL OnInitDialog() override;
    void OnDestroy() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    struct Boxes : ImageViewNotifier
    {
        void ShowInfo(const std::string& text) override;
        void ShowError(const std::string& text) override;
    } m_boxes;
    ImageViewModel m_model{&m_boxes};
    Host m_host;
    std::function<void()> m_closed;
    int m_mode = 0;
    CImageViewBar* m_bar = nullptr;
    CButtonEx* m_close = nullptr;
    bool m_panning = false;
    QPoint m_lastPan;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

// Registers the viewer's images and menu (once).
void RegisterImageViewResources();
