#pragma once
// The program's own window messages, numbered from WM_USER, with the values
// of their first parameter where a table gives them. Sent messages are direct
// calls on the user-interface thread; posted ones go through the event queue
// (ZtMessageRouter.h).
#include <vector>

#include "ZtWinTypes.h"

// Worker -> wait dialog (posted). wParam: success flag (0 or 1); lParam 0.
constexpr UINT WM_WAIT_FINISHED = WM_USER + 102;
// Main window -> itself (sent). wParam: 1 continues with the next page; lParam 0.
constexpr UINT WM_PAGE_FINISHED = WM_USER + 1102;
// Model tree -> main window (sent). wParam: object type; lParam: entity id.
constexpr UINT WM_DELETE_ENTITY = WM_USER + 1110;
// Virtual gum page -> main window (sent). wParam: non-zero shows; lParam: 0 upper jaw, other lower.
constexpr UINT WM_SHOW_JAW = WM_USER + 1112;
// Virtual gum page -> main window (sent). wParam: the gum; lParam: GUM_ITEM_* flags.
constexpr UINT WM_UPDATE_GUM_ITEM = WM_USER + 1114;
// Model tree -> main window (sent). wParam: object type (2048 bite frame, 512 jaw line); lParam: entity id.
constexpr UINT WM_EDIT_ENTITY = WM_USER + 1115;
// No sender -> main window. wParam: entity id or -1; lParam: type in bits 0-27, bit 30 select, bit 31 additive.
constexpr UINT WM_SELECT_ENTITY = WM_USER + 1116;
// No sender -> main window. wParam: 0 upper jaw, other lower; lParam 0.
constexpr UINT WM_SORT_TEETH = WM_USER + 1118;
// Model tree -> main window (sent). wParam: tooth entity id; lParam: FDI number.
constexpr UINT WM_SET_TOOTH_FDI = WM_USER + 1128;
// Top view bar -> main window (sent). wParam: ViewCommand; lParam: see ViewCommand.
constexpr UINT WM_VIEW_COMMAND = WM_USER + 1202;
// View-direction panel -> main window (sent). wParam: ViewDirection; lParam 0.
constexpr UINT WM_VIEW_DIRECTION = WM_USER + 1203;
// Left tool bar and tool box -> main window (sent). wParam: tool number; lParam 0.
constexpr UINT WM_OPEN_TOOL_PAGE = WM_USER + 1204;
// 3D view's tree button -> main window (sent). wParam 0; lParam 0.
constexpr UINT WM_TOGGLE_MODEL_TREE = WM_USER + 1206;
// Welcome screen -> main window (posted). wParam: recent-file index; lParam 0.
constexpr UINT WM_OPEN_RECENT_FILE = WM_USER + 1207;
// Welcome screen -> main window (posted). wParam 0; lParam 0.
constexpr UINT WM_OPEN_CASE = WM_USER + 1208;
// Welcome screen -> main window (posted). wParam 0; lParam 0.
constexpr UINT WM_IMPORT_STL = WM_USER + 1209;
// 3D view after a zoom to a dragged area -> main window (sent). wParam 0; lParam 0.
constexpr UINT WM_ZOOM_AREA_DONE = WM_USER + 1211;
// Caption bar -> main window (sent). wParam: CaptionCommand; lParam 0.
constexpr UINT WM_CAPTION_COMMAND = WM_USER + 1212;
// Model tree panel -> main window (sent). wParam: change of width; lParam: new width.
constexpr UINT WM_TREE_PANEL_RESIZED = WM_USER + 1214;
// Photo viewer's bar -> photo viewer (sent). wParam: command 0 to 7; lParam 0.
constexpr UINT WM_PHOTO_VIEW_COMMAND = WM_USER + 1217;
// Case-selection dialog -> main window (posted). wParam 0; lParam 0.
constexpr UINT WM_LOAD_CASE = WM_USER + 1220;
// Model tree control -> model tree panel (sent). wParam: entity id; lParam: object type.
constexpr UINT WM_RESTORE_ENTITY = WM_USER + 3101;
// No sender -> settings dialog. wParam: page id; lParam 0.
constexpr UINT WM_SHOW_OPTION_PAGE = WM_USER + 6789;
// Numeric edit -> its parent (sent). wParam 0; lParam: DIGITAL_EDIT_* kind of change.
constexpr UINT WM_DIGITAL_EDIT_CHANGED = WM_USER + 9999;

// lParam flags of WM_UPDATE_GUM_ITEM.
constexpr LPARAM GUM_ITEM_ADD = 0x01;
constexpr LPARAM GUM_ITEM_DELETE = 0x02;
constexpr LPARAM GUM_ITEM_TO_RECYCLE_BIN = 0x10;
constexpr LPARAM GUM_ITEM_FROM_RECYCLE_BIN = 0x20;

// lParam bits of WM_SELECT_ENTITY.
constexpr LPARAM SELECT_ENTITY_TYPE_MASK = 0x0FFFFFFF;
constexpr LPARAM SELECT_ENTITY_SELECT = LPARAM(1) << 30;
constexpr LPARAM SELECT_ENTITY_ADDITIVE = LPARAM(1) << 31;

// lParam of WM_DIGITAL_EDIT_CHANGED.
constexpr LPARAM DIGITAL_EDIT_ENTERED = 2;  // a value was entered (Enter or leaving the field)
constexpr LPARAM DIGITAL_EDIT_STEPPED = 3;  // the value was stepped with the arrow keys or the wheel

// wParam of WM_CAPTION_COMMAND.
enum CaptionCommand : int
{
    CAPTION_IMPORT_STL = 0,
    CAPTION_OPEN_CASE = 1,
    CAPTION_SAVE = 3,
    CAPTION_UPLOAD = 4,
    CAPTION_SETTINGS = 5,
    CAPTION_HELP = 6,
    CAPTION_ABOUT = 7,
    CAPTION_PATIENT_INFO = 8,
};

// wParam of WM_VIEW_COMMAND. For the jaws lParam 1 shows the jaw; for the tooth
// references lParam 0 shows them.
enum ViewCommand : int
{
    VIEWCMD_ZOOM_OUT = 0,
    VIEWCMD_ZOOM_IN = 1,
    VIEWCMD_FIT = 2,
    VIEWCMD_ZOOM_AREA = 3,
    VIEWCMD_DIRECTION_PANEL = 4,
    VIEWCMD_UPPER_JAW = 5,
    VIEWCMD_LOWER_JAW = 6,
    VIEWCMD_SPLIT_VIEW = 7,
    VIEWCMD_TOOTH_REFERENCE = 8,
};

// wParam of WM_VIEW_DIRECTION.
enum ViewDirection : int
{
    VIEWDIR_TOP = 0,
    VIEWDIR_BOTTOM = 1,
    VIEWDIR_LEFT = 2,
    VIEWDIR_RIGHT = 3,
    VIEWDIR_FRONT = 4,
    VIEWDIR_BACK = 5,
    VIEWDIR_ISOMETRIC = 6,
};

// How a message travels.
enum class ZtMsgDelivery
{
    Sent,    // SendMessage: handled before the sender goes on
    Posted,  // PostMessage: queued, handled after the sender returned
    Unused,  // no sender in the system
};

struct ZtUserMessageInfo
{
    const char* name;
    UINT number;
    ZtMsgDelivery delivery;
};

// Every user message of the program, in ascending number.
const std::vector<ZtUserMessageInfo>& GetUserMessageTable();
// The message's name, or nullptr for a number that is no user message.
const char* UserMessageName(UINT number);
