#include "processgroup.h"

#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// How long stop() waits for a killed leader before leaving it to a later call.
constexpr int KillWaitMs = 1000;

enum class LeaderState { Running, Ended, NotOurs };

// Looks at the leader without reaping it, so its id stays reserved.
LeaderState leaderState(pid_t pid)
{
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == EINTR ? LeaderState::Running : LeaderState::NotOurs;
    return info.si_pid == pid ? LeaderState::Ended : LeaderState::Running;
}

// Reaps the leader if it has ended; true when it is gone for good.
bool reap(pid_t pid)
{
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD))
            return true;
        if (r < 0 && errno == EINTR)
            continue;
        return false;
    }
}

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
    reapLeftovers();
    const pid_t pid = m_pid;
    if (pid <= 0)
        return;
    m_pid = 0;
    // Someone else reaped the leader: its id may belong to a stranger now.
    if (leaderState(pid) == LeaderState::NotOurs)
        return;

    const int exitFd = openExitFd(pid);
    ::kill(-pid, SIGTERM);
    waitForExit(pid, exitFd, graceMs);
    // Whatever the leader left behind in its group goes too.
    ::kill(-pid, SIGKILL);
    if (!waitForExit(pid, exitFd, KillWaitMs) || !reap(pid))
        m_dying.push_back(pid);
    if (exitFd >= 0)
        ::close(exitFd);
}

void ProcessGroup::reapLeftovers()
{
    std::erase_if(m_dying, [](pid_t pid) { return reap(pid); });
}

} // namespace platform
