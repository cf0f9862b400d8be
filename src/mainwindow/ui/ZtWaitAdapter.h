#pragma once
// The case exchange's wait dialog played by the control library's ZtWait.
// The dialog's own worker starts the exchange's worker and waits for its
// completion (PostWaitFinished); the dialog closes on it. A completion that
// comes before the window shows closes it as it opens; one that comes after
// the dialog has gone is dropped at once, so the exchange's worker never
// waits for a dialog that is not there.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "ExchangeUi.h"

class QWidget;
class ZtWait;

class ZtWaitAdapter : public WaitDialog
{
public:
    explicit ZtWaitAdapter(QWidget* parent) : m_parent(parent) {}

    void DoModal(unsigned counterId, const std::function<void()>& startWorker) override;
    bool IsWindowValid() const override { return m_shown.load() && !m_gone.load(); }
    bool IsGone() const override { return m_gone.load(); }
    void PostWaitFinished(bool success) override;

    // Called with the dialog once it is made, before it runs (tests).
    void SetHook(std::function<void(ZtWait&)> hook) { m_hook = std::move(hook); }
    bool Succeeded() const { return m_success; }

private:
    QWidget* m_parent;
    std::function<void(ZtWait&)> m_hook;
    std::atomic<bool> m_shown{false};
    std::atomic<bool> m_gone{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_posted = false;
    bool m_success = false;
};
