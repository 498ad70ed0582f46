#include "gpiopin.h"

#include "paths.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

GpioPin::GpioPin(int number)
    : m_number(number)
{
    const QString root = paths::gpioRoot();
    if (QFileInfo(pinPath(QString())).isDir())
        return;
    writeFile(root + QStringLiteral("/export"), QByteArray::number(number),
              QStringLiteral("export"));
}

QString GpioPin::pinPath(const QString &file) const
{
    QString path = paths::gpioRoot() + QStringLiteral("/gpio") + QString::number(m_number);
    if (!file.isEmpty())
        path += QLatin1Char('/') + file;
    return path;
}

QString GpioPin::valuePath() const
{
    return pinPath(QStringLiteral("value"));
}

void GpioPin::fail(const QString &error) const
{
    if (!m_ok)
        return; // keep the first cause
    m_ok = false;
    m_error = error;
}

bool GpioPin::writeFile(const QString &path, const QByteArray &text, const QString &what)
{
    // Unbuffered, so that a refusal of the kernel shows at write() itself.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || file.write(text) != text.size()) {
        fail(QStringLiteral("GPIO %1: could not %2 (%3): %4")
                 .arg(m_number).arg(what, path, file.errorString()));
        return false;
    }
    return true;
}

bool GpioPin::setDirection(Direction dir)
{
    if (!m_ok)
        return false;
    return writeFile(pinPath(QStringLiteral("direction")),
                     dir == Direction::Output ? QByteArrayLiteral("out") : QByteArrayLiteral("in"),
                     QStringLiteral("set the direction"));
}

int GpioPin::value() const
{
    if (!m_ok)
        return 0;
    QFile file(valuePath());
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("GPIO %1: could not read (%2): %3")
                 .arg(m_number).arg(valuePath(), file.errorString()));
        return 0;
    }
    const QByteArray text = file.read(16).trimmed();
    return text.startsWith('1') ? 1 : 0;
}

void GpioPin::setValue(int value)
{
    if (!m_ok)
        return;
    writeFile(valuePath(), value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"),
              QStringLiteral("write the value"));
}

} // namespace platform
