#pragma once
// The real program as a child process, as the end-to-end tests and the
// benches run it: a copy in a folder of its own (beside its iMealtor.ini and
// its logs), its reader on a pty, its GPIO lines and backlight in a folder
// laid out like sysfs.
#include "support/childprocess.h"
#include "support/eventwait.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/virtualdisplay.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace testsupport {

// This process's environment with no display: the offscreen platform.
inline QProcessEnvironment offscreenEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Writes a secrets file as an installer leaves it: for its owner only.
inline bool writeSecretsFile(const QString &path, const QByteArray &text)
{
    return writeAll(path, text) && QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// `base` with the reader's pty as the program's serial device.
inline QProcessEnvironment programEnvironment(QProcessEnvironment base, const PtyPair &reader)
{
    base.insert(QStringLiteral("IMEALTOR_SERIAL_DEVICE"), reader.slavePath());
    return base;
}

// ...and with its GPIO lines and backlight in the sysfs folder.
inline QProcessEnvironment programEnvironment(const QProcessEnvironment &base, const PtyPair &reader,
                                              const FakeSysfs &sysfs)
{
    QProcessEnvironment env = programEnvironment(base, reader);
    sysfs.addTo(env);
    return env;
}

// Starts the program with its output on this process's; false when it did
// not start. It ends with this test process at the latest. The benches start
// it this way; a test starts it as a RunningProgram, which checks its end.
inline bool launchProgram(QProcess &process, const QString &program, const QProcessEnvironment &env)
{
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithThisProcess(process);
    process.start(program, {});
    return process.waitForStarted(BusyMachineWaitMs);
}

// The terminal.log the program writes beside itself.
inline QString programLog(const QString &program)
{
    return program.left(program.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("terminal.log");
}

// Waits for the start banner, which comes with the first clock tick: by then
// the screen is up and the reader's first dead time is over.
inline bool waitForBanner(const QString &program)
{
    const QString log = programLog(program);
    return waitUntil([&] { return readAll(log).contains("Verze programu"); });
}

// Waits until the program's one-second tick has toggled GPIO 19 `toggles`
// times: its screen's thread runs and nothing holds it. False when it did
// not within timeoutMs.
inline bool waitForTicks(const FakeSysfs &sysfs, int toggles, int timeoutMs)
{
    constexpr int ToggleGpio = 19;
    int seen = 0;
    QString last = sysfs.pinValue(ToggleGpio);
    return waitUntil(
        [&] {
            const QString now = sysfs.pinValue(ToggleGpio);
            seen += now != last;
            last = now;
            return seen >= toggles;
        },
        timeoutMs);
}

} // namespace testsupport
