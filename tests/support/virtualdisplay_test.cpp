// The virtual display of the end-to-end tests owns its X server: each display
// serves only the clients that hold its own key, and once the object is gone
// its server is gone too, not left running or waiting to be collected, also
// when a client has just left and the server is in the reset that follows.
#include "support/processcount.h"
#include "support/virtualdisplay.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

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
        {
            const VirtualDisplay display(xvfb);
            ASSERT_TRUE(display.isValid()) << "round " << round;
            server = display.serverPid();
            started = startTime(server);
            ASSERT_FALSE(started.isEmpty()) << "round " << round;
            // The client's leaving makes the server reset; the display is
            // ended at once, while it may still be resetting.
            ASSERT_EQ(screenSize(display.environment()), "480 800") << "round " << round;
        }
        ASSERT_NE(startTime(server), started) << "round " << round << ": server " << server
                                              << " still runs or was not collected";
        ASSERT_EQ(testsupport::runningChildren(), QList<qint64>()) << "round " << round;
    }
}

} // namespace
