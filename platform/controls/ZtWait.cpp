/*
 * Runs a worker function on its own std::thread while a modal Qt dialog shows the progress of a
 * ZtProgressMgr counter. DoModal creates the window, starts the thread and runs exec. A 50 ms
 * timer calls Poll on the user-interface thread, which redraws the bar, the percentage and the
 * message only when the counter or its revision changed. The thread posts WM_WAIT_FINISHED with
 * its success flag to the dialog's handle. OnMessage keeps the first such message and ends exec.
 * The cancel button, OnCancel and WM_CLOSE only ask the counter to cancel. After exec, DoModal
 * keeps processing events until the thread has set m_threadDone, then joins it and destroys the
 * window.
 */
#include "ZtWait.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "CButtonEx.h"
#include "ZtLogger.h"
#include "ZtProgressMgr.h"
#include "ZtWinMessages.h"

namespace {
// Shared by every wait dialog and atomic, so a SetColor from any thread is seen by the next
// DoModal, which reads it once to build the bar's style sheet.
std::atomic<COLORREF> g_waitColor{RGB(0, 115, 181)};
constexpr UINT kCancelId = IDCANCEL;
}  // namespace

ZtWait::ZtWait(unsigned progressId, Worker worker, bool showCancel)
    : ZtDialog(0, nullptr), m_progressId(progressId), m_worker(std::move(worker))
{
    setWindowTitle(QStringLiteral("请稍候"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setMinimumWidth(320);
    m_text->setWordWrap(true);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    // The percentage stands beside the bar, never over it (a bar whose
    // chunk is coloured draws its own text across the chunk).
    m_bar->setTextVisible(false);
    m_percent = new QLabel(QStringLiteral("0%"), this);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for the widest text, "100%", plus 4 pixels, so the label keeps its width as the
    // number grows.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    m_cancel = new CButtonEx(this, kCancelId, QStringLiteral("取消"));
    layout->addWidget(m_text);
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(m_bar, 1);
    barRow->addWidget(m_percent);
    layout->addLayout(barRow);
    layout->addWidget(m_cancel, 0, Qt::AlignRight);
    m_cancel->setVisible(showCancel);
    // The button's command id leads to RequestCancel, the same path as OnCancel and WM_CLOSE.
    SetCommandHandler(kCancelId, [this] { RequestCancel(); });
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    QObject::connect(m_timer, &QTimer::timeout, this, [this] { Poll(); });
}

ZtWait::~ZtWait()
{
    // Destroying a joinable std::thread terminates the program, so a thread not yet joined is
    // waited for here.
    if (m_thread.joinable()) m_thread.join();
}

void ZtWait::ShowCancel(bool show) { m_cancel->setVisible(show); }
// Tests the button's own hidden flag, so the answer holds even before the dialog itself is shown.
bool ZtWait::IsCancelShown() const { return !m_cancel->isHidden(); }

void ZtWait::SetColor(COLORREF color) { g_waitColor = color; }
COLORREF ZtWait::GetColor() { return g_waitColor.load(); }

int ZtWait::ShownPos() const { return m_bar->value(); }
QString ZtWait::ShownText() const { return m_text->text(); }
QString ZtWait::ShownPercent() const { return m_percent->text(); }
bool ZtWait::PercentClearOfBar() const
{
    return !m_percent->geometry().intersects(m_bar->geometry()) && m_percent->isVisibleTo(this);
}

void ZtWait::Poll()
{
    auto& progress = ZtProgressMgr::GetInstance();
    // A selector set by SetShownCounter picks the counter anew at each poll; without one, the
    // constructor's id is used.
    const unsigned id = m_shown ? m_shown() : m_progressId;
    const unsigned long rev = progress.GetRevision(id);
    // Both the id and the revision must match to skip. m_revision starts at ~0ul, so the first
    // poll normally redraws.
    if (id == m_shownId && rev == m_revision) return;
    m_shownId = id;
    m_revision = rev;
    const int pos = progress.GetPos(id);
    // A negative position shows as 0, and the percentage reads the bar's value: pos -3 gives "0%".
    m_bar->setValue(pos < 0 ? 0 : pos);
    m_percent->setText(QStringLiteral("%1%").arg(m_bar->value()));
    m_text->setText(QString::fromStdString(progress.GetMessage(id)));
}

void ZtWait::RequestCancel()
{
    // A hidden button or one already pressed makes this a no-op, so repeated clicks or WM_CLOSE
    // ask only once.
    if (!IsCancelShown() || !m_cancel->isEnabled()) return;
    // Always the constructor's counter, even when SetShownCounter shows another.
    ZtProgressMgr::GetInstance().RequestCancel(m_progressId);
    m_cancel->setEnabled(false);
    m_cancel->setText(QStringLiteral("正在取消…"));
}

void ZtWait::OnCancel() { RequestCancel(); }

LRESULT ZtWait::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WAIT_FINISHED)
    {
        // Only the first WM_WAIT_FINISHED counts; a later one, from the worker or from the
        // thread's own post, is dropped.
        if (!m_finished)
        {
            m_finished = true;
            m_success = wParam != 0;
            // With no exec loop running, only the flag is kept, and DoModal then skips exec.
            if (m_running) EndDialog(m_success ? IDOK : IDCANCEL);
        }
        return 0;
    }
    if (message == WM_CLOSE)
    {
        RequestCancel();  // the wait dialog closes only when its worker reports
        return 0;
    }
    return ZtDialog::OnMessage(message, wParam, lParam);
}

int ZtWait::DoModal()
{
    if (m_thread.joinable()) return m_success ? 1 : 0;  // runs once
    if (!IsWindow()) Create(0, parentWidget() ? parentWidget() : QApplication::activeWindow());
    const COLORREF c = GetColor();
    setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: rgb(%1,%2,%3); }")
                      .arg(GetRValue(c))
                      .arg(GetGValue(c))
                      .arg(GetBValue(c)));
    m_finished = false;
    m_threadDone = false;
    // The thread reaches the dialog only by posting to this handle and by setting m_threadDone.
    const HWND self = GetSafeHwnd();
    Worker worker = m_worker;
    m_thread = std::thread([this, self, worker] {
        bool ok = false;
        try
        {
            // An empty worker counts as success; a thrown exception is logged and counts as
            // failure.
            ok = worker ? worker() : true;
        }
        catch (const std::exception& e)
        {
            ZT_LOG_ERROR(ztlog::Kits(), "wait dialog worker failed: " << e.what());
        }
        catch (...)
        {
            ZT_LOG_ERROR(ztlog::Kits(), "wait dialog worker failed");
        }
        // Posted, so the dialog handles the result on the user-interface thread. m_threadDone is
        // set after the post, which is why DoModal waits for it after exec.
        PostMessage(self, WM_WAIT_FINISHED, ok ? 1 : 0, 0);
        m_threadDone = true;
    });
    // An immediate poll shows the first values before the first timer tick.
    Poll();
    m_timer->start();
    if (!m_finished)
    {
        m_running = true;
        setModal(true);
        exec();
        m_running = false;
    }
    m_timer->stop();
    // The worker may still run (it posted before its end) or ask for boxes.
    while (!m_threadDone.load())
    {
        // Events keep flowing so the worker's requests are answered while waiting, with a 2 ms
        // sleep between rounds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!m_threadDone.load()) QThread::msleep(2);
    }
    m_thread.join();
    DestroyWindow();
    return m_success ? 1 : 0;
}
