#pragma once
// The simulator's own reading of SOAP requests and writing of replies,
// independent of the client's generated message layer so that it checks the
// client's wire form rather than mirroring it.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

class QXmlStreamWriter;

inline constexpr char kSoap11EnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kSoap12EnvelopeNs[] = "http://www.w3.org/2003/05/soap-envelope";

struct SoapRequest {
    enum class Envelope { None, Soap11, Soap12 };
    bool wellFormed = false;
    QString error;              // why the body could not be read
    Envelope envelope = Envelope::None;
    QString operationNs;        // namespace and local name of the body's element
    QString operation;
    // Unqualified children of the operation element, first occurrence each;
    // a nil child counts as absent.
    // Children that carry a namespace are skipped: a literal service ignores
    // them.
    QHash<QString, QString> fields;

    bool has(const QString &name) const { return fields.contains(name); }
    QString value(const QString &name) const { return fields.value(name); }
};

SoapRequest parseSoapRequest(const QByteArray &body);

// A document/literal SOAP 1.1 reply: the response element, qualified with
// the service namespace, around one unqualified "return" child whose content
// writeReturn writes (nothing when writeReturn is empty).
QByteArray soapReply(const QString &serviceNs, const QString &responseName,
                     const std::function<void(QXmlStreamWriter &)> &writeReturn);

QByteArray soap11Fault(const QString &faultCode, const QString &faultString);
QByteArray soap12Fault(const QString &codeValue, const QString &reason);

// Child writers for reply content; each writes an unqualified element. A
// control character that XML cannot carry as it is goes as a numeric
// character reference ("&#27;"), as some servers send it.
void writeTextChild(QXmlStreamWriter &w, const QString &name, const QString &value);
void writeIntChild(QXmlStreamWriter &w, const QString &name, qint64 value);
void writeBoolChild(QXmlStreamWriter &w, const QString &name, bool value);
void writeDoubleChild(QXmlStreamWriter &w, const QString &name, double value);
void writeDateTimeChild(QXmlStreamWriter &w, const QString &name, qint64 utcSeconds);

// xsd:dateTime text to UTC seconds; false when the text is no date-time.
bool parseDateTime(const QString &text, qint64 *utcSeconds);
