#pragma once
// The buttons of a button bar without a display: where they stand (the
// arithmetic of CMetroBar) and what they show (picture, tool tip, enabled and
// checked). Buttons all have one size and stand along the bar (left to right,
// or top to bottom in the vertical layout) at an offset from the bar's start.
// A new button stands right after the one before it; hidden buttons keep
// their offset until they are placed again. A bar's rules change this state;
// CMetroBar hands it to its button widgets.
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
        bool checked = false;  // check buttons (STYLE_AUTO_CHECK) only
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

    // The state of the button with that id; nothing (false) for an id the bar lacks.
    bool Has(UINT id) const { return FindIndexByID(id) >= 0; }
    void SetEnabled(UINT id, bool enable);
    bool IsEnabled(UINT id) const;
    void SetChecked(UINT id, bool checked);
    bool IsChecked(UINT id) const;
    void SetTip(UINT id, const std::string& tip);
    std::string Tip(UINT id) const;
    void SetImage(UINT id, UINT image);
    UINT Image(UINT id) const;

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
