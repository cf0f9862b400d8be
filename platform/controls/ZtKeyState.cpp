/*
 * Converts between Qt key codes and virtual-key codes, and builds mouse flags from Qt button and
 * modifier states. Key-held questions are answered from Qt's current modifier state only. Letters,
 * digits and function keys convert by range arithmetic, and the other keys go through a small pair
 * table searched in order.
 */
#include "ZtKeyState.h"

#include <QGuiApplication>

namespace {
struct KeyPair
{
    int qt;
    UINT vk;
};

// Tab and Backtab both map to VK_TAB, and Return and Enter both map to VK_RETURN. The reverse
// lookup therefore gives the first pair listed: Key_Tab and Key_Return.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},     {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},    {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},
};
}  // namespace

bool ZtKeyState::IsKeyDown(UINT virtualKey)
{
    // Only Ctrl, Shift and Alt can be read here; any other key reads as not held.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    switch (virtualKey)
    {
    case VK_CONTROL: return mods.testFlag(Qt::ControlModifier);
    case VK_SHIFT: return mods.testFlag(Qt::ShiftModifier);
    case VK_MENU: return mods.testFlag(Qt::AltModifier);
    default: return false;
    }
}

UINT ZtKeyState::MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    UINT flags = 0;
    if (buttons.testFlag(Qt::LeftButton)) flags |= MK_LBUTTON;
    if (buttons.testFlag(Qt::RightButton)) flags |= MK_RBUTTON;
    if (buttons.testFlag(Qt::MiddleButton)) flags |= MK_MBUTTON;
    if (modifiers.testFlag(Qt::ShiftModifier)) flags |= MK_SHIFT;
    if (modifiers.testFlag(Qt::ControlModifier)) flags |= MK_CONTROL;
    return flags;
}

UINT ZtKeyState::VirtualKey(int qtKey)
{
    // Qt's codes for A–Z and 0–9 equal their ASCII values, as the virtual-key codes do, so they
    // pass through unchanged.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return UINT(qtKey);
    // Function keys are contiguous in both sets: Key_F5 gives VK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + UINT(qtKey - Qt::Key_F1);
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

int ZtKeyState::QtKey(UINT virtualKey)
{
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) return int(virtualKey);
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24) return Qt::Key_F1 + int(virtualKey - VK_F1);
    for (const KeyPair& k : kKeys)
        if (k.vk == virtualKey) return k.qt;
    return 0;
}

short GetKeyState(int virtualKey)
{
    // Only the held bit, 0x8000, is ever set; the low toggle bit stays 0.
    return ZtKeyState::IsKeyDown(UINT(virtualKey)) ? short(0x8000) : short(0);
}
