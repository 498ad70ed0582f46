// Issue bench: chip line in to end-of-transaction frame out, the canteen
// server simulator on loopback answering at once, in two set-ups.
//
// In this process: the issuing screen (offscreen), its reader on a pty, for a
// few hundred issues of one portion and of a bulk issue of five portions. In
// the same run the same issues are made again as bare server exchanges
// (getOrd and the setOrd calls, straight through the binding), so that the
// terminal's own share of the time shows. The voice player is a real process
// (a stand-in that lives as long as a short voice message), the GPIO lines
// are files on tmpfs (as cheap as the kernel's sysfs; a disk would make each
// value write cost a quarter of a millisecond), and after each end frame the
// event loop idles for a gap, so that the screen's paint and whatever else
// the issue left behind runs there and not in the next issue's span. The
// bare exchanges get the same idle gap before them.
//
// The real program, as a diner waits for it: the iMealtor binary as a child
// process in a program folder of its own on disk (its logs there), every
// screen created, offscreen, its reader on a pty, its GPIO lines and
// backlight in a folder on disk laid out like sysfs, a shell script as its
// voice player. Each one-portion issue is timed from the chip line written
// to the end-of-transaction frame read back; its bare exchanges are the
// same two requests (getOrd and setOrd, for a diner of their own) written
// as bytes on a plain socket to the same simulator.
//
// In both, the terminal's share of each issue is its span less the bare
// exchanges of the same issue and less the 10 ms that the chip timer waits
// by design. Prints figures only.
//
// Arguments: "--program" (only the real program's issues) or "--in-process"
// (only this process's), and after either or alone, the number of issues of
// each kind counted in this process (at most and by default 300) and of the
// ones made before them and not counted (10 when left out).
//
// The instructions of an issue in this process, from the chip line written
// until the end of the idle gap after the end frame (its paint and whatever
// else the issue leaves to the event loop), with valgrind installed:
//   QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*oneIssueAndPaint*' --toggle-collect='*bulkIssueAndPaint*' --callgrind-out-file=issue.cg build/bench/bench_issue --in-process 20 3
//   callgrind_annotate --inclusive=yes issue.cg | grep -E 'oneIssueAndPaint|bulkIssueAndPaint'
// The inclusive count of oneIssueAndPaint is the sum over the 20 one-portion
// issues counted, that of bulkIssueAndPaint over the 20 bulk issues of five;
// "Collected" is the two together. The bare exchanges, the idle gap before
// each issue and the issues made before the counted ones are in neither. The
// simulator and the voice player are processes of their own, which valgrind
// leaves out.
#include "bench_program.h"
#include "bench_settle.h"
#include "bench_sim.h"
#include "bench_stats.h"
#include "bench_wire.h"
#include "hromadny_vydej_unit.h"
#include "imealtor_unit.h"
#include "client/digest.h"
#include "client/soap_stubs.h"
#include "client/soap_unit.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/simulator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Issues of each kind in this process at most (the simulator's diners), and
// the ones before them by default.
constexpr int Iterations = 300;
constexpr int WarmUp = 10;
constexpr int BulkPortions = 5;
// The chip timer's wait between the chip line and the issuing transaction.
constexpr double ArmingTimerMs = 10.0;
// Idle time given to the event loop after each issue and before each bare one.
constexpr int IdleGapMs = 30;
// The real program: issues timed, and the first ones left out (the first
// paints and file opens of a fresh process).
constexpr int ProgramIssues = 25;
constexpr int ProgramWarmUp = 3;
// Pause before each issue of the real program: its buzzer train, clock tick
// and paint of the previous issue are over by then.
constexpr int ProgramGapMs = 1000;
// Series of the real program's diners and of their bare exchanges.
constexpr int ProgramSeries = 5;
constexpr int ProgramBareSeries = 6;
// The tmpfs the GPIO files go to when the machine has it.
const char *const Tmpfs = "/dev/shm";

// The diners of one series: chip codes "<series>000000" + number.
QString chipOf(int series, int n)
{
    return QStringLiteral("%1%2").arg(series).arg(n, 9, 10, QLatin1Char('0'));
}

// idObj of the order of diner n of a series.
int idObjOf(int series, int n)
{
    return (series - 1) * (WarmUp + Iterations) + n + 1;
}

// Series 1 and 3: one portion each; 2 and 4: five portions of one meal.
// 1 and 2 go through the terminal, 3 and 4 are the bare exchanges. Series 5
// (one portion) goes through the real program, 6 are its bare exchanges.
QJsonObject simData()
{
    QJsonArray diners;
    for (int series = 1; series <= ProgramBareSeries; ++series) {
        const int count = series == 2 || series == 4 ? BulkPortions : 1;
        const int diners_ = series >= ProgramSeries ? ProgramIssues : WarmUp + Iterations;
        for (int n = 0; n < diners_; ++n)
            diners.append(bench::diner(chipOf(series, n), QStringLiteral("Jan"), idObjOf(series, n), count));
    }
    return bench::simData(diners);
}

// One chip through the terminal: from the chip line written on the reader
// side until the end-of-transaction frame has been read back. Negative when
// the frame did not come.
double terminalIssue(testsupport::PtyPair &reader, const QString &chip, QByteArray *frames)
{
    static const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    constexpr int frameSize = 9;
    QByteArray got;
    QElapsedTimer t;
    t.start();
    reader.write(chip.toLatin1() + '\n');
    while (got.size() < ack.size() + frameSize) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        got += reader.readAvailable();
        if (t.elapsed() > 10000)
            return -1;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *frames = got;
    return ms;
}

// One chip through the terminal, as terminalIssue times it, and the idle gap
// after it, where the screen paints. The time of the span, negative when the
// end frame did not come or was not the issue's (its letter).
Q_ALWAYS_INLINE double issueAndPaint(testsupport::PtyPair &reader, const QString &chip, char letter)
{
    QByteArray frames;
    const double ms = terminalIssue(reader, chip, &frames);
    bench::settle(IdleGapMs);
    return ms >= 0 && frames.size() >= 18 && frames.at(13) == letter ? ms : -1;
}

// The issues counted, one kind each. Never inlined: callgrind finds them by
// their names; the ones before them call issueAndPaint straight.
Q_NEVER_INLINE double oneIssueAndPaint(testsupport::PtyPair &reader, const QString &chip)
{
    return issueAndPaint(reader, chip, '1');
}

Q_NEVER_INLINE double bulkIssueAndPaint(testsupport::PtyPair &reader, const QString &chip)
{
    return issueAndPaint(reader, chip, 'H');
}

// The same issue as bare exchanges: getOrd, then one setOrd per portion.
double bareIssue(const QString &chip, int portions, bool *ok)
{
    QElapsedTimer t;
    t.start();
    soap_unit::ClientLockGuard lock;
    soap_unit::Cip = chip.toStdString();
    soap_unit::GetOrd();
    *ok = soap_unit::getOrdState == "OK" && soap_unit::countAvailable[1] == portions;
    for (int i = 0; i < portions; ++i) {
        soap_unit::SetOrd(1);
        *ok = *ok && soap_unit::setOrdState == 1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// The two requests of a one-portion issue of diner n of the series, as
// the binding writes them (fresh time and digest), in bytes.
struct BareRequests {
    std::string getOrd;
    std::string setOrd;
};

BareRequests bareRequests(const std::string &endpoint, int series, int n)
{
    const client::ClientSettings settings = client::clientSettings();
    std::string chip = chipOf(series, n).toStdString();
    std::string token = settings.token;
    xsd__dateTime created = std::time(nullptr);
    constexpr int terminal = 7;
    std::string getPassword = sha256_hex_salt_prefix(getOrdDigestText(chip, terminal, token, created));
    ns1__getOrd get{};
    get.cipKod = chip.data();
    get.terminalId = terminal;
    get.token = token.data();
    get.created = &created;
    get.password = getPassword.data();
    const int idObj = idObjOf(series, n);
    std::string setPassword = sha256_hex_salt_prefix(setOrdDigestText(idObj, terminal, token, created));
    ns1__setOrd set{};
    set.idObj = idObj;
    set.terminalId = terminal;
    set.countMeals = 1;
    set.token = token.data();
    set.created = &created;
    set.password = setPassword.data();
    return {bench::requestBytes(endpoint, [&](struct soap *soap, const char *to) {
                return soap_send_ns1__getOrd(soap, to, nullptr, &get);
            }),
            bench::requestBytes(endpoint, [&](struct soap *soap, const char *to) {
                return soap_send_ns1__setOrd(soap, to, nullptr, &set);
            })};
}

// The real program's issues and their bare exchanges; prints their figures.
// False when the program could not be set up or an issue did not complete.
bool programIssues(const SimulatorProcess &sim, const QString &player)
{
    QTemporaryDir dir;
    testsupport::FakeSysfs sysfs; // the system's temporary folder: a disk
    testsupport::PtyPair reader;
    const QString program = dir.filePath(QStringLiteral("iMealtor"));
    if (!dir.isValid() || !sysfs.isValid() || !reader.isValid()
        || !QFile::copy(QStringLiteral(BENCH_PROGRAM), program)
        || !testsupport::writeAll(dir.filePath(QStringLiteral("iMealtor.ini")),
                      "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                          + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\nHromadnyVydej=1\n"
                            "PlayerName=" + player.toLocal8Bit() + "\n")
        || !testsupport::writeSecretsFile(dir.filePath(QStringLiteral("iMealtor-secrets.ini")), bench::secretsFile())) {
        std::fprintf(stderr, "bench_issue: could not lay out the real program's folder\n");
        return false;
    }
    QProcess child;
    if (!bench::startProgram(child, program, reader, sysfs)) {
        std::fprintf(stderr, "bench_issue: the real program did not start\n");
        return false;
    }

    const std::string endpoint = "http://127.0.0.1:" + std::to_string(sim.port()) + "/Vek";
    std::vector<double> terminal;
    std::vector<double> bare;
    std::vector<double> share;
    int failures = 0;
    static const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    constexpr int frameSize = 9;
    for (int n = 0; n < ProgramIssues; ++n) {
        QThread::msleep(ProgramGapMs);
        reader.readAvailable();
        QByteArray got;
        QElapsedTimer t;
        t.start();
        reader.write(chipOf(ProgramSeries, n).toLatin1() + '\n');
        // The bench mostly sleeps: the machine's cycles go to the program.
        while (got.size() < ack.size() + frameSize && t.elapsed() < 10000) {
            QThread::usleep(50);
            got += reader.readAvailable();
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const bool issued = got.size() >= ack.size() + frameSize && got.at(ack.size() + 4) == '1';

        QThread::msleep(ProgramGapMs / 10);
        const BareRequests requests = bareRequests(endpoint, ProgramBareSeries, n);
        t.restart();
        const std::string getReply = bench::rawExchange(sim.port(), requests.getOrd);
        const std::string setReply = bench::rawExchange(sim.port(), requests.setOrd);
        const double bareMs = double(t.nsecsElapsed()) / 1e6;
        const bool bareOk = getReply.find("<state>OK</state>") != std::string::npos
            && setReply.find("<result>true</result>") != std::string::npos;
        if (!issued || !bareOk)
            ++failures;
        if (n < ProgramWarmUp)
            continue;
        terminal.push_back(ms);
        bare.push_back(bareMs);
        share.push_back(ms - bareMs - ArmingTimerMs);
    }
    testsupport::endProcess(child, testsupport::BusyMachineWaitMs);

    std::printf("\nthe real program (child process, offscreen, every screen created; program folder, logs and\n"
                " GPIO files on disk, shell-script voice player, %d ms before each issue), one portion,\n"
                " %d issues, the first %d left out; bare exchanges: getOrd + setOrd bytes on a plain socket\n",
                ProgramGapMs, ProgramIssues, ProgramWarmUp);
    bench::report("program: one portion", terminal);
    bench::report("bare exchanges, plain socket", bare);
    bench::report("  program's share beyond the chip timer", share);
    if (failures)
        std::printf("%d of the real program's issues did not complete as expected\n", failures);
    return failures == 0;
}

// The issuing screen in this process, its reader on the pty; prints the
// figures of both kinds of issue. Returns the issues that did not complete.
int inProcessIssues(const SimulatorProcess &sim, const QString &player, const QString &appDir,
                    testsupport::PtyPair &reader, const char *gpioFolder, int issues, int warmUp)
{
    qputenv("IMEALTOR_SERIAL_DEVICE", reader.slavePath().toLocal8Bit());

    testsupport::writeAll(appDir + QStringLiteral("iMealtor.ini"),
              "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                  + "/Vek\nTerminalID=7\nVydejLOG=1\niMealtorReader=1\nCipLength=10\nHromadnyVydej=1\n"
                    "FullScreen=0\nPlayerName=" + player.toLocal8Bit() + "\n");
    testsupport::writeAll(appDir + QStringLiteral("iMealtor-secrets.ini"),
              bench::secretsFile());
    imealtor_unit::resetForTest(appDir);

    auto *form = new TFormiMealtor;
    auto *overlay = new TFormHromadnyVydej;
    form->show();
    // Past the reader's first dead time.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    reader.readAvailable();

    std::printf("issuing transaction, chip line in to end-of-transaction frame out, simulator on 127.0.0.1\n"
                "(voice player: a real stand-in process; GPIO files on %s; %d ms idle gap before each issue\n"
                " and each bare exchange; share = terminal - bare exchanges of the same issue - %.0f ms chip timer;\n"
                " %d issues of each kind, %d more first)\n",
                gpioFolder, IdleGapMs, ArmingTimerMs, issues, warmUp);
    const struct {
        const char *what;
        const char *bareWhat;
        int series, bareSeries, portions;
        char letter;
        double (*counted)(testsupport::PtyPair &, const QString &);
    } kinds[] = {
        {"terminal: one portion", "bare exchanges: getOrd + 1 setOrd", 1, 3, 1, '1', oneIssueAndPaint},
        {"terminal: bulk issue of five portions", "bare exchanges: getOrd + 5 setOrd", 2, 4, BulkPortions, 'H',
         bulkIssueAndPaint},
    };
    int failures = 0;
    for (const auto &k : kinds) {
        std::vector<double> terminal;
        std::vector<double> bare;
        std::vector<double> share;
        for (int n = 0; n < warmUp + issues; ++n) {
            bench::idle(IdleGapMs);
            const QString chip = chipOf(k.series, n);
            const double ms = n < warmUp ? issueAndPaint(reader, chip, k.letter) : k.counted(reader, chip);
            const bool issued = ms >= 0;
            bool bareOk = false;
            const double bareMs = bareIssue(chipOf(k.bareSeries, n), k.portions, &bareOk);
            if (!issued || !bareOk)
                ++failures;
            if (n < warmUp)
                continue;
            terminal.push_back(ms);
            bare.push_back(bareMs);
            share.push_back(ms - bareMs - ArmingTimerMs);
        }
        bench::report(k.what, terminal);
        bench::report(k.bareWhat, bare);
        bench::report("  terminal's share beyond the chip timer", share);
    }
    if (failures)
        std::printf("%d issues did not complete as expected\n", failures);

    delete overlay;
    delete form;
    return failures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const bool onTmpfs = QDir(QString::fromLatin1(Tmpfs)).exists();
    testsupport::FakeSysfs sysfs(onTmpfs ? QString::fromLatin1(Tmpfs) : QString());
    testsupport::PtyPair reader;
    SimulatorProcess sim;
    if (!dir.isValid() || !sysfs.isValid() || !reader.isValid() || sim.start(simData()) == 0) {
        std::fprintf(stderr, "bench_issue: could not set up the program folder, pty or simulator\n");
        return 1;
    }
    // The voice player's stand-in: a real process that plays nothing for
    // about as long as a short voice message.
    const QString player = dir.path() + QStringLiteral("/player");
    if (!testsupport::writeAll(player, "#!/bin/sh\nexec sleep 0.5\n")
        || !QFile::setPermissions(player, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "bench_issue: could not write the player's stand-in\n");
        return 1;
    }
    // The bare exchanges' digests and envelopes, whether or not a screen of
    // this process has read the secrets file.
    client::setClientSettings(bench::clientSettings());
    const bool programOnly = argc > 1 && qstrcmp(argv[1], "--program") == 0;
    const bool inProcessOnly = argc > 1 && qstrcmp(argv[1], "--in-process") == 0;
    const int counts = programOnly || inProcessOnly ? 2 : 1;
    const int issues = argc > counts ? std::clamp(std::atoi(argv[counts]), 1, Iterations) : Iterations;
    const int warmUp = argc > counts + 1 ? std::clamp(std::atoi(argv[counts + 1]), 0, WarmUp) : WarmUp;
    const int failures = programOnly ? 0
                                     : inProcessIssues(sim, player, dir.path() + QLatin1Char('/'), reader,
                                                       onTmpfs ? Tmpfs : "the temporary folder (no tmpfs)", issues,
                                                       warmUp);
    const bool programOk = inProcessOnly || programIssues(sim, player);
    return failures || !programOk ? 1 : 0;
}
