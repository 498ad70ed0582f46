#include "timer.h"

#include "clock.h"

#include <QTimer>

namespace platform {

Timer::Timer(QObject *parent, int intervalMs, bool enabled)
    : QObject(parent)
    , m_enabled(enabled)
    , m_interval(intervalMs)
{
    Clock::timerCreated(this);
    if (m_enabled)
        restart();
}

Timer::~Timer()
{
    Clock::timerDestroyed(this);
}

void Timer::setEnabled(bool on)
{
    if (on == m_enabled)
        return; // enabling a running timer must not restart its period
    m_enabled = on;
    if (on)
        restart();
    else
        stop();
}

void Timer::setInterval(int ms)
{
    if (ms == m_interval)
        return; // the same interval leaves the running period alone
    m_interval = ms;
    if (m_enabled)
        restart();
}

void Timer::stop()
{
    if (m_qtimer)
        m_qtimer->stop();
    Clock::unschedule(this);
}

void Timer::restart()
{
    stop();
    if (!m_enabled || m_interval <= 0)
        return;
    if (Clock::isTestClock()) {
        Clock::schedule(this);
        return;
    }
    if (!m_qtimer) {
        m_qtimer = new QTimer(this);
        m_qtimer->setTimerType(Qt::PreciseTimer);
        connect(m_qtimer, &QTimer::timeout, this, &Timer::fire);
    }
    m_qtimer->start(m_interval);
}

void Timer::fire()
{
    emit timeout();
}

} // namespace platform
