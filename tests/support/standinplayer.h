#pragma once
// A stand-in for an outside media player, for tests that start one: it
// records its arguments and then waits on a child of its own, as a player
// behind "sudo" does. Its first argument is the folder it records into (when
// it is no folder, as a voice file is not, it records into its own folder and
// takes every argument as the player's); with "ignore-term" next, it and its
// child shrug off SIGTERM.
#include "support/eventwait.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

class StandInPlayer {
public:
    StandInPlayer()
    {
        if (!m_dir.isValid())
            return;
        QFile script(m_dir.filePath(QStringLiteral("player")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(R"(#!/bin/sh
if [ -d "$1" ]; then dir=$1; shift; else dir=$(dirname "$0"); fi
if [ "$1" = ignore-term ]; then trap '' TERM; fi
printf '%s\n' "$@" > "$dir/args.$$"
sleep 600 &
echo $! > "$dir/child.$$"
echo $$ >> "$dir/started"
wait
)");
        script.close();
        m_valid = script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Stand-ins the test left running (and their children, which would
    // otherwise sleep on for ten minutes) are ended with it. Only processes
    // that are surely theirs: a stand-in this process started that still
    // runs, and the child it still waits on (an ended one's number may
    // already belong to someone else).
    ~StandInPlayer()
    {
        for (const qint64 pid : started()) {
            if (!alive(pid) || parentOf(pid) != ::getpid())
                continue;
            const qint64 child = childOf(pid);
            if (alive(child) && parentOf(child) == pid)
                ::kill(pid_t(child), SIGKILL);
            ::kill(pid_t(pid), SIGKILL);
        }
    }
    StandInPlayer(const StandInPlayer &) = delete;
    StandInPlayer &operator=(const StandInPlayer &) = delete;

    bool isValid() const { return m_valid; }
    QString program() const { return m_dir.filePath(QStringLiteral("player")); }
    // The folder the stand-in records into: pass it as its first argument.
    QString folder() const { return m_dir.path(); }

    // Process ids of the stand-ins started so far, oldest first, each once it
    // has recorded its arguments and started its child.
    QList<qint64> started() const
    {
        QList<qint64> pids;
        for (const QByteArray &line : read(QStringLiteral("started")).split('\n'))
            if (!line.isEmpty())
                pids << line.toLongLong();
        return pids;
    }
    // Waits until `count` stand-ins have started; false when they did not.
    bool waitForStarts(qsizetype count) const
    {
        return waitUntil([&] { return started().size() >= count; });
    }
    // The arguments a stand-in got after the record folder.
    QStringList arguments(qint64 pid) const
    {
        QStringList args = QString::fromLocal8Bit(read(QStringLiteral("args.%1").arg(pid))).split(QLatin1Char('\n'));
        if (!args.isEmpty() && args.last().isEmpty())
            args.removeLast();
        return args;
    }
    // The child a stand-in waits on.
    qint64 childOf(qint64 pid) const { return read(QStringLiteral("child.%1").arg(pid)).trimmed().toLongLong(); }

    // Running and not a zombie.
    static bool alive(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && text.mid(close + 2, 1) != "Z";
    }
    // Waits until the stand-in and its child are both gone.
    bool waitUntilEnded(qint64 pid) const
    {
        const qint64 child = childOf(pid);
        return waitUntil([&] { return !alive(pid) && !alive(child); });
    }

private:
    static qint64 parentOf(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // pid (name) state ppid ...
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 1 ? fields[1].toLongLong() : -1;
    }

    QByteArray read(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    bool m_valid = false;
};

} // namespace testsupport
