#pragma once
// Runs the Qt event loop until a condition holds or the time is up; true when
// the condition holds. WhenModal acts on a modal dialog once it is shown.
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

template <class Cond>
bool PumpUntil(Cond cond, int milliseconds = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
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
