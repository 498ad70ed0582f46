#pragma once
// One GPIO line on the Linux sysfs interface (paths::gpioRoot()).
// A pin whose set-up (export, direction) failed stays usable but absent:
// writes are dropped and reads give 0, so no timer ever fails on it. A later
// read or write that fails costs only that one operation.
#include <QByteArray>
#include <QString>

namespace platform {

class GpioPin {
public:
    enum class Direction { Input, Output };

    // Exports the line unless its folder already exists.
    explicit GpioPin(int number);

    int number() const { return m_number; }
    // False once exporting the line or setting its direction failed.
    bool ok() const { return m_ok; }
    QString errorString() const { return m_error; }

    // Right after an export the write is retried for a short while.
    bool setDirection(Direction dir);
    int value() const;          // 0 or 1; 0 when absent or unreadable
    void setValue(int value);   // writes "0" or "1"; dropped when absent or refused

private:
    QString pinPath(const QString &file) const;
    // Unbuffered write of the whole text into the regular file at path (or
    // a link to one), without blocking; createFlag is O_CREAT or 0. The
    // cause of a failure in *error (when given).
    static bool writeFile(const QByteArray &path, const QByteArray &text, int createFlag, QString *error);
    void fail(const QString &what, const QString &path, const QString &error);
    int m_number;
    QByteArray m_valuePath;
    bool m_ok = true;
    // The line was exported by this object and has no direction yet.
    bool m_freshExport = false;
    QString m_error;
};

} // namespace platform
