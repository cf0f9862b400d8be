/*
 * Shows a case's photographs in a child window over the main window. Each click on a bar button
 * sends WM_PHOTO_VIEW_COMMAND to the viewer, whose handler calls the matching ImageViewModel step,
 * refreshes the bar's enabled states and repaints. The model holds the photos, the current photo,
 * the view rectangles and the annotation points; the viewer feeds it the client size, mouse and
 * wheel input and paints the rectangles, captions and markers it reports. The constructor
 * registers the icons and the annotation menu before anything loads them. OnInitDialog builds the
 * bar and the close button, ShowPhotos loads the mode's photos, and ClearPhotos empties the model
 * and hides the window.
 */
#include "CImageViewDlg.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include "CButtonEx.h"
#include "CMenuEx.h"
#include "ZtMessageBox.h"
#include "ZtPatientInfo.h"
#include "ZtResources.h"
#include "ZtWinMessages.h"

namespace {

// Image ids of the bar's and the close button's icons; RegisterImageViewResources maps each one to
// an SVG resource path and a size.
constexpr UINT IDB_PHOTO_ZOOM_IN = 556;
constexpr UINT IDB_PHOTO_ZOOM_OUT = 557;
constexpr UINT IDB_PHOTO_PREVIOUS = 509;
constexpr UINT IDB_PHOTO_NEXT = 505;
constexpr UINT IDB_PHOTO_ROTATE_CCW = 594;
constexpr UINT IDB_PHOTO_ROTATE_CW = 595;
constexpr UINT IDB_PHOTO_IMPORT = 596;
constexpr UINT IDB_PHOTO_DELETE = 597;
constexpr UINT IDB_PHOTO_CLOSE = 859;
// Width and height in pixels of each bar button, passed to the bar's constructor.
constexpr int kBarButton = 32;

// One bar button: its control id, its image id, its tooltip, and the PHOTO_* command its click
// sends to the viewer.
struct BarButton
{
    UINT id;
    UINT image;
    const char* tip;
    int command;
};
const BarButton kBarButtons[] = {
    {CImageViewBar::ID_ZOOM_IN, IDB_PHOTO_ZOOM_IN, "放大", PHOTO_ZOOM_IN},
    {CImageViewBar::ID_ZOOM_OUT, IDB_PHOTO_ZOOM_OUT, "缩小", PHOTO_ZOOM_OUT},
    {CImageViewBar::ID_PREVIOUS, IDB_PHOTO_PREVIOUS, "上一张", PHOTO_PREVIOUS},
    {CImageViewBar::ID_NEXT, IDB_PHOTO_NEXT, "下一张", PHOTO_NEXT},
    {CImageViewBar::ID_ROTATE_CCW, IDB_PHOTO_ROTATE_CCW, "逆时针旋转", PHOTO_ROTATE_CCW},
    {CImageViewBar::ID_ROTATE_CW, IDB_PHOTO_ROTATE_CW, "顺时针旋转", PHOTO_ROTATE_CW},
    {CImageViewBar::ID_IMPORT, IDB_PHOTO_IMPORT, "导入图片", PHOTO_IMPORT},
    {CImageViewBar::ID_DELETE, IDB_PHOTO_DELETE, "删除图片", PHOTO_DELETE},
};

}  // namespace

// Each image and the annotation menu is registered only when its id is not yet known, so every
// viewer constructor can call this without adding anything twice. The menu's only popup holds the
// single ID_DELETE_ANNOTATION item, and mousePressEvent opens submenu 0 of it.
void RegisterImageViewResources()
{
    struct Image
    {
        UINT id;
        const char* path;
        int w, h;
    };
    static const Image images[] = {
        {IDB_PHOTO_ZOOM_IN, ":/ztcontrols/icons/photo_zoom_in.svg", 32, 32},
        {IDB_PHOTO_ZOOM_OUT, ":/ztcontrols/icons/photo_zoom_out.svg", 32, 32},
        {IDB_PHOTO_PREVIOUS, ":/ztcontrols/icons/photo_previous.svg", 32, 32},
        {IDB_PHOTO_NEXT, ":/ztcontrols/icons/photo_next.svg", 32, 32},
        {IDB_PHOTO_ROTATE_CCW, ":/ztcontrols/icons/photo_rotate_ccw.svg", 32, 32},
        {IDB_PHOTO_ROTATE_CW, ":/ztcontrols/icons/photo_rotate_cw.svg", 32, 32},
        {IDB_PHOTO_IMPORT, ":/ztcontrols/icons/photo_import.svg", 32, 32},
        {IDB_PHOTO_DELETE, ":/ztcontrols/icons/photo_delete.svg", 32, 32},
        {IDB_PHOTO_CLOSE, ":/ztcontrols/icons/photo_close.svg", 22, 25},
    };
    for (const Image& i : images)
        if (!ZtImageRegistry::Find(i.id)) ZtImageRegistry::Register(i.id, {i.path, false, i.w, i.h});
    if (!ZtMenuResources::Find(CImageViewDlg::IDR_ANNOTATION_MENU))
        ZtMenuResources::Register(CImageViewDlg::IDR_ANNOTATION_MENU,
                                  {ZtMenuItem::Popup("删除", {ZtMenuItem::Command(CImageViewDlg::ID_DELETE_ANNOTATION, "删除")})});
}

// ---------------------------------------------------------------- the bar

CImageViewBar::CImageViewBar(int buttonWidth, int buttonHeight, QWidget* parent)
    : CMetroBar(buttonWidth, buttonHeight, parent)
{
}

// Adds the buttons in table order. The handler captures the command by value and looks up the
// parent at click time, so a bar whose parent is not a ZtMsgTarget sends nothing.
void CImageViewBar::AddPhotoButtons()
{
    for (const BarButton& b : kBarButtons)
    {
        AddButton(b.id, b.image, QString::fromUtf8(b.tip), 0);
        const int command = b.command;
        SetCommandHandler(b.id, [this, command] {
            if (QWidget* viewer = parentWidget())
                if (auto* target = dynamic_cast<ZtMsgTarget*>(viewer))
                    SendMessage(target, WM_PHOTO_VIEW_COMMAND, WPARAM(command), 0);
        });
    }
}

// which 0 and 1 enable or disable the previous and next buttons, and 2 does this to every button.
// With 3, flag true shows all buttons and flag false hides previous and next; either way the bar
// is then resized to the shown count times the button width. With eight 32-pixel buttons, hiding
// two gives 6 × 32 = 192 pixels. Any other value does nothing.
void CImageViewBar::SetButtonState(int which, bool flag)
{
    switch (which)
    {
    case 0:
        if (CButtonEx* b = GetBtn(FindBtnIndexByID(ID_PREVIOUS))) b->setEnabled(flag);
        break;
    case 1:
        if (CButtonEx* b = GetBtn(FindBtnIndexByID(ID_NEXT))) b->setEnabled(flag);
        break;
    case 2: EnableAllBtn(flag); break;
    case 3:
    {
        if (flag)
            ResetAllBtnsPos();
        else
        {
            HideBtn(FindBtnIndexByID(ID_PREVIOUS));
            HideBtn(FindBtnIndexByID(ID_NEXT));
            RePosAllBtns();
        }
        int shown = 0;
        for (int i = 0; i < GetBtnCount(); ++i) shown += IsBtnShow(i) ? 1 : 0;
        RePosition(x(), y(), shown * GetBtnWidth());
        break;
    }
    default: break;
    }
}

bool CImageViewBar::IsButtonEnabled(UINT id) const
{
    const CButtonEx* b = GetBtn(FindBtnIndexByID(id));
    return b && b->isEnabled();
}

// An id with no button, which gives a negative index, counts as not shown.
bool CImageViewBar::IsButtonShown(UINT id) const
{
    const int i = FindBtnIndexByID(id);
    return i >= 0 && IsBtnShow(i);
}

// ---------------------------------------------------------------- the viewer

void CImageViewDlg::Boxes::ShowInfo(const std::string& text) { ::ShowInfo(text); }
void CImageViewDlg::Boxes::ShowError(const std::string& text) { ::ShowError(text); }

CImageViewDlg::CImageViewDlg(QWidget* parent) : CBaseDlg(IDD, parent)
{
    SetChildDialog(true);
    RegisterImageViewResources();
    // Bar clicks reach OnPhotoViewCommand through this message. Close empties the model and hides
    // the window before the optional m_closed callback runs.
    SetMessageHandler(WM_PHOTO_VIEW_COMMAND, [this](WPARAM w, LPARAM l) { return OnPhotoViewCommand(w, l); });
    SetCommandHandler(ID_CLOSE, [this] {
        ClearPhotos();
        if (m_closed) m_closed();
    });
    SetCommandHandler(ID_DELETE_ANNOTATION, [this] {
        // Repaints only when the model reports that an annotation was removed.
        if (m_model.DeleteAnnotation()) update();
    });
    // With tracking on, moves reach mouseMoveEvent even when no button is held. The opaque
    // attribute stops Qt from erasing the background before paintEvent.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CImageViewDlg::~CImageViewDlg() = default;

// The window starts hidden, though ShowViewer still places it. The bar and the close button are
// built only once, so a repeated call reuses them, and the close button stays hidden until
// ShowPhotos.
BOOL CImageViewDlg::OnInitDialog()
{
    CBaseDlg::OnInitDialog();
    ShowViewer(false);
    if (!m_bar)
    {
        m_bar = new CImageViewBar(kBarButton, kBarButton, this);
        m_bar->Create(CImageViewBar::IDD, this);
        m_bar->AddPhotoButtons();
        m_bar->show();
        m_bar->RePosition(20, kCaptionHeight);
    }
    if (!m_close)
    {
        m_close = new CButtonEx(this, ID_CLOSE);
        m_close->LoadImage(IDB_PHOTO_CLOSE, true);
        m_close->SetToolTipText(QStringLiteral("关闭"));
    }
    m_close->setGeometry(width() - 22, 0, 22, 25);
    m_close->hide();
    UpdateBarButtons();
    return TRUE;
}

void CImageViewDlg::OnDestroy()
{
    ClearPhotos();
    if (m_bar)
    {
        m_bar->DestroyWindow();
        delete m_bar;
        m_bar = nullptr;
    }
}

// The model computes the geometry from the main window's client rectangle (the whole screen when
// there is no parent), the screen size (1280×1024 when no screen is found) and the tree panel's
// width; a width above zero tells it that the panel is present.
void CImageViewDlg::ShowViewer(bool show)
{
    setVisible(show);
    const QWidget* main = parentWidget();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize screenSize = s ? s->size() : QSize(1280, 1024);
    const int tree = m_host.treePanelWidth ? m_host.treePanelWidth() : 0;
    const QRect mainRect = main ? QRect(QPoint(0, 0), main->size()) : QRect(0, 0, screenSize.width(), screenSize.height());
    const QRect r = ImageViewModel::ViewerRect(mainRect, screenSize.width(), screenSize.height(), tree > 0, tree);
    setGeometry(r);
    if (show) raise();
    update();
}

// The model gets the new client size before FitImage, so the fit uses the resized area.
void CImageViewDlg::resizeEvent(QResizeEvent* e)
{
    CBaseDlg::resizeEvent(e);
    m_model.SetClientSize(width(), height());
    if (m_close) m_close->move(width() - 22, 0);
    m_model.FitImage();
}

// Does nothing while visible, so a repeated call does not reload the photos. The client size is
// set after ShowViewer has placed the window and before LoadMode. An empty patient and an empty
// folder stand in when the host supplies none.
void CImageViewDlg::ShowPhotos()
{
    if (isVisible()) return;
    ShowViewer(true);
    m_model.SetClientSize(width(), height());
    static const ZtPatientInfo empty;
    const ZtPatientInfo* patient = m_host.patient ? m_host.patient() : nullptr;
    m_model.LoadMode(m_mode, patient ? *patient : empty, m_host.caseFolder ? m_host.caseFolder() : std::string());
    // The close button is offered in every mode: the viewer is never left
    // on top of the view without a way to put it away.
    if (m_close)
    {
        m_close->show();
        m_close->raise();
    }
    // Previous and next are shown only for modes 0 to 2; any other mode hides them and shrinks the
    // bar.
    if (m_bar) m_bar->SetButtonState(3, m_mode >= 0 && m_mode <= 2);
    UpdateBarButtons();
    update();
}

void CImageViewDlg::ClearPhotos()
{
    m_model.Clear();
    hide();
}

// With no photo every button is disabled. Otherwise all buttons are enabled first and previous and
// next set afterwards, because state 2 would undo them if applied later.
void CImageViewDlg::UpdateBarButtons()
{
    if (!m_bar) return;
    const PhotoBarState s = m_model.BarState();
    if (!s.anyPhoto)
    {
        m_bar->SetButtonState(2, false);
        return;
    }
    m_bar->SetButtonState(2, true);
    m_bar->SetButtonState(0, s.previousEnabled);
    m_bar->SetButtonState(1, s.nextEnabled);
}

// Joins Qt's readable formats, except icon, cursor and metafile formats, into one filter entry;
// png and jpg give "All Image Files|*.png;*.jpg||". The result is empty when Qt reports no format.
std::string CImageViewDlg::ImageFileFilter()
{
    std::string patterns;
    for (const QByteArray& f : QImageReader::supportedImageFormats())
    {
        const std::string name = f.toLower().toStdString();
        if (name == "ico" || name == "cur" || name == "emf" || name == "wmf") continue;
        if (!patterns.empty()) patterns += ';';
        patterns += "*." + name;
    }
    if (patterns.empty()) return {};
    return "All Image Files|" + patterns + "||";
}

// Returns the model's result. The file chooser runs only when the model calls it, and a host
// without chooseFiles yields nullopt.
int CImageViewDlg::ImportImages()
{
    return m_model.ImportImages(ImageFileFilter(), [this]() -> std::optional<std::vector<std::string>> {
        if (!m_host.chooseFiles) return std::nullopt;
        return m_host.chooseFiles(ImageFileFilter());
    });
}

// An unknown command returns 0 without touching the bar or repainting.
LRESULT CImageViewDlg::OnPhotoViewCommand(WPARAM command, LPARAM)
{
    switch (int(command))
    {
    case PHOTO_PREVIOUS: m_model.ShowPrevious(); break;
    case PHOTO_NEXT: m_model.ShowNext(); break;
    case PHOTO_ROTATE_CCW: m_model.RotateCounterClockwise(); break;
    case PHOTO_ROTATE_CW: m_model.RotateClockwise(); break;
    case PHOTO_ZOOM_IN: m_model.ZoomIn(); break;
    case PHOTO_ZOOM_OUT: m_model.ZoomOut(); break;
    case PHOTO_IMPORT: ImportImages(); break;
    case PHOTO_DELETE: m_model.DeleteCurrentPhoto(); break;
    default: return 0;
    }
    UpdateBarButtons();
    update();
    return 0;
}

// ---------------------------------------------------------------- painting and the mouse

void CImageViewDlg::paintEvent(QPaintEvent*)
{
    // Paints in three bands: the title gradient, a dark strip from the caption down to kImageTop,
    // and the image area below it.
    QPainter p(this);
    QLinearGradient title(0, 0, 0, kCaptionHeight);
    title.setColorAt(0, QColor(64, 96, 128));
    title.setColorAt(1, QColor(34, 58, 84));
    p.fillRect(TitleStrip(), title);
    p.fillRect(QRect(0, kCaptionHeight, width(), ImageViewModel::kImageTop - kCaptionHeight), QColor(48, 52, 58));
    const QRect area(0, ImageViewModel::kImageTop, width(), height() - ImageViewModel::kImageTop);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(Qt::white);
    // Without a photo the area is plain grey; the caption and the note are drawn only when the
    // model has a note for the current slot.
    if (!m_model.HasCurrentPhoto())
    {
        p.fillRect(area, QColor(127, 127, 127));
        // A photograph the case lacks: which one, and the file it would be.
        const std::string note = m_model.SlotNote(m_model.Current());
        if (note.empty()) return;
        p.drawText(TitleStrip(), Qt::AlignCenter, QString::fromStdString(m_model.Caption(m_model.Current())));
        font.setPixelSize(14);
        p.setFont(font);
        p.drawText(area.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWrapAnywhere, QString::fromStdString(note));
        return;
    }
    p.drawText(TitleStrip(), Qt::AlignCenter, QString::fromStdString(m_model.Caption(m_model.Current())));
    p.fillRect(area, QColor(157, 157, 157));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The model's Source rectangle of the photo is drawn scaled into its Destination rectangle.
    p.drawImage(m_model.Destination(), m_model.Photo(m_model.Current()), m_model.Source());
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    const QRect& src = m_model.Source();
    const QRect& dst = m_model.Destination();
    // Only annotations of the current photo whose point lies inside the visible source are drawn:
    // a 6-pixel dot at the mapped client point and a vertical line through the full height of the
    // destination.
    for (const AnnotationPoint& a : m_model.Annotations())
    {
        if (a.photo != m_model.Current() || !src.contains(a.pos)) continue;
        const QPoint c = m_model.MarkerToClient(a.pos);
        p.drawEllipse(QRect(c.x() - 3, c.y() - 3, 6, 6));
        p.drawLine(c.x(), dst.top(), c.x(), dst.top() + dst.height());
    }
}

// A left press on the title strip starts moving the window and keeps the press point; elsewhere
// the model may place an annotation. A middle press starts panning in screen coordinates. A right
// press on an annotation opens the delete menu. Every other press goes to the base dialog.
void CImageViewDlg::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    switch (e->button())
    {
    case Qt::LeftButton:
        if (TitleStrip().contains(pos))
        {
            m_dragging = true;
            m_dragOffset = pos;
            return;
        }
        if (m_model.AddAnnotationAt(pos))
        {
            update();
            return;
        }
        break;
    case Qt::MiddleButton:
        m_lastPan = e->globalPosition().toPoint();
        m_panning = true;
        setCursor(Qt::PointingHandCursor);
        return;
    case Qt::RightButton:
        if (m_model.HitAnnotationAt(pos))
        {
            CMenuEx menu;
            if (menu.LoadMenu(IDR_ANNOTATION_MENU))
                if (CMenuEx* sub = menu.GetSubMenu(0))
                {
                    const QPoint g = e->globalPosition().toPoint();
                    sub->TrackPopupMenu(TPM_LEFTBUTTON, g.x(), g.y(), this);
                }
            return;
        }
        break;
    default: break;
    }
    CBaseDlg::mousePressEvent(e);
}

void CImageViewDlg::mouseMoveEvent(QMouseEvent* e)
{
    // The viewer does not take the keyboard focus: the wheel reaches the
    // window under the cursor anyway.
    if (m_dragging && (e->buttons() & Qt::LeftButton))
    {
        // Keeps the press point under the cursor. With a press at (50,10) and the cursor at
        // (60,15), the window moves by (10,5) in its parent.
        move(mapToParent(e->position().toPoint() - m_dragOffset));
        return;
    }
    if (!m_panning) return;
    const QPoint cursor = e->globalPosition().toPoint();
    // The pan offset is the last point minus the current one, so dragging 10 pixels right gives
    // Pan(-10, 0). m_lastPan advances even without a photo, so a photo that appears mid-drag does
    // not jump.
    if (cursor == m_lastPan) return;
    if (m_model.HasCurrentPhoto())
    {
        m_model.Pan(m_lastPan.x() - cursor.x(), m_lastPan.y() - cursor.y());
        update();
    }
    m_lastPan = cursor;
}

// The release ends the pan or the window drag of its button and is still passed to the base
// dialog.
void CImageViewDlg::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::MiddleButton)
    {
        m_panning = false;
        unsetCursor();
    }
    if (e->button() == Qt::LeftButton) m_dragging = false;
    CBaseDlg::mouseReleaseEvent(e);
}

void CImageViewDlg::wheelEvent(QWheelEvent* e)
{
    // The raw vertical angle delta goes to the model, and accepting the event keeps the wheel from
    // reaching the parent.
    m_model.Wheel(e->angleDelta().y());
    update();
    e->accept();
}
