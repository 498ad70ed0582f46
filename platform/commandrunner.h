#pragma once
// Runs outside programs with argument lists, never through a shell.
// The program uses CommandRunner::instance(); tests install a recorder.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

struct CommandResult {
    bool started = false;  // the program could be started
    int exitCode = -1;     // -1 when it did not exit by itself (killed, crashed)
    QByteArray output;     // standard output and error, merged (at most MaxOutputBytes)
    bool timedOut = false; // still running at the bound, and killed there
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // A command that hangs must not hold the screen: nothing waits longer.
    static constexpr int DefaultTimeoutMs = 10000;
    // The output kept of one run; the rest is read and dropped.
    static constexpr qsizetype MaxOutputBytes = 1024 * 1024;
    // Runs and waits, capturing the output. The bound timeoutMs
    // (DefaultTimeoutMs when not positive) is the whole run, from the start
    // to the exit: a command still running then is killed with everything it
    // started (it runs in a process group of its own), and the call returns.
    // What a command leaves running in its group when it exits ends with it.
    // Started through platform/spawn.h, like every outside program.
    virtual CommandResult run(const QString &program, const QStringList &args,
                              int timeoutMs = DefaultTimeoutMs);
    // As run(), but no file the program writes can grow past maxFileBytes:
    // the kernel stops the program there (a download larger than its bound
    // ends with the file cut at maxFileBytes, and the disk never fills with it).
    // Not started also when the program could not be run under the limit (an
    // exit status of 126 or 127, which the programs run so never use).
    virtual CommandResult runWithFileLimit(const QString &program, const QStringList &args, int timeoutMs,
                                           qint64 maxFileBytes);
    // Starts without waiting (sounds, radio) and without forking the
    // terminal (platform/spawn.h); the program is reaped by its own process
    // id off the caller's thread. False when it could not start.
    virtual bool start(const QString &program, const QStringList &args);
    // Starts a sound player as start() does, within the players' bounds
    // (platform/spawn.h: spawnPlayer). False when it could not start.
    virtual bool play(const QString &program, const QStringList &args);

    static CommandRunner &instance();
    // Installs a runner (not owned); nullptr restores the real one.
    static void setInstance(CommandRunner *runner);
};

// Records every call instead of running anything; for tests and benches.
class RecordingCommandRunner : public CommandRunner {
public:
    struct Call {
        QString program;
        QStringList args;
        bool waited;
        int timeoutMs = -1;  // run() only
        qint64 maxFileBytes = 0;  // runWithFileLimit() only
    };
    CommandResult run(const QString &program, const QStringList &args,
                      int timeoutMs = DefaultTimeoutMs) override;
    CommandResult runWithFileLimit(const QString &program, const QStringList &args, int timeoutMs,
                                   qint64 maxFileBytes) override;
    bool start(const QString &program, const QStringList &args) override;
    // Recorded as a start.
    bool play(const QString &program, const QStringList &args) override;

    std::vector<Call> calls;
    CommandResult result{true, 0, {}};  // what run() answers; start() and play() answer result.started
};

} // namespace platform
