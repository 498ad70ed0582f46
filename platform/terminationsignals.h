#pragma once
// SIGTERM, SIGINT and SIGHUP as a Qt signal on the thread that made the
// object, so that a stop by the service manager (or a hang-up) ends the
// program through its event loop (the end logged, the ports closed) instead
// of in the middle of anything.
// One object at a time; the signals go back to their default when it dies.
#include <QObject>

#include <array>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the signals could not be caught (they then end the process
    // as before).
    bool isActive() const { return m_notifier != nullptr; }

    // A caught signal has arrived while an object listens, whether or not
    // the event loop has delivered it yet: work that blocks the loop (one
    // server call after another) can end early instead of keeping the stop
    // waiting. Safe to ask from any thread.
    static bool arrived();

signals:
    void received(int signalNumber);

private:
    void drain();

    std::array<int, 2> m_pipe{-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
