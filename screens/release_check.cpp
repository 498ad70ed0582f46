#include "release_check.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fcntl.h>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace release_check {

namespace {

// A PEM public key is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxKeyBytes = 64 * 1024;
constexpr qint64 Ed25519SignatureBytes = 64;
// A path through more links than this is refused rather than followed.
constexpr int MaxLinks = 8;

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Whether nobody but root and this program's user can replace `entry` (as
// lstat gives it) in `folder` (as stat gives it). A folder that others may
// write is passed through only when it is root's or ours with the sticky bit
// (a /tmp) and the entry is root's or ours: then nobody else may rename or
// remove the entry. The folder that holds the key file itself must be
// writable by nobody else, sticky or not.
bool entryProtected(const struct stat &folder, const struct stat &entry, bool holdsTheKey)
{
    if (!ownedByUs(folder.st_uid))
        return false;
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return !holdsTheKey && (folder.st_mode & S_ISVTX) != 0 && ownedByUs(entry.st_uid);
}

QByteArray childPath(const QByteArray &folder, const QString &name)
{
    return (folder.endsWith('/') ? folder : folder + '/') + QFile::encodeName(name);
}

QByteArray parentPath(const QByteArray &folder)
{
    const qsizetype slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

std::optional<QString> linkTarget(const QByteArray &path)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size())
        return std::nullopt;
    target.truncate(n);
    return QFile::decodeName(target);
}

struct KeyFile {
    bool protectedFile = false;
    std::optional<QByteArray> pem; // no value when it cannot be read
};

// Whoever can replace the key, or any folder or link on the way to it, can
// sign releases. The path is walked one name at a time from "/", each link
// followed where it stands: every folder looked into and every entry passed
// must be root's or ours and beyond the reach of other users. The file's own
// check is made on the opened file, the very file the walk ended at, so what
// is read is what was checked. A path that leads nowhere is a key that cannot
// be read: nothing that another user controls is used.
KeyFile readKeyFile(const QString &keyPath)
{
    KeyFile out;
    QStringList pending = QFileInfo(keyPath).absoluteFilePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QByteArray folder("/");  // free of links: every name in it has been walked
    struct stat folderStat {};
    struct stat entryStat {};
    if (::stat("/", &folderStat) != 0)
        return out;
    QByteArray keyFile;
    int links = 0;
    for (;;) {
        if (pending.isEmpty()) {
            // The path ends at a folder.
            out.protectedFile = true;
            return out;
        }
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            folder = parentPath(folder);
            if (::stat(folder.constData(), &folderStat) != 0)
                return out;
            continue;
        }
        const QByteArray path = childPath(folder, name);
        if (::lstat(path.constData(), &entryStat) != 0) {
            out.protectedFile = true;
            return out;
        }
        const bool link = S_ISLNK(entryStat.st_mode);
        const bool last = pending.isEmpty() && !link;
        if (!entryProtected(folderStat, entryStat, last))
            return out;
        if (link) {
            const std::optional<QString> target = linkTarget(path);
            if (++links > MaxLinks || !target)
                return out;
            pending = target->split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            if (target->startsWith(QLatin1Char('/'))) {
                folder = "/";
                if (::stat("/", &folderStat) != 0)
                    return out;
            }
            continue;
        }
        if (last) {
            keyFile = path;
            break;
        }
        if (!S_ISDIR(entryStat.st_mode)) {
            out.protectedFile = true;
            return out;
        }
        folder = path;
        folderStat = entryStat;
    }

    // Only a regular file is opened: a device or tty put there is never
    // opened, so it neither acts nor becomes the controlling terminal.
    const int fd = platform::openRegularFileDescriptor(keyFile, O_RDONLY, platform::Links::Refuse);
    struct stat st {};
    if (fd < 0) {
        out.protectedFile = true;
        return out;
    }
    QFile file;
    if (::fstat(fd, &st) != 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return out;
    }
    // Changed since the walk (only root or this user could): read nothing.
    if (st.st_dev != entryStat.st_dev || st.st_ino != entryStat.st_ino) {
        out.protectedFile = true;
        return out;
    }
    out.protectedFile = ownedAndWritableByUsOnly(st.st_uid, st.st_mode);
    if (!out.protectedFile || !S_ISREG(st.st_mode))
        return out;
    QByteArray bytes = file.read(MaxKeyBytes + 1);
    if (bytes.size() <= MaxKeyBytes && file.error() == QFileDevice::NoError)
        out.pem = bytes;
    return out;
}

// Only an Ed25519 key is accepted: with any other kind the same call would
// verify under that kind's defaults, which no release is signed with.
Pkey readPublicKey(const QByteArray &pem)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

bool signatureMatches(EVP_PKEY *key, const QByteArray &message, const QByteArray &signature)
{
    if (signature.size() != Ed25519SignatureBytes)
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
        == 1;
}

struct SignedList {
    QString version;
    QString folder;
    QMap<QString, QByteArray> digests;  // file name -> lower-case hex
};

// Every line must be one of the three kinds, each file named once.
std::optional<SignedList> parseList(const QByteArray &bytes)
{
    static const QRegularExpression digestLine(QStringLiteral("^([0-9a-f]{64}) [ *](.+)$"));
    SignedList list;
    bool haveVersion = false;
    bool haveFolder = false;
    const QString text = QString::fromUtf8(bytes);
    for (QString line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // An empty version may have lost its blank to an editor.
        if ((line.startsWith(QLatin1String("version ")) || line == QLatin1String("version")) && !haveVersion) {
            list.version = line.mid(8);
            haveVersion = true;
            continue;
        }
        if (line.startsWith(QLatin1String("folder ")) && !haveFolder) {
            list.folder = line.mid(7);
            haveFolder = true;
            continue;
        }
        const QRegularExpressionMatch m = digestLine.match(line);
        if (!m.hasMatch() || list.digests.contains(m.captured(2)))
            return std::nullopt;
        list.digests.insert(m.captured(2), m.captured(1).toLatin1());
    }
    if (!haveVersion || !haveFolder)
        return std::nullopt;
    return list;
}

} // namespace

bool ownedByUs(uint ownerId)
{
    return ownerId == 0 || ownerId == ::geteuid();
}

bool ownedAndWritableByUsOnly(uint ownerId, uint mode)
{
    return ownedByUs(ownerId) && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

Result verifyRelease(const QString &keyPath, const Held &held, const Expected &expected)
{
    if (keyPath.isEmpty())
        return {Outcome::NoKey, {}};
    const KeyFile keyFile = readKeyFile(keyPath);
    if (!keyFile.protectedFile)
        return {Outcome::KeyNotProtected, {}};
    const Pkey key = keyFile.pem ? readPublicKey(*keyFile.pem) : nullptr;
    if (!key)
        return {Outcome::BadKey, {}};

    if (held.list.isEmpty() || held.signature.isEmpty())
        return {Outcome::NoSignature, {}};
    if (!signatureMatches(key.get(), held.list, held.signature))
        return {Outcome::BadSignature, {}};

    // From here on the list is the maker's own words.
    const std::optional<SignedList> list = parseList(held.list);
    if (!list || list->digests.size() != expected.files.size())
        return {Outcome::BadList, {}};
    for (const QString &name : expected.files) {
        if (!list->digests.contains(name))
            return {Outcome::BadList, {}};
    }
    if (list->version != expected.version || list->folder != expected.folder)
        return {Outcome::WrongRelease, {}};

    for (const QString &name : expected.files) {
        if (!held.digests.contains(name) || held.digests.value(name) != list->digests.value(name))
            return {Outcome::FileMismatch, name};
    }
    return {Outcome::Verified, {}};
}

} // namespace release_check
