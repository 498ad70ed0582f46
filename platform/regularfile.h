#pragma once
// Opening a file named from outside without ever touching anything else at
// that path: a FIFO named like the file would wait for a writer for ever, a
// device (a link to /dev/zero) would never end, and opening a tty would make
// it the terminal's controlling terminal, whose hang-up then ends the
// program. The path is first resolved to a handle that opens nothing
// (O_PATH), the handle's type is checked, and only a regular file is then
// opened, through that same handle: what is opened is what was checked.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/types.h>

namespace platform {

enum class Links { Follow, Refuse };

// Opens the file at path into `file` (which owns the descriptor from then
// on) when it is a regular file; with Links::Refuse a symbolic link is
// refused too. For reading, or as openRegularFileDescriptor() below takes
// flags and createMode. False, and `file` left closed, otherwise.
bool openRegularFile(const QString &path, QFile &file, Links links, int flags = O_RDONLY, mode_t createMode = 0);

// The same as a bare descriptor with the given open flags (O_RDONLY, or
// O_WRONLY | O_APPEND, ...), never blocking and never a controlling
// terminal. With O_CREAT a missing file is created with createMode, never
// through a link. -1 when the path names no regular file or it cannot be
// opened so; errno then says why (ENXIO for a FIFO, socket or device).
int openRegularFileDescriptor(const QByteArray &path, int flags, Links links, mode_t createMode = 0);

} // namespace platform
