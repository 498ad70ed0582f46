#include "gpiopin.h"

#include "paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace platform {

namespace {

// On the board udev fixes the owner and mode of a freshly exported line's
// files a moment after the export; until then the direction is refused.
constexpr int FreshExportPatienceMs = 200;
constexpr int FreshExportRetryPauseMs = 20;

} // namespace

GpioPin::GpioPin(int number)
    : m_number(number)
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
    QFile file(pinPath(QStringLiteral("value")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.read(16).trimmed().startsWith('1') ? 1 : 0;
}

void GpioPin::setValue(int value)
{
    if (!m_ok)
        return;
    QString error;
    writeFile(pinPath(QStringLiteral("value")), value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), &error);
}

} // namespace platform
