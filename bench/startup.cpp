// Start-up bench: time from process start to the first painted issuing screen,
// and the peak resident memory, over several fresh processes.
//
// The parent starts itself again in child mode for every run; each child
// creates the screens and shows the issuing screen exactly as the program's
// main does (full screen, as the default configuration asks), in a throw-away
// program folder with the reader on a pty and the GPIO lines and backlight in
// a folder laid out like sysfs, so that it starts as cleanly as on the board.
// It reports the wall-clock moment of the first paint and its peak resident
// set. Prints figures only.
#include "bench_stats.h"
#include "startup.h"
#include "support/fakesysfs.h"
#include "support/ptypair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

qint64 wallNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const qint64 at = wallNs();
            // Let the paint finish before reading memory and leaving.
            QTimer::singleShot(0, [at] {
                rusage ru{};
                getrusage(RUSAGE_SELF, &ru);
                std::printf("%lld %ld\n", static_cast<long long>(at), ru.ru_maxrss);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int child(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    imealtor_unit::resetForTest(dir.path() + QStringLiteral("/"));
    FirstPaint watch;
    const ResidentScreens screens = createResidentScreens();
    screens.formiMealtor->installEventFilter(&watch);
    showIssuingScreen(*screens.formiMealtor);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    // Stand-ins for the board's devices, inherited by every child through
    // the environment.
    testsupport::FakeSysfs sysfs;
    testsupport::PtyPair reader;
    if (!sysfs.isValid() || !reader.isValid()) {
        std::fprintf(stderr, "bench_startup: could not set up the sysfs folder or the pty\n");
        return 1;
    }
    qputenv("IMEALTOR_SERIAL_DEVICE", reader.slavePath().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    std::vector<double> ms, rssMb;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        const qint64 started = wallNs();
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        const bool finished = p.waitForFinished(30000);
        reader.readAvailable(); // whatever the child sent the reader
        if (!finished || p.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", i, p.readAllStandardError().constData());
            return 1;
        }
        long long paintedAt = 0;
        long rssKb = 0;
        if (std::sscanf(p.readAllStandardOutput().constData(), "%lld %ld", &paintedAt, &rssKb) != 2) {
            std::fprintf(stderr, "run %d printed nothing\n", i);
            return 1;
        }
        ms.push_back((paintedAt - started) / 1e6);
        rssMb.push_back(rssKb / 1024.0);
    }
    std::printf("startup: %d runs, platform %s\n", runs, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("  process start -> first painted issuing screen: median %.1f ms, p95 %.1f ms, min %.1f ms\n",
                bench::percentile(ms, 0.5), bench::percentile(ms, 0.95), bench::percentile(ms, 0.0));
    std::printf("  peak resident memory: median %.1f MiB, max %.1f MiB\n", bench::percentile(rssMb, 0.5),
                bench::percentile(rssMb, 1.0));
    return 0;
}
