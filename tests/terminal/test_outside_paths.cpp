// Files that something else has put where the program's own belong: FIFOs
// for the GPIO values, the backlight and the print file, links to a tty for
// the log, the GPIO lines' files and the backlight, a log on a full disk. The
// real program, in a session of its own, never waits on them, never writes
// into the tty and never takes it as its controlling terminal; its one-second
// tick goes on (GPIO 19 keeps toggling), the next chip is issued, the SIGTERM
// of the service manager still ends it, and a log line is written whole or
// not at all.
#include "issuing/issuing_fixture.h"
#include "support/processcount.h"
#include "support/runningprogram.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

bool makeFifo(const QString &path)
{
    QFile::remove(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

class OutsidePathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(reader.isValid());
        ASSERT_TRUE(tty.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), program()));
        ASSERT_TRUE(testsupport::writeSecretsFile(file(QStringLiteral("iMealtor-secrets.ini")),
                                                  issuingtest::secretsText()));
        ASSERT_TRUE(writeAll(printer(), {}));
    }

    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString program() const { return file(QStringLiteral("iMealtor")); }
    QString log() const { return file(QStringLiteral("terminal.log")); }
    // The receipt printer's device.
    QString printer() const { return file(QStringLiteral("lp0")); }

    // A fresh folder laid out like sysfs and a terminal that plays no sound,
    // with any further [Terminal] keys.
    void startCase(const QByteArray &terminalKeys = {})
    {
        sysfs.reset(); // its environment comes back before the next is made
        sysfs.emplace();
        ASSERT_TRUE(sysfs->isValid());
        ASSERT_TRUE(writeAll(file(QStringLiteral("iMealtor.ini")),
                             "[Terminal]\nPlayerName=/bin/true\n" + terminalKeys));
    }

    // Reads the chip and waits for the end of its transaction: the read's
    // acknowledgement and the end frame on the reader's line.
    bool issue(const QByteArray &chip)
    {
        reader.readAvailable();
        return reader.write(chip + '\n') && reader.read(18, 20000).size() == 18;
    }

    // The orders the server was asked to confirm, in turn.
    QStringList confirmed()
    {
        static const QRegularExpression idObj(QStringLiteral("<idObj>(\\d+)</idObj>"));
        QStringList out;
        for (const QJsonValue &v : sim.requests()) {
            const QJsonObject r = v.toObject();
            if (r.value(QLatin1String("operation")).toString() == QLatin1String("setOrd"))
                out << idObj.match(r.value(QLatin1String("body")).toString()).captured(1);
        }
        return out;
    }

    // Starts the program as the service manager does, in a session of its
    // own without a controlling terminal, with no file growing past
    // fileLimit (a full disk), where a write past it fails rather than ends
    // the program.
    bool launch(rlim_t fileLimit)
    {
        terminal.process().setChildProcessModifier([fileLimit] {
            ::setsid();
            const rlimit limit{fileLimit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        });
        QProcessEnvironment env = testsupport::programEnvironment(testsupport::offscreenEnvironment(), reader, *sysfs);
        env.insert(QStringLiteral("IMEALTOR_PRINTER_DEVICE"), printer());
        return terminal.launch(program(), env);
    }

    std::optional<testsupport::FakeSysfs> sysfs;
    SimulatorProcess sim;
    testsupport::PtyPair reader;
    testsupport::PtyPair tty;
    testsupport::RunningProgram terminal;

private:
    QTemporaryDir m_dir;
};

// One log line: its time stamp, then its message.
const QRegularExpression LogLine(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} - .*$)"));

TEST_F(OutsidePathsTest, NoFileInPlaceOfItsOwnHoldsTheProgramOrGivesItATerminal)
{
    // Lines of an earlier run, which a full disk leaves no room after.
    const QByteArray earlier = QByteArray("01.01.2026 08:00:00.000 - Vydáno\n").repeated(30);
    constexpr rlim_t RoomLeft = 20;
    ASSERT_NE(sim.start(issuingtest::simData()), 0);
    const QByteArray issuing = "ServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
        + "/Vek\nTerminalID=7\niMealtorReader=1\nCipLength=10\nUSBPrinter=2\n";
    const QString voucherFailed =
        QStringLiteral(" - Nepodařilo se sestavit a odeslat do USB soubor pro tisk \"print.txt\" (vyjímka)");
    const struct {
        const char *what;
        QByteArray terminalKeys;
        std::function<void()> prepare;
        rlim_t fileLimit;
        std::function<void()> whileRunning; // once the tick runs
        std::function<void()> check;        // once the program has ended
    } cases[] = {
        {"GPIO values and the backlight are FIFOs", {},
         [&] {
             for (const int pin : {16, 17, 22, 27})
                 ASSERT_TRUE(makeFifo(sysfs->pinFolder(pin) + QStringLiteral("/value"))) << pin;
             ASSERT_TRUE(makeFifo(sysfs->backlightFile()));
         },
         RLIM_INFINITY, {},
         [&] {
             EXPECT_TRUE(readAll(log()).contains(" - === Verze programu: 1.05  ===")) << readAll(log()).toStdString();
             EXPECT_TRUE(readAll(log()).endsWith(" - Ukončení programu\n")) << readAll(log()).toStdString();
         }},
        // The board's sysfs is reached through links, so links are followed,
        // but only to regular files.
        {"GPIO export, direction and values and the backlight are links to a tty", {},
         [&] {
             const auto toTty = [&](const QString &path) {
                 QFile::remove(path);
                 ASSERT_TRUE(QFile::link(tty.slavePath(), path)) << path.toStdString();
             };
             sysfs->removePin(22);
             toTty(sysfs->gpioRoot() + QStringLiteral("/export"));
             toTty(sysfs->pinFolder(27) + QStringLiteral("/direction"));
             for (const int pin : {16, 17})
                 toTty(sysfs->pinFolder(pin) + QStringLiteral("/value"));
             toTty(sysfs->backlightFile());
         },
         RLIM_INFINITY, {},
         [&] {
             // A line whose set-up was refused is reported as absent.
             const QByteArray text = readAll(log());
             EXPECT_TRUE(text.contains(" - Nepodařilo se nastavit GPIO 22 (vyjímka)")) << text.toStdString();
             EXPECT_TRUE(text.contains(" - Nepodařilo se nastavit GPIO 27 (vyjímka)")) << text.toStdString();
         }},
        // The board's own links, to its folders and to a regular file, work.
        {"GPIO 19's folder, GPIO 16's value and the backlight's folder are links", {},
         [&] {
             const QString devices = sysfs->gpioRoot() + QStringLiteral("/../devices");
             ASSERT_TRUE(QDir().mkpath(devices));
             const auto moveAndLink = [&](const QString &path, const QString &name) {
                 ASSERT_TRUE(QFile::rename(path, devices + QLatin1Char('/') + name)) << path.toStdString();
                 ASSERT_TRUE(QFile::link(devices + QLatin1Char('/') + name, path)) << path.toStdString();
             };
             moveAndLink(sysfs->pinFolder(19), QStringLiteral("gpio19"));
             sysfs->setPinValue(16, QStringLiteral("x"));
             moveAndLink(sysfs->pinFolder(16) + QStringLiteral("/value"), QStringLiteral("value16"));
             const QString backlight = sysfs->backlightFile();
             moveAndLink(backlight.left(backlight.lastIndexOf(QLatin1Char('/'))), QStringLiteral("backlight"));
         },
         RLIM_INFINITY, {},
         [&] {
             // The tick toggled GPIO 19 through its link; the amplifier's
             // line and the backlight's level 0 were written through theirs.
             EXPECT_NE(sysfs->pinValue(16), QStringLiteral("x"));
             EXPECT_EQ(sysfs->backlight(), QByteArray("0\n"));
         }},
        {"print.txt is a FIFO", issuing,
         [&] { ASSERT_TRUE(makeFifo(file(QStringLiteral("print.txt")))); }, RLIM_INFINITY,
         [&] {
             EXPECT_TRUE(issue("1000000001")) << "the issue with a voucher did not end";
             EXPECT_TRUE(testsupport::waitForTicks(*sysfs, 2, 30000)) << "the tick stopped after the voucher";
             EXPECT_TRUE(issue("1000000003")) << "the next chip was not issued";
             EXPECT_EQ(confirmed(), QStringList({QStringLiteral("50010"), QStringLiteral("50030")}));
         },
         [&] {
             // The first voucher failed as a print file that cannot be made
             // does; the FIFO went with it, and the next voucher was printed.
             const QByteArray text = readAll(log());
             EXPECT_EQ(text.count(voucherFailed.toUtf8()), 1) << text.toStdString();
             EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("print.txt"))));
             EXPECT_TRUE(readAll(printer()).contains("Svobodov")) << readAll(printer()).toStdString();
             EXPECT_FALSE(readAll(printer()).contains("Nov\xE1k")) << readAll(printer()).toStdString();
         }},
        {"terminal.log is a link to a tty", {},
         [&] { ASSERT_TRUE(QFile::link(tty.slavePath(), log())); }, RLIM_INFINITY, {},
         [&] { EXPECT_EQ(QFileInfo(log()).symLinkTarget(), tty.slavePath()); }},
        {"terminal.log on a full disk", {},
         [&] { ASSERT_TRUE(writeAll(log(), earlier)); }, rlim_t(earlier.size()) + RoomLeft, {},
         [&] {
             // The line cut short went; the end, written once there is room
             // again, stands on its own line.
             const QByteArray text = readAll(log());
             ASSERT_TRUE(text.startsWith(earlier)) << text.toStdString();
             const QStringList after = QString::fromUtf8(text.mid(earlier.size())).split(QLatin1Char('\n'));
             ASSERT_EQ(after.size(), 2) << text.mid(earlier.size()).toStdString();
             EXPECT_TRUE(LogLine.match(after[0]).hasMatch()) << after[0].toStdString();
             EXPECT_TRUE(after[0].endsWith(QStringLiteral(" - Ukončení programu"))) << after[0].toStdString();
             EXPECT_EQ(after[1], QString());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startCase(c.terminalKeys);
        c.prepare();
        ASSERT_TRUE(launch(c.fileLimit));
        EXPECT_TRUE(testsupport::waitForTicks(*sysfs, 3, 30000)) << "the screen's thread is held";
        if (c.whileRunning)
            c.whileRunning();
        EXPECT_EQ(testsupport::controllingTerminal(QString::number(terminal.processId())), 0);
        // Room on the disk again, for the line of the end.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        EXPECT_EQ(::prlimit(pid_t(terminal.processId()), RLIMIT_FSIZE, &unlimited, nullptr), 0);
        EXPECT_TRUE(terminal.stop());
        EXPECT_EQ(tty.readAvailable(), QByteArray()) << "the program wrote to the tty";
        c.check();

        // The next case starts from regular files again.
        QFile::remove(log());
        QFile::remove(file(QStringLiteral("print.txt")));
    }
}

} // namespace
