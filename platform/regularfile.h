#pragma once
// Opening a file named from outside for reading without ever blocking: a
// FIFO named like the file would wait for a writer for ever, and a device
// (a link to /dev/zero) would never end. Only a regular file is opened.
#include <QFile>
#include <QString>

namespace platform {

enum class Links { Follow, Refuse };

// Opens the file at path for reading into `file` (which owns the descriptor
// from then on) when it is a regular file; with Links::Refuse a symbolic link
// is refused too. False, and `file` left closed, otherwise.
bool openRegularFile(const QString &path, QFile &file, Links links);

} // namespace platform
