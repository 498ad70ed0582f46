#pragma once
// The real program started as a bench runs it: offscreen, its reader on the
// pty and its GPIO lines and backlight in the folder laid out like sysfs.
#include "support/realprogram.h"

namespace bench {

// Starts the program (a copy in its own folder, beside its iMealtor.ini) and
// waits until its first clock tick has written the start banner into
// terminal.log in that folder; false when it did not get that far.
inline bool startProgram(QProcess &process, const QString &program, const testsupport::PtyPair &reader,
                         const testsupport::FakeSysfs &sysfs)
{
    return testsupport::launchProgram(process, program,
                                      testsupport::programEnvironment(testsupport::offscreenEnvironment(), reader,
                                                                      sysfs))
        && testsupport::waitForBanner(program);
}

} // namespace bench
