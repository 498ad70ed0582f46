// The real program against a hostile server: a reply that trickles in, one of
// 100 MB, a name that is markup, an order by reference cut inside one of its
// lists. The counter must stay alive throughout (its
// one-second tick keeps toggling GPIO 19), end the call as no reply, keep its
// memory and its logs bounded, and issue the next diner as usual.
#include "issuing_fixture.h"

#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/runningprogram.h"
#include "support/virtualdisplay.h"

#include <QProcess>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

const QByteArray Ack = QByteArray::fromHex("BB520000FE005A5AAB");
const QString NoReply = QStringLiteral(" - Chyba komunikace (getOrdState=\"\")");

// Peak resident memory of a process in KiB, from /proc.
qint64 peakResidentKiB(qint64 pid)
{
    const QList<QByteArray> lines = readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

class HostileEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(sysfs.isValid());
        ASSERT_TRUE(reader.isValid());
        QJsonObject data = issuingtest::simData();
        QJsonArray diners = data.value("diners").toArray();
        diners.append(issuingtest::diner("1000000091", "<img src='/dev/zero'>", "<b>Jan</b>", 3, 1,
                                         {issuingtest::order(50910, "O1")}));
        diners.append(issuingtest::diner("1000000092", "Novák\n15.12.2026 09:00:00.000 - Výdej se podařil", "Jan",
                                         3, 1, {issuingtest::order(50920, "O1")}));
        data.insert("diners", diners);
        ASSERT_NE(sim.start(data), 0);

        const QString program = m_dir.filePath(QStringLiteral("iMealtor"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal/iMealtor"), program));
        ASSERT_TRUE(writeAll(m_dir.filePath(QStringLiteral("iMealtor.ini")),
                             "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                                 + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\n"
                                   "PlayerName=/bin/true\nHideKredit=1\n"
                                 + terminalKeys()));
        const QString secrets = m_dir.filePath(QStringLiteral("iMealtor-secrets.ini"));
        // A short deadline keeps the test short; the default is the sum of
        // the three time-outs.
        ASSERT_TRUE(testsupport::writeSecretsFile(secrets, issuingtest::secretsText("CallDeadline=4\n")));

        ASSERT_TRUE(
            terminal.launch(program, testsupport::programEnvironment(testsupport::offscreenEnvironment(), reader, sysfs)));
        ASSERT_TRUE(testsupport::waitForBanner(program));
        reader.readAvailable();
    }
    // Whatever the server sent, the program ends as the service manager
    // ends it, and cleanly (in a sanitizer build: no leak, no error).
    void TearDown() override { EXPECT_TRUE(terminal.stop()); }

    // More [Terminal] keys of a test's own.
    virtual QByteArray terminalKeys() const { return {}; }

    QByteArray log(const QString &name) const { return readAll(m_dir.filePath(name)); }

    // Shows a chip and waits until its transaction has written `vydejLine`;
    // then the screen's one-second tick must go on toggling GPIO 19 (a
    // held call stops it, a frozen counter never lets it run again).
    void issueAndKeepTicking(const QByteArray &chip, const QString &vydejLine)
    {
        const qsizetype before = log(QStringLiteral("Vydej.log")).size();
        ASSERT_TRUE(reader.write(chip + '\n'));
        const auto written = [&] { return log(QStringLiteral("Vydej.log")).mid(before).contains(vydejLine.toUtf8()); };
        ASSERT_TRUE(testsupport::waitUntil(written, 30000)) << log(QStringLiteral("Vydej.log")).mid(before).toStdString();
        EXPECT_TRUE(testsupport::waitForTicks(sysfs, 2, testsupport::BusyMachineWaitMs));
        reader.readAvailable();
    }

    // The next diner is issued as if nothing had happened.
    void nextDinerIsIssued()
    {
        ASSERT_TRUE(reader.write("1000000001\n"));
        const QByteArray endOfTransaction = QByteArray::fromHex("BB52000031025A5AAB");
        const qsizetype frames = Ack.size() + endOfTransaction.size();
        EXPECT_EQ(reader.read(frames, 20000).left(frames).toHex(' '), (Ack + endOfTransaction).toHex(' '));
    }

    SimulatorProcess sim;
    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    testsupport::RunningProgram terminal;

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(HostileEndToEnd, AReplyTricklingInEndsAtTheDeadlineAndTheCounterTicksOn)
{
    ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "trickle"}, {"intervalMs", 500}, {"count", 1}}}}));
    issueAndKeepTicking("1000000001", NoReply);
    nextDinerIsIssued();
}

TEST_F(HostileEndToEnd, AHugeReplyIsRefusedWithoutBeingRead)
{
    ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "hugeReply"}, {"count", 1}}}}));
    issueAndKeepTicking("1000000001", NoReply);
    // A 100 MB reply read whole took some 400 MB; refused early it costs
    // nothing worth measuring.
    const qint64 peak = peakResidentKiB(terminal.processId());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 150 * 1024);
    EXPECT_LT(log(QStringLiteral("Vydej.log")).size(), 64 * 1024);
    nextDinerIsIssued();
}

TEST_F(HostileEndToEnd, MarkupAndLineBreaksInANameStayPlainOneLineText)
{
    issueAndKeepTicking("1000000091", QStringLiteral(" - Strávník: Čip: 1000000091, Jméno: <img src='/dev/zero'> <b>Jan</b>"));
    issueAndKeepTicking("1000000092", QStringLiteral(" - Strávník: Čip: 1000000092, Jméno: Novák 15.12.2026"));
    // A picture tag laid out as a document read /dev/zero until memory ran out.
    const qint64 peak = peakResidentKiB(terminal.processId());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 150 * 1024);
    // No forged entry: every line of the issue log is one of the terminal's.
    for (const QByteArray &line : log(QStringLiteral("Vydej.log")).split('\n')) {
        if (!line.isEmpty()) {
            EXPECT_EQ(line.mid(23, 3), QByteArray(" - ")) << line.toStdString();
        }
    }
    nextDinerIsIssued();
}

// An order record taken by reference although its read broke off inside a
// list was copied past the list's end: the program crashed at the first such
// chip, and the service restarted it into the same crash at the next one.
TEST_F(HostileEndToEnd, AnOrderByReferenceCutInsideAListIsNoReply)
{
    const qint64 pid = terminal.processId();
    for (const char *list : {"ordItemAll", "ordItem", "ordItemAll"}) {
        SCOPED_TRACE(list);
        ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "referenceCut"}, {"list", list}, {"count", 1}}}}));
        ASSERT_NO_FATAL_FAILURE(issueAndKeepTicking("1000000015", NoReply));
    }
    EXPECT_EQ(terminal.process().state(), QProcess::Running);
    EXPECT_EQ(terminal.processId(), pid);
    nextDinerIsIssued();
}

namespace {

// The external display's frame follows each end of a transaction on the
// reader's line.
class HostileEndToEndWithDisplay : public HostileEndToEnd
{
protected:
    QByteArray terminalKeys() const override { return "Display=1\n"; }
};

} // namespace

// The account referred to a value that the reply broke off in, right after
// the value's start tag: the runtime had already pointed the account at a
// value never written, the item was confirmed, and bytes of the heap went
// out as the credit. Such a reply is no reply.
TEST_F(HostileEndToEndWithDisplay, AnAccountCutAfterItsValuesStartTagIsNoReply)
{
    ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "accountCut"}, {"count", 1}}}}));
    const qsizetype before = log(QStringLiteral("Vydej.log")).size();
    ASSERT_TRUE(reader.write("1000000001\n"));
    const QByteArray noConnection = QByteArray::fromHex("BB52000045005A5AAB");
    const auto displayFrameIn = [&](const QByteArray &bytes) { return bytes.indexOf("\xBB" "E1"); };
    QByteArray frames;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            frames += reader.readAvailable();
            const qsizetype at = displayFrameIn(frames);
            return at >= 0 && frames.indexOf('\xAB', at) > at;
        },
        30000))
        << frames.toHex(' ').toStdString();
    EXPECT_EQ(frames.left(Ack.size() + noConnection.size()).toHex(' '), (Ack + noConnection).toHex(' '));
    const qsizetype display = displayFrameIn(frames);
    EXPECT_TRUE(frames.mid(display + 3).startsWith(QStringLiteral("E0;0;Nepodařilo se spojit;").toUtf8()))
        << frames.mid(display).toStdString();

    const QString vydej = QString::fromUtf8(log(QStringLiteral("Vydej.log")).mid(before));
    EXPECT_TRUE(vydej.contains(NoReply)) << vydej.toStdString();
    EXPECT_TRUE(vydej.contains(QStringLiteral(" - Strávník: Čip: 1000000001, Jméno: , -------, Kredit: 0,- Kč")))
        << vydej.toStdString();
    for (const QJsonValue &request : sim.requests())
        EXPECT_NE(request.toObject().value("operation").toString(), QStringLiteral("setOrd"));
    nextDinerIsIssued();
}
