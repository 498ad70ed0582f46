#pragma once
// What this test process has running: its live children, its threads and its
// open descriptors, for tests that check that started programs, their waiting
// threads and their pipes do not pile up; and a process's controlling
// terminal.
#include <QDir>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace testsupport {

// Children of this process that still run (not waiting to be collected).
inline QList<qint64> runningChildren()
{
    QList<qint64> out;
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (name) state ppid ...
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1] == self)
            out << entry.toLongLong();
    }
    return out;
}

// The controlling terminal of a process ("self": this one), as tty_nr of
// its stat: 0 for none, -1 when it cannot be read.
inline qint64 controllingTerminal(const QString &pid = QStringLiteral("self"))
{
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // pid (name) state ppid pgrp session tty_nr ...
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 4 ? fields[4].toLongLong() : -1;
}

inline qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

inline qsizetype openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

} // namespace testsupport
