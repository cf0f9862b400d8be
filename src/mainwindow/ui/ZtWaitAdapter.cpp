/*
 * Runs ZtWait, whose worker starts the exchange's worker and then blocks until PostWaitFinished. A
 * ShownWatcher keeps m_shown in step with the dialog. After the modal returns, m_gone is set so
 * that later completions are dropped.
 */
#include "ZtWaitAdapter.h"

#include <QEvent>
#include <QObject>

#include "ZtWait.h"

namespace {

// Tells from any thread whether a dialog is shown.
class ShownWatcher : public QObject
{
public:
    explicit ShownWatcher(std::atomic<bool>& shown) : m_shown(shown) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show) m_shown = true;
        if (e->type() == QEvent::Hide) m_shown = false;
        return QObject::eventFilter(o, e);
    }

private:
    std::atomic<bool>& m_shown;
};

}  // namespace

void ZtWaitAdapter::DoModal(unsigned counterId, const std::function<void()>& startWorker)
{
    ZtWait wait(counterId, [this, startWorker] {
        if (startWorker) startWorker();
        std::unique_lock<std::mutex> lock(m_mutex);
        // The dialog's worker returns the posted success as its result.
        m_cv.wait(lock, [this] { return m_posted; });
        return m_success;
    });
    // The dialog keeps its own window flags, so it stays a separate window over the parent.
    if (m_parent) wait.setParent(m_parent, wait.windowFlags());
    ShownWatcher watcher(m_shown);
    wait.installEventFilter(&watcher);
    if (m_hook) m_hook(wait);
    wait.DoModal();
    wait.removeEventFilter(&watcher);
    m_gone = true;
    m_shown = false;
}

void ZtWaitAdapter::PostWaitFinished(bool success)
{
    if (m_gone) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first completion counts; later ones do not change the stored result.
        if (m_posted) return;
        m_posted = true;
        m_success = success;
    }
    m_cv.notify_all();
}
