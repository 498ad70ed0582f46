#pragma once
// One GPIO line on the Linux sysfs interface (paths::gpioRoot()).
// A pin that could not be exported or configured stays usable but absent:
// writes are dropped and reads give 0, so no timer ever fails on it.
#include <QByteArray>
#include <QString>

namespace platform {

class GpioPin {
public:
    enum class Direction { Input, Output };

    // Exports the line unless its folder already exists.
    explicit GpioPin(int number);

    int number() const { return m_number; }
    // False once any step of setting up the line failed.
    bool ok() const { return m_ok; }
    QString errorString() const { return m_error; }

    bool setDirection(Direction dir);
    int value() const;          // 0 or 1; 0 when absent or unreadable
    void setValue(int value);   // writes "0" or "1"; dropped when absent

private:
    QString valuePath() const;
    QString pinPath(const QString &file) const;
    bool writeFile(const QString &path, const QByteArray &text, const QString &what);
    void fail(const QString &error) const;
    int m_number;
    // A failed read also marks the pin absent, hence mutable.
    mutable bool m_ok = true;
    mutable QString m_error;
};

} // namespace platform
