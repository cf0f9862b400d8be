#pragma once
// Where the buttons of a button bar stand: the arithmetic of CMetroBar without
// a display. Buttons all have one size and stand along the bar (left to right,
// or top to bottom in the vertical layout) at an offset from the bar's start.
// A new button stands right after the one before it; hidden buttons keep
// their offset until they are placed again.
#include <string>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "ZtWinTypes.h"

class ZtMetroBarLayout
{
public:
    enum Orientation
    {
        LAYOUT_HORIZONTAL = 0,
        LAYOUT_VERTICAL = 1,
    };
    // Button styles of AddButton.
    enum ButtonStyle
    {
        STYLE_PUSH = 0,
        STYLE_AUTO_CHECK = 3,
    };

    struct Button
    {
        UINT id = 0;
        UINT image = 0;
        std::string tip;
        int style = STYLE_PUSH;
        bool shown = true;
        bool enabled = true;
        int offset = 0;
    };

    ZtMetroBarLayout(int buttonWidth, int buttonHeight) : m_width(buttonWidth), m_height(buttonHeight) {}

    void SetOrientation(int layout) { m_layout = layout; }
    int Orientation() const { return m_layout; }
    int ButtonWidth() const { return m_width; }
    int ButtonHeight() const { return m_height; }
    // Distance from one button to the next along the bar.
    int Step() const { return m_layout == LAYOUT_VERTICAL ? m_height : m_width; }

    // Appends a button after the last one; gives its index.
    int AddButton(UINT id, UINT image, const std::string& tip, int style);
    int Count() const { return int(m_buttons.size()); }
    // Index of the first button with that id, or -1.
    int FindIndexByID(UINT id) const;
    bool IsValid(int index) const { return index >= 0 && index < Count(); }
    const Button& At(int index) const { return m_buttons.at(index); }
    Button& At(int index) { return m_buttons.at(index); }

    void Hide(int index);
    bool IsShown(int index) const { return IsValid(index) && m_buttons[index].shown; }
    // Places the button at that distance from the bar's start and shows it.
    void PlaceOnOffset(int index, int offset);
    // The shown buttons, in index order, one step apart from the start.
    void PackShown();
    // Every button shown again at its first place (index times the step).
    void ResetAll();
    void EnableAll(bool enable);

    // The button's rectangle in bar coordinates.
    QRect ButtonRect(int index) const;
    // Length of the bar that holds every shown button (0 with none).
    int NaturalLength() const;
    // Size of the bar with that length along it; a negative length takes the natural one.
    QSize BarSize(int length = -1) const;
    // The shown button under a point of the bar, or -1.
    int HitTest(const QPoint& point) const;

private:
    int m_width;
    int m_height;
    int m_layout = LAYOUT_HORIZONTAL;
    std::vector<Button> m_buttons;
};
