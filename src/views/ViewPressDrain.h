#pragma once
// Drops mouse presses that piled up in the queue while the user-interface
// thread was busy, as the 3D view's press handlers do: when a press of a
// kind is handled, every press of that kind that was already queued then is
// dropped (clicks made during long work are not replayed). A release whose
// press was dropped must not reach the page either; the view keeps track of
// that itself.
//
// Event times are those of the window system (milliseconds, any origin);
// the handling times a monotonic clock. Their offset is learnt from the
// events (the smallest difference seen is a promptly handled event).
#include <array>
#include <cstdint>
#include <limits>

class ViewPressDrain
{
public:
    enum Kind
    {
        LEFT_DOWN,
        LEFT_DOUBLE,
        RIGHT_DOWN,
        MIDDLE_DOWN,
        KIND_COUNT
    };
    // Slack for an event handled a little late without being queued behind work.
    static constexpr std::int64_t kSlackMs = 25;

    // Any input event of the view, handled now.
    void NoteEvent(std::uint64_t eventTime, std::int64_t monotonicNow);
    // A press of a kind, handled now: false when it must be dropped. Events
    // without a time (0) are never dropped.
    bool AcceptPress(Kind kind, std::uint64_t eventTime, std::int64_t monotonicNow);

private:
    std::int64_t m_offset = std::numeric_limits<std::int64_t>::max();  // monotonic - event time, smallest seen
    std::array<std::int64_t, KIND_COUNT> m_dropBefore{};
};
