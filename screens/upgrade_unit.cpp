#include "upgrade_unit.h"

#include "imealtor_unit.h"
#include "release_check.h"
#include "secrets.h"

#include "platform/commandrunner.h"
#include "platform/paths.h"
#include "platform/regularfile.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

namespace upgrade_unit {

std::function<bool(const QString &step)> beforeInstallStep;

namespace {

const QString NewsName = QStringLiteral("iMealtor_News.txt");
const QString ProgramName = QStringLiteral("iMealtor");
const QString IniName = QStringLiteral("iMealtor.ini");
const QString StableFolder = QStringLiteral("iMealtor");
const QString BetaFolder = QStringLiteral("iMealtor_Beta");
const QString UpgradeTitle = QStringLiteral("On-Line UpGrade");
// A file on its way into the program folder, beside the one it replaces.
const QString StagedSuffix = QStringLiteral(".new");

// Every download blocks the screens: the release notes and the small files
// come within a minute on any working line, the program within five.
constexpr int SmallDownloadTimeoutMs = 60 * 1000;
constexpr int ProgramDownloadTimeoutMs = 5 * 60 * 1000;
// Lets "Resetuji program..." reach the screen before the process ends.
constexpr unsigned long EndPauseMs = 500;
// Far above any real release, far below what would fill the card.
constexpr qint64 MaxProgramBytes = 256 * 1024 * 1024;
constexpr qint64 MaxSmallFileBytes = 1024 * 1024;  // notes, configuration, list
constexpr qint64 MaxSignatureBytes = 64;           // Ed25519

constexpr mode_t ProgramMode = 0755;
constexpr mode_t DataMode = 0644;
// Whatever the umask: a "BackUp/" that others could write would be refused
// by the next upgrade.
constexpr mode_t BackUpMode = 0755;

const QString NoSiteLine =
    QStringLiteral("Není nastavena adresa webu s novými verzemi (UpgradeSite v iMealtor-secrets.ini)...");

void say(const UpgradeMenu &menu, const QString &line)
{
    if (menu.MemoCMD)
        menu.MemoCMD->appendPlainText(line);
}

// A line the technician should read while the next download blocks the
// screens: they are painted first, but no tap is taken meanwhile. Never used
// while files are being replaced, where a timer (the scheduled service
// restart) must not get its turn.
void sayBeforeWaiting(const UpgradeMenu &menu, const QString &line)
{
    say(menu, line);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void untick(QCheckBox *box)
{
    if (box)
        box->setChecked(false);
}

// A line the log keeps too: what the technician must mend on this terminal.
void sayAndLog(const UpgradeMenu &menu, const QString &line)
{
    say(menu, line);
    TFormiMealtor::WriteToLog(QStringLiteral(" - ") + line);
}

bool ask(const UpgradeMenu &menu, const QString &text, const QString &title, Answers answers)
{
    return menu.ask && menu.ask(Question{text, title, answers});
}

bool step(const QString &name)
{
    return !beforeInstallStep || beforeInstallStep(name);
}

QString address(const QString &site, const QString &folder, const QString &name)
{
    QString base = site;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + folder + QLatin1Char('/') + name;
}

enum class Fetched {
    Yes,
    No,       // not there, or cut off
    TooLarge, // larger than its bound; nothing of it is kept
    NoTool,   // the download could not be started (downloadTool() names what is missing)
};

// The downloads run wget under prlimit, which sets the size bound
// (CommandRunner::runWithFileLimit).
const QString DownloadProgram = QStringLiteral("wget");
const QString SizeLimiter = QStringLiteral("prlimit");

// The tool a download could not start: the first of the two not found on the path.
QString downloadTool()
{
    for (const QString &tool : {SizeLimiter, DownloadProgram}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return DownloadProgram;
}

// The tool stores the file under its own name in `target` and never
// overwrites one: callers delete the earlier copy first. It cannot write
// more than one byte past `maxBytes`: a file that reaches that byte is
// larger than any release holds.
Fetched download(const QString &site, const QString &folder, const QString &name, const QString &target,
                 int timeoutMs, qint64 maxBytes)
{
    const QString path = target + name;
    // No HSTS store: its write at the end would meet the file size limit.
    const platform::CommandResult result = platform::CommandRunner::instance().runWithFileLimit(
        DownloadProgram, {QStringLiteral("--no-hsts"), QStringLiteral("-P"), target, address(site, folder, name)},
        timeoutMs, maxBytes + 1);
    if (!result.started)
        return Fetched::NoTool;
    const QFileInfo info(path);
    if (info.exists() && info.size() > maxBytes) {
        QFile::remove(path);
        return Fetched::TooLarge;
    }
    // A download cut off (time-out, lost line, full disk) leaves the start of the file.
    if (result.exitCode != 0) {
        QFile::remove(path);
        return Fetched::No;
    }
    return info.exists() ? Fetched::Yes : Fetched::No;
}

// Not the site's fault: the technician learns which program this terminal lacks.
void sayNoTool(const UpgradeMenu &menu)
{
    sayAndLog(menu, QStringLiteral("Nepodařilo se spustit program ") + downloadTool()
                        + QStringLiteral(" pro stahování z webu..."));
}

QString tooLargeLine(const QString &name)
{
    return QStringLiteral("Soubor ") + name + QStringLiteral(" na webu je větší, než je povoleno, UpGrade nebude proveden...");
}

bool removeIfPresent(const QString &path)
{
    return QFile::remove(path) || !QFileInfo(path).exists();
}

// "rm -r" of our own: a link is removed, never followed.
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

std::optional<QByteArray> readBounded(const QString &path, qint64 maxBytes)
{
    QFile file;
    if (!platform::openRegularFile(path, file, platform::Links::Refuse))
        return std::nullopt;
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// A new folder with the whole of `mode`: mkdir narrows it by the umask, so
// the made folder gets it afterwards.
bool makeFolder(const QString &path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(QDir::cleanPath(path));
    if (::mkdir(name.constData(), mode) != 0)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return ok;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Writes at most `maxBytes` of `source` to the new file `path` with `mode`,
// flushed to the disk; `digest` gets the SHA-256 of the bytes written and
// `written` the file's identity. A file of that name is replaced; on failure
// nothing is left under it.
bool writeNewFile(const QString &path, QIODevice &source, qint64 maxBytes, mode_t mode, QByteArray *digest,
                  struct stat *written = nullptr)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    bool ok = true;
    QByteArray chunk;
    while (ok) {
        chunk = source.read(1 << 16);
        if (chunk.isEmpty())
            break;
        total += chunk.size();
        if (total > maxBytes) {
            ok = false;
            break;
        }
        hash.addData(chunk);
        for (qsizetype done = 0; ok && done < chunk.size();) {
            const ssize_t n = ::write(fd, chunk.constData() + done, size_t(chunk.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    // Written in full, then flushed: a rename over the installed file never
    // exposes a file the disk has only in part.
    ok = ok && source.atEnd() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0
        && (!written || ::fstat(fd, written) == 0);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.constData());
        return false;
    }
    if (digest)
        *digest = hash.result().toHex();
    return true;
}

// One step: whoever opens `to` finds the old file or the new one, whole.
bool renameOver(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A second name for an existing file, or a whole copy when the disk cannot
// link; `to` must not exist.
bool linkOrCopy(const QString &from, const QString &to)
{
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    QFile source;
    struct stat st {};
    if (!platform::openRegularFile(from, source, platform::Links::Refuse) || ::fstat(source.handle(), &st) != 0)
        return false;
    return writeNewFile(to, source, std::numeric_limits<qint64>::max(), st.st_mode & 07777, nullptr);
}

QString folderLabel(const QString &folder)
{
    return folder == StableFolder ? QStringLiteral("STABLE") : QStringLiteral("BETA");
}

QString refusalLine(const release_check::Result &result, const QString &version, const QString &label)
{
    using release_check::Outcome;
    switch (result.outcome) {
    case Outcome::NoKey:
        return QStringLiteral("Není nastaven klíč pro ověření nové verze (UpgradeKey v iMealtor-secrets.ini), "
                              "UpGrade nebyl proveden...");
    case Outcome::KeyNotProtected:
        return QStringLiteral("Klíč pro ověření UpGrade může změnit i jiný uživatel, UpGrade nebude proveden...");
    case Outcome::BadKey:
        return QStringLiteral("Klíč pro ověření nové verze nelze načíst, UpGrade nebyl proveden...");
    case Outcome::NoSignature:
        return QStringLiteral("Nová verze na webu není podepsána, UpGrade nebyl proveden...");
    case Outcome::BadSignature:
        return QStringLiteral("Podpis nové verze nesouhlasí, UpGrade nebyl proveden...");
    case Outcome::BadList:
        return QStringLiteral("Podepsaný seznam souborů nové verze je neplatný, UpGrade nebyl proveden...");
    case Outcome::WrongRelease:
        return QStringLiteral("Podepsaná verze neodpovídá verzi ") + version + QStringLiteral(" z adresáře ")
            + label + QStringLiteral(", UpGrade nebyl proveden...");
    case Outcome::FileMismatch:
        return QStringLiteral("Soubor ") + result.file
            + QStringLiteral(" neodpovídá podpisu nové verze, UpGrade nebyl proveden...");
    case Outcome::Verified:
        break;
    }
    return {};
}

// Whether a file, or a link, stands at `path`.
bool present(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The SHA-256 (lower-case hex) of the regular file at `path`, and its identity.
std::optional<QByteArray> fileDigest(const QString &path, struct stat *identity = nullptr)
{
    QFile file;
    struct stat st {};
    if (!platform::openRegularFile(path, file, platform::Links::Refuse) || ::fstat(file.handle(), &st) != 0)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (identity)
        *identity = st;
    return hash.result().toHex();
}

// One file under two names, or two files of the same bytes (a backup copied
// where the disk cannot link).
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa {};
    struct stat sb {};
    if (::lstat(QFile::encodeName(a).constData(), &sa) != 0 || ::lstat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size)
        return false;
    const std::optional<QByteArray> da = fileDigest(a);
    return da && da == fileDigest(b);
}

const QString BackUpFolder = QStringLiteral("BackUp/");
// While an upgrade replaces installed files, "BackUp/" holds every one of
// them that was installed, and this note names them: an upgrade cut off
// there (a power cut, a kill) is found by the next one.
const QString NoteName = QStringLiteral("UpGrade.replacing");

QString notePath(const QString &appDir)
{
    return appDir + BackUpFolder + NoteName;
}

bool removeNote(const QString &appDir)
{
    return removeIfPresent(notePath(appDir)) && syncFolder(appDir + BackUpFolder);
}

// Only a regular file that root or this program's user left in "BackUp/"
// goes back into the program folder: a link would install whatever it points
// at, another user's file would be his program, run by the service.
bool keptFileOurs(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
        && release_check::ownedByUs(st.st_uid);
}

// Puts each of `names` back as "BackUp/" keeps it, each by a rename; a name
// that "BackUp/" does not keep was not installed and is removed. A kept file
// that is not ours is not put back, and the installed one stays.
bool putBack(const QString &appDir, const QStringList &names)
{
    bool ok = true;
    for (const QString &name : names) {
        const QString installed = appDir + name;
        const QString kept = appDir + BackUpFolder + name;
        const QString staged = installed + StagedSuffix;
        if (!present(kept)) {
            ok = removeIfPresent(installed) && ok;
            continue;
        }
        if (sameFile(kept, installed))
            continue;
        if (!keptFileOurs(kept)) {
            ok = false;
            continue;
        }
        const bool back = removeIfPresent(staged) && linkOrCopy(kept, staged) && renameOver(staged, installed);
        if (!back)
            QFile::remove(staged);
        ok = back && ok;
    }
    return syncFolder(appDir) && ok;
}

// The new files beside the installed ones, and their way into place. Each
// is first written whole under a name of its own and flushed; the installed
// file it replaces gets a second name in "BackUp/"; a note there names the
// files about to be replaced; then a rename puts each new file in its place
// in one step, once it is found to be the file written, holding the bytes
// checked. Until the note is ended everything can be put back, in this
// process or, after a kill, by the next upgrade; whatever was not installed
// is removed at the end.
class Installation {
public:
    explicit Installation(const QString &appDir)
        : m_appDir(appDir)
    {
    }
    ~Installation()
    {
        for (const Entry &e : m_entries) {
            if (e.staged)
                QFile::remove(staged(e.name));
        }
    }
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    // Reads `source` once into the new file, whose digest is then the digest
    // of what would be installed.
    bool stage(const QString &name, QIODevice &source, qint64 maxBytes, mode_t mode)
    {
        Entry &e = entry(name);
        e.staged = step(QStringLiteral("stage ") + name)
            && writeNewFile(staged(name), source, maxBytes, mode, &e.digest, &e.written);
        return e.staged;
    }
    QMap<QString, QByteArray> digests() const
    {
        QMap<QString, QByteArray> out;
        for (const Entry &e : m_entries)
            out.insert(e.name, e.digest);
        return out;
    }
    // A file left out stays as it is installed (or not installed).
    void leaveOut(const QString &name)
    {
        Entry &e = entry(name);
        if (e.staged)
            QFile::remove(staged(name));
        e.staged = false;
    }

    bool startBackUp()
    {
        const QString folder = m_appDir + BackUpFolder;
        return step(QStringLiteral("empty BackUp")) && removeTree(folder) && makeFolder(folder, BackUpMode);
    }
    // The installed file keeps a name in "BackUp/"; a file that is not
    // installed has nothing to keep.
    bool backUp(const QString &name)
    {
        return step(QStringLiteral("back up ") + name)
            && (!present(installed(name)) || linkOrCopy(installed(name), backup(name)));
    }
    // Written whole under a name of its own, then renamed into place.
    bool note(const QStringList &names)
    {
        if (!step(QStringLiteral("note the upgrade")))
            return false;
        QBuffer text;
        text.setData(names.join(QLatin1Char('\n')).toUtf8() + '\n');
        text.open(QIODevice::ReadOnly);
        const QString path = notePath(m_appDir);
        if (!writeNewFile(path + StagedSuffix, text, MaxSmallFileBytes, DataMode, nullptr)
            || !renameOver(path + StagedSuffix, path)) {
            QFile::remove(path + StagedSuffix);
            return false;
        }
        m_noted = names;
        return syncFolder(m_appDir + BackUpFolder);
    }
    bool replace(const QString &name)
    {
        Entry &e = entry(name);
        if (!e.staged || !step(QStringLiteral("replace ") + name) || !stagedAsWritten(e))
            return false;
        e.staged = !renameOver(staged(name), installed(name));
        return !e.staged;
    }
    bool sync() const { return syncFolder(m_appDir + BackUpFolder) && syncFolder(m_appDir); }
    bool endNote() const { return step(QStringLiteral("end the note")) && removeNote(m_appDir); }

    // Brings back what was replaced, each file again by a rename. Before the
    // note nothing installed has changed.
    bool restore() const { return m_noted.isEmpty() || (putBack(m_appDir, m_noted) && removeNote(m_appDir)); }

private:
    struct Entry {
        QString name;
        QByteArray digest;         // of the staged bytes
        struct stat written {};    // the staged file as written
        bool staged = false;       // the new file waits under its own name
    };

    Entry &entry(const QString &name)
    {
        for (Entry &e : m_entries) {
            if (e.name == name)
                return e;
        }
        Entry &added = m_entries.emplace_back();
        added.name = name;
        return added;
    }
    // Whoever swapped or rewrote the staged file since it was checked gets
    // nothing installed.
    bool stagedAsWritten(const Entry &e) const
    {
        struct stat now {};
        const std::optional<QByteArray> digest = fileDigest(staged(e.name), &now);
        return digest && *digest == e.digest && now.st_dev == e.written.st_dev && now.st_ino == e.written.st_ino;
    }
    QString installed(const QString &name) const { return m_appDir + name; }
    QString staged(const QString &name) const { return m_appDir + name + StagedSuffix; }
    QString backup(const QString &name) const { return m_appDir + BackUpFolder + name; }

    QString m_appDir;
    std::list<Entry> m_entries;  // stable references while entries are added
    QStringList m_noted;         // the names the note gives
};

// Backs up and installs the staged files; on a failure it puts the previous
// version back. False when the upgrade did not complete.
bool install(const UpgradeMenu &menu, Installation &installation, bool keepIni)
{
    QStringList names{NewsName, ProgramName};
    if (!keepIni)
        names.insert(1, IniName);
    say(menu, QStringLiteral("Povádím zálohu původní verze..."));
    auto replaced = [&] {
        if (!installation.startBackUp())
            return false;
        for (const QString &name : names) {
            if (!installation.backUp(name))
                return false;
        }
        if (!installation.note(names))
            return false;
        say(menu, QStringLiteral("Nahravam novou verzi..."));
        for (const QString &name : names) {
            if (!installation.replace(name))
                return false;
        }
        // The new files came with their modes; a kept configuration gets
        // the same as a new one. A program anyone may write, run by the
        // service as root, would be anyone's root.
        say(menu, QStringLiteral("Nastavuji opravnění na nové soubory..."));
        if (keepIni && QFileInfo::exists(menu.appDir + IniName)
            && ::chmod(QFile::encodeName(menu.appDir + IniName).constData(), DataMode) != 0)
            return false;
        return installation.sync() && installation.endNote();
    };
    if (replaced())
        return true;

    // A half-replaced installation would start dark (another version's
    // configuration): the previous version goes back. When it cannot, the
    // note stays for the next upgrade to try again.
    if (installation.restore()) {
        say(menu, QStringLiteral("UpGrade se nepodařilo dokončit, původní verze byla obnovena..."));
        TFormiMealtor::WriteToLog(QStringLiteral(" - UpGrade se nepodařilo dokončit, obnovena původní verze"));
    } else {
        say(menu, QStringLiteral("UpGrade se nepodařilo dokončit a původní verzi se nepodařilo obnovit, "
                                 "je v adresáři /BackUp..."));
        TFormiMealtor::WriteToLog(
            QStringLiteral(" - UpGrade se nepodařilo dokončit, původní verzi se nepodařilo obnovit"));
    }
    return false;
}

enum class Recovery {
    Nothing,  // no upgrade was cut off while it replaced files
    Finished, // every noted file was in place
    Undone,   // the replaced version is back
    Failed,
};

// Whether the upgrade that wrote the note had put `name` in place.
bool inPlace(const QString &appDir, const QString &name)
{
    const QString installed = appDir + name;
    const QString kept = appDir + BackUpFolder + name;
    return present(installed) && !(present(kept) && sameFile(kept, installed));
}

// Settles an upgrade cut off while it replaced files, before anything
// empties "BackUp/", which holds the version it replaced (a configured ini
// among it): when every noted file is in place it is finished, otherwise it
// is undone. New files left beside the installed ones by any cut-off upgrade
// are removed; they were never installed.
Recovery recoverInterrupted(const QString &appDir)
{
    Recovery outcome = Recovery::Nothing;
    if (present(notePath(appDir))) {
        const std::optional<QByteArray> note = readBounded(notePath(appDir), MaxSmallFileBytes);
        if (!note)
            return Recovery::Failed;
        QStringList names;
        for (const QByteArray &line : note->split('\n')) {
            const QString name = QString::fromUtf8(line);
            if ((name == NewsName || name == IniName || name == ProgramName) && !names.contains(name))
                names << name;
        }
        const bool finished =
            std::all_of(names.cbegin(), names.cend(), [&](const QString &name) { return inPlace(appDir, name); });
        if (!(finished || putBack(appDir, names)) || !removeNote(appDir))
            return Recovery::Failed;
        outcome = finished ? Recovery::Finished : Recovery::Undone;
    }
    for (const QString &name : {NewsName, IniName, ProgramName})
        QFile::remove(appDir + name + StagedSuffix);
    return outcome;
}

void endProgram(const UpgradeMenu &menu)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(EndPauseMs);
    if (menu.endProgram)
        menu.endProgram();
}

// Characters 8 to 11 of the second whole line (one line end's CR left out),
// read exactly as the signing tool reads them: in bytes, and only when the
// line's first eleven are printable ASCII, where a character is a byte
// whatever the counting. Any other line gives no version.
QString versionOfNotes(const QByteArray &notes)
{
    const qsizetype firstEnd = notes.indexOf('\n');
    if (firstEnd < 0)
        return {};
    const qsizetype secondEnd = notes.indexOf('\n', firstEnd + 1);
    QByteArray second = notes.mid(firstEnd + 1, secondEnd < 0 ? -1 : secondEnd - firstEnd - 1);
    if (second.endsWith('\r'))
        second.chop(1);
    const QByteArray head = second.left(11);
    if (!std::all_of(head.cbegin(), head.cend(), [](char c) { return c >= ' ' && c <= '~'; }))
        return {};
    return QString::fromLatin1(second.mid(7, 4));
}

// "1.05" as 105; no value for any other form.
std::optional<int> versionNumber(const QString &version)
{
    static const QRegularExpression form(QStringLiteral("^([0-9])\\.([0-9]{2})$"));
    const QRegularExpressionMatch m = form.match(version);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt() * 100 + m.captured(2).toInt();
}

bool olderThanRunning(const QString &version)
{
    const std::optional<int> offered = versionNumber(version);
    const std::optional<int> running = versionNumber(imealtor_unit::ProgramVersion);
    return offered && running && *offered < *running;
}

// A folder, not a link to one, that nobody but root and this program's user
// may change.
bool folderOurs(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && release_check::ownedAndWritableByUsOnly(st.st_uid, st.st_mode);
}

// The download folder is where the release lies between its download and its
// reading: a folder that someone else may write is refused, and a missing
// one is made for this program's user alone.
bool downloadFolderOurs(const QString &folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return folderOurs(path);
}

// What "BackUp/" holds is put back into the program folder after a cut-off
// upgrade: another user who may write it could plant a note there and his
// own program to be put back. A missing one holds nothing to put back, and
// nobody else can make one in a program folder of ours.
bool backUpFolderOurs(const QString &appDir)
{
    const QString folder = appDir + BackUpFolder;
    return !present(folder) || folderOurs(QFile::encodeName(QDir::cleanPath(folder)));
}

// The new files wait beside the installed ones, between their check and
// their rename: another user who may write the program folder could swap
// them for his own program there.
bool programFolderOurs(const QString &appDir)
{
    struct stat st {};
    return ::stat(QFile::encodeName(QDir::cleanPath(appDir)).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && release_check::ownedAndWritableByUsOnly(st.st_uid, st.st_mode);
}

QString someoneElseMayChange(const QString &folder)
{
    return QStringLiteral("Adresář ") + folder + QStringLiteral(" může změnit i jiný uživatel, UpGrade nebude proveden...");
}

} // namespace

void resetForTest()
{
    beforeInstallStep = nullptr;
}

std::optional<QString> releaseVersion(const QString &path)
{
    const std::optional<QByteArray> notes = readBounded(path, MaxSmallFileBytes);
    if (!notes)
        return std::nullopt;
    return versionOfNotes(*notes);
}

bool askInMessageBox(QWidget *parent, const Question &question)
{
    const bool yesNo = question.answers == Answers::YesNo;
    QMessageBox box(QMessageBox::Question, question.title, question.text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == (yesNo ? QMessageBox::Yes : QMessageBox::Ok);
}

UpgradeMenu programMenu(QPlainTextEdit *memo, QCheckBox *pingAddress, QCheckBox *pingHost, QCheckBox *getOrd,
                        QWidget *parent)
{
    UpgradeMenu menu;
    menu.MemoCMD = memo;
    menu.CheckBoxPingAddress = pingAddress;
    menu.CheckBoxPingHost = pingHost;
    menu.CheckBoxgetOrd = getOrd;
    menu.ask = [parent](const Question &question) { return askInMessageBox(parent, question); };
    // A clean end, its line in the log: the system service starts the
    // program again.
    menu.endProgram = [] {
        if (imealtor_unit::FormiMealtor)
            imealtor_unit::FormiMealtor->close();
        QCoreApplication::exit(0);
    };
    menu.appDir = imealtor_unit::AppDir;
    menu.installFolder = platform::paths::installFolder();
    menu.onlineInstallFolder = platform::paths::onlineInstallFolder();
    menu.offlineInstallFolder = platform::paths::offlineInstallFolder();
    return menu;
}

void ButtonCheckVersionClick(const UpgradeMenu &menu)
{
    untick(menu.CheckBoxPingAddress);
    untick(menu.CheckBoxPingHost);
    if (menu.MemoCMD)
        menu.MemoCMD->clear();
    say(menu, QStringLiteral("Zjišťuji nové verze terminálu na webu MOXANE..."));
    sayBeforeWaiting(menu, QStringLiteral(" "));

    const QString site = secrets::terminalSecrets().UpgradeSite;
    if (site.isEmpty()) {
        say(menu, NoSiteLine);
        return;
    }
    const struct {
        QString folder;
        QString target;
        QString caption;
    } folders[] = {
        {StableFolder, menu.appDir + QStringLiteral("UpGrade/Stable/"), QStringLiteral("Na WEBu STABLE: ")},
        {BetaFolder, menu.appDir + QStringLiteral("UpGrade/Beta/"), QStringLiteral("Na WEBu BETA: ")},
    };
    const QString failure =
        QStringLiteral("Z webu se nepodařilo stáhnout informace o nových verzích terminálů...");
    // An earlier copy left in place would be shown as the site's version.
    for (const auto &f : folders) {
        if (!removeIfPresent(f.target + NewsName)) {
            say(menu, failure);
            return;
        }
    }
    Fetched fetched[std::size(folders)];
    for (size_t i = 0; i < std::size(folders); ++i) {
        fetched[i] = download(site, folders[i].folder, NewsName, folders[i].target, SmallDownloadTimeoutMs,
                              MaxSmallFileBytes);
        if (fetched[i] == Fetched::NoTool) {
            sayNoTool(menu);
            return;
        }
    }
    for (size_t i = 0; i < std::size(folders); ++i) {
        const auto &f = folders[i];
        if (fetched[i] != Fetched::Yes)
            continue;
        const std::optional<QString> version = releaseVersion(f.target + NewsName);
        if (!version) {
            say(menu, failure);
            return;
        }
        say(menu, f.caption + *version);
    }
}

void UpGrade(const UpgradeMenu &menu, const QString &folder)
{
    untick(menu.CheckBoxPingAddress);
    untick(menu.CheckBoxPingHost);
    untick(menu.CheckBoxgetOrd);
    sayBeforeWaiting(menu, QStringLiteral("Zjišťuji aktuální verzi programu na serveru..."));

    const QString site = secrets::terminalSecrets().UpgradeSite;
    if (site.isEmpty()) {
        say(menu, NoSiteLine);
        return;
    }
    if (!programFolderOurs(menu.appDir)) {
        say(menu, someoneElseMayChange(QStringLiteral("programu")));
        return;
    }
    // Before anything in it is read or emptied.
    if (!backUpFolderOurs(menu.appDir)) {
        say(menu, someoneElseMayChange(QStringLiteral("BackUp")));
        return;
    }
    const QString target = menu.appDir + QStringLiteral("UpGrade/");
    if (!downloadFolderOurs(target)) {
        say(menu, someoneElseMayChange(QStringLiteral("UpGrade")));
        return;
    }
    switch (recoverInterrupted(menu.appDir)) {
    case Recovery::Nothing:
        break;
    case Recovery::Finished:
        sayAndLog(menu, QStringLiteral("Přerušený předchozí UpGrade byl dokončen..."));
        break;
    case Recovery::Undone:
        sayAndLog(menu, QStringLiteral("Přerušený předchozí UpGrade byl vrácen, původní verze byla obnovena..."));
        break;
    case Recovery::Failed:
        sayAndLog(menu, QStringLiteral("Přerušený předchozí UpGrade se nepodařilo vrátit, UpGrade nebude proveden..."));
        return;
    }
    for (const QString &name :
         {NewsName, ProgramName, IniName, release_check::ListFileName, release_check::SignatureFileName}) {
        if (!removeIfPresent(target + name))
            return;
    }

    const Fetched news = download(site, folder, NewsName, target, SmallDownloadTimeoutMs, MaxSmallFileBytes);
    if (news == Fetched::TooLarge) {
        say(menu, tooLargeLine(NewsName));
        return;
    }
    if (news == Fetched::NoTool) {
        sayNoTool(menu);
        return;
    }
    if (news == Fetched::No) {
        say(menu, QStringLiteral("Nepodařilo se zkontaktovat server pro získání nové verze programu..."));
        return;
    }
    // The notes are held from here on: the version asked about is read from
    // the bytes that are checked and installed.
    const std::optional<QByteArray> notes = readBounded(target + NewsName, MaxSmallFileBytes);
    if (!notes)
        return;
    const QString V = versionOfNotes(*notes);
    const QString older = olderThanRunning(V)
        ? QStringLiteral("\nPozor: nabízená verze je starší než nainstalovaná verze ") + imealtor_unit::ProgramVersion
            + QStringLiteral(".")
        : QString();
    if (!ask(menu,
             QStringLiteral("Na webu byla nalezena verze programu: ") + V + older
                 + QStringLiteral("\nChcete opravdu provést UpGrade programu na tuto verzi?"),
             UpgradeTitle, Answers::OkCancel))
        return;

    sayBeforeWaiting(menu, QStringLiteral("Stahuji verzi: ") + V + QStringLiteral(" včetně konfiguračních souborů..."));
    const struct {
        QString name;
        int timeoutMs;
        qint64 maxBytes;
    } rest[] = {
        {ProgramName, ProgramDownloadTimeoutMs, MaxProgramBytes},
        {IniName, SmallDownloadTimeoutMs, MaxSmallFileBytes},
        // Nothing is installed that the maker has not signed for this folder.
        {release_check::ListFileName, SmallDownloadTimeoutMs, MaxSmallFileBytes},
        {release_check::SignatureFileName, SmallDownloadTimeoutMs, MaxSignatureBytes},
    };
    bool missing = false;
    for (const auto &f : rest) {
        const Fetched got = download(site, folder, f.name, target, f.timeoutMs, f.maxBytes);
        if (got == Fetched::NoTool) {
            sayNoTool(menu);
            return;
        }
        if (got == Fetched::TooLarge) {
            say(menu, tooLargeLine(f.name));
            return;
        }
        // The list and its signature are judged by the release check.
        missing |= got == Fetched::No && (f.name == ProgramName || f.name == IniName);
    }
    if (missing) {
        say(menu, QStringLiteral("Nepodařilo se stáhnou všechny potřebné soubory pro UpGrade programu..."));
        return;
    }

    // Each file is read once, into the new file beside the installed one:
    // what is checked below is what a rename will install, whatever happens
    // in the download folder meanwhile.
    Installation installation(menu.appDir);
    QBuffer heldNotes;
    heldNotes.setData(*notes);
    heldNotes.open(QIODevice::ReadOnly);
    QFile program;
    QFile ini;
    if (!installation.stage(NewsName, heldNotes, MaxSmallFileBytes, DataMode)
        || !platform::openRegularFile(target + ProgramName, program, platform::Links::Refuse)
        || !installation.stage(ProgramName, program, MaxProgramBytes, ProgramMode)
        || !platform::openRegularFile(target + IniName, ini, platform::Links::Refuse)
        || !installation.stage(IniName, ini, MaxSmallFileBytes, DataMode)) {
        say(menu, QStringLiteral("Novou verzi se nepodařilo uložit do adresáře programu, UpGrade nebyl proveden..."));
        return;
    }
    release_check::Held held;
    held.list = readBounded(target + release_check::ListFileName, MaxSmallFileBytes).value_or(QByteArray());
    held.signature = readBounded(target + release_check::SignatureFileName, MaxSignatureBytes).value_or(QByteArray());
    held.digests = installation.digests();
    const QString label = folderLabel(folder);
    const release_check::Result check = release_check::verifyRelease(
        secrets::terminalSecrets().UpgradeKey, held, {V, label, {NewsName, ProgramName, IniName}});
    if (check.outcome != release_check::Outcome::Verified) {
        const QString line = refusalLine(check, V, label);
        if (check.outcome == release_check::Outcome::KeyNotProtected)
            sayAndLog(menu, line);
        else
            say(menu, line);
        return;
    }

    if (!ask(menu,
             QStringLiteral("Všechny potřebné soubory byly staženy, \nopravdu provést UpGrade programu?\n\n"
                            "Původní verze včetně konfigurace bude zazálohována do adresáře /BackUp."),
             UpgradeTitle, Answers::OkCancel))
        return;
    // Asked before anything moves: while a question waits, the scheduled
    // service restart may end the process.
    const bool keepIni = ask(menu, QStringLiteral("Zachovat původní ini soubor? "), UpgradeTitle, Answers::YesNo);
    if (keepIni)
        installation.leaveOut(IniName);

    TFormiMealtor::WriteToLog(QStringLiteral(" - On-Line UpGrade terminálu ze servisního menu z adresáře ") + label);
    TFormiMealtor::WriteToLog(QStringLiteral(" - Aktualizováno na verzi: ") + V);

    if (!install(menu, installation, keepIni))
        return;

    say(menu, QStringLiteral("Resetuji program..."));
    endProgram(menu);
}

void ButtonUpGradeClick(const UpgradeMenu &menu)
{
    UpGrade(menu, StableFolder);
}

void ButtonUpGradeBetaClick(const UpgradeMenu &menu)
{
    UpGrade(menu, BetaFolder);
}

void ButtonUpGradeBeta1Click(const UpgradeMenu &menu)
{
    if (!ask(menu,
             QStringLiteral("Opravdu chcete přehodit OnLine terminál, na OffLine?\n\n"
                            "Původní OnLine verze bude přejmenována do adresáře iMealtor_OnLine."),
             QStringLiteral("Přehození terminálu z OnLine na OffLine"), Answers::OkCancel))
        return;

    // The running program's folder gets the online name: its last lines (its
    // end) belong in its own log, not in the one of the installation that
    // takes the folder's place.
    const bool runningFromInstallFolder = !imealtor_unit::AppDir.isEmpty()
        && QDir(imealtor_unit::AppDir).canonicalPath() == QDir(menu.installFolder).canonicalPath();
    QDir dir;
    if (!dir.rename(menu.installFolder, menu.onlineInstallFolder)) {
        say(menu, QStringLiteral("Adresář ") + menu.installFolder + QStringLiteral(" nelze přejmenovat na ")
                + menu.onlineInstallFolder + QStringLiteral(", terminál nebyl přehozen..."));
        return;
    }
    // No event between the two renames: a timer's service restart would find
    // no install folder to start.
    if (!dir.rename(menu.offlineInstallFolder, menu.installFolder)) {
        // Without a program in the install folder the service would start nothing.
        const bool back = dir.rename(menu.onlineInstallFolder, menu.installFolder);
        say(menu, QStringLiteral("Adresář ") + menu.offlineInstallFolder + QStringLiteral(" nelze přejmenovat na ")
                + menu.installFolder
                + (back ? QStringLiteral(", terminál nebyl přehozen...")
                        : QStringLiteral(" a OnLine verzi se nepodařilo vrátit z ") + menu.onlineInstallFolder
                          + QStringLiteral("...")));
        return;
    }
    if (runningFromInstallFolder)
        imealtor_unit::AppDir = QDir(menu.onlineInstallFolder).absolutePath() + QLatin1Char('/');
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (menu.endProgram)
        menu.endProgram();
}

} // namespace upgrade_unit
