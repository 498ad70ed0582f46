// The timer rules on the manual clock, and the clock's handling of handlers
// that re-time timers while it runs them.
#include "platform/clock.h"
#include "platform/timer.h"
#include "support/eventwait.h"
#include "support/testclockscope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using platform::Clock;
using platform::Timer;
using testsupport::TestClockScope;

namespace {

// Moments (ms since the scope started) at which a timer fired.
struct FireLog {
    explicit FireLog(Timer &timer, qint64 origin)
    {
        QObject::connect(&timer, &Timer::timeout, [this, origin] {
            moments.push_back(Clock::monotonicMs() - origin);
        });
    }
    std::vector<qint64> moments;
};

struct RuleCase {
    const char *name;
    int interval;
    bool enabled;
    // At `at` ms, do `act` to the timer.
    std::vector<std::pair<qint64, std::function<void(Timer &)>>> steps;
    qint64 until;
    std::vector<qint64> fires;
};

const auto enable = [](Timer &t) { t.setEnabled(true); };
const auto disable = [](Timer &t) { t.setEnabled(false); };
const auto interval = [](int ms) { return [ms](Timer &t) { t.setInterval(ms); }; };

void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.name;
}

class TimerRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TimerRules, FiresAtTheExpectedMoments)
{
    const RuleCase &c = GetParam();
    TestClockScope clock;
    const qint64 origin = Clock::monotonicMs();
    Timer timer(nullptr, c.interval, c.enabled);
    FireLog log(timer, origin);
    for (const auto &[at, act] : c.steps) {
        clock.advance(at - (Clock::monotonicMs() - origin));
        act(timer);
    }
    clock.advance(c.until - (Clock::monotonicMs() - origin));
    EXPECT_EQ(log.moments, c.fires);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, TimerRules,
    ::testing::Values(
        RuleCase{"periodic", 1000, true, {}, 3500, {1000, 2000, 3000}},
        RuleCase{"disabledAtCreation", 1000, false, {}, 3500, {}},
        RuleCase{"enableTwiceKeepsPeriod", 1000, true, {{400, enable}, {1500, enable}}, 2500, {1000, 2000}},
        RuleCase{"sameIntervalKeepsPeriod", 1000, true, {{400, interval(1000)}}, 2500, {1000, 2000}},
        RuleCase{"newIntervalRestarts", 1000, true, {{400, interval(500)}}, 2500, {900, 1400, 1900, 2400}},
        RuleCase{"intervalWhileDisabledWaits", 1000, false, {{400, interval(300)}, {1000, enable}}, 1700, {1300, 1600}},
        RuleCase{"disableEnableRestarts", 1000, true, {{400, disable}, {400, enable}}, 2500, {1400, 2400}},
        RuleCase{"enableLaterStartsThen", 1000, true, {{400, disable}, {700, enable}}, 2800, {1700, 2700}},
        RuleCase{"disableStops", 1000, true, {{1500, disable}}, 5000, {1000}},
        RuleCase{"intervalZeroNeverFires", 0, true, {}, 5000, {}},
        RuleCase{"intervalZeroThenSet", 0, true, {{500, interval(300)}}, 1200, {800, 1100}},
        RuleCase{"toZeroStops", 1000, true, {{1500, interval(0)}}, 5000, {1000}}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

TEST(TestClock, HandlerSeesItsOwnMomentAndDeadlineOrder)
{
    const QDateTime start(QDate(2024, 3, 4), QTime(10, 0));
    TestClockScope clock(start);
    Timer a(nullptr, 300, true);
    Timer b(nullptr, 200, true);
    std::vector<std::pair<char, qint64>> seen;
    const auto note = [&](char name) {
        seen.push_back({name, start.msecsTo(Clock::now())});
    };
    QObject::connect(&a, &Timer::timeout, [&] { note('a'); });
    QObject::connect(&b, &Timer::timeout, [&] { note('b'); });

    clock.advance(650);

    // At 600 both are due; "a" was armed at 300, before "b" at 400.
    const std::vector<std::pair<char, qint64>> expected{
        {'b', 200}, {'a', 300}, {'b', 400}, {'a', 600}, {'b', 600}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(start.msecsTo(Clock::now()), 650);
}

TEST(TestClock, HandlerRetimingItselfRestartsFromItsMoment)
{
    TestClockScope clock;
    const qint64 origin = Clock::monotonicMs();
    Timer t(nullptr, 1000, true);
    FireLog log(t, origin);
    QObject::connect(&t, &Timer::timeout, [&] { t.setInterval(300); });

    clock.advance(2000);

    EXPECT_EQ(log.moments, (std::vector<qint64>{1000, 1300, 1600, 1900}));
}

TEST(TestClock, HandlerArmingAnEarlierTimerFiresItWithinTheSameAdvance)
{
    TestClockScope clock;
    const qint64 origin = Clock::monotonicMs();
    Timer first(nullptr, 100, true);
    Timer second(nullptr, 50, false);
    FireLog log(second, origin);
    QObject::connect(&first, &Timer::timeout, [&] { first.setEnabled(false); second.setEnabled(true); });
    QObject::connect(&second, &Timer::timeout, [&] { second.setEnabled(false); });

    clock.advance(1000);

    EXPECT_EQ(log.moments, std::vector<qint64>{150});
}

// A buzzer pulse train built from two timers, as the terminal drives its
// buzzer: the pulse timer ends a pulse and arms the pause timer, which starts
// the next pulse. The rules under test decide where the edges fall.
class PulseTrain {
public:
    explicit PulseTrain(qint64 origin)
        : m_origin(origin)
    {
        QObject::connect(&pulse, &Timer::timeout, [this] {
            edge(0);
            pulse.setEnabled(false);
            if (m_repeats > 0) {
                pause.setInterval(m_off);
                pause.setEnabled(true);
                --m_repeats;
            }
        });
        QObject::connect(&pause, &Timer::timeout, [this] {
            pause.setInterval(m_off);
            pause.setEnabled(false);
            edge(1);
            pulse.setEnabled(true);
        });
    }
    void beep(int on, int off, int repeats)
    {
        m_off = off;
        m_repeats = repeats;
        edge(1);
        pulse.setInterval(on);
        pulse.setEnabled(true);
    }

    Timer pulse{nullptr, 1000, false};
    Timer pause{nullptr, 1000, false};
    std::vector<std::pair<qint64, int>> edges;

private:
    void edge(int level) { edges.push_back({Clock::monotonicMs() - m_origin, level}); }
    qint64 m_origin;
    int m_off = 0;
    int m_repeats = 0;
};

TEST(TestClock, PulseTrainOfThree)
{
    TestClockScope clock;
    PulseTrain train(Clock::monotonicMs());
    train.beep(200, 100, 2);
    clock.advance(2000);
    const std::vector<std::pair<qint64, int>> expected{
        {0, 1}, {200, 0}, {300, 1}, {500, 0}, {600, 1}, {800, 0}};
    EXPECT_EQ(train.edges, expected);
}

TEST(TestClock, SecondBeepWithSameLengthDoesNotLengthenThePulse)
{
    TestClockScope clock;
    PulseTrain train(Clock::monotonicMs());
    train.beep(1000, 0, 0);
    clock.advance(600);
    train.beep(1000, 0, 0);
    clock.advance(2000);
    const std::vector<std::pair<qint64, int>> expected{{0, 1}, {600, 1}, {1000, 0}};
    EXPECT_EQ(train.edges, expected);
}

TEST(TestClock, BeepWithOtherLengthRestartsThePulse)
{
    TestClockScope clock;
    PulseTrain train(Clock::monotonicMs());
    train.beep(200, 0, 0);
    clock.advance(50);
    train.beep(1000, 0, 0);
    clock.advance(3000);
    const std::vector<std::pair<qint64, int>> expected{{0, 1}, {50, 1}, {1050, 0}};
    EXPECT_EQ(train.edges, expected);
}

TEST(TestClock, TimersDestroyedOrDeletedByAHandlerNeverFire)
{
    TestClockScope clock;
    auto gone = std::make_unique<Timer>(nullptr, 100, true);
    gone.reset();
    Timer killer(nullptr, 500, true);
    auto victim = std::make_unique<Timer>(nullptr, 500, true);
    int victimFired = 0;
    QObject::connect(victim.get(), &Timer::timeout, [&] { ++victimFired; });
    QObject::connect(&killer, &Timer::timeout, [&] { victim.reset(); });

    clock.advance(2000);

    EXPECT_EQ(victimFired, 0);
}

TEST(TestClock, SetTestTimeMovesTheWallClockOnly)
{
    TestClockScope clock;
    Timer t(nullptr, 1000, true);
    int fired = 0;
    QObject::connect(&t, &Timer::timeout, [&] { ++fired; });
    const QDateTime midnight(QDate(2024, 3, 4), QTime(23, 59, 59, 500));
    Clock::setTestTime(midnight);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(Clock::now(), midnight);

    clock.advance(1000);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(Clock::now(), QDateTime(QDate(2024, 3, 5), QTime(0, 0, 0, 500)));
}

TEST(TestClock, RunningTimerMovesOntoTheTestClock)
{
    Timer t(nullptr, 50, true);
    int fired = 0;
    QObject::connect(&t, &Timer::timeout, [&] { ++fired; });
    TestClockScope clock;
    clock.advance(49);
    EXPECT_EQ(fired, 0);
    clock.advance(1);
    EXPECT_EQ(fired, 1);
}

TEST(SystemClock, TimerFiresFromTheEventLoop)
{
    ASSERT_FALSE(Clock::isTestClock());
    Timer t(nullptr, 5, true);
    int fired = 0;
    QObject::connect(&t, &Timer::timeout, [&] { ++fired; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return fired >= 2; }));
}

} // namespace
