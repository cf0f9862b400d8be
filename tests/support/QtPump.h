#pragma once
// Runs the Qt event loop until a condition holds or the time is up; true when
// the condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>

template <class Cond>
bool PumpUntil(Cond cond, int milliseconds = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return cond();
}
