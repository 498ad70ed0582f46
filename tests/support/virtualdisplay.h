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
#include <sys/stat.h>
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

// Which file a path names (device, inode and change time), not what it is
// called: a file made later under the same name is another one, even where
// it gets the inode the first one freed; empty when the path names nothing.
inline QByteArray fileIdentity(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
        + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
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
// object ends it and collects it, whatever state it is in, and leaves no
// socket of it behind. Without -terminate the server just resets when its
// last client leaves and goes on serving until it is ended.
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
        // Should this test process die first, the server still goes, and on
        // SIGTERM it removes its socket.
        endWithThisProcess(m_server, SIGTERM);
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
        // Made before the server wrote its number.
        m_socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        m_socketIdentity = fileIdentity(m_socket);
    }
    ~VirtualDisplay()
    {
        // SIGTERM ends the server, also in the middle of a reset, and it
        // removes its socket; one that is not gone in time is killed. Either
        // way it is collected here, so no server outlives its test.
        endProcess(m_server, BusyMachineWaitMs);
        // A server that was killed (here or by anyone else) or crashed left
        // its socket (told to pick its number, it keeps no lock file). A
        // later server may have taken the number since and made a socket of
        // its own under the same name: only this server's file goes.
        if (m_server.state() == QProcess::NotRunning && !m_socketIdentity.isEmpty()
            && fileIdentity(m_socket) == m_socketIdentity)
            QFile::remove(m_socket);
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    bool isValid() const { return !m_display.isEmpty(); }
    // Where the server takes local clients; empty when it never came up.
    QString socketPath() const { return m_socket; }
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
    QString m_socket;
    QByteArray m_socketIdentity;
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
