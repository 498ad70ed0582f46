// The binding routines against the canteen server simulator: what each call
// sends, what it leaves in the shared state, and what a failed exchange
// leaves behind.
#include "bindingfixture.h"

#include "client/digest.h"

#include <QLocale>

#include <sys/resource.h>

#include <ctime>

using namespace bindingtest;
namespace su = soap_unit;

namespace {

// A request time as its digest text holds it: the milliseconds, grouped by
// three with ",". Written by Qt's English number formatting, not by ours.
std::string digestTime(int64_t seconds)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(seconds) * 1000).toStdString();
}

// Diner "100": three day-list entries of which only the second was issued
// (at 11:32:05 today); O1 and O3 are still to be issued.
QJsonObject novak()
{
    QJsonObject d = diner("100", "Novák", "Jan",
                          {order(501, "O1"), order(502, "O2", 1, 1, "11:32:05"), order(503, "O4")});
    d.insert("credit", 350.5);
    d.insert("mealSize", 13);
    d.insert("pin", "1111");
    d.insert("class", "9.A");
    d.insert("category", "Žák");
    return d;
}

// Every order result of GetOrd, to compare one call's leftovers with another's.
struct OrderState {
    std::string name, state, allSymb;
    double kredit;
    int mealSize, count, itemState;
    su::Table<int32_t, su::ItemSlots> ids, available;
    su::Table<std::string, su::ItemTextSlots> symb, rtr, meal, diets;
    su::TextGrid<su::UzVydanoRows, su::UzVydanoColumns> uzVydano;
    su::Table<std::string, 2> uzLast;
    uint16_t uzCount;

    static OrderState take()
    {
        return {su::StravnikName, su::getOrdState, su::ordItemAllSymb, su::Kredit, su::MealSize,
                su::ordItemCount, su::ordItemState, su::idObj, su::countAvailable, su::mealSymb,
                su::rtrSymb, su::MealName, su::diets, su::UzVydano, su::UzVydanoLast, su::UzVydanoCount};
    }
    bool operator==(const OrderState &) const = default;
};

} // namespace

TEST_F(BindingTest, GetOrdCopiesDinerItemsAndDayList)
{
    startSimulator(simData({novak()}));
    // Rows of entries that are still available hold no earlier diner's meal.
    su::UzVydano[1][1] = "old1";
    su::UzVydano[3][1] = "old3";
    su::mealSymb[3] = "older";
    su::Cip = "100";
    su::GetOrd();

    EXPECT_EQ(su::getOrdState, "OK");
    EXPECT_EQ(su::StravnikName, "Novák Jan");
    EXPECT_EQ(su::MealSize, 3);  // 13 modulo 10
    EXPECT_DOUBLE_EQ(su::Kredit, 350.5);
    EXPECT_EQ(su::ordItemCount, 2);
    EXPECT_EQ(su::ordItemState, 0);
    EXPECT_EQ(su::idObj[1], 501);
    EXPECT_EQ(su::idObj[2], 503);
    EXPECT_EQ(su::idObj[3], 0);
    EXPECT_EQ(su::countAvailable[1], 1);
    EXPECT_EQ(su::countAvailable[3], 0);
    EXPECT_EQ(su::mealSymb[1], "O1");
    EXPECT_EQ(su::rtrSymb[2], "4");
    EXPECT_EQ(su::MealName[1], "Svíčková");
    EXPECT_EQ(su::diets[2], "Šetřící");
    EXPECT_EQ(su::mealSymb[3], "older");

    EXPECT_EQ(su::UzVydanoCount, 3);
    EXPECT_EQ(su::ordItemAllSymb, "O4");
    EXPECT_EQ(su::UzVydano[1][1], "");
    EXPECT_EQ(su::UzVydano[3][1], "");
    const std::array<std::string, 5> row2{"", "O2", "Řízek", "11:32:05", "1"};
    EXPECT_EQ(su::UzVydano[2], row2);
    EXPECT_EQ(su::UzVydanoLast[1], "O2");
    EXPECT_EQ(su::UzVydanoLast[2], "11:32:05");

    // The request carried the chip, the terminal, the token and a digest the
    // simulator accepted (otherwise the state would be its refusal).
    const QString body = requestBodies("getOrd").value(0);
    EXPECT_EQ(requestField(body, "cipKod"), "100");
    EXPECT_EQ(requestField(body, "terminalId"), "7");
    EXPECT_EQ(requestField(body, "token"), QString::fromStdString(TestToken));
}

TEST_F(BindingTest, GetOrdWithEmptyCipLeavesTheChipOut)
{
    startSimulator(simData({novak()}));
    su::Cip.clear();
    su::GetOrd();
    // The digest over terminal, token and time alone was accepted.
    EXPECT_EQ(su::getOrdState, "Neznamý čip");
    const QString body = requestBodies("getOrd").value(0);
    EXPECT_FALSE(body.contains("cipKod"));
    const int64_t created = requestTime(body, "created");
    EXPECT_EQ(requestField(body, "password").toStdString(),
              sha256_hex(TestPrefixSalt + "7" + TestToken + digestTime(created)));
}

TEST_F(BindingTest, GetOrdKeepsTwentyItemsAndTenRows)
{
    // 24 orders: the 4th (O2) and the 24th (O3) were issued, the other 22
    // are items to issue.
    QJsonArray orders;
    for (int i = 1; i <= 24; ++i) {
        if (i == 4)
            orders.append(order(1000 + i, "O2", 1, 1, "10:00:00"));
        else if (i == 24)
            orders.append(order(1000 + i, "O3", 1, 1, "11:00:00"));
        else
            orders.append(order(1000 + i, "O1"));
    }
    startSimulator(simData({diner("300", "Many", "Items", orders)}));
    su::Cip = "300";
    su::GetOrd();

    EXPECT_EQ(su::ordItemCount, 22);
    EXPECT_EQ(su::idObj[20], 1021);  // the 20th item is order 21 (order 4 is not an item)
    EXPECT_EQ(su::UzVydanoCount, 24);
    EXPECT_EQ(su::UzVydano[4][1], "O2");
    EXPECT_EQ(su::UzVydano[4][3], "10:00:00");
    EXPECT_EQ(su::UzVydanoLast[1], "O3");  // from the 24th entry, which has no row
    EXPECT_EQ(su::UzVydanoLast[2], "11:00:00");
    EXPECT_EQ(su::ordItemAllSymb, "O3");
}

// Every way an exchange can fail leaves only the reset values: the
// previous diner's order results stay as they were. A reply trickled in a
// byte every half second (some 900 bytes: minutes) ends at the call's
// deadline, a 100 MiB reply at the size cap, both as no reply; so does one
// that ends right after the start tag of the value its account refers to.
TEST_F(BindingTest, FailedGetOrdLeavesOnlyItsResetValues)
{
    const char *modes[] = {"refuse", "hang", "soap11Fault", "soap12Fault", "httpError", "truncated",
                           "malformed", "foreignNamespace", "trickle", "hugeReply", "accountCut"};
    const client::ClientSettings answered = testClientSettings();
    // The failing call is over within seconds: a hang at the short
    // time-outs, a trickle at the deadline.
    client::ClientSettings failing = withShortTimeouts(answered);
    failing.callDeadlineS = 2;
    startSimulator(simData({novak()}));
    for (const char *mode : modes) {
        SCOPED_TRACE(mode);
        client::setClientSettings(answered);
        su::Cip = "100";
        su::GetOrd();
        ASSERT_EQ(su::getOrdState, "OK");
        OrderState expected = OrderState::take();
        expected.state.clear();
        expected.uzCount = 0;

        client::setClientSettings(failing);
        ASSERT_TRUE(m_sim.control(QJsonObject{{"fault", QJsonObject{{"mode", mode}, {"count", 1}}}}));
        su::GetOrd();
        EXPECT_EQ(OrderState::take(), expected);
        ASSERT_TRUE(m_sim.control(QJsonObject{{"fault", QJsonValue::Null}}));
    }
}

// A reply far larger than any real one is refused as soon as it passes the
// cap, not read whole; one just below the cap is read, its texts cut.
TEST_F(BindingTest, AHugeReplyIsRefusedWithoutBeingReadWhole)
{
    startSimulator(simData({novak()}));
    su::Cip = "100";
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBeforeKiB = usage.ru_maxrss;

    ASSERT_TRUE(m_sim.control(
        QJsonObject{{"fault", QJsonObject{{"mode", "hugeReply"}, {"sizeBytes", 100 << 20}, {"count", 1}}}}));
    su::GetOrd();
    EXPECT_EQ(su::getOrdState, "");
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - peakBeforeKiB, 32 * 1024) << "KiB more at the peak";

    ASSERT_TRUE(m_sim.control(
        QJsonObject{{"fault", QJsonObject{{"mode", "hugeReply"}, {"sizeBytes", 900 << 10}, {"count", 1}}}}));
    su::GetOrd();
    EXPECT_EQ(su::getOrdState, "OK");
    EXPECT_EQ(su::StravnikName, "Novák Jan" + std::string(su::MaxTextLength - 9, 'x'));
}

// Every text a reply brings is cut to MaxTextLength characters, between two
// characters whatever their width: two-, three- and four-byte UTF-8 (the
// last counts two, as the screens count it).
TEST_F(BindingTest, RepliedTextsAreCutBetweenCharacters)
{
    const QString two = QStringLiteral("Ž").repeated(400);
    const QString three = QStringLiteral("€").repeated(400);
    const QString four = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(400);
    const QString ascii = QStringLiteral("x").repeated(1000);
    QJsonObject data = simData({});
    QJsonArray meals = data.value("meals").toArray();
    meals.append(QJsonObject{{"mealSymb", ascii}, {"rtrSymb", three}, {"name", four}, {"diets", three},
                             {"position", 6}});
    data.insert("meals", meals);
    // One portion to issue and one issued, both of the long meal.
    QJsonObject toIssue = order(901, "O1");
    toIssue.insert("meal", ascii);
    QJsonObject issued = order(902, "O1", 1, 1, "10:00:00");
    issued.insert("meal", ascii);
    QJsonObject d = diner("600", "", "", {toIssue, issued});
    d.insert("surname", two);
    d.insert("name", ascii);
    d.insert("class", four);
    d.insert("category", three);
    data.insert("diners", QJsonArray{d});
    data.insert("portions", QJsonObject{{"today", QJsonArray{QJsonObject{
                                                       {"position", 6}, {"mealSize", 3}, {"count", 5}, {"name", four}}}}});
    startSimulator(data);

    su::Cip = "600";
    su::GetOrd();
    ASSERT_EQ(su::getOrdState, "OK");
    su::SearchField = "surname";
    su::SearchValue = "žž";
    su::GetSearchList();
    su::GetMeals();
    ASSERT_EQ(su::getMealsState, "OK");

    struct Text {
        const char *what;
        const std::string &taken;
        QString sent;
    };
    const Text texts[] = {
        {"StravnikName", su::StravnikName, two + " " + ascii},
        {"mealSymb", su::mealSymb[1], ascii},
        {"rtrSymb", su::rtrSymb[1], three},
        {"MealName", su::MealName[1], four},
        {"diets", su::diets[1], three},
        {"ordItemAllSymb", su::ordItemAllSymb, ascii},
        {"UzVydano symbol", su::UzVydano[2][1], ascii},
        {"UzVydano name", su::UzVydano[2][2], four},
        {"UzVydanoLast", su::UzVydanoLast[1], ascii},
        {"search name", su::SearchRows[1][1], two + " " + ascii},
        {"search class", su::SearchRows[1][3], four},
        {"search category", su::SearchRows[1][4], three},
        {"portions name", su::PorceGrid[6][7], four},
    };
    for (const Text &t : texts) {
        SCOPED_TRACE(t.what);
        const QString taken = QString::fromStdString(t.taken);
        EXPECT_EQ(taken.toStdString(), t.taken);  // whole characters only
        EXPECT_TRUE(t.sent.startsWith(taken));
        EXPECT_EQ(taken.size(), qsizetype(su::MaxTextLength));
    }
}

TEST_F(BindingTest, ServerDownLeavesPreviousDiner)
{
    startSimulator(simData({novak()}));
    su::Cip = "100";
    su::GetOrd();
    OrderState expected = OrderState::take();
    expected.state.clear();
    expected.uzCount = 0;

    su::ServerADR = "http://127.0.0.1:" + std::to_string(unusedLoopbackPort()) + "/ws_test_rukk/Vek";
    su::Cip = "200";
    su::GetOrd();
    EXPECT_EQ(OrderState::take(), expected);
}

TEST_F(BindingTest, SetOrdConfirmsTheChosenItem)
{
    startSimulator(simData({novak()}));
    su::Cip = "100";
    su::GetOrd();
    ASSERT_EQ(su::ordItemCount, 2);

    su::SetOrd(2);  // O4: no stock row, the server sends no count
    EXPECT_EQ(su::setOrdState, 1);
    EXPECT_EQ(su::coutMeals, "");
    const QString body = requestBodies("setOrd").value(0);
    EXPECT_EQ(requestField(body, "idObj"), "503");
    EXPECT_EQ(requestField(body, "countMeals"), "1");

    // The same portion again is refused.
    su::SetOrd(2);
    EXPECT_EQ(su::setOrdState, 0);

    // A fault after a successful issue reads as refused.
    su::SetOrd(1);
    ASSERT_EQ(su::setOrdState, 1);
    ASSERT_TRUE(m_sim.control(QJsonObject{{"fault", QJsonObject{{"mode", "soap11Fault"}, {"count", 1}}}}));
    su::SetOrd(1);
    EXPECT_EQ(su::setOrdState, 0);
    EXPECT_EQ(su::coutMeals, "");
}

TEST_F(BindingTest, SetOrdReportsRemainingPortions)
{
    QJsonObject d = diner("400", "Malý", "Karel", {order(1701, "O3", 1)});
    d.insert("mealSize", 3);
    startSimulator(simData({d}, QJsonObject{{"today", QJsonArray{QJsonObject{
                                                             {"position", 3}, {"mealSize", 3}, {"count", 12}}}}}));
    su::Cip = "400";
    su::GetOrd();
    su::SetOrd(1);
    EXPECT_EQ(su::setOrdState, 1);
    EXPECT_EQ(su::coutMeals, "11");
    // The id goes into the digest text with its thousands separator. The
    // simulator accepted the issue, so its digest matched; the text is also
    // written out here.
    const QString body = requestBodies("setOrd").value(0);
    EXPECT_EQ(requestField(body, "idObj"), "1701");
    EXPECT_EQ(requestField(body, "password").toStdString(),
              sha256_hex(TestPrefixSalt + "1,701" + "7" + TestToken + digestTime(requestTime(body, "created"))));
}

TEST_F(BindingTest, SetOrdOutsideTheItemTableSendsNothing)
{
    startSimulator(simData({novak()}));
    su::setOrdState = 1;
    su::coutMeals = "5";
    for (uint8_t k : {uint8_t(0), uint8_t(21), uint8_t(255)}) {
        su::SetOrd(k);
        EXPECT_EQ(su::setOrdState, 0);
        EXPECT_EQ(su::coutMeals, "");
    }
    EXPECT_TRUE(requestBodies("setOrd").isEmpty());
}

TEST_F(BindingTest, PortionsGridFromTodaysReply)
{
    auto portion = [](int position, int mealSize, int count, const char *name) {
        return QJsonObject{{"position", position}, {"mealSize", mealSize}, {"count", count}, {"name", name}};
    };
    const QJsonArray today{portion(3, 1, 5, "Rizoto A"), portion(3, 2, 7, "Rizoto B"),
                           portion(30, 9, 4, "Třicátý"), portion(4, 7, 2, "Čtvrtý"),
                           portion(5, 65538, 8, "Pátý"), portion(31, 1, 9, "Mimo"),
                           portion(0, 1, 9, "Nula")};
    const QJsonArray tomorrow{portion(1, 0, 25, "Guláš")};
    startSimulator(simData({novak()}, QJsonObject{{"today", today}, {"tomorrow", tomorrow}}));
    su::PorceGrid[4][2] = "x";
    su::PorceGrid[31][1] = "untouched";
    su::PorceGrid[31][7] = "untouched";

    const int64_t before = std::time(nullptr);
    su::GetMeals();
    EXPECT_EQ(su::getMealsState, "OK");
    const std::array<std::string, 8> row3{"", "0", "5", "7", "0", "0", "0", "Rizoto B"};
    EXPECT_EQ(su::PorceGrid[3], row3);
    const std::array<std::string, 8> row30{"", "0", "0", "0", "0", "0", "0", "Třicátý"};
    EXPECT_EQ(su::PorceGrid[30], row30);
    const std::array<std::string, 8> row4{"", "0", "0", "0", "0", "0", "0", "Čtvrtý"};
    EXPECT_EQ(su::PorceGrid[4], row4);
    EXPECT_EQ(su::PorceGrid[5][3], "8");  // 65538: low 16 bits are 2
    EXPECT_EQ(su::PorceGrid[1][7], "");
    EXPECT_EQ(su::PorceGrid[31][1], "untouched");
    EXPECT_EQ(su::PorceGrid[31][7], "untouched");
    // The creation date is the server's "now", in local time.
    std::tm local{};
    const time_t t = before;
    localtime_r(&t, &local);
    EXPECT_EQ(su::MealsDate.year, local.tm_year + 1900);
    EXPECT_EQ(su::MealsDate.month, local.tm_mon + 1);

    su::GetMealsDate();
    EXPECT_EQ(su::getMealsState, "OK");
    EXPECT_EQ(su::PorceGrid[1][1], "25");
    EXPECT_EQ(su::PorceGrid[1][7], "Guláš");
    EXPECT_EQ(su::PorceGrid[3][7], "");
    const QString body = requestBodies("getMealsDate").value(0);
    const int64_t tomorrowAsked = requestTime(body, "date") - requestTime(body, "created");
    EXPECT_GE(tomorrowAsked, 86400);
    EXPECT_LE(tomorrowAsked, 86401);  // the clock is read twice

    // Without a reply the state is empty and the grid stays.
    ASSERT_TRUE(m_sim.control(QJsonObject{{"fault", QJsonObject{{"mode", "httpError"}, {"count", 1}}}}));
    su::GetMeals();
    EXPECT_EQ(su::getMealsState, "");
    EXPECT_EQ(su::PorceGrid[1][7], "Guláš");
}

TEST_F(BindingTest, SearchRowsAndTheirEndMarker)
{
    // 49 Šimeks and one Šimková: "šimek" finds 49, "šim" finds 50.
    QJsonArray diners{novak()};
    for (int i = 1; i <= 50; ++i) {
        QJsonObject d = diner(qPrintable(QString::number(5000 + i)), i == 50 ? "Šimková" : "Šimek",
                              qPrintable(QStringLiteral("N%1").arg(i)));
        diners.append(d);
    }
    startSimulator(simData(diners));

    struct Case {
        const char *field, *value;
        int matches;  // rows before the marker; 0 = "End" in row 1
    };
    const Case cases[] = {{"pin", "1111", 1}, {"surname", "šimek", 49}, {"surname", "šim", 0},
                          {"surname", "zzz", 0}, {"pin", "1111", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.value);
        su::SearchField = c.field;
        su::SearchValue = c.value;
        su::GetSearchList();
        EXPECT_EQ(su::SearchRows[c.matches + 1][1], "End");
        if (c.matches > 0) {
            EXPECT_NE(su::SearchRows[c.matches][1], "End");
        }
    }
    // The last case was the PIN search: row 1 is the diner.
    const std::array<std::string, 6> row1{"", "Novák Jan", "100", "9.A", "Žák", ""};
    EXPECT_EQ(su::SearchRows[1], row1);

    // A failed search after a successful one reads as an empty list.
    ASSERT_TRUE(m_sim.control(QJsonObject{{"fault", QJsonObject{{"mode", "malformed"}, {"count", 1}}}}));
    su::GetSearchList();
    EXPECT_EQ(su::SearchRows[1][1], "End");
}

TEST_F(BindingTest, DinerInformationAndTheSearchDigest)
{
    const QJsonArray vydejny{QJsonObject{{"id", 4}, {"poradi", 1}}, QJsonObject{{"id", 9}, {"poradi", 2}},
                             QJsonObject{{"id", 2}, {"poradi", 3}}};
    startSimulator(simData({novak()}, {}, vydejny));
    su::Cip = "100";
    su::GetStravnikInfo();
    EXPECT_EQ(su::StravnikName, "Novák Jan");
    EXPECT_GT(su::StravnikToken.size(), 5u);
    EXPECT_DOUBLE_EQ(su::Kredit, 350.5);
    EXPECT_EQ(su::IdVydejny, 2);

    // The next search digest begins with the diner token.
    su::SearchField = "pin";
    su::SearchValue = "1111";
    su::GetSearchList();
    EXPECT_EQ(su::SearchRows[1][2], "100");
    const QString body = requestBodies("getSearchList").value(0);
    EXPECT_EQ(requestField(body, "password").toStdString(),
              sha256_hex(TestPrefixSalt + su::StravnikToken + "pin" + "1111" + "7" + TestToken
                         + digestTime(requestTime(body, "created"))));

    // A chip the server does not know: no token; name written, the rest kept.
    su::Cip = "999";
    su::GetStravnikInfo();
    EXPECT_EQ(su::StravnikToken, "");
    EXPECT_EQ(su::StravnikName, " ");
    EXPECT_DOUBLE_EQ(su::Kredit, 350.5);
    EXPECT_EQ(su::IdVydejny, 2);

    // No reply: the token is empty and everything else stays.
    su::Cip = "100";
    su::GetStravnikInfo();
    ASSERT_FALSE(su::StravnikToken.empty());
    ASSERT_TRUE(m_sim.control(QJsonObject{{"fault", QJsonObject{{"mode", "refuse"}, {"count", 1}}}}));
    su::StravnikName = "kept";
    su::GetStravnikInfo();
    EXPECT_EQ(su::StravnikToken, "");
    EXPECT_EQ(su::StravnikName, "kept");
}
