// The menu's one-second tests: the two pings and the server's response time,
// running from the start whether the menu is shown or not.
#include "service_fixture.h"

#include "secrets.h"
#include "client/soap_unit.h"
#include "support/processcount.h"

#include <QTemporaryDir>

namespace {

const QByteArray AddressReply =
    "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
    "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n"
    "\n"
    "--- 127.0.0.1 ping statistics ---\n"
    "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n"
    "rtt min/avg/max/mdev = 0.045/0.045/0.045/0.000 ms\n";
const QByteArray HostReply =
    "PING localhost (127.0.0.1) 56(84) bytes of data.\n"
    "64 bytes from localhost (127.0.0.1): icmp_seq=1 ttl=64 time=0.031 ms\n"
    "\n"
    "--- localhost ping statistics ---\n"
    "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n"
    "rtt min/avg/max/mdev = 0.031/0.031/0.031/0.000 ms\n";
const QByteArray NoReply =
    "PING 127.0.0.9 (127.0.0.9) 56(84) bytes of data.\n"
    "\n"
    "--- 127.0.0.9 ping statistics ---\n"
    "1 packets transmitted, 0 received, 100% packet loss, time 0ms\n";

const QString Timeout = QStringLiteral("Vypršel limit požadavku...");

} // namespace

TEST_F(ServiceTest, PingLinesComeEverySecondWhileTheMenuIsHidden)
{
    const struct {
        const char *address;
        const char *host;
        QByteArray addressOutput, hostOutput;
        int addressExit, hostExit;
        QStringList lines; // of one tick with both boxes ticked
    } cases[] = {
        {"127.0.0.1", "localhost", AddressReply, HostReply, 0, 0,
         {QStringLiteral("127.0.0.1  time=0.045 ms"), QStringLiteral("localhost (127.0.0.1)  time=0.031 ms")}},
        {"127.0.0.9", "localhost", NoReply, HostReply, 1, 0,
         {Timeout, QStringLiteral("localhost (127.0.0.1)  time=0.031 ms")}},
        // A target that cannot even be looked up, and a ping that cannot run.
        {"127.0.0.1", "nohost.invalid", AddressReply, "ping: nohost.invalid: Name or service not known\n", 0, 2,
         {QStringLiteral("127.0.0.1  time=0.045 ms"), Timeout}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        menu.reset();
        runner.answers.clear();
        runner.calls.clear();
        secrets::TerminalSecrets targets;
        targets.PingAddress = QString::fromLatin1(c.address);
        targets.PingHost = QString::fromLatin1(c.host);
        secrets::setTerminalSecrets(targets);
        const QString addressPing = QStringLiteral("ping -c 1 -W 1 ") + QLatin1String(c.address);
        const QString hostPing = QStringLiteral("ping -c 1 -W 1 ") + QLatin1String(c.host);
        runner.answer(addressPing, c.addressOutput, c.addressExit);
        runner.answer(hostPing, c.hostOutput, c.hostExit);
        makeScreens();
        EXPECT_EQ(menu->CheckBoxPingAddress->text(), QStringLiteral("Ping na ") + QLatin1String(c.address));
        EXPECT_EQ(menu->CheckBoxPingHost->text(), QStringLiteral("Ping na ") + QLatin1String(c.host));

        // Never shown: the tests run all the same.
        clock.advance(1000);
        EXPECT_TRUE(memoLines().isEmpty());
        EXPECT_TRUE(runner.calls.empty());
        menu->CheckBoxPingAddress->setChecked(true);
        menu->CheckBoxPingHost->setChecked(true);
        clock.advance(2000);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(memoLines(), c.lines + c.lines);
        EXPECT_EQ(runner.commandLines(), (QStringList{addressPing, hostPing, addressPing, hostPing}));
        for (const auto &call : runner.calls)
            EXPECT_GT(call.timeoutMs, 0);
    }
}

TEST_F(ServiceTest, WithoutTargetsTheBoxesPingNothing)
{
    makeScreens();
    EXPECT_EQ(menu->CheckBoxPingAddress->text(), QStringLiteral("Ping na "));
    EXPECT_EQ(menu->CheckBoxPingHost->text(), QStringLiteral("Ping na "));
    menu->CheckBoxPingAddress->setChecked(true);
    menu->CheckBoxPingHost->setChecked(true);
    clock.advance(3000);
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_TRUE(memoLines().isEmpty());
}

// With the real command runner and no ping installed: a line every second,
// and no descriptor kept by any of the failed starts.
TEST_F(ServiceTest, MissingPingLeavesNoDescriptorBehind)
{
    QTemporaryDir emptyBin;
    ASSERT_TRUE(emptyBin.isValid());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    platform::CommandRunner::setInstance(nullptr);
    secrets::TerminalSecrets targets;
    targets.PingAddress = QStringLiteral("127.0.0.1");
    secrets::setTerminalSecrets(targets);
    makeScreens();
    menu->CheckBoxPingAddress->setChecked(true);
    clock.advance(1000);
    const qsizetype before = testsupport::openDescriptorCount();

    clock.advance(200 * 1000);

    EXPECT_EQ(testsupport::openDescriptorCount(), before);
    EXPECT_EQ(memoLines(), QStringList(201, Timeout));
    qputenv("PATH", path);
}

TEST_F(ServiceServerTest, ServerTestTimesTheDinerInformationCall)
{
    const struct {
        const char *cip;
        bool asked;
        bool answered;
    } cases[] = {
        {"1000000", false, false},    // 7 characters: no test
        {"10000000", true, false},    // unknown chip: no token, nothing shown
        {"1000000001", true, true},   // a diner: the token comes back
    };
    startTerminal();
    makeScreens();
    menu->CheckBoxgetOrd->setChecked(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cip);
        menu->MemoCMD->clear();
        menu->LabelOdezva->setText(QStringLiteral("-"));
        const qsizetype calls = serverCalls().size();
        soap_unit::Cip = c.cip;
        clock.advance(1000);
        EXPECT_EQ(serverCalls().mid(calls), c.asked ? QStringList{QStringLiteral("getStravnikInfo")} : QStringList());
        // The manual clock stands still during the call: 0 ms.
        EXPECT_EQ(memoLines(), c.answered ? QStringList{QStringLiteral("Odezva serveru: 0 ms")} : QStringList());
        EXPECT_EQ(menu->LabelOdezva->text(), c.answered ? QStringLiteral("0 ms") : QStringLiteral("-"));
    }
}

TEST_F(ServiceServerTest, ServerThatDoesNotAnswerShowsNothing)
{
    startTerminal();
    makeScreens();
    sim.stop();
    menu->CheckBoxgetOrd->setChecked(true);
    soap_unit::Cip = "1000000001";
    clock.advance(1000);
    EXPECT_TRUE(memoLines().isEmpty());
    EXPECT_EQ(menu->LabelOdezva->text(), QStringLiteral("0 ms"));
}
