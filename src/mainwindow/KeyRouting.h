#pragma once
// Which keys the main window takes for itself or the open tool page before
// they are dispatched: Escape, Space and the undo keys go to the page's
// callbacks, Enter presses no default button, F7 switches the renderer's
// test version, Ctrl+F12 shows or hides the auxiliary menu button, and any
// other key also goes to the page's window.
enum class KeyAction
{
    None,
    Escape,             // the page's EscapeCallback
    Space,              // the page's SpaceCallback
    ToggleTestVersion,  // the renderer's test-version switch
    Undo,               // the page's UndoCallback
    ForwardToPage,      // the same key-down to the page's window
};

struct KeyRoute
{
    KeyAction action = KeyAction::None;
    bool handled = false;        // the key goes no further
    bool toggleAuxMenu = false;  // Ctrl+F12
    bool undoWithoutPage = false;  // an undo key with no page open: nothing to undo
};

// Told at the pointer when an undo key finds nothing to undo: a page's steps
// end with the page ("完成" makes them the case's), so after it Ctrl+Z has
// nothing left; the technician changes the work by opening the page again.
extern const char* const kMsgNothingToUndo;

// A key-down (virtual-key code) as the main window sees it. reachesPage: the
// key is already on its way to the page (its target lies in the page, or it
// is a copy the main window forwarded), so it is not forwarded again.
KeyRoute RouteKeyDown(unsigned virtualKey, bool ctrl, bool hasPage, bool pageEnabled, bool reachesPage);
