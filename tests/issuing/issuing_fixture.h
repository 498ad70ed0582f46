#pragma once
// Whole issuing transactions: the issuing screen and the bulk-issue overlay,
// a simulated canteen server on 127.0.0.1, the reader on a pty, the buzzer on
// a folder laid out like sysfs, the player through the command recorder and
// the manual clock. A transaction starts as in the canteen: a chip line
// arrives from the reader and the next OnChipTimer tick issues it.
#include "terminal/terminal_fixture.h"

#include "hromadny_vydej_unit.h"
#include "client/client_settings.h"
#include "client/soap_unit.h"
#include "platform/clock.h"
#include "platform/timer.h"
#include "support/clientsettings.h"
#include "support/eventwait.h"
#include "support/simulator.h"
#include "support/virtualdisplay.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace issuingtest {

inline const QString kToken = QStringLiteral("4711000000000042");
inline const QString kPrefixSalt = QStringLiteral("Pref1xSalt");
inline const QString kSuffixSalt = QStringLiteral("SuffixSaltText");
inline const QString kVekNs = QStringLiteral("http://vek.issuing.invalid/");
inline const QString kOrdNs = QStringLiteral("http://ord.issuing.invalid/");

inline QJsonObject meal(const char *symb, const char *rtr, const char *name, int position,
                        const char *diets = nullptr, bool otherWindow = false)
{
    QJsonObject m{{"mealSymb", QString::fromUtf8(symb)}, {"rtrSymb", QString::fromUtf8(rtr)},
                  {"name", QString::fromUtf8(name)}, {"position", position}};
    if (diets)
        m.insert("diets", QString::fromUtf8(diets));
    if (otherWindow)
        m.insert("window", "other");
    return m;
}

inline QJsonObject order(int idObj, const char *meal, int count = 1)
{
    return QJsonObject{{"idObj", idObj}, {"meal", meal}, {"count", count}};
}

inline QJsonObject diner(const char *chip, const char *surname, const char *name, int mealSize,
                         double credit, const QJsonArray &orders, int itemState = 0)
{
    QJsonObject d{{"chip", chip},
                  {"surname", QString::fromUtf8(surname)},
                  {"name", QString::fromUtf8(name)},
                  {"mealSize", mealSize},
                  {"credit", credit},
                  {"orders", orders}};
    if (itemState)
        d.insert("itemState", itemState);
    return d;
}

// Meals: O1..O9 with kinds 1..9 (O4 a diet), V1 of another serving window,
// a letter symbol, the symbol 0, a two-character symbol and an empty one
// whose day-list symbol sorts below "0".
inline QJsonArray meals()
{
    return QJsonArray{
        meal("O1", "1", "Svíčková", 1),         meal("O2", "2", "Řízek", 2),
        meal("O3", "3", "Rizoto", 3),           meal("O4", "4", "Dušené maso", 4, "Šetřící"),
        meal("V1", "1", "Bramborák", 5, nullptr, true),
        meal("P1", "P", "Palačinky", 6),        meal("N0", "0", "Polévka", 7),
        meal("D12", "12", "Guláš", 8),          meal("#E", "", "Salát", 9),
        meal("O5", "5", "Těstoviny", 10),       meal("O6", "6", "Kuře", 11),
        meal("O7", "7", "Ryba", 12),            meal("O8", "8", "Knedlíky", 13),
        meal("O9", "9", "Buchty", 14),
    };
}

inline QJsonArray diners()
{
    QJsonObject issued = order(50180, "O3");
    issued.insert("issued", 1);
    issued.insert("issuedAt", "11:32:05");
    return QJsonArray{
        diner("1000000001", "Novák", "Jan", 3, 350.5, {order(50010, "O1")}),
        diner("1000000002", "Malý", "Adam", 0, 20, {order(50020, "O4")}),
        diner("1000000003", "Svobodová", "Eva", 1, 120, {order(50030, "O1")}),
        diner("1000000004", "Černá", "Lucie", 2, 75, {order(50040, "O1")}),
        diner("1000000005", "Beneš", "Karel", 4, 10, {order(50050, "O4")}),
        diner("1000000006", "Král", "Ivan", 7, 5, {order(50060, "O1")}),
        diner("1000000007", "Marek", "Josef", 3, 1, {order(50070, "O2")}),
        diner("1000000008", "Pokorná", "Jana", 3, 2, {order(50080, "N0")}),
        diner("1000000009", "Fiala", "Tomáš", 3, 3, {order(50090, "P1")}),
        diner("1000000010", "Zeman", "Luboš", 3, 4, {order(50100, "D12")}),
        diner("1000000011", "Kolář", "Jiří", 3, 6, {order(50110, "#E")}),
        diner("1000000012", "Nováková", "Tereza", 3, 90, {order(50120, "O2"), order(50121, "O3")}),
        diner("1000000013", "Procházka", "Tomáš", 4, 500, {order(50130, "O1", 3)}),
        diner("1000000014", "Veselá", "Hana", 2, 60, {order(50140, "O1", 2), order(50141, "O2")}),
        diner("1000000015", "Horák", "Pavel", 3, 70,
              {order(50150, "O1"), order(50151, "O2"), order(50152, "O3"), order(50153, "O4"),
               order(50154, "O5"), order(50155, "O6"), order(50156, "O7")}),
        diner("1000000016", "Kučerová", "Marie", 3, 42, {order(50160, "V1")}),
        diner("1000000017", "Horáková", "Jana", 2, 15, {}),
        diner("1000000018", "Dvořák", "Petr", 4, 0, {issued}),
        diner("1000000019", "Veselý", "Martin", 3, 210, {order(50190, "O2")}, 2),
        diner("1000000020", "Bílý", "Ondřej", 3, 11, {}, 2),
        diner("1000000021", "Růžičková", "Alena", 3, 12, {order(50210, "O2")}, 3),
        diner("1000000022", "Němec", "Jakub", 0, 13, {order(50220, "O2")}, 4),
        diner("1000000023", "Urban", "Filip", 1, 14, {order(50230, "O3")}),
        diner("1000000024", "Malá", "Anna", 0, 16, {order(50240, "O1")}),
        // Bulk issues that run out of stock (portionsToday()).
        diner("1000000025", "Jelínek", "Ota", 3, 25, {order(50250, "O8", 3)}),
        diner("1000000026", "Jelínková", "Věra", 3, 26, {order(50260, "O9", 3)}),
        diner("1000000027", "Sýkora", "Jan", 3, 27, {order(50270, "O1", 2), order(50271, "O9"), order(50272, "O8", 3)}),
        diner("1000000028", "Sýkorová", "Iva", 1, 28, {order(50280, "O3"), order(50281, "O9", 2)}),
    };
}

// 50 portions of every meal at every size, but none of O3 at size 1, so that
// its confirmation is refused; of O8 one at size 3 and none at any other
// size, of O9 none at all.
inline QJsonArray portionsToday()
{
    const auto stock = [](int position, int size) {
        if (position == 13)
            return size == 3 ? 1 : 0;
        return position == 14 || (position == 3 && size == 1) ? 0 : 50;
    };
    QJsonArray rows;
    for (int position = 1; position <= 14; ++position) {
        for (int size : {0, 1, 2, 3, 4, 7})
            rows.append(QJsonObject{
                {"position", position}, {"mealSize", size}, {"count", stock(position, size)}, {"name", "x"}});
    }
    return rows;
}

// The secrets file of a terminal that talks to the simulator of simData(),
// with any further [Service] lines and the client's time-outs: at the
// busy-machine bound, so that a reply is taken however late it comes, unless
// the test is about a call that gets none.
inline QByteArray secretsText(const QByteArray &more = {}, int timeoutS = testsupport::BusyMachineTimeoutS)
{
    return ("[Service]\nRequestToken=" + kToken + "\nPrefixSalt=" + kPrefixSalt + "\nSuffixSalt=" + kSuffixSalt
            + "\nVekNamespace=" + kVekNs + "\nOrdNamespace=" + kOrdNs + "\n")
               .toUtf8()
        + testsupport::clientTimeoutKeys(timeoutS) + more;
}

inline QJsonObject simData()
{
    return QJsonObject{
        {"settings", QJsonObject{{"token", kToken},
                                 {"prefixSalt", kPrefixSalt},
                                 {"suffixSalt", kSuffixSalt},
                                 {"vekNamespace", kVekNs},
                                 {"ordNamespace", kOrdNs},
                                 {"maxClockSkewS", 300}}},
        {"meals", meals()},
        {"diners", diners()},
        {"portions", QJsonObject{{"today", portionsToday()}}},
    };
}

} // namespace issuingtest

class IssuingTest : public TerminalTest {
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        soap_unit::resetForTest();
        ASSERT_NE(sim.start(issuingtest::simData()), 0);
        writeSecrets(issuingtest::secretsText());
    }
    void TearDown() override
    {
        overlay.reset();
        TerminalTest::TearDown();
        client::setClientSettings(client::ClientSettings{});
        soap_unit::resetForTest();
    }

    // For a test whose server is made not to answer in time (it hangs or
    // trickles its reply): the client gives up after ShortTimeoutS, so the
    // call ends as "no reply" within seconds, not at the busy-machine bound.
    // In force at once, and in the secrets file of a terminal made later.
    void useShortTimeouts()
    {
        writeSecrets(issuingtest::secretsText({}, testsupport::ShortTimeoutS));
        client::setClientSettings(testsupport::withShortTimeouts(client::clientSettings()));
    }

    // A terminal with the reader and display frames, the issue log and
    // 10-character chips, plus the given [Terminal] keys; once created it is
    // left to run past its start-up buzzer pulse.
    void startTerminal(const QByteArray &terminalKeys = {})
    {
        writeIni("[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                 + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nDisplay=1\nCipLength=10\n"
                 + terminalKeys);
        create();
        overlay = std::make_unique<TFormHromadnyVydej>();
        clock.advance(2500);
        reader.readAvailable();
        commands.calls.clear();
    }

    // The reader sends a chip line; the issue runs on the next tick.
    void readChip(const QByteArray &chip)
    {
        ASSERT_TRUE(reader.write(chip + '\n'));
        ASSERT_TRUE(testsupport::waitUntil([&] { return form->OnChipTimer->enabled(); }))
            << "the chip line was not taken";
        clock.advance(10);
    }

    // A transaction before the one under test; everything it started
    // (buzzer, player, frames) is over and forgotten afterwards.
    void earlierTransaction(const QByteArray &chip)
    {
        readChip(chip);
        clock.advance(3000);
        reader.readAvailable();
        commands.calls.clear();
    }

    // Buzzer edges from now on as "value@ms", over the next three seconds.
    QString buzzerEdges()
    {
        QStringList edges;
        QString last = sysfs.pinValue(17);
        if (last == QLatin1String("1"))
            edges << QStringLiteral("1@0");
        for (int t = 10; t <= 3000; t += 10) {
            clock.advance(10);
            const QString v = sysfs.pinValue(17);
            if (v != last)
                edges << v + QLatin1Char('@') + QString::number(t);
            last = v;
        }
        return edges.join(QLatin1Char(' '));
    }

    // The messages of a log without their time stamps.
    QStringList logFile(const QString &name) const { return testsupport::logMessages(appDir() + name); }

    // The operations the server received, a setOrd with its item id:
    // "getOrd", "setOrd(50010)".
    QStringList serverCalls()
    {
        static const QRegularExpression idObj(QStringLiteral("<idObj>(\\d+)</idObj>"));
        QStringList out;
        for (const QJsonValue &v : sim.requests()) {
            const QJsonObject r = v.toObject();
            QString op = r.value(QLatin1String("operation")).toString();
            const QRegularExpressionMatch m = idObj.match(r.value(QLatin1String("body")).toString());
            if (op == QLatin1String("setOrd") && m.hasMatch())
                op += QLatin1Char('(') + m.captured(1) + QLatin1Char(')');
            out << op;
        }
        return out;
    }

    SimulatorProcess sim;
    std::unique_ptr<TFormHromadnyVydej> overlay;
};
