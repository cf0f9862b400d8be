/*
 * Runs a call on the user-interface thread for a worker and blocks that worker until the call has
 * finished. A generation counter lets Close cancel the wait: a waiter wakes when the counter
 * changes, and a queued call that sees a newer generation is skipped. Open only clears the closed
 * flag.
 */
#include "UiCallGate.h"

#include <memory>

#include <QMetaObject>
#include <QObject>

#include "ZtMessageRouter.h"
#include "ZtThreadHandoff.h"

bool UiCallGate::Run(const std::function<void()>& call)
{
    if (IsUiThread())
    {
        call();
        return true;
    }
    // The flag is shared so the queued lambda can still write it after Run has returned.
    auto done = std::make_shared<bool>(false);  // guarded by m_mutex
    unsigned generation;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || !m_owner) return false;
        generation = m_generation;
    }
    ZtHandOver(&zthandoff::uiQueue);
    const bool queued = QMetaObject::invokeMethod(
        m_owner,
        [this, call, done, generation] {
            ZtTakeOver(&zthandoff::uiQueue);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // If the generation no longer matches, Close happened after queuing, so the call
                // is skipped.
                if (m_generation != generation) return;  // the caller gave up
            }
            call();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                *done = true;
            }
            m_cv.notify_all();
        },
        Qt::QueuedConnection);
    if (!queued) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait ends on completion or on any Close, so a closed gate never leaves a worker blocked.
    m_cv.wait(lock, [&] { return *done || m_generation != generation; });
    return *done;
}

void UiCallGate::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        ++m_generation;
    }
    m_cv.notify_all();
}

void UiCallGate::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = false;
}

bool UiCallGate::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_closed;
}
