#pragma once
// The real program as a test runs it. It ends through stop() or
// waitForEnd(), which say how it ended; one its test left running is stopped
// when the test lets go of it, and its end is checked all the same, so no
// test can leave it unchecked. A clean end is a normal exit with status 0,
// after the signal that asked for it or on its own where the test waits for
// that: in a sanitizer build a leak or an error at the end gives another
// status.
#include "support/realprogram.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace testsupport {

class RunningProgram {
public:
    RunningProgram() = default;
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;
    ~RunningProgram()
    {
        if (!m_running)
            return;
        const testing::AssertionResult end = stop();
        if (!end)
            ADD_FAILURE() << "the program was left running by its test, and at its stop " << end.message();
    }

    // For what is set before the start: its working folder, what its child
    // does before it runs the program.
    QProcess &process() { return m_process; }
    qint64 processId() const { return m_process.processId(); }

    // Starts the program with its output on this process's; false when it
    // did not start.
    bool launch(const QString &program, const QProcessEnvironment &env)
    {
        m_running = launchProgram(m_process, program, env);
        return m_running;
    }

    // Sends it `signal` (SIGTERM: the service manager's stop) and collects
    // it, killing it when it has not ended within the bound. Clean only when
    // it was still running when asked, and ended cleanly.
    [[nodiscard]] testing::AssertionResult stop(int signal = SIGTERM)
    {
        if (!m_running)
            return testing::AssertionFailure() << "was not running: it was never started or has been ended";
        m_running = false;
        // A program that is gone but not yet collected is collected here.
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0))
            return testing::AssertionFailure() << "had ended before it was asked to: " << howItEnded();
        ::kill(pid_t(m_process.processId()), signal);
        if (!m_process.waitForFinished(BusyMachineWaitMs)) {
            killAndCollect();
            return testing::AssertionFailure()
                << "did not end within " << BusyMachineWaitMs / 1000 << " s of signal " << signal << " and was killed";
        }
        return cleanEnd();
    }

    // Waits at most timeoutMs for it to end by itself (an upgrade ends it),
    // killing it after that.
    [[nodiscard]] testing::AssertionResult waitForEnd(int timeoutMs)
    {
        if (!m_running)
            return testing::AssertionFailure() << "was not running: it was never started or has been ended";
        m_running = false;
        if (!m_process.waitForFinished(timeoutMs)) {
            killAndCollect();
            return testing::AssertionFailure() << "did not end by itself within " << timeoutMs / 1000
                                               << " s and was killed";
        }
        return cleanEnd();
    }

private:
    void killAndCollect()
    {
        m_process.kill();
        m_process.waitForFinished(BusyMachineWaitMs);
    }

    testing::AssertionResult cleanEnd() const
    {
        if (m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0)
            return testing::AssertionSuccess() << "ended cleanly";
        return testing::AssertionFailure() << howItEnded();
    }

    std::string howItEnded() const
    {
        // A program killed by a signal has its number for exit code.
        if (m_process.exitStatus() == QProcess::CrashExit)
            return "it died of signal " + std::to_string(m_process.exitCode());
        return "it exited with status " + std::to_string(m_process.exitCode());
    }

    QProcess m_process;
    bool m_running = false;
};

} // namespace testsupport
