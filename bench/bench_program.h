#pragma once
// The real program started as a bench runs it: offscreen, its reader on the
// pty and its GPIO lines and backlight in the folder laid out like sysfs.
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/virtualdisplay.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace bench {

// Starts the program (a copy in its own folder, beside its iMealtor.ini) and
// waits until its first clock tick has written the start banner into
// terminal.log in that folder; false when it did not get that far.
inline bool startProgram(QProcess &process, const QString &program, const testsupport::PtyPair &reader,
                         const testsupport::FakeSysfs &sysfs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("IMEALTOR_SERIAL_DEVICE"), reader.slavePath());
    sysfs.addTo(env);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {});
    const QString log = program.left(program.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("terminal.log");
    return process.waitForStarted(10000)
        && testsupport::waitUntil([&] { return testsupport::readAll(log).contains("Verze programu"); }, 20000);
}

} // namespace bench
