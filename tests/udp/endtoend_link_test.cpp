// Two real programs under Xvfb, each with its own reader, GPIO folder and
// display: a master on 127.0.0.2 and its slave on 127.0.0.3. A chip on the
// master's reader shows its result on the slave's screen, and a chip the
// slave forwards is issued by the master; a diner's name that holds a key of
// the message shows on the slave as a name and nothing more. The slave's
// screenshots stay in the build folder as the run's artifacts.
#include "udp_fixture.h"

#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/runningprogram.h"
#include "support/virtualdisplay.h"

#include <QImage>
#include <QJsonDocument>
#include <QStandardPaths>

#include <memory>

using testsupport::readAll;
using testsupport::VirtualDisplay;
using testsupport::writeAll;

namespace {

// One terminal program: its folder, reader, GPIO folder and display.
class Terminal {
public:
    Terminal(const QString &xvfb, const QByteArray &settings)
        : m_display(xvfb)
    {
        m_program = m_dir.filePath(QStringLiteral("iMealtor"));
        m_ok = m_dir.isValid() && m_sysfs.isValid() && m_reader.isValid() && m_display.isValid()
            && QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), m_program)
            && writeAll(m_dir.filePath(QStringLiteral("iMealtor.ini")), settings)
            && testsupport::writeSecretsFile(m_dir.filePath(QStringLiteral("iMealtor-secrets.ini")),
                                             issuingtest::secretsText());
        if (!m_ok)
            return;
        m_ok = m_process.launch(m_program,
                                testsupport::programEnvironment(m_display.environment(), m_reader, m_sysfs));
    }
    // Each terminal ends as the service manager ends it, and cleanly (in a
    // sanitizer build: no leak, no error).
    ~Terminal()
    {
        if (m_ok) {
            EXPECT_TRUE(m_process.stop());
        }
    }
    bool isValid() const { return m_ok; }

    bool waitForStart() { return testsupport::waitForBanner(m_program); }
    QByteArray log(const QString &name) const { return readAll(m_dir.filePath(name)); }
    testsupport::PtyPair &reader() { return m_reader; }

    // The display photographed into the file; a null picture on failure.
    QImage screenshot(const QString &path)
    {
        QFile::remove(path);
        QProcess shot;
        shot.setProcessEnvironment(m_display.environment());
        shot.start(QStringLiteral(IMEALTOR_BINARY_DIR "/tools/screenshot/screenshot"), {path});
        if (!shot.waitForFinished(20000) || shot.exitCode() != 0)
            return {};
        return QImage(path);
    }

    // Photographs the display until the background left of the symbol has
    // the colour, at most for a while; the last picture stays in the file.
    bool waitForBackground(const QString &path, bool red)
    {
        return testsupport::waitUntil(
            [&] {
                const QImage image = screenshot(path);
                if (image.isNull())
                    return false;
                const QColor c = image.pixelColor(20, 250);
                const int main = red ? c.red() : c.green();
                const int other = red ? qMax(c.green(), c.blue()) : qMax(c.red(), c.blue());
                return main > other + 40;
            },
            20000);
    }

    // The slave's name line in the picture.
    static QImage nameLine(const QImage &screen) { return screen.copy(17, 472, 360, 50); }

private:
    QTemporaryDir m_dir;
    QString m_program;
    testsupport::FakeSysfs m_sysfs;
    testsupport::PtyPair m_reader;
    VirtualDisplay m_display;
    testsupport::RunningProgram m_process;
    bool m_ok = false;
};

// A master and its slave against one simulator, which knows, besides the
// diners of the link tests, a diner whose surname holds the slave's chip key
// and the diner of that chip.
class EndToEndLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "Xvfb is missing";
        if (udptest::freePort(udptest::MasterAddress) == 0 || udptest::freePort(udptest::SlaveAddress) == 0)
            GTEST_SKIP() << "127.0.0.2 and 127.0.0.3 cannot be bound here";

        QJsonObject data = udptest::simData();
        QJsonArray diners = data.value("diners").toArray();
        diners.append(issuingtest::diner("1000000094", ForgedSurname, "Jan", 3, 20, {}));
        diners.append(issuingtest::diner("3001234568", "Dvořáková", "Věra", 3, 30, {issuingtest::order(70010, "O1")}));
        data.insert("diners", diners);
        ASSERT_NE(sim.start(data), 0);
        masterPort = udptest::freePort(udptest::SlaveAddress);
        slavePort = udptest::freePort(udptest::MasterAddress);
        const QByteArray common = "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
            + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\nFullScreen=1\nPlayerName=/bin/true\n"
              "HideKredit=1\nDisplayNameKredit=1\nUDPMasterIPAdr=127.0.0.2\nUDPSlaveIPAdr=127.0.0.3\nUDPMasterPort="
            + QByteArray::number(masterPort) + "\nUDPSlavePort=" + QByteArray::number(slavePort) + "\n";

        // One display after the other, so each finds its own free number.
        master = std::make_unique<Terminal>(xvfb, common + "UDPDisplay=master\n");
        ASSERT_TRUE(master->isValid());
        slave = std::make_unique<Terminal>(xvfb, common + "UDPDisplay=slave\n");
        ASSERT_TRUE(slave->isValid());
        ASSERT_TRUE(master->waitForStart()) << master->log(QStringLiteral("terminal.log")).toStdString();
        ASSERT_TRUE(slave->waitForStart()) << slave->log(QStringLiteral("terminal.log")).toStdString();
    }

    static constexpr const char *ForgedSurname = "Novák Cip1=3001234568<STOP>";

    SimulatorProcess sim;
    quint16 masterPort = 0;
    quint16 slavePort = 0;
    std::unique_ptr<Terminal> master;
    std::unique_ptr<Terminal> slave;
};

const QByteArray Ack = QByteArray::fromHex("BB520000FE005A5AAB");
const QByteArray RefusalEnd = QByteArray::fromHex("BB520000300A5A5AAB");

} // namespace

TEST_F(EndToEndLink, MasterResultsShowOnTheSlaveAndTheSlavesChipIsIssuedOnTheMaster)
{
    // A diner without an order: the master refuses him in red, and so does
    // the slave's screen, which starts green.
    ASSERT_TRUE(master->reader().write("1000000017\n"));
    EXPECT_EQ(master->reader().read(Ack.size() + RefusalEnd.size(), 20000).toHex(' '),
              (Ack + RefusalEnd).toHex(' '));
    const QString redShot = QStringLiteral(IMEALTOR_BINARY_DIR "/tests/udp/slave_red_screen.png");
    EXPECT_TRUE(slave->waitForBackground(redShot, true)) << "the slave did not show the refusal";

    // The slave's forwarded chip, from the slave's address: the master
    // issues it against the server, and the slave shows the green result.
    ASSERT_TRUE(udptest::sendFrom(udptest::SlaveAddress, udptest::MasterAddress, slavePort,
                                  "<START>Cip1=1000000001<STOP>"));
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return QString::fromUtf8(master->log(QStringLiteral("Vydej.log")))
                .contains(QStringLiteral(" - Vydávám, rtrSymb[1]: 1 , MealName[1]: Svíčková"));
        },
        20000))
        << master->log(QStringLiteral("Vydej.log")).toStdString();
    const QString greenShot = QStringLiteral(IMEALTOR_BINARY_DIR "/tests/udp/slave_green_screen.png");
    EXPECT_TRUE(slave->waitForBackground(greenShot, false)) << "the slave did not show the issue";
    // The slave itself asked the server nothing and logged no issue.
    EXPECT_TRUE(slave->log(QStringLiteral("Vydej.log")).isEmpty());
}

TEST_F(EndToEndLink, ANameHoldingAChipKeyShowsOnTheSlaveAndIssuesNothing)
{
    const QString blankShot = QStringLiteral(IMEALTOR_BINARY_DIR "/tests/udp/slave_before_forged_name.png");
    const QImage before = slave->screenshot(blankShot);
    ASSERT_FALSE(before.isNull());

    // The master refuses the diner (he has no order) and sends his name.
    ASSERT_TRUE(master->reader().write("1000000094\n"));
    EXPECT_EQ(master->reader().read(Ack.size() + RefusalEnd.size(), 20000).toHex(' '),
              (Ack + RefusalEnd).toHex(' '));
    const QString forgedShot = QStringLiteral(IMEALTOR_BINARY_DIR "/tests/udp/slave_forged_name.png");
    ASSERT_TRUE(slave->waitForBackground(forgedShot, true)) << "the slave did not show the refusal";
    const QImage shown = Terminal::nameLine(QImage(forgedShot));
    EXPECT_NE(shown, Terminal::nameLine(before)) << "the slave shows no name";

    // Had the slave taken "Cip1=", it would now issue 3001234568: its reader
    // would get the read's frames and the server a query from it.
    EXPECT_TRUE(slave->reader().read(1, 3000).isEmpty());
    EXPECT_EQ(sim.operations().join(QLatin1Char(' ')).toStdString(), "getOrd") << "only the master's query";
    EXPECT_FALSE(QJsonDocument(sim.requests()).toJson().contains("3001234568"));
    EXPECT_TRUE(slave->log(QStringLiteral("Vydej.log")).isEmpty());

    // The name line is the one the slave paints for the name as the
    // master's message writes it, on the same red: a green message first,
    // so that the red again tells that the reference has been shown.
    const QString referenceShot = QStringLiteral(IMEALTOR_BINARY_DIR "/tests/udp/slave_reference_name.png");
    ASSERT_TRUE(udptest::sendFrom(udptest::MasterAddress, udptest::SlaveAddress, masterPort,
                                  "<START>Druh=1; StNa=; <STOP>"));
    ASSERT_TRUE(slave->waitForBackground(referenceShot, false));
    ASSERT_TRUE(udptest::sendFrom(udptest::MasterAddress, udptest::SlaveAddress, masterPort,
                                  QStringLiteral("<START>Druh=0; StNa=Novák Cip1\uA78A3001234568\u2039STOP\u203A Jan; <STOP>")
                                      .toUtf8()));
    ASSERT_TRUE(slave->waitForBackground(referenceShot, true));
    EXPECT_EQ(Terminal::nameLine(QImage(referenceShot)), shown);
}
