#pragma once
// Two terminals at one counter on loopback: this process runs one of them
// (master on 127.0.0.2 or slave on 127.0.0.3), and the test plays the other
// one with plain Qt sockets on its address. The canteen simulator has, on
// top of the issuing diners, three diners for the display message (credits
// 152.5 and -40, the second with three meals to issue in bulk; the third
// without an account, his order for another canteen) and forty diners named
// "Kovář" for the replacement issue's search.
#include "issuing/issuing_fixture.h"

#include "udp_unit.h"
#include "support/eventwait.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <optional>

namespace udptest {

inline const QHostAddress MasterAddress(QStringLiteral("127.0.0.2"));
inline const QHostAddress SlaveAddress(QStringLiteral("127.0.0.3"));
// Neither terminal: its datagrams must be dropped.
inline const QHostAddress StrangerAddress(QStringLiteral("127.0.0.4"));

// The Kovář diners in search order, their order states and size codes:
// 1 already issued, 2 a portion ready (symbol 1), 3 another serving window,
// 4 no order, 5 another canteen (no letter), 6 a portion ready with a
// letter symbol, 7..40 no order.
inline QJsonArray kovarDiners()
{
    QJsonArray out;
    for (int n = 1; n <= 40; ++n) {
        const QString chip = QStringLiteral("20000000%1").arg(n, 2, 10, QLatin1Char('0'));
        QJsonArray orders;
        int itemState = 0;
        QJsonObject issued = issuingtest::order(60000 + n, "O3");
        issued.insert("issued", 1);
        issued.insert("issuedAt", "11:02:00");
        if (n == 1) {
            orders = {issued};
        } else if (n == 2) {
            orders = {issuingtest::order(60000 + n, "O1")};
        } else if (n == 3 || n == 5) {
            orders = {issuingtest::order(60000 + n, "O2")};
            itemState = n == 3 ? 2 : 3;
        } else if (n == 6) {
            orders = {issuingtest::order(60000 + n, "P1")};
        }
        static const char *const categories[] = {"3", "0", "1", "2", "4", "", "9"};
        const QByteArray name = QStringLiteral("A%1").arg(n, 2, 10, QLatin1Char('0')).toUtf8();
        QJsonObject d = issuingtest::diner(chip.toUtf8().constData(), "Kovář", name.constData(), 3, 10, orders,
                                           itemState);
        d.insert("class", QStringLiteral("%1.B").arg(n % 9 + 1));
        d.insert("category", n <= 7 ? categories[n - 1] : "3");
        out.append(d);
    }
    return out;
}

inline QJsonObject simData()
{
    QJsonObject data = issuingtest::simData();
    QJsonArray diners = data.value("diners").toArray();
    diners.append(issuingtest::diner("3000000001", "Zelený", "Karel", 3, 152.5, {issuingtest::order(70001, "O1")}));
    diners.append(issuingtest::diner("3000000002", "Modrá", "Eva", 3, -40,
                                     {issuingtest::order(70002, "O1"), issuingtest::order(70003, "O2"),
                                      issuingtest::order(70004, "O3")}));
    QJsonObject noAccount =
        issuingtest::diner("3000000003", "Lesní", "Ema", 3, 0, {issuingtest::order(70005, "O2")}, 3);
    noAccount.remove(QLatin1String("credit"));
    diners.append(noAccount);
    for (const QJsonValue &d : kovarDiners())
        diners.append(d);
    data.insert("diners", diners);
    return data;
}

// A free UDP port on the address, found by binding port 0 for a moment.
inline quint16 freePort(const QHostAddress &address)
{
    QUdpSocket probe;
    return probe.bind(address, 0) ? probe.localPort() : 0;
}

// One datagram as the peer terminal saw it.
struct Datagram {
    QHostAddress sender;
    QByteArray data;
};

// The other terminal's socket: bound to its address and the port it
// receives on.
class PeerSocket {
public:
    bool bind(const QHostAddress &address, quint16 port) { return m_socket.bind(address, port); }
    // The next datagram, or none once timeoutMs have passed without one
    // (that bound is only for a broken test).
    std::optional<Datagram> receive(int timeoutMs = testsupport::BusyMachineWaitMs)
    {
        if (!m_socket.hasPendingDatagrams() && !m_socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
        const QNetworkDatagram d = m_socket.receiveDatagram();
        return Datagram{d.senderAddress(), d.data()};
    }

private:
    QUdpSocket m_socket;
};

// Sends one datagram from the address (any free port of it).
inline bool sendFrom(const QHostAddress &from, const QHostAddress &to, quint16 port, const QByteArray &datagram)
{
    QUdpSocket socket;
    return socket.bind(from, 0) && socket.writeDatagram(datagram, to, port) == datagram.size();
}

} // namespace udptest

class UdpTest : public IssuingTest {
protected:
    void SetUp() override
    {
        IssuingTest::SetUp();
        udp_unit::resetForTest();
        if (udptest::freePort(udptest::MasterAddress) == 0 || udptest::freePort(udptest::SlaveAddress) == 0)
            GTEST_SKIP() << "127.0.0.2 and 127.0.0.3 cannot be bound here";
        sim.stop();
        ASSERT_NE(sim.start(udptest::simData()), 0);
        masterPort = udptest::freePort(udptest::SlaveAddress);
        slavePort = udptest::freePort(udptest::MasterAddress);
        ASSERT_NE(masterPort, 0);
        ASSERT_NE(slavePort, 0);
    }
    void TearDown() override
    {
        IssuingTest::TearDown();
        udp_unit::resetForTest();
    }

    // The [Terminal] keys of the link for this role text.
    QByteArray linkKeys(const QByteArray &role) const
    {
        return "UDPDisplay=" + role + "\nUDPMasterIPAdr=127.0.0.2\nUDPSlaveIPAdr=127.0.0.3\nUDPMasterPort="
            + QByteArray::number(masterPort) + "\nUDPSlavePort=" + QByteArray::number(slavePort) + "\n";
    }

    // A terminal of the role whose receiver is ready for datagrams.
    void startLinkedTerminal(const QByteArray &role, const QByteArray &moreKeys = {})
    {
        startTerminal(linkKeys(role) + moreKeys);
        ASSERT_TRUE(testsupport::waitUntil(
            [] { return udp_unit::receiverState() == udp_unit::ReceiverState::Receiving; }))
            << "the receiver did not start";
    }

    // Waits until a received message has been handed over, then lets
    // TimerUDP show it.
    void showReceived()
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return form->TimerUDP->enabled(); }))
            << "no message was handed over";
        clock.advance(100);
    }

    quint16 masterPort = 0; // master-to-slave messages: the slave receives here
    quint16 slavePort = 0;  // slave-to-master messages: the master receives here
};
