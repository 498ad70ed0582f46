#pragma once
// Runs the canteen server simulator (canteen-sim) for a test: start it on a
// free loopback port, steer its failures, read back what it received.
#include "support/eventwait.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class SimulatorProcess
{
public:
    SimulatorProcess();
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess &) = delete;
    SimulatorProcess &operator=(const SimulatorProcess &) = delete;

    // Starts the simulator on the data file at the path, or on the data
    // given (written to a file of its own first). Each returns the port it
    // listens on, 0 on failure.
    quint16 startWithFile(const QString &dataPath);
    quint16 start(const QJsonObject &data);
    quint16 port() const { return m_port; }

    // POST /control with the command; true when the simulator took it.
    bool control(const QJsonObject &command);
    // GET /requests: every SOAP request received so far, oldest first.
    QJsonArray requests();
    // The operation of each of those requests, in the same order.
    QStringList operations();
    // Sends the bytes as they are on a new connection and returns all the
    // simulator sends back until it closes the connection; stops waiting
    // after timeoutMs without data.
    QByteArray exchange(const QByteArray &raw, int timeoutMs = testsupport::BusyMachineWaitMs);

    void stop();

    // The demo data file of the simulator, for tests that start from it.
    static QString demoDataPath();
    static QJsonObject demoData();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
