// The real program with a receipt printer on its printer device: an issue
// leaves the voucher's bytes on the device and no print file behind, and a
// diner whose name and meal hold printer commands gets the voucher of any
// other diner, with his texts cleaned.
#include "escpos_text.h"

#include "issuing/issuing_fixture.h"
#include "support/runningprogram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// The program's own folder, reader pty and sysfs folder come from the
// terminal fixture (the program inherits their settings).
class VoucherEndToEnd : public TerminalTest {
protected:
    // Runs a copy of the real program in the folder against a simulator of
    // the data, with the receipt printer on a file; reads the chip and
    // returns what reached the printer once the transaction has ended.
    QByteArray printedFor(const QString &folder, const QJsonObject &data, const QByteArray &chip)
    {
        const QString program = folder + QStringLiteral("/iMealtor");
        EXPECT_TRUE(QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), program));
        const QString device = appDir() + QStringLiteral("lp0");
        writeFile(device, {});

        SimulatorProcess sim;
        EXPECT_NE(sim.start(data), 0);
        writeFile(folder + QStringLiteral("/iMealtor.ini"),
                  "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                      + "/Vek\nTerminalID=7\niMealtorReader=1\nCipLength=10\nPlayerName=/bin/true\nUSBPrinter=2\n");
        EXPECT_TRUE(testsupport::writeSecretsFile(folder + QStringLiteral("/iMealtor-secrets.ini"),
                                                  issuingtest::secretsText()));

        QProcessEnvironment env = testsupport::offscreenEnvironment();
        env.insert(QStringLiteral("IMEALTOR_PRINTER_DEVICE"), device);
        testsupport::RunningProgram terminal;
        terminal.process().setWorkingDirectory(appDir());
        EXPECT_TRUE(terminal.launch(program, env));

        terminalLog = testsupport::programLog(program);
        EXPECT_TRUE(testsupport::waitForBanner(program)) << readFile(terminalLog).toStdString();

        EXPECT_TRUE(reader.write(chip + '\n'));
        // The read's acknowledgement, then the end of the transaction: the
        // voucher was sent before it.
        const QByteArray frames = reader.read(18, 20000);
        EXPECT_TRUE(terminal.stop());
        EXPECT_EQ(frames.size(), 18) << frames.toHex(' ').toStdString();
        return readFile(device);
    }

    QString terminalLog;
};

TEST_F(VoucherEndToEnd, AnIssueLeavesItsVoucherOnThePrinterDevice)
{
    // A program folder whose path holds a blank and shell characters: the
    // voucher goes out all the same and nothing is run by a shell.
    const QString folder = appDir() + QStringLiteral("iMealtor $(touch pwned)");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray voucher = printedFor(folder, issuingtest::simData(), "1000000001");

    const QStringList lines = vouchertest::printedLines(voucher);
    EXPECT_TRUE(voucher.startsWith(QByteArray("\x1B\x40\x1B\x74\x27", 5))) << voucher.left(16).toHex(' ').toStdString();
    EXPECT_TRUE(voucher.endsWith(QByteArray("\x1B\x69", 2)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Novák Jan"))) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Svíčková  >1<")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Velikost: VELKÁ")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/print.txt")));
    EXPECT_FALSE(QFile::exists(appDir() + QStringLiteral("pwned")));
    EXPECT_FALSE(readFile(terminalLog).contains("print.txt")) << readFile(terminalLog).toStdString();
}

TEST_F(VoucherEndToEnd, PrinterCommandsInServerTextsPrintAsText)
{
    // The server sends the control characters as numeric character
    // references: two paper cuts and the cash drawer in the surname, a line
    // break in the first name, C1 controls and DEL in the meal name.
    QJsonObject data = issuingtest::simData();
    QJsonArray meals = data.value("meals").toArray();
    meals.append(issuingtest::meal("H1", "1", "Svíčková\u0085\u009B\x7F", 13));
    data.insert("meals", meals);
    QJsonArray diners = data.value("diners").toArray();
    diners.append(issuingtest::diner("1000000093", "Nov\x1Bi\x1DV\x1Bp\x01 Jan", "Ja\nn", 3, 1,
                                     {issuingtest::order(50930, "H1")}));
    data.insert("diners", diners);
    const QByteArray voucher = printedFor(appDir(), data, "1000000093");

    // The plain voucher of the fixture with this diner's cleaned texts and
    // the day, time and date of this run.
    QFile file(QStringLiteral(IMEALTOR_TEST_DATA "/fixtures/plain_voucher.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString printed = vouchertest::escPosText(voucher);
    static const QRegularExpression day(QStringLiteral("\\{font B\\}(.*)\n"));
    static const QRegularExpression time(QStringLiteral("tisku:   (\\d\\d:\\d\\d:\\d\\d)\n"));
    static const QRegularExpression date(QStringLiteral("Datum tisku: (\\d\\d\\.\\d\\d\\.\\d{4})\n"));
    const QString expected = QString::fromUtf8(file.readAll())
                                 .chopped(1)
                                 .replace(QStringLiteral("Pondělí 14.12"), day.match(printed).captured(1))
                                 .replace(QStringLiteral("Řehořová-Šťastná Žofie Ď"), QStringLiteral("Nov?i?V?p? Jan Ja n"))
                                 .replace(QStringLiteral("Svíčková na smetaně"), QStringLiteral("Svíčková???"))
                                 .replace(QStringLiteral("11:30:05"), time.match(printed).captured(1))
                                 .replace(QStringLiteral("14.12.2026"), date.match(printed).captured(1));
    EXPECT_EQ(printed.toStdString(), expected.toStdString());
    // Below 0x20 only the voucher's own commands.
    static const QRegularExpression strayByte(QStringLiteral("\\{[0-9A-F]{2}\\}"));
    QStringList stray;
    for (const QRegularExpressionMatch &m : strayByte.globalMatch(printed))
        stray << m.captured();
    EXPECT_EQ(stray.join(QLatin1Char(' ')).toStdString(), "{88}");
    EXPECT_EQ(voucher.count("\x1B\x69"), 1) << "one cut";
    EXPECT_FALSE(voucher.contains("\x1B\x70")) << "no cash drawer";
}

} // namespace
