#include "clock.h"

#include "timer.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace platform {

namespace {

// Everything the manual clock knows. Timers may live in several threads, so
// the lists are guarded; timer handlers always run without the lock held.
struct ClockState {
    QMutex mutex;
    std::atomic<bool> test{false};
    qint64 manualMs = 0;        // monotonic time of the manual clock
    QDateTime wallBase;         // wall time at manual time wallBaseMs
    qint64 wallBaseMs = 0;
    QVector<Timer *> timers;    // every live timer
    QVector<Timer *> scheduled; // timers armed on the manual clock
    quint64 nextOrder = 0;
};

ClockState &state()
{
    static ClockState s;
    return s;
}

} // namespace

QDateTime Clock::now()
{
    ClockState &s = state();
    if (!s.test)
        return QDateTime::currentDateTime();
    QMutexLocker lock(&s.mutex);
    return s.wallBase.addMSecs(s.manualMs - s.wallBaseMs);
}

qint64 Clock::monotonicMs()
{
    ClockState &s = state();
    if (!s.test) {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    QMutexLocker lock(&s.mutex);
    return s.manualMs;
}

void Clock::useTestClock(const QDateTime &start)
{
    ClockState &s = state();
    const bool wasTest = s.test.exchange(true);
    {
        QMutexLocker lock(&s.mutex);
        s.wallBase = start;
        s.wallBaseMs = s.manualMs;
    }
    if (!wasTest)
        moveTimersToCurrentClock();
}

void Clock::useSystemClock()
{
    if (state().test.exchange(false))
        moveTimersToCurrentClock();
}

bool Clock::isTestClock()
{
    return state().test;
}

void Clock::advance(qint64 ms)
{
    ClockState &s = state();
    if (!s.test || ms < 0)
        return;
    qint64 target;
    {
        QMutexLocker lock(&s.mutex);
        target = s.manualMs + ms;
    }
    for (;;) {
        Timer *due = nullptr;
        {
            QMutexLocker lock(&s.mutex);
            for (Timer *t : std::as_const(s.scheduled)) {
                if (!due || t->m_deadline < due->m_deadline
                    || (t->m_deadline == due->m_deadline && t->m_order < due->m_order))
                    due = t;
            }
            if (!due || due->m_deadline > target)
                break;
            s.manualMs = std::max(s.manualMs, due->m_deadline);
            // Periodic: the next period starts now. Re-armed before the
            // handler runs, so whatever the handler does to it wins.
            due->m_deadline = s.manualMs + due->m_interval;
            due->m_order = s.nextOrder++;
        }
        due->fire();
    }
    QMutexLocker lock(&s.mutex);
    s.manualMs = std::max(s.manualMs, target);
}

void Clock::setTestTime(const QDateTime &t)
{
    ClockState &s = state();
    if (!s.test)
        return;
    QMutexLocker lock(&s.mutex);
    s.wallBase = t;
    s.wallBaseMs = s.manualMs;
}

void Clock::timerCreated(Timer *timer)
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    s.timers.append(timer);
}

void Clock::timerDestroyed(Timer *timer)
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    s.timers.removeOne(timer);
    s.scheduled.removeOne(timer);
    timer->m_scheduled = false;
}

void Clock::schedule(Timer *timer)
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    timer->m_deadline = s.manualMs + timer->m_interval;
    timer->m_order = s.nextOrder++;
    if (!timer->m_scheduled) {
        s.scheduled.append(timer);
        timer->m_scheduled = true;
    }
}

void Clock::unschedule(Timer *timer)
{
    ClockState &s = state();
    QMutexLocker lock(&s.mutex);
    if (timer->m_scheduled) {
        s.scheduled.removeOne(timer);
        timer->m_scheduled = false;
    }
}

void Clock::moveTimersToCurrentClock()
{
    // Only this thread's timers: a QTimer may not be touched from elsewhere.
    QVector<QPointer<Timer>> mine;
    {
        ClockState &s = state();
        QMutexLocker lock(&s.mutex);
        for (Timer *t : std::as_const(s.timers)) {
            if (t->thread() == QThread::currentThread() && t->enabled())
                mine.append(t);
        }
    }
    for (const QPointer<Timer> &t : std::as_const(mine)) {
        if (t)
            t->restart();
    }
}

} // namespace platform
