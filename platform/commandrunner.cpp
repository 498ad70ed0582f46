#include "commandrunner.h"

#include "spawn.h"

#include <QProcess>

#include <atomic>
#include <sys/resource.h>

namespace platform {

namespace {

std::atomic<CommandRunner *> installed{nullptr};

// Both ways of running, for the real runner: a runner that overrides one of
// them and hands a call to the real one gets a real run.
CommandResult runProcess(const QString &program, const QStringList &args, int timeoutMs, qint64 maxFileBytes)
{
    CommandResult result;
    if (timeoutMs <= 0)
        timeoutMs = CommandRunner::DefaultTimeoutMs;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (maxFileBytes > 0) {
        // Runs in the child between fork and exec: a system call only. A
        // lower limit the program was given already stays.
        process.setChildProcessModifier([maxFileBytes] {
            rlimit limit{};
            if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
                return;
            if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(maxFileBytes))
                limit.rlim_cur = rlim_t(maxFileBytes);
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        result.output = process.readAll();
        return result; // exitCode stays -1: it did not end by itself
    }
    result.output = process.readAll();
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

} // namespace

CommandResult CommandRunner::run(const QString &program, const QStringList &args, int timeoutMs)
{
    return runProcess(program, args, timeoutMs, 0);
}

CommandResult CommandRunner::runWithFileLimit(const QString &program, const QStringList &args, int timeoutMs,
                                              qint64 maxFileBytes)
{
    return runProcess(program, args, timeoutMs, maxFileBytes);
}

bool CommandRunner::start(const QString &program, const QStringList &args)
{
    return spawnDetached(program, args) > 0;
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

} // namespace platform
