/*
 * Registers the 3D view's button images and its frame-gizmo popup menu with the shared Zt
 * registries, and maps the view's cursor ids to Qt cursors. RegisterViewResources checks each id
 * with Find before calling Register, so an entry that is already there is kept. ViewCursor returns
 * the arrow for an unlisted id, and only the page-drag id draws its cursor from an SVG.
 */
#include "ViewResources.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "ZtResources.h"

namespace {

// The gizmo cursor: a turn arrow round a move cross, its hot spot in the
// middle. The system's hand when the picture cannot be read.
QCursor PageDragCursor()
{
    constexpr int kSize = 32;
    QSvgRenderer svg(QStringLiteral(":/varnello/cursors/page_drag.svg"));
    if (!svg.isValid()) return QCursor(Qt::ClosedHandCursor);
    QPixmap picture(kSize, kSize);
    // A new QPixmap's contents are undefined, so it is cleared first; the parts of the 32 x 32
    // square the SVG leaves empty stay see-through.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    svg.render(&p);
    // The painter is ended before the pixmap is handed to QCursor, so the drawing is finished.
    p.end();
    // The hot spot (16, 16) is the centre of the 32 x 32 picture.
    return QCursor(picture, kSize / 2, kSize / 2);
}

}  // namespace

void RegisterViewResources()
{
    // Find comes before each Register, so an image or menu already under that id is left as it is.
    if (!ZtImageRegistry::Find(IDB_VIEW_CLOSE_CASE))
        ZtImageRegistry::Register(IDB_VIEW_CLOSE_CASE, {":/ztcontrols/icons/view_close.svg", false, 24, 24});
    if (!ZtImageRegistry::Find(IDB_TREE_PANEL_HIDDEN))
        ZtImageRegistry::Register(IDB_TREE_PANEL_HIDDEN, {":/ztcontrols/icons/tree_panel_show.svg", false, 14, 48});
    if (!ZtImageRegistry::Find(IDB_TREE_PANEL_SHOWN))
        ZtImageRegistry::Register(IDB_TREE_PANEL_SHOWN, {":/ztcontrols/icons/tree_panel_hide.svg", false, 14, 48});
    if (!ZtMenuResources::Find(IDR_AUX_FRAME_MENU))
        ZtMenuResources::Register(IDR_AUX_FRAME_MENU,
                                  {ZtMenuItem::Popup("AuxFrame", {ZtMenuItem::Command(ID_LOOK_ALONG_FRAME_AXIS, "正视")})});
}

QCursor ViewCursor(int id)
{
    switch (id) {
    case CURSOR_FEEDBACK_ROTATE: return QCursor(Qt::OpenHandCursor);
    case CURSOR_FEEDBACK_TRANSLATE: return QCursor(Qt::SizeAllCursor);
    case CURSOR_FEEDBACK_SCALE: return QCursor(Qt::SizeVerCursor);
    case CURSOR_FEEDBACK_ENTITY:
    case CURSOR_FEEDBACK_SELECTED:
    case CURSOR_HOLE_MARKER:
    case CURSOR_AUX_POLYLINE: return QCursor(Qt::PointingHandCursor);
    case CURSOR_AUX_POINT:
    case CURSOR_ZOOM_AREA: return QCursor(Qt::CrossCursor);
    // The SVG is read and drawn again on every call for this id.
    case CURSOR_PAGE_DRAG: return PageDragCursor();
    case CURSOR_ROTATE: return QCursor(Qt::ClosedHandCursor);
    case CURSOR_PAN: return QCursor(Qt::SizeAllCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}
