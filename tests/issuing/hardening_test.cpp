// What a hostile or broken server must not do to the counter: a count that
// would confirm for ever, a name that is markup or forges a log line.
#include "issuing_fixture.h"

using namespace imealtor_unit;
using namespace issuingtest;

namespace {

class HostileServerTest : public IssuingTest {
protected:
    // The simulator again, with these diners added to the usual data and
    // these stock rows before the usual ones (the first row of a meal and
    // size is the one that counts).
    void restartWith(const QJsonArray &extraDiners, const QJsonArray &stock = {})
    {
        QJsonObject data = simData();
        QJsonArray all = data.value("diners").toArray();
        for (const QJsonValue &d : extraDiners)
            all.append(d);
        data.insert("diners", all);
        QJsonArray today = stock;
        for (const QJsonValue &row : portionsToday())
            today.append(row);
        data.insert("portions", QJsonObject{{"today", today}});
        sim.stop();
        ASSERT_NE(sim.start(data), 0);
    }
};

} // namespace

TEST_F(HostileServerTest, APortionCountAboveAHundredIsTakenAsAHundred)
{
    // Stock enough for every confirmation the terminal may send.
    restartWith({diner("1000000090", "Hladový", "Petr", 3, 1, {order(50900, "O1", 2147483647)})},
                {QJsonObject{{"position", 1}, {"mealSize", 3}, {"count", 1000}, {"name", "x"}}});
    startTerminal("HromadnyVydej=1\n");
    readChip("1000000090");

    const QStringList calls = serverCalls();
    EXPECT_EQ(calls.count(QStringLiteral("setOrd(50900)")), 100);
    EXPECT_EQ(calls.size(), 101);
    EXPECT_EQ(form->LabelMealName->text(), QStringLiteral("100ks - Svíčková"));
    EXPECT_EQ(HromadnyPocet[1], 100);
    EXPECT_TRUE(Historie[1].meal.startsWith(QStringLiteral("100x")));
    const QString clamp = QStringLiteral(" - Server poslal počet porcí 2147483647 u objednávky 1, vydávám nejvýše 100");
    EXPECT_EQ(logFile(QStringLiteral("terminal.log")).count(clamp), 1);
    EXPECT_EQ(logFile(QStringLiteral("Vydej.log")).count(clamp), 1);
}

TEST_F(HostileServerTest, ANameIsShownAndLoggedAsItsOwnPlainText)
{
    const QString forged = QStringLiteral("15.12.2026 09:00:00.000 - Výdej se podařil");
    restartWith({diner("1000000091", "<img src='/dev/zero'>", "<b>Jan</b>", 3, 1, {order(50910, "O1")}),
                 diner("1000000092", "Novák\n15.12.2026 09:00:00.000 - Výdej se podařil\r", "Jan", 3, 1,
                       {order(50920, "O1")})});
    startTerminal();

    readChip("1000000091");
    EXPECT_EQ(form->NameLabel->text(), QStringLiteral("<img src='/dev/zero'> <b>Jan</b>"));
    EXPECT_EQ(form->NameLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->HistorieLabel1->textFormat(), Qt::PlainText);

    clock.advance(3000);
    const QStringList before = logFile(QStringLiteral("Vydej.log"));
    readChip("1000000092");
    const QStringList after = logFile(QStringLiteral("Vydej.log")).mid(before.size());
    // Every entry still starts with " - "; the forged text stays inside the
    // name's entry.
    for (const QString &line : after)
        EXPECT_TRUE(line.startsWith(QStringLiteral(" - "))) << line.toStdString();
    EXPECT_EQ(after.filter(forged).size(), 1);
    EXPECT_TRUE(after.filter(forged).first().startsWith(QStringLiteral(" - Strávník: Čip: 1000000092, Jméno: Novák ")));
}
