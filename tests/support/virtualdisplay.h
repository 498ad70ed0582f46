#pragma once
// Helpers of the end-to-end runs, which start the real program: an X server
// (Xvfb) for the life of an object, taps and keys on its windows (xdotool),
// whole-file reads and writes, and the messages of the program's logs.
#include "support/childprocess.h"
#include "support/eventwait.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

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

// An authorization file with one random key that holds for every display of
// this machine (the "wild" family, no address, no display number): the
// server reads its keys when it starts, before it has picked its number.
inline bool writeAuthorization(const QString &path)
{
    QByteArray key(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    QByteArray entry("\xff\xff", 2);
    for (const QByteArray &field : {QByteArray(), QByteArray(), QByteArray("MIT-MAGIC-COOKIE-1"), key}) {
        entry += char(field.size() >> 8);
        entry += char(field.size() & 0xff);
        entry += field;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && f.write(entry) == entry.size();
}

// An X server for the life of the object, started and owned here: Xvfb picks
// a free display number itself and says which once it takes clients, so
// displays started side by side never race for a number; it serves only the
// clients that hold the key of the object's own authorization file; and the
// object ends it and collects it, whatever state it is in. Without
// -terminate the server just resets when its last client leaves and goes on
// serving until it is ended.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString &xvfb)
    {
        const QString authorization = m_dir.filePath(QStringLiteral("Xauthority"));
        if (!m_dir.isValid() || !writeAuthorization(authorization))
            return;
        const QString log = m_dir.filePath(QStringLiteral("Xvfb.log"));
        m_server.setProgram(xvfb);
        m_server.setArguments({QStringLiteral("-displayfd"), QString::number(DisplayFd), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("480x800x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-auth"), authorization});
        m_server.setStandardErrorFile(log);
        m_server.setChildProcessModifier([] {
            // The number comes through a descriptor of its own, a copy of the
            // output pipe: the server closes it once it has written, and were
            // it the standard output, the next file the server opens (a
            // client's connection) would take its place.
            ::dup2(STDOUT_FILENO, DisplayFd);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::close(null);
            }
            // A server that finds SIGUSR1 ignored signals its parent when it
            // is ready and at every reset; with the default it signals nobody.
            ::signal(SIGUSR1, SIG_DFL);
        });
        endWithThisProcess(m_server);
        m_server.start(QIODevice::ReadOnly);
        const QDeadlineTimer deadline(BusyMachineWaitMs);
        while (!m_server.canReadLine() && !deadline.hasExpired()
               && m_server.waitForReadyRead(int(deadline.remainingTime()))) {
        }
        bool number = false;
        const int display = m_server.canReadLine() ? m_server.readLine().trimmed().toInt(&number) : -1;
        if (!number) {
            qWarning().noquote() << "Xvfb did not come up:" << m_server.errorString() << readAll(log);
            return;
        }
        m_display = QLatin1Char(':') + QString::number(display);
        m_xauthority = authorization;
        m_serverPid = m_server.processId();
    }
    ~VirtualDisplay()
    {
        // SIGTERM ends the server, also in the middle of a reset; one that
        // is not gone in time is killed. Either way it is collected here, so
        // no server outlives its test.
        endProcess(m_server, BusyMachineWaitMs);
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    bool isValid() const { return !m_display.isEmpty(); }
    // The server's process id while the object lives; 0 when it never came up.
    qint64 serverPid() const { return m_serverPid; }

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
    static constexpr int DisplayFd = 3;

    QTemporaryDir m_dir;
    QProcess m_server;
    qint64 m_serverPid = 0;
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
