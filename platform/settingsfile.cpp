#include "settingsfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

// A line without its line end.
QByteArray content(const QByteArray &raw)
{
    qsizetype n = raw.size();
    while (n > 0 && (raw[n - 1] == '\n' || raw[n - 1] == '\r'))
        --n;
    return raw.left(n);
}

QByteArray lineEnd(const QByteArray &raw)
{
    return raw.mid(content(raw).size());
}

// "[Name]" gives Name; anything else gives nothing.
std::optional<QString> sectionName(const QByteArray &raw)
{
    const QByteArray text = content(raw).trimmed();
    if (text.size() < 2 || !text.startsWith('[') || !text.endsWith(']'))
        return std::nullopt;
    return QString::fromUtf8(text.mid(1, text.size() - 2)).trimmed();
}

// The key of a "Key=Value" line; nothing for comments and other lines.
std::optional<QString> keyName(const QByteArray &raw)
{
    const QByteArray text = content(raw).trimmed();
    const qsizetype eq = text.indexOf('=');
    if (text.startsWith(';') || eq <= 0)
        return std::nullopt;
    const QString key = QString::fromUtf8(text.left(eq)).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Where a key lives: the first section of that name and, in it, the first
// line with that key.
struct Location {
    int header = -1;      // the section's header line
    int key = -1;         // the key's line
    int lastContent = -1; // last non-blank line of the section
};

Location locate(const QList<QByteArray> &lines, const QString &section, const QString &key)
{
    Location loc;
    for (int i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionName(lines[i])) {
            if (loc.header >= 0)
                break; // a later section of the same name is never read
            if (sameName(*name, section))
                loc.header = loc.lastContent = i;
            continue;
        }
        if (loc.header < 0)
            continue;
        if (!content(lines[i]).trimmed().isEmpty())
            loc.lastContent = i;
        if (loc.key < 0) {
            const auto name = keyName(lines[i]);
            if (name && sameName(*name, key))
                loc.key = i;
        }
    }
    return loc;
}

// A section or key name as the index keeps it and the lookups fold theirs:
// trimmed and case-folded. Names in ASCII, the program's own, are folded
// byte by byte; others the Unicode way, as the comparisons above do.
bool isAscii(QByteArrayView name)
{
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

QByteArray foldedName(QByteArrayView name)
{
    if (!isAscii(name))
        return QString::fromUtf8(name).trimmed().toCaseFolded().toUtf8();
    return name.trimmed().toByteArray().toLower();
}

QByteArray foldedName(const QString &name)
{
    return name.toCaseFolded().toUtf8();
}

// FNV-1a over the bytes, ASCII capitals taken as small letters (a folded
// name has none, so its hash is the same either way).
quint64 hashOf(QByteArrayView bytes)
{
    quint64 h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        h *= 1099511628211ULL;
    }
    return h;
}

// The hash of a name's folded form; an ASCII name's without building it.
quint64 foldedHash(QByteArrayView name)
{
    return isAscii(name) ? hashOf(name.trimmed()) : hashOf(foldedName(name));
}

QList<QByteArray> splitLines(const QByteArray &data)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        const qsizetype end = nl < 0 ? data.size() : nl + 1;
        lines.append(data.mid(start, end - start));
        start = end;
    }
    return lines;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

SettingsFile::SettingsFile(const QString &path)
    : m_path(path)
{
}

QByteArray SettingsFile::readFile() const
{
    QFile file(m_path);
    if (!QFileInfo::exists(m_path))
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(QStringLiteral("cannot read %1: %2")
                                .arg(m_path, file.errorString()).toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SettingsError(QStringLiteral("cannot read %1: %2")
                                .arg(m_path, file.errorString()).toStdString());
    return data;
}

// The rules of sectionName(), keyName() and locate(), for every key in one
// pass over the bytes.
void SettingsFile::index(Loaded &loaded)
{
    const QByteArray &bytes = loaded.data;
    std::vector<Key> *keys = nullptr;  // the section being read, if any
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        const qsizetype end = nl < 0 ? bytes.size() : nl + 1;
        qsizetype n = end - start;
        while (n > 0 && (bytes[start + n - 1] == '\n' || bytes[start + n - 1] == '\r'))
            --n;
        const QByteArrayView text(bytes.constData() + start, n);
        const QByteArrayView trimmed = text.trimmed();
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            // A later section of the same name is never read.
            const QByteArray section = foldedName(trimmed.sliced(1, trimmed.size() - 2));
            keys = loaded.sections.contains(section) ? nullptr : &*loaded.sections.insert(section, {});
        } else if (keys && !trimmed.startsWith(';')) {
            const qsizetype eq = trimmed.indexOf('=');
            const QByteArrayView name = eq > 0 ? trimmed.first(eq) : QByteArrayView();
            // A name of nothing but blanks is no key (Unicode blanks included).
            if (!name.isEmpty() && (isAscii(name) || !foldedName(name).isEmpty())) {
                const qsizetype value = text.indexOf('=') + 1;
                keys->push_back(Key{foldedHash(name), name.data() - bytes.constData(), name.size(),
                                    start + value, n - value});
            }
        }
        start = end;
    }
    for (std::vector<Key> &k : loaded.sections)
        std::stable_sort(k.begin(), k.end(), [](const Key &a, const Key &b) { return a.hash < b.hash; });
    loaded.indexed = true;
}

std::optional<QString> SettingsFile::lookup(const QString &section, const QString &key) const
{
    m_keysLookedUp.insert(section.toLower() + QLatin1Char('/') + key.toLower());
    if (!m_loaded)
        m_loaded.emplace(readFile());
    if (!m_loaded->indexed)
        index(*m_loaded);
    const auto keys = m_loaded->sections.constFind(foldedName(section));
    if (keys == m_loaded->sections.cend())
        return std::nullopt;
    const QByteArray folded = foldedName(key);
    const quint64 hash = hashOf(folded);
    const QByteArrayView data(m_loaded->data);
    auto it = std::lower_bound(keys->begin(), keys->end(), hash,
                               [](const Key &k, quint64 h) { return k.hash < h; });
    for (; it != keys->end() && it->hash == hash; ++it) {
        if (foldedName(data.sliced(it->name, it->nameSize)) == folded)
            return QString::fromUtf8(data.sliced(it->value, it->valueSize)).trimmed();
    }
    return std::nullopt;
}

void SettingsFile::reload()
{
    m_loaded.reset();
}

QString SettingsFile::readString(const QString &section, const QString &key, const QString &def) const
{
    return lookup(section, key).value_or(def);
}

qint64 SettingsFile::readInteger(const QString &section, const QString &key, qint64 def) const
{
    const auto value = lookup(section, key);
    if (!value || value->isEmpty())
        return def;
    // Decimal with an optional sign, nothing else (no hex, no blanks inside).
    const QString &text = *value;
    int i = (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) ? 1 : 0;
    if (i == text.size())
        return def;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return def;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    return ok ? number : def;
}

bool SettingsFile::readBool(const QString &section, const QString &key, bool def) const
{
    const auto value = lookup(section, key);
    if (!value || value->isEmpty())
        return def;
    return value->front() == QLatin1Char('1');
}

bool SettingsFile::write(const QString &section, const QString &key, const QString &value)
{
    // A line break, a "=" in a key or a "]" in a section name would write a
    // different layout than asked for (and could plant other keys).
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || hasLineBreak(section)
        || hasLineBreak(key) || hasLineBreak(value) || key.contains(QLatin1Char('='))
        || section.contains(QLatin1Char(']')))
        return false;

    QList<QByteArray> lines;
    try {
        lines = splitLines(readFile());
    } catch (const SettingsError &) {
        return false; // never replace a file we could not read
    }

    QByteArray eol = "\n";
    if (!lines.isEmpty() && lines.first().endsWith("\r\n"))
        eol = "\r\n";
    const auto ensureLineEnd = [&](int i) {
        if (!lines[i].endsWith('\n'))
            lines[i] += eol;
    };

    const QByteArray newValue = value.toUtf8();
    const Location loc = locate(lines, section.trimmed(), key.trimmed());
    if (loc.key >= 0) {
        // Only the value changes: the key as the file spells it, up to and
        // including "=", and the line's own line end stay.
        const QByteArray raw = lines[loc.key];
        const QByteArray text = content(raw);
        lines[loc.key] = text.left(text.indexOf('=') + 1) + newValue + lineEnd(raw);
    } else if (loc.header >= 0) {
        ensureLineEnd(loc.lastContent);
        lines.insert(loc.lastContent + 1, key.trimmed().toUtf8() + '=' + newValue + eol);
    } else {
        if (!lines.isEmpty()) {
            ensureLineEnd(lines.size() - 1);
            if (!content(lines.last()).trimmed().isEmpty())
                lines.append(eol);
        }
        lines.append('[' + section.trimmed().toUtf8() + ']' + eol);
        lines.append(key.trimmed().toUtf8() + '=' + newValue + eol);
    }

    // QSaveFile writes a temporary file beside the original (keeping its
    // permissions) and renames it over the original; the data is on the disk
    // before the rename.
    const QByteArray bytes = lines.join();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    m_loaded.emplace(bytes);
    return true;
}

bool SettingsFile::writeString(const QString &section, const QString &key, const QString &value)
{
    return write(section, key, value);
}

bool SettingsFile::writeInteger(const QString &section, const QString &key, qint64 value)
{
    return write(section, key, QString::number(value));
}

bool SettingsFile::writeBool(const QString &section, const QString &key, bool value)
{
    return write(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace platform
