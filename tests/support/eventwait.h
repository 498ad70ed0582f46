#pragma once
// Bounded waiting for tests: processes Qt events until a condition holds.
#include "support/busymachine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace testsupport {

// Processes events until `done` returns true or `timeoutMs` of real time have
// passed; returns the last value of `done`. The time-out only bounds a broken
// test, it is never part of what a test checks.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = BusyMachineWaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace testsupport
