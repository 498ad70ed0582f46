// The link on real sockets: a master on 127.0.0.2, a slave on 127.0.0.3, and
// a stranger on 127.0.0.4 whose datagrams count for nothing.
#include "udp_fixture.h"

#include "outside_text.h"

#include "client/soap_unit.h"
#include "platform/timer.h"
#include "support/udpflood.h"

#include <QRegularExpression>

using namespace imealtor_unit;
using udptest::MasterAddress;
using udptest::SlaveAddress;
using udptest::StrangerAddress;

namespace {

// The chip codes the server was asked about, in order.
QStringList askedChips(SimulatorProcess &sim)
{
    static const QRegularExpression cip(QStringLiteral("<cipKod>([^<]*)</cipKod>"));
    QStringList out;
    for (const QJsonValue &v : sim.requests()) {
        const QJsonObject r = v.toObject();
        if (r.value(QLatin1String("operation")).toString() == QLatin1String("getOrd"))
            out << cip.match(r.value(QLatin1String("body")).toString()).captured(1);
    }
    return out;
}

} // namespace

TEST_F(UdpTest, SlaveShowsTheMastersMessageAndNothingOfAStranger)
{
    startLinkedTerminal("slave");
    // Were the stranger's unfinished message taken, the master's end of a
    // message would complete it.
    ASSERT_TRUE(udptest::sendFrom(StrangerAddress, SlaveAddress, masterPort, "<START>Veli=STRANGER; "));
    ASSERT_TRUE(udptest::sendFrom(MasterAddress, SlaveAddress, masterPort, "StNa=Novák Jan; <STOP>"));
    showReceived();
    EXPECT_EQ(form->NameLabel->text(), QStringLiteral("Novák Jan"));
    EXPECT_NE(form->MealSizeLabel->text(), QStringLiteral("STRANGER"));

    ASSERT_TRUE(udptest::sendFrom(MasterAddress, SlaveAddress, masterPort,
                                  "<START>Druh=0; Veli=MALÁ; StNa=Horáková Jana; <STOP>"));
    showReceived();
    EXPECT_EQ(form->MealLabel->text(), QStringLiteral("0"));
    EXPECT_EQ(form->MealSizeLabel->text(), QStringLiteral("MALÁ"));
    EXPECT_FALSE(form->ImageRed->isHidden());
    // A displayed result touches neither the server nor the speaker.
    EXPECT_TRUE(sim.requests().isEmpty());
    EXPECT_TRUE(commands.calls.empty());
}

TEST_F(UdpTest, SlaveShowsEveryMasterMessageThroughAStrangersFlood)
{
    startLinkedTerminal("slave");
    // 1,000 datagrams a second for at most ten seconds: far more than the
    // slave could take with a pause after each.
    testsupport::UdpFlood flood(StrangerAddress.toString().toLatin1().constData(),
                                SlaveAddress.toString().toLatin1().constData(), masterPort,
                                "<START>Druh=X; Veli=STRANGER; StNa=Stranger; <STOP>", 1000, 10000);
    // Let the flood fill the slave's queue first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return flood.sent() >= 500; })) << "the stranger sent nothing";
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const QString name = QStringLiteral("Novák %1").arg(k);
        ASSERT_TRUE(udptest::sendFrom(MasterAddress, SlaveAddress, masterPort,
                                      ("<START>Druh=1; StNa=" + name + "; <STOP>").toUtf8()));
        // The bound is only for a broken receiver; the slave takes the
        // message as soon as it arrives.
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return QString::fromUtf8(udp_unit::UDPReceived.load()).contains(name); }))
            << "the master's message was lost";
        showReceived();
        EXPECT_EQ(form->NameLabel->text(), name);
        EXPECT_EQ(form->MealLabel->text(), QStringLiteral("1"));
    }
    EXPECT_GT(flood.sent(), 500);
}

// A slave shows the master's results: the end of a pause gives back the
// meal-name line of the result shown, neither the slave's own last diner's
// meal nor an empty line where the master showed one.
TEST_F(UdpTest, TheSlavesPauseGivesBackTheMealLineOfTheMastersResult)
{
    startLinkedTerminal("slave");
    earlierTransaction("1000000001");
    ASSERT_EQ(form->LabelMealName->text(), QStringLiteral("Svíčková")) << "the slave's own diner was not issued";
    // A meal name longer than the line takes: the line holds its first
    // outside_text::MaxLength characters.
    QString longName;
    while (longName.size() <= outside_text::MaxLength)
        longName += QStringLiteral("Svíčková na smetaně, ");
    const struct {
        QString message;
        QString line;
    } results[] = {
        {QStringLiteral("<START>Druh=0; Veli=STŘEDNÍ; StNa=Horáková Jana; ChNa=; <STOP>"), QString()},
        {QStringLiteral("<START>Druh=2; Veli=VELKÁ; StNa=Marek Josef; ChNa=Řízek; <STOP>"), QStringLiteral("Řízek")},
        {QStringLiteral("<START>Druh=1; Veli=VELKÁ; StNa=Novák Jan; ChNa=") + longName + QStringLiteral("; <STOP>"),
         longName.left(outside_text::MaxLength)},
    };
    for (const auto &r : results) {
        SCOPED_TRACE(r.message.left(80).toStdString());
        ASSERT_TRUE(udptest::sendFrom(MasterAddress, SlaveAddress, masterPort, r.message.toUtf8()));
        showReceived();
        ASSERT_EQ(form->LabelMealName->text(), r.line);
        form->ImagePauseClick();
        ASSERT_EQ(form->LabelMealName->text(), QStringLiteral("P A U Z A"));
        form->ImagePauseClick();
        EXPECT_EQ(form->LabelMealName->text(), r.line);
    }
}

TEST_F(UdpTest, MasterIssuesAChipItsSlaveForwards)
{
    udptest::PeerSocket slave;
    ASSERT_TRUE(slave.bind(SlaveAddress, masterPort));
    // A forwarded code is already decimal: it must not be converted.
    startLinkedTerminal("master", "HexToDec=1\n");

    ASSERT_TRUE(udptest::sendFrom(SlaveAddress, MasterAddress, slavePort, "<START>Cip1=1000000001<STOP>"));
    showReceived();
    ASSERT_TRUE(form->OnChipTimer->enabled());
    clock.advance(10);

    EXPECT_EQ(askedChips(sim), QStringList{QStringLiteral("1000000001")});
    EXPECT_EQ(serverCalls(), (QStringList{QStringLiteral("getOrd"), QStringLiteral("setOrd(50010)")}));
    EXPECT_EQ(form->MealLabel->text(), QStringLiteral("1"));
    // And the slave sees the outcome.
    const std::optional<udptest::Datagram> d = slave.receive();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->data.startsWith("<START>Druh=1; Veli=VELKÁ; StNa=Novák Jan; Kred=350.5; ChNa=Svíčková; "))
        << d->data.toStdString();
}

// A slave sends its master a chip and nothing else. Whatever else a
// datagram from the slave's address carries, before the chip or after it,
// neither becomes part of the chip nor reaches the master's screen or
// history: the chip alone is issued.
TEST_F(UdpTest, MasterTakesNothingButTheChipFromItsSlave)
{
    udptest::PeerSocket slave;
    ASSERT_TRUE(slave.bind(SlaveAddress, masterPort));
    startLinkedTerminal("master");
    // A history of the master's own: an issue and a refusal.
    earlierTransaction("1000000001");
    earlierTransaction("1000000017");
    // Their display messages.
    ASSERT_TRUE(slave.receive());
    ASSERT_TRUE(slave.receive());
    const struct {
        const char *what;
        QByteArray datagram;
    } cases[] = {
        {"keys after the chip", "<START>Cip1=3001234567; His3=FORGED; <STOP>"},
        {"keys before the chip",
         "<START>Druh=0; StNa=FORGED; Kred=999; His1=FORGED|X; His3=FORGED|X; His9=FORGED|X; Cip1=3001234567<STOP>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sim.control({{"clearRequests", true}}));
        const std::array<HistoriePair, 22> history = Historie;
        const QString name = form->NameLabel->text();
        const QString credit = form->CreditLabel->text();

        ASSERT_TRUE(udptest::sendFrom(SlaveAddress, MasterAddress, slavePort, c.datagram));
        showReceived();
        EXPECT_EQ(form->NameLabel->text(), name);
        EXPECT_EQ(form->CreditLabel->text(), credit);
        for (int k = 1; k <= 21; ++k) {
            EXPECT_EQ(Historie[k].text, history[k].text) << "pair " << k;
            EXPECT_EQ(Historie[k].meal, history[k].meal) << "pair " << k;
        }
        ASSERT_TRUE(form->OnChipTimer->enabled());
        clock.advance(10);
        EXPECT_EQ(askedChips(sim), QStringList{QStringLiteral("3001234567")});

        // The display message after the issue carries the master's own history.
        const std::optional<udptest::Datagram> d = slave.receive();
        ASSERT_TRUE(d);
        EXPECT_FALSE(d->data.contains("FORGED")) << d->data.toStdString();
        clock.advance(3000);
    }
}

TEST_F(UdpTest, OnlyTheExactRoleTextsLinkATerminal)
{
    // Diners with one portion of meal 1 ready, one for each role text.
    const struct {
        const char *role;
        const char *chip;
    } cases[] = {{"Master", "1000000001"}, {"Slave", "1000000003"}, {"MASTER", "1000000004"}, {"", "1000000024"}};
    for (const auto &[role, chip] : cases) {
        SCOPED_TRACE(role);
        form.reset();
        startTerminal(linkKeys(role));
        EXPECT_EQ(udp_unit::receiverState(), udp_unit::ReceiverState::NotStarted);
        // Neither role's port is taken.
        QUdpSocket masterSide;
        QUdpSocket slaveSide;
        EXPECT_TRUE(masterSide.bind(MasterAddress, slavePort));
        EXPECT_TRUE(slaveSide.bind(SlaveAddress, masterPort));

        readChip(chip);
        EXPECT_EQ(form->MealLabel->text(), QStringLiteral("1"));
        EXPECT_TRUE(udp_unit::UDPMessage.isEmpty()) << "a display message was composed";
        clock.advance(3000);
    }
}

TEST_F(UdpTest, ReceiverThatCannotSetUpLeavesTheTerminalWorking)
{
    const struct {
        const char *what;
        QByteArray keys;
        bool occupyPort;
        const char *chip; // a diner with one portion of meal 1 ready
    } cases[] = {
        {"an address that is not this terminal's", "UDPMasterIPAdr=192.0.2.1\n", false, "1000000001"},
        {"a port another program holds", "", true, "1000000003"},
        {"a port that is no number", "UDPSlavePort=abc\n", false, "1000000004"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        QUdpSocket other;
        if (c.occupyPort) {
            ASSERT_TRUE(other.bind(MasterAddress, slavePort));
        }
        // The first of two equal keys counts: these win over the link's own.
        startTerminal(c.keys + linkKeys("master"));
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return udp_unit::receiverState() == udp_unit::ReceiverState::Dead; }));
        readChip(c.chip);
        EXPECT_EQ(form->MealLabel->text(), QStringLiteral("1"));
        clock.advance(3000);
    }
}

TEST_F(UdpTest, ReceiverEndsWithTheIssuingScreen)
{
    startLinkedTerminal("master");
    form.reset();
    EXPECT_EQ(udp_unit::receiverState(), udp_unit::ReceiverState::NotStarted);
    QUdpSocket again;
    EXPECT_TRUE(again.bind(MasterAddress, slavePort)) << "the receiver's socket is still open";
}
