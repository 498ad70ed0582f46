#include "processgroup.h"

#include "spawn.h"

#include <csignal>

#include <unistd.h>

namespace platform {

namespace {

// How long stop() waits for a killed leader before leaving it to be reaped
// in the background.
constexpr int KillWaitMs = 1000;

} // namespace

ProcessGroup::~ProcessGroup()
{
    stop();
}

bool ProcessGroup::start(const QString &program, const QStringList &args)
{
    stop();
    const pid_t pid = spawnProgram(program, args, ProcessGroupChoice::OwnGroup);
    if (pid <= 0)
        return false;
    m_pid = pid;
    return true;
}

void ProcessGroup::stop(int graceMs)
{
    const pid_t pid = m_pid;
    if (pid <= 0)
        return;
    m_pid = 0;
    // Someone else reaped the leader: its id may belong to a stranger now.
    if (childState(pid) == ChildState::NotOurs)
        return;

    const int exitFd = openExitFd(pid);
    ::kill(-pid, SIGTERM);
    if (!waitForExit(pid, exitFd, graceMs)) {
        ::kill(-pid, SIGKILL);
        waitForExit(pid, exitFd, KillWaitMs);
    }
    if (exitFd >= 0)
        ::close(exitFd);
    // Whatever the leader left behind in its group goes too. A leader held
    // in the kernel past the kill is reaped when it gets out, without
    // holding the screen.
    if (hasExited(pid))
        endGroupAndReap(pid);
    else
        reapInBackground(pid);
}

} // namespace platform
