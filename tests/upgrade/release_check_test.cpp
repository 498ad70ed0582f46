// Signed lists that are not the release being installed, and keys that are
// not the maker's kind: each signature here is good, so only the list's
// contents or the key can refuse.
#include "release_check.h"

#include "upgrade_fixture.h"

#include <QCryptographicHash>

using namespace upgradetest;
using release_check::Outcome;

namespace {

// The three release files; heldRelease hashes each of them, and every check below expects exactly
// this set.
const QStringList Files{"iMealtor_News.txt", "iMealtor", "iMealtor.ini"};

// The release in `folder` as the upgrade holds it.
release_check::Held heldRelease(const QString &folder)
{
    // Reads the list and its signature as raw bytes and hashes each file with SHA-256 as lowercase
    // hex, the same form writeSignedList puts in place of each DIGEST placeholder, so the two
    // match byte for byte.
    release_check::Held held;
    held.list = readFile(folder + release_check::ListFileName);
    held.signature = readFile(folder + release_check::SignatureFileName);
    for (const QString &name : Files)
        held.digests.insert(name, QCryptographicHash::hash(readFile(folder + name), QCryptographicHash::Sha256).toHex());
    return held;
}

// A named list text and the outcome verifyRelease must give for it.
struct ListCase {
    const char *name;
    const char *list;  // DIGEST(name) stands for the file's true digest
    Outcome outcome;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

// writeRelease must run before writeSignedList, since the digests filled into the list are read
// from the files that writeRelease writes.
class SignedList : public UpgradeTest, public ::testing::WithParamInterface<ListCase> {
public:
    QString folder() const { return siteDir + "release/"; }

    void writeRelease()
    {
        const Release r = Release::of("1.06");
        writeFile(folder() + "iMealtor_News.txt", r.news);
        writeFile(folder() + "iMealtor", r.program);
        writeFile(folder() + "iMealtor.ini", r.ini);
    }

    // The list with each DIGEST(name) filled in, signed with the maker's key.
    void writeSignedList(QString list)
    {
        for (const QString &name : Files) {
            const QByteArray digest =
                QCryptographicHash::hash(readFile(folder() + name), QCryptographicHash::Sha256).toHex();
            list.replace("DIGEST(" + name + ")", QString::fromLatin1(digest));
        }
        writeFile(folder() + release_check::ListFileName, list.toUtf8());
        // Signs the list file exactly as written, so any CRLF line ending in it is part of what
        // the signature covers.
        runTool("openssl", {"pkeyutl", "-sign", "-inkey", keyPath("maker"), "-rawin", "-in",
                            folder() + release_check::ListFileName, "-out",
                            folder() + release_check::SignatureFileName});
    }
};

// Each case's signature is good, so the outcome rests only on the version and folder lines and on
// each file being named once with its digest.
TEST_P(SignedList, OnlyTheListOfThisReleaseVerifies)
{
    writeRelease();
    writeSignedList(QString::fromUtf8(GetParam().list));

    const release_check::Result result =
        release_check::verifyRelease(publicKeyPath("maker"), heldRelease(folder()), {"1.06", "STABLE", Files});

    EXPECT_EQ(result.outcome, GetParam().outcome);
}

// Three lines, each a digest, two spaces and a file name.
#define GOOD_DIGESTS                                                                                                   \
    "DIGEST(iMealtor_News.txt)  iMealtor_News.txt\nDIGEST(iMealtor)  iMealtor\nDIGEST(iMealtor.ini)  iMealtor.ini\n"

// A version or folder other than the expected "1.06" and "STABLE" gives WrongRelease. A missing
// folder line, or a file that is left out, repeated or extra, or an unknown line gives BadList. A
// "*" mark before a name and CRLF endings still verify.
INSTANTIATE_TEST_SUITE_P(
    Upgrade, SignedList,
    ::testing::Values(
        ListCase{"this_release", "version 1.06\nfolder STABLE\n" GOOD_DIGESTS, Outcome::Verified},
        ListCase{"binary_mode_marks_and_crlf",
                 "version 1.06\r\nfolder STABLE\r\nDIGEST(iMealtor_News.txt) *iMealtor_News.txt\r\n"
                 "DIGEST(iMealtor) *iMealtor\r\nDIGEST(iMealtor.ini) *iMealtor.ini\r\n",
                 Outcome::Verified},
        ListCase{"older_version", "version 1.04\nfolder STABLE\n" GOOD_DIGESTS, Outcome::WrongRelease},
        ListCase{"other_folder", "version 1.06\nfolder BETA\n" GOOD_DIGESTS, Outcome::WrongRelease},
        ListCase{"no_folder", "version 1.06\n" GOOD_DIGESTS, Outcome::BadList},
        ListCase{"a_file_left_out",
                 "version 1.06\nfolder STABLE\nDIGEST(iMealtor_News.txt)  iMealtor_News.txt\n"
                 "DIGEST(iMealtor)  iMealtor\n",
                 Outcome::BadList},
        ListCase{"a_file_twice", "version 1.06\nfolder STABLE\n" GOOD_DIGESTS "DIGEST(iMealtor)  iMealtor\n",
                 Outcome::BadList},
        ListCase{"a_file_more", "version 1.06\nfolder STABLE\n" GOOD_DIGESTS "DIGEST(iMealtor)  install.sh\n",
                 Outcome::BadList},
        ListCase{"a_line_of_something_else", "version 1.06\nfolder STABLE\n" GOOD_DIGESTS "run install.sh\n",
                 Outcome::BadList}),
    [](const auto &info) { return std::string(info.param.name); });

// The list published for 1.06 stays the same and only the key or the signature changes. An EC
// P-256 key or a missing key file gives BadKey. The maker's key with the signature cut to 63
// bytes, or with one bit of it flipped, gives BadSignature.
TEST_F(UpgradeTest, OnlyTheMakersKindOfKeyAndAWholeSignatureVerify)
{
    const QString folder = siteDir + "iMealtor/";
    publish("iMealtor", Release::of("1.06"), "STABLE");
    const QString ecKey = siteDir + "ec.pem";
    const QString ecPublic = siteDir + "ec.pub.pem";
    runTool("openssl", {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", ecKey});
    runTool("openssl", {"pkey", "-in", ecKey, "-pubout", "-out", ecPublic});
    const QByteArray signature = readFile(folder + release_check::SignatureFileName);
    QByteArray flipped = signature;
    // XOR with 1 flips the lowest bit of the first byte and keeps the length, so only the content
    // can make it fail.
    flipped[0] = char(flipped[0] ^ 1);

    const struct {
        const char *what;
        QString key;
        QByteArray signature;
        Outcome outcome;
    } cases[] = {
        {"the maker's key", publicKeyPath("maker"), signature, Outcome::Verified},
        {"a key of another kind", ecPublic, signature, Outcome::BadKey},
        {"no key file", siteDir + "missing.pem", signature, Outcome::BadKey},
        {"a signature cut short", publicKeyPath("maker"), signature.left(63), Outcome::BadSignature},
        {"a signature one bit off", publicKeyPath("maker"), flipped, Outcome::BadSignature},
    };
    for (const auto &c : cases) {
        // Each case rewrites the signature file and heldRelease reads it anew, so no case sees the
        // signature of the one before.
        writeFile(folder + release_check::SignatureFileName, c.signature);
        EXPECT_EQ(release_check::verifyRelease(c.key, heldRelease(folder), {"1.06", "STABLE", Files}).outcome, c.outcome)
            << c.what;
    }
}

} // namespace
