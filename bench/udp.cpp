// Link bench: the real program as master on 127.0.0.2 (offscreen, its reader
// on a pty, the canteen simulator on loopback), and a slave's issuing screen
// in this process on 127.0.0.3. For each chip read on the master, the time
// from the master's end-of-transaction frame on its reader line until the
// slave has taken the display message off the wire, and until the slave's
// labels are painted with it. Prints figures only.
#include "bench_program.h"
#include "bench_sim.h"
#include "bench_stats.h"
#include "imealtor_unit.h"
#include "udp_unit.h"
#include "platform/commandrunner.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/simulator.h"
#include "support/virtualdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUdpSocket>

#include <cstdio>
#include <vector>

namespace {

constexpr int Iterations = 100;
constexpr int WarmUp = 5;

QString chipOf(int n)
{
    return QStringLiteral("4%1").arg(n, 9, 10, QLatin1Char('0'));
}

// Every diner has his own name, so that each display message changes the
// slave's name line and makes it paint.
QString nameOf(int n)
{
    return QStringLiteral("Diner%1").arg(n, 4, 10, QLatin1Char('0'));
}

QJsonObject simData()
{
    QJsonArray diners;
    for (int n = 0; n < WarmUp + Iterations; ++n)
        diners.append(bench::diner(chipOf(n), nameOf(n), n + 1, 1));
    return bench::simData(diners);
}

quint16 freePort(const QString &address)
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(address), 0) ? probe.localPort() : 0;
}

// Notes when the label is painted showing the text it waits for.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QLabel *label)
        : m_label(label)
    {
        label->installEventFilter(this);
    }
    void expect(const QString &text, const QElapsedTimer *clock)
    {
        m_text = text;
        m_clock = clock;
        m_paintedAt = -1;
    }
    qint64 paintedAt() const { return m_paintedAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint && m_clock && m_paintedAt < 0
            && m_label->text() == m_text)
            m_paintedAt = m_clock->nsecsElapsed();
        return false;
    }

private:
    QLabel *m_label;
    QString m_text;
    const QElapsedTimer *m_clock = nullptr;
    qint64 m_paintedAt = -1;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    if (freePort(QStringLiteral("127.0.0.2")) == 0 || freePort(QStringLiteral("127.0.0.3")) == 0) {
        std::fprintf(stderr, "bench_udp: 127.0.0.2 and 127.0.0.3 cannot be bound here\n");
        return 1;
    }
    SimulatorProcess sim;
    QTemporaryDir masterDir;
    QTemporaryDir slaveDir;
    // The master's stand-ins first: the slave's set the environment of
    // this process last.
    testsupport::FakeSysfs masterSysfs;
    testsupport::PtyPair masterReader;
    testsupport::FakeSysfs slaveSysfs;
    testsupport::PtyPair slaveReader;
    if (sim.start(simData()) == 0 || !masterDir.isValid() || !slaveDir.isValid() || !masterReader.isValid()
        || !slaveReader.isValid()) {
        std::fprintf(stderr, "bench_udp: could not set up the simulator, folders or ptys\n");
        return 1;
    }

    const quint16 masterPort = freePort(QStringLiteral("127.0.0.3"));
    const quint16 slavePort = freePort(QStringLiteral("127.0.0.2"));
    const QByteArray common = "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
        + "/Vek\nTerminalID=7\niMealtorReader=1\nCipLength=10\nFullScreen=0\nPlayerName=/bin/true\n"
          "UDPMasterIPAdr=127.0.0.2\nUDPSlaveIPAdr=127.0.0.3\nUDPMasterPort="
        + QByteArray::number(masterPort) + "\nUDPSlavePort=" + QByteArray::number(slavePort) + "\n";
    const QString masterProgram = masterDir.filePath(QStringLiteral("iMealtor"));
    if (!QFile::copy(QStringLiteral(BENCH_PROGRAM), masterProgram)
        || !testsupport::writeAll(masterDir.filePath(QStringLiteral("iMealtor.ini")), common + "UDPDisplay=master\n")
        || !testsupport::writeAll(masterDir.filePath(QStringLiteral("iMealtor-secrets.ini")), bench::secretsFile())
        || !testsupport::writeAll(slaveDir.filePath(QStringLiteral("iMealtor.ini")), common + "UDPDisplay=slave\n")) {
        std::fprintf(stderr, "bench_udp: could not lay out the program folders\n");
        return 1;
    }

    QProcess master;
    if (!bench::startProgram(master, masterProgram, masterReader, masterSysfs)) {
        std::fprintf(stderr, "bench_udp: the master program did not start\n");
        return 1;
    }
    masterReader.readAvailable();

    // The slave: this process's own issuing screen, shown offscreen.
    platform::RecordingCommandRunner commands;
    platform::CommandRunner::setInstance(&commands);
    qputenv("IMEALTOR_SERIAL_DEVICE", slaveReader.slavePath().toLocal8Bit());
    imealtor_unit::resetForTest(slaveDir.path() + QLatin1Char('/'));
    auto *slave = new TFormiMealtor;
    slave->show();
    if (!testsupport::waitUntil(
            [] { return udp_unit::receiverState() == udp_unit::ReceiverState::Receiving; }, 5000)) {
        std::fprintf(stderr, "bench_udp: the slave's receiver did not start\n");
        return 1;
    }
    PaintWatch painted(slave->NameLabel);

    std::printf("master's end-of-transaction frame on its reader line to the slave's screen, UDP on loopback\n"
                "(the slave shows a message on the tick of TimerUDP, 100 ms after the hand-over)\n");
    static const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    constexpr int FrameSize = 9;
    std::vector<double> received;
    std::vector<double> shown;
    int failures = 0;
    for (int n = 0; n < WarmUp + Iterations; ++n) {
        const QString name = QStringLiteral("Novák ") + nameOf(n);
        QElapsedTimer clock;
        clock.start();
        painted.expect(name, &clock);
        masterReader.write(chipOf(n).toLatin1() + '\n');
        QByteArray got;
        qint64 frameAt = -1;
        qint64 receivedAt = -1;
        while (painted.paintedAt() < 0 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (frameAt < 0) {
                got += masterReader.readAvailable();
                if (got.size() >= ack.size() + FrameSize)
                    frameAt = clock.nsecsElapsed();
            }
            if (receivedAt < 0 && QString::fromUtf8(udp_unit::UDPReceived.load()).contains(name))
                receivedAt = clock.nsecsElapsed();
        }
        if (frameAt < 0 || receivedAt < 0 || painted.paintedAt() < 0) {
            ++failures;
            continue;
        }
        if (n < WarmUp)
            continue;
        received.push_back(double(receivedAt - frameAt) / 1e6);
        shown.push_back(double(painted.paintedAt() - frameAt) / 1e6);
    }
    if (!received.empty()) {
        bench::report("frame to the message taken off the wire", received, 52);
        bench::report("frame to the slave's labels painted", shown, 52);
    }
    if (failures)
        std::printf("%d transactions did not reach the slave's screen\n", failures);

    delete slave;
    platform::CommandRunner::setInstance(nullptr);
    master.terminate();
    if (!master.waitForFinished(10000))
        master.kill();
    return failures ? 1 : 0;
}
