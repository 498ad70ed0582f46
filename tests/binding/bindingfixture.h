#pragma once
// Shared set-up of the binding tests: the test client settings, which the
// simulator's data repeats, a clean shared state, and a simulator started on
// data built from a few diners and portions.
#include "client/client_settings.h"
#include "client/soap_unit.h"
#include "support/clientsettings.h"
#include "support/loopbackhttpserver.h"
#include "support/simulator.h"
#include "support/soapenvelope.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

namespace bindingtest {

using namespace testsupport;

inline constexpr uint32_t kTerminal = 7;

// Simulator data with the test settings, the day's meals O1..O4 (and V1 of
// another serving window), and the given diners, portions and canteens.
inline QJsonObject simData(const QJsonArray &diners, const QJsonObject &portions = {},
                           const QJsonArray &vydejny = {})
{
    auto meal = [](const char *symb, const char *rtr, const char *name, int position) {
        return QJsonObject{{"mealSymb", symb}, {"rtrSymb", rtr}, {"name", name}, {"position", position}};
    };
    QJsonObject o4 = meal("O4", "4", "Dušené maso, rýže", 4);
    o4.insert("diets", "Šetřící");
    QJsonObject v1 = meal("V1", "1", "Bramborák", 5);
    v1.insert("window", "other");
    return QJsonObject{
        {"settings", QJsonObject{{"token", QString::fromStdString(TestToken)},
                                 {"prefixSalt", QString::fromStdString(TestPrefixSalt)},
                                 {"suffixSalt", QString::fromStdString(TestSuffixSalt)},
                                 {"vekNamespace", QString::fromStdString(VekNs)},
                                 {"ordNamespace", QString::fromStdString(OrdNs)},
                                 {"maxClockSkewS", 300}}},
        {"vydejny", vydejny},
        {"meals", QJsonArray{meal("O1", "1", "Svíčková", 1), meal("O2", "2", "Řízek", 2),
                             meal("O3", "3", "Rizoto", 3), o4, v1}},
        {"diners", diners},
        {"portions", portions}};
}

inline QJsonObject diner(const char *chip, const char *surname, const char *name,
                         const QJsonArray &orders = {})
{
    return QJsonObject{{"chip", chip}, {"surname", surname}, {"name", name}, {"orders", orders}};
}

inline QJsonObject order(int idObj, const char *meal, int count = 1, int issued = 0,
                         const char *issuedAt = nullptr)
{
    QJsonObject o{{"idObj", idObj}, {"meal", meal}, {"count", count}, {"issued", issued}};
    if (issuedAt)
        o.insert("issuedAt", issuedAt);
    return o;
}

// Text of the request child `name`, or a null QString when it is absent.
inline QString requestField(const QString &body, const QString &name)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    const QRegularExpressionMatch m = re.match(body);
    return m.hasMatch() ? m.captured(1) : QString();
}
inline QString requestField(const std::string &body, const QString &name)
{
    return requestField(QString::fromStdString(body), name);
}

// A request's xsd:dateTime child as seconds since 1970 UTC.
template <typename Body>
int64_t requestTime(const Body &body, const QString &name)
{
    return QDateTime::fromString(requestField(body, name), Qt::ISODate).toSecsSinceEpoch();
}

class BindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        soap_unit::resetForTest();
        soap_unit::TerminalID = kTerminal;
    }
    void TearDown() override { soap_unit::resetForTest(); }

    // Starts the simulator and points ServerADR at it.
    void startSimulator(const QJsonObject &data)
    {
        const quint16 port = m_sim.start(data);
        ASSERT_NE(port, 0) << "canteen-sim did not start";
        soap_unit::ServerADR = "http://127.0.0.1:" + std::to_string(port) + "/ws_test_rukk/Vek";
    }

    // The SOAP bodies the simulator received for one operation, oldest first.
    QStringList requestBodies(const QString &operation)
    {
        QStringList out;
        for (const QJsonValue &v : m_sim.requests()) {
            if (v.toObject().value("operation").toString() == operation)
                out.append(v.toObject().value("body").toString());
        }
        return out;
    }

    ScopedClientSettings m_settings;
    SimulatorProcess m_sim;
};

} // namespace bindingtest
