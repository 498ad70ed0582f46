#pragma once
// The event loop given time after an action, for the benches that count what
// the action and its paints cost.
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace bench {

// Lets the event loop run, waiting for events, for the given time.
inline void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// idle(ms), and then the event loop on, without waiting, for as long as it
// still finds something to deliver. Natively the time alone lets the paints
// that an action posted run; under callgrind, fifty times slower, some are
// still queued when the time is up (after a one-portion issue, about a tenth
// of its instructions), and would fall outside the action's count.
inline void settle(int ms)
{
    idle(ms);
    struct Counter : QObject {
        quint64 delivered = 0;
        bool eventFilter(QObject *, QEvent *) override
        {
            ++delivered;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // Bounded: a timer that is due at every pass (a 100 ms poll while each
    // pass paints for longer) must not hold the bench here.
    for (int pass = 0; pass < 100; ++pass) {
        const quint64 before = counter.delivered;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (counter.delivered == before)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

} // namespace bench
