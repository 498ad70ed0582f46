// The helper every test ends the real program through says how it ended:
// clean only for a normal exit with status 0 after it was asked to end (or,
// where the test waits for that, on its own); a program its test left
// running is stopped and its end checked when the test lets go of it.
// Stand-in programs, scripts that end as told, play the real one.
#include "support/runningprogram.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest-spi.h>

namespace {

// An executable shell script in `dir` with `body`; its path, empty when it
// could not be written.
QString script(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + "\n") < 0)
        return {};
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A script that sets its reply to SIGTERM, says it is ready, then waits.
QString standIn(const QTemporaryDir &dir, const QString &name, const QByteArray &onTerm)
{
    return script(dir, name, onTerm + "\n: > \"$0.ready\"\nwhile :; do sleep 0.05; done");
}

// Starts the stand-in and waits until it is ready for its signal.
bool launchReady(testsupport::RunningProgram &program, const QString &path)
{
    return !path.isEmpty() && program.launch(path, QProcessEnvironment::systemEnvironment())
        && testsupport::waitUntil([&] { return QFile::exists(path + QStringLiteral(".ready")); });
}

} // namespace

TEST(RunningProgram, AStopIsCleanOnlyForStatusZeroAfterTheSignal)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char *what;
        QByteArray onTerm;
        bool clean;
        const char *said;
    } cases[] = {
        {"ends with status 0", "trap 'exit 0' TERM", true, "ended cleanly"},
        {"ends with status 3", "trap 'exit 3' TERM", false, "it exited with status 3"},
        {"dies of the signal", "", false, "it died of signal 15"},
        {"had ended on its own with status 0", "exit 0", false, "had ended before it was asked to"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = standIn(dir, QStringLiteral("program%1").arg(++n), c.onTerm);
        testsupport::RunningProgram program;
        if (c.onTerm.startsWith("exit")) {
            ASSERT_TRUE(program.launch(path, QProcessEnvironment::systemEnvironment()));
            ASSERT_TRUE(program.process().waitForFinished(testsupport::BusyMachineWaitMs));
        } else {
            ASSERT_TRUE(launchReady(program, path));
        }
        const testing::AssertionResult end = program.stop();
        EXPECT_EQ(bool(end), c.clean);
        EXPECT_NE(std::string(end.message()).find(c.said), std::string::npos) << end.message();
        EXPECT_FALSE(program.stop()) << "a program was stopped twice";
    }
}

TEST(RunningProgram, AProgramEndingByItselfIsCleanOnlyWithStatusZero)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int status : {0, 3}) {
        SCOPED_TRACE(status);
        const QString path = script(dir, QStringLiteral("ends%1").arg(status), "exit " + QByteArray::number(status));
        ASSERT_FALSE(path.isEmpty());
        testsupport::RunningProgram ending;
        ASSERT_TRUE(ending.launch(path, QProcessEnvironment::systemEnvironment()));
        EXPECT_EQ(bool(ending.waitForEnd(testsupport::BusyMachineWaitMs)), status == 0);
    }
}

// A test that forgets to end its program fails all the same when the
// program's end is not clean.
TEST(RunningProgram, AProgramItsTestLeftRunningIsCheckedAsItGoes)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString clean = standIn(dir, QStringLiteral("clean"), "trap 'exit 0' TERM");
    const QString unclean = standIn(dir, QStringLiteral("unclean"), "trap 'exit 3' TERM");
    {
        testsupport::RunningProgram program;
        ASSERT_TRUE(launchReady(program, clean));
    }
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::RunningProgram program;
            ASSERT_TRUE(launchReady(program, unclean));
        },
        "left running by its test, and at its stop it exited with status 3");
}
