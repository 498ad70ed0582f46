// Viewer bench: how long the service menu's LOG button holds the screen for
// terminal logs of growing size (the log is never shortened), next to loading
// the whole file into the same kind of text box without the viewer's bound;
// then how long the NEWS and LOG buttons hold it for files that are not
// plain text logs (one huge line, a log whose tail has no line break, a link
// to a device, a FIFO). Runs offscreen; prints figures only. Arguments pick
// the hostile cases by name (all when none is given).
#include "bench_stats.h"
#include "imealtor_unit.h"
#include "news_unit.h"
#include "service_unit.h"
#include "platform/timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

void writeLog(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray line = "04.03.2024 11:32:05.123 - Vydáno: Novák Jan, Svíčková se šlehačkou (O1), porce 3\n";
    QByteArray block;
    while (block.size() < 1 << 20)
        block += line;
    for (qint64 written = 0; written < bytes; written += block.size())
        f.write(block);
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    imealtor_unit::resetForTest(dir.path() + QStringLiteral("/"));
    TFormService menu;
    TFormNews viewer;
    menu.Timer->setEnabled(false);
    menu.show();
    const QString log = dir.filePath(QStringLiteral("terminal.log"));

    std::printf("%-10s %18s %22s %14s\n", "log", "LOG button ms", "whole file, unbound ms", "peak RSS MiB");
    for (const int mib : {1, 4, 16, 64}) {
        if (argc > 1)
            break;
        writeLog(log, qint64(mib) << 20);
        std::vector<double> bounded, whole;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            menu.ButtonLogClick();
            bounded.push_back(t.nsecsElapsed() / 1e6);
            viewer.Button1Click();
        }
        for (int run = 0; run < 3; ++run) {
            QPlainTextEdit box;
            box.resize(480, 800);
            box.show();
            QElapsedTimer t;
            t.start();
            QFile f(log);
            f.open(QIODevice::ReadOnly);
            box.setPlainText(QString::fromUtf8(f.readAll()));
            QCoreApplication::processEvents();
            box.moveCursor(QTextCursor::End);
            box.ensureCursorVisible();
            whole.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("%4d MiB %17.1f %23.1f %14.1f\n", mib, bench::percentile(bounded, 0.5),
                    bench::percentile(whole, 0.5), peakRssKb() / 1024.0);
    }

    // Files a technician, a fault or an attacker can leave in the program
    // folder. Each shows once; the FIFO has no writer.
    const QString news = dir.filePath(QStringLiteral("iMealtor_News.txt"));
    const QByteArray logLine = "04.03.2024 11:32:05.123 - Vydáno: Novák Jan\n";
    const struct {
        const char *name;
        bool logButton;
        std::function<void()> make;
    } hostile[] = {
        {"line-512KiB", false, [&] { writeBytes(news, QByteArray(512 * 1024, 'x')); }},
        {"line-2MiB", false, [&] { writeBytes(news, QByteArray(2 * 1024 * 1024, 'x')); }},
        {"log-tail-no-break", true,
         [&] { writeBytes(log, logLine.repeated((1 << 20) / logLine.size()) + QByteArray(1 << 20, 'x')); }},
        {"link-dev-zero", false, [&] { QFile::link(QStringLiteral("/dev/zero"), news); }},
        {"fifo", false, [&] { ::mkfifo(news.toLocal8Bit().constData(), 0600); }},
    };
    QStringList wanted;
    for (int i = 1; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    std::printf("\n%-20s %14s %16s\n", "file", "button ms", "longest line");
    for (const auto &h : hostile) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(h.name)))
            continue;
        QFile::remove(news);
        QFile::remove(log);
        h.make();
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        if (h.logButton)
            menu.ButtonLogClick();
        else
            menu.ButtonNewsClick();
        const double ms = t.nsecsElapsed() / 1e6;
        qsizetype longest = 0;
        for (QTextBlock b = viewer.MemoNews->document()->begin(); b.isValid(); b = b.next())
            longest = qMax<qsizetype>(longest, b.text().size());
        viewer.Button1Click();
        std::printf("%-20s %14.1f %16lld\n", h.name, ms, static_cast<long long>(longest));
    }
    return 0;
}
