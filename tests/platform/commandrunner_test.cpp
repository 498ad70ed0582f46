// Outside programs: real runs, failures, and the recorder tests install.
#include "platform/commandrunner.h"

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

TEST(CommandRunner, RunThatOverstaysItsTimeLimitIsEnded)
{
    CommandRunner runner;
    const CommandResult r = runner.run("/bin/sleep", {"30"}, 100);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, -1);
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
