/*
 * Runs the simulator's HTTP side on the loopback: each connection's bytes are collected until one
 * full request parses, which is then routed to the control endpoint, the request list or the SOAP
 * service. A connection carries one request and is closed after its reply. A SOAP request is
 * logged first, then takeFault decides whether the armed fault acts on it; if not, SimService
 * answers it as is, otherwise handleSoap shapes the reply after the fault's mode, writing slow or
 * huge replies in pieces through PacedReply. The fault is state shared by both entry points: set
 * from the data file at start or by POST /control, and counted down by each request it acts on.
 */
#include "sim_server.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <cstdio>

namespace {

// A buffer past this size with no blank line yet gets 413.
constexpr qsizetype kMaxHeader = 64 * 1024;
// Bounds a Content-Length and the decoded total of a chunked body alike.
constexpr qint64 kMaxBody = 8 * 1024 * 1024;
const QString kForeignNamespace = QStringLiteral("http://foreign.canteen-sim.invalid/");

// Unknown codes get "Error", so status 418 goes out as "418 Error".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Error";
    }
}

QByteArray jsonBody(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Breaks the reply inside its content, so that a reader fails on the reply
// itself rather than after having read it.
QByteArray malformed(const QByteArray &body)
{
    QByteArray out = body;
    qsizetype at = out.indexOf("<return>");
    // The break lands right after the return start tag, or otherwise after the first "Body>",
    // which ends the SOAP Body start tag.
    at = at >= 0 ? at + 8 : out.indexOf("Body>") + 5;
    // A mismatched end tag and an attribute opened with one quote and closed with the other make
    // the reply not well-formed at that point.
    out.insert(at, "<state>OK</stat><broken x=\"1'>");
    return out;
}

// An order reply as a server that writes multi-reference replies sends it:
// `return` refers by href to the order record after the response element,
// and the record has its lists last. The body is cut just after the first
// child of the record's last `list` entry; whole when there is none.
QByteArray orderByReferenceCut(const QByteArray &body, const QByteArray &list)
{
    const qsizetype open = body.indexOf("<return>");
    const qsizetype close = body.lastIndexOf("</return>");
    const qsizetype nsAt = body.indexOf("xmlns:ns2=\"");
    if (open < 0 || close < open || nsAt < 0)
        return body;
    // The closing quote of the ns2 namespace value; the 11 skips the text xmlns:ns2=" itself.
    const qsizetype nsEnd = body.indexOf('"', nsAt + 11);
    // End of the tag that follows the return end tag, i.e. the response element's end tag.
    const qsizetype responseEnd = body.indexOf('>', close + 9) + 1;
    // The record is the content of return, without its own tags (8 and 9 characters long).
    QByteArray record = body.mid(open + 8, close - open - 8);
    const qsizetype lists = record.indexOf("<ordItem");
    // The 10 and 13 are the lengths of the two list end tags; whichever list ends later bounds the
    // span.
    const qsizetype listsEnd = qMax(record.lastIndexOf("</ordItem>") + 10, record.lastIndexOf("</ordItemAll>") + 13);
    if (lists >= 0 && listsEnd > lists)
        record = record.left(lists) + record.mid(listsEnd) + record.mid(lists, listsEnd - lists);
    const qsizetype entry = record.lastIndexOf("<" + list + ">");
    if (entry >= 0)
        record.truncate(record.indexOf('>', record.indexOf("</", entry)) + 1);
    // The body up to return, an href stub in its place, the rest of the response element, then the
    // record as a vekOrder carrying a copy of the ns2 declaration and id r1.
    QByteArray out = body.left(open) + "<return href=\"#r1\"/>" + body.mid(close + 9, responseEnd - close - 9)
        + "<ns2:vekOrder " + body.mid(nsAt, nsEnd + 1 - nsAt) + " id=\"r1\">" + record;
    // With no entry of that list the record stays whole, so its element and the rest of the
    // envelope are closed properly.
    if (entry < 0)
        out += "</ns2:vekOrder>" + body.mid(responseEnd);
    return out;
}

// An order reply as a server that writes its values by reference sends it:
// the account refers by href to a value after the response element, and the
// body ends right after that value's start tag. Whole when there is no account.
QByteArray accountByReferenceCut(const QByteArray &body)
{
    const qsizetype open = body.indexOf("<account>");
    const qsizetype close = body.indexOf("</account>", open);
    const qsizetype returnEnd = body.lastIndexOf("</return>");
    if (open < 0 || close < 0 || returnEnd < close)
        return body;
    const qsizetype responseEnd = body.indexOf('>', returnEnd + 9) + 1;
    // The account's own value is dropped; the reply stops at the start tag of the value the href
    // names, without its text or any end tags.
    return body.left(open) + "<account href=\"#a1\"/>" + body.mid(close + 10, responseEnd - close - 10)
        + "<xsd:double xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" id=\"a1\">";
}

// A reply written in pieces: one piece every intervalMs, or, with an
// interval of 0, as fast as the peer takes them. Its body is `before`,
// `padding` bytes of filler, then `after`, so a huge reply is never held
// whole. Lives as a child of its socket and ends with it.
class PacedReply : public QObject
{
public:
    // The socket is the parent, so the reply is deleted with it; a piece size below 1 is raised to
    // 1.
    PacedReply(QTcpSocket *socket, QByteArray head, QByteArray before, qint64 padding,
               QByteArray after, qint64 pieceSize, int intervalMs)
        : QObject(socket), m_socket(socket), m_head(std::move(head)), m_before(std::move(before)),
          m_padding(padding), m_after(std::move(after)), m_pieceSize(qMax<qint64>(pieceSize, 1))
    {
        // Timer mode writes one piece per tick; trickle uses one-byte pieces.
        if (intervalMs > 0) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { writeNext(); });
            timer->start(intervalMs);
        } else {
            // Fill mode refills each time the socket reports bytes written, so a 100 MiB reply is
            // built only as fast as the peer drains it.
            connect(socket, &QTcpSocket::bytesWritten, this, [this] { fill(); });
            fill();
        }
    }

private:
    // Bytes queued in the socket before fill stops adding pieces.
    static constexpr qint64 kBuffered = 256 * 1024;

    qint64 total() const { return m_head.size() + m_before.size() + m_padding + m_after.size(); }

    // The bytes from m_sent on, at most n of them.
    QByteArray take(qint64 n) const
    {
        QByteArray out;
        qint64 pos = m_sent;
        qint64 start = 0;
        const auto part = [&](qint64 size, const QByteArray *bytes) {
            if (n > 0 && pos >= start && pos < start + size) {
                const qint64 k = qMin(n, start + size - pos);
                if (bytes)
                    out.append(bytes->constData() + (pos - start), k);
                else
                    out.append(QByteArray(k, 'x'));
                pos += k;
                n -= k;
            }
            start += size;
        };
        part(m_head.size(), &m_head);
        part(m_before.size(), &m_before);
        part(m_padding, nullptr);
        part(m_after.size(), &m_after);
        return out;
    }

    // Writes the next piece; false once everything is written.
    bool writeNext()
    {
        // Also stops when the peer is gone; disconnectFromHost lets queued bytes go out first.
        if (m_sent >= total() || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_socket->disconnectFromHost();
            if (auto *timer = findChild<QTimer *>())
                timer->stop();
            return false;
        }
        const QByteArray piece = take(m_pieceSize);
        m_sent += piece.size();
        m_socket->write(piece);
        return true;
    }

    void fill()
    {
        // Stops at the buffer limit or once the whole reply is written.
        while (m_socket->bytesToWrite() < kBuffered && writeNext()) {}
    }

    QTcpSocket *m_socket;
    QByteArray m_head;
    QByteArray m_before;
    qint64 m_padding;
    QByteArray m_after;
    qint64 m_pieceSize;
    qint64 m_sent = 0;
};

// Decodes a chunked body from `from`; Complete fills *body.
enum class Chunks { Incomplete, Complete, Bad };
// Each chunk is a hex size line (extensions after ";" dropped), CRLF, the data and CRLF; size 0
// ends it, followed by trailer lines and an empty line. "5\r\nhello\r\n0\r\n\r\n" gives "hello".
// Decoding starts again from the body start on each new read.
Chunks decodeChunked(const QByteArray &buffer, qsizetype from, QByteArray *body)
{
    QByteArray out;
    qsizetype pos = from;
    for (;;) {
        const qsizetype eol = buffer.indexOf("\r\n", pos);
        if (eol < 0)
            return Chunks::Incomplete;
        QByteArray sizeText = buffer.mid(pos, eol - pos);
        if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        // A body over the limit counts as bad, so the client gets 400 rather than 413.
        if (!ok || size < 0 || out.size() + size > kMaxBody)
            return Chunks::Bad;
        pos = eol + 2;
        if (size == 0) {
            // Trailer lines up to an empty line.
            for (;;) {
                const qsizetype end = buffer.indexOf("\r\n", pos);
                if (end < 0)
                    return Chunks::Incomplete;
                if (end == pos)
                    break;
                pos = end + 2;
            }
            *body = out;
            return Chunks::Complete;
        }
        // Waits until the chunk data and its closing CRLF are all in.
        if (buffer.size() < pos + size + 2)
            return Chunks::Incomplete;
        out.append(buffer.mid(pos, size));
        pos += size + 2;
    }
}

} // namespace

std::optional<SimFault> SimFault::fromJson(const QJsonObject &o, QString *error)
{
    static const QHash<QString, Mode> modes = {
        {QStringLiteral("refuse"), Mode::Refuse},
        {QStringLiteral("hang"), Mode::Hang},
        {QStringLiteral("delay"), Mode::Delay},
        {QStringLiteral("soap11Fault"), Mode::Soap11Fault},
        {QStringLiteral("soap12Fault"), Mode::Soap12Fault},
        {QStringLiteral("httpError"), Mode::HttpError},
        {QStringLiteral("truncated"), Mode::Truncated},
        {QStringLiteral("malformed"), Mode::Malformed},
        {QStringLiteral("foreignNamespace"), Mode::ForeignNamespace},
        {QStringLiteral("trickle"), Mode::Trickle},
        {QStringLiteral("hugeReply"), Mode::HugeReply},
        {QStringLiteral("referenceCut"), Mode::ReferenceCut},
        {QStringLiteral("accountCut"), Mode::AccountCut},
    };
    const QString name = o.value(QLatin1String("mode")).toString();
    // A missing mode is an empty name and fails the same way.
    if (!modes.contains(name)) {
        *error = QStringLiteral("unknown fault mode \"%1\"").arg(name);
        return std::nullopt;
    }
    SimFault f;
    f.mode = modes.value(name);
    const int count = o.value(QLatin1String("count")).toInt(0);
    // No count, or one of zero or less, becomes -1: the fault acts until cleared.
    f.remaining = count > 0 ? count : -1;
    f.delayMs = o.value(QLatin1String("delayMs")).toInt(0);
    f.status = o.value(QLatin1String("status")).toInt(503);
    f.durationMs = o.value(QLatin1String("durationMs")).toInt(0);
    f.intervalMs = o.value(QLatin1String("intervalMs")).toInt(500);
    // toInteger keeps sizes beyond the int range; 100 MiB when left out.
    f.sizeBytes = o.value(QLatin1String("sizeBytes")).toInteger(100 * 1024 * 1024);
    f.faultString = o.value(QLatin1String("faultString"))
                        .toString(QStringLiteral("Simulated server failure"));
    f.list = o.value(QLatin1String("list")).toString(QStringLiteral("ordItemAll"));
    // Empty acts on every operation; otherwise only on requests of that SOAP operation.
    f.operation = o.value(QLatin1String("operation")).toString();
    // Matching requests to let through before the fault acts; negative values become 0.
    f.after = qMax(o.value(QLatin1String("after")).toInt(0), 0);
    return f;
}

SimServer::SimServer(const SimData &data, const QString &logPath, QObject *parent)
    : QObject(parent), m_data(data), m_service(&m_data), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
    if (!logPath.isEmpty()) {
        m_log.setFileName(logPath);
        // A log that cannot be opened only prints a warning; the server runs without a file log.
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append))
            std::fprintf(stderr, "canteen-sim: cannot open log %s\n", qPrintable(logPath));
    }
}

bool SimServer::listen(quint16 port, QString *error)
{
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        *error = m_server->errorString();
        return false;
    }
    // Keeps the port actually bound, the one PORT 0 picks, so stopListening can reopen the same
    // port.
    m_port = m_server->serverPort();
    return true;
}

// Called after main has printed the port, so even a refuse without a count closes the listener
// only once the port is known.
void SimServer::applyInitialFault()
{
    if (m_data.initialFault().isEmpty())
        return;
    QString error;
    const std::optional<SimFault> f = SimFault::fromJson(m_data.initialFault(), &error);
    if (!f)
        std::fprintf(stderr, "canteen-sim: %s\n", qPrintable(error));
    setFault(f);
}

void SimServer::onNewConnection()
{
    // Drains every pending connection, not just one per signal.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            // deleteLater, because the socket is still emitting the signal that got us here.
            socket->deleteLater();
        });
    }
}

void SimServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = it.value();
    if (c.done) {
        // One request per connection: whatever follows is not read.
        socket->readAll();
        return;
    }
    // The whole buffer is parsed again on each read until one request is complete.
    c.buffer.append(socket->readAll());
    HttpRequest req;
    switch (parse(c, &req, socket)) {
    case Parse::Incomplete:
        return;
    case Parse::Bad:
        c.done = true;
        send(socket, 400, "text/plain", "bad request\n");
        return;
    case Parse::TooLarge:
        c.done = true;
        send(socket, 413, "text/plain", "request too large\n");
        return;
    case Parse::Complete:
        c.done = true;
        c.buffer.clear();
        break;
    }

    // The query string is dropped before routing.
    const QByteArray path = req.path.left(req.path.indexOf('?') >= 0 ? req.path.indexOf('?')
                                                                     : req.path.size());
    if (path == "/control") {
        if (req.method == "POST")
            handleControl(socket, req);
        else
            send(socket, 405, "text/plain", "use POST\n");
    } else if (path == "/requests") {
        if (req.method == "GET")
            send(socket, 200, "application/json",
                 QJsonDocument(m_requests).toJson(QJsonDocument::Compact));
        else
            send(socket, 405, "text/plain", "use GET\n");
    } else if (req.method == "POST") {
        // A POST to any other path is taken as a SOAP request.
        handleSoap(socket, req);
    } else {
        send(socket, 404, "text/plain", "not found\n");
    }
}

SimServer::Parse SimServer::parse(Connection &c, HttpRequest *req, QTcpSocket *socket)
{
    const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return c.buffer.size() > kMaxHeader ? Parse::TooLarge : Parse::Incomplete;
    if (headerEnd > kMaxHeader)
        return Parse::TooLarge;

    // Split on LF only; the trims below remove the CR of each CRLF.
    const QList<QByteArray> lines = c.buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // The request line needs exactly three space-separated parts and an HTTP/1.x version.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return Parse::Bad;
    req->method = requestLine[0];
    req->path = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A header line without a colon, or starting with one, makes the request bad.
        if (colon <= 0)
            return Parse::Bad;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        // Names are lowercased and the first of a repeated header wins.
        if (!req->headers.contains(name))
            req->headers.insert(name, lines[i].mid(colon + 1).trimmed());
    }

    const qsizetype bodyStart = headerEnd + 4;
    // Chunked takes precedence over any Content-Length.
    if (req->headers.value("transfer-encoding").toLower().contains("chunked")) {
        switch (decodeChunked(c.buffer, bodyStart, &req->body)) {
        case Chunks::Incomplete: return Parse::Incomplete;
        case Chunks::Bad: return Parse::Bad;
        case Chunks::Complete: return Parse::Complete;
        }
    }
    // Without Content-Length or chunked encoding the body is empty.
    qint64 length = 0;
    if (req->headers.contains("content-length")) {
        bool ok = false;
        length = req->headers.value("content-length").toLongLong(&ok);
        if (!ok || length < 0)
            return Parse::Bad;
        if (length > kMaxBody)
            return Parse::TooLarge;
    }
    if (c.buffer.size() - bodyStart < length) {
        // A client that waits for 100 Continue gets it once per connection.
        if (!c.continued && req->headers.value("expect").toLower() == "100-continue") {
            c.continued = true;
            socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        return Parse::Incomplete;
    }
    // Bytes past the announced length are not read.
    req->body = c.buffer.mid(bodyStart, length);
    return Parse::Complete;
}

void SimServer::handleControl(QTcpSocket *socket, const HttpRequest &req)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &parseError);
    if (!doc.isObject()) {
        send(socket, 400, "application/json",
             jsonBody({{"ok", false}, {"error", QStringLiteral("body is no JSON object")}}));
        return;
    }
    const QJsonObject o = doc.object();
    // A "fault" member sets the fault, or with null clears it. Kept as a
    // flag beside one optional: an optional of an optional left the compiler
    // seeing an unset fault's fields copied.
    const bool faultGiven = o.contains(QLatin1String("fault"));
    // On an invalid fault the 400 below returns before anything changes, clearRequests included.
    std::optional<SimFault> newFault;
    if (faultGiven) {
        const QJsonValue v = o.value(QLatin1String("fault"));
        if (!v.isNull()) {
            QString error;
            newFault = SimFault::fromJson(v.toObject(), &error);
            if (!newFault) {
                send(socket, 400, "application/json", jsonBody({{"ok", false}, {"error", error}}));
                return;
            }
        }
    }
    if (o.value(QLatin1String("clearRequests")).toBool())
        m_requests = QJsonArray();
    // The reply is written before setFault, so a refuse without a count closes only the listener
    // and this reply still goes out on its accepted socket.
    send(socket, 200, "application/json", jsonBody({{"ok", true}}));
    if (faultGiven)
        setFault(newFault);
}

void SimServer::handleSoap(QTcpSocket *socket, const HttpRequest &req)
{
    const SoapRequest soap = parseSoapRequest(req.body);
    // Logged before the fault is taken, so refused, hung and faulted requests all show in
    // /requests.
    logRequest(req, soap.operation);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Taking the fault counts this request against the fault's count.
    const std::optional<SimFault> fault = takeFault(soap.operation);
    if (!fault) {
        const SimService::Answer a = m_service.answer(soap, now);
        send(socket, a.status, "text/xml; charset=utf-8", a.body);
        return;
    }
    // A hang and the error answers stand for a server that never got to the
    // request; a late, broken or foreign reply follows a request that was
    // carried out (a confirmed issue stays confirmed).
    switch (fault->mode) {
    case SimFault::Mode::Refuse:
        // Reset only once the request is in: a reset during the handshake
        // lets some clients quietly connect again.
        resetConnection(socket);
        return;
    // No reply is written; the connection stays open until the peer closes it.
    case SimFault::Mode::Hang:
        return;
    case SimFault::Mode::Soap11Fault:
        send(socket, 500, "text/xml; charset=utf-8",
             soap11Fault(QStringLiteral("Server"), fault->faultString));
        return;
    case SimFault::Mode::Soap12Fault:
        send(socket, 500, "application/soap+xml; charset=utf-8",
             soap12Fault(QStringLiteral("Receiver"), fault->faultString));
        return;
    case SimFault::Mode::HttpError:
        send(socket, fault->status, "text/html",
             "<html><body><h1>" + QByteArray::number(fault->status) + ' '
                 + reasonPhrase(fault->status) + "</h1></body></html>\n");
        return;
    case SimFault::Mode::Delay: {
        // The answer, and any issue it confirms, is made now; only its sending waits.
        const SimService::Answer a = m_service.answer(soap, now);
        // The socket as context drops the send when the socket is gone first.
        QTimer::singleShot(fault->delayMs, socket, [socket, a] {
            send(socket, a.status, "text/xml; charset=utf-8", a.body);
        });
        return;
    }
    case SimFault::Mode::Truncated: {
        const SimService::Answer a = m_service.answer(soap, now);
        // Claims the full length but sends half and closes: a 1000-byte body announces 1000 and
        // sends 500.
        send(socket, a.status, "text/xml; charset=utf-8", a.body.left(a.body.size() / 2),
             a.body.size());
        return;
    }
    case SimFault::Mode::Malformed: {
        const SimService::Answer a = m_service.answer(soap, now);
        send(socket, a.status, "text/xml; charset=utf-8", malformed(a.body));
        return;
    }
    case SimFault::Mode::ForeignNamespace: {
        const SimService::Answer a = m_service.answer(soap, now, kForeignNamespace);
        send(socket, a.status, "text/xml; charset=utf-8", a.body);
        return;
    }
    case SimFault::Mode::Trickle: {
        const SimService::Answer a = m_service.answer(soap, now);
        new PacedReply(socket, head(a.status, "text/xml; charset=utf-8", a.body.size()), a.body, 0, {}, 1,
                       qMax(fault->intervalMs, 1));
        return;
    }
    case SimFault::Mode::ReferenceCut: {
        // Only an order has the lists; any other reply goes out as it is.
        const SimService::Answer a = m_service.answer(soap, now);
        send(socket, a.status, "text/xml; charset=utf-8",
             soap.operation == QLatin1String("getOrd") ? orderByReferenceCut(a.body, fault->list.toUtf8()) : a.body);
        return;
    }
    case SimFault::Mode::AccountCut: {
        const SimService::Answer a = m_service.answer(soap, now);
        send(socket, a.status, "text/xml; charset=utf-8",
             soap.operation == QLatin1String("getOrd") ? accountByReferenceCut(a.body) : a.body);
        return;
    }
    case SimFault::Mode::HugeReply: {
        // The filler goes at the end of the first name of the reply (the
        // diner's, a meal's), or into a name of its own when it has none.
        const SimService::Answer a = m_service.answer(soap, now);
        QByteArray before = a.body;
        QByteArray after;
        qsizetype at = before.indexOf("</name>");
        // The filler lands inside the first name's text, just before its end tag.
        if (at >= 0) {
            after = before.mid(at);
            before.truncate(at);
        } else {
            at = before.indexOf("<return>");
            at = at >= 0 ? at + 8 : before.indexOf("Body>") + 5;
            after = "</name>" + before.mid(at);
            before = before.left(at) + "<name>";
        }
        // Padding makes the body sizeBytes long: 1000 with before 300 and after 200 gives 500. A
        // size smaller than the reply gives no padding.
        const qint64 padding = qMax<qint64>(fault->sizeBytes - before.size() - after.size(), 0);
        const qint64 length = before.size() + padding + after.size();
        new PacedReply(socket, head(a.status, "text/xml; charset=utf-8", length), before, padding, after,
                       64 * 1024, 0);
        return;
    }
    }
}

void SimServer::logRequest(const HttpRequest &req, const QString &operation)
{
    const QJsonObject entry{
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"method", QString::fromLatin1(req.method)},
        {"path", QString::fromUtf8(req.path)},
        {"soapAction", QString::fromUtf8(req.headers.value("soapaction"))},
        {"contentType", QString::fromUtf8(req.headers.value("content-type"))},
        {"operation", operation},
        {"body", QString::fromUtf8(req.body)},
    };
    m_requests.append(entry);
    if (m_log.isOpen()) {
        // One compact JSON object per line, flushed each time so that the file can be read while
        // the server runs.
        m_log.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
        m_log.flush();
    }
}

void SimServer::setFault(const std::optional<SimFault> &fault)
{
    m_fault = fault;
    // Only a refuse without a count closes the listener; a counted refuse resets connections one
    // by one in handleSoap.
    if (m_fault && m_fault->mode == SimFault::Mode::Refuse && m_fault->remaining < 0)
        stopListening(m_fault->durationMs);
}

std::optional<SimFault> SimServer::takeFault(const QString &operation)
{
    if (!m_fault)
        return std::nullopt;
    // Requests of other operations pass through without using up after or count.
    if (!m_fault->operation.isEmpty() && m_fault->operation != operation)
        return std::nullopt;
    // The requests to let through are counted down before the fault acts.
    if (m_fault->after > 0) {
        --m_fault->after;
        return std::nullopt;
    }
    const SimFault f = *m_fault;
    // The copy is returned before the count drops, so a count of 1 acts once and then clears the
    // fault; -1 never reaches zero.
    if (m_fault->remaining > 0 && --m_fault->remaining == 0)
        m_fault.reset();
    return f;
}

void SimServer::stopListening(int durationMs)
{
    // With the listener closed, connects are refused by the system. Without
    // a duration it stays closed: no control request can reach us then.
    m_server->close();
    if (durationMs <= 0)
        return;
    QTimer::singleShot(durationMs, this, [this] {
        // When the duration ends the fault is cleared and the same port is bound again; a failure
        // there is only printed.
        m_fault.reset();
        if (!m_server->listen(QHostAddress::LocalHost, m_port))
            std::fprintf(stderr, "canteen-sim: cannot listen again on port %u: %s\n",
                         unsigned(m_port), qPrintable(m_server->errorString()));
    });
}

QByteArray SimServer::head(int status, const QByteArray &contentType, qint64 length)
{
    // Always Connection: close, matching one request per connection.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
           + "\r\nServer: canteen-sim\r\nContent-Type: " + contentType + "\r\nContent-Length: "
           + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

void SimServer::send(QTcpSocket *socket, int status, const QByteArray &contentType,
                     const QByteArray &body, qint64 announcedLength)
{
    // announcedLength lets the truncated mode claim more than it sends.
    socket->write(head(status, contentType, announcedLength >= 0 ? announcedLength : body.size()) + body);
    // disconnectFromHost closes once the written bytes have gone out.
    socket->disconnectFromHost();
}

void SimServer::resetConnection(QTcpSocket *socket)
{
    // A zero linger time makes the close send a reset instead of an orderly end.
    const struct linger noLinger{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger,
                 sizeof noLinger);
    // abort closes at once, dropping anything still queued.
    socket->abort();
}
