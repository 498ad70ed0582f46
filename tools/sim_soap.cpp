/*
 * Reads a SOAP request body into a SoapRequest and writes SOAP 1.1 replies, SOAP 1.1 and 1.2
 * faults and typed reply children, all with Qt's streaming XML reader and writer. parseSoapRequest
 * checks for an Envelope, records the SOAP version from its namespace, takes the first Body in
 * that namespace and hands the Body's first child to readOperation, which collects that
 * operation's plain children. Each writer builds a whole document in a fresh buffer. soapReply
 * calls back into the caller to fill the "return" element, which the write*Child helpers can fill.
 * parseDateTime reads back the form that writeDateTimeChild writes.
 */
#include "sim_soap.h"

#include <QDateTime>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kXsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

bool isNil(const QXmlStreamAttributes &attributes)
{
    // A missing xsi:nil gives an empty view, so it does not count as nil; only "true" and "1" do.
    const QStringView nil = attributes.value(kXsiNs, QStringLiteral("nil"));
    return nil == QLatin1String("true") || nil == QLatin1String("1");
}

void readOperation(QXmlStreamReader &r, SoapRequest &req)
{
    req.operationNs = r.namespaceUri().toString();
    req.operation = r.name().toString();
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        // Skipping namespaced children, names already stored and nil children keeps the first
        // non-nil plain occurrence; for <a>1</a><a>2</a>, "a" holds "1".
        if (!r.namespaceUri().isEmpty() || req.fields.contains(name) || isNil(r.attributes())) {
            r.skipCurrentElement();
            continue;
        }
        // IncludeChildElements joins the text of nested elements instead of failing, so a child
        // with inner structure still yields a value.
        req.fields.insert(name, r.readElementText(QXmlStreamReader::IncludeChildElements));
    }
}

} // namespace

SoapRequest parseSoapRequest(const QByteArray &body)
{
    SoapRequest req;
    QXmlStreamReader r(body);
    // Only the local name is checked here; an unknown envelope namespace leaves envelope as None
    // and parsing goes on.
    if (!r.readNextStartElement() || r.name() != QLatin1String("Envelope")) {
        req.error = r.hasError() ? r.errorString() : QStringLiteral("no SOAP envelope");
        return req;
    }
    if (r.namespaceUri() == QLatin1String(kSoap11EnvelopeNs))
        req.envelope = SoapRequest::Envelope::Soap11;
    else if (r.namespaceUri() == QLatin1String(kSoap12EnvelopeNs))
        req.envelope = SoapRequest::Envelope::Soap12;
    // Body must share the envelope's own namespace, so a Body from the other SOAP version is
    // skipped like any foreign element.
    const QString envNs = r.namespaceUri().toString();

    bool sawBody = false;
    while (r.readNextStartElement()) {
        // A second Body is skipped, so only the first one can supply the operation.
        if (r.namespaceUri() == envNs && r.name() == QLatin1String("Body") && !sawBody) {
            sawBody = true;
            // An empty Body still sets sawBody, so the operation stays empty and no error is
            // recorded.
            if (r.readNextStartElement()) {
                readOperation(r, req);
                // Anything after the first body element is not ours to read.
                while (r.readNextStartElement())
                    r.skipCurrentElement();
            }
        } else {
            r.skipCurrentElement();
        }
    }
    // Read to the end so that a document broken after the body is caught too.
    while (!r.atEnd())
        r.readNext();
    // An XML error takes precedence over "no SOAP body" and leaves wellFormed false.
    if (r.hasError()) {
        req.error = r.errorString();
        return req;
    }
    // From here on, a non-empty error means readable XML that is not a usable SOAP message.
    req.wellFormed = true;
    if (!sawBody)
        req.error = QStringLiteral("no SOAP body");
    return req;
}

QByteArray soapReply(const QString &serviceNs, const QString &responseName,
                     const std::function<void(QXmlStreamWriter &)> &writeReturn)
{
    // Prefixes as a typical Java service writes them; a reader must match
    // by namespace, not by prefix.
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(QLatin1String(kSoap11EnvelopeNs), QStringLiteral("S"));
    w.writeStartElement(QLatin1String(kSoap11EnvelopeNs), QStringLiteral("Envelope"));
    w.writeStartElement(QLatin1String(kSoap11EnvelopeNs), QStringLiteral("Body"));
    // The service namespace is declared on the response element itself.
    w.writeStartElement(QStringLiteral("ns2:") + responseName);
    w.writeAttribute(QStringLiteral("xmlns:ns2"), serviceNs);
    // Without a callback the response element is written empty, with no "return" child.
    if (writeReturn) {
        w.writeStartElement(QStringLiteral("return"));
        writeReturn(w);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray soap11Fault(const QString &faultCode, const QString &faultString)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(QLatin1String(kSoap11EnvelopeNs), QStringLiteral("S"));
    w.writeStartElement(QLatin1String(kSoap11EnvelopeNs), QStringLiteral("Envelope"));
    w.writeStartElement(QLatin1String(kSoap11EnvelopeNs), QStringLiteral("Body"));
    w.writeStartElement(QLatin1String(kSoap11EnvelopeNs), QStringLiteral("Fault"));
    // The code becomes a QName in the envelope's S prefix, so "Client" is written as "S:Client";
    // faultcode and faultstring stay unqualified.
    w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("S:") + faultCode);
    w.writeTextElement(QStringLiteral("faultstring"), faultString);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray soap12Fault(const QString &codeValue, const QString &reason)
{
    const QString env = QLatin1String(kSoap12EnvelopeNs);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(env, QStringLiteral("env"));
    w.writeStartElement(env, QStringLiteral("Envelope"));
    w.writeStartElement(env, QStringLiteral("Body"));
    w.writeStartElement(env, QStringLiteral("Fault"));
    w.writeStartElement(env, QStringLiteral("Code"));
    // The value is prefixed the same way, so "Sender" is written as "env:Sender".
    w.writeTextElement(env, QStringLiteral("Value"), QStringLiteral("env:") + codeValue);
    w.writeEndElement();
    w.writeStartElement(env, QStringLiteral("Reason"));
    w.writeStartElement(env, QStringLiteral("Text"));
    w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("cs"));
    w.writeCharacters(reason);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

void writeTextChild(QXmlStreamWriter &w, const QString &name, const QString &value)
{
    w.writeStartElement(name);
    // from marks the start of the run not yet written.
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        // Below 0x20 XML 1.0 allows only tab, LF and CR; for "a\x1Bb" this writes "a", then
        // "&#27;", then "b".
        if (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        w.writeCharacters(value.mid(from, i - from));
        // writeEntityReference wraps the name in "&" and ";", so "#27" comes out as a numeric
        // character reference.
        w.writeEntityReference(QStringLiteral("#%1").arg(int(c)));
        from = i + 1;
    }
    w.writeCharacters(value.mid(from));
    w.writeEndElement();
}

void writeIntChild(QXmlStreamWriter &w, const QString &name, qint64 value)
{
    w.writeTextElement(name, QString::number(value));
}

void writeBoolChild(QXmlStreamWriter &w, const QString &name, bool value)
{
    w.writeTextElement(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void writeDoubleChild(QXmlStreamWriter &w, const QString &name, double value)
{
    // Fifteen significant digits in 'g' form may switch to exponent notation, as with 1e+20.
    w.writeTextElement(name, QString::number(value, 'g', 15));
}

void writeDateTimeChild(QXmlStreamWriter &w, const QString &name, qint64 utcSeconds)
{
    // ISODate writes whole seconds with a trailing "Z" for UTC.
    w.writeTextElement(name, QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC)
                                 .toString(Qt::ISODate));
}

bool parseDateTime(const QString &text, qint64 *utcSeconds)
{
    // A text without a zone suffix is read by Qt as local time; an explicit offset or "Z" is
    // honoured.
    QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    // After this check the milliseconds are floored, not truncated: -1500 ms gives -1 - 1 = -2
    // seconds.
    if (!dt.isValid())
        return false;
    *utcSeconds = dt.toMSecsSinceEpoch() / 1000
                  - (dt.toMSecsSinceEpoch() % 1000 < 0 ? 1 : 0);
    return true;
}
