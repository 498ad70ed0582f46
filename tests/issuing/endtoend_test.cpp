// The real program under Xvfb: a chip line on its reader gives the green
// result screen. The screenshot stays in the build folder as the run's
// artifact.
#include "issuing_fixture.h"

#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/realprogram.h"
#include "support/virtualdisplay.h"

#include <QImage>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

using testsupport::readAll;
using testsupport::VirtualDisplay;
using testsupport::writeAll;

TEST(EndToEnd, AChipOnTheReaderGivesTheGreenResultScreen)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is missing";

    // The program folder: the program, its settings and its secrets.
    QTemporaryDir programDir;
    ASSERT_TRUE(programDir.isValid());
    const QString program = programDir.filePath(QStringLiteral("iMealtor"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), program));
    SimulatorProcess sim;
    ASSERT_NE(sim.start(issuingtest::simData()), 0);
    ASSERT_TRUE(writeAll(programDir.filePath(QStringLiteral("iMealtor.ini")),
                         "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                             + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\nFullScreen=1\n"
                               "PlayerName=/bin/true\nHideKredit=1\n"));
    ASSERT_TRUE(testsupport::writeSecretsFile(programDir.filePath(QStringLiteral("iMealtor-secrets.ini")),
                                              issuingtest::secretsText()));

    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    ASSERT_TRUE(sysfs.isValid());
    ASSERT_TRUE(reader.isValid());

    VirtualDisplay display(xvfbRun);
    ASSERT_TRUE(display.isValid()) << "Xvfb did not start";

    QProcess terminal;
    const QString terminalLog = programDir.filePath(QStringLiteral("terminal.log"));
    ASSERT_TRUE(testsupport::launchProgram(terminal, program,
                                           testsupport::programEnvironment(display.environment(), reader)))
        << "the program did not start";
    ASSERT_TRUE(testsupport::waitForBanner(program)) << "no start banner: " << readAll(terminalLog).toStdString();

    ASSERT_TRUE(reader.write("1000000001\n"));
    const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    const QByteArray endOfTransaction = QByteArray::fromHex("BB52000031025A5AAB");
    EXPECT_EQ(reader.read(ack.size() + endOfTransaction.size(), 20000).toHex(' '),
              (ack + endOfTransaction).toHex(' '));
    // Let the screen repaint before it is photographed.
    QThread::msleep(700);

    const QString shot = QStringLiteral(IMEALTOR_BINARY_DIR "/tests/issuing/issuing_green_screen.png");
    QFile::remove(shot);
    QProcess screenshot;
    screenshot.setProcessEnvironment(display.environment());
    screenshot.start(QStringLiteral(IMEALTOR_BINARY_DIR "/tools/screenshot/screenshot"), {shot});
    ASSERT_TRUE(screenshot.waitForFinished(20000));
    EXPECT_EQ(screenshot.exitCode(), 0);

    // The service manager stops the program with SIGTERM: it ends through
    // its event loop, its end logged last.
    EXPECT_TRUE(testsupport::stopProgram(terminal));
    EXPECT_EQ(terminal.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(terminal.exitCode(), 0);
    EXPECT_TRUE(readAll(terminalLog).trimmed().endsWith(" - Ukončení programu")) << readAll(terminalLog).toStdString();

    QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << shot.toStdString();
    EXPECT_EQ(image.size(), QSize(480, 800));
    // Background left of the symbol, below the clock.
    const QColor background = image.pixelColor(20, 250);
    EXPECT_GT(background.green(), background.red() + 40) << background.name().toStdString();
    EXPECT_GT(background.green(), background.blue() + 40) << background.name().toStdString();

    const QString vydej = QString::fromUtf8(readAll(programDir.filePath(QStringLiteral("Vydej.log"))));
    EXPECT_TRUE(vydej.contains(QStringLiteral(" - Vydávám, rtrSymb[1]: 1 , MealName[1]: Svíčková"))) << vydej.toStdString();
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
        QTemporaryDir programDir;
        ASSERT_TRUE(programDir.isValid());
        const QString program = programDir.filePath(QStringLiteral("iMealtor"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), program));
        ASSERT_TRUE(writeAll(programDir.filePath(QStringLiteral("iMealtor.ini")),
                             "[Terminal]\nServerADR=" + c.server + "\nTerminalID=7\nVydejLOG="
                                 + QByteArray::number(c.vydejLog)
                                 + "\niMealtorReader=1\nCipLength=10\nPlayerName=/bin/true\n"));
        ASSERT_TRUE(testsupport::writeSecretsFile(programDir.filePath(QStringLiteral("iMealtor-secrets.ini")),
                                                  issuingtest::secretsText("CallDeadline=10\n")));
        testsupport::FakeSysfs sysfs;
        testsupport::PtyPair reader;
        ASSERT_TRUE(sysfs.isValid());
        ASSERT_TRUE(reader.isValid());
        QProcess terminal;
        ASSERT_TRUE(testsupport::launchProgram(
            terminal, program, testsupport::programEnvironment(testsupport::offscreenEnvironment(), reader, sysfs)))
            << "the program did not start";
        ASSERT_TRUE(testsupport::waitForBanner(program))
            << "no start banner: " << readAll(testsupport::programLog(program)).toStdString();

        ASSERT_TRUE(reader.write("1000000001\n"));
        const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
        EXPECT_EQ(reader.read(ack.size() + c.endFrame.size(), 30000).toHex(' '), (ack + c.endFrame).toHex(' '));
        testsupport::stopProgram(terminal);

        const auto messages = [&](const QString &name) { return testsupport::logMessages(programDir.filePath(name)); };
        // The start banner, then nothing until the program ends.
        const QStringList terminalLines = messages(QStringLiteral("terminal.log"));
        ASSERT_EQ(terminalLines.size(), 5) << terminalLines.join(u'\n').toStdString();
        EXPECT_EQ(terminalLines.last(), QStringLiteral(" - Ukončení programu"));
        EXPECT_EQ(messages(QStringLiteral("Vydej.log")), c.vydej);
        EXPECT_EQ(QFile::exists(programDir.filePath(QStringLiteral("Vydej.log"))), c.vydejLog == 1);
    }
}
