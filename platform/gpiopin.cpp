#include "gpiopin.h"

#include "paths.h"
#include "regularfile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// On the board udev fixes the owner and mode of a freshly exported line's
// files a moment after the export; until then the direction is refused.
constexpr int FreshExportPatienceMs = 200;
constexpr int FreshExportRetryPauseMs = 20;

} // namespace

GpioPin::GpioPin(int number)
    : m_number(number)
    , m_valuePath(QFile::encodeName(pinPath(QStringLiteral("value"))))
{
    if (QFileInfo(pinPath(QString())).isDir())
        return;
    const QString exportPath = paths::gpioRoot() + QStringLiteral("/export");
    QString error;
    if (!writeFile(QFile::encodeName(exportPath), QByteArray::number(number), O_CREAT, &error)) {
        fail(QStringLiteral("export"), exportPath, error);
        return;
    }
    m_freshExport = true;
}

QString GpioPin::pinPath(const QString &file) const
{
    QString path = paths::gpioRoot() + QStringLiteral("/gpio") + QString::number(m_number);
    if (!file.isEmpty())
        path += QLatin1Char('/') + file;
    return path;
}

void GpioPin::fail(const QString &what, const QString &path, const QString &error)
{
    if (!m_ok)
        return; // keep the first cause
    m_ok = false;
    m_error = QStringLiteral("GPIO %1: could not %2 (%3): %4").arg(m_number).arg(what, path, error);
}

bool GpioPin::writeFile(const QByteArray &path, const QByteArray &text, int createFlag, QString *error)
{
    // Bare and unbuffered, so that a refusal of the kernel shows at write()
    // itself. The line's files in sysfs are regular files (a board's links
    // to them are followed); a FIFO, tty or device put in their place is
    // never opened, so it neither holds the screen's thread nor receives
    // the line's values.
    const int fd = openRegularFileDescriptor(path, O_WRONLY | createFlag, Links::Follow, 0666);
    bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (!ok && error)
        *error = qt_error_string(errno);
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    return ok;
}

bool GpioPin::setDirection(Direction dir)
{
    if (!m_ok)
        return false;
    const QString path = pinPath(QStringLiteral("direction"));
    const QByteArray text = dir == Direction::Output ? QByteArrayLiteral("out") : QByteArrayLiteral("in");
    const QDeadlineTimer patience(m_freshExport ? FreshExportPatienceMs : 0);
    QString error;
    while (!writeFile(QFile::encodeName(path), text, O_CREAT, &error)) {
        if (patience.hasExpired()) {
            fail(QStringLiteral("set the direction"), path, error);
            return false;
        }
        QThread::msleep(FreshExportRetryPauseMs);
    }
    m_freshExport = false;
    return true;
}

int GpioPin::value() const
{
    if (!m_ok)
        return 0;
    // Read on every tick of the stop-switch poll and twice per issue: the
    // bare system calls, without a file object around them. Only a regular
    // file is read: a tty in its place would lose what was typed into it.
    const int fd = openRegularFileDescriptor(m_valuePath, O_RDONLY, Links::Follow);
    if (fd < 0)
        return 0;
    char text[16];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    return QByteArray(text, n > 0 ? qsizetype(n) : 0).trimmed().startsWith('1') ? 1 : 0;
}

void GpioPin::setValue(int value)
{
    if (!m_ok)
        return;
    // Written in place, never truncated first: the kernel's value file takes
    // the one character as it is, and a stand-in file on a disk keeps its
    // blocks (truncating one waits for the file system's journal, at times
    // for milliseconds, in the middle of an issue).
    writeFile(m_valuePath, value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), 0, nullptr);
}

} // namespace platform
