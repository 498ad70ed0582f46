// A PIN typed on the reader's keypad, looked up on the canteen server
// simulator.
#include "chipinput_fixture.h"

#include "client/client_settings.h"
#include "support/simulator.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace imealtor_unit;

namespace {

// The diner of the demo data whose PIN is 1111.
constexpr char DemoPinChip[] = "3001234567";

} // namespace

TEST_F(ChipInputTest, KeypadPinSearchedOnTheServer)
{
    SimulatorProcess sim;
    // A port of 0 means the simulator process failed to start.
    const quint16 port = sim.startWithFile(SimulatorProcess::demoDataPath());
    ASSERT_NE(port, 0) << "canteen-sim did not start";
    const QJsonObject settings = SimulatorProcess::demoData().value("settings").toObject();
    // The client settings are saved here and put back after the loop.
    const client::ClientSettings savedSettings = client::clientSettings();
    // The token, salts and namespaces are taken from the simulator's own demo data, so the
    // terminal's requests use the values that data holds.
    writeSecrets(QStringLiteral("[Service]\nRequestToken=%1\nPrefixSalt=%2\nSuffixSalt=%3\n"
                                "VekNamespace=%4\nOrdNamespace=%5\n")
                     .arg(settings.value("token").toString(), settings.value("prefixSalt").toString(),
                          settings.value("suffixSalt").toString(), settings.value("vekNamespace").toString(),
                          settings.value("ordNamespace").toString())
                     .toUtf8()
                 + testsupport::clientTimeoutKeys(testsupport::BusyMachineTimeoutS));
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/ws/Vek";

    const struct {
        const char *what;
        QByteArray line;
        QByteArray cip;
        const char *searched; // SearchValue sent, or nullptr when nothing is sent
    } cases[] = {
        {"known PIN, leading zeros dropped", "P#00001111", DemoPinChip, "1111"},
        {"unknown PIN", "P#00001234", "Špatný PIN", "1234"},
        {"not a number", "P#0000x111", "Špatný PIN", nullptr},
        {"too short for a PIN", "P#00", "Špatný PIN", nullptr},
    };
    // Each case clears the log and the simulator's request record, and start() builds a fresh
    // screen, so the checks see only that case's traffic.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(appDir() + QStringLiteral("terminal.log"));
        ASSERT_TRUE(sim.control(QJsonObject{{"clearRequests", true}}));
        start("PinKeyboard=P\nCipWriteToLog=1\nStopNextRead=1000\niMealtorReader=1\nTerminalID=3\n"
              "ServerADR=" + QByteArray::fromStdString(endpoint) + "\n");

        send(c.line + '\n');
        EXPECT_EQ(cip(), c.cip);
        EXPECT_TRUE(takeArmed());
        // StopNextRead=1000 is 10 tenths of a second, which goes out as 0x0A twice in the frame.
        // StopNextRead=2000 gives 0x14 the same way.
        EXPECT_EQ(reader.read(9), QByteArray::fromHex("BB520A0AFE005A5AAB"));
        EXPECT_TRUE(form->ReaderStopTimer->enabled());

        QStringList searched;
        // Only getSearchList requests are collected. Other operations the screen may call are
        // ignored.
        for (const QJsonValue &r : sim.requests()) {
            if (r.toObject().value("operation").toString() == QLatin1String("getSearchList"))
                searched << r.toObject().value("body").toString();
        }
        // Lines that give no numeric PIN still end with "Špatný PIN" and an armed OnChipTimer, but
        // must send no lookup at all.
        if (c.searched) {
            ASSERT_EQ(searched.size(), 1);
            EXPECT_TRUE(searched[0].contains(QStringLiteral("<field>pin</field>")));
            EXPECT_TRUE(searched[0].contains(QStringLiteral("<value>%1</value>").arg(c.searched)));
            EXPECT_TRUE(searched[0].contains(QStringLiteral("<terminalId>3</terminalId>")));
        } else {
            EXPECT_TRUE(searched.isEmpty());
        }
        // CipWriteToLog logs chip lines only: the PIN stays out of the log.
        EXPECT_TRUE(logLines().isEmpty()) << logLines().join(u'\n').toStdString();
    }
    client::setClientSettings(savedSettings);
}
