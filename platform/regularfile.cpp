#include "regularfile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int OpenFlags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The regular file behind an O_PATH handle, opened anew with `flags`; -1
// when the handle names anything else.
int reopenRegular(int handle, int flags)
{
    struct stat st {};
    if (::fstat(handle, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        // A caller that reports the failure names the cause.
        errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISLNK(st.st_mode) ? ELOOP : ENXIO;
        return -1;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", handle);
    return ::open(self, (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | OpenFlags);
}

} // namespace

int openRegularFileDescriptor(const QByteArray &path, int flags, Links links, mode_t createMode)
{
    const int follow = links == Links::Refuse ? O_NOFOLLOW : 0;
    // Twice at most: another process may create the file between the look
    // and the creation.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int handle = ::open(path.constData(), O_PATH | O_CLOEXEC | follow);
        if (handle >= 0) {
            const int fd = reopenRegular(handle, flags);
            const int cause = errno;
            ::close(handle);
            errno = cause;
            return fd;
        }
        if (errno != ENOENT || !(flags & O_CREAT))
            return -1;
        // Made here, so a regular file: O_EXCL neither follows a link (a
        // dangling one stays as it is) nor opens what appeared meanwhile.
        const int fd = ::open(path.constData(), flags | O_EXCL | O_NOFOLLOW | OpenFlags, createMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool openRegularFile(const QString &path, QFile &file, Links links, int flags, mode_t createMode)
{
    const int fd = openRegularFileDescriptor(QFile::encodeName(path), flags, links, createMode);
    if (fd < 0)
        return false;
    const int access = flags & O_ACCMODE;
    const QIODevice::OpenMode mode = access == O_RDONLY ? QIODevice::ReadOnly
                                     : access == O_WRONLY ? QIODevice::WriteOnly
                                                          : QIODevice::ReadWrite;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace platform
