/*
 * Decides, for each key-down, whether the main window acts on the key itself, passes it to the
 * open tool page's callbacks, forwards it to the page's window, or lets it go on. The caller
 * carries out the returned route.
 */
#include "KeyRouting.h"

#include "ZtWinTypes.h"

const char* const kMsgNothingToUndo = "没有可撤销的步骤：页面“完成”后，其步骤不能再撤销，可再打开该页面修改";

KeyRoute RouteKeyDown(unsigned virtualKey, bool ctrl, bool hasPage, bool pageEnabled, bool reachesPage)
{
    KeyRoute r;
    switch (virtualKey)
    {
    case VK_ESCAPE:
        r.action = KeyAction::Escape;
        r.handled = true;
        return r;
    case VK_SPACE:
        r.action = KeyAction::Space;
        r.handled = true;
        return r;
    case VK_RETURN: r.handled = true; return r;
    case VK_F7:
        r.action = KeyAction::ToggleTestVersion;
        r.handled = true;
        return r;
    // F11 and Z are handled only here: a plain Z or F11 is neither taken nor forwarded.
    case VK_F11:
    case 'Z':
        if (ctrl && hasPage && pageEnabled) r.action = KeyAction::Undo;
        r.undoWithoutPage = ctrl && !hasPage;
        return r;
    default: break;
    }
    // Any other key goes to the page only if it is not already on its way there. Ctrl+F12 still
    // goes on to be dispatched.
    if (hasPage && !reachesPage) r.action = KeyAction::ForwardToPage;
    r.toggleAuxMenu = virtualKey == VK_F12 && ctrl;
    return r;
}
