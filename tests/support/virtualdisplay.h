#pragma once
// Helpers of the end-to-end runs, which start the real program: an X server
// (Xvfb) for the life of an object, taps and keys on its windows (xdotool),
// whole-file reads and writes, and the messages of the program's logs.
#include "support/childprocess.h"
#include "support/eventwait.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The messages of a log: its lines without their time stamps
// ("dd.MM.yyyy hh:mm:ss.zzz"); none when there is no log.
inline QStringList logMessages(const QString &path)
{
    QStringList out;
    for (const QString &line : QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << line.mid(23);
    return out;
}

// An X server for the life of the object: xvfb-run keeps it while its
// command (a shell that says where the display is, then sleeps) runs.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString &xvfbRun)
    {
        const QString info = m_dir.filePath(QStringLiteral("display"));
        m_process.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 480x800x24"),
                                  QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("printf '%s\\n%s\\n%s\\n' \"$$\" \"$DISPLAY\" \"$XAUTHORITY\" > ")
                                      + info + QStringLiteral(".tmp && mv ") + info + QStringLiteral(".tmp ") + info
                                      + QStringLiteral(" && exec sleep 300")});
        testsupport::waitUntil([&] { return QFile::exists(info); });
        readInfo();
    }
    ~VirtualDisplay()
    {
        // Ending the command lets xvfb-run take its server down; a command
        // that came up only after the constructor gave up is ended as well.
        if (m_shellPid <= 0)
            readInfo();
        if (m_shellPid > 0)
            ::kill(pid_t(m_shellPid), SIGTERM);
        if (!m_process.waitForFinished(BusyMachineWaitMs))
            endProcess(m_process, 0);
    }
    bool isValid() const { return !m_display.isEmpty(); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("XAUTHORITY"), m_xauthority);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
#ifdef IMEALTOR_LSAN_SUPPRESSIONS
        // On a display the programs talk to the desktop bus, whose library
        // leaks at exit; a sanitizer build would fail them for it.
        QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
        if (!lsan.isEmpty())
            lsan += QLatin1Char(':');
        env.insert(QStringLiteral("LSAN_OPTIONS"), lsan + QStringLiteral("suppressions=" IMEALTOR_LSAN_SUPPRESSIONS));
#endif
        return env;
    }

private:
    // What the command said about itself: its process id, the display and
    // the display's key file.
    void readInfo()
    {
        const QList<QByteArray> lines = readAll(m_dir.filePath(QStringLiteral("display"))).split('\n');
        if (lines.size() >= 3) {
            m_shellPid = lines[0].toLongLong();
            m_display = QString::fromLocal8Bit(lines[1]);
            m_xauthority = QString::fromLocal8Bit(lines[2]);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    qint64 m_shellPid = 0;
    QString m_display;
    QString m_xauthority;
};

// Taps and keys on the windows of a virtual display, as a technician's
// finger and a keyboard would give them, through xdotool.
class DisplayInput {
public:
    DisplayInput(const VirtualDisplay &display, const QString &xdotool)
        : m_environment(display.environment())
        , m_xdotool(xdotool)
    {
    }

    // The shown windows whose title matches the regular expression, by X id.
    QList<QByteArray> windows(const QString &title) const
    {
        QByteArray ids;
        run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, &ids);
        QList<QByteArray> out = ids.split('\n');
        out.removeAll(QByteArray());
        return out;
    }
    // A tap (the first button pressed and released) at x, y of the window.
    bool tap(const QByteArray &window, int x, int y) const
    {
        return run({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                    QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }
    // A key by xdotool's name for it ("Return", "Escape") to the window,
    // which gets the keyboard's focus first, as a tap would give it.
    bool key(const QByteArray &window, const QString &name) const
    {
        return run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window),
                    QStringLiteral("key"), name});
    }

private:
    bool run(const QStringList &args, QByteArray *output = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(m_environment);
        p.start(m_xdotool, args);
        if (!p.waitForFinished(BusyMachineWaitMs)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        if (output)
            *output = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QProcessEnvironment m_environment;
    QString m_xdotool;
};

} // namespace testsupport
