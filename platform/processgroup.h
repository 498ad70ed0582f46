#pragma once
// A program started in a process group of its own, so that it can be ended
// together with everything it started (a player behind "sudo" is a child of
// sudo: a signal to sudo alone can leave the player running). No shell is
// involved: the arguments reach the program exactly as given.
//
// The leader is reaped only after its group has been signalled: as long as it
// is not reaped its process id, and so the group id, cannot be given to
// another process, so a signal never reaches a stranger.
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace platform {

class ProcessGroup {
public:
    // Time the group gets to end by itself before it is killed.
    static constexpr int DefaultGraceMs = 300;

    ProcessGroup() = default;
    // Ends a group still running: a player must not outlive the terminal.
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup &) = delete;
    ProcessGroup &operator=(const ProcessGroup &) = delete;

    // Ends the group started before, then starts the program (looked up in
    // PATH when it has no slash) in a new group, with standard input from
    // /dev/null. False when it could not be started.
    bool start(const QString &program, const QStringList &args);

    // Asks the whole group to end (SIGTERM), waits up to graceMs for its
    // leader, then kills whatever is left of it (SIGKILL) and reaps the
    // leader. Does nothing when nothing was started.
    void stop(int graceMs = DefaultGraceMs);

    // The leader's process id while a started group has not been stopped
    // (the leader may have ended by itself meanwhile); 0 otherwise.
    pid_t processId() const { return m_pid; }

private:
    pid_t m_pid = 0;
};

} // namespace platform
