/*
 * Classifies each press against the last press of the same button, comparing only window-system
 * times and points.
 */
#include "ViewPressFilter.h"

#include <cstdlib>

ViewPressFilter::Verdict ViewPressFilter::Classify(Kind kind, std::uint64_t time, const QPoint& point)
{
    // Left presses and left double clicks share one slot, so a double click is compared with the
    // press before it.
    const size_t button = kind == RIGHT_DOWN ? 1 : kind == MIDDLE_DOWN ? 2 : 0;
    Last& last = m_last[button];
    Verdict verdict = HANDLE;
    if (time != 0 && last.seen && last.time != 0) {
        if (time == last.time && point == last.point) {
            verdict = REPEATED;
        } else if (kind == LEFT_DOUBLE) {
            const bool inTime = time > last.time && time - last.time <= std::uint64_t(m_doubleMs);
            const bool near = std::abs(point.x() - last.point.x()) <= m_doubleDistance &&
                              std::abs(point.y() - last.point.y()) <= m_doubleDistance;
            if (!inTime || !near) verdict = AS_PRESS;
        }
    }
    // A repeated press does not replace the stored one, so further copies are also reported as
    // REPEATED.
    if (verdict != REPEATED) last = {time, point, true};
    return verdict;
}
