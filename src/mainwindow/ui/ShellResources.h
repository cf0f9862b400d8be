#pragma once
// The main window's resources: the pictures of the title strip, the caption
// buttons, the program icon, the welcome screen and the about box (the bars'
// pictures are BarImages'), and the string-table texts of the tool pages.
// Registered once at start, before the main window is made.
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
// The welcome screen: its background, its two buttons and the icons of a
// recent case opened from its case model file and from its scans.
constexpr UINT IDB_WELCOME_BACKGROUND = 463;
constexpr UINT IDB_WELCOME_OPEN = 538;
constexpr UINT IDB_WELCOME_IMPORT = 537;
constexpr UINT IDB_RECENT_CASE_FILE = 462;
constexpr UINT IDB_RECENT_SCANS = 650;
// The about box: the logo and the close button.
constexpr UINT IDB_ABOUT_LOGO = 670;
constexpr UINT IDB_ABOUT_CLOSE = 572;

void RegisterShellResources();
// Qt's own texts (the file dialogs, the standard buttons, the edit menus) in
// the program's language: Qt's Chinese translation from its translations
// folder, installed into the application. False, with a log line, when the
// translation is not installed (the setup installs it).
bool InstallQtTranslations();
// A registered picture at its own size; a null pixmap when it is not registered.
QPixmap RegisteredPixmap(UINT imageId);
