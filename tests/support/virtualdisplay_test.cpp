// The virtual display of the end-to-end tests owns its X server: each display
// serves only the clients that hold its own key, and once the object is gone
// its server is gone too, not left running or waiting to be collected, also
// when a client has just left and the server is in the reset that follows;
// nor is its socket left, however the server ended, even when the test
// process that owned it was killed.
#include "support/processcount.h"
#include "support/virtualdisplay.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

using testsupport::VirtualDisplay;

namespace {

// The start time of process `pid` (field 22 of its stat), which tells the
// process apart from a later one under the same number; empty once no
// process has the number. A process that ended and was not collected still
// has its stat.
QByteArray startTime(qint64 pid)
{
    const QByteArray stat = testsupport::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

class VirtualDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (xvfb.isEmpty() || xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/install-deps installs both)";
    }

    // The screen's size as a client of the display finds it ("480 800");
    // empty when the display refused the client.
    QByteArray screenSize(const QProcessEnvironment &env) const
    {
        QProcess client;
        client.setProcessEnvironment(env);
        client.start(xdotool, {QStringLiteral("getdisplaygeometry")});
        if (!client.waitForFinished(testsupport::BusyMachineWaitMs)) {
            testsupport::endProcess(client, 0);
            return {};
        }
        if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
            return {};
        return client.readAllStandardOutput().trimmed();
    }

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
};

TEST_F(VirtualDisplayTest, EachDisplayServesOnlyTheClientsThatHoldItsOwnKey)
{
    const VirtualDisplay first(xvfb);
    const VirtualDisplay second(xvfb);
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(second.isValid());
    EXPECT_NE(first.environment().value(QStringLiteral("DISPLAY")),
              second.environment().value(QStringLiteral("DISPLAY")));

    EXPECT_EQ(screenSize(first.environment()), "480 800");
    EXPECT_EQ(screenSize(second.environment()), "480 800");
    QProcessEnvironment otherKey = first.environment();
    otherKey.insert(QStringLiteral("XAUTHORITY"), second.environment().value(QStringLiteral("XAUTHORITY")));
    EXPECT_EQ(screenSize(otherKey), "");
}

TEST_F(VirtualDisplayTest, ItsServerIsEndedAndCollectedWithItEvenRightAfterAClientLeft)
{
    for (int round = 0; round < 30; ++round) {
        qint64 server = 0;
        QByteArray started;
        QString socket;
        QByteArray socketIdentity;
        {
            const VirtualDisplay display(xvfb);
            ASSERT_TRUE(display.isValid()) << "round " << round;
            server = display.serverPid();
            started = startTime(server);
            ASSERT_FALSE(started.isEmpty()) << "round " << round;
            socket = display.socketPath();
            socketIdentity = testsupport::fileIdentity(socket);
            ASSERT_FALSE(socketIdentity.isEmpty()) << "round " << round;
            // The client's leaving makes the server reset; the display is
            // ended at once, while it may still be resetting.
            ASSERT_EQ(screenSize(display.environment()), "480 800") << "round " << round;
        }
        ASSERT_NE(startTime(server), started) << "round " << round << ": server " << server
                                              << " still runs or was not collected";
        ASSERT_EQ(testsupport::runningChildren(), QList<qint64>()) << "round " << round;
        // Another server may have taken the number since, under the same name.
        ASSERT_NE(testsupport::fileIdentity(socket), socketIdentity) << "round " << round << ": " << qPrintable(socket);
    }
}

// Whether process `pid`, started at `started`, has ended (it may wait to
// be collected).
bool ended(qint64 pid, const QByteArray &started)
{
    const QByteArray stat = testsupport::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    return startTime(pid) != started || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// A later X server's socket under the name of a dead one's, made the way the
// server makes it: the number's abstract name first, which keeps every
// other server off the number, then a file in place of the dead one's.
// Invalid when a real server took the number first.
class LaterServerSocket {
public:
    explicit LaterServerSocket(const QString &path)
        : m_path(QFile::encodeName(path))
    {
        if (!bindTo(m_abstract, QByteArray(1, '\0') + m_path))
            return;
        ::unlink(m_path.constData());
        m_valid = bindTo(m_file, m_path);
    }
    ~LaterServerSocket()
    {
        if (m_valid)
            ::unlink(m_path.constData());
        for (const int fd : {m_file, m_abstract})
            if (fd >= 0)
                ::close(fd);
    }
    LaterServerSocket(const LaterServerSocket &) = delete;
    LaterServerSocket &operator=(const LaterServerSocket &) = delete;

    bool isValid() const { return m_valid; }

private:
    static bool bindTo(int &fd, const QByteArray &name)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(name.size()) > sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, name.constData(), name.size());
        return ::bind(fd, reinterpret_cast<const sockaddr *>(&address),
                      socklen_t(offsetof(sockaddr_un, sun_path) + name.size()))
            == 0;
    }

    QByteArray m_path;
    int m_abstract = -1;
    int m_file = -1;
    bool m_valid = false;
};

// Killed, the server removes nothing itself: its display removes the socket
// the server left, and only that one, not a later server's under its name.
TEST_F(VirtualDisplayTest, OnlyTheSocketItsKilledServerLeftGoesWithIt)
{
    for (const bool laterServer : {false, true}) {
        SCOPED_TRACE(laterServer ? "a later server took the number" : "nothing else took the number");
        // A real server may take the number before the stand-in does; then
        // the case is tried again on another display.
        bool tried = false;
        for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
            std::optional<VirtualDisplay> display(std::in_place, xvfb);
            ASSERT_TRUE(display->isValid());
            const QString socket = display->socketPath();
            const QByteArray ours = testsupport::fileIdentity(socket);
            ASSERT_FALSE(ours.isEmpty());
            const qint64 server = display->serverPid();
            const QByteArray started = startTime(server);
            ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return ended(server, started); }));

            std::optional<LaterServerSocket> later;
            if (laterServer) {
                later.emplace(socket);
                if (!later->isValid())
                    continue;
            }
            const QByteArray laters = testsupport::fileIdentity(socket);
            display.reset();
            if (laterServer)
                EXPECT_EQ(testsupport::fileIdentity(socket), laters) << "a later server's " << qPrintable(socket);
            else
                EXPECT_NE(testsupport::fileIdentity(socket), ours) << qPrintable(socket) << " is left";
            tried = true;
        }
        EXPECT_TRUE(tried) << "real servers took every number first";
    }
}

// Run with this variable set, the test is the owner: it makes a display,
// says where its socket is and which process serves it, and waits to be
// killed.
constexpr char OwnerVariable[] = "IMEALTOR_VIRTUAL_DISPLAY_OWNER";

TEST_F(VirtualDisplayTest, ItsServerGoesAndRemovesItsSocketWhenTheProcessThatOwnsItIsKilled)
{
    if (qEnvironmentVariableIsSet(OwnerVariable)) {
        const VirtualDisplay display(xvfb);
        ASSERT_TRUE(display.isValid());
        std::printf("owner: %lld %s\n", display.serverPid(), qPrintable(display.socketPath()));
        std::fflush(stdout);
        QThread::msleep(testsupport::BusyMachineWaitMs);
        return;
    }

    // The owner, killed, leaves its own files behind: they go with this
    // folder, not into the temp folder of the suite.
    const QTemporaryDir ownerTemp;
    ASSERT_TRUE(ownerTemp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(OwnerVariable), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), ownerTemp.path());
    const ::testing::TestInfo *self = ::testing::UnitTest::GetInstance()->current_test_info();
    // The orphaned server comes to this process, which collects it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Reaper {
        ~Reaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } reaper;

    QProcess owner;
    owner.setProcessEnvironment(env);
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testsupport::endWithThisProcess(owner);
    owner.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(self->test_suite_name()),
                                                           QLatin1String(self->name()))});
    QList<QByteArray> said;
    const QDeadlineTimer deadline(testsupport::BusyMachineWaitMs);
    while (said.isEmpty() && !deadline.hasExpired() && owner.waitForReadyRead(int(deadline.remainingTime()))) {
        while (owner.canReadLine()) {
            const QByteArray line = owner.readLine().trimmed();
            if (line.startsWith("owner: "))
                said = line.mid(7).split(' ');
        }
    }
    ASSERT_EQ(said.size(), 2) << "the owner did not make its display";
    const pid_t server = pid_t(said[0].toLongLong());
    const QString socket = QString::fromLocal8Bit(said[1]);
    const QByteArray socketIdentity = testsupport::fileIdentity(socket);
    ASSERT_FALSE(socketIdentity.isEmpty());

    owner.kill();
    ASSERT_TRUE(owner.waitForFinished(testsupport::BusyMachineWaitMs));
    int status = 0;
    ASSERT_TRUE(testsupport::waitUntil([&] { return ::waitpid(server, &status, WNOHANG) == server; }))
        << "server " << server << " outlived its owner";
    EXPECT_NE(testsupport::fileIdentity(socket), socketIdentity) << qPrintable(socket) << " is left";
}

} // namespace
