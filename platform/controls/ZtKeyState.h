#pragma once
// Keys and mouse flags between Qt and the window-message form the pages use.
#include <Qt>

#include "ZtWinTypes.h"

class ZtKeyState
{
public:
    // Whether the key of the mask (MK_SHIFT 4, MK_CONTROL 8) is held, read from
    // the mouse flags of a mouse message.
    static bool IsPressed(UINT flags, UINT mask) { return (flags & mask) != 0; }
    // Whether Ctrl (VK_CONTROL), Shift (VK_SHIFT) or Alt (VK_MENU) is held now.
    static bool IsKeyDown(UINT virtualKey);
    // The mouse flags (MK_*) of buttons and modifiers.
    static UINT MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    // The virtual-key code of a Qt key, or 0 for a key without one.
    static UINT VirtualKey(int qtKey);
    // The Qt key of a virtual-key code, or 0.
    static int QtKey(UINT virtualKey);
};

// As the Windows call: the high bit is set while the key is held.
short GetKeyState(int virtualKey);
