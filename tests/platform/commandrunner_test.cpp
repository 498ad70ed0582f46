// Outside programs: real runs, failures, and the recorder tests install.
#include "platform/commandrunner.h"
#include "platform/spawn.h"
#include "support/processcount.h"
#include "support/standinplayer.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

using platform::CommandResult;
using platform::CommandRunner;
using platform::RecordingCommandRunner;
using testsupport::StandInPlayer;

namespace {

TEST(CommandRunner, RunCapturesOutputAndPassesArgumentsUntouched)
{
    CommandRunner runner;
    // No shell: quotes, variables and separators reach the program as they are.
    const CommandResult r = runner.run("/bin/echo", {"hello", "$HOME;ls", "a b", "'q'"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, QByteArray("hello $HOME;ls a b 'q'\n"));
}

TEST(CommandRunner, RunMergesErrorOutputAndReportsTheExitCode)
{
    CommandRunner runner;
    const CommandResult r = runner.run("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, QByteArray("out\nerr\n"));
}

TEST(CommandRunner, UnknownProgramDoesNotStart)
{
    CommandRunner runner;
    const CommandResult r = runner.run("/nonexistent/imealtor-player", {"x.wav"});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(runner.start("/nonexistent/imealtor-player", {"x.wav"}));
    EXPECT_FALSE(runner.start("", {}));
}

// Whether the child has been reaped (by anyone): its id is no longer ours.
bool reaped(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
}

// The start returns while the program it started still runs: the stand-in
// stays blocked until the test ends it, so a start that waited for its end
// would only return once the stand-in gave up by itself, a minute later, and
// find it gone. Ended, it is reaped without anyone waiting for it.
TEST(CommandRunner, StartDoesNotWait)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath("pid");
    ASSERT_TRUE(CommandRunner().start("/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 60", pidFile}));

    qint64 pid = 0;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QFile f(pidFile);
            const QByteArray text = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            pid = text.endsWith('\n') ? text.trimmed().toLongLong() : 0;
            return pid > 0;
        },
        20000));
    EXPECT_TRUE(StandInPlayer::alive(pid)) << "the start returned only after the program had ended";
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    EXPECT_TRUE(testsupport::waitUntil([pid] { return reaped(pid_t(pid)); }, 20000));
}

// A started program gets its arguments as they are, runs without anyone
// waiting for it, and is reaped when it ends; a child someone else started
// and has not collected yet keeps its exit status for its owner.
TEST(CommandRunner, StartedProgramIsReapedAloneAndGetsItsArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const pid_t own = platform::spawnProgram("/bin/sh", {"-c", "exit 7"}, platform::ProcessGroupChoice::Terminal);
    ASSERT_GT(own, 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(own), &info, WEXITED | WNOWAIT), 0);  // ended, not collected

    const QString out = dir.filePath("args");
    const pid_t started = platform::spawnDetached(
        "/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, "a b", "$HOME;ls", "'q'"});
    ASSERT_GT(started, 0);
    EXPECT_TRUE(CommandRunner().start("/bin/true", {}));
    // Waits for the event, not for a time: the bound only ends a test that
    // would otherwise hang.
    ASSERT_TRUE(testsupport::waitUntil([started] { return reaped(started); }, 20000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a b|$HOME;ls|'q'|"));

    int status = 0;
    ASSERT_EQ(::waitpid(own, &status, WNOHANG), own);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The bound is the whole run: a command still running then is killed with
// whatever it started, and what it printed so far is kept.
TEST(CommandRunner, RunThatOverstaysItsBoundIsKilledWithWhatItStarted)
{
    const CommandResult r = CommandRunner().run("/bin/sh", {"-c", "sleep 60 & echo $!; wait"}, 300);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, -1);
    const pid_t helper = r.output.trimmed().toInt();
    ASSERT_GT(helper, 0) << r.output.constData();
    EXPECT_TRUE(testsupport::waitUntil([helper] { return !StandInPlayer::alive(helper); }, 20000));
}

// A crash is a command that ran and failed, not one that ran out of time;
// and the run ends when the command exits, even while something it left
// behind still holds its output open.
TEST(CommandRunner, EndsAreToldApart)
{
    const struct {
        const char *script;
        int exitCode;
        QByteArray output;
    } cases[] = {
        {"exit 3", 3, ""},
        {"echo before; kill -SEGV $$", -1, "before\n"},
        {"kill -ABRT $$", -1, ""},
        {"sleep 3 & echo done", 0, "done\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const CommandResult r = CommandRunner().run("/bin/sh", {"-c", c.script}, 60000);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.output, c.output);
    }
}

// A command ends with its leader, and a player with its own end: what either
// left running in its group does not outlive the run, nor the player's life.
TEST(CommandRunner, WhatACommandOrPlayerLeavesBehindEndsWithIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString leftFile = dir.filePath("left");
    const struct {
        const char *what;
        std::function<QByteArray()> leaveOneBehind; // the process id of the one left behind
    } cases[] = {
        {"run",
         [] {
             const CommandResult r = CommandRunner().run("/bin/sh", {"-c", "sleep 60 & echo $!"}, 60000);
             EXPECT_FALSE(r.timedOut);
             EXPECT_EQ(r.exitCode, 0);
             return r.output;
         }},
        {"player",
         [&] {
             EXPECT_TRUE(CommandRunner().play("/bin/sh", {"-c", "sleep 60 & echo $! > \"$0\"; exit 0", leftFile}));
             QByteArray pid;
             testsupport::waitUntil([&] {
                 QFile f(leftFile);
                 pid = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                 return pid.endsWith('\n');
             }, 20000);
             return pid;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 left = c.leaveOneBehind().trimmed().toLongLong();
        ASSERT_GT(left, 0);
        // Within half a player's life: one killed only at its end fails here.
        EXPECT_TRUE(testsupport::waitUntil([left] { return !StandInPlayer::alive(left); }, platform::PlayerLifeMs / 2))
            << "what the leader left behind still runs";
    }
}

// A command that prints more than is kept is not held up by a full pipe.
TEST(CommandRunner, OutputIsBounded)
{
    const CommandResult r = CommandRunner().run("/bin/sh", {"-c", "head -c 3000000 /dev/zero; echo end >&2"}, 60000);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output.size(), CommandRunner::MaxOutputBytes);
}

// A helper that is not installed is tried again and again (the service
// menu's ping every second): no start, failed or not, may keep a descriptor.
TEST(CommandRunner, StartsLeaveNoDescriptorBehind)
{
    CommandRunner runner;
    const struct {
        const char *what;
        std::function<bool()> start;
        bool started;
    } cases[] = {
        {"run, not installed", [&] { return runner.run("imealtor-not-installed", {"-c", "1"}, 3000).started; }, false},
        {"start, not installed", [&] { return runner.start("imealtor-not-installed", {}); }, false},
        {"play, not installed", [&] { return runner.play("imealtor-not-installed", {}); }, false},
        {"run, not executable", [&] { return runner.run("/etc/hostname", {}, 3000).started; }, false},
        {"run that works", [&] { return runner.run("/bin/true", {}, 3000).started; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = testsupport::openDescriptorCount();
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(c.start(), c.started);
        EXPECT_EQ(testsupport::openDescriptorCount(), before);
    }
}

// The program is stopped where its file reaches the limit: the disk never
// holds more of it. A program without a limit writes the whole file.
TEST(CommandRunner, AFileLimitStopsTheProgramThere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString limited = dir.filePath("limited");
    const QString free = dir.filePath("free");
    CommandRunner runner;
    const QStringList write{"if=/dev/zero", "bs=64k", "count=16"};

    const CommandResult stopped = runner.runWithFileLimit("/bin/dd", QStringList(write) << "of=" + limited, 10000, 1000);
    const CommandResult whole = runner.run("/bin/dd", QStringList(write) << "of=" + free, 10000);

    EXPECT_NE(stopped.exitCode, 0);
    EXPECT_EQ(QFile(limited).size(), 1000);
    EXPECT_EQ(whole.exitCode, 0);
    EXPECT_EQ(QFile(free).size(), 16 * 65536);
}

TEST(CommandRunner, InstalledRecorderReceivesEveryCall)
{
    RecordingCommandRunner recorder;
    recorder.result = {true, 0, "64 bytes from 127.0.0.1\n"};
    CommandRunner::setInstance(&recorder);
    EXPECT_EQ(&CommandRunner::instance(), &recorder);

    EXPECT_TRUE(CommandRunner::instance().start("aplay", {"/opt/iMealtor/Sound/1.wav"}));
    const CommandResult r = CommandRunner::instance().run("ping", {"-c", "1", "127.0.0.1"}, 5000);
    EXPECT_EQ(r.output, QByteArray("64 bytes from 127.0.0.1\n"));
    recorder.result.started = false;
    EXPECT_FALSE(CommandRunner::instance().start("cvlc", {}));

    CommandRunner::setInstance(nullptr);
    EXPECT_NE(&CommandRunner::instance(), &recorder);

    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].program, QStringLiteral("aplay"));
    EXPECT_EQ(recorder.calls[0].args, QStringList{"/opt/iMealtor/Sound/1.wav"});
    EXPECT_FALSE(recorder.calls[0].waited);
    EXPECT_EQ(recorder.calls[1].program, QStringLiteral("ping"));
    EXPECT_EQ(recorder.calls[1].args, (QStringList{"-c", "1", "127.0.0.1"}));
    EXPECT_TRUE(recorder.calls[1].waited);
    EXPECT_EQ(recorder.calls[1].timeoutMs, 5000);
    EXPECT_EQ(recorder.calls[2].program, QStringLiteral("cvlc"));
}

} // namespace
