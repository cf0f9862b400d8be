#pragma once
// Runs the Qt event loop until a condition holds; true when it does.
// WhenModal acts on a modal dialog once it is shown.
//
// A test waits for the state it needs, never for a time: on a loaded machine
// (several builds at once, a sanitizer, a 2-core CI runner) anything may take
// many times longer than on an idle one. The milliseconds a caller names are
// how long the state takes at most on an idle machine; the wait itself only
// gives up after TestHangGuardMs() (at least that long), so a state that
// never comes fails the test instead of hanging it.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "TestWait.h"

template <class Cond>
bool PumpUntil(Cond cond, int milliseconds = 5000)
{
    const qint64 guard = std::max<qint64>(milliseconds, TestHangGuardMs());
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < guard) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}

// Runs the event loop until nothing more is pending: what was posted (a
// deferred close, a queued command) has been handled. For the checks that
// something did not happen after an action whose own effects are synchronous.
inline void PumpPending()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Repaints the window and everything on it now (the 3D view included) and
// gives the screen as it then shows: the picture a test looks at is the one
// drawn, whatever the machine's load.
inline QImage GrabDrawnScreen(QWidget* window)
{
    PumpPending();
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return window->screen()->grabWindow(0).toImage();
}

// Runs `act` once on the modal dialog of that class as soon as it is shown
// (call it before the command that runs the dialog).
template <class T>
void WhenModal(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = dynamic_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible())
        {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}
