// The maker's signing tool refuses what would make a broken release, before
// it writes anything, and says what is wrong: the release folder it is given
// stays as it was. It reads the version where and as the terminal reads it.
#include "upgrade_fixture.h"

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace upgradetest;

namespace {

struct SignCase {
    const char *name;
    // Spoils one input of the release in `folder`; returns the key to sign with.
    QString (*arrange)(UpgradeTest &t, const QString &folder);
    const char *label;
    const char *message;       // part of what the tool says
    bool signs = false;        // only a warning: the release is signed all the same
    bool notKeyOwner = false;  // run by a user other than the key's owner
};

void PrintTo(const SignCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReleaseSign : public UpgradeTest, public ::testing::WithParamInterface<SignCase> {};

constexpr uid_t Nobody = 65534;

// What the tool says and its exit code; run without a terminal, as from a
// build job. With `nobodysCopy` set, a copy of the tool there is run by a user
// who owns nothing here.
std::pair<int, QString> runSign(const QStringList &args, const QString &nobodysCopy = {})
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setChildProcessModifier([] { ::setsid(); });
    if (!nobodysCopy.isEmpty()) {
        QFile::remove(nobodysCopy);
        EXPECT_TRUE(QFile::copy(signingTool(), nobodysCopy));
        ::chmod(QFile::encodeName(nobodysCopy).constData(), 0755);
        tool.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", nobodysCopy}
                                  + args);
    } else {
        tool.start(signingTool(), args);
    }
    if (!tool.waitForFinished(60000))
        return {-1, "did not end"};
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(tool.readAll())};
}

TEST_P(ReleaseSign, RefusesAndLeavesTheReleaseAsItWas)
{
    const SignCase &c = GetParam();
    // A release signed earlier, whose list and signature must survive.
    publish("iMealtor", Release::of("1.06"), "STABLE");
    const QString folder = siteDir + "iMealtor/";
    const QString key = c.arrange(*this, folder);
    const auto before = folderState(folder);
    if (c.signs) {
        QFile::remove(folder + "iMealtor.sha256");
        QFile::remove(folder + "iMealtor.sha256.sig");
    }

    // Root reads every file: the key's mode keeps out only another user.
    const bool asNobody = c.notKeyOwner && ::geteuid() == 0;
    const auto [exitCode, said] =
        runSign({"sign", key, folder, c.label}, asNobody ? QFileInfo(key).path() + "/release-sign" : QString());

    EXPECT_TRUE(said.contains(QString::fromUtf8(c.message))) << said.toStdString();
    if (c.signs) {
        // Written anew, the same as before: the maker's key signs alike.
        EXPECT_EQ(exitCode, 0) << said.toStdString();
        EXPECT_EQ(folderState(folder), before);
        return;
    }
    EXPECT_NE(exitCode, 0) << said.toStdString();
    EXPECT_EQ(folderState(folder), before);
}

// Notes whose second line is `second`.
void secondLine(const QString &folder, const QByteArray &second)
{
    writeFile(folder + "iMealtor_News.txt", "Novinky terminálu iMealtor\n" + second + "\n- opravy\n");
}

const char *const VersionForm = "a digit, \".\" and two digits (e.g. a second line \"Verze: 1.06\")";

// A copy of the maker's private key with `mode`, in a folder any user may enter.
QString makersKeyWithMode(UpgradeTest &t, mode_t mode)
{
    const QString folder = t.siteDir + "keys";
    QDir().mkpath(folder);
    for (const QString &f : {t.siteDir + "..", t.siteDir, folder})
        ::chmod(QFile::encodeName(f).constData(), 0755);
    const QString key = folder + "/maker.pem";
    QFile::copy(UpgradeTest::keyPath("maker"), key);
    EXPECT_EQ(::chmod(QFile::encodeName(key).constData(), mode), 0);
    return key;
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, ReleaseSign,
    ::testing::Values(
        SignCase{"no_key_file", [](UpgradeTest &t, const QString &) { return t.siteDir + "missing.pem"; }, "STABLE",
                 "no key"},
        SignCase{"a_public_key",
                 [](UpgradeTest &, const QString &) { return UpgradeTest::publicKeyPath("maker"); }, "STABLE",
                 "is not an Ed25519 private key"},
        SignCase{"a_key_of_another_kind",
                 [](UpgradeTest &t, const QString &) {
                     const QString ec = t.siteDir + "ec.pem";
                     runTool("openssl", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                                         "-out", ec});
                     return ec;
                 },
                 "STABLE", "is not an Ed25519 private key"},
        SignCase{"no_configuration",
                 [](UpgradeTest &, const QString &f) {
                     QFile::remove(f + "iMealtor.ini");
                     return UpgradeTest::keyPath("maker");
                 },
                 "STABLE", "has no iMealtor.ini"},
        SignCase{"no_program",
                 [](UpgradeTest &, const QString &f) {
                     QFile::remove(f + "iMealtor");
                     return UpgradeTest::keyPath("maker");
                 },
                 "STABLE", "has no iMealtor"},
        SignCase{"another_label", [](UpgradeTest &, const QString &) { return UpgradeTest::keyPath("maker"); },
                 "stable", "the folder is STABLE or BETA"},
        SignCase{"version_not_at_its_place",
                 [](UpgradeTest &, const QString &f) {
                     secondLine(f, "Version 1.06 of the terminal");
                     return UpgradeTest::keyPath("maker");
                 },
                 "STABLE", VersionForm},
        SignCase{"version_of_one_decimal",
                 [](UpgradeTest &, const QString &f) {
                     secondLine(f, "Verze: 1.6");
                     return UpgradeTest::keyPath("maker");
                 },
                 "STABLE", VersionForm},
        SignCase{"no_second_line",
                 [](UpgradeTest &, const QString &f) {
                     writeFile(f + "iMealtor_News.txt", "Verze: 1.06\n");
                     return UpgradeTest::keyPath("maker");
                 },
                 "STABLE", VersionForm},
        SignCase{"version_of_two_digits_before_the_point",
                 [](UpgradeTest &, const QString &f) {
                     secondLine(f, "Verze: 10.00");
                     return UpgradeTest::keyPath("maker");
                 },
                 "STABLE", "its second line is \"Verze: 10.00\""},
        SignCase{"an_empty_label", [](UpgradeTest &, const QString &) { return UpgradeTest::keyPath("maker"); }, "",
                 "the folder is STABLE or BETA, not \"\""},
        // A label pasted with a line break and a terminal's escape stays on its line.
        SignCase{"a_label_with_control_characters",
                 [](UpgradeTest &, const QString &) { return UpgradeTest::keyPath("maker"); }, "STABLE\n\x1b[1A",
                 "the folder is STABLE or BETA, not \"STABLE??[1A\"\n"},
        SignCase{"a_key_this_user_cannot_read",
                 [](UpgradeTest &t, const QString &) { return makersKeyWithMode(t, 0); }, "STABLE",
                 "cannot be read by this user", false, true},
        SignCase{"a_key_with_a_passphrase_and_no_terminal",
                 [](UpgradeTest &t, const QString &) {
                     const QString key = t.siteDir + "locked.pem";
                     runTool("openssl", {"genpkey", "-algorithm", "ed25519", "-aes-256-cbc", "-pass", "pass:secret",
                                         "-out", key});
                     return key;
                 },
                 "STABLE", "is protected by a passphrase and there is no terminal to ask for it"},
        SignCase{"a_key_others_can_read",
                 [](UpgradeTest &t, const QString &) { return makersKeyWithMode(t, 0644); }, "STABLE",
                 "warning: other users can read the key", true}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The version, read alike by the tool and the terminal ----------------------

struct VersionLineCase {
    const char *name;
    QByteArray second;    // the release notes' second line
    const char *version;  // what both read; empty: the tool refuses and the terminal reads none
};

void PrintTo(const VersionLineCase &c, std::ostream *os)
{
    *os << c.name;
}

// The whole literal, NUL bytes included.
template <size_t N>
QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}

class VersionLine : public UpgradeTest, public ::testing::WithParamInterface<VersionLineCase> {};

TEST_P(VersionLine, TheToolSignsTheVersionTheTerminalShows)
{
    const VersionLineCase &c = GetParam();
    const QString folder = siteDir + "iMealtor/";
    Release r = Release::of("1.06");
    r.news = "Novinky terminálu iMealtor\n" + c.second + "\n- opravy\n";
    writeFile(folder + "iMealtor_News.txt", r.news);
    writeFile(folder + "iMealtor", r.program);
    writeFile(folder + "iMealtor.ini", r.ini);

    const auto [exitCode, said] = runSign({"sign", keyPath("maker"), folder, "STABLE"});
    upgrade_unit::ButtonCheckVersionClick(menu);

    const QByteArray version(c.version);
    EXPECT_EQ(memoLines().mid(2), QStringList{"Na WEBu STABLE: " + QString::fromLatin1(version)});
    if (version.isEmpty()) {
        EXPECT_NE(exitCode, 0) << said.toStdString();
        EXPECT_TRUE(said.contains("must be printable ASCII")) << said.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + "iMealtor.sha256"));
    } else {
        EXPECT_EQ(exitCode, 0) << said.toStdString();
        EXPECT_TRUE(readFile(folder + "iMealtor.sha256").startsWith("version " + version + "\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Upgrade, VersionLine,
    ::testing::Values(VersionLineCase{"plain", "Verze: 1.06", "1.06"},
                      VersionLineCase{"crlf_line_end", "Verze: 1.06\r", "1.06"},
                      VersionLineCase{"a_character_of_two_utf16_units", "V\xf0\x9f\x98\x80rze: 1.06", ""},
                      VersionLineCase{"a_character_of_two_bytes", "Verz\xc3\xa9: 1.06", ""},
                      VersionLineCase{"a_nul_before_the_version", bytes("Ver\0ze: 1.06"), ""},
                      VersionLineCase{"a_tab_before_the_version", "Verze:\t1.06", ""},
                      VersionLineCase{"a_nul_after_the_version", bytes("Verze: 1.06\0"), "1.06"},
                      VersionLineCase{"a_character_of_two_utf16_units_after_the_version",
                                      "Verze: 1.06 \xf0\x9f\x98\x80", "1.06"}),
    [](const auto &info) { return std::string(info.param.name); });

// A good run leaves the five files of the release and nothing else.
TEST_F(UpgradeTest, ASignedReleaseIsItsFiveFiles)
{
    publish("iMealtor", Release::of("1.06"), "BETA");

    QStringList names;
    for (const auto &[name, state] : folderState(siteDir + "iMealtor/"))
        names << name;
    EXPECT_EQ(names, QStringList({"iMealtor", "iMealtor.ini", "iMealtor.sha256", "iMealtor.sha256.sig",
                                  "iMealtor_News.txt"}));
    EXPECT_TRUE(readFile(siteDir + "iMealtor/iMealtor.sha256").startsWith("version 1.06\nfolder BETA\n"));
}

} // namespace
