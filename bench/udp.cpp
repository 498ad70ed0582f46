// Link bench: the real program as master on 127.0.0.2 (offscreen, its reader
// on a pty, the canteen simulator on loopback), and a slave's issuing screen
// in this process on 127.0.0.3. For each chip read on the master, the time
// from the master's end-of-transaction frame on its reader line until the
// slave has taken the display message off the wire, and until the slave's
// labels are painted with it; once on a quiet link, once while a stranger on
// 127.0.0.4 floods the slave's port with 1,000 datagrams a second, counting
// the master's messages the slave did not show within a wait. Prints figures
// only.
#include "bench_program.h"
#include "bench_sim.h"
#include "bench_stats.h"
#include "imealtor_unit.h"
#include "udp_unit.h"
#include "platform/commandrunner.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/simulator.h"
#include "support/udpflood.h"
#include "support/virtualdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QUdpSocket>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int Iterations = 100;
constexpr int FloodIterations = 30;
constexpr int WarmUp = 5;
constexpr int Diners = 2 * WarmUp + Iterations + FloodIterations;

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
    for (int n = 0; n < Diners; ++n)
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

// Figures of one series of transactions on the master.
struct Series {
    std::vector<double> received;
    std::vector<double> shown;
    int lost = 0;   // not shown within the wait
    int waitMs = 0;
};

// Reads chips first..first+count-1 on the master, one after the other, and
// times each display message on the slave; a message the slave has not
// shown within waitMs counts as lost. The first WarmUp are not counted.
Series runSeries(testsupport::PtyPair &masterReader, PaintWatch &painted, int first, int count, int waitMs)
{
    static const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    constexpr int FrameSize = 9;
    Series out;
    out.waitMs = waitMs;
    for (int n = first; n < first + count; ++n) {
        const QString name = QStringLiteral("Novák ") + nameOf(n);
        QElapsedTimer clock;
        clock.start();
        painted.expect(name, &clock);
        masterReader.write(chipOf(n).toLatin1() + '\n');
        QByteArray got;
        qint64 frameAt = -1;
        qint64 receivedAt = -1;
        while (painted.paintedAt() < 0 && clock.elapsed() < waitMs) {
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
            // Let the master's transaction end before the next chip.
            if (frameAt < 0)
                masterReader.read(ack.size() + FrameSize - got.size(), 10000);
            ++out.lost;
            continue;
        }
        if (n < first + WarmUp)
            continue;
        out.received.push_back(double(receivedAt - frameAt) / 1e6);
        out.shown.push_back(double(painted.paintedAt() - frameAt) / 1e6);
    }
    return out;
}

// Prints a series' figures; true when every message was shown.
bool report(const Series &s, int count)
{
    if (!s.received.empty()) {
        bench::report("frame to the message taken off the wire", s.received, 52);
        bench::report("frame to the slave's labels painted", s.shown, 52);
        std::printf("%-52s max    %8.3f ms\n", "frame to the slave's labels painted",
                    bench::percentile(s.shown, 1.0));
    }
    std::printf("master's messages not shown on the slave within %d ms: %d of %d\n", s.waitMs, s.lost, count);
    return s.lost == 0;
}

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
    std::printf("\nquiet link\n");
    bool allShown = report(runSeries(masterReader, painted, 0, WarmUp + Iterations, 10000), WarmUp + Iterations);
    {
        std::printf("\nwhile a stranger sends 1,000 datagrams a second to the slave's port\n");
        // A display message of its own, which the slave must never show.
        testsupport::UdpFlood flood("127.0.0.4", "127.0.0.3", masterPort,
                                    "<START>Druh=X; Veli=STRANGER; StNa=Stranger; <STOP>", 1000, 10'000'000);
        QElapsedTimer floodClock;
        floodClock.start();
        // Let the flood fill the slave's queue before the first chip.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int count = WarmUp + FloodIterations;
        const Series s = runSeries(masterReader, painted, WarmUp + Iterations, count, 3000);
        const double seconds = double(floodClock.elapsed()) / 1000;
        std::printf("stranger's datagrams: %ld in %.1f s (%.0f a second)\n", flood.sent(), seconds,
                    double(flood.sent()) / seconds);
        allShown = report(s, count) && allShown;
        if (slave->MealSizeLabel->text() == QLatin1String("STRANGER"))
            std::printf("the slave showed the stranger's message\n");
    }

    delete slave;
    platform::CommandRunner::setInstance(nullptr);
    testsupport::endProcess(master, testsupport::BusyMachineWaitMs);
    return allShown ? 0 : 1;
}
