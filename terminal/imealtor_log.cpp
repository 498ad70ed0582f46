// The two logs in the program folder. Each line is opened, appended and
// closed on its own, so nothing is lost in a buffer when the power goes.
#include "imealtor_unit.h"

#include "outside_text.h"

#include "platform/clock.h"
#include "platform/regularfile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace imealtor_unit;

namespace {

bool appendLine(const QString &fileName, const QString &text)
{
    const QByteArray line = platform::Clock::now()
                                .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz"))
                                .toUtf8()
        // One event, one line: a logged value cannot start a line of its own.
        + outside_text::oneLine(text).toUtf8() + '\n';
    // An issue writes some ten lines: each is one open, one appending write
    // and one close, without a file object's extra look-ups around them.
    // Names, credit and chip codes: a new log is for the service's user and
    // its group only (the mode applies only when the file is created). A
    // FIFO, device or tty put where a log belongs is never opened.
    const int fd = platform::openRegularFileDescriptor(QFile::encodeName(AppDir + fileName),
                                                       O_WRONLY | O_APPEND | O_CREAT, platform::Links::Follow,
                                                       S_IRUSR | S_IWUSR | S_IRGRP);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // On a full disk a line cut short would run into the next one: the file
    // goes back to where it ended before this line.
    if (done > 0 && done < line.size()) {
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end >= done)
            (void)!::ftruncate(fd, end - done);
    }
    return ::close(fd) == 0 && done == line.size();
}

} // namespace

void TFormiMealtor::WriteToLog(const QString &text)
{
    appendLine(QStringLiteral("terminal.log"), text);
}

void TFormiMealtor::WriteToVydejLog(const QString &text)
{
    if (!appendLine(QStringLiteral("Vydej.log"), text))
        WriteToLog(QStringLiteral(" - Nepodařilo se zapsat do souboru \"Vydej.log\""));
}

void TFormiMealtor::WriteBanner()
{
    WriteToLog(QStringLiteral(" - ============================="));
    WriteToLog(QStringLiteral(" - === Verze programu: ") + ProgramVersion + QStringLiteral("  ==="));
    WriteToLog(QStringLiteral(" - === Kompilace: ") + BuildDate + QStringLiteral(" ==="));
    WriteToLog(QStringLiteral(" - ============================="));
}
