#pragma once
// The settings dialog's rules without a window: its pages, the numeric fields
// of the parameter page with their steps, ranges and decimals, the scrolling
// of a page taller than the page area, and the check of the server path.
#include <optional>
#include <string>
#include <vector>

#include "ZtWinTypes.h"

namespace optiondlg {

constexpr UINT IDD = 570;
constexpr UINT ID_SAVE = 1;
constexpr UINT ID_CLOSE = 2;
constexpr UINT ID_RESET = 1296;
constexpr UINT ID_CLOSE_IMAGE = 1267;
constexpr UINT ID_SCROLL_BAR = 1310;
constexpr int kWidth = 540;
constexpr int kHeight = 360;
constexpr int kOptionTitleHeight = 32;
constexpr int kPageListWidth = 112;
constexpr int kPageAreaHeight = 288;  // from the title strip to the button strip
constexpr int kButtonStripHeight = 40;
constexpr int kScrollUnit = 20;      // pixels per scroll position
constexpr int kScrollBarWidth = 15;

// Controls of the general page that no table row of the settings names.
constexpr int ID_AUTO_SAVE_ENABLE = 1408;  // "启用自动保存": the setting EnableAutoSave

struct OptionPageDef
{
    UINT pageId;      // also the control id of the page's button and the key of the page map
    UINT templateId;
    UINT imageId;     // the page button's picture
    const char* title;
};
// The pages in the order they are added: general, view, parameters.
const std::vector<OptionPageDef>& OptionPages();

struct NumericField
{
    int control;
    const char* label;
    int setting;      // id in the settings table
    double step;
    double minimum;
    double maximum;
    int decimals;     // -1: the control's own number (following the step)
};
// The parameter page's numeric fields, top to bottom.
const std::vector<NumericField>& ParameterFields();
// The parameter page's two check boxes: (control, label, setting).
struct CheckField
{
    int control;
    const char* label;
    int setting;
};
const std::vector<CheckField>& ParameterChecks();

// The scroll range of a page of that height: the largest position, or
// nothing when the page fits and shows no scroll bar.
std::optional<int> ScrollMaximum(int pageHeight);

// Scroll bar requests (the Windows SB_* codes).
enum ScrollCode : int
{
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};
// The new position of a request, kept within 0..maximum; nothing for a
// request that changes nothing (page up and down, thumb tracking, the end).
std::optional<int> ScrollTo(int code, int position, int thumb, int maximum);
// Pixels the page moves for a change of position (up for a larger position).
inline int ScrollPixels(int from, int to) { return (to - from) * -kScrollUnit; }
// Line requests a wheel turn gives: positive for line-up, negative for
// line-down; half the range per notch of 120.
int WheelLines(int delta, int maximum);

// The message of an invalid server path, and whether a path is valid: a
// file or folder of that path exists.
extern const char* const kMsgServerPathInvalid;  // "服务器路径无效，请重新输入"
bool IsServerPathValid(const std::string& path);

}  // namespace optiondlg
