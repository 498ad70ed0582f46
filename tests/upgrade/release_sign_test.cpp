// The maker's signing tool refuses what would make a broken release, before
// it writes anything: the release folder it is given stays as it was.
#include "upgrade_fixture.h"

#include <QProcess>

using namespace upgradetest;

namespace {

struct SignCase {
    const char *name;
    // Spoils one input of the release in `folder`; returns the key to sign with.
    QString (*arrange)(UpgradeTest &t, const QString &folder);
    const char *label;
    const char *message;  // part of what the tool says
};

void PrintTo(const SignCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReleaseSign : public UpgradeTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(ReleaseSign, RefusesAndLeavesTheReleaseAsItWas)
{
    const SignCase &c = GetParam();
    // A release signed earlier, whose list and signature must survive.
    publish("iMealtor", Release::of("1.06"), "STABLE");
    const QString folder = siteDir + "iMealtor/";
    const QString key = c.arrange(*this, folder);
    const auto before = folderState(folder);

    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(signingTool(), {"sign", key, folder, c.label});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString said = QString::fromUtf8(tool.readAll());

    EXPECT_NE(tool.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.message))) << said.toStdString();
    EXPECT_EQ(folderState(folder), before);
}

// Notes whose second line is `second`.
void secondLine(const QString &folder, const QByteArray &second)
{
    writeFile(folder + "iMealtor_News.txt", "Novinky terminálu iMealtor\n" + second + "\n- opravy\n");
}

const char *const VersionForm = "a digit, \".\" and two digits (e.g. a second line \"Verze: 1.06\")";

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
                 "STABLE", VersionForm}),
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
