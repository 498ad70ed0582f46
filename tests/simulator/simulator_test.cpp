// The simulator's own rules, exercised with requests written by hand: it
// must refuse what the real server refuses, or it would hide client faults.
#include "support/simulator.h"

#include "client/digest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Settings the simulator is started with and that the hand-built requests sign with. A request
// whose token or salt differs from these is refused, as the case table below shows.
const QString kToken = QStringLiteral("4711000000000042");
const QString kPrefixSalt = QStringLiteral("Pref1xSalt");
const QString kVekNs = QStringLiteral("http://vek.test.invalid/");
const QString kOrdNs = QStringLiteral("http://ord.test.invalid/");
// Terminal id sent in each request and also folded into each digest text, so the field and the
// password must carry the same value.
constexpr uint32_t kTerminal = 7;

// Anna has ordered two portions, but only one portion of her size is left;
// Karel's one portion is plentifully stocked.
QJsonObject testData()
{
    // Meal O1 is at position 1, which ties it to both entries of today's portions; stock is kept
    // per meal size. Anna's credit of 100 comes back as her account in getOrd.
    return QJsonObject{
        {"settings", QJsonObject{{"token", kToken},
                                 {"prefixSalt", kPrefixSalt},
                                 {"suffixSalt", "SuffixSaltText"},
                                 {"vekNamespace", kVekNs},
                                 {"ordNamespace", kOrdNs},
                                 {"maxClockSkewS", 300}}},
        {"meals", QJsonArray{QJsonObject{{"mealSymb", "O1"}, {"rtrSymb", "1"},
                                         {"name", "Svíčková na smetaně"}, {"position", 1}}}},
        {"diners",
         QJsonArray{
             QJsonObject{{"chip", "1001"}, {"pin", "1234"}, {"surname", "Nováková"},
                         {"name", "Anna"}, {"credit", 100}, {"mealSize", 2},
                         {"orders", QJsonArray{QJsonObject{
                                        {"idObj", 7001}, {"meal", "O1"}, {"count", 2}}}}},
             QJsonObject{{"chip", "1002"}, {"pin", "5678"}, {"surname", "Malý"},
                         {"name", "Karel"}, {"mealSize", 3},
                         {"orders", QJsonArray{QJsonObject{
                                        {"idObj", 7002}, {"meal", "O1"}, {"count", 1}}}}}}},
        {"portions", QJsonObject{{"today", QJsonArray{
                                               QJsonObject{{"position", 1}, {"mealSize", 2}, {"count", 1}},
                                               QJsonObject{{"position", 1}, {"mealSize", 3}, {"count", 50}}}}}}};
}

// One child element of the operation, written as <name>value</name> with no escaping, so a value
// must not hold markup characters.
struct Field {
    QString name;
    QString value;
};

// Builds a whole raw HTTP/1.1 request. Connection: close gives one request per exchange.
// SOAPAction is the namespace, "Vek/", the operation and "Request" in quotes, e.g.
// "<ns>Vek/getOrdRequest", which the log check compares exactly.
QByteArray soapPost(const QString &ns, const QString &operation, const QList<Field> &fields,
                    const QByteArray &path = "/ws_test_rukk/Vek")
{
    // The body is built first because the header needs its byte count. For UTF-8 values, bytes and
    // characters differ.
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                      " xmlns:ns1=\"" + ns.toUtf8() + "\"><SOAP-ENV:Body><ns1:" + operation.toUtf8() + ">";
    for (const Field &f : fields)
        body += "<" + f.name.toUtf8() + ">" + f.value.toUtf8() + "</" + f.name.toUtf8() + ">";
    body += "</ns1:" + operation.toUtf8() + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: text/xml; charset=utf-8\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n"
           "SOAPAction: \"" + ns.toUtf8() + "Vek/" + operation.toUtf8() + "Request\"\r\n\r\n" + body;
}

// The created field as an xsd dateTime in UTC, e.g. 0 gives 1970-01-01T00:00:00Z.
QString xsdTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

// The password the simulator checks: SHA-256 hex of the prefix salt followed by the digest text.
// An unsalted digest or one in other letter case is refused.
QString prefixDigest(const std::string &text)
{
    return QString::fromStdString(sha256_hex(kPrefixSalt.toStdString() + text));
}

// created defaults to now, within the simulator's maxClockSkewS of 300. The same value goes into
// the digest text and the created field, or the password would not match.
QByteArray getOrd(const QString &chip, qint64 created = QDateTime::currentSecsSinceEpoch())
{
    const std::string text =
        getOrdDigestText(chip.toStdString(), kTerminal, kToken.toStdString(), created);
    return soapPost(kVekNs, QStringLiteral("getOrd"),
                    {{"cipKod", chip}, {"terminalId", QString::number(kTerminal)},
                     {"token", kToken}, {"created", xsdTime(created)},
                     {"password", prefixDigest(text)}});
}

// Asks for one meal (countMeals 1) of an order. Each call uses up stock in the running simulator,
// so a second call on the same order can be refused.
QByteArray setOrd(int idObj)
{
    const qint64 created = QDateTime::currentSecsSinceEpoch();
    const std::string text = setOrdDigestText(idObj, kTerminal, kToken.toStdString(), created);
    return soapPost(kVekNs, QStringLiteral("setOrd"),
                    {{"idObj", QString::number(idObj)}, {"terminalId", QString::number(kTerminal)},
                     {"countMeals", "1"}, {"token", kToken}, {"created", xsdTime(created)},
                     {"password", prefixDigest(text)}});
}

// contentLength stays -1 when no Content-Length header came, e.g. on a refused connection.
struct HttpReply {
    QByteArray head;
    QByteArray body;
    qint64 contentLength = -1;
};

HttpReply split(const QByteArray &raw)
{
    HttpReply r;
    // Split at the first blank line. With none, all of it is head and the body is empty.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    r.head = end < 0 ? raw : raw.left(end);
    r.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    // The header name is matched in any case, and mid(15) skips the 15 characters of
    // "content-length:". Lines split on '\n' keep their '\r', which trimmed() drops.
    for (const QByteArray &line : r.head.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            r.contentLength = line.mid(15).trimmed().toLongLong();
    return r;
}

// Texts of every element of that local name, in document order.
QStringList texts(const QByteArray &xml, const QString &name)
{
    QStringList out;
    // Only local names are compared, so namespace prefixes do not matter, and nested elements'
    // texts are joined. On malformed XML atEnd() becomes true at the error, so the list holds what
    // was read up to it.
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == name)
            out.append(r.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return out;
}

QString text(const QByteArray &xml, const QString &name)
{
    const QStringList all = texts(xml, name);
    // A null string when absent. Tests treat isEmpty as absent, which cannot tell absence from an
    // empty element.
    return all.isEmpty() ? QString() : all.first();
}

// gtest makes a new fixture for each test, so every test starts its own simulator from testData.
// Stock that setOrd uses in one test is still there in the next.
class SimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(sim.start(testData()), 0); }

    // Only the body; tests that check the status line call split on sim.exchange themselves.
    QByteArray body(const QByteArray &request) { return split(sim.exchange(request)).body; }

    SimulatorProcess sim;
};

TEST_F(SimulatorTest, AnswersAKnownChipWithTheDinersOrderAndLogsTheRequest)
{
    const QByteArray request = getOrd(QStringLiteral("1001"));
    const QByteArray reply = body(request);
    EXPECT_EQ(text(reply, "state"), "OK");
    EXPECT_EQ(text(reply, "surname"), "Nováková");
    EXPECT_EQ(text(reply, "account"), "100");
    EXPECT_EQ(texts(reply, "ordItem").size(), 1);
    EXPECT_EQ(text(reply, "id"), "7001");
    // Anna's order count of 2 is reported as available even though only one portion of her size is
    // stocked.
    EXPECT_EQ(text(reply, "countAvailable"), "2");
    EXPECT_EQ(text(reply, "rtrSymb"), "1");
    EXPECT_EQ(text(reply, "ordItemState"), "0");

    const QJsonArray log = sim.requests();
    ASSERT_EQ(log.size(), 1);
    const QJsonObject entry = log.at(0).toObject();
    EXPECT_EQ(entry.value("path").toString(), "/ws_test_rukk/Vek");
    EXPECT_EQ(entry.value("operation").toString(), "getOrd");
    EXPECT_EQ(entry.value("soapAction").toString(), "\"" + kVekNs + "Vek/getOrdRequest\"");
    // The log keeps the body as sent, byte for byte once turned back into UTF-8.
    EXPECT_EQ(entry.value("body").toString().toUtf8(), split(request).body);
}

TEST_F(SimulatorTest, RefusesEveryRequestThatIsNotGenuine)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::string token = kToken.toStdString();
    // Every case is built from the same now, so each one differs from the genuine request only in
    // the thing its name says.
    const QString genuine = prefixDigest(getOrdDigestText("1001", kTerminal, token, now));
    struct Case {
        const char *what;
        QString token;
        qint64 created;
        QString password;
        bool accepted;
    };
    // The hour-old case lies 3600 s back, past the 300 s skew allowed in testData, even though its
    // digest is correct for that time.
    const Case cases[] = {
        {"genuine", kToken, now, genuine, true},
        {"digest of another chip", kToken, now,
         prefixDigest(getOrdDigestText("1002", kTerminal, token, now)), false},
        {"digest without the salt", kToken, now,
         QString::fromStdString(sha256_hex(getOrdDigestText("1001", kTerminal, token, now))), false},
        {"digest in capitals", kToken, now, genuine.toUpper(), false},
        {"no digest", kToken, now, QString(), false},
        {"wrong token", QStringLiteral("4711000000000043"), now,
         prefixDigest(getOrdDigestText("1001", kTerminal, "4711000000000043", now)), false},
        {"request an hour old", kToken, now - 3600,
         prefixDigest(getOrdDigestText("1001", kTerminal, token, now - 3600)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<Field> fields{{"cipKod", "1001"}, {"terminalId", QString::number(kTerminal)},
                            {"token", c.token}, {"created", xsdTime(c.created)}};
        // An empty password leaves the field out entirely rather than sending it empty.
        if (!c.password.isEmpty())
            fields.append({"password", c.password});
        const QByteArray reply = body(soapPost(kVekNs, QStringLiteral("getOrd"), fields));
        const QString state = text(reply, "state");
        // A refusal still carries a state text; it is told apart from acceptance only by that text
        // not being "OK" and by the missing order and surname.
        EXPECT_FALSE(state.isEmpty());
        EXPECT_EQ(state == "OK", c.accepted) << state.toStdString();
        EXPECT_EQ(texts(reply, "ordItem").isEmpty(), !c.accepted);
        EXPECT_EQ(text(reply, "surname").isEmpty(), !c.accepted);
    }
}

TEST_F(SimulatorTest, UnknownChipIsNamedSo)
{
    const QByteArray reply = body(getOrd(QStringLiteral("9999")));
    EXPECT_EQ(text(reply, "state"), "Neznamý čip");
    EXPECT_TRUE(texts(reply, "ordItem").isEmpty());
    // ordItemState is 0 here too, as for a diner with pending items.
    EXPECT_EQ(text(reply, "ordItemState"), "0");
}

TEST_F(SimulatorTest, TheLastPortionIsIssuedOnce)
{
    // Size-2 stock is 1 and Anna's order count is 2. The first issue takes the one portion (stock
    // 1→0, order 2→1), and the second is refused for lack of stock without touching the order.
    const QByteArray first = body(setOrd(7001));
    EXPECT_EQ(text(first, "result"), "true");
    EXPECT_EQ(text(first, "coutMeals"), "0");

    const QByteArray second = body(setOrd(7001));
    EXPECT_EQ(text(second, "result"), "false");
    EXPECT_EQ(text(second, "coutMeals"), "0");

    // Anna still has one ordered portion; only the kitchen ran out.
    const QByteArray order = body(getOrd(QStringLiteral("1001")));
    EXPECT_EQ(text(order, "countAvailable"), "1");
}

TEST_F(SimulatorTest, AServedDinerIsAnsweredAsAlreadyIssued)
{
    // Karel ordered 1 of 50 in stock. The first issue serves his whole order, and the second is
    // refused because nothing is left ordered, not for lack of stock.
    EXPECT_EQ(text(body(setOrd(7002)), "result"), "true");
    EXPECT_EQ(text(body(setOrd(7002)), "result"), "false");

    // A fully served order no longer appears under ordItem. It is under ordItemAll, marked not
    // available, with a display time.
    const QByteArray order = body(getOrd(QStringLiteral("1002")));
    EXPECT_EQ(text(order, "state"), "OK");
    EXPECT_EQ(text(order, "ordItemState"), "1");
    EXPECT_TRUE(texts(order, "ordItem").isEmpty());
    ASSERT_EQ(texts(order, "ordItemAll").size(), 1);
    EXPECT_EQ(text(order, "available"), "false");
    EXPECT_EQ(text(order, "mealSymb"), "O1");
    EXPECT_FALSE(text(order, "timeDisplay").isEmpty());
}

TEST_F(SimulatorTest, EachFaultModeActsOnceThenTheServerAnswersAgain)
{
    // Makes a checker for one status code. The space after the code keeps, e.g., 50 from matching
    // 500.
    const auto status = [](int code) {
        return [code](const HttpReply &r) {
            EXPECT_TRUE(r.head.startsWith("HTTP/1.1 " + QByteArray::number(code) + " ")) << r.head.constData();
        };
    };
    struct Case {
        const char *mode;
        QJsonObject extra;
        std::function<void(const HttpReply &)> check;
    };
    const Case cases[] = {
        {"soap11Fault", {{"faultString", "Databáze nedostupná"}}, [&](const HttpReply &r) {
             status(500)(r);
             EXPECT_EQ(text(r.body, "faultcode"), "S:Server");
             EXPECT_EQ(text(r.body, "faultstring"), "Databáze nedostupná");
         }},
        {"soap12Fault", {}, [&](const HttpReply &r) {
             status(500)(r);
             EXPECT_TRUE(r.head.contains("application/soap+xml"));
             EXPECT_TRUE(r.body.contains("http://www.w3.org/2003/05/soap-envelope"));
             EXPECT_EQ(text(r.body, "Value"), "env:Receiver");
         }},
        {"httpError", {{"status", 502}}, [&](const HttpReply &r) {
             status(502)(r);
             EXPECT_FALSE(r.body.contains("Envelope"));
         }},
        {"truncated", {}, [&](const HttpReply &r) {
             status(200)(r);
             // truncated declares a Content-Length longer than the body it sends.
             EXPECT_LT(r.body.size(), r.contentLength);
         }},
        {"malformed", {}, [&](const HttpReply &r) {
             status(200)(r);
             QXmlStreamReader xml(r.body);
             while (!xml.atEnd())
                 xml.readNext();
             EXPECT_TRUE(xml.hasError());
         }},
        {"foreignNamespace", {}, [&](const HttpReply &r) {
             status(200)(r);
             QXmlStreamReader xml(r.body);
             // Descends Envelope, Body, then the response element; the EXPECT after it confirms
             // the walk stopped there and did not run out.
             while (xml.readNextStartElement() && xml.name() != QLatin1String("getOrdResponse")) {}
             EXPECT_EQ(xml.name(), QLatin1String("getOrdResponse"));
             EXPECT_FALSE(xml.namespaceUri().isEmpty());
             EXPECT_NE(xml.namespaceUri(), kVekNs);
         }},
        {"delay", {{"delayMs", 20}}, [&](const HttpReply &r) {
             status(200)(r);
             EXPECT_EQ(text(r.body, "state"), "OK");
         }},
        {"refuse", {}, [&](const HttpReply &r) { EXPECT_TRUE(r.head.isEmpty()) << r.head.constData(); }},
        // Byte by byte, but the same reply in the end.
        {"trickle", {{"intervalMs", 1}}, [&](const HttpReply &r) {
             status(200)(r);
             EXPECT_EQ(r.body.size(), r.contentLength);
             EXPECT_EQ(text(r.body, "state"), "OK");
             EXPECT_EQ(text(r.body, "surname"), "Nováková");
         }},
        // The diner's name grown until the body has the size asked for; the
        // rest of the reply is still there after it.
        {"hugeReply", {{"sizeBytes", 3 * 1024 * 1024}}, [&](const HttpReply &r) {
             status(200)(r);
             EXPECT_EQ(r.contentLength, 3 * 1024 * 1024);
             EXPECT_EQ(r.body.size(), r.contentLength);
             const QString name = text(r.body, "name");
             EXPECT_TRUE(name.startsWith("Annaxxx"));
             // The name fills the 3 MiB body except for at most 2048 bytes of surrounding
             // envelope.
             EXPECT_GT(name.size(), 3 * 1024 * 1024 - 2048);
             EXPECT_EQ(text(r.body, "state"), "OK");
         }},
        // The order by reference, its lists last, the body cut just inside
        // the last entry of the list asked for.
        {"referenceCut", {}, [&](const HttpReply &r) {
             status(200)(r);
             EXPECT_EQ(r.body.size(), r.contentLength);
             EXPECT_TRUE(r.body.contains("<return href=\"#r1\"/></ns2:getOrdResponse><ns2:vekOrder xmlns:ns2=\""
                                         + kVekNs.toUtf8() + "\" id=\"r1\"><account>"));
             // With no list named, the last list, ordItemAll, is the one cut.
             EXPECT_TRUE(r.body.endsWith("<ordItemAll><available>true</available>")) << r.body.constData();
             EXPECT_LT(r.body.indexOf("<state>OK</state>"), r.body.indexOf("<ordItem>"));
         }},
        {"referenceCut", {{"list", "ordItem"}}, [&](const HttpReply &r) {
             EXPECT_TRUE(r.body.endsWith("<ordItem><beep>0</beep>")) << r.body.constData();
             EXPECT_FALSE(r.body.contains("<ordItemAll>"));
         }},
        // The account by reference, the body ending right after the start
        // tag of its value.
        {"accountCut", {}, [&](const HttpReply &r) {
             status(200)(r);
             EXPECT_EQ(r.body.size(), r.contentLength);
             EXPECT_FALSE(r.body.contains("<account>"));
             EXPECT_TRUE(r.body.contains("<return><account href=\"#a1\"/><mealSize>2</mealSize>"));
             EXPECT_EQ(text(r.body, "state"), "OK");
             EXPECT_TRUE(r.body.endsWith("</ns2:getOrdResponse><xsd:double xmlns:xsd=\"http://www.w3.org/2001/"
                                         "XMLSchema\" id=\"a1\">"))
                 << r.body.constData();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case's extra keys plus mode and count 1. Since every fault ends after one reply,
        // the cases do not depend on their order.
        QJsonObject fault = c.extra;
        fault.insert("mode", c.mode);
        fault.insert("count", 1);
        ASSERT_TRUE(sim.control({{"fault", fault}}));
        c.check(split(sim.exchange(getOrd(QStringLiteral("1001")))));
        // The request after each fault must get a normal reply, proving the count of 1 was used
        // up.
        const HttpReply after = split(sim.exchange(getOrd(QStringLiteral("1001"))));
        EXPECT_TRUE(after.head.startsWith("HTTP/1.1 200 "));
        EXPECT_EQ(text(after.body, "state"), "OK");
    }
}

TEST_F(SimulatorTest, AFaultWithoutCountLastsUntilCleared)
{
    // A fault with no count stays until a null fault is sent.
    ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "httpError"}, {"status", 503}}}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sim.exchange(getOrd(QStringLiteral("1001"))).startsWith("HTTP/1.1 503 "));
    ASSERT_TRUE(sim.control({{"fault", QJsonValue::Null}}));
    EXPECT_TRUE(sim.exchange(getOrd(QStringLiteral("1001"))).startsWith("HTTP/1.1 200 "));
}

} // namespace

namespace {

TEST(SimulatorDemoData, ServesEachDinerOfTheDemo)
{
    // Requests are built from the demo's own settings rather than the test constants; only
    // kTerminal is shared. The simulator is started from the demo file that demoData describes.
    const QJsonObject demo = SimulatorProcess::demoData();
    const QJsonObject settings = demo.value("settings").toObject();
    const QString token = settings.value("token").toString();
    const std::string salt = settings.value("prefixSalt").toString().toStdString();
    // Lengths the demo settings must have: token 16, prefix salt 10, suffix salt 14.
    ASSERT_EQ(token.size(), 16);
    ASSERT_EQ(salt.size(), 10u);
    ASSERT_EQ(settings.value("suffixSalt").toString().size(), 14);

    SimulatorProcess sim;
    ASSERT_NE(sim.startWithFile(SimulatorProcess::demoDataPath()), 0);
    const QJsonArray diners = demo.value("diners").toArray();
    ASSERT_FALSE(diners.isEmpty());
    for (const QJsonValue &d : diners) {
        const QString chip = d.toObject().value("chip").toString();
        SCOPED_TRACE(chip.toStdString());
        const qint64 created = QDateTime::currentSecsSinceEpoch();
        const std::string digestText =
            getOrdDigestText(chip.toStdString(), kTerminal, token.toStdString(), created);
        const QByteArray reply = split(sim.exchange(soapPost(
            settings.value("vekNamespace").toString(), QStringLiteral("getOrd"),
            {{"cipKod", chip}, {"terminalId", QString::number(kTerminal)}, {"token", token},
             {"created", xsdTime(created)},
             {"password", QString::fromStdString(sha256_hex(salt + digestText))}}))).body;
        EXPECT_EQ(text(reply, "state"), "OK");
        EXPECT_EQ(text(reply, "surname"), d.toObject().value("surname").toString());
    }
}

} // namespace
