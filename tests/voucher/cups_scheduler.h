#pragma once
// A CUPS scheduler of the test's own: a private configuration folder, a
// loopback port, print queues whose device is a loopback socket that the
// test listens on, and the client environment (CUPS_SERVER) pointing at it.
// The machine's own printing system, if any, is never touched.
//
// A raw queue whose device is a file writes nothing in CUPS 2.4 (no filter
// or backend runs for it), so the queue's device is "socket://", the way a
// network receipt printer is connected, and the listener below plays the
// printer.
#include "support/childprocess.h"
#include "support/eventwait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include <vector>

namespace vouchertest {

// Finds a CUPS program where Debian installs it, also outside PATH.
inline QString cupsProgram(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// The CUPS programs a test needs that are not installed, empty when all are.
inline QStringList missingCupsPrograms()
{
    QStringList missing;
    for (const char *name : {"cupsd", "lpadmin", "lp"})
        if (cupsProgram(QLatin1String(name)).isEmpty())
            missing << QLatin1String(name);
    return missing;
}

// Plays a receipt printer on a loopback port: keeps every job's bytes.
class RawPrinterListener {
public:
    RawPrinterListener()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const size_t job = m_jobs.size();
                m_jobs.emplace_back();
                m_done.push_back(false);
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, job] {
                    m_jobs[job] += socket->readAll();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket, job] {
                    m_jobs[job] += socket->readAll();
                    m_done[job] = true;
                    socket->deleteLater();
                });
            }
        });
    }
    QString deviceUri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(m_server.serverPort()); }

    // Waits until `count` jobs have come in completely.
    bool waitForJobs(size_t count, int timeoutMs = 30000)
    {
        return testsupport::waitUntil(
            [&] { return m_done.size() >= count && std::all_of(m_done.begin(), m_done.end(), [](bool d) { return d; }); },
            timeoutMs);
    }
    const std::vector<QByteArray> &jobs() const { return m_jobs; }

private:
    QTcpServer m_server;
    std::vector<QByteArray> m_jobs;
    std::vector<bool> m_done;
};

class CupsScheduler {
public:
    ~CupsScheduler() { stop(); }

    // Starts the scheduler and points this process (and what it starts) at
    // it; false with the reason in error() when it does not come up.
    bool start()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        // The backends run as the printing system's own user and read the
        // spooled files below this folder.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                | QFile::ExeOther);
        const QDir root(m_dir.path());
        for (const char *sub : {"spool/temp", "log", "cache", "state"})
            root.mkpath(QLatin1String(sub));
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        const QString r = m_dir.path();
        QByteArray files = "ServerRoot " + r.toLocal8Bit() + "\nStateDir " + r.toLocal8Bit()
            + "/state\nCacheDir " + r.toLocal8Bit() + "/cache\nRequestRoot " + r.toLocal8Bit()
            + "/spool\nTempDir " + r.toLocal8Bit() + "/spool/temp\nAccessLog " + r.toLocal8Bit()
            + "/log/access_log\nErrorLog " + r.toLocal8Bit() + "/log/error_log\nPageLog " + r.toLocal8Bit()
            + "/log/page_log\nPrintcap " + r.toLocal8Bit() + "/printcap\n";
        if (::geteuid() != 0) {
            // Not root: everything runs as the user who runs the test.
            if (const passwd *user = ::getpwuid(::geteuid()))
                files += QByteArray("User ") + user->pw_name + "\n";
        }
        const QByteArray conf = "Listen 127.0.0.1:" + QByteArray::number(m_port)
            + "\nBrowsing Off\nWebInterface No\nLogLevel info\nDefaultAuthType None\n"
              "<Policy default>\n<Limit All>\nOrder Allow,Deny\nAllow from 127.0.0.1\n</Limit>\n</Policy>\n";
        if (!write(root.filePath(QStringLiteral("cups-files.conf")), files)
            || !write(root.filePath(QStringLiteral("cupsd.conf")), conf))
            return fail(QStringLiteral("configuration not written"));

        qputenv("CUPS_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(m_port));
        // The client reads its defaults from here, not from the machine's.
        qputenv("CUPS_SERVERROOT", r.toLocal8Bit());
        qunsetenv("LPDEST");
        qunsetenv("PRINTER");

        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        testsupport::endWithThisProcess(m_cupsd);
        m_cupsd.start(cupsProgram(QStringLiteral("cupsd")),
                      {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("cupsd.conf")),
                       QStringLiteral("-s"), root.filePath(QStringLiteral("cups-files.conf"))});
        if (!m_cupsd.waitForStarted(testsupport::BusyMachineWaitMs))
            return fail(QStringLiteral("cupsd did not start: ") + m_cupsd.errorString());
        const bool up = testsupport::waitUntil(
            [&] {
                if (m_cupsd.state() != QProcess::Running)
                    return true;
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_port);
                return probe.waitForConnected(200);
            });
        if (!up || m_cupsd.state() != QProcess::Running)
            return fail(QStringLiteral("cupsd is not listening: ") + QString::fromLocal8Bit(m_cupsd.readAll())
                        + errorLog());
        return true;
    }

    void stop()
    {
        testsupport::endProcess(m_cupsd, 10000);
    }

    // A raw queue (bytes go to the device unchanged).
    bool addRawQueue(const QString &name, const QString &deviceUri, bool makeDefault)
    {
        QStringList args{QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri,
                         QStringLiteral("-m"), QStringLiteral("raw")};
        if (!lpadmin(args))
            return false;
        return !makeDefault || lpadmin({QStringLiteral("-d"), name});
    }
    bool removeQueue(const QString &name) { return lpadmin({QStringLiteral("-x"), name}); }

    QString error() const { return m_error; }
    QString errorLog() const
    {
        QFile f(m_dir.filePath(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
    }

private:
    bool lpadmin(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(cupsProgram(QStringLiteral("lpadmin")), args);
        if (!p.waitForFinished(testsupport::BusyMachineWaitMs) || p.exitCode() != 0)
            return fail(QStringLiteral("lpadmin %1: %2").arg(args.join(QLatin1Char(' ')),
                                                             QString::fromLocal8Bit(p.readAll())));
        return true;
    }
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace vouchertest
