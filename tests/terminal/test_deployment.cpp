// What the deployment guide has a technician copy or run: the sample
// settings files (docs/) must load cleanly and name exactly the keys the
// program reads, or a terminal set up from them silently runs on defaults;
// the GPIO helper must find the header lines on any kernel numbering; the
// runtime package list must hold every library the program links.
#include "terminal_fixture.h"

#include "secrets.h"
#include "startup.h"
#include "stdtext.h"

#include "client/client_settings.h"
#include "platform/settingsfile.h"
#include "support/virtualdisplay.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

using namespace imealtor_unit;

namespace {

const QString DocsDir = QStringLiteral(IMEALTOR_TEST_DATA "/../../docs/");

struct SampleKey {
    QString name;     // "section/key" in lower case
    bool active;      // false: shown commented out as ";Key="
    qsizetype line;   // index of its line
};

// The keys a settings file names, active or commented out.
QList<SampleKey> sampleKeys(const QList<QByteArray> &lines)
{
    static const QRegularExpression keyLine(QStringLiteral("^(;?)([A-Za-z0-9]+)="));
    QList<SampleKey> keys;
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines[i]).trimmed();
        if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']'))) {
            section = text.mid(1, text.size() - 2).toLower();
            continue;
        }
        const QRegularExpressionMatch m = keyLine.match(text);
        if (m.hasMatch())
            keys.append({section + QLatin1Char('/') + m.captured(2).toLower(), m.captured(1).isEmpty(), i});
    }
    return keys;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

const QString GpioLinks = QStringLiteral(IMEALTOR_TEST_DATA "/../../scripts/gpio-links");
const QString CheckPackages = QStringLiteral(IMEALTOR_TEST_DATA "/../../scripts/check-runtime-packages");

const QString BuiltProgram = QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor");

// Runs the package check of a program against a guide, with the programs of
// `tools` (when given) found before the system's; its exit code and what it
// printed. It takes as long as dpkg takes on a busy machine: the suite's own
// bound ends a check that hangs.
std::pair<int, QString> checkPackages(const QString &guide, const QString &program = BuiltProgram,
                                      const QString &tools = {})
{
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    if (!tools.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        check.setProcessEnvironment(env);
    }
    check.start(QStringLiteral("sh"), {CheckPackages, program, guide});
    if (!check.waitForFinished(-1) || check.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("the check did not run to its end: ") + check.errorString() + QLatin1Char('\n')
                        + QString::fromUtf8(check.readAll())};
    return {check.exitCode(), QString::fromUtf8(check.readAll())};
}

// A folder holding a stand-in "dpkg" with the given script body.
void writeDpkg(const QTemporaryDir &tools, const QByteArray &body)
{
    const QString path = tools.filePath(QStringLiteral("dpkg"));
    writeBytes(path, "#!/bin/sh\n" + body);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

TEST_F(TerminalTest, SampleConfigurationLoadsAndNamesEveryKeyTheLoaderReads)
{
    const QByteArray sample = readFile(DocsDir + QStringLiteral("iMealtor.ini.sample"));
    ASSERT_FALSE(sample.isEmpty());
    writeIni(sample);
    // Every screen, since some read their own keys when they are made.
    const ResidentScreens screens = createResidentScreens();
    EXPECT_NE(screens.formiMealtor->NameLabel->text(), QStringLiteral("iMealtor.ini error"));
    EXPECT_TRUE(logMessages().filter(QStringLiteral("iMealtor.ini")).isEmpty());

    const QSet<QString> read = IniFile->keysLookedUp();
    QSet<QString> named;
    for (const SampleKey &key : sampleKeys(sample.split('\n'))) {
        EXPECT_TRUE(read.contains(key.name)) << "the program does not read " << key.name.toStdString();
        EXPECT_FALSE(named.contains(key.name)) << key.name.toStdString() << " is named twice";
        named.insert(key.name);
    }
    for (const QString &name : read)
        EXPECT_TRUE(named.contains(name)) << "the sample leaves out " << name.toStdString();
}

TEST_F(TerminalTest, SampleSecretsFileFeedsEverySettingAndShipsNoSecret)
{
    const QByteArray sample = readFile(DocsDir + QStringLiteral("iMealtor-secrets.ini.sample"));
    ASSERT_FALSE(sample.isEmpty());

    // Every value replaced by a number of its own (a number suits the text and
    // the time-out keys alike): each key must land in a setting of its own,
    // and every setting must be fed by a key.
    QList<QByteArray> lines = sample.split('\n');
    QStringList markers;
    for (const SampleKey &key : sampleKeys(lines)) {
        ASSERT_TRUE(key.active) << key.name.toStdString();
        markers << QString::number(1001 + markers.size());
        lines[key.line] = lines[key.line].left(lines[key.line].indexOf('=') + 1) + markers.last().toUtf8();
    }
    const QString path = appDir() + QStringLiteral("iMealtor-secrets.ini");
    writeFile(path, lines.join('\n'));
    const client::ClientSettings c = secrets::readClientSettings(path, client::ClientSettings());
    const secrets::TerminalSecrets t = secrets::readTerminalSecrets(path);
    QStringList values{fromStd(c.token), fromStd(c.prefixSalt), fromStd(c.suffixSalt),
                       fromStd(c.vekNamespace), fromStd(c.ordNamespace), fromStd(c.vekHost),
                       fromStd(c.ordHost), QString::number(c.connectTimeoutS),
                       QString::number(c.sendTimeoutS), QString::number(c.receiveTimeoutS),
                       QString::number(c.callDeadlineS), t.ServicePin, t.TapCode, t.TapDigits, t.PingAddress, t.PingHost,
                       t.UpgradeSite, t.UpgradeKey};
    values.sort();
    markers.sort();
    EXPECT_EQ(values.join(QLatin1Char(' ')).toStdString(), markers.join(QLatin1Char(' ')).toStdString());

    // As shipped, the file holds no token, salt, PIN or tap code anybody
    // could leave in place.
    writeFile(path, sample);
    const client::ClientSettings shipped = secrets::readClientSettings(path, client::ClientSettings());
    const secrets::TerminalSecrets shippedScreens = secrets::readTerminalSecrets(path);
    EXPECT_EQ(shipped.token, "");
    EXPECT_EQ(shipped.prefixSalt, "");
    EXPECT_EQ(shipped.suffixSalt, "");
    EXPECT_EQ(shippedScreens.ServicePin, QString());
    EXPECT_EQ(shippedScreens.TapCode, QString());
}

TEST(GpioLinks, LinksEachHeaderLineAtTheHeaderChipsBase)
{
    for (const int base : {0, 512}) {
        SCOPED_TRACE(base);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString sysfs = dir.filePath(QStringLiteral("gpio"));
        const QString links = dir.filePath(QStringLiteral("links"));
        // The header's chip beside another chip, as on a Pi 4.
        auto chip = [&](int chipBase, const QByteArray &label) {
            const QString folder = sysfs + QStringLiteral("/gpiochip%1/").arg(chipBase);
            ASSERT_TRUE(QDir().mkpath(folder));
            writeBytes(folder + QStringLiteral("label"), label + '\n');
            writeBytes(folder + QStringLiteral("base"), QByteArray::number(chipBase) + '\n');
        };
        chip(base + 100, "raspberrypi-exp-gpio");
        chip(base, "pinctrl-bcm2711");
        writeBytes(sysfs + QStringLiteral("/export"), "");

        ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {GpioLinks, sysfs, links}), 0);
        for (const int line : {16, 17, 19, 22, 27})
            EXPECT_EQ(QFileInfo(links + QStringLiteral("/gpio%1").arg(line)).symLinkTarget(),
                      sysfs + QStringLiteral("/gpio%1").arg(base + line))
                << line;
    }
}

TEST(GpioLinks, WithoutTheHeaderChipItFailsAndLinksNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString links = dir.filePath(QStringLiteral("links"));
    EXPECT_NE(QProcess::execute(QStringLiteral("sh"), {GpioLinks, dir.filePath(QStringLiteral("gpio")), links}), 0);
    EXPECT_FALSE(QFileInfo::exists(links));
}

// A board set up from the guide must start a program built elsewhere: the
// guide's runtime package list names the package of every library the
// program links, and the check names the one a list leaves out.
TEST(RuntimePackages, TheGuideNamesThePackageOfEveryLibraryTheProgramLinks)
{
#if defined(__SANITIZE_ADDRESS__)
    // Such a build links its sanitizer runtimes and more of the graphics
    // stack; no board runs it, and the guide describes the program it does run.
    GTEST_SKIP() << "a sanitizer build is not the program the guide deploys";
#endif
    // dpkg reads its whole file database for each question: one question
    // for all the libraries.
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString dpkg = QStandardPaths::findExecutable(QStringLiteral("dpkg"));
    ASSERT_FALSE(dpkg.isEmpty());
    writeDpkg(tools, "echo \"$*\" >> \"$(dirname \"$0\")/calls\"\nexec " + QFile::encodeName(dpkg) + " \"$@\"\n");
    const auto [code, output] = checkPackages(DocsDir + QStringLiteral("deployment.md"), BuiltProgram, tools.path());
    EXPECT_EQ(code, 0) << output.toStdString();
    const QList<QByteArray> calls = testsupport::readAll(tools.filePath(QStringLiteral("calls"))).trimmed().split('\n');
    ASSERT_EQ(calls.size(), 1) << calls.join('\n').toStdString();
    EXPECT_TRUE(calls.first().startsWith("-S ")) << calls.first().toStdString();
    EXPECT_TRUE(calls.first().contains("libQt6Network.so.6")) << calls.first().toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile guide(DocsDir + QStringLiteral("deployment.md"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    QByteArray text = guide.readAll();
    ASSERT_TRUE(text.contains(" libqt6network6 "));
    writeBytes(dir.filePath(QStringLiteral("deployment.md")), text.replace(" libqt6network6 ", " "));
    const auto [failed, named] = checkPackages(dir.filePath(QStringLiteral("deployment.md")));
    EXPECT_EQ(failed, 1) << named.toStdString();
    EXPECT_TRUE(named.contains(QStringLiteral("libQt6Network.so.6: its package libqt6network6 is missing")))
        << named.toStdString();
}

// A check that could not be made says so, and names no package as missing:
// its failure must not read like a wrong list.
TEST(RuntimePackages, ACheckThatCannotBeMadeSaysSoAndBlamesNoPackage)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    writeDpkg(tools, "echo 'dpkg-query: error: cannot read the package database' >&2\nexit 2\n");
    const QString notAProgram = tools.filePath(QStringLiteral("notes.txt"));
    writeBytes(notAProgram, "Novinky terminálu iMealtor\n");
    const struct {
        const char *what;
        QString program;
        QString tools;
        QString cause;
    } cases[] = {
        {"dpkg fails", BuiltProgram, tools.path(), QStringLiteral("dpkg -S failed")},
        {"no program to look into", notAProgram, QString(), QStringLiteral("objdump -p")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto [code, output] = checkPackages(DocsDir + QStringLiteral("deployment.md"), c.program, c.tools);
        EXPECT_EQ(code, 2) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("the check could not be made: ") + c.cause)) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("missing from the list"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("no Debian package owns it"))) << output.toStdString();
    }
}
