#pragma once
// The modal wait dialog: runs a worker on a thread of its own, shows the
// position and text of the worker's progress counter (ZtProgressMgr), and
// ends when it receives WM_WAIT_FINISHED (wParam: the success flag).
//
// The worker gives its success flag by returning it; the dialog then posts
// WM_WAIT_FINISHED to itself. A worker may also post WM_WAIT_FINISHED to the
// dialog's handle itself; the first one counts. Because the message goes
// through the event queue, a worker that ends before the dialog is shown
// still ends it: the dialog closes as soon as its event loop runs.
//
// After the dialog ends, DoModal waits for the worker thread to end, still
// answering the message boxes the worker asks for, and joins it; so the
// caller never waits on a running worker itself.
//
// With ShowCancel(true) the dialog offers "取消", which asks the worker to
// stop (ZtProgressMgr::RequestCancel on the counter); the worker polls
// IsCancelRequested and ends as it sees fit. Nothing else closes the dialog.
#include <atomic>
#include <functional>
#include <thread>

#include "ZtDialog.h"

class QLabel;
class QProgressBar;
class QTimer;
class CButtonEx;

class ZtWait : public ZtDialog
{
public:
    using Worker = std::function<bool()>;

    // The counter shown (0: none), the worker, and whether the cancel button
    // shows from the start.
    ZtWait(unsigned progressId, Worker worker, bool showCancel = false);
    ~ZtWait() override;

    void ShowCancel(bool show);
    // The counter shown may change while the worker runs (a worker whose
    // steps each report to a counter of their own): the dialog shows the one
    // `shown` names at each look. Cancelling still asks the counter given
    // to the constructor.
    void SetShownCounter(std::function<unsigned()> shown) { m_shown = std::move(shown); }
    // Colour of the progress bar and the dialog's frame, for every wait dialog.
    static void SetColor(COLORREF color);
    static COLORREF GetColor();

    // Starts the worker, shows the dialog until WM_WAIT_FINISHED, waits for
    // the worker to end; 1 when the worker reported success, else 0.
    int DoModal() override;

    bool IsFinished() const { return m_finished; }
    bool Succeeded() const { return m_success; }
    unsigned GetProgressId() const { return m_progressId; }
    int ShownPos() const;
    QString ShownText() const;
    // The percentage shown beside the bar ("40%"), and whether it stands clear of the bar.
    QString ShownPercent() const;
    bool PercentClearOfBar() const;
    bool IsCancelShown() const;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override;

private:
    void Poll();
    void RequestCancel();

    unsigned m_progressId;
    Worker m_worker;
    std::thread m_thread;
    std::atomic<bool> m_threadDone{false};
    bool m_finished = false;
    bool m_success = false;
    bool m_running = false;
    unsigned long m_revision = ~0ul;
    unsigned m_shownId = 0;
    std::function<unsigned()> m_shown;
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    CButtonEx* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
};
