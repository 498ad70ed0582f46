// The online upgrade against a real upgrade site on 127.0.0.1 with the real
// wget: the version check, the STABLE and BETA upgrade with its backup, the
// releases it refuses, and the putting back of a half-done upgrade.
#include "upgrade_fixture.h"

#include "support/loopbackhttpserver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>
#include <sys/stat.h>

using namespace upgradetest;
using upgrade_unit::Answers;

namespace {

// The first line an upgrade button writes. When the first question is cancelled it stays the last
// memo line, and it comes just before the line naming a download tool that could not be started.
const QString Checking = QStringLiteral("Zjišťuji aktuální verzi programu na serveru...");
// Shown in two places when UpgradeSite is empty: as the only line after the version check's two
// headings, and as the line on which an upgrade stops.
const QString NoSite = QStringLiteral("Není nastavena adresa webu s novými verzemi (UpgradeSite v iMealtor-secrets.ini)...");

QString downloading(const QString &version)
{
    return QStringLiteral("Stahuji verzi: ") + version + QStringLiteral(" včetně konfiguračních souborů...");
}

// Reads the current secrets and changes only the site, so the key set in SetUp stays. An empty
// string stands for a terminal with no site set.
void setSite(const QString &site)
{
    secrets::TerminalSecrets s = secrets::terminalSecrets();
    s.UpgradeSite = site;
    secrets::setTerminalSecrets(s);
}

// Like setSite, but changes only the key and keeps the site.
void setKey(const QString &key)
{
    secrets::TerminalSecrets s = secrets::terminalSecrets();
    s.UpgradeKey = key;
    secrets::setTerminalSecrets(s);
}

// A loopback address on a port that testsupport reports as unused. The connection is refused, and
// the fixture's server never sees the request.
QString deadSite()
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(testsupport::unusedLoopbackPort());
}

// --- Version check ---------------------------------------------------------

struct VersionCheckCase {
    const char *name;
    // Publishes a signed 1.06 into the site folder "iMealtor"; betaOnSite publishes a 1.10 into
    // "iMealtor_Beta".
    bool stableOnSite;
    bool betaOnSite;
    // false points the site at deadSite().
    bool siteUp;
    // false clears the site. It is applied after siteUp, so it wins when both are false.
    bool siteConfigured;
    QStringList lines;  // after the two heading lines
};

// gtest prints a parameter with this in failure messages, showing the case name instead of the
// struct's bytes.
void PrintTo(const VersionCheckCase &c, std::ostream *os)
{
    *os << c.name;
}

class VersionCheck : public UpgradeTest, public ::testing::WithParamInterface<VersionCheckCase> {};

TEST_P(VersionCheck, ShowsTheSitesVersionsNotEarlierCopies)
{
    const VersionCheckCase &c = GetParam();
    if (c.stableOnSite)
        publish("iMealtor", Release::of("1.06"), "STABLE");
    if (c.betaOnSite)
        publish("iMealtor_Beta", Release::of("1.10"), "BETA");
    if (!c.siteUp)
        setSite(deadSite());
    if (!c.siteConfigured)
        setSite({});
    // Copies from an earlier check, of versions the site no longer has.
    writeFile(appDir + "UpGrade/Stable/iMealtor_News.txt", Release::of("0.98").news);
    writeFile(appDir + "UpGrade/Beta/iMealtor_News.txt", Release::of("0.99").news);
    // The expected memo begins with the heading, so this earlier line must be gone after the
    // check.
    memo.appendPlainText("line of an earlier test");

    upgrade_unit::ButtonCheckVersionClick(menu);

    // Two heading lines, then one line per site folder in STABLE, BETA order. "site_down" expects
    // nothing after the headings.
    EXPECT_EQ(memoLines(), QStringList({"Zjišťuji nové verze terminálu na webu MOXANE...", " "}) + c.lines);
    // SetUp checked all three boxes; the check clears the two ping boxes and leaves getOrd
    // checked.
    EXPECT_FALSE(pingAddress.isChecked());
    EXPECT_FALSE(pingHost.isChecked());
    EXPECT_TRUE(getOrd.isChecked());
    // The version check asks nothing and does not end the program.
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, VersionCheck,
    ::testing::Values(
        VersionCheckCase{"both_folders", true, true, true, true, {"Na WEBu STABLE: 1.06", "Na WEBu BETA: 1.10"}},
        VersionCheckCase{"no_beta_on_the_site", true, false, true, true, {"Na WEBu STABLE: 1.06"}},
        VersionCheckCase{"site_down", true, true, false, true, {}},
        VersionCheckCase{"no_site_configured", true, true, true, false, {NoSite}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Upgrade -------------------------------------------------------------

struct UpgradeCase {
    const char *name;
    // The menu handler to press. The STABLE and BETA buttons take the same menu and differ only in
    // the site folder and label.
    void (*button)(const upgrade_unit::UpgradeMenu &);
    // Every request sent to the site must lie under this folder.
    const char *siteFolder;
    const char *label;
    QByteArray version;
    // The answer given to the third question, about keeping the installed ini.
    bool keepIni;
};

void PrintTo(const UpgradeCase &c, std::ostream *os)
{
    *os << c.name;
}

class UpgradeInstalls : public UpgradeTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeInstalls, NewFilesInPlaceOldOnesInBackUpThenTheProgramEnds)
{
    const UpgradeCase &c = GetParam();
    // Both folders are published, so the request check at the end shows that each button reads
    // only its own folder.
    publish("iMealtor", Release::of("1.06"), "STABLE");
    publish("iMealtor_Beta", Release::of("1.10"), "BETA");
    const Release old = Release::of("1.05");
    const Release fresh = Release::of(c.version);
    const QString V = QString::fromLatin1(c.version);
    // OK to the version, OK after the downloads, then keep or replace the ini as the case says.
    answers = {true, true, c.keepIni};

    c.button(menu);

    // Exactly six lines, one per step in this order, ending with the reset line that comes before
    // the program ends.
    EXPECT_EQ(memoLines(), QStringList({Checking, downloading(V), "Povádím zálohu původní verze...",
                                        "Nahravam novou verzi...", "Nastavuji opravnění na nové soubory...",
                                        "Resetuji program..."}));
    // Every further question would be answered OK by the fixture, so only this count catches a
    // fourth question.
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0].text, "Na webu byla nalezena verze programu: " + V
                                     + "\nChcete opravdu provést UpGrade programu na tuto verzi?");
    EXPECT_EQ(questions[1].text, "Všechny potřebné soubory byly staženy, \nopravdu provést UpGrade programu?\n\n"
                                 "Původní verze včetně konfigurace bude zazálohována do adresáře /BackUp.");
    EXPECT_EQ(questions[2].text, "Zachovat původní ini soubor? ");
    for (const auto &q : questions)
        EXPECT_EQ(q.title, "On-Line UpGrade");
    // The first two offer OK and Cancel, the third Yes and No.
    EXPECT_EQ(questions[0].answers, Answers::OkCancel);
    EXPECT_EQ(questions[1].answers, Answers::OkCancel);
    EXPECT_EQ(questions[2].answers, Answers::YesNo);

    const auto installed = folderState(appDir);
    // install() set 0700 and 0600, so these modes (0755 for the program, 0644 for the rest) come
    // from the upgrade, not from the replaced files. A kept ini also ends as 0644.
    EXPECT_EQ(installed.at("iMealtor"), (FileState{fresh.program, Mode755}));
    EXPECT_EQ(installed.at("iMealtor_News.txt"), (FileState{fresh.news, Mode644}));
    EXPECT_EQ(installed.at("iMealtor.ini"), (FileState{c.keepIni ? old.ini : fresh.ini, Mode644}));

    // The earlier backup is gone; the configuration is kept there only when replaced.
    std::map<QString, QByteArray> backup;
    for (const auto &[name, state] : folderState(appDir + "BackUp"))
        backup[name] = state.bytes;
    // SetUp left "earlier backup" in BackUp/iMealtor. Here it must be the replaced 1.05 program,
    // with no other file beside it.
    std::map<QString, QByteArray> expectedBackup{{"iMealtor", old.program}, {"iMealtor_News.txt", old.news}};
    if (!c.keepIni)
        expectedBackup["iMealtor.ini"] = old.ini;
    EXPECT_EQ(backup, expectedBackup);
    // The downloaded ini stays in UpGrade/ even when the installed one was kept.
    EXPECT_EQ(readFile(appDir + "UpGrade/iMealtor.ini"), fresh.ini);

    const QStringList log = logMessages();
    ASSERT_GE(log.size(), 2);
    // The label line comes before the version line, and both are the last two log lines.
    EXPECT_EQ(log.mid(log.size() - 2),
              QStringList({QStringLiteral(" - On-Line UpGrade terminálu ze servisního menu z adresáře ") + c.label,
                           " - Aktualizováno na verzi: " + V}));
    // endProgram was called once, and all three boxes end unchecked, unlike after the version
    // check.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(pingAddress.isChecked() || pingHost.isChecked() || getOrd.isChecked());
    // The STABLE button must not touch "iMealtor_Beta", and the BETA button must not touch
    // "iMealtor".
    for (const QString &path : requestedPaths())
        EXPECT_TRUE(path.startsWith(QStringLiteral("/%1/").arg(c.siteFolder))) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, UpgradeInstalls,
    ::testing::Values(
        UpgradeCase{"stable_new_ini", upgrade_unit::ButtonUpGradeClick, "iMealtor", "STABLE", "1.06", false},
        UpgradeCase{"stable_kept_ini", upgrade_unit::ButtonUpGradeClick, "iMealtor", "STABLE", "1.06", true},
        UpgradeCase{"beta_new_ini", upgrade_unit::ButtonUpGradeBetaClick, "iMealtor_Beta", "BETA", "1.10", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpgradeTest, SecondUpgradeKeepsOnlyTheVersionItReplaced)
{
    publish("iMealtor", Release::of("1.06"), "STABLE");
    // The first upgrade replaces the ini, so BackUp gets the 1.05 ini. The second keeps its ini
    // and so backs up none.
    answers = {true, true, false};
    upgrade_unit::ButtonUpGradeClick(menu);
    ASSERT_EQ(ended, 1);

    publish("iMealtor", Release::of("1.07"), "STABLE");
    answers = {true, true, true};
    upgrade_unit::ButtonUpGradeClick(menu);
    ASSERT_EQ(ended, 2);

    EXPECT_EQ(readFile(appDir + "iMealtor"), Release::of("1.07").program);
    std::map<QString, QByteArray> backup;
    for (const auto &[name, state] : folderState(appDir + "BackUp"))
        backup[name] = state.bytes;
    // The 1.05 ini from the first backup is missing here. The second upgrade must empty BackUp/
    // rather than overwrite it file by file.
    EXPECT_EQ(backup, (std::map<QString, QByteArray>{{"iMealtor", Release::of("1.06").program},
                                                     {"iMealtor_News.txt", Release::of("1.06").news}}));
}

// BackUp/ comes out 0755 whatever umask the program runs under: open to
// reading like the program folder, writable by us alone, so that the next
// upgrade accepts it.
TEST_F(UpgradeTest, BackUpIsMadeReadableByAllWritableByUsWhateverTheUmask)
{
    const struct {
        const char *what;
        mode_t umask;
        QByteArray version;
    } cases[] = {
        // Nothing taken away: a folder made wider than 0755 would show here,
        // and the next row's upgrade would refuse it.
        {"no umask", 0, "1.06"},
        // mkdir alone would leave 0700.
        {"umask 077", 077, "1.07"},
    };
    // Each row is a full upgrade, so ended grows by one per row.
    int upgrades = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        publish("iMealtor", Release::of(c.version), "STABLE");
        answers = {true, true, true};
        {
            // The umask is changed only around the click. The scope guard restores it on leaving
            // the block, so later rows and tests run under the previous one.
            const mode_t before = ::umask(c.umask);
            const auto restore = qScopeGuard([before] { ::umask(before); });
            upgrade_unit::ButtonUpGradeClick(menu);
        }
        ASSERT_EQ(ended, ++upgrades) << memoLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(readFile(appDir + "iMealtor"), Release::of(c.version).program);
        // lstat rather than stat: a link named BackUp would show as a link and fail S_ISDIR.
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(appDir + "BackUp").constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Masking with 07777 keeps the setuid, setgid and sticky bits too, so any of them would
        // also fail the "755" comparison.
        EXPECT_EQ(QString::number(st.st_mode & 07777, 8), QStringLiteral("755"));
    }
}

TEST_F(UpgradeTest, ReleaseNotesWithAShortSecondLineGiveAnEmptyVersion)
{
    // The maker's tool signs no such notes: they stand on the site unsigned.
    publish("iMealtor", Release::of("1.06"), "STABLE");
    // The notes are overwritten after signing. "V 1.06" has six characters, and the version begins
    // at the eighth, so it reads as empty.
    writeFile(siteDir + "iMealtor/iMealtor_News.txt", "Novinky\nV 1.06\n");
    // Cancelled at the first question, before the changed notes could be checked against the
    // signed list.
    answers = {false};

    upgrade_unit::ButtonUpGradeClick(menu);

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text,
              QStringLiteral("Na webu byla nalezena verze programu: \nChcete opravdu provést UpGrade programu na tuto verzi?"));
}

// The notes are read in whole lines, as the signing tool reads them: a long
// first line does not move the version.
TEST_F(UpgradeTest, ALongFirstLineOfTheNotesLeavesTheVersionOnTheSecond)
{
    Release r = Release::of("1.06");
    // A 5000-byte first line. The notes are signed and published exactly so.
    r.news = QByteArray(5000, 'x') + "\nVerze: 1.06\n- opravy\n";
    publish("iMealtor", r, "STABLE");

    upgrade_unit::ButtonUpGradeClick(menu);

    ASSERT_FALSE(questions.empty());
    // The version is still taken from the second line, and the whole notes are installed byte for
    // byte.
    EXPECT_TRUE(questions[0].text.startsWith("Na webu byla nalezena verze programu: 1.06\n"));
    EXPECT_EQ(readFile(appDir + "iMealtor_News.txt"), r.news);
    EXPECT_EQ(ended, 1);
}

// Without an installed configuration, keeping it keeps it missing.
TEST_F(UpgradeTest, AMissingConfigurationKeptStaysMissingAndTheUpgradeCompletes)
{
    publish("iMealtor", Release::of("1.06"), "STABLE");
    // The answer "keep" at the third question then has nothing to keep.
    ASSERT_TRUE(QFile::remove(appDir + "iMealtor.ini"));
    answers = {true, true, true};

    upgrade_unit::ButtonUpGradeClick(menu);

    // The upgrade still runs to its last step and ends the program.
    EXPECT_EQ(memoLines().last(), "Resetuji program...");
    EXPECT_EQ(readFile(appDir + "iMealtor"), Release::of("1.06").program);
    EXPECT_FALSE(QFileInfo::exists(appDir + "iMealtor.ini"));
    // Nothing is backed up for the missing ini.
    EXPECT_FALSE(QFileInfo::exists(appDir + "BackUp/iMealtor.ini"));
    EXPECT_EQ(ended, 1);
}

// The technician may install any version, but is told when it is older than
// the running one.
TEST_F(UpgradeTest, AnOlderVersionIsNamedAsOlderInTheQuestion)
{
    // The running version in hundredths. 1.15 is held as slightly under 1.15, so times 100 it
    // falls just below 115. A plain cast would give 114; lround gives 115.
    const int running = int(std::lround(imealtor_unit::ProgramVersion.toDouble() * 100));
    // Formats hundredths back into a version: 105 gives "1.05", 110 gives "1.10", 99 gives "0.99".
    // rightJustified pads the part after the point to two digits.
    const auto version = [](int n) { return QByteArray::number(n / 100) + "." + QByteArray::number(n % 100).rightJustified(2, '0'); };
    const QString warning =
        "\nPozor: nabízená verze je starší než nainstalovaná verze " + imealtor_unit::ProgramVersion + ".";
    const struct {
        QByteArray offered;
        bool warned;
    } cases[] = {{version(running - 1), true}, {version(running), false}, {version(running + 1), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        publish("iMealtor", Release::of(c.offered), "STABLE");
        // questions collects across rows, so it is cleared each time. The answer false ends each
        // upgrade at the first question.
        questions.clear();
        answers = {false};

        upgrade_unit::ButtonUpGradeClick(menu);

        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].text, "Na webu byla nalezena verze programu: " + QString::fromLatin1(c.offered)
                                         + (c.warned ? warning : QString())
                                         + "\nChcete opravdu provést UpGrade programu na tuto verzi?");
    }
}

// --- Refusals: nothing installed changes ---------------------------------

struct RefusalCase {
    const char *name;
    // Runs after a good STABLE 1.06 is published, and spoils one thing.
    void (*arrange)(UpgradeTest &t);  // after a good STABLE 1.06 is published
    // Empty: every question is answered OK or Yes by the fixture.
    std::vector<bool> answers;
    QString lastLine;
    // Empty means no such check.
    const char *notKept = "";  // a download that must not stay in UpGrade/
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class Refusal : public UpgradeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, OneLineAndTheInstallationUntouched)
{
    const RefusalCase &c = GetParam();
    // A good release comes first, so each refusal is caused only by what arrange changed.
    publish("iMealtor", Release::of("1.06"), "STABLE");
    c.arrange(*this);
    answers = c.answers;
    // The log is left out because refusals write to it; BackUp/ is a subfolder and is compared on
    // its own.
    const auto before = programFolder();
    const auto backupBefore = folderState(appDir + "BackUp");

    upgrade_unit::ButtonUpGradeClick(menu);

    EXPECT_EQ(memoLines().last(), c.lastLine);
    // Byte for byte, and nothing left beside the installed files.
    EXPECT_EQ(programFolder(), before);
    // Tests that notKept is non-empty.
    if (*c.notKept) {
        EXPECT_FALSE(QFileInfo::exists(appDir + "UpGrade/" + c.notKept));
    }
    EXPECT_EQ(folderState(appDir + "BackUp"), backupBefore);
    EXPECT_EQ(ended, 0);
    // No line recording a completed upgrade may appear in the log.
    EXPECT_FALSE(logMessages().join('\n').contains("Aktualizováno"));
}

// Appended to every refusal that comes from checking the signature or the signed list.
const char *const Refused = ", UpGrade nebyl proveden...";

// The line for a site file over its size bound. Its row also names the file, which must not stay
// in UpGrade/.
QString tooLarge(const char *name)
{
    return QStringLiteral("Soubor ") + name + QStringLiteral(" na webu je větší, než je povoleno, UpGrade nebude proveden...");
}

// The site's file replaced by one of `bytes` bytes.
void oversize(UpgradeTest &t, const char *name, qint64 bytes)
{
    // Replaces an already signed file, so only its size is wrong.
    writeFile(t.siteDir + "iMealtor/" + name, QByteArray(bytes, 'x'));
}

// The notes, ini and list cases use one byte over 1 MiB. The signature case uses 65 bytes, one
// more than an Ed25519 signature's 64.
constexpr qint64 MiB = 1024 * 1024;

// Another user's work in a "BackUp/" that anyone may write, laid out as an
// upgrade cut off before it replaced anything: a note, a copy of the
// installed notes and his own program, which putting back would install.
void plantInBackUp(UpgradeTest &t)
{
    const QString backUp = t.appDir + "BackUp/";
    // BackUp/ is opened to every user, which the upgrade must refuse whatever was answered.
    ASSERT_EQ(::chmod(QFile::encodeName(backUp).constData(), 0777), 0);
    // Removes the fixture's earlier backup program so the planted one takes its place.
    ASSERT_TRUE(QFile::remove(backUp + "iMealtor"));
    writeFile(backUp + "UpGrade.replacing", "iMealtor_News.txt\niMealtor\n");
    writeFile(backUp + "iMealtor_News.txt", readFile(t.appDir + "iMealtor_News.txt"));
    writeFile(backUp + "iMealtor", "#!/bin/sh\necho planted\n");
    for (const char *name : {"UpGrade.replacing", "iMealtor_News.txt", "iMealtor"}) {
        // Giving files to uid 65534 needs the privilege to change ownership, as root has.
        ASSERT_EQ(::chown(QFile::encodeName(backUp + name).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(backUp + name).constData(), 0755), 0);
    }
}

const QString BackUpNotOurs = QStringLiteral("Adresář BackUp může změnit i jiný uživatel, UpGrade nebude proveden...");

// Each row spoils one input. The group-writable row shows that 0775 counts as open to others. The
// BackUp rows, cancelled or confirmed, both end on BackUpNotOurs with the planted files untouched.
// The cancel rows end on the line of the step where they stopped.
INSTANTIATE_TEST_SUITE_P(
    Upgrade, Refusal,
    ::testing::Values(
        RefusalCase{"site_down",
                    [](UpgradeTest &) { setSite(deadSite()); },
                    {}, "Nepodařilo se zkontaktovat server pro získání nové verze programu..."},
        RefusalCase{"no_site_configured", [](UpgradeTest &) { setSite({}); }, {}, NoSite},
        RefusalCase{"program_missing",
                    [](UpgradeTest &t) { QFile::remove(t.siteDir + "iMealtor/iMealtor"); },
                    {}, "Nepodařilo se stáhnou všechny potřebné soubory pro UpGrade programu..."},
        RefusalCase{"tampered_program",
                    [](UpgradeTest &t) {
                        // Bytes appended after signing, so the program no longer matches the
                        // signed list.
                        QFile f(t.siteDir + "iMealtor/iMealtor");
                        ASSERT_TRUE(f.open(QIODevice::Append));
                        f.write("\nrm -rf /");
                    },
                    {}, QStringLiteral("Soubor iMealtor neodpovídá podpisu nové verze") + Refused},
        RefusalCase{"tampered_configuration",
                    [](UpgradeTest &t) {
                        // Replaced after signing, like the program above.
                        writeFile(t.siteDir + "iMealtor/iMealtor.ini", "[Server]\nServerADR=http://evil/\n");
                    },
                    {}, QStringLiteral("Soubor iMealtor.ini neodpovídá podpisu nové verze") + Refused},
        RefusalCase{"signed_by_another_key",
                    [](UpgradeTest &t) { t.publish("iMealtor", Release::of("1.06"), "STABLE", "other"); },
                    {}, QStringLiteral("Podpis nové verze nesouhlasí") + Refused},
        RefusalCase{"signature_missing",
                    [](UpgradeTest &t) { QFile::remove(t.siteDir + "iMealtor/iMealtor.sha256.sig"); },
                    {}, QStringLiteral("Nová verze na webu není podepsána") + Refused},
        RefusalCase{"beta_release_in_the_stable_folder",
                    [](UpgradeTest &t) { t.publish("iMealtor", Release::of("1.10"), "BETA"); },
                    {}, QStringLiteral("Podepsaná verze neodpovídá verzi 1.10 z adresáře STABLE") + Refused},
        RefusalCase{"no_key_configured", [](UpgradeTest &) { setKey({}); }, {},
                    QStringLiteral("Není nastaven klíč pro ověření nové verze (UpgradeKey v iMealtor-secrets.ini)")
                        + Refused},
        RefusalCase{"key_file_without_a_key",
                    [](UpgradeTest &t) { setKey(t.appDir + "iMealtor.ini"); },
                    {}, QStringLiteral("Klíč pro ověření nové verze nelze načíst") + Refused},
        RefusalCase{"notes_too_large", [](UpgradeTest &t) { oversize(t, "iMealtor_News.txt", MiB + 1); }, {},
                    tooLarge("iMealtor_News.txt"), "iMealtor_News.txt"},
        RefusalCase{"configuration_too_large", [](UpgradeTest &t) { oversize(t, "iMealtor.ini", MiB + 1); }, {},
                    tooLarge("iMealtor.ini"), "iMealtor.ini"},
        RefusalCase{"list_too_large", [](UpgradeTest &t) { oversize(t, "iMealtor.sha256", MiB + 1); }, {},
                    tooLarge("iMealtor.sha256"), "iMealtor.sha256"},
        RefusalCase{"signature_too_large", [](UpgradeTest &t) { oversize(t, "iMealtor.sha256.sig", 65); }, {},
                    tooLarge("iMealtor.sha256.sig"), "iMealtor.sha256.sig"},
        RefusalCase{"signature_huge", [](UpgradeTest &t) { oversize(t, "iMealtor.sha256.sig", 20 * MiB); }, {},
                    tooLarge("iMealtor.sha256.sig"), "iMealtor.sha256.sig"},
        RefusalCase{"download_folder_writable_by_others",
                    [](UpgradeTest &t) {
                        // A download folder open to every user is refused before anything is put
                        // in it.
                        QDir().mkpath(t.appDir + "UpGrade");
                        ::chmod(QFile::encodeName(t.appDir + "UpGrade").constData(), 0777);
                    },
                    {}, "Adresář UpGrade může změnit i jiný uživatel, UpGrade nebude proveden..."},
        RefusalCase{"program_folder_writable_by_others",
                    [](UpgradeTest &t) { ::chmod(QFile::encodeName(t.appDir).constData(), 0777); },
                    {}, "Adresář programu může změnit i jiný uživatel, UpGrade nebude proveden..."},
        RefusalCase{"program_folder_writable_by_the_group",
                    [](UpgradeTest &t) { ::chmod(QFile::encodeName(t.appDir).constData(), 0775); },
                    {}, "Adresář programu může změnit i jiný uživatel, UpGrade nebude proveden..."},
        RefusalCase{"download_folder_a_link",
                    [](UpgradeTest &t) {
                        // UpGrade/ made a link to a folder elsewhere, refused with the same line
                        // as a folder open to others.
                        QDir().mkpath(t.siteDir + "elsewhere");
                        QFile::link(t.siteDir + "elsewhere", t.appDir + "UpGrade");
                    },
                    {}, "Adresář UpGrade může změnit i jiný uživatel, UpGrade nebude proveden..."},
        RefusalCase{"backup_folder_writable_by_others_then_cancelled", plantInBackUp, {false}, BackUpNotOurs},
        RefusalCase{"backup_folder_writable_by_others_then_confirmed", plantInBackUp, {}, BackUpNotOurs},
        RefusalCase{"cancelled_at_the_version", [](UpgradeTest &) {}, {false}, Checking},
        RefusalCase{"cancelled_after_the_downloads", [](UpgradeTest &) {}, {true, false}, downloading("1.06")}),
    [](const auto &info) { return std::string(info.param.name); });

// --- A download tool that cannot be started ----------------------------------

struct NoToolCase {
    const char *name;
    // One of wget and prlimit; the other stays reachable.
    const char *missing;  // the tool left off the path
    bool versionCheck;    // else the upgrade
};

void PrintTo(const NoToolCase &c, std::ostream *os)
{
    *os << c.name;
}

class DownloadToolMissing : public UpgradeTest, public ::testing::WithParamInterface<NoToolCase> {};

// Not the site's fault, and the technician must learn what to install.
TEST_P(DownloadToolMissing, IsNamedInTheMenuAndTheLog)
{
    const NoToolCase &c = GetParam();
    publish("iMealtor", Release::of("1.06"), "STABLE");
    const QString missing = QString::fromLatin1(c.missing);
    // The tool that stays on the path.
    const QString other = missing == "wget" ? "prlimit" : "wget";
    // A path that holds only the other of the two.
    const QString bin = siteDir + "../bin";
    QDir().mkpath(bin);
    // A link to the real tool in a folder that holds only it.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(other), bin + "/" + other));
    // The missing tool exists normally, so its absence comes only from the narrowed PATH.
    ASSERT_FALSE(QStandardPaths::findExecutable(missing).isEmpty());
    const QByteArray path = qgetenv("PATH");
    // The guard puts PATH back even when a later ASSERT returns early.
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    qputenv("PATH", QFile::encodeName(bin));
    const auto before = programFolder();

    if (c.versionCheck)
        upgrade_unit::ButtonCheckVersionClick(menu);
    else
        upgrade_unit::ButtonUpGradeClick(menu);

    const QString line = "Nepodařilo se spustit program " + missing + " pro stahování z webu...";
    // The version check keeps its two headings; the upgrade stops after its first line.
    EXPECT_EQ(memoLines(), c.versionCheck ? QStringList({"Zjišťuji nové verze terminálu na webu MOXANE...", " ", line})
                                          : QStringList({Checking, line}));
    ASSERT_FALSE(logMessages().isEmpty());
    EXPECT_EQ(logMessages().last(), " - " + line);
    // No request reached the site, so neither tool ran.
    EXPECT_TRUE(requestedPaths().isEmpty());
    // Nothing in the program folder changed, nothing was asked and the program did not end.
    EXPECT_EQ(programFolder(), before);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Upgrade, DownloadToolMissing,
                         ::testing::Values(NoToolCase{"no_prlimit_version_check", "prlimit", true},
                                           NoToolCase{"no_prlimit_upgrade", "prlimit", false},
                                           NoToolCase{"no_wget_version_check", "wget", true},
                                           NoToolCase{"no_wget_upgrade", "wget", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- The install-folder swap ------------------------------------------------

struct SwapCase {
    const char *name;
    bool offlineThere;
    // A folder already named online, which blocks renaming the installed folder.
    bool onlineThere;  // left over from an earlier swap
    bool confirmed;
    bool swapped;
    const char *line;  // the one line in MemoCMD, if any
};

void PrintTo(const SwapCase &c, std::ostream *os)
{
    *os << c.name;
}

class Swap : public UpgradeTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(Swap, OfflineInstallationTakesThePlaceOfTheOnlineOne)
{
    const SwapCase &c = GetParam();
    // All three install folders lie under the test's program folder.
    const QString homes = appDir + "home/";
    menu.installFolder = homes + "iMealtor";
    menu.onlineInstallFolder = homes + "iMealtor_OnLine";
    menu.offlineInstallFolder = homes + "iMealtor_OffLine";
    writeFile(menu.installFolder + "/iMealtor", "online program");
    if (c.offlineThere)
        writeFile(menu.offlineInstallFolder + "/iMealtor", "offline program");
    if (c.onlineThere)
        writeFile(menu.onlineInstallFolder + "/iMealtor", "older online program");
    // The only question gets the case's answer.
    answers = {c.confirmed};

    upgrade_unit::ButtonUpGradeBeta1Click(menu);

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Opravdu chcete přehodit OnLine terminál, na OffLine?\n\n"
                                 "Původní OnLine verze bude přejmenována do adresáře iMealtor_OnLine.");
    EXPECT_EQ(questions[0].title, "Přehození terminálu z OnLine na OffLine");
    // After a swap the install folder holds the offline program, and the online one is under its
    // online name.
    EXPECT_EQ(readFile(menu.installFolder + "/iMealtor"), c.swapped ? "offline program" : "online program");
    if (c.swapped) {
        EXPECT_EQ(readFile(menu.onlineInstallFolder + "/iMealtor"), "online program");
        // The offline folder is gone because it was renamed.
        EXPECT_FALSE(QFileInfo::exists(menu.offlineInstallFolder));
    }
    EXPECT_EQ(ended, c.swapped ? 1 : 0);
    // "HOME/" stands for the real folder path. An empty line means nothing was written, as on a
    // swap or a cancel.
    EXPECT_EQ(memo.toPlainText(), QString(c.line).replace("HOME/", homes));
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, Swap,
    ::testing::Values(
        SwapCase{"swapped", true, false, true, true, ""},
        SwapCase{"cancelled", true, false, false, false, ""},
        // The install folder must never be left empty: the service would start nothing.
        SwapCase{"no_offline_installation", false, false, true, false,
                 "Adresář HOME/iMealtor_OffLine nelze přejmenovat na HOME/iMealtor, terminál nebyl přehozen..."},
        SwapCase{"online_folder_taken", true, true, true, false,
                 "Adresář HOME/iMealtor nelze přejmenovat na HOME/iMealtor_OnLine, terminál nebyl přehozen..."}),
    [](const auto &info) { return std::string(info.param.name); });

// The program goes on running from the folder now named online: its end is
// logged there, not into the log of the installation that took its place.
TEST_F(UpgradeTest, AfterTheSwapTheRunningProgramLogsIntoItsOwnFolder)
{
    const QString homes = appDir + "home/";
    menu.installFolder = homes + "iMealtor";
    menu.onlineInstallFolder = homes + "iMealtor_OnLine";
    menu.offlineInstallFolder = homes + "iMealtor_OffLine";
    writeFile(menu.installFolder + "/iMealtor", "online program");
    writeFile(menu.offlineInstallFolder + "/iMealtor", "offline program");
    // The log starts in the install folder, which the swap then renames to the online name.
    imealtor_unit::resetForTest(menu.installFolder + "/");
    // What closing the issuing screen writes on the program's way out.
    menu.endProgram = [this] {
        ++ended;
        TFormiMealtor::WriteToLog(QStringLiteral(" - Ukončení programu"));
    };

    upgrade_unit::ButtonUpGradeBeta1Click(menu);

    ASSERT_EQ(ended, 1);
    // The line lands in the renamed folder's log, so the log path follows the rename.
    EXPECT_TRUE(QString::fromUtf8(readFile(menu.onlineInstallFolder + "/terminal.log")).endsWith(" - Ukončení programu\n"));
    EXPECT_FALSE(QFileInfo::exists(menu.installFolder + "/terminal.log"));
}

// --- The program's questions --------------------------------------------------

TEST(UpgradeQuestion, AMessageBoxOfPlainTextWithTheAskedButtons)
{
    // Each answer kind with each of its buttons, and the result askInMessageBox must return.
    const struct {
        Answers answers;
        QMessageBox::StandardButton pressed;
        bool result;
    } cases[] = {
        {Answers::OkCancel, QMessageBox::Ok, true},
        {Answers::OkCancel, QMessageBox::Cancel, false},
        {Answers::YesNo, QMessageBox::Yes, true},
        {Answers::YesNo, QMessageBox::No, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.pressed));
        QMessageBox *seen = nullptr;
        // Runs once the box's own event loop begins, since askInMessageBox blocks until a button
        // is pressed.
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(seen, nullptr);
            EXPECT_EQ(seen->textFormat(), Qt::PlainText);
            EXPECT_EQ(seen->icon(), QMessageBox::Question);
            EXPECT_EQ(seen->windowTitle(), "On-Line UpGrade");
            // The button exists only if the box was given the asked buttons.
            ASSERT_NE(seen->button(c.pressed), nullptr);
            seen->button(c.pressed)->click();
        });
        // A version from the site is text, not markup.
        EXPECT_EQ(upgrade_unit::askInMessageBox(nullptr, {"<b>1.06</b>", "On-Line UpGrade", c.answers}), c.result);
        // Shows the timer ran while a modal box was up, so the result did not come without one.
        EXPECT_NE(seen, nullptr);
    }
}

} // namespace
