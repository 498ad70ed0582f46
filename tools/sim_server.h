#pragma once
// HTTP side of the simulator: one listening socket on 127.0.0.1 for both
// services, the control requests of the tests, the request log and the
// failures the simulator can be told to act out.
#include "sim_data.h"
#include "sim_service.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <optional>

class QTcpServer;
class QTcpSocket;

// A failure the server acts out, for the next `remaining` requests or, with
// remaining < 0, until it is cleared.
struct SimFault {
    enum class Mode {
        Refuse,           // listener closed; counted: each request's connection reset
        Hang,             // read the request, never answer
        Delay,            // answer after delayMs
        Soap11Fault,
        Soap12Fault,
        HttpError,        // an HTTP error status with a plain body
        Truncated,        // the body ends before its announced length
        Malformed,        // a body that is not well-formed XML
        ForeignNamespace, // the reply in a namespace the client does not know
        Trickle,          // the reply one byte every intervalMs
        HugeReply,        // the reply's first name padded to a body of sizeBytes
        ReferenceCut,     // a getOrd reply's order by reference, cut inside the last entry of `list`
        AccountCut,       // a getOrd reply's account by reference, cut right after the value's start tag
    };
    Mode mode = Mode::Hang;
    int remaining = -1;
    int delayMs = 0;
    int status = 503;
    int durationMs = 0;
    int intervalMs = 500;
    qint64 sizeBytes = 100 * 1024 * 1024;
    QString faultString;
    QString list = QStringLiteral("ordItemAll");
    // Only requests of this operation meet the fault (empty: every request),
    // and the first `after` of them are still answered.
    QString operation;
    int after = 0;

    static std::optional<SimFault> fromJson(const QJsonObject &o, QString *error);
};

class SimServer : public QObject
{
    Q_OBJECT
public:
    SimServer(const SimData &data, const QString &logPath, QObject *parent = nullptr);

    bool listen(quint16 port, QString *error);
    quint16 port() const { return m_port; }
    // Puts the data file's own fault in force (after the port is known).
    void applyInitialFault();

private:
    struct HttpRequest {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Connection {
        QByteArray buffer;
        bool continued = false;
        bool done = false;
    };
    enum class Parse { Incomplete, Complete, Bad, TooLarge };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    Parse parse(Connection &c, HttpRequest *req, QTcpSocket *socket);

    void handleControl(QTcpSocket *socket, const HttpRequest &req);
    void handleSoap(QTcpSocket *socket, const HttpRequest &req);
    void logRequest(const HttpRequest &req, const QString &operation);

    void setFault(const std::optional<SimFault> &fault);
    // The fault that acts on this request of `operation`, counted down; none
    // when the server is to behave.
    std::optional<SimFault> takeFault(const QString &operation);
    void stopListening(int durationMs);

    static QByteArray head(int status, const QByteArray &contentType, qint64 length);
    static void send(QTcpSocket *socket, int status, const QByteArray &contentType,
                     const QByteArray &body, qint64 announcedLength = -1);
    static void resetConnection(QTcpSocket *socket);

    SimData m_data;
    SimService m_service;
    QTcpServer *m_server;
    quint16 m_port = 0;
    QHash<QTcpSocket *, Connection> m_connections;
    std::optional<SimFault> m_fault;
    QJsonArray m_requests;
    QFile m_log;
};
