#pragma once
// A pseudo-terminal pair standing in for the card reader's serial line: the
// program opens slavePath() (for instance through IMEALTOR_SERIAL_DEVICE),
// the test plays the reader on the master side. The slave side is put into
// raw mode, so bytes pass unchanged in both directions. This object keeps a
// slave descriptor open as well, so the line never hangs up while the
// program closes and reopens it.
//
// The program reaches the slave through a link in a folder of this pair's
// own, as the demo does, never through its /dev/pts/N name: the kernel hands
// that number to the next pty as soon as this one closes, so a program of an
// earlier test that retries its lost reader would take over a later test's
// line, and the serial port's lock file (named after the path opened) of a
// program not yet reaped would keep the later test from opening it. The
// link goes with this object.
#include "support/eventwait.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

class PtyPair {
public:
    PtyPair()
    {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
            m_master = m_slave = -1;
            return;
        }
        m_slavePath = m_dir.filePath(QStringLiteral("reader"));
        if (!m_dir.isValid() || !QFile::link(QString::fromLocal8Bit(name), m_slavePath)) {
            ::close(m_master);
            ::close(m_slave);
            m_master = m_slave = -1;
            return;
        }
        termios tio{};
        if (::tcgetattr(m_slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_slave, TCSANOW, &tio);
        }
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        if (m_master >= 0)
            ::close(m_master);
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    // The path the program opens: the link to the slave side.
    QString slavePath() const { return m_slavePath; }

    // Sends bytes to the program, as the reader would.
    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (n > 0)
                done += n;
        }
        return true;
    }

    // Whatever the program has written so far, without waiting.
    QByteArray readAvailable()
    {
        QByteArray out;
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

    // Collects what the program writes until `count` bytes have come or
    // `timeoutMs` passed, processing Qt events meanwhile (the program's
    // writes may need the event loop). Returns all that came: fewer bytes
    // than asked for only on time-out.
    QByteArray read(qsizetype count, int timeoutMs = BusyMachineWaitMs)
    {
        QByteArray out;
        waitUntil([&] {
            out += readAvailable();
            return out.size() >= count;
        }, timeoutMs);
        return out;
    }

private:
    QTemporaryDir m_dir;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace testsupport
