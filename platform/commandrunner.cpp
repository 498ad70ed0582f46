#include "commandrunner.h"

#include "spawn.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<CommandRunner *> installed{nullptr};

// Reads what the pipe holds now; false once every writer has closed it.
bool drain(int fd, QByteArray &output)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, qMin<qsizetype>(got, CommandRunner::MaxOutputBytes - output.size()));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
}

// The real run, shared by both ways of running: a runner that overrides one
// of them and hands a call on to the real other gets a real run.
CommandResult runProcess(const QString &program, const QStringList &args, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    CommandResult result;
    if (timeoutMs <= 0)
        timeoutMs = CommandRunner::DefaultTimeoutMs;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    // Only our end: the command's writes must block on a full pipe.
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    // A group of its own: at the bound, whatever the command started goes too.
    const pid_t pid = spawnProgram(program, args, ProcessGroupChoice::OwnGroup, pipeFds[1]);
    ::close(pipeFds[1]);
    if (pid <= 0) {
        ::close(pipeFds[0]);
        return result;
    }
    result.started = true;
    const int exitFd = openExitFd(pid);

    // The run ends when the command exits, even if something it left behind
    // still holds the pipe open.
    bool pipeOpen = true;
    bool exited = false;
    for (;;) {
        if (pipeOpen)
            pipeOpen = drain(pipeFds[0], result.output);
        if (hasExited(pid)) {
            exited = true;
            if (pipeOpen)
                drain(pipeFds[0], result.output);
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd fds[2];
        nfds_t count = 0;
        if (pipeOpen)
            fds[count++] = {pipeFds[0], POLLIN, 0};
        if (exitFd >= 0)
            fds[count++] = {exitFd, POLLIN, 0};
        ::poll(fds, count, exitFd >= 0 ? int(left) : qMin(int(left), ExitPollMs));
    }
    ::close(pipeFds[0]);
    if (exitFd >= 0)
        ::close(exitFd);

    if (!exited) {
        // Not yet reaped, so the group id is still this command's.
        ::kill(-pid, SIGKILL);
        result.timedOut = true;
        reapInBackground(pid);
        return result;
    }
    // The run is over: nothing the command left behind outlives it.
    const int status = endGroupAndReap(pid);
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace

CommandResult CommandRunner::run(const QString &program, const QStringList &args, int timeoutMs)
{
    return runProcess(program, args, timeoutMs);
}

CommandResult CommandRunner::runWithFileLimit(const QString &program, const QStringList &args, int timeoutMs,
                                              qint64 maxFileBytes)
{
    // posix_spawn cannot set a limit in the child, and setting it in the
    // terminal for the moment of the start would stop the terminal's own
    // writes on its other threads. prlimit (util-linux, on every Debian
    // system) sets it and then becomes the program, so the process id, the
    // group and the exit status stay the program's own.
    QStringList limited{QStringLiteral("--fsize=") + QString::number(maxFileBytes), QStringLiteral("--"), program};
    limited << args;
    CommandResult result = runProcess(QStringLiteral("prlimit"), limited, timeoutMs);
    // prlimit says as the shell does that it could not become the program
    // (126: not executable, 127: not found).
    if (result.exitCode == 126 || result.exitCode == 127)
        result.started = false;
    return result;
}

bool CommandRunner::start(const QString &program, const QStringList &args)
{
    return spawnDetached(program, args) > 0;
}

bool CommandRunner::play(const QString &program, const QStringList &args)
{
    return spawnPlayer(program, args) > 0;
}

CommandRunner &CommandRunner::instance()
{
    static CommandRunner real;
    CommandRunner *runner = installed.load();
    return runner ? *runner : real;
}

void CommandRunner::setInstance(CommandRunner *runner)
{
    installed.store(runner);
}

CommandResult RecordingCommandRunner::run(const QString &program, const QStringList &args, int timeoutMs)
{
    calls.push_back({program, args, true, timeoutMs});
    return result;
}

CommandResult RecordingCommandRunner::runWithFileLimit(const QString &program, const QStringList &args,
                                                      int timeoutMs, qint64 maxFileBytes)
{
    calls.push_back({program, args, true, timeoutMs, maxFileBytes});
    return result;
}

bool RecordingCommandRunner::start(const QString &program, const QStringList &args)
{
    calls.push_back({program, args, false, -1});
    return result.started;
}

bool RecordingCommandRunner::play(const QString &program, const QStringList &args)
{
    return start(program, args);
}

} // namespace platform
