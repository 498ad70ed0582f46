// How a verified release reaches the program folder: the bytes checked are
// the bytes installed, every step leaves a whole program to start, a step
// that fails puts the previous version back, a full disk changes nothing, and
// a key that another user could replace is not trusted.
#include "upgrade_fixture.h"

#include <QProcess>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace upgradetest;

namespace {

// Programs that say their version when run.
Release runnableRelease(const QByteArray &version)
{
    Release r = Release::of(version);
    r.program = "#!/bin/sh\necho " + version + "\n";
    return r;
}

QByteArray runProgram(const QString &path)
{
    QProcess p;
    p.start(path, {});
    if (!p.waitForFinished(testsupport::BusyMachineWaitMs))
        return "did not end";
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? p.readAllStandardOutput() : "did not run";
}

// The steps of an upgrade that replaces the configuration, in their order.
const QStringList StepsReplacingTheIni{
    "stage iMealtor_News.txt",   "stage iMealtor",       "stage iMealtor.ini", "empty BackUp",
    "back up iMealtor_News.txt", "back up iMealtor.ini", "back up iMealtor",   "note the upgrade",
    "replace iMealtor_News.txt", "replace iMealtor.ini", "replace iMealtor",   "end the note",
};

class InstallTest : public UpgradeTest {
public:
    void SetUp() override
    {
        UpgradeTest::SetUp();
        install(runnableRelease("1.05"));
        publish("iMealtor", runnableRelease("1.06"), "STABLE");
        answers = {true, true, false};
    }

    // Runs the upgrade to 1.06 and keeps a copy of the program folder as a
    // kill before `step` leaves it; the service starts what the kill left,
    // and from here on that copy is the program folder.
    void killUpgradeBefore(const QString &step)
    {
        const QString killed = QDir::cleanPath(appDir + "../killed");
        upgrade_unit::beforeInstallStep = [&](const QString &s) {
            if (s == step)
                runTool("cp", {"-a", QDir::cleanPath(appDir), killed});
            return true;
        };
        upgrade_unit::ButtonUpGradeClick(menu);
        upgrade_unit::beforeInstallStep = nullptr;
        ASSERT_TRUE(QFileInfo::exists(killed)) << "no step " << step.toStdString();

        appDir = killed + "/";
        menu.appDir = appDir;
        const secrets::TerminalSecrets site = secrets::terminalSecrets();
        imealtor_unit::resetForTest(appDir);
        secrets::setTerminalSecrets(site);
        memo.clear();
    }
};

constexpr uid_t Nobody = 65534;

// A power cut may come between any two steps: at each of them the program
// file runs and is the old version or the new one, never a part of either.
TEST_F(InstallTest, AtEveryStepTheProgramFolderHoldsAWholeRunnableProgram)
{
    QStringList steps;
    QStringList failures;
    const Release old = runnableRelease("1.05");
    const Release fresh = runnableRelease("1.06");
    upgrade_unit::beforeInstallStep = [&](const QString &step) {
        steps << step;
        const QByteArray said = runProgram(appDir + "iMealtor");
        if (said != "1.05\n" && said != "1.06\n")
            failures << step + ": " + QString::fromUtf8(said);
        for (const auto &[name, state] : installedFiles()) {
            const QByteArray oldBytes = name == "iMealtor" ? old.program : name == "iMealtor.ini" ? old.ini : old.news;
            const QByteArray newBytes =
                name == "iMealtor" ? fresh.program : name == "iMealtor.ini" ? fresh.ini : fresh.news;
            if (state.bytes != oldBytes && state.bytes != newBytes)
                failures << step + ": " + name + " is neither version";
        }
        return true;
    };

    upgrade_unit::ButtonUpGradeClick(menu);

    EXPECT_EQ(steps, StepsReplacingTheIni);
    EXPECT_EQ(failures, QStringList());
    EXPECT_EQ(runProgram(appDir + "iMealtor"), "1.06\n");
    EXPECT_EQ(ended, 1);
}

class FailingStep : public InstallTest, public ::testing::WithParamInterface<QString> {};

TEST_P(FailingStep, LeavesThePreviousVersionInstalledAndNothingBesideIt)
{
    const QString failing = GetParam();
    upgrade_unit::beforeInstallStep = [&](const QString &step) { return step != failing; };
    const auto before = installedFiles();

    upgrade_unit::ButtonUpGradeClick(menu);

    const bool staging = failing.startsWith("stage ");
    EXPECT_EQ(memoLines().last(), staging
                  ? "Novou verzi se nepodařilo uložit do adresáře programu, UpGrade nebyl proveden..."
                  : "UpGrade se nepodařilo dokončit, původní verze byla obnovena...");
    EXPECT_EQ(installedFiles(), before);
    // No new file left waiting beside an installed one.
    EXPECT_EQ(programFolder().size(), before.size());
    EXPECT_EQ(runProgram(appDir + "iMealtor"), "1.05\n");
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Upgrade, FailingStep, ::testing::ValuesIn(StepsReplacingTheIni), [](const auto &info) {
    return QString(info.param).replace(' ', '_').replace('.', '_').toStdString();
});

// What the download folder holds after the check is not what is installed.
TEST_F(InstallTest, AFileReplacedWhileAQuestionWaitsIsNotInstalled)
{
    onQuestion = [this](const upgrade_unit::Question &q) {
        if (q.answers != upgrade_unit::Answers::YesNo)
            return;
        for (const char *name : {"iMealtor", "iMealtor.ini", "iMealtor_News.txt"}) {
            QFile::remove(appDir + "UpGrade/" + name);
            writeFile(appDir + "UpGrade/" + name, "#!/bin/sh\necho planted\n");
            QFile::setPermissions(appDir + "UpGrade/" + name, Mode755);
        }
    };

    upgrade_unit::ButtonUpGradeClick(menu);

    ASSERT_EQ(ended, 1);
    const Release fresh = runnableRelease("1.06");
    EXPECT_EQ(installedFiles(), (std::map<QString, FileState>{{"iMealtor", {fresh.program, Mode755}},
                                                              {"iMealtor.ini", {fresh.ini, Mode644}},
                                                              {"iMealtor_News.txt", {fresh.news, Mode644}}}));
}

// A killed upgrade leaves its new files beside the installed ones; the next
// upgrade writes them anew.
TEST_F(InstallTest, FilesLeftByAKilledUpgradeDoNotReachTheNextOne)
{
    for (const char *name : {"iMealtor.new", "iMealtor.ini.new", "iMealtor_News.txt.new"})
        writeFile(appDir + name, "#!/bin/sh\necho half\n");

    upgrade_unit::ButtonUpGradeClick(menu);

    ASSERT_EQ(ended, 1);
    EXPECT_EQ(runProgram(appDir + "iMealtor"), "1.06\n");
    EXPECT_EQ(programFolder().size(), 3u);
}

// Between the check and the rename another hand may swap a staged file or
// write into it: only the file written, holding the bytes checked, is installed.
TEST_F(InstallTest, AStagedFileChangedBeforeItsRenameIsNotInstalled)
{
    const Release old = runnableRelease("1.05");
    const struct {
        const char *what;
        const char *step;
        void (*change)(const QString &staged);
    } cases[] = {
        {"another file renamed over the program", "replace iMealtor",
         [](const QString &staged) {
             writeFile(staged + ".planted", "#!/bin/sh\necho planted\n");
             QFile::setPermissions(staged + ".planted", Mode755);
             ASSERT_EQ(::rename(QFile::encodeName(staged + ".planted").constData(),
                                QFile::encodeName(staged).constData()),
                       0);
         }},
        {"the program rewritten in place", "replace iMealtor",
         [](const QString &staged) {
             QFile f(staged);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write("#!/bin/sh\necho planted\n");
         }},
        {"the notes rewritten in place", "replace iMealtor_News.txt",
         [](const QString &staged) {
             QFile f(staged);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("planted\n");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        install(old);
        memo.clear();
        answers = {true, true, false};
        const auto before = installedFiles();
        const QString staged = appDir + QString(c.step).section(' ', 1) + ".new";
        upgrade_unit::beforeInstallStep = [&](const QString &step) {
            if (step == c.step)
                c.change(staged);
            return true;
        };

        upgrade_unit::ButtonUpGradeClick(menu);

        EXPECT_EQ(memoLines().last(), "UpGrade se nepodařilo dokončit, původní verze byla obnovena...");
        EXPECT_EQ(installedFiles(), before);
        EXPECT_EQ(runProgram(appDir + "iMealtor"), "1.05\n");
        EXPECT_EQ(programFolder().size(), before.size());
        EXPECT_EQ(ended, 0);
    }
}

// --- An upgrade killed half-way -------------------------------------------------

struct KilledCase {
    const char *killedBefore;  // the step the kill came before
    const char *settled;       // what the next upgrade says of it first, if anything
};

void PrintTo(const KilledCase &c, std::ostream *os)
{
    *os << c.killedBefore;
}

class KilledUpgrade : public InstallTest, public ::testing::WithParamInterface<KilledCase> {};

const char *const Undone = "Přerušený předchozí UpGrade byl vrácen, původní verze byla obnovena...";
const char *const Finished = "Přerušený předchozí UpGrade byl dokončen...";

// The disk as a kill before a step of the upgrade to 1.06 (its ini replacing
// the configured one) leaves it, then an upgrade to 1.07 that keeps the
// installed ini: the configured ini survives every kill short of a finished
// upgrade, and "BackUp/" holds the version the second upgrade replaced.
TEST_P(KilledUpgrade, TheNextUpgradeSettlesItBeforeItEmptiesBackUp)
{
    const KilledCase &c = GetParam();
    const QByteArray configured = "[Server]\nServerADR=http://configured/\n";
    writeFile(appDir + "iMealtor.ini", configured);
    // The technician upgrades again.
    ASSERT_NO_FATAL_FAILURE(killUpgradeBefore(c.killedBefore));
    const Release newer = runnableRelease("1.07");
    publish("iMealtor", newer, "STABLE");
    answers = {true, true, true};

    upgrade_unit::ButtonUpGradeClick(menu);

    const bool finished = QString(c.settled) == Finished;
    const Release replaced = runnableRelease(finished ? "1.06" : "1.05");
    if (*c.settled) {
        EXPECT_EQ(memoLines().at(1), c.settled);
        EXPECT_TRUE(logMessages().contains(QStringLiteral(" - ") + c.settled));
    } else {
        EXPECT_FALSE(memoLines().join('\n').contains("Přerušený"));
    }
    EXPECT_EQ(memoLines().last(), "Resetuji program...");
    EXPECT_EQ(installedFiles(), (std::map<QString, FileState>{
                                    {"iMealtor", {newer.program, Mode755}},
                                    {"iMealtor.ini", {finished ? replaced.ini : configured, Mode644}},
                                    {"iMealtor_News.txt", {newer.news, Mode644}}}));
    std::map<QString, QByteArray> backup;
    for (const auto &[name, state] : folderState(appDir + "BackUp"))
        backup[name] = state.bytes;
    EXPECT_EQ(backup, (std::map<QString, QByteArray>{{"iMealtor", replaced.program},
                                                     {"iMealtor_News.txt", replaced.news}}));
    EXPECT_EQ(programFolder().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Upgrade, KilledUpgrade,
                         ::testing::Values(KilledCase{"stage iMealtor", ""}, KilledCase{"empty BackUp", ""},
                                           KilledCase{"back up iMealtor", ""}, KilledCase{"note the upgrade", ""},
                                           KilledCase{"replace iMealtor_News.txt", Undone},
                                           KilledCase{"replace iMealtor.ini", Undone},
                                           KilledCase{"replace iMealtor", Undone},
                                           KilledCase{"end the note", Finished}),
                         [](const auto &info) {
                             return QString(info.param.killedBefore).replace(' ', '_').replace('.', '_').toStdString();
                         });

// What "BackUp/" keeps goes back only as a regular file of root's or ours: a
// link would install whatever it points at, another user's file would be his
// program, run by the service. The cut-off upgrade then stays unsettled and
// nothing else happens.
struct KeptCase {
    const char *name;
    void (*keep)(const QString &planted, const QString &kept);  // puts the kept program in place
};

void PrintTo(const KeptCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeptFileNotOurs : public InstallTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptFileNotOurs, IsNotPutBack)
{
    const QString planted = QDir::cleanPath(appDir + "../planted");
    writeFile(planted, "#!/bin/sh\necho planted\n");
    QFile::setPermissions(planted, Mode755);
    // Cut off with every installed file kept and none replaced yet.
    ASSERT_NO_FATAL_FAILURE(killUpgradeBefore("replace iMealtor_News.txt"));
    const auto before = installedFiles();
    const size_t asked = questions.size();
    ASSERT_TRUE(QFile::remove(appDir + "BackUp/iMealtor"));
    ASSERT_NO_FATAL_FAILURE(GetParam().keep(planted, appDir + "BackUp/iMealtor"));
    // Whatever a recovery puts back stays installed.
    answers = {false};

    upgrade_unit::ButtonUpGradeClick(menu);

    const QString failed = "Přerušený předchozí UpGrade se nepodařilo vrátit, UpGrade nebude proveden...";
    EXPECT_EQ(memoLines().last(), failed);
    EXPECT_EQ(logMessages().last(), " - " + failed);
    EXPECT_FALSE(QFileInfo(appDir + "iMealtor").isSymLink());
    EXPECT_EQ(installedFiles(), before);
    EXPECT_EQ(runProgram(appDir + "iMealtor"), "1.05\n");
    EXPECT_EQ(questions.size(), asked);
    EXPECT_EQ(ended, 1);  // the first upgrade's
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, KeptFileNotOurs,
    ::testing::Values(
        KeptCase{"a_link_to_another_program",
                 [](const QString &planted, const QString &kept) { ASSERT_TRUE(QFile::link(planted, kept)); }},
        KeptCase{"a_program_of_another_user",
                 [](const QString &planted, const QString &kept) {
                     ASSERT_TRUE(QFile::copy(planted, kept));
                     ASSERT_EQ(::chown(QFile::encodeName(kept).constData(), Nobody, Nobody), 0);
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

// --- A disk that fills --------------------------------------------------------

// A small tmpfs over the program folder for the life of the object.
class SmallDisk {
public:
    SmallDisk(const QString &folder, qint64 bytes)
        : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

TEST_F(UpgradeTest, ADiskThatFillsLeavesTheInstallationUntouched)
{
    constexpr qint64 KiB = 1024;
    const struct {
        const char *what;
        qint64 disk;
        qint64 program;
        const char *line;
    } cases[] = {
        {"the download does not fit", 256 * KiB, 1024 * KiB,
         "Nepodařilo se stáhnou všechny potřebné soubory pro UpGrade programu..."},
        {"the download fits, its copy beside the program does not", 1024 * KiB, 600 * KiB,
         "Novou verzi se nepodařilo uložit do adresáře programu, UpGrade nebyl proveden..."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(appDir, c.disk);
        if (!disk.mounted())
            GTEST_SKIP() << "no tmpfs can be mounted here";
        install(Release::of("1.05"));
        Release fresh = Release::of("1.06");
        fresh.program += QByteArray(c.program, 'p');
        publish("iMealtor", fresh, "STABLE");
        memo.clear();
        const auto before = programFolder();

        upgrade_unit::ButtonUpGradeClick(menu);

        EXPECT_EQ(memoLines().last(), c.line);
        EXPECT_EQ(programFolder(), before);
        EXPECT_EQ(ended, 0);
    }
}

// --- The maker's key ------------------------------------------------------------

struct KeyCase {
    const char *name;
    // Lays out the key (a copy of the maker's public key) and returns the
    // path UpgradeKey names.
    QString (*arrange)(const QString &keys, const QString &publicKey);
    bool trusted;
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

void chmodPath(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A copy of the key in `folder` (made with `folderMode`), the copy with `mode`.
QString keyCopy(const QString &publicKey, const QString &folder, mode_t folderMode, mode_t mode)
{
    QDir().mkpath(folder);
    chmodPath(folder, folderMode);
    const QString path = folder + "/upgrade-key.pub.pem";
    QFile::copy(publicKey, path);
    chmodPath(path, mode);
    return path;
}

// A copy of the key in `parent`/ours (a folder of ours), `parent` with `parentMode`.
QString keyUnder(const QString &publicKey, const QString &parent, mode_t parentMode)
{
    const QString path = keyCopy(publicKey, parent + "/ours", 0755, 0644);
    chmodPath(parent, parentMode);
    return path;
}

// The key in `keys`/safe, named through the link `parent`/dir to that
// folder, `parent` with `parentMode`.
QString throughLinkedFolder(const QString &publicKey, const QString &keys, const QString &parent, mode_t parentMode)
{
    keyCopy(publicKey, keys + "/safe", 0755, 0644);
    QDir().mkpath(parent);
    chmodPath(parent, parentMode);
    EXPECT_TRUE(QFile::link(keys + "/safe", parent + "/dir"));
    return parent + "/dir/upgrade-key.pub.pem";
}

QString linkTo(const QString &target, const QString &folder)
{
    QDir().mkpath(folder);
    chmodPath(folder, 0755);
    const QString path = folder + "/key-link.pem";
    QFile::link(target, path);
    return path;
}

class KeyProtection : public UpgradeTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyProtection, OnlyAKeyNoOtherUserCanChangeIsTrusted)
{
    const KeyCase &c = GetParam();
    publish("iMealtor", Release::of("1.06"), "STABLE");
    const QString keys = siteDir + "../keys";
    QDir().mkpath(keys);
    chmodPath(keys, 0755);
    secrets::TerminalSecrets s = secrets::terminalSecrets();
    s.UpgradeKey = c.arrange(keys, publicKeyPath("maker"));
    secrets::setTerminalSecrets(s);
    answers = {true, true, true};
    const auto before = programFolder();

    upgrade_unit::ButtonUpGradeClick(menu);

    if (c.trusted) {
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(readFile(appDir + "iMealtor"), Release::of("1.06").program);
        return;
    }
    const QString refused = "Klíč pro ověření UpGrade může změnit i jiný uživatel, UpGrade nebude proveden...";
    EXPECT_EQ(memoLines().last(), refused);
    EXPECT_EQ(logMessages().last(), " - " + refused);
    EXPECT_EQ(programFolder(), before);
    EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, KeyProtection,
    ::testing::Values(
        KeyCase{"owner_only", [](const QString &k, const QString &p) { return keyCopy(p, k + "/safe", 0755, 0644); },
                true},
        KeyCase{"linked_from_a_safe_folder",
                [](const QString &k, const QString &p) {
                    return linkTo(keyCopy(p, k + "/safe", 0755, 0644), k + "/links");
                },
                true},
        KeyCase{"writable_by_all",
                [](const QString &k, const QString &p) { return keyCopy(p, k + "/safe", 0755, 0666); }, false},
        KeyCase{"writable_by_the_group",
                [](const QString &k, const QString &p) { return keyCopy(p, k + "/safe", 0755, 0664); }, false},
        KeyCase{"in_a_folder_writable_by_all",
                [](const QString &k, const QString &p) { return keyCopy(p, k + "/open", 0777, 0644); }, false},
        KeyCase{"in_a_shared_folder_with_the_sticky_bit",
                [](const QString &k, const QString &p) { return keyCopy(p, k + "/tmp", 01777, 0644); }, false},
        KeyCase{"owned_by_another_user",
                [](const QString &k, const QString &p) {
                    const QString path = keyCopy(p, k + "/safe", 0755, 0644);
                    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0);
                    return path;
                },
                false},
        KeyCase{"in_a_folder_of_another_user",
                [](const QString &k, const QString &p) {
                    const QString path = keyCopy(p, k + "/theirs", 0755, 0644);
                    EXPECT_EQ(::chown(QFile::encodeName(k + "/theirs").constData(), Nobody, Nobody), 0);
                    return path;
                },
                false},
        KeyCase{"link_to_a_key_writable_by_all",
                [](const QString &k, const QString &p) {
                    return linkTo(keyCopy(p, k + "/safe", 0755, 0666), k + "/links");
                },
                false},
        KeyCase{"link_into_a_folder_writable_by_all",
                [](const QString &k, const QString &p) {
                    return linkTo(keyCopy(p, k + "/open", 0777, 0644), k + "/links");
                },
                false},
        KeyCase{"link_in_a_folder_writable_by_all",
                [](const QString &k, const QString &p) {
                    const QString link = linkTo(keyCopy(p, k + "/safe", 0755, 0644), k + "/openlinks");
                    chmodPath(k + "/openlinks", 0777);
                    return link;
                },
                false},
        // Anyone may re-point open/dir, a link to a safe folder.
        KeyCase{"through_a_linked_folder_in_a_folder_writable_by_all",
                [](const QString &k, const QString &p) { return throughLinkedFolder(p, k, k + "/open", 0777); },
                false},
        // Anyone may rename open/ours away and put his own folder there.
        KeyCase{"under_a_parent_writable_by_all",
                [](const QString &k, const QString &p) { return keyUnder(p, k + "/open", 0777); }, false},
        KeyCase{"linked_through_a_parent_writable_by_all",
                [](const QString &k, const QString &p) { return linkTo(keyUnder(p, k + "/open", 0777), k + "/links"); },
                false},
        // In a sticky folder of root's (a /tmp) nobody else may rename our folder.
        KeyCase{"in_our_folder_under_a_sticky_folder_of_root",
                [](const QString &k, const QString &p) { return keyUnder(p, k + "/tmp", 01777); }, true},
        // ... but the owner of a sticky folder may.
        KeyCase{"in_our_folder_under_a_sticky_folder_of_another_user",
                [](const QString &k, const QString &p) {
                    const QString path = keyUnder(p, k + "/shared", 01777);
                    EXPECT_EQ(::chown(QFile::encodeName(k + "/shared").constData(), Nobody, Nobody), 0);
                    return path;
                },
                false},
        // ... and the owner of an entry in it.
        KeyCase{"through_a_link_of_another_user_in_a_sticky_folder",
                [](const QString &k, const QString &p) {
                    const QString path = throughLinkedFolder(p, k, k + "/tmp", 01777);
                    EXPECT_EQ(::lchown(QFile::encodeName(k + "/tmp/dir").constData(), Nobody, Nobody), 0);
                    return path;
                },
                false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
