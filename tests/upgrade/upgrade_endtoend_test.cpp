// The real program upgraded from its own service menu under Xvfb, taps and
// keys given through xdotool: the release is installed, the replaced one kept,
// and the program ends by itself so that the service starts the new one.
#include "upgrade_fixture.h"

#include "support/fakesysfs.h"
#include "support/loopbackhttpserver.h"
#include "support/ptypair.h"
#include "support/runningprogram.h"
#include "support/virtualdisplay.h"

#include <QStandardPaths>

#include <set>

using namespace upgradetest;
using testsupport::DisplayInput;
using testsupport::VirtualDisplay;

namespace {

// The chip that opens the portions screen; its heading opens the service
// menu with the upgrade buttons after five taps. (A service chip opens the
// menu without them.)
const QByteArray PortionsChip = "2000000099";
// Centres of the portions screen's heading and of the STABLE UpGrade button
// in their 480 x 800 screens.
constexpr int PorceLabelX = 66, PorceLabelY = 21;
constexpr int ButtonUpGradeX = 328, ButtonUpGradeY = 675;

const QString QuestionTitle = QStringLiteral("^On-Line UpGrade$");

// A shown window with a title matching `title` that is none of `seen`; empty
// when none came within the bound.
QByteArray waitForWindow(const DisplayInput &input, const QString &title, const std::set<QByteArray> &seen = {})
{
    QByteArray found;
    testsupport::waitUntil(
        [&] {
            for (const QByteArray &id : input.windows(title)) {
                if (!seen.contains(id))
                    found = id;
            }
            return !found.isEmpty();
        },
        60000);
    return found;
}

} // namespace

TEST_F(UpgradeTest, TheRealProgramInstallsAStableReleaseFromItsServiceMenuAndEndsCleanly)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/install-deps installs both)";

    // The running installation: the real program with its settings and
    // secrets; the server is one that refuses, so the portions screen shows
    // its failure at once.
    const QByteArray oldProgram = readFile(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"));
    ASSERT_FALSE(oldProgram.isEmpty());
    writeFile(appDir + "iMealtor", oldProgram);
    ASSERT_TRUE(QFile::setPermissions(appDir + "iMealtor", Mode755));
    const QByteArray oldIni = "[Terminal]\nServerADR=http://127.0.0.1:"
        + QByteArray::number(testsupport::unusedLoopbackPort())
        + "/Vek\nTerminalID=7\niMealtorReader=1\nCipLength=10\nFullScreen=1\nPlayerName=/bin/true\nPorceScreenCip="
        + PortionsChip + "\n";
    writeFile(appDir + "iMealtor.ini", oldIni);
    const QByteArray oldNews = readFile(appDir + "iMealtor_News.txt");
    ASSERT_TRUE(testsupport::writeSecretsFile(appDir + "iMealtor-secrets.ini",
                                              "[Service]\nUpgradeSite=" + QByteArray::fromStdString(server.url("/"))
                                                  + "\nUpgradeKey=" + publicKeyPath("maker").toUtf8() + "\n"));

    const Release release = Release::of("1.06");
    publish(QStringLiteral("iMealtor"), release, QStringLiteral("STABLE"));

    // The GPIO lines and the backlight in a folder laid out like sysfs (the
    // environment points there while it lives), the reader on a pty.
    const testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    ASSERT_TRUE(sysfs.isValid() && reader.isValid());
    const VirtualDisplay display(xvfb);
    ASSERT_TRUE(display.isValid()) << "Xvfb did not start";
    const DisplayInput input(display, xdotool);

    testsupport::RunningProgram terminal;
    ASSERT_TRUE(terminal.launch(appDir + "iMealtor", testsupport::programEnvironment(display.environment(), reader)));
    const QString terminalLog = appDir + "terminal.log";
    ASSERT_TRUE(testsupport::waitForBanner(appDir + "iMealtor")) << readFile(terminalLog).toStdString();

    // The technician's way into the menu with the upgrade.
    ASSERT_TRUE(reader.write(PortionsChip + '\n'));
    const QByteArray portions = waitForWindow(input, QStringLiteral("^Porce$"));
    ASSERT_FALSE(portions.isEmpty()) << "the portions screen did not come";
    for (int tap = 0; tap < 5; ++tap)
        ASSERT_TRUE(input.tap(portions, PorceLabelX, PorceLabelY));
    const QByteArray menu = waitForWindow(input, QStringLiteral("^Servisn"));
    ASSERT_FALSE(menu.isEmpty()) << "the service menu did not come";
    // The configuration as the running program left it (the portions screen
    // writes its loudness into it).
    const QByteArray replacedIni = readFile(appDir + "iMealtor.ini");
    ASSERT_TRUE(input.tap(menu, ButtonUpGradeX, ButtonUpGradeY));

    // OK to the version, OK to the download, No to keeping the configuration.
    std::set<QByteArray> answered;
    for (const char *key : {"Return", "Return", "Escape"}) {
        const QByteArray question = waitForWindow(input, QuestionTitle, answered);
        ASSERT_FALSE(question.isEmpty()) << "question " << answered.size() + 1 << " did not come; log:\n"
                                         << readFile(terminalLog).toStdString();
        ASSERT_TRUE(input.key(question, QString::fromLatin1(key)));
        answered.insert(question);
    }

    // Nobody ends it: the upgrade does, with the clean exit after which the
    // service starts the new program.
    EXPECT_TRUE(terminal.waitForEnd(60000)) << "after the upgrade; log:\n" << readFile(terminalLog).toStdString();

    EXPECT_EQ(readFile(appDir + "iMealtor"), release.program);
    EXPECT_EQ(readFile(appDir + "iMealtor.ini"), release.ini);
    EXPECT_EQ(readFile(appDir + "iMealtor_News.txt"), release.news);
    EXPECT_TRUE(QFileInfo(appDir + "iMealtor").isExecutable());
    // The replaced version, and only it, in BackUp/.
    EXPECT_TRUE(readFile(appDir + "BackUp/iMealtor") == oldProgram) << "BackUp/iMealtor is not the replaced program";
    EXPECT_EQ(readFile(appDir + "BackUp/iMealtor.ini"), replacedIni);
    EXPECT_EQ(readFile(appDir + "BackUp/iMealtor_News.txt"), oldNews);

    const QStringList log = logMessages();
    EXPECT_TRUE(log.contains(QStringLiteral(" - On-Line UpGrade terminálu ze servisního menu z adresáře STABLE")))
        << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - Aktualizováno na verzi: 1.06"))) << log.join(u'\n').toStdString();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral(" - Ukončení programu")) << log.join(u'\n').toStdString();
}
