#include "gpiopin.h"

#include "paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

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
    if (!writeFile(exportPath, QByteArray::number(number), &error)) {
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

bool GpioPin::writeFile(const QString &path, const QByteArray &text, QString *error)
{
    // Unbuffered, so that a refusal of the kernel shows at write() itself.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(text) != text.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool GpioPin::setDirection(Direction dir)
{
    if (!m_ok)
        return false;
    const QString path = pinPath(QStringLiteral("direction"));
    const QByteArray text = dir == Direction::Output ? QByteArrayLiteral("out") : QByteArrayLiteral("in");
    const QDeadlineTimer patience(m_freshExport ? FreshExportPatienceMs : 0);
    QString error;
    while (!writeFile(path, text, &error)) {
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
    // bare system calls, without a file object around them.
    const int fd = ::open(m_valuePath.constData(), O_RDONLY | O_CLOEXEC);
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
    const int fd = ::open(m_valuePath.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const char text = value ? '1' : '0';
    (void)!::write(fd, &text, 1);
    ::close(fd);
}

} // namespace platform
