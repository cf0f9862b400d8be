#pragma once
// Which mouse presses of the 3D view reach the page. Every press does,
// however late the window comes to it: input that queued while the window
// was busy is handled in its order, each press at its own point. Two things
// are sorted out, by the presses' own times and places (those of the window
// system, never the time the window handles them):
//   - a press delivered twice (the same button, time and point as the press
//     before it) is one press: the second is dropped, and with it its
//     release (the view passes a release only when it took its press);
//   - a double click is only one when its second press came within the
//     double-click time and distance of the press before it; otherwise
//     (a double click made of presses that merely reached the window
//     together) it is handled as a press of its own.
// Presses without a time (0: made by the program itself) are always taken
// as they come.
#include <array>
#include <cstdint>

#include <QPoint>

class ViewPressFilter
{
public:
    enum Kind
    {
        LEFT_DOWN,
        LEFT_DOUBLE,
        RIGHT_DOWN,
        MIDDLE_DOWN,
    };
    enum Verdict
    {
        HANDLE,     // as it came
        REPEATED,   // the press before it delivered again: dropped
        AS_PRESS,   // a double click that is none: handled as a press
    };
    // The double-click time (milliseconds) and distance (pixels, along
    // either axis) of the platform.
    ViewPressFilter(int doubleClickMs, int doubleClickDistance)
        : m_doubleMs(doubleClickMs), m_doubleDistance(doubleClickDistance)
    {
    }

    Verdict Classify(Kind kind, std::uint64_t time, const QPoint& point);

private:
    struct Last
    {
        std::uint64_t time = 0;
        QPoint point;
        bool seen = false;
    };
    int m_doubleMs, m_doubleDistance;
    std::array<Last, 3> m_last;  // by button: left, right, middle
};
