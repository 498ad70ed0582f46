#pragma once
// The one clock source of the program. Normally the system clock; tests switch
// to a manual clock that only moves when told to, and that also drives every
// platform::Timer, so timer-driven behaviour runs deterministically.
#include <QDateTime>

namespace platform {

class Timer;

class Clock {
public:
    // Local wall-clock time.
    static QDateTime now();
    // Milliseconds of a monotonic clock (manual time in test mode).
    static qint64 monotonicMs();

    // Switches to the manual clock starting at `start`. Timers created or
    // enabled from now on are driven by advance() instead of the event loop;
    // timers of this thread that are already running move over as well, each
    // starting a fresh period. useSystemClock() moves them back the same way.
    static void useTestClock(const QDateTime &start);
    static void useSystemClock();
    static bool isTestClock();

    // Test clock only: moves time forward by `ms`, firing every due timer in
    // deadline order, each at its own moment (now() reads that moment inside
    // the handler). Handlers may enable, disable or re-time timers.
    static void advance(qint64 ms);
    // Test clock only: jumps the wall clock without firing timers.
    static void setTestTime(const QDateTime &t);

private:
    friend class Timer;
    // Bookkeeping of the timers the manual clock drives (see clock.cpp).
    static void timerCreated(Timer *timer);
    static void timerDestroyed(Timer *timer);
    static void schedule(Timer *timer);
    static void unschedule(Timer *timer);
    static void moveTimersToCurrentClock();
};

} // namespace platform
