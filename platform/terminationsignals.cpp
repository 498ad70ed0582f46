#include "terminationsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The write end of the pipe, for the handler; -1 while no object listens.
std::atomic<int> writeEnd{-1};
// Set by the handler, cleared while no object listens.
std::atomic<bool> signalArrived{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// A hang-up (the session or terminal the program was started from going
// away) must not end it in the middle of an issue either.
constexpr std::array<int, 3> Caught{SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int signalNumber)
{
    // Only async-signal-safe calls here: a lock-free store and one byte into
    // the pipe.
    const int fd = writeEnd.load();
    if (fd >= 0) {
        signalArrived.store(true);
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        m_pipe = {-1, -1};
        return;
    }
    signalArrived.store(false);
    writeEnd.store(m_pipe[1]);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : Caught)
        ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    for (int s : Caught)
        ::signal(s, SIG_DFL);
    writeEnd.store(-1);
    signalArrived.store(false);
    delete m_notifier;
    for (int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool TerminationSignals::arrived()
{
    return signalArrived.load();
}

void TerminationSignals::drain()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        emit received(byte);
}

} // namespace platform
