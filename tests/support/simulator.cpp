/*
 * Runs the canteen-sim binary as a child process and talks to it over loopback HTTP. start()
 * writes the JSON data into the object's temporary folder and hands over to startWithFile(), which
 * launches the binary and learns its port from the first line of its standard output. control(),
 * requests() and operations() each open a fresh connection through exchange(), which reads until
 * the simulator closes it. Every start stops the previous run first, and stop() sets the port back
 * to 0.
 */
#include "support/simulator.h"

#include "support/childprocess.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>

#ifndef CANTEEN_SIM_PATH
#error "CANTEEN_SIM_PATH must name the canteen-sim binary"
#endif

namespace {

QByteArray httpBody(const QByteArray &response)
{
    // The body begins after the blank line that ends the headers; with no such line the result is
    // empty, so requests() parses nothing and returns an empty array.
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

} // namespace

SimulatorProcess::SimulatorProcess()
{
    // Standard output stays a pipe so the port line can be read here; standard error goes straight
    // to the test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testsupport::endWithThisProcess(m_process);
}

SimulatorProcess::~SimulatorProcess()
{
    stop();
}

quint16 SimulatorProcess::start(const QJsonObject &data)
{
    stop();
    const QString dataPath = m_dir.filePath(QStringLiteral("data.json"));
    QFile f(dataPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QJsonDocument(data).toJson()) < 0)
        return 0;
    f.close();
    return startWithFile(dataPath);
}

quint16 SimulatorProcess::startWithFile(const QString &dataPath)
{
    stop();
    // Port argument "0": the port actually taken is read back below, so runs side by side do not
    // collide.
    m_process.start(QStringLiteral(CANTEEN_SIM_PATH), {dataPath, QStringLiteral("0")});
    if (!m_process.waitForStarted(testsupport::BusyMachineWaitMs))
        return 0;
    // A whole line is needed, since the digits may arrive in pieces; any wait of BusyMachineWaitMs
    // without new data gives up with 0.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(testsupport::BusyMachineWaitMs))
            return 0;
    }
    bool ok = false;
    const uint port = m_process.readLine().trimmed().toUInt(&ok);
    // "8080\n" gives 8080; text that is no number, or above 65535, leaves the port at 0.
    m_port = ok && port <= 65535 ? quint16(port) : 0;
    return m_port;
}

bool SimulatorProcess::control(const QJsonObject &command)
{
    const QByteArray body = QJsonDocument(command).toJson(QJsonDocument::Compact);
    const QByteArray reply = exchange("POST /control HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Content-Type: application/json\r\nContent-Length: "
                                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Only the status line is checked; the reply body is ignored.
    return reply.startsWith("HTTP/1.1 200 ");
}

QJsonArray SimulatorProcess::requests()
{
    const QByteArray reply = exchange("GET /requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return QJsonDocument::fromJson(httpBody(reply)).array();
}

QStringList SimulatorProcess::operations()
{
    QStringList out;
    for (const QJsonValue &v : requests())
        out << v.toObject().value(QLatin1String("operation")).toString();
    return out;
}

QByteArray SimulatorProcess::exchange(const QByteArray &raw, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(raw);
    socket.waitForBytesWritten(timeoutMs);
    QByteArray out;
    // Reads until the simulator closes the connection or no data comes within timeoutMs; the
    // readAll after the loop picks up bytes that arrived together with the close.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(timeoutMs))
        out += socket.readAll();
    out += socket.readAll();
    return out;
}

void SimulatorProcess::stop()
{
    testsupport::endProcess(m_process, 5000);
    m_port = 0;
}

QString SimulatorProcess::demoDataPath()
{
    return QStringLiteral(CANTEEN_SIM_DEMO_DATA);
}

QJsonObject SimulatorProcess::demoData()
{
    QFile f(demoDataPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable file gives an empty object.
    return QJsonDocument::fromJson(f.readAll()).object();
}
