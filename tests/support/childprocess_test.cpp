// A program a test starts goes with the test, also when the test ends in the
// moment between the program's fork and the setting of the signal that its
// end sends: then the program does not start at all.
#include "support/childprocess.h"
#include "support/eventwait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Run with this variable set, the test is the owner: it starts a program
// that would write the file the variable names. The program's fork, before
// its signal is set, says its process number and kills the owner.
constexpr char OwnerVariable[] = "IMEALTOR_CHILD_PROCESS_OWNER";

TEST(ChildProcess, AProgramWhoseTestEndedBeforeItsSignalWasSetDoesNotStart)
{
    if (qEnvironmentVariableIsSet(OwnerVariable)) {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.setChildProcessModifier([] {
            const pid_t owner = ::getppid();
            ::dprintf(STDOUT_FILENO, "program: %d\n", int(::getpid()));
            ::kill(owner, SIGKILL);
            while (::getppid() == owner)
                ::usleep(1000);
        });
        testsupport::endWithThisProcess(program);
        program.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("echo started > \"$0\""), qEnvironmentVariable(OwnerVariable)});
        program.waitForFinished(testsupport::BusyMachineWaitMs);
        return;
    }

    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("started"));
    // The orphaned program comes to this process, which collects it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Reaper {
        ~Reaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } reaper;

    QProcess owner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(OwnerVariable), marker);
    owner.setProcessEnvironment(env);
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testsupport::endWithThisProcess(owner);
    const ::testing::TestInfo *self = ::testing::UnitTest::GetInstance()->current_test_info();
    owner.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(self->test_suite_name()),
                                                           QLatin1String(self->name()))});
    ASSERT_TRUE(owner.waitForFinished(testsupport::BusyMachineWaitMs)) << "the owner was not killed";
    pid_t program = 0;
    for (const QByteArray &line : owner.readAllStandardOutput().split('\n')) {
        if (line.startsWith("program: "))
            program = pid_t(line.mid(9).toLongLong());
    }
    ASSERT_GT(program, 0) << "the owner started no program";

    int status = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] { return ::waitpid(program, &status, WNOHANG) == program; }))
        << "program " << program << " outlived its owner";
    EXPECT_FALSE(QFile::exists(marker)) << "the program ran after its owner had ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
}

} // namespace
