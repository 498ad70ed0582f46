// The real program under Xvfb: a chip line on its reader gives the green
// result screen. The screenshot stays in the build folder as the run's
// artifact.
#include "issuing_fixture.h"

#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/runningprogram.h"
#include "support/virtualdisplay.h"

#include <QImage>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <csignal>

using testsupport::readAll;
using testsupport::VirtualDisplay;
using testsupport::writeAll;

namespace {

// The program folder: a copy of the program beside its settings and its
// secrets file. The program's path; empty when the folder could not be laid
// out.
QString layOutProgram(const QTemporaryDir &dir, const QByteArray &ini, const QByteArray &secrets)
{
    const QString program = dir.filePath(QStringLiteral("iMealtor"));
    const bool ok = dir.isValid() && QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), program)
        && writeAll(dir.filePath(QStringLiteral("iMealtor.ini")), ini)
        && testsupport::writeSecretsFile(dir.filePath(QStringLiteral("iMealtor-secrets.ini")), secrets);
    return ok ? program : QString();
}

// The real program in a folder of its own on the offscreen platform, its
// reader on a pty and its GPIO lines in a folder laid out like sysfs.
struct OffscreenRun {
    QTemporaryDir dir;
    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    testsupport::RunningProgram terminal; // last: the program ends before its devices go

    // Lays the folder out, starts the program and waits for its start
    // banner; false when any of it failed. A receipt printer's bytes go to
    // `printer` in the folder when it is named.
    bool start(const QByteArray &ini, const QByteArray &secrets, const QString &printer = {})
    {
        const QString program = layOutProgram(dir, ini, secrets);
        QProcessEnvironment env = testsupport::programEnvironment(testsupport::offscreenEnvironment(), reader, sysfs);
        if (!printer.isEmpty())
            env.insert(QStringLiteral("IMEALTOR_PRINTER_DEVICE"), dir.filePath(printer));
        return !program.isEmpty() && sysfs.isValid() && reader.isValid()
            && terminal.launch(program, env) && testsupport::waitForBanner(program);
    }

    // The messages of one of its logs, without their time stamps.
    QStringList messages(const QString &log) const { return testsupport::logMessages(dir.filePath(log)); }
};

// Waits until the server has received `count` requests of `operation`.
bool serverReceived(SimulatorProcess &sim, const QString &operation, qsizetype count)
{
    return testsupport::waitUntil([&] { return sim.operations().count(operation) >= count; });
}

} // namespace

TEST(EndToEnd, AChipOnTheReaderGivesTheGreenResultScreen)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is missing";

    SimulatorProcess sim;
    ASSERT_NE(sim.start(issuingtest::simData()), 0);
    QTemporaryDir programDir;
    const QString program =
        layOutProgram(programDir,
                      "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                          + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\nFullScreen=1\n"
                            "PlayerName=/bin/true\nHideKredit=1\n",
                      issuingtest::secretsText());
    ASSERT_FALSE(program.isEmpty());

    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    ASSERT_TRUE(sysfs.isValid());
    ASSERT_TRUE(reader.isValid());

    VirtualDisplay display(xvfb);
    ASSERT_TRUE(display.isValid()) << "Xvfb did not start";

    testsupport::RunningProgram terminal;
    const QString terminalLog = programDir.filePath(QStringLiteral("terminal.log"));
    ASSERT_TRUE(terminal.launch(program, testsupport::programEnvironment(display.environment(), reader)))
        << "the program did not start";
    ASSERT_TRUE(testsupport::waitForBanner(program)) << "no start banner: " << readAll(terminalLog).toStdString();

    // Marek Josef's meal 2: the idle screen shows the symbol 1 on green, and
    // no meal name.
    ASSERT_TRUE(reader.write("1000000007\n"));
    const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    const QByteArray endOfTransaction = QByteArray::fromHex("BB52000032025A5AAB");
    EXPECT_EQ(reader.read(ack.size() + endOfTransaction.size(), 20000).toHex(' '),
              (ack + endOfTransaction).toHex(' '));

    // Photographed until the meal name shows, red on the green background,
    // where the idle screen has none.
    const QString shot = QStringLiteral(IMEALTOR_BINARY_DIR "/tests/issuing/issuing_green_screen.png");
    const QRect mealNameLine(5, 396, 469, 64);
    const auto redTextPixels = [&](const QImage &image) {
        int n = 0;
        for (int y = mealNameLine.top(); y <= mealNameLine.bottom(); ++y) {
            for (int x = mealNameLine.left(); x <= mealNameLine.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        }
        return n;
    };
    QImage image;
    const auto photographed = [&] {
        QFile::remove(shot);
        QProcess screenshot;
        screenshot.setProcessEnvironment(display.environment());
        screenshot.start(QStringLiteral(IMEALTOR_BINARY_DIR "/tools/screenshot/screenshot"), {shot});
        if (!screenshot.waitForFinished(20000) || screenshot.exitCode() != 0)
            return false;
        image = QImage(shot);
        return image.size() == QSize(480, 800) && redTextPixels(image) > 100;
    };
    EXPECT_TRUE(testsupport::waitUntil(photographed, 30000))
        << "no meal name on the screen: " << (image.isNull() ? "no screenshot" : "none painted");

    // The service manager stops the program with SIGTERM: it ends through
    // its event loop, its end logged last.
    EXPECT_TRUE(terminal.stop());
    EXPECT_TRUE(readAll(terminalLog).trimmed().endsWith(" - Ukončení programu")) << readAll(terminalLog).toStdString();

    ASSERT_FALSE(image.isNull()) << "no screenshot at " << shot.toStdString();
    EXPECT_EQ(image.size(), QSize(480, 800));
    // Background left of the symbol, below the clock.
    const QColor background = image.pixelColor(20, 250);
    EXPECT_GT(background.green(), background.red() + 40) << background.name().toStdString();
    EXPECT_GT(background.green(), background.blue() + 40) << background.name().toStdString();

    const QString vydej = QString::fromUtf8(readAll(programDir.filePath(QStringLiteral("Vydej.log"))));
    EXPECT_TRUE(vydej.contains(QStringLiteral(" - Vydávám, rtrSymb[1]: 2 , MealName[1]: Řízek"))) << vydej.toStdString();
}

// What a technician finds in the logs after a chip. terminal.log gets no line
// of a transaction, issued or not; Vydej.log is kept only with VydejLOG=1 (the
// sample settings have 0). A server that cannot be reached (a refused port, a
// host name nobody knows) gives the reader the "E" outcome and Vydej.log the
// request and the failed reply.
TEST(EndToEnd, WhatAChipLeavesInTheLogs)
{
    SimulatorProcess sim;
    ASSERT_NE(sim.start(issuingtest::simData()), 0);
    const QByteArray reachable = "http://127.0.0.1:" + QByteArray::number(sim.port()) + "/Vek";
    quint16 closedPort = 0;
    {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        closedPort = listener.serverPort();
    }
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(closedPort) + "/Vek";
    const QStringList vydejLines{
        QStringLiteral(" - Odesílám na server požadavek na objednávku \"getOrd\""),
        QStringLiteral(" - Chyba komunikace (getOrdState=\"\")"),
        QStringLiteral(" - Strávník: Čip: 1000000001, Jméno: , -------, Kredit: 0,- Kč"),
    };
    const QByteArray issued = QByteArray::fromHex("BB52000031025A5AAB");
    const QByteArray noConnection = QByteArray::fromHex("BB52000045005A5AAB");
    const struct {
        QByteArray server;
        int vydejLog;
        QByteArray endFrame;
        QStringList vydej;
    } cases[] = {
        {reachable, 0, issued, {}}, // the sample settings
        {refused, 0, noConnection, {}},
        {refused, 1, noConnection, vydejLines},
        {"http://kvt-server.invalid/Vek", 1, noConnection, vydejLines},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server.toStdString() + " VydejLOG=" + std::to_string(c.vydejLog));
        OffscreenRun run;
        ASSERT_TRUE(run.start("[Terminal]\nServerADR=" + c.server + "\nTerminalID=7\nVydejLOG="
                                  + QByteArray::number(c.vydejLog)
                                  + "\niMealtorReader=1\nCipLength=10\nPlayerName=/bin/true\n",
                              issuingtest::secretsText("CallDeadline=10\n")))
            << "no start banner: " << run.messages(QStringLiteral("terminal.log")).join(u'\n').toStdString();

        ASSERT_TRUE(run.reader.write("1000000001\n"));
        const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
        EXPECT_EQ(run.reader.read(ack.size() + c.endFrame.size(), 30000).toHex(' '), (ack + c.endFrame).toHex(' '));
        EXPECT_TRUE(run.terminal.stop());

        // The start banner, then nothing until the program ends.
        const QStringList terminalLines = run.messages(QStringLiteral("terminal.log"));
        ASSERT_EQ(terminalLines.size(), 5) << terminalLines.join(u'\n').toStdString();
        EXPECT_EQ(terminalLines.last(), QStringLiteral(" - Ukončení programu"));
        EXPECT_EQ(run.messages(QStringLiteral("Vydej.log")), c.vydej);
        EXPECT_EQ(QFile::exists(run.dir.filePath(QStringLiteral("Vydej.log"))), c.vydejLog == 1);
    }
}

// The service manager's stop (SIGTERM), a Ctrl+C (SIGINT) and a hang-up of
// the session the program was started from (SIGHUP) that come while the
// server records the issue and a second diner shows his chip: the meal
// recorded is the one the diner gets. The issue ends (its end frame, its
// success line) before the program ends through its event loop with its
// closing line; the second diner is neither queried nor confirmed, not even
// after the end is logged and the reader closed, when he would get no frame
// and no result.
TEST(EndToEnd, AStopSignalDuringAnIssueLetsTheIssueEndFirst)
{
    const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    const QByteArray issued = QByteArray::fromHex("BB52000031025A5AAB");
    const struct {
        const char *name;
        int signalNumber;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorProcess sim;
        ASSERT_NE(sim.start(issuingtest::simData()), 0);
        OffscreenRun run;
        ASSERT_TRUE(run.start("[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                                  + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\n"
                                    "PlayerName=/bin/true\n",
                              issuingtest::secretsText()))
            << "no start banner: " << run.messages(QStringLiteral("terminal.log")).join(u'\n').toStdString();

        // Both calls of the issue are answered late, so the signal finds the
        // confirmation under way.
        ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "delay"}, {"delayMs", 1500}, {"count", 2}}}}));
        ASSERT_TRUE(run.reader.write("1000000001\n"));
        ASSERT_TRUE(serverReceived(sim, QStringLiteral("setOrd"), 1)) << "no confirmation reached the server";
        ASSERT_TRUE(run.reader.write("1000000004\n"));
        ASSERT_TRUE(run.terminal.stop(c.signalNumber));
        // The program has ended: whatever it sent is there, and nothing more comes.
        EXPECT_EQ(run.reader.read(ack.size() + issued.size() + 1, 1000).toHex(' '), (ack + issued).toHex(' '));
        EXPECT_EQ(sim.operations(), QStringList({QStringLiteral("getOrd"), QStringLiteral("setOrd")}));
        const QStringList vydej = run.messages(QStringLiteral("Vydej.log"));
        EXPECT_TRUE(vydej.contains(QStringLiteral(" - Výdej se podařil, server vrátil: \"setOrdState > 0\"")))
            << vydej.join(u'\n').toStdString();
        EXPECT_FALSE(vydej.join(u'\n').contains(QStringLiteral("1000000004"))) << vydej.join(u'\n').toStdString();
        const QStringList terminalLines = run.messages(QStringLiteral("terminal.log"));
        ASSERT_FALSE(terminalLines.isEmpty());
        EXPECT_EQ(terminalLines.last(), QStringLiteral(" - Ukončení programu"));
    }
}

// A bulk issue of twenty portions when the server stops answering, or when
// the service manager stops the program: the issue confirms nothing more
// (every further portion would wait a whole call deadline), shows and prints
// what was confirmed, and ends with its frame; a stop ends the program right
// after it, long before the service manager's stop time-out.
TEST(EndToEnd, ABulkIssueEndsWhenTheServerStopsAnsweringOrAStopComes)
{
    const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    const QByteArray bulkIssued = QByteArray::fromHex("BB52000048025A5AAB");
    const QString unanswered =
        QStringLiteral(" - Server na \"setOrd\" neodpověděl, zbývající porce nebyly potvrzeny");
    const QString stopping = QStringLiteral(" - Program se ukončuje, zbývající porce nebyly potvrzeny");
    const QJsonObject hangsAfterOne{{"mode", "hang"}, {"operation", "setOrd"}, {"after", 1}};
    const QJsonObject slow{{"mode", "delay"}, {"delayMs", 3000}, {"operation", "setOrd"}};
    const struct {
        const char *what;
        QJsonObject fault;
        int signalAfter;      // setOrd requests seen before SIGTERM; 0: no signal
        qsizetype setOrds;    // what the server received
        QString line;         // Vydej.log's word on the rest
    } cases[] = {
        {"the server stops answering after the first portion", hangsAfterOne, 0, 2, unanswered},
        {"a stop while the server does not answer", hangsAfterOne, 2, 2, unanswered},
        {"a stop while the first portion is confirmed", slow, 1, 1, stopping},
    };
    QJsonObject data = issuingtest::simData();
    QJsonArray diners = data.value(QLatin1String("diners")).toArray();
    diners.append(issuingtest::diner("1000000040", "Hromádka", "Jan", 3, 100, {issuingtest::order(50400, "O3", 20)}));
    data.insert("diners", diners);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SimulatorProcess sim;
        ASSERT_NE(sim.start(data), 0);
        OffscreenRun run;
        ASSERT_TRUE(run.start("[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                                  + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\n"
                                    "PlayerName=/bin/true\nHromadnyVydej=1\nUSBPrinter=2\nHromadnyTisk=2\n",
                              issuingtest::secretsText("CallDeadline=4\n"), QStringLiteral("lp0")))
            << "no start banner: " << run.messages(QStringLiteral("terminal.log")).join(u'\n').toStdString();
        ASSERT_TRUE(sim.control({{"fault", c.fault}}));

        ASSERT_TRUE(run.reader.write("1000000040\n"));
        if (c.signalAfter > 0) {
            ASSERT_TRUE(serverReceived(sim, QStringLiteral("setOrd"), c.signalAfter));
            // Twenty portions would hold it for minutes; the issue under way
            // takes one call deadline at most.
            ASSERT_TRUE(run.terminal.stop());
        }
        EXPECT_EQ(run.reader.read(ack.size() + bulkIssued.size(), 60000).toHex(' '), (ack + bulkIssued).toHex(' '));
        if (c.signalAfter == 0) {
            EXPECT_TRUE(run.terminal.stop());
        }

        EXPECT_EQ(sim.operations().count(QStringLiteral("setOrd")), c.setOrds);
        const QStringList vydej = run.messages(QStringLiteral("Vydej.log"));
        EXPECT_EQ(vydej.count(QStringLiteral(" - Výdej se podařil, server vrátil: \"setOrdState > 0\"")), 1)
            << vydej.join(u'\n').toStdString();
        EXPECT_TRUE(vydej.contains(c.line)) << vydej.join(u'\n').toStdString();
        // One voucher, for the one portion confirmed.
        const QByteArray voucher = readAll(run.dir.filePath(QStringLiteral("lp0")));
        EXPECT_TRUE(voucher.contains("Rizoto-1x")) << voucher.toStdString();
        const QStringList terminalLines = run.messages(QStringLiteral("terminal.log"));
        ASSERT_FALSE(terminalLines.isEmpty());
        EXPECT_EQ(terminalLines.last(), QStringLiteral(" - Ukončení programu"));
    }
}
