// Portions bench: the thirty-kind portions screen from the tap on the issuing
// screen that opens it to the last paint that opening causes, and its page
// button turning the pages after it, the canteen server simulator on loopback
// answering at once.
//
// Every resident screen is made as the program makes them (offscreen), in a
// throw-away program folder, its reader on a pty and its GPIO lines in a
// folder laid out like sysfs; the server lists thirty kinds of today's
// portions, each named and counted differently. Each opening is the issuing
// screen's tap (which asks the server and fills the first page) and the event
// loop left to paint until it has been idle for a while and has nothing left
// to deliver; the end of the last paint event is the opening's end. Three page
// turns follow (pages 1 to 2, 2 to 3, 3 to 1), each the page button's click
// and the event loop in the same way: every name and count on the screen
// changes at each. The screen then goes back to the issuing screen. Prints
// figures only.
//
// Arguments: the number of openings counted (100 when left out), each with
// its three page turns, and of the openings with their turns made before them
// and not counted (3 when left out).
//
// The instructions of an opening and of a page turn, with valgrind installed:
//   QT_QPA_PLATFORM=offscreen valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*openAndPaint*' --toggle-collect='*turnPageAndPaint*' --callgrind-out-file=portions.cg build/bench/bench_portions 3 1
//   callgrind_annotate --inclusive=yes portions.cg | grep -E 'openAndPaint|turnPageAndPaint'
// The inclusive count of openAndPaint is the sum over the 3 openings counted,
// that of turnPageAndPaint over their 9 page turns; "Collected" is the two
// together. The openings made before go around both functions and are not in
// them. Such an opening shows the texts its labels had when the screen was
// left; the first opening of the process, where every label gets its text
// for the first time and the screen paints for the first time, is
// openAndPaint's count with the arguments 1 0.
#include "bench_settle.h"
#include "bench_sim.h"
#include "bench_stats.h"
#include "porce_unit_2.h"
#include "startup.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/realprogram.h"
#include "support/simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Kinds = 30;
// Idle time after which an opening or a page turn has painted all it will
// paint (natively; under callgrind bench::settle goes on until it has).
constexpr int IdleMs = 150;

// The end of every paint event, as the application delivers them.
class PaintWatch : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool done = QApplication::notify(receiver, event);
        if (event->type() == QEvent::Paint) {
            lastPaintNs = clock.nsecsElapsed();
            ++paints;
        }
        return done;
    }
    // A new span from now: no paint yet.
    void startSpan()
    {
        paints = 0;
        spanStartNs = clock.nsecsElapsed();
        lastPaintNs = spanStartNs;
    }
    // From the span's start to the end of its last paint.
    double spanMs() const { return double(lastPaintNs - spanStartNs) / 1e6; }
    QElapsedTimer clock;
    qint64 spanStartNs = 0;
    qint64 lastPaintNs = 0;
    int paints = 0;
};

// The spans of one kind of event, and their paint events.
struct Spans {
    std::vector<double> ms;
    std::vector<double> paints;
    void add(double spanMs, int spanPaints)
    {
        ms.push_back(spanMs);
        paints.push_back(spanPaints);
    }
    void report(const char *what, const char *paintsWhat) const
    {
        bench::report(what, ms);
        std::printf("%-44s median %8.0f\n", paintsWhat, bench::percentile(paints, 0.5));
    }
};

// Thirty kinds named as a canteen names its meals, at every size.
QJsonObject simData()
{
    static const char *const names[] = {"Svíčková, knedlík", "Kuřecí řízek, kaše", "Zeleninové rizoto",
                                        "Kuřecí maso, rýže", "Bramborák se zelím"};
    QJsonArray today;
    for (int position = 1; position <= Kinds; ++position) {
        const QString name = QString::fromUtf8(names[(position - 1) % 5]) + QStringLiteral(" %1").arg(position);
        for (int size = 0; size <= 5; ++size)
            today.append(QJsonObject{{"position", position}, {"mealSize", size}, {"count", 40 + position}, {"name", name}});
    }
    QJsonObject data = bench::simData(QJsonArray{});
    data.insert("portions", QJsonObject{{"today", today}});
    return data;
}

// The screen shows the page, every row filled: the first row names kind
// 10 * (page - 1) + 1 and has its count.
bool showsPage(const Tporce2 &screen, int page)
{
    return screen.isVisible() && porce_unit_2::Porce2Page == page
        && screen.Druh1->text().endsWith(QStringLiteral(" %1").arg(10 * (page - 1) + 1))
        && !screen.DruhPocet1->text().isEmpty() && !screen.DruhPocet10->text().isEmpty();
}

// One opening: the tap, and the event loop until it has nothing left to
// paint; true when the first page is shown.
Q_ALWAYS_INLINE bool open(TFormiMealtor &form, const Tporce2 &screen)
{
    form.ImageGreenClick();
    bench::settle(IdleMs);
    return showsPage(screen, 1);
}

// One page turn: the page button, and the event loop likewise; true when the
// page is shown.
Q_ALWAYS_INLINE bool turnPage(Tporce2 &screen, int page)
{
    screen.ButtonPorceClick();
    bench::settle(IdleMs);
    return showsPage(screen, page);
}

// The ones counted. Never inlined: callgrind finds them by their names; the
// ones before them call the helpers above straight from main.
Q_NEVER_INLINE bool openAndPaint(TFormiMealtor &form, const Tporce2 &screen)
{
    return open(form, screen);
}

Q_NEVER_INLINE bool turnPageAndPaint(Tporce2 &screen, int page)
{
    return turnPage(screen, page);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintWatch app(argc, argv);
    const int openings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int warmUp = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;

    QTemporaryDir dir;
    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    SimulatorProcess sim;
    if (!dir.isValid() || !sysfs.isValid() || !reader.isValid() || sim.start(simData()) == 0) {
        std::fprintf(stderr, "bench_portions: could not set up the program folder, pty or simulator\n");
        return 1;
    }
    qputenv("IMEALTOR_SERIAL_DEVICE", reader.slavePath().toLocal8Bit());
    const QString appDir = dir.path() + QLatin1Char('/');
    if (!testsupport::writeAll(appDir + QStringLiteral("iMealtor.ini"),
                               "[Terminal]\nServerADR=http://127.0.0.1:" + QByteArray::number(sim.port())
                                   + "/Vek\nTerminalID=7\nFullScreen=0\nPorceScreen=1\nPorceScreenSize=0\n")
        || !testsupport::writeSecretsFile(appDir + QStringLiteral("iMealtor-secrets.ini"), bench::secretsFile())) {
        std::fprintf(stderr, "bench_portions: could not write the settings\n");
        return 1;
    }
    imealtor_unit::resetForTest(appDir);
    const ResidentScreens screens = createResidentScreens();
    showIssuingScreen(*screens.formiMealtor);
    bench::idle(300);

    TFormiMealtor &form = *screens.formiMealtor;
    Tporce2 &porce2 = *screens.porce2;
    Spans opened, turned;
    int failures = 0;
    app.clock.start();
    for (int n = 0; n < warmUp + openings; ++n) {
        const bool counted = n >= warmUp;
        // The page shown or a failure; the span kept when it is counted.
        const auto take = [&](bool shown, Spans &spans) {
            failures += shown ? 0 : 1;
            if (counted)
                spans.add(app.spanMs(), app.paints);
        };
        app.startSpan();
        take(counted ? openAndPaint(form, porce2) : open(form, porce2), opened);
        for (const int page : {2, 3, 1}) {
            app.startSpan();
            take(counted ? turnPageAndPaint(porce2, page) : turnPage(porce2, page), turned);
        }
        porce2.BackClick();
        bench::settle(IdleMs);
    }
    std::printf("thirty-kind portions screen: the issuing screen's tap to the last paint of the opening, and\n"
                "the page button (pages 1 to 2 to 3 to 1) to the last paint of the turn\n"
                "(offscreen, every screen created, simulator on 127.0.0.1, %d kinds; %d openings with %d\n"
                " page turns, %d openings with their turns more first)\n",
                Kinds, openings, 3 * openings, warmUp);
    opened.report("open to last paint", "paint events per opening");
    turned.report("page turn to last paint", "paint events per page turn");
    if (failures)
        std::printf("%d openings or page turns did not show their page filled\n", failures);
    return failures ? 1 : 0;
}
