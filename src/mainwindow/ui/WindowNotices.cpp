// The main window's tip and status line.
#include "WindowNotices.h"

#include <QCursor>
#include <QLabel>
#include <QToolTip>

#include "CVarnelloDlg.h"

namespace {
// Each status message stays up this long, ten seconds, counted from its latest ShowStatusLine.
constexpr int kStatusLineMs = 10000;
}

// Both timers belong to the window and fire only once per start.
WindowNotices::WindowNotices(CVarnelloDlg& window) : m_w(window), m_tipTimer(&window), m_statusTimer(&window)
{
    m_statusTimer.setSingleShot(true);
    QObject::connect(&m_statusTimer, &QTimer::timeout, &window, [this] {
        if (m_statusLine) m_statusLine->hide();
    });
    m_tipTimer.setSingleShot(true);
    // When the tip expires, ShowTip is called with an empty text, which hides the tip. The 5000 is
    // never used on that path.
    QObject::connect(&m_tipTimer, &QTimer::timeout, &window, [this] { ShowTip(QString(), 5000); });
}

void WindowNotices::ShowTip(const QString& text, unsigned milliseconds)
{
    if (text.isEmpty())
    {
        m_tipShown = false;
        m_tipText.clear();
        QToolTip::hideText();
        return;
    }
    m_tipShown = true;
    m_tipText = text;
    QToolTip::showText(QCursor::pos(), text, &m_w);
    // Starting the timer again on each tip gives the new tip its full time.
    m_tipTimer.start(int(milliseconds));
}

void WindowNotices::ShowStatusLine(const QString& text, bool failure)
{
    // The label is made on first use and is owned by the window. It lets mouse events through, so
    // it never blocks the view below.
    if (!m_statusLine)
    {
        m_statusLine = new QLabel(&m_w);
        m_statusLine->setObjectName(QStringLiteral("statusLine"));
        m_statusLine->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_statusLine->setMargin(6);
    }
    m_statusLine->setStyleSheet(failure ? QStringLiteral("background: rgba(190, 30, 30, 220); color: white;")
                                        : QStringLiteral("background: rgba(30, 110, 60, 220); color: white;"));
    m_statusLine->setText(text);
    m_statusLine->adjustSize();
    // adjustSize has already run, so the height used here fits the text. The label sits 12 px in
    // from the bottom-left corner of the view.
    const ShellRect& r = m_w.GetFrameLayout().view;
    const QRect view(r.left, r.top, r.Width(), r.Height());
    m_statusLine->move(view.left() + 12, view.bottom() - m_statusLine->height() - 12);
    m_statusLine->raise();
    m_statusLine->show();
    // Restarting the timer means a newer message gets the full ten seconds.
    m_statusTimer.start(kStatusLineMs);
}

QString WindowNotices::GetStatusLineText() const
{
    // Once hidden, the label still keeps its text, but this returns empty.
    return m_statusLine && m_statusLine->isVisible() ? m_statusLine->text() : QString();
}

void WindowNotices::Stop()
{
    // Only the timers stop; a tip or status line already showing stays up.
    m_tipTimer.stop();
    m_statusTimer.stop();
}
