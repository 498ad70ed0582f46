#pragma once
// Puts platform::Clock on the manual test clock for the life of the scope,
// so every platform::Timer only fires from advance(). Declare it before the
// objects that own timers, so that they are gone before the clock switches
// back. Tests using it link imealtor_platform.
#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace testsupport {

class TestClockScope {
public:
    // Default start: Monday 4 March 2024, 10:00:00.000 local time.
    explicit TestClockScope(const QDateTime &start = QDateTime(QDate(2024, 3, 4), QTime(10, 0)))
        : m_wasTest(platform::Clock::isTestClock())
    {
        platform::Clock::useTestClock(start);
    }
    ~TestClockScope()
    {
        if (!m_wasTest)
            platform::Clock::useSystemClock();
    }
    TestClockScope(const TestClockScope &) = delete;
    TestClockScope &operator=(const TestClockScope &) = delete;

    // Moves time on by `ms`, firing due timers (see Clock::advance).
    void advance(qint64 ms) { platform::Clock::advance(ms); }

private:
    bool m_wasTest;
};

} // namespace testsupport
