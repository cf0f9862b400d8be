#pragma once
// The button bar: a dialog holding a row (or, with the vertical layout, a
// column) of picture buttons of one size. AddButton adds a CButtonEx with the
// command id as its control number; its clicks reach the bar as WM_COMMAND,
// where the bar's subclass handles them (SetCommandHandler). Where the buttons
// stand and what they show is ZtMetroBarLayout's state: a bar's rules change
// that state (Layout) and SyncButtons hands it to the button widgets. A check
// button's own toggle is written back to the state before its command comes.
#include <QString>

#include "ZtDialog.h"
#include "ZtMetroBarLayout.h"

class CButtonEx;

class CMetroBar : public ZtDialog
{
    ZT_DECLARE_DYNAMIC(CMetroBar)

public:
    CMetroBar(int buttonWidth, int buttonHeight, QWidget* parent = nullptr);

    // Adds a button with that control number, image and tool tip; style 0 a
    // push button, 3 a check button that toggles at each click. Gives its index.
    int AddButton(UINT id, UINT imageId, const QString& tip, int style = 0);
    int GetBtnCount() const { return m_layout.Count(); }
    int GetBtnWidth() const { return m_layout.ButtonWidth(); }
    int GetBtnHeight() const { return m_layout.ButtonHeight(); }
    int FindBtnIndexByID(UINT id) const { return m_layout.FindIndexByID(id); }
    CButtonEx* GetBtn(int index) const;
    void HideBtn(int index);
    BOOL IsBtnShow(int index) const { return m_layout.IsShown(index) ? TRUE : FALSE; }
    void EnableAllBtn(BOOL enable);
    void ChangeSkinAndTip(int index, UINT imageId, const QString& tip);

    // Places the bar at (x, y) (in its parent, or on the screen for a bar
    // window) with the given length along it; a negative length fits the
    // shown buttons.
    void RePosition(int x, int y, int length = -1);
    // Places a button at that distance from the bar's start and shows it.
    void RePosBtnOnOffset(int index, int offset);
    // Packs the shown buttons from the bar's start.
    void RePosAllBtns();
    // Shows every button at its first place.
    void ResetAllBtnsPos();

    // 0 horizontal (the default), 1 vertical.
    void SetLayoutOrientation(int layout);
    const ZtMetroBarLayout& GetLayout() const { return m_layout; }
    // Gives every button widget the picture, tool tip, enabled and checked
    // state the layout holds, and its place.
    void SyncButtons();

protected:
    ZtMetroBarLayout& Layout() { return m_layout; }
    void ApplyLayout();

private:
    ZtMetroBarLayout m_layout;
    std::vector<CButtonEx*> m_buttons;
};
