// Outside programs: real runs, failures, and the recorder tests install.
#include "platform/commandrunner.h"
#include "platform/spawn.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using platform::CommandResult;
using platform::CommandRunner;
using platform::RecordingCommandRunner;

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

TEST(CommandRunner, StartDoesNotWait)
{
    CommandRunner runner;
    EXPECT_TRUE(runner.start("/bin/true", {}));
}

// Whether the child has been reaped (by anyone): its id is no longer ours.
bool reaped(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD;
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
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reaped(started) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(reaped(started));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a b|$HOME;ls|'q'|"));

    int status = 0;
    ASSERT_EQ(::waitpid(own, &status, WNOHANG), own);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(CommandRunner, RunThatOverstaysItsTimeLimitIsEnded)
{
    CommandRunner runner;
    const CommandResult r = runner.run("/bin/sleep", {"30"}, 100);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, -1);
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
