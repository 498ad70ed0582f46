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
    if (!p.waitForFinished(10000))
        return "did not end";
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? p.readAllStandardOutput() : "did not run";
}

// The steps of an upgrade that replaces the configuration, in their order.
const QStringList StepsReplacingTheIni{
    "stage iMealtor_News.txt", "stage iMealtor",          "stage iMealtor.ini",        "empty BackUp",
    "back up iMealtor_News.txt", "back up iMealtor.ini",  "back up iMealtor",          "replace iMealtor_News.txt",
    "replace iMealtor.ini",      "replace iMealtor",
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
};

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

constexpr uid_t Nobody = 65534;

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
                false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
