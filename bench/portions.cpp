// Portions bench: the thirty-kind portions screen from the tap on the issuing
// screen that opens it to the last paint that opening causes, the canteen
// server simulator on loopback answering at once.
//
// Every resident screen is made as the program makes them (offscreen), in a
// throw-away program folder, its reader on a pty and its GPIO lines in a
// folder laid out like sysfs; the server lists thirty kinds of today's
// portions. Each opening is the issuing screen's tap (which asks the server
// and fills the first page) and the event loop left to paint until it has
// been idle for a while; the end of the last paint event is the opening's
// end. The screen then goes back to the issuing screen. Prints figures only.
//
// The instructions of the openings alone, with valgrind installed:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*openAndPaint*' build/bench/bench_portions 20
// ("Collected" is the sum over the 20 openings and the warm-up's 3).
#include "bench_sim.h"
#include "bench_stats.h"
#include "startup.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"
#include "support/realprogram.h"
#include "support/simulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Kinds = 30;
constexpr int WarmUp = 3;
// Idle time after which an opening has painted all it will paint.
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
    QElapsedTimer clock;
    qint64 lastPaintNs = 0;
    int paints = 0;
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

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One opening: the tap, and the event loop until it has nothing left to paint.
// Never inlined: callgrind finds it by its name.
Q_NEVER_INLINE void openAndPaint(TFormiMealtor &form)
{
    form.ImageGreenClick();
    idle(IdleMs);
}

} // namespace

// An optional argument: the number of openings timed (100 when left out).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintWatch app(argc, argv);
    const int openings = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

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
    idle(300);

    std::vector<double> ms;
    std::vector<double> paints;
    int failures = 0;
    app.clock.start();
    for (int n = 0; n < WarmUp + openings; ++n) {
        app.paints = 0;
        const qint64 start = app.clock.nsecsElapsed();
        app.lastPaintNs = start;
        openAndPaint(*screens.formiMealtor);
        const bool shown = screens.porce2->isVisible() && !screens.porce2->DruhPocet1->text().isEmpty();
        if (!shown)
            ++failures;
        if (n >= WarmUp) {
            ms.push_back(double(app.lastPaintNs - start) / 1e6);
            paints.push_back(app.paints);
        }
        screens.porce2->BackClick();
        idle(IdleMs);
    }
    std::printf("thirty-kind portions screen, the issuing screen's tap to the last paint of the opening\n"
                "(offscreen, every screen created, simulator on 127.0.0.1, %d kinds; %d openings, %d more first)\n",
                Kinds, openings, WarmUp);
    bench::report("open to last paint", ms);
    std::printf("%-44s median %8.0f\n", "paint events per opening", bench::percentile(paints, 0.5));
    if (failures)
        std::printf("%d openings did not show the screen filled\n", failures);
    return failures ? 1 : 0;
}
