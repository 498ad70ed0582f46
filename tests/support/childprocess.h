#pragma once
// Programs a test starts go with the test: were the test process to end
// without stopping them (a crash, CTest's time-out), a program left behind
// would go on using devices and ports that later tests get.
#include "support/eventwait.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

// Makes `process`, once started, get `signal` when this test process ends
// (the thread that starts it, strictly): SIGKILL, or SIGTERM for a server
// that must remove what it made for others (an X server's socket); a
// modifier the test set up for the child still runs first.
inline void endWithThisProcess(QProcess &process, int signal = SIGKILL)
{
    process.setChildProcessModifier([first = process.childProcessModifier(), signal, parent = ::getpid()] {
        if (first)
            first();
        ::prctl(PR_SET_PDEATHSIG, signal);
        // A test process that ended between the fork and the line above
        // sends no signal any more: the program must not start at all.
        if (::getppid() != parent)
            ::_exit(1);
    });
}

// Ends `process` (SIGTERM first, SIGKILL after `graceMs`) and collects it;
// whether it ended on SIGTERM in time.
inline bool endProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    process.terminate();
    if (process.waitForFinished(graceMs))
        return true;
    process.kill();
    process.waitForFinished(BusyMachineWaitMs);
    return false;
}

} // namespace testsupport
