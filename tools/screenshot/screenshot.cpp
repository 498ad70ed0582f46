// Saves a picture of the whole X display: the demo's way of showing what the
// kiosk shows when it runs under Xvfb with nobody looking.
#include "tools/private_runtime.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot FILE.png\n");
        return 2;
    }
    const PrivateRuntimeFolder runtime(argv[0]);
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "screenshot: could not grab the display\n");
        return 1;
    }
    return 0;
}
