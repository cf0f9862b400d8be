#pragma once
// Resource numbers of the 3D view and their registration.
#include <QCursor>

#include "ZtWinTypes.h"

// Images of the view's two buttons.
constexpr UINT IDB_VIEW_CLOSE_CASE = 551;
constexpr UINT IDB_TREE_PANEL_HIDDEN = 565;  // shown while the tree panel is hidden
constexpr UINT IDB_TREE_PANEL_SHOWN = 566;   // shown while the tree panel is shown
// The buttons.
constexpr UINT IDC_VIEW_CLOSE_CASE = 1189;
constexpr UINT IDC_VIEW_TREE_TOGGLE = 1237;
// The frame-gizmo menu and its command.
constexpr UINT IDR_AUX_FRAME_MENU = 588;
constexpr UINT ID_LOOK_ALONG_FRAME_AXIS = 32900;
// The numeric input popup.
constexpr UINT IDD_DIMENSION_INPUT = 576;
constexpr UINT IDC_DIMENSION_EDIT = 1269;
constexpr UINT IDC_DIMENSION_LABEL = 1270;
// The window id of the view in the main window.
constexpr UINT IDC_GRAPHIC_VIEW = 103;

// Cursors of the view, and the one a page shows while the pointer is over its
// frame gizmo or drags it (510, a picture of its own: resources/cursors).
enum ViewCursorId : int
{
    CURSOR_FEEDBACK_ROTATE = 464,
    CURSOR_FEEDBACK_TRANSLATE = 483,
    CURSOR_FEEDBACK_ENTITY = 484,
    CURSOR_FEEDBACK_SELECTED = 485,
    CURSOR_FEEDBACK_SCALE = 486,
    CURSOR_PAGE_DRAG = 510,
    CURSOR_AUX_POINT = 530,
    CURSOR_HOLE_MARKER = 531,
    CURSOR_ZOOM_AREA = 562,
    CURSOR_ROTATE = 563,
    CURSOR_PAN = 564,
    CURSOR_AUX_POLYLINE = 587,
};

// Registers the view's images and its menu (once; later calls change nothing).
void RegisterViewResources();
// The cursor of a cursor id (the arrow for an unknown one).
QCursor ViewCursor(int id);
