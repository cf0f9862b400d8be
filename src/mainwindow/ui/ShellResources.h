#pragma once
// The main window's resources: the pictures of the title strip, the caption
// buttons and the program icon, and the string-table texts of the tool
// pages. Registered once at start, before the main window is made.
#include <QPixmap>

#include "ZtWinTypes.h"

// Image ids.
constexpr UINT IDI_MAINFRAME = 128;
constexpr UINT IDB_TITLE_FILL = 273;
constexpr UINT IDB_TITLE_LEFT = 560;
constexpr UINT IDB_CAPTION_HOVER = 533;
constexpr UINT IDB_MINIMIZE = 534;
constexpr UINT IDB_MAXIMIZE = 535;
constexpr UINT IDB_CLOSE = 536;
constexpr UINT IDB_RESTORE = 567;

void RegisterShellResources();
// A registered picture at its own size; a null pixmap when it is not registered.
QPixmap RegisteredPixmap(UINT imageId);
