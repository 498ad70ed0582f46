// One issue at a time: whatever would start an issue while a transaction
// lets other handlers run (its screen passes) waits until that transaction
// has ended and then gets a transaction of its own, in arrival order; a stop
// signal waits for it too.
#include "udp/udp_fixture.h"

#include "nahrvydej_unit.h"
#include "pin_unit.h"
#include "platform/serialline.h"
#include "platform/terminationsignals.h"
#include "platform/timer.h"
#include "startup.h"
#include "support/tap.h"

#include <QPushButton>
#include <QTimer>

#include <csignal>
#include <functional>
#include <utility>

using namespace imealtor_unit;
using udptest::MasterAddress;
using udptest::SlaveAddress;

namespace {

// Černá Lucie (chip 1000000004) and Svobodová Eva (chip 1000000003) get a
// PIN; two diners have the eight-digit codes a bar-code scanner types.
const QString kPin = QStringLiteral("4444");
const QString kSecondPin = QStringLiteral("3333");
const QString kServicePin = QStringLiteral("246810");

QJsonObject simData()
{
    QJsonObject data = udptest::simData();
    QJsonArray diners = data.value(QLatin1String("diners")).toArray();
    for (const auto &[index, pin] : {std::pair{3, kPin}, std::pair{2, kSecondPin}}) {
        QJsonObject diner = diners.at(index).toObject();
        diner.insert("pin", pin);
        diners.replace(index, diner);
    }
    diners.append(issuingtest::diner("40000004", "Dušek", "Ota", 3, 50, {issuingtest::order(50404, "O2")}));
    diners.append(issuingtest::diner("40000005", "Dušková", "Věra", 3, 50, {issuingtest::order(50405, "O3")}));
    data.insert("diners", diners);
    return data;
}

} // namespace

class OneIssueAtATimeTest : public UdpTest {
protected:
    void SetUp() override
    {
        UdpTest::SetUp();
        pin_unit::resetForTest();
    }
    void TearDown() override
    {
        delete nahrvydej_unit::FormNahrVydej;
        pin.reset();
        UdpTest::TearDown();
        pin_unit::resetForTest();
    }

    // A fresh server and a fresh terminal (a master when told so) whose
    // reader arrivals are counted, with no log line yet.
    void start(const QByteArray &keys, bool master = false)
    {
        sim.stop();
        ASSERT_NE(sim.start(simData()), 0);
        form.reset();
        pin.reset();
        resetForTest(appDir());
        QFile::remove(appDir() + QStringLiteral("Vydej.log"));
        if (master)
            startLinkedTerminal("master", keys);
        else
            startTerminal(keys);
        // Connected after the screen's own handler: it counts handled lines.
        QObject::connect(form->SdpoSerial, &platform::SerialLine::rxData, form.get(), [this] { ++arrivals; });
        ranInside = false;
    }

    // Runs `inside` from within the transaction the next tick starts: it is
    // posted now, so the transaction's first screen pass runs it.
    void duringNextTransaction(std::function<void()> inside)
    {
        QMetaObject::invokeMethod(
            form.get(),
            [this, inside = std::move(inside)] {
                ranInside = TransactionRunning;
                inside();
            },
            Qt::QueuedConnection);
    }

    // The reader sends a line; true once the screen has handled it.
    bool readerSends(const QByteArray &line)
    {
        const int before = arrivals;
        return reader.write(line + '\n') && testsupport::waitUntil([&] { return arrivals > before; });
    }

    // A scanner types the code into the hidden box, key by key.
    void scannerTypes(const QString &code)
    {
        for (const QChar c : code)
            form->EditScanner->insert(QString(c));
    }

    void typePin(const QString &digits)
    {
        for (const QChar c : digits)
            testsupport::tap(pin->digitLabels()[c.digitValue()]);
    }

    // What the issue log tells of each transaction, in order and separated
    // by blanks: the chip of its diner line, or that the meal had been
    // issued already.
    QString issueLogTrace() const
    {
        static const QRegularExpression dinerLine(QStringLiteral("^ - Strávník: Čip: ([^,]*),"));
        QStringList out;
        for (const QString &line : logFile(QStringLiteral("Vydej.log"))) {
            const QRegularExpressionMatch m = dinerLine.match(line);
            if (m.hasMatch())
                out << m.captured(1);
            else if (line == QLatin1String(" - Už vydáno"))
                out << QStringLiteral("already-issued");
        }
        return out.join(QLatin1Char(' '));
    }

    std::unique_ptr<TFormPin> pin;
    int arrivals = 0;
    bool ranInside = false;
};

// Novák Jan (chip 1000000001, by the test button) starts a transaction;
// while it paints, an entry point asks for another diner. The server sees
// the two diners one after the other, each once, and the issue log has a
// line for each, in that order.
TEST_F(OneIssueAtATimeTest, EveryEntryPointWaitsForTheRunningTransaction)
{
    const char *const novakThenCerna = "getOrd setOrd(50010) getOrd setOrd(50040)";
    const char *const novakCerna = "1000000001 1000000004";
    TFormNahrVydej *replacement = nullptr;
    const struct {
        const char *entry;
        QByteArray keys;
        bool master;
        std::function<void()> before; // before the first transaction's tick
        std::function<void()> inside;
        const char *calls; // what the server received
        const char *trace; // what the issue log tells
    } cases[] = {
        {"chip line from the reader", "", false, {},
         [&] { ASSERT_TRUE(readerSends("1000000004")); },
         novakThenCerna, novakCerna},
        {"test button", "Cip2=1000000004\n", false, {},
         [&] { form->ButtonCip2->click(); },
         novakThenCerna, novakCerna},
        {"bar-code scanner", "BarScanner=1\nBarNumber=8\n", false, {},
         [&] { scannerTypes(QStringLiteral("40000004")); },
         "getOrd setOrd(50010) getOrd setOrd(50404)", "1000000001 40000004"},
        // The second OK comes while the first OK's issue still waits: it
        // does nothing.
        {"PIN confirmed twice", "PinMode=1\n", false,
         [&] { pin = std::make_unique<TFormPin>(); },
         [&] {
             typePin(kPin);
             testsupport::tap(pin->ImageEnter);
             testsupport::tap(pin->ImageEnter);
         },
         "getSearchList getOrd setOrd(50010) getOrd setOrd(50040)", novakCerna},
        {"chip forwarded by the slave", "", true,
         [&] {
             ASSERT_TRUE(udptest::sendFrom(SlaveAddress, MasterAddress, slavePort,
                                           "<START>Cip1=1000000004<STOP>"));
             ASSERT_TRUE(testsupport::waitUntil([&] { return form->TimerUDP->enabled(); }));
         },
         // Time goes on while the transaction paints: TimerUDP hands the
         // message over.
         [&] { clock.advance(100); },
         novakThenCerna, novakCerna},
        // "VYDAT" leaves the replacement issue, so issuing is no longer
        // stopped when the first transaction looks.
        {"VYDAT of the replacement issue", "NahrVydej=1\n", false,
         [&] {
             form->show();
             form->NameLabelClick();
             replacement = nahrvydej_unit::FormNahrVydej;
             ASSERT_NE(replacement, nullptr);
             for (const QChar letter : QStringLiteral("KOV"))
                 replacement->findChild<QPushButton *>(QStringLiteral("Button") + letter)->click();
             emit replacement->ImageSearch->clicked();
             ASSERT_GE(replacement->resultRows(), 2) << "the search brought no row 2 (no reply from the server?)";
             // The background check of the rows stays out of this test.
             replacement->TimerThread->setEnabled(false);
             replacement->StringGrid->setCurrentCell(1, 0);
         },
         [&] { replacement->ButtonVydat->click(); },
         "getOrd setOrd(50010) getOrd setOrd(60002)", "1000000001 2000000002"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        start("Cip1=1000000001\n" + c.keys, c.master);
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before());
        }
        ASSERT_TRUE(sim.control({{"clearRequests", true}}));

        form->ButtonCip1->click();
        duringNextTransaction(c.inside);
        clock.advance(3000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_TRUE(ranInside) << "the entry did not fire inside the transaction";
        EXPECT_EQ(serverCalls().join(QLatin1Char(' ')), QLatin1String(c.calls));
        EXPECT_EQ(issueLogTrace(), QLatin1String(c.trace));
        EXPECT_FALSE(form->issueUnderWay());
        EXPECT_TRUE(WaitingIssues.empty());
    }
}

// Four requests wait, in the order they came; a fifth is dropped, and the
// reader is not told that its line was read.
TEST_F(OneIssueAtATimeTest, AtMostFourWaitAndLaterOnesAreDropped)
{
    start("Cip1=1000000006\nCip2=1000000002\nBarScanner=1\nBarNumber=8\n");
    ASSERT_TRUE(readerSends("1000000001"));
    reader.readAvailable();
    duringNextTransaction([&] {
        form->ButtonCip1->click();
        form->ButtonCip2->click();
        ASSERT_TRUE(readerSends("1000000003"));
        scannerTypes(QStringLiteral("40000004"));
        ASSERT_EQ(WaitingIssues.size(), 4u);
        reader.readAvailable();
        ASSERT_TRUE(readerSends("1000000005"));
        EXPECT_EQ(reader.read(1, 200), QByteArray()) << "the dropped line was acknowledged";
    });
    clock.advance(3000);

    EXPECT_TRUE(ranInside);
    EXPECT_EQ(issueLogTrace(), QStringLiteral("1000000001 1000000006 1000000002 1000000003 40000004"));
    EXPECT_EQ(serverCalls().count(QStringLiteral("getOrd")), 5);
}

// The PIN's diner is issued once; an OK pressed again while that issue runs
// neither searches nor paints "ŠPATNÝ PIN !" over the result. Once it has
// ended, an OK with nothing typed gets its usual answer.
TEST_F(OneIssueAtATimeTest, SecondOkWhileThePinIssueRunsDoesNothing)
{
    start("PinMode=1\n");
    pin = std::make_unique<TFormPin>();
    clock.advance(1000);
    ASSERT_TRUE(pin->isVisible());
    ASSERT_TRUE(sim.control({{"clearRequests", true}}));

    typePin(kPin);
    testsupport::tap(pin->ImageEnter);
    duringNextTransaction([&] { testsupport::tap(pin->ImageEnter); });
    clock.advance(10);

    EXPECT_TRUE(ranInside);
    EXPECT_EQ(serverCalls().join(QLatin1Char(' ')), QStringLiteral("getSearchList getOrd setOrd(50040)"));
    EXPECT_EQ(issueLogTrace(), QStringLiteral("1000000004"));
    EXPECT_TRUE(pin->LabelZadejPin->isHidden());
    EXPECT_EQ(pin->LabelName->text(), QStringLiteral("Černá Lucie"));

    testsupport::tap(pin->ImageEnter);
    EXPECT_EQ(serverCalls().count(QStringLiteral("getSearchList")), 2);
    EXPECT_FALSE(pin->LabelZadejPin->isHidden());
    EXPECT_EQ(pin->LabelZadejPin->text(), pin_unit::WrongPinText);
    EXPECT_FALSE(form->OnChipTimer->enabled());
}

// Digits typed and confirmed while the issue of the PIN before them runs are
// someone else's PIN, or the service PIN: they are searched at once, the
// diner found is issued after the first, and nothing stays in the buffer
// for a later OK to issue.
TEST_F(OneIssueAtATimeTest, APinTypedWhileThePinIssueRunsIsNotDropped)
{
    const QString menuEntry = QStringLiteral(" - Vstup do servisního menu terminálu");
    const struct {
        const char *what;
        QString typed;
        const char *calls; // what the server received
        const char *trace; // what the issue log tells
        bool opensMenu;
    } cases[] = {
        {"another diner's PIN", kSecondPin, "getSearchList getSearchList getOrd setOrd(50040) getOrd setOrd(50030)",
         "1000000004 1000000003", false},
        {"the service PIN", kServicePin, "getSearchList getOrd setOrd(50040)", "1000000004", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeSecrets(issuingtest::secretsText("ServicePin=" + kServicePin.toUtf8() + "\n"));
        pin_unit::resetForTest();
        start("PinMode=1\n");
        pin = std::make_unique<TFormPin>();
        clock.advance(1000);
        ASSERT_TRUE(pin->isVisible());
        ASSERT_TRUE(sim.control({{"clearRequests", true}}));
        QFile::remove(appDir() + QStringLiteral("terminal.log"));

        typePin(kPin);
        testsupport::tap(pin->ImageEnter);
        duringNextTransaction([&] {
            typePin(c.typed);
            testsupport::tap(pin->ImageEnter);
        });
        clock.advance(3000);

        EXPECT_TRUE(ranInside);
        EXPECT_EQ(serverCalls().join(QLatin1Char(' ')), QLatin1String(c.calls));
        EXPECT_EQ(issueLogTrace(), QLatin1String(c.trace));
        EXPECT_EQ(logMessages().contains(menuEntry), c.opensMenu);
        EXPECT_TRUE(pin_unit::PinBuffer.isEmpty());
        EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("-"));
        EXPECT_FALSE(form->issueUnderWay());
        EXPECT_TRUE(WaitingIssues.empty());
    }
}

// A stop signal waits for the transaction under way: its meal is confirmed,
// logged and framed, and only then is the end logged, the reader closed and
// the event loop ended. It starts no other: a diner waiting behind it, or
// one whose tick is armed, is neither queried nor confirmed, also not after
// the end, when nobody would see his result.
TEST_F(OneIssueAtATimeTest, AStopSignalEndsTheRunningIssueAndStartsNoOther)
{
    const struct {
        const char *when;
        std::function<void()> stop; // run from the event loop
        const char *calls;          // what the server received
        bool issued;                // Novák's issue ran whole before the end
    } cases[] = {
        {"inside the transaction",
         [&] {
             form->ButtonCip1->click();
             duringNextTransaction([] { std::raise(SIGTERM); });
             clock.advance(10);
         },
         "getOrd setOrd(50010)", true},
        {"inside the transaction, a second chip waiting",
         [&] {
             form->ButtonCip1->click();
             duringNextTransaction([&] {
                 ASSERT_TRUE(readerSends("1000000004"));
                 ASSERT_EQ(WaitingIssues.size(), 1u);
                 std::raise(SIGTERM);
             });
             clock.advance(10);
         },
         "getOrd setOrd(50010)", true},
        {"while an issue is armed",
         [&] {
             form->ButtonCip1->click();
             std::raise(SIGTERM);
         },
         "", false},
        // The signal is in, the event loop has not delivered it yet, and the
        // armed tick comes first.
        {"before the event loop delivers it, the armed tick due",
         [&] {
             form->ButtonCip1->click();
             std::raise(SIGTERM);
             clock.advance(10);
         },
         "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        start("Cip1=1000000001\n");
        ASSERT_TRUE(sim.control({{"clearRequests", true}}));
        reader.readAvailable();
        const qsizetype terminalBefore = logMessages().size();
        platform::TerminationSignals termination;
        ASSERT_TRUE(termination.isActive());
        QObject::connect(&termination, &platform::TerminationSignals::received, form.get(),
                         [this] { stopAfterRunningIssue(*form); });
        endWithIssuingScreen(*QCoreApplication::instance(), *form);

        // What the issue had done when the screen closed.
        struct {
            bool closed = false;
            QString calls;
            QStringList vydej;
            QByteArray frames;
        } atClose;
        QObject::connect(form.get(), &TFormiMealtor::closed, form.get(), [&] {
            atClose = {true, serverCalls().join(QLatin1Char(' ')), logFile(QStringLiteral("Vydej.log")),
                       reader.readAvailable()};
        });

        QTimer::singleShot(0, form.get(), c.stop);
        // A guard only: a loop that does not end fails the test instead of hanging it.
        QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QCoreApplication::exec(), 0);

        ASSERT_TRUE(atClose.closed);
        EXPECT_EQ(atClose.calls, QLatin1String(c.calls));
        EXPECT_EQ(atClose.vydej.contains(QStringLiteral(" - Výdej se podařil, server vrátil: \"setOrdState > 0\"")),
                  c.issued)
            << atClose.vydej.join(u'\n').toStdString();
        if (c.issued) {
            EXPECT_TRUE(ranInside) << "the signal was not raised inside the transaction";
            EXPECT_TRUE(atClose.frames.contains(QByteArray::fromHex("BB52000031025A5AAB")))
                << atClose.frames.toHex(' ').toStdString();
        }
        const QStringList terminalLines = logMessages().mid(terminalBefore);
        ASSERT_FALSE(terminalLines.isEmpty());
        EXPECT_EQ(terminalLines.last(), QStringLiteral(" - Ukončení programu"));
        EXPECT_EQ(terminalLines.count(QStringLiteral(" - Ukončení programu")), 1);
        EXPECT_FALSE(form->SdpoSerial->isOpen());

        // Time goes on after the end: no tick is armed and nobody waits.
        EXPECT_FALSE(form->issueUnderWay());
        EXPECT_TRUE(WaitingIssues.empty());
        clock.advance(3000);
        QCoreApplication::processEvents();
        EXPECT_EQ(serverCalls().join(QLatin1Char(' ')), QLatin1String(c.calls));
        EXPECT_EQ(logFile(QStringLiteral("Vydej.log")), atClose.vydej);
        EXPECT_EQ(logMessages().mid(terminalBefore), terminalLines);
    }
}
