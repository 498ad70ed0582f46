// The replacement issue against the simulated server: the surname search,
// the grid, the order states filled in the background, and "VYDAT" on a
// stand-alone or master terminal (issues here) and on a slave (forwards).
#include "udp/udp_fixture.h"

#include "nahrvydej_unit.h"
#include "thread_unit.h"
#include "client/soap_unit.h"
#include "platform/timer.h"
#include "support/wholetexts.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>

#include <optional>

using namespace imealtor_unit;
using nahrvydej_unit::FormNahrVydej;

namespace {

// What the server was asked, in order: the chip of each getOrd, and the
// bodies of the searches.
QStringList requested(SimulatorProcess &sim, const QString &operation, const QString &element)
{
    const QRegularExpression value(QStringLiteral("<%1>([^<]*)</%1>").arg(element));
    QStringList out;
    for (const QJsonValue &v : sim.requests()) {
        const QJsonObject r = v.toObject();
        if (r.value(QLatin1String("operation")).toString() == operation)
            out << value.match(r.value(QLatin1String("body")).toString()).captured(1);
    }
    return out;
}

QStringList kovarChips(int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << QStringLiteral("20000000%1").arg(n, 2, 10, QLatin1Char('0'));
    return out;
}

} // namespace

class ReplacementTest : public UdpTest {
protected:
    void TearDown() override
    {
        delete FormNahrVydej;
        UdpTest::TearDown();
    }

    // The issuing screen up, and a tap on the diner's name.
    TFormNahrVydej *open()
    {
        form->show();
        form->NameLabelClick();
        return FormNahrVydej;
    }

    // Taps the letters on the screen's keyboard.
    static void type(TFormNahrVydej *screen, const QString &letters)
    {
        for (const QChar letter : letters)
            screen->findChild<QPushButton *>(QStringLiteral("Button") + letter)->click();
    }

    static void search(TFormNahrVydej *screen, const QString &letters)
    {
        type(screen, letters);
        emit screen->ImageSearch->clicked();
    }

    // Searches, for a test that goes on to act on the rows found: a search
    // without a reply leaves the grid empty, and the test would otherwise
    // fail far from the cause, or pass without having done anything.
    static ::testing::AssertionResult searchFinds(TFormNahrVydej *screen, const QString &letters)
    {
        search(screen, letters);
        if (screen->resultRows() > 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the search for \"" << letters.toStdString() << "\" brought no rows (no reply from the server?)";
    }

    // Lets the background check run to its end, each query answered before
    // the next tick.
    void runCheck(TFormNahrVydej *screen)
    {
        while (screen->TimerThread->enabled()) {
            clock.advance(20);
            ASSERT_TRUE(testsupport::waitUntil([] { return !thread_unit::queriesUnderWay(); }));
        }
    }

    // The cells of one grid column, rows 1..n.
    static QStringList column(const TFormNahrVydej *screen, int col, int rows)
    {
        QStringList out;
        for (int r = 1; r <= rows; ++r) {
            const QTableWidgetItem *item = screen->StringGrid->item(r - 1, col);
            out << (item ? item->text() : QString());
        }
        return out;
    }

    // Leaves through "VYDAT" and lets the deferred release happen.
    void issue(TFormNahrVydej *screen, int row)
    {
        screen->StringGrid->setCurrentCell(row - 1, 0);
        screen->ButtonVydat->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ReplacementTest, KeyboardTypesCapitalsAndTheSearchSendsThemLowerCase)
{
    startTerminal();
    TFormNahrVydej *screen = open();
    ASSERT_NE(screen, nullptr);
    for (const QLabel *label : screen->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    type(screen, QStringLiteral("NOVX"));
    EXPECT_EQ(screen->Edit1->text(), QStringLiteral("NOVX"));
    emit screen->ImageBack->clicked();
    EXPECT_EQ(screen->Edit1->text(), QStringLiteral("NOV"));
    emit screen->ImageDelete->clicked();
    EXPECT_EQ(screen->Edit1->text(), QString());
    emit screen->ImageBack->clicked();
    EXPECT_EQ(screen->Edit1->text(), QString());

    search(screen, QStringLiteral("NOV"));
    EXPECT_EQ(requested(sim, QStringLiteral("getSearchList"), QStringLiteral("value")),
              QStringList{QStringLiteral("nov")});
    EXPECT_EQ(requested(sim, QStringLiteral("getSearchList"), QStringLiteral("field")),
              QStringList{QStringLiteral("surname")});
    // One search per opening: the keyboard is gone, the list and "VYDAT" are up.
    EXPECT_TRUE(screen->PanelKeyb->isHidden());
    EXPECT_FALSE(screen->StringGrid->isHidden());
    EXPECT_FALSE(screen->ButtonVydat->isHidden());
    EXPECT_EQ(column(screen, 0, 3),
              (QStringList{QStringLiteral("Novák Jan"), QStringLiteral("Nováková Tereza"), QString()}));
}

TEST_F(ReplacementTest, FortyMatchesShowTwentyNineRowsWithTheirOrderStates)
{
    startTerminal();
    TFormNahrVydej *screen = open();
    ASSERT_NE(screen, nullptr);
    // No issue runs on the issuing screen meanwhile.
    EXPECT_FALSE(form->ImageStop->isHidden());
    EXPECT_FALSE(form->isVisible());

    search(screen, QStringLiteral("KOV"));
    ASSERT_EQ(screen->resultRows(), 29);
    EXPECT_EQ(column(screen, 0, 30).mid(27),
              (QStringList{QStringLiteral("Kovář A28"), QStringLiteral("Kovář A29"), QString()}));
    EXPECT_EQ(column(screen, 1, 2), (QStringList{QStringLiteral("2.B"), QStringLiteral("3.B")}));
    EXPECT_EQ(column(screen, 2, 8),
              (QStringList{QStringLiteral("V"), QStringLiteral("D"), QStringLiteral("M"), QStringLiteral("S"),
                           QStringLiteral("D"), QString(), QString(), QStringLiteral("V")}));
    // The one diner without a category is logged once.
    EXPECT_EQ(logMessages().count(QStringLiteral(" - Není definovaný symbol u některé velikosti porce (vyjímka)")), 1)
        << logMessages().join(u'\n').toStdString();
    EXPECT_EQ(screen->SelectedRow, 1);

    runCheck(screen);
    EXPECT_EQ(requested(sim, QStringLiteral("getOrd"), QStringLiteral("cipKod")), kovarChips(1, 29));
    EXPECT_EQ(column(screen, 3, 8),
              (QStringList{QStringLiteral("U"), QStringLiteral("1"), QStringLiteral("L"), QStringLiteral("0"),
                           QString(), QStringLiteral("P"), QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_EQ(column(screen, 3, 30).mid(28), (QStringList{QStringLiteral("0"), QString()}));
}

TEST_F(ReplacementTest, ClosingDuringAQueryDropsItsResult)
{
    startTerminal();
    TFormNahrVydej *screen = open();
    ASSERT_TRUE(searchFinds(screen, QStringLiteral("KOV")));
    // The first order query (an already-issued diner) answers late.
    ASSERT_TRUE(sim.control(QJsonObject{{"fault", QJsonObject{{"mode", "delay"}, {"delayMs", 1500}, {"count", 1}}}}));
    clock.advance(20);
    ASSERT_TRUE(thread_unit::queriesUnderWay());
    emit screen->ButtonExit->clicked();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FormNahrVydej, nullptr);
    EXPECT_TRUE(form->ImageStop->isHidden());
    EXPECT_TRUE(form->isVisible());

    // The next opening starts empty, and its rows get their own states only.
    screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->PanelKeyb->isHidden());
    EXPECT_EQ(screen->Edit1->text(), QString());
    ASSERT_TRUE(searchFinds(screen, QStringLiteral("NOV")));
    runCheck(screen);
    EXPECT_EQ(column(screen, 3, 3), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QString()}));
}

// A background query is given 2500 ms of the check's clock: its answer
// taken within them is written and the next row is asked; one that comes
// later finds the check stopped, is not written, and no further row is
// asked. The query is held up meanwhile by a call that holds the client, as
// an issue's query to a slow server does.
TEST_F(ReplacementTest, TheCheckWaitsTwoAndAHalfSecondsForAnAnswerAndDropsALaterOne)
{
    const struct {
        int heldMs; // from the search until the query may go on
        const char *state;
        int rowsAsked;
        bool checking;
    } cases[] = {{2500, "U", 2, true}, {2520, "", 1, false}};
    startTerminal();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heldMs);
        TFormNahrVydej *screen = open();
        ASSERT_TRUE(searchFinds(screen, QStringLiteral("KOV")));
        ASSERT_TRUE(sim.control(QJsonObject{{"clearRequests", true}}));
        {
            soap_unit::ClientLockGuard busyClient;
            // The first tick starts row 1's query.
            clock.advance(c.heldMs);
            ASSERT_TRUE(thread_unit::queriesUnderWay());
        }
        ASSERT_TRUE(testsupport::waitUntil([] { return !thread_unit::queriesUnderWay(); }, 10000));
        clock.advance(20);
        ASSERT_TRUE(testsupport::waitUntil([] { return !thread_unit::queriesUnderWay(); }, 10000));

        EXPECT_EQ(column(screen, 3, 2), (QStringList{QString::fromLatin1(c.state), QString()}));
        EXPECT_EQ(requested(sim, QStringLiteral("getOrd"), QStringLiteral("cipKod")), kovarChips(1, c.rowsAsked));
        EXPECT_EQ(screen->TimerThread->enabled(), c.checking);
        emit screen->ButtonExit->clicked();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ReplacementTest, VydatIssuesTheChosenDinerHereUnconverted)
{
    const struct {
        const char *role;
        int row;
        const char *chip;
        const char *symbol;
    } cases[] = {
        // The background check asked for row 2 last; row 1 is issued.
        {"", 1, "1000000001", "1"},
        {"master", 2, "1000000012", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.role);
        form.reset();
        // A converted code would be another number.
        startTerminal(linkKeys(c.role) + "HexToDec=1\n");
        TFormNahrVydej *screen = open();
        ASSERT_TRUE(searchFinds(screen, QStringLiteral("NOV")));
        runCheck(screen);
        ASSERT_TRUE(sim.control(QJsonObject{{"clearRequests", true}}));

        issue(screen, c.row);
        EXPECT_EQ(FormNahrVydej, nullptr);
        EXPECT_TRUE(form->ImageStop->isHidden());
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->ReaderStopTimer->enabled());
        ASSERT_TRUE(form->OnChipTimer->enabled());
        clock.advance(10);
        EXPECT_EQ(requested(sim, QStringLiteral("getOrd"), QStringLiteral("cipKod")),
                  QStringList{QString::fromLatin1(c.chip)});
        EXPECT_EQ(form->MealLabel->text(), QString::fromLatin1(c.symbol));
        clock.advance(3000);
    }
}

TEST_F(ReplacementTest, VydatOnASlaveForwardsOneChipAndIssuesNothing)
{
    udptest::PeerSocket master;
    ASSERT_TRUE(master.bind(udptest::MasterAddress, slavePort));
    startLinkedTerminal("slave");

    TFormNahrVydej *screen = open();
    ASSERT_TRUE(searchFinds(screen, QStringLiteral("NOV")));
    issue(screen, 2);
    EXPECT_EQ(FormNahrVydej, nullptr);
    EXPECT_FALSE(form->OnChipTimer->enabled());
    EXPECT_FALSE(ManualCip);
    std::optional<udptest::Datagram> d = master.receive();
    ASSERT_TRUE(d) << "nothing was forwarded";
    EXPECT_EQ(d->sender, udptest::SlaveAddress);
    EXPECT_EQ(d->data, QByteArray("<START>Cip1=1000000012<STOP>"));

    // The next datagram is the next forwarded diner's: the first went once.
    screen = open();
    ASSERT_TRUE(searchFinds(screen, QStringLiteral("NOV")));
    issue(screen, 1);
    d = master.receive();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->data, QByteArray("<START>Cip1=1000000001<STOP>"));
    EXPECT_TRUE(requested(sim, QStringLiteral("setOrd"), QStringLiteral("idObj")).isEmpty());
}

// A chip code from the server that holds the link's keys, a ";" and its
// stop tag: the slave forwards it as one chip and nothing more, and its
// master, hearing the datagram on its own receiver, asks the server for that
// code alone, never for the part before the ";" (Dobrý Jan's chip).
TEST_F(ReplacementTest, AChipHoldingTheLinksKeysReachesTheMasterAsOneCode)
{
    const char *const hostileChip = "3001234567; His3=FORGED; <STOP>";
    QJsonObject data = udptest::simData();
    QJsonArray diners = data.value("diners").toArray();
    diners.append(issuingtest::diner(hostileChip, "Zloduch", "Jan", 3, 10, {}));
    diners.append(issuingtest::diner("3001234567", "Dobrý", "Jan", 3, 30, {issuingtest::order(70010, "O1")}));
    data.insert("diners", diners);
    sim.stop();
    ASSERT_NE(sim.start(data), 0);

    std::optional<udptest::Datagram> forwarded;
    {
        udptest::PeerSocket master;
        ASSERT_TRUE(master.bind(udptest::MasterAddress, slavePort));
        startLinkedTerminal("slave");
        TFormNahrVydej *screen = open();
        search(screen, QStringLiteral("ZLO"));
        ASSERT_EQ(column(screen, 0, 1), QStringList{QStringLiteral("Zloduch Jan")});
        issue(screen, 1);
        forwarded = master.receive();
    }
    ASSERT_TRUE(forwarded) << "nothing was forwarded";
    EXPECT_TRUE(forwarded->data.startsWith("<START>Cip1=")) << forwarded->data.toStdString();
    EXPECT_EQ(forwarded->data.count('='), 1) << forwarded->data.toStdString();
    EXPECT_EQ(forwarded->data.count("<STOP>"), 1) << forwarded->data.toStdString();

    form.reset();
    startLinkedTerminal("master");
    ASSERT_TRUE(sim.control({{"clearRequests", true}}));
    ASSERT_TRUE(udptest::sendFrom(udptest::SlaveAddress, udptest::MasterAddress, slavePort, forwarded->data));
    showReceived();
    ASSERT_TRUE(form->OnChipTimer->enabled());
    clock.advance(10);

    const QStringList asked = requested(sim, QStringLiteral("getOrd"), QStringLiteral("cipKod"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("3001234567"))) << asked[0].toStdString();
    EXPECT_NE(asked[0], QStringLiteral("3001234567"));
    EXPECT_TRUE(requested(sim, QStringLiteral("setOrd"), QStringLiteral("idObj")).isEmpty());
}

TEST_F(ReplacementTest, VydatWithoutAResultRowIssuesNothing)
{
    const struct {
        const char *what;
        const char *letters;
        int rows; // found
        int row;  // chosen
    } cases[] = {
        {"no match", "QQQ", 0, 1},
        {"an empty row below the results", "NOV", 2, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        form.reset();
        startTerminal();
        TFormNahrVydej *screen = open();
        search(screen, QString::fromLatin1(c.letters));
        ASSERT_EQ(screen->resultRows(), c.rows);
        EXPECT_FALSE(screen->ButtonVydat->isHidden());
        EXPECT_EQ(screen->TimerThread->enabled(), screen->resultRows() > 0) << "a check without rows";
        issue(screen, c.row);
        EXPECT_EQ(FormNahrVydej, nullptr);
        EXPECT_FALSE(form->OnChipTimer->enabled());
        EXPECT_FALSE(ManualCip);
        EXPECT_TRUE(form->ImageStop->isHidden());
    }
}

// A background order check that writes its own diner's code into the
// client's Cip after a chip was armed, before the tick or while the
// transaction's screen passes run, changes nothing of the issue: the armed
// chip is the one queried and confirmed, and the check's result is still its
// own diner's.
TEST_F(ReplacementTest, TheArmedChipIsQueriedWhateverABackgroundCheckAskedMeanwhile)
{
    const struct {
        const char *moment;
        bool insideTransaction;
    } cases[] = {
        {"between the arming and the tick", false},
        {"in the transaction's screen pass", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.moment);
        // Nobody has been issued anything yet.
        sim.stop();
        ASSERT_NE(sim.start(udptest::simData()), 0);
        form.reset();
        resetForTest(appDir());
        startTerminal();

        // Marek Josef's order check (meal 2 ready), run to its end.
        const quint64 search = thread_unit::beginSearch();
        std::optional<QString> result;
        bool ranInside = false;
        const auto backgroundCheck = [&] {
            ranInside = TransactionRunning;
            if (!thread_unit::startOrdThread("1000000007", search))
                return;
            const QDeadlineTimer deadline(testsupport::BusyMachineWaitMs);
            while (!(result = thread_unit::takeResult(search)) && !deadline.hasExpired())
                QThread::msleep(5);
        };

        // Novák Jan's chip is armed.
        ASSERT_TRUE(reader.write("1000000001\n"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return form->OnChipTimer->enabled(); }));
        if (c.insideTransaction)
            QMetaObject::invokeMethod(form.get(), backgroundCheck, Qt::QueuedConnection);
        else
            backgroundCheck();
        clock.advance(10);

        EXPECT_EQ(ranInside, c.insideTransaction);
        EXPECT_EQ(requested(sim, QStringLiteral("getOrd"), QStringLiteral("cipKod")),
                  (QStringList{QStringLiteral("1000000007"), QStringLiteral("1000000001")}));
        EXPECT_EQ(requested(sim, QStringLiteral("setOrd"), QStringLiteral("idObj")),
                  QStringList{QStringLiteral("50010")});
        EXPECT_EQ(form->NameLabel->text(), QStringLiteral("Novák Jan"));
        EXPECT_EQ(form->MealLabel->text(), QStringLiteral("1"));
        EXPECT_EQ(result, std::optional<QString>(QStringLiteral("2")));
        thread_unit::endSearch(search);
        clock.advance(3000);
    }
}

// Diners whose names differ only at their end, and classes wider than their
// column: every cell is painted whole in a smaller size of the grid's font or,
// at the smallest size, visibly cut; two names that the smaller size shows
// whole can be told apart, and of two that both have to be cut the
// highlighted row is the one issued.
TEST_F(ReplacementTest, LongNamesAndClassesArePaintedWholeOrVisiblyCutInTheirCells)
{
    const struct {
        const char *chip, *name, *mclass;
    } longDiners[] = {
        {"4000000001", "Bołesława", "Gymnázium 4.A"},
        {"4000000002", "Anna Marie", "Sexta B – jazyková"},
        {"4000000003", "Anna Marie Terezie Walburga Josefa Ludmila Kristýna", "1.A"},
        {"4000000004", "Anna Marie Terezie Walburga Josefa Ludmila Kateřina", "Oktáva A – přírodovědná"},
    };
    QJsonObject data = udptest::simData();
    QJsonArray diners = data.value(QLatin1String("diners")).toArray();
    for (const auto &d : longDiners) {
        QJsonObject diner = issuingtest::diner(d.chip, "Procházková-Dvořáčková", d.name, 3, 10, {});
        diner.insert("class", QString::fromUtf8(d.mclass));
        diner.insert("category", "3");
        diners.append(diner);
    }
    data.insert("diners", diners);
    sim.stop();
    ASSERT_NE(sim.start(data), 0);
    startTerminal();
    TFormNahrVydej *screen = open();
    search(screen, QStringLiteral("PROCH"));
    runCheck(screen);
    // Procházka Tomáš of the issuing diners comes first.
    ASSERT_EQ(screen->resultRows(), 5);
    for (int r = 2; r <= 5; ++r) {
        EXPECT_EQ(column(screen, 0, 5)[r - 1], QStringLiteral("Procházková-Dvořáčková ")
                                                  + QString::fromUtf8(longDiners[r - 2].name));
    }

    testsupport::expectWholeTexts(*screen);
    const auto painted = testsupport::paintedCells(*screen->StringGrid);
    const auto nameOf = [&](int row) {
        const auto cell = painted.find({row - 1, 0});
        return cell == painted.end() ? QString() : cell->second.text;
    };
    // Bołesława and Anna Marie, whole and apart.
    EXPECT_EQ(nameOf(2), column(screen, 0, 2)[1]);
    EXPECT_EQ(nameOf(3), column(screen, 0, 3)[2]);
    EXPECT_NE(nameOf(2), nameOf(3));
    // Kristýna and Kateřina look alike once cut.
    EXPECT_TRUE(nameOf(4).endsWith(QChar(0x2026))) << nameOf(4).toStdString();
    EXPECT_TRUE(nameOf(5).endsWith(QChar(0x2026))) << nameOf(5).toStdString();
    ASSERT_TRUE(sim.control(QJsonObject{{"clearRequests", true}}));
    issue(screen, 5);
    clock.advance(10);
    EXPECT_EQ(requested(sim, QStringLiteral("getOrd"), QStringLiteral("cipKod")),
              QStringList{QStringLiteral("4000000004")});
}
