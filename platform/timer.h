#pragma once
// A timer with the old toolkit's rules, on which the buzzer trains and the
// dead times rely:
//  - enabling an enabled timer, or giving it the interval it already has,
//    does not restart it;
//  - a different interval restarts a running timer;
//  - disabling and enabling again restarts it;
//  - an interval of 0 never fires.
// It runs on QTimer, or on the manual test clock when Clock::isTestClock().
#include <QObject>

class QTimer;

namespace platform {

class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr, int intervalMs = 1000, bool enabled = false);
    ~Timer() override;

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    int interval() const { return m_interval; }
    void setInterval(int ms);

signals:
    void timeout();

private:
    friend class Clock;
    void restart();
    void stop();
    void fire();

    bool m_enabled = false;
    int m_interval = 1000;
    QTimer *m_qtimer = nullptr;
    // Manual clock only; guarded by the clock's lock.
    bool m_scheduled = false;
    qint64 m_deadline = 0;
    quint64 m_order = 0; // breaks ties between equal deadlines: armed first fires first
};

} // namespace platform
