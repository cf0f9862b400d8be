/*
 * Holds button tables for the caption bar, view bar and view-direction panel, each a
 * function-local static built on first use. CommandOf turns a clicked id into the message for the
 * main window. The other functions change the enabled, checked, tip and picture state of a
 * ZtMetroBarLayout passed in, keeping no state of their own except the caption bar's SlideState.
 * The view bar's tool tips name what the next click does, derived from a hidden/shown flag.
 */
#include "TopBarRules.h"

#include "BarImages.h"
#include "ZtWinMessages.h"

namespace {
constexpr int PUSH = ZtMetroBarLayout::STYLE_PUSH;
constexpr int CHECK = ZtMetroBarLayout::STYLE_AUTO_CHECK;
}  // namespace

void AddBarButtons(ZtMetroBarLayout& layout, const std::vector<BarButtonSpec>& buttons)
{
    // The vector's order becomes the layout's index order.
    for (const BarButtonSpec& b : buttons) layout.AddButton(b.id, b.image, b.tip, b.style);
}

// ---------------------------------------------------------------- caption bar

namespace captionbar {

const std::vector<BarButtonSpec>& Buttons()
{
    // Each entry except the open-file one sends WM_CAPTION_COMMAND; open file sends WM_COMMAND
    // with its own id as wParam.
    static const std::vector<BarButtonSpec> buttons = {
        {ID_PATIENT_INFO, IDB_CAPTION_PATIENT_INFO, "患者信息", PUSH, WM_CAPTION_COMMAND, CAPTION_PATIENT_INFO},
        {ID_OPEN, IDB_CAPTION_OPEN, "打开", PUSH, WM_CAPTION_COMMAND, CAPTION_OPEN_CASE},
        {ID_OPEN_FILE, IDB_CAPTION_OPEN_FILE, "打开本地文件", PUSH, WM_COMMAND, ID_OPEN_FILE},
        {ID_IMPORT, IDB_CAPTION_IMPORT, "导入模型", PUSH, WM_CAPTION_COMMAND, CAPTION_IMPORT_STL},
        {ID_SAVE, IDB_CAPTION_SAVE, "保存", PUSH, WM_CAPTION_COMMAND, CAPTION_SAVE},
        {ID_UPLOAD, IDB_CAPTION_UPLOAD, "上传", PUSH, WM_CAPTION_COMMAND, CAPTION_UPLOAD},
        {ID_SETTINGS, IDB_CAPTION_SETTINGS, "设置", PUSH, WM_CAPTION_COMMAND, CAPTION_SETTINGS},
        {ID_HELP, IDB_CAPTION_HELP, "帮助", PUSH, WM_CAPTION_COMMAND, CAPTION_HELP},
        {ID_ABOUT, IDB_CAPTION_ABOUT, "关于...", PUSH, WM_CAPTION_COMMAND, CAPTION_ABOUT},
    };
    return buttons;
}

BarCommand CommandOf(UINT id)
{
    // Linear search with lParam always 0; an unknown id returns a default BarCommand with message
    // 0, meaning nothing is sent.
    for (const BarButtonSpec& b : Buttons())
        if (b.id == id) return {b.message, b.wParam, 0};
    return {};
}

void SlideState::StepSlide(bool expand, int buttonWidth)
{
    // Integer half, so a 45-pixel button steps by 22; slideOffset is not clamped here.
    const int step = buttonWidth / 2;
    slideOffset += expand ? step : -step;
}

void EnableCaseButtons(ZtMetroBarLayout& layout, bool enable)
{
    for (UINT id : {ID_UPLOAD, ID_SAVE, ID_PATIENT_INFO}) layout.SetEnabled(id, enable);
}

void DisableOpenButton(ZtMetroBarLayout& layout, bool disable)
{
    // The flag is inverted: true disables the three case-replacing commands.
    for (UINT id : {ID_OPEN, ID_OPEN_FILE, ID_IMPORT}) layout.SetEnabled(id, !disable);
}

void ToggleCollapse(ZtMetroBarLayout& layout, SlideState& state)
{
    if (state.expanded)
    {
        state.expanded = false;
        // Hiding comes before PackShown so that the packing closes the gaps they leave; expanding
        // uses ResetAll instead.
        for (UINT id : {ID_UPLOAD, ID_SETTINGS}) layout.Hide(layout.FindIndexByID(id));
        layout.PackShown();
        // The about button doubles as the collapse toggle, so its picture and tip swap with the
        // state.
        layout.SetImage(ID_ABOUT, IDB_CAPTION_EXPAND);
        layout.SetTip(ID_ABOUT, "展开");
    }
    else
    {
        state.expanded = true;
        layout.ResetAll();
        layout.SetImage(ID_ABOUT, IDB_CAPTION_COLLAPSE);
        layout.SetTip(ID_ABOUT, "隐藏");
    }
}

}  // namespace captionbar

// ---------------------------------------------------------------- view bar

namespace viewbar {

namespace {
constexpr const char* kShowUpper = "显示上颌";
constexpr const char* kHideUpper = "隐藏上颌";
constexpr const char* kShowLower = "显示下颌";
constexpr const char* kHideLower = "隐藏下颌";
constexpr const char* kSplit = "四窗口分割";
constexpr const char* kUnsplit = "取消窗口分割";
constexpr const char* kShowReferences = "显示基准";
constexpr const char* kHideReferences = "隐藏基准";

// Whether the thing a check button toggles is hidden in that check state:
// a checked jaw button hides its jaw, a checked reference button shows the
// references.
bool HiddenWhen(UINT id, bool checked) { return id == ID_TOOTH_REFERENCE ? !checked : checked; }
}  // namespace

const std::vector<BarButtonSpec>& Buttons()
{
    static const std::vector<BarButtonSpec> buttons = {
        {ID_ZOOM_OUT, IDB_VIEW_ZOOM_OUT, "缩小模型", PUSH, WM_VIEW_COMMAND, VIEWCMD_ZOOM_OUT},
        {ID_ZOOM_IN, IDB_VIEW_ZOOM_IN, "放大模型", PUSH, WM_VIEW_COMMAND, VIEWCMD_ZOOM_IN},
        {ID_FIT, IDB_VIEW_FIT, "全局视图", PUSH, WM_VIEW_COMMAND, VIEWCMD_FIT},
        {ID_DIRECTION_PANEL, IDB_VIEW_DIRECTIONS, "视图控制", PUSH, WM_VIEW_COMMAND, VIEWCMD_DIRECTION_PANEL},
        {ID_UPPER_JAW, IDB_VIEW_UPPER_JAW, kHideUpper, CHECK, WM_VIEW_COMMAND, VIEWCMD_UPPER_JAW},
        {ID_LOWER_JAW, IDB_VIEW_LOWER_JAW, kHideLower, CHECK, WM_VIEW_COMMAND, VIEWCMD_LOWER_JAW},
        {ID_SPLIT_VIEW, IMAGE_SPLIT_VIEW, kSplit, PUSH, WM_VIEW_COMMAND, VIEWCMD_SPLIT_VIEW},
        {ID_TOOTH_REFERENCE, IDB_VIEW_TOOTH_REFERENCE, kShowReferences, CHECK, WM_VIEW_COMMAND,
         VIEWCMD_TOOTH_REFERENCE},
    };
    return buttons;
}

BarCommand CommandOf(const ZtMetroBarLayout& layout, UINT id)
{
    // Zoom area has no button, so it is answered before the table lookup.
    if (id == ID_ZOOM_AREA) return {WM_VIEW_COMMAND, VIEWCMD_ZOOM_AREA, 0};
    for (const BarButtonSpec& b : Buttons())
    {
        if (b.id != id) continue;
        // A check button has toggled already: unchecked now sends 1, checked 0.
        const LPARAM l = b.style == CHECK ? (layout.IsChecked(id) ? 0 : 1) : 0;
        // Push buttons always send lParam 0.
        return {b.message, b.wParam, l};
    }
    return {};
}

void UpdateButtonState(ZtMetroBarLayout& layout, UINT id, bool flag)
{
    switch (id)
    {
    case 0:
        // Id 0 restores the initial table state: all three check buttons unchecked, the jaw tips
        // offering to hide, the reference tip offering to show, and the split picture.
        for (UINT b : {ID_UPPER_JAW, ID_LOWER_JAW, ID_TOOTH_REFERENCE}) layout.SetChecked(b, false);
        layout.SetTip(ID_TOOTH_REFERENCE, kShowReferences);
        layout.SetTip(ID_UPPER_JAW, kHideUpper);
        layout.SetTip(ID_LOWER_JAW, kHideLower);
        layout.SetTip(ID_SPLIT_VIEW, kSplit);
        layout.SetImage(ID_SPLIT_VIEW, IMAGE_SPLIT_VIEW);
        break;
    case ID_DIRECTION_PANEL: layout.SetTip(id, "视图控制"); break;
    case ID_UPPER_JAW:
    case ID_LOWER_JAW:
    {
        const bool upper = id == ID_UPPER_JAW;
        // A shown jaw (flag false) unchecks the button; a hidden jaw keeps its check state. The
        // tip then offers the opposite action.
        if (!flag) layout.SetChecked(id, false);
        layout.SetTip(id, flag ? (upper ? kShowUpper : kShowLower) : (upper ? kHideUpper : kHideLower));
        break;
    }
    case ID_SPLIT_VIEW:
        layout.SetTip(id, flag ? kUnsplit : kSplit);
        layout.SetImage(id, flag ? IMAGE_SINGLE_VIEW : IMAGE_SPLIT_VIEW);
        break;
    // Hidden references (flag true) give the tip that offers to show them.
    case ID_TOOTH_REFERENCE: layout.SetTip(id, flag ? kShowReferences : kHideReferences); break;
    default: break;
    }
}

void EnableButton(ZtMetroBarLayout& layout, bool enable, UINT id)
{
    const int index = layout.FindIndexByID(id);
    // An id not in the layout is ignored.
    if (index < 0) return;
    const bool check = layout.At(index).style == CHECK;
    // Unchecking first means a disabled check button reads as unchecked: HiddenWhen then gives
    // false for a jaw, so the hide tip shows, and true for references, so the show tip shows.
    if (!enable) layout.SetChecked(id, false);
    // The tool tip names what the next click does from the state the button
    // is now in; a push button takes the state "not done".
    const bool flag = check ? HiddenWhen(id, layout.IsChecked(id)) : false;
    UpdateButtonState(layout, id, flag);
    // The enabled state is set after the tip and check state.
    layout.SetEnabled(id, enable);
}

void SetToothReferenceShown(ZtMetroBarLayout& layout, bool shown)
{
    layout.SetChecked(ID_TOOTH_REFERENCE, shown);
    // Shown references check the button and pass flag false, so the tip offers to hide them.
    UpdateButtonState(layout, ID_TOOTH_REFERENCE, !shown);
}

}  // namespace viewbar

// ---------------------------------------------------------------- view-direction panel

namespace viewpanel {

const std::vector<DirectionButton>& Buttons()
{
    // Column and row form a grid four wide (columns 0 to 3) and three tall (rows 0 to 2).
    static const std::vector<DirectionButton> buttons = {
        {1155, 1, 0, IDB_DIR_TOP, "顶视图", VIEWDIR_TOP},
        {1156, 1, 2, IDB_DIR_BOTTOM, "底视图", VIEWDIR_BOTTOM},
        {1158, 0, 1, IDB_DIR_LEFT, "左视图", VIEWDIR_LEFT},
        {1160, 2, 1, IDB_DIR_RIGHT, "右视图", VIEWDIR_RIGHT},
        {1162, 1, 1, IDB_DIR_FRONT, "前视图", VIEWDIR_FRONT},
        {1164, 3, 1, IDB_DIR_BACK, "后视图", VIEWDIR_BACK},
        {1166, 0, 2, IDB_DIR_ORTHOGONAL, "正交视图", VIEWDIR_ISOMETRIC},
    };
    return buttons;
}

BarCommand CommandOf(UINT id)
{
    for (const DirectionButton& b : Buttons())
        if (b.id == id) return {WM_VIEW_DIRECTION, WPARAM(b.direction), 0};
    return {};
}

}  // namespace viewpanel
