/*
 * Learns the smallest gap between the monotonic and event clocks, then keeps a cutoff for each
 * press kind; presses stamped before the cutoff are dropped.
 */
#include "ViewPressDrain.h"

#include <algorithm>

void ViewPressDrain::NoteEvent(std::uint64_t eventTime, std::int64_t monotonicNow)
{
    if (eventTime == 0) return;
    m_offset = std::min(m_offset, monotonicNow - std::int64_t(eventTime));
}

bool ViewPressDrain::AcceptPress(Kind kind, std::uint64_t eventTime, std::int64_t monotonicNow)
{
    if (eventTime == 0) return true;
    NoteEvent(eventTime, monotonicNow);
    auto& dropBefore = m_dropBefore[size_t(kind)];
    if (std::int64_t(eventTime) < dropBefore) return false;
    // Presses made before now (in the event clock) were queued already.
    dropBefore = monotonicNow - m_offset - kSlackMs;
    return true;
}
