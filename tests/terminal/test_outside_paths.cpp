// Files that something else has put where the program's own belong: FIFOs
// for the GPIO values and the backlight, a link to a tty for the log, a log
// on a full disk. The real program, in a session of its own, never waits on
// them and never takes the tty as its controlling terminal; its one-second
// tick goes on (GPIO 19 keeps toggling), the SIGTERM of the service manager
// still ends it, and a log line is written whole or not at all.
#include "support/processcount.h"
#include "support/realprogram.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>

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
        ASSERT_TRUE(sysfs.isValid());
        ASSERT_TRUE(reader.isValid());
        ASSERT_TRUE(tty.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), program()));
        ASSERT_TRUE(writeAll(file(QStringLiteral("iMealtor.ini")), "[Terminal]\nPlayerName=/bin/true\n"));
        ASSERT_TRUE(testsupport::writeSecretsFile(
            file(QStringLiteral("iMealtor-secrets.ini")),
            "[Service]\nRequestToken=1234567890123456\nPrefixSalt=Pref1xSalt\nSuffixSalt=SuffixSaltText\n"));
    }

    QString file(const QString &name) const { return m_dir.filePath(name); }
    QString program() const { return file(QStringLiteral("iMealtor")); }
    QString log() const { return file(QStringLiteral("terminal.log")); }

    // Starts the program as the service manager does, in a session of its
    // own without a controlling terminal, with no file growing past
    // fileLimit (a full disk), where a write past it fails rather than ends
    // the program.
    bool launch(rlim_t fileLimit)
    {
        terminal.setChildProcessModifier([fileLimit] {
            ::setsid();
            const rlimit limit{fileLimit, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        });
        return testsupport::launchProgram(
            terminal, program(), testsupport::programEnvironment(testsupport::offscreenEnvironment(), reader, sysfs));
    }

    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    testsupport::PtyPair tty;
    QProcess terminal;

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
    const struct {
        const char *what;
        std::function<void()> prepare;
        rlim_t fileLimit;
        std::function<void()> check; // once the program has ended
    } cases[] = {
        {"GPIO values and the backlight are FIFOs",
         [&] {
             for (const int pin : {16, 17, 22, 27})
                 ASSERT_TRUE(makeFifo(sysfs.pinFolder(pin) + QStringLiteral("/value"))) << pin;
             ASSERT_TRUE(makeFifo(sysfs.backlightFile()));
         },
         RLIM_INFINITY,
         [&] {
             EXPECT_TRUE(readAll(log()).contains(" - === Verze programu: 1.05  ===")) << readAll(log()).toStdString();
             EXPECT_TRUE(readAll(log()).endsWith(" - Ukončení programu\n")) << readAll(log()).toStdString();
         }},
        {"terminal.log is a link to a tty",
         [&] { ASSERT_TRUE(QFile::link(tty.slavePath(), log())); }, RLIM_INFINITY,
         [&] { EXPECT_EQ(QFileInfo(log()).symLinkTarget(), tty.slavePath()); }},
        {"terminal.log on a full disk",
         [&] { ASSERT_TRUE(writeAll(log(), earlier)); }, rlim_t(earlier.size()) + RoomLeft,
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
        c.prepare();
        ASSERT_TRUE(launch(c.fileLimit));
        EXPECT_TRUE(testsupport::waitForTicks(sysfs, 3, 30000)) << "the screen's thread is held";
        EXPECT_EQ(testsupport::controllingTerminal(QString::number(terminal.processId())), 0);
        // Room on the disk again, for the line of the end.
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        EXPECT_EQ(::prlimit(pid_t(terminal.processId()), RLIMIT_FSIZE, &unlimited, nullptr), 0);
        EXPECT_TRUE(testsupport::stopProgram(terminal)) << "SIGTERM did not end it";
        EXPECT_EQ(tty.readAvailable(), QByteArray()) << "the program wrote to the tty";
        c.check();

        // The next case starts from regular files again.
        QFile::remove(log());
        for (const int pin : {16, 17, 22, 27}) {
            QFile::remove(sysfs.pinFolder(pin) + QStringLiteral("/value"));
            sysfs.setPinValue(pin, QStringLiteral("0"));
        }
        QFile::remove(sysfs.backlightFile());
    }
}

} // namespace
