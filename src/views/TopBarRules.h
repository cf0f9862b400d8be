#pragma once
// The rules of the caption bar, the view bar and the view-direction panel,
// without a display: their buttons (control id, picture, tool tip, style),
// the command each click sends to the main window, and what the main window's
// calls change on the buttons. The bars (CTopCaptionBar, CTopViewBar,
// CViewCtrlDlg) hold the state in a ZtMetroBarLayout and show it.
#include <string>
#include <vector>

#include "ZtMetroBarLayout.h"
#include "ZtWinTypes.h"

// One button of a bar: it sends `message` with (wParam, lParam) to the main
// window when clicked; a check button's lParam follows its state (CommandOf).
struct BarButtonSpec
{
    UINT id;
    UINT image;
    const char* tip;
    int style;      // ZtMetroBarLayout::STYLE_PUSH or STYLE_AUTO_CHECK
    UINT message;   // WM_CAPTION_COMMAND, WM_VIEW_COMMAND or WM_COMMAND
    WPARAM wParam;
};

// A message for the main window.
struct BarCommand
{
    UINT message = 0;  // 0: the click sends nothing
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const BarCommand&) const = default;
};

// Adds the buttons in their order.
void AddBarButtons(ZtMetroBarLayout& layout, const std::vector<BarButtonSpec>& buttons);

// ---------------------------------------------------------------- caption bar

namespace captionbar {

constexpr UINT IDD = 491;
constexpr UINT ID_PATIENT_INFO = 1359;
constexpr UINT ID_OPEN = 1168;
constexpr UINT ID_OPEN_FILE = 1021;  // a case model file from a file dialog (the main window's command 1021)
constexpr UINT ID_IMPORT = 1169;     // STL scans from the import dialog
constexpr UINT ID_SAVE = 1171;
constexpr UINT ID_UPLOAD = 1044;
constexpr UINT ID_SETTINGS = 1172;
constexpr UINT ID_HELP = 1322;
constexpr UINT ID_ABOUT = 1323;
constexpr UINT ID_COLLAPSE = 1167;  // a command without a button: the collapse toggle

// Patient information, open, open a file, import, save, upload, settings,
// help, about: all push buttons.
const std::vector<BarButtonSpec>& Buttons();
// The message a click of the button sends; none for an unknown id.
BarCommand CommandOf(UINT id);

// The bar's own state: whether it is expanded, and how far it has slid open.
struct SlideState
{
    bool expanded = true;
    int slideOffset = 0;
    // Half a button width (integer half) more when expanding, less otherwise.
    void StepSlide(bool expand, int buttonWidth);
};

// Upload, save and patient information together.
void EnableCaseButtons(ZtMetroBarLayout& layout, bool enable);
// The commands that replace the case (open, open a file, import) while a tool is active.
void DisableOpenButton(ZtMetroBarLayout& layout, bool disable);
// Collapsed: upload and settings hidden, the others packed, the about button
// showing "展开"; expanded: every button back at its place, "隐藏".
void ToggleCollapse(ZtMetroBarLayout& layout, SlideState& state);

}  // namespace captionbar

// ---------------------------------------------------------------- view bar

namespace viewbar {

constexpr UINT IDD = 488;
constexpr UINT ID_ZOOM_OUT = 1145;
constexpr UINT ID_ZOOM_IN = 1148;
constexpr UINT ID_FIT = 1149;
constexpr UINT ID_ZOOM_AREA = 1150;  // a command without a button: zoom to a dragged area
constexpr UINT ID_DIRECTION_PANEL = 1151;
constexpr UINT ID_UPPER_JAW = 1152;
constexpr UINT ID_LOWER_JAW = 1153;
constexpr UINT ID_SPLIT_VIEW = 1154;
constexpr UINT ID_TOOTH_REFERENCE = 1349;

constexpr UINT IMAGE_SPLIT_VIEW = 391;
constexpr UINT IMAGE_SINGLE_VIEW = 561;

const std::vector<BarButtonSpec>& Buttons();
// The message a click sends, the check buttons' state read after their toggle.
BarCommand CommandOf(const ZtMetroBarLayout& layout, UINT id);

// After the main window carried a command out (flag: the jaw is hidden, four
// views are shown, the tooth references are hidden). Id 0 resets the bar.
void UpdateButtonState(ZtMetroBarLayout& layout, UINT id, bool flag);
// Disabling unchecks the button and shows what a click would do from there;
// enabling shows what a click does from the state the button is in.
void EnableButton(ZtMetroBarLayout& layout, bool enable, UINT id);
// The tooth-reference button in step with the display: checked while the
// references are shown, its tool tip naming what the next click does.
void SetToothReferenceShown(ZtMetroBarLayout& layout, bool shown);

}  // namespace viewbar

// ---------------------------------------------------------------- view-direction panel

namespace viewpanel {

constexpr UINT IDD = 265;
constexpr int kButtonSize = 39;

struct DirectionButton
{
    UINT id;
    int column;  // place in buttons from the client area's top left
    int row;
    UINT image;
    const char* tip;
    int direction;  // wParam of WM_VIEW_DIRECTION
};
// Top, bottom, left, right, front, back, orthogonal.
const std::vector<DirectionButton>& Buttons();
// WM_VIEW_DIRECTION with the button's direction; none for an unknown id.
BarCommand CommandOf(UINT id);

}  // namespace viewpanel
