// The two logs in the program folder. Each line is opened, appended and
// closed on its own, so nothing is lost in a buffer when the power goes.
#include "imealtor_unit.h"

#include "outside_text.h"

#include "platform/clock.h"

#include <QFile>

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
    // FIFO or device put where a log belongs never holds the screen.
    const int fd = ::open(QFile::encodeName(AppDir + fileName).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                          S_IRUSR | S_IWUSR | S_IRGRP);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    return ::close(fd) == 0 && written;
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
