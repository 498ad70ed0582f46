#include "spawn.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

// Players not yet reaped, oldest first. `ending` ones have been killed and
// no longer count as alive. An entry leaves before its child is reaped, so a
// signal sent under the lock never reaches a stranger.
struct Player {
    pid_t pid;
    bool ending;
};
std::mutex playersMutex;
std::deque<Player> players;
// How long a player may live; PlayerLifeMs except in tests.
std::atomic<int> playerLifeMs{PlayerLifeMs};

void endPlayer(Player &player)
{
    ::kill(-player.pid, SIGKILL);
    player.ending = true;
}

void reapPlayer(pid_t pid, int lifeMs)
{
    const int exitFd = openExitFd(pid);
    if (!waitForExit(pid, exitFd, lifeMs)) {
        {
            const std::lock_guard lock(playersMutex);
            for (Player &p : players)
                if (p.pid == pid && !p.ending)
                    endPlayer(p);
        }
        waitForExit(pid, exitFd, -1);
    }
    if (exitFd >= 0)
        ::close(exitFd);
    {
        const std::lock_guard lock(playersMutex);
        std::erase_if(players, [pid](const Player &p) { return p.pid == pid; });
    }
    endGroupAndReap(pid);
}

} // namespace

pid_t spawnProgram(const QString &program, const QStringList &args, ProcessGroupChoice group, int outputFd)
{
    if (program.isEmpty())
        return 0;

    std::vector<QByteArray> storage;
    storage.reserve(size_t(args.size()) + 1);
    storage.push_back(program.toLocal8Bit());
    for (const QString &arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    }
    // Nothing of the terminal's own (serial line, sockets, logs) reaches the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (group == ProcessGroupChoice::OwnGroup) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

int openExitFd(pid_t pid)
{
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0)
        return -1;
    ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    return int(fd);
}

ChildState childState(pid_t pid)
{
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid ? ChildState::Ended : ChildState::Running;
        if (errno != EINTR)
            return ChildState::NotOurs;
    }
}

bool hasExited(pid_t pid)
{
    // Not ours any more: nothing left to wait for.
    return childState(pid) != ChildState::Running;
}

bool waitForExit(pid_t pid, int exitFd, int ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        if (hasExited(pid))
            return true;
        int wait = -1;
        if (ms >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            wait = int(left.count());
        }
        if (exitFd >= 0) {
            pollfd end{exitFd, POLLIN, 0};
            ::poll(&end, 1, wait);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait < 0 ? ExitPollMs : std::min(ExitPollMs, wait)));
        }
    }
}

int reapChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int endGroupAndReap(pid_t leader)
{
    // Only while the leader is an unreaped child of ours is the group id
    // still its own.
    if (childState(leader) == ChildState::Ended)
        ::kill(-leader, SIGKILL);
    return reapChild(leader);
}

void reapInBackground(pid_t pid)
{
    // The thread sleeps in the kernel until the child ends, then is gone;
    // the screen's thread never waits.
    std::thread([pid] { reapChild(pid); }).detach();
}

pid_t spawnDetached(const QString &program, const QStringList &args)
{
    const pid_t pid = spawnProgram(program, args, ProcessGroupChoice::Terminal);
    if (pid <= 0)
        return 0;
    reapInBackground(pid);
    return pid;
}

pid_t spawnPlayer(const QString &program, const QStringList &args)
{
    const pid_t pid = spawnProgram(program, args, ProcessGroupChoice::OwnGroup);
    if (pid <= 0)
        return 0;
    {
        const std::lock_guard lock(playersMutex);
        auto alive = std::count_if(players.begin(), players.end(), [](const Player &p) { return !p.ending; });
        for (Player &p : players) {
            if (alive < MaxPlayers)
                break;
            if (!p.ending) {
                endPlayer(p);
                --alive;
            }
        }
        players.push_back({pid, false});
    }
    std::thread([pid, lifeMs = playerLifeMs.load()] { reapPlayer(pid, lifeMs); }).detach();
    return pid;
}

void setPlayerLifeForTest(int ms)
{
    playerLifeMs.store(ms);
}

void resetPlayersForTest()
{
    playerLifeMs.store(PlayerLifeMs);
    const std::lock_guard lock(playersMutex);
    for (Player &p : players)
        if (!p.ending)
            endPlayer(p);
}

} // namespace platform
