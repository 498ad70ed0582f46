// Paints the pictures of the screens into the folder given as the only
// argument: the green and red backgrounds (480 x 800 JPEG), the stop picture
// (90 x 90 PNG), the pause button with its inverted form (100 x 40 PNG), the
// two backgrounds of the bulk-issue overlay (480 x 460 JPEG), the PIN
// screen's background (480 x 800 JPEG) and keys (116 x 80 PNG), and the
// backgrounds of the history screen, the service menu, the configuration
// screen, the portions screens and the radio (480 x 800 JPEG), and the
// replacement issue's background (480 x 800 JPEG) with its three picture
// keys (115 x 85 PNG).
// Runs at build time on the offscreen platform; nothing here needs a display.
#include "tools/private_runtime.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>

namespace {

constexpr int ScreenWidth = 480;
constexpr int ScreenHeight = 800;
constexpr int OverlayHeight = 460;

// A calm background: a vertical gradient, a soft light from the top and a
// faint diagonal weave, so the large result texts stand out on it.
QImage background(const QColor &top, const QColor &bottom, int height = ScreenHeight,
                  bool historyBand = true)
{
    QImage image(ScreenWidth, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    p.fillRect(image.rect(), fill);

    QRadialGradient glow(ScreenWidth / 2.0, height * 0.28, height * 0.55);
    glow.setColorAt(0.0, QColor(255, 255, 255, 46));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);

    p.setPen(QPen(QColor(255, 255, 255, 14), 2));
    for (int x = -height; x < ScreenWidth; x += 24)
        p.drawLine(x, 0, x + height, height);
    p.setPen(QPen(QColor(0, 0, 0, 10), 2));
    for (int x = 0; x < ScreenWidth + height; x += 24)
        p.drawLine(x, 0, x - height, height);
    if (height < ScreenHeight || !historyBand)
        return image;

    // A darker band behind the history lines at the bottom.
    QLinearGradient band(0, 560, 0, ScreenHeight);
    band.setColorAt(0.0, QColor(0, 0, 0, 0));
    band.setColorAt(0.15, QColor(255, 255, 255, 34));
    band.setColorAt(1.0, QColor(255, 255, 255, 20));
    p.fillRect(QRect(0, 560, ScreenWidth, ScreenHeight - 560), band);
    return image;
}

QFont boldFont(int pixelSize)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(pixelSize);
    return font;
}

QImage stopSign()
{
    QImage image(90, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    auto octagon = [](double radius) {
        QPolygonF poly;
        for (int i = 0; i < 8; ++i) {
            const double a = qDegreesToRadians(22.5 + 45.0 * i);
            poly << QPointF(45 + radius * qCos(a), 45 + radius * qSin(a));
        }
        return poly;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 0, 0, 90));
    p.drawPolygon(octagon(44).translated(1.5, 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(octagon(44));
    QLinearGradient red(0, 0, 0, 90);
    red.setColorAt(0.0, QColor(226, 40, 34));
    red.setColorAt(1.0, QColor(172, 16, 16));
    p.setBrush(red);
    p.drawPolygon(octagon(39));

    p.setPen(Qt::white);
    p.setFont(boldFont(22));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("STOP"));
    return image;
}

QImage pauseButton(bool inverted)
{
    const QColor dark(24, 54, 120);
    const QColor light(245, 247, 252);
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(1.5, 1.5, 97, 37), 9, 9);
    p.setPen(QPen(inverted ? light : dark, 3));
    p.setBrush(inverted ? dark : light);
    p.drawPath(shape);

    p.setPen(inverted ? light : dark);
    p.setFont(boldFont(19));
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("PAUZA"));
    return image;
}

// The PIN screen: a light face with the display window behind the PIN
// stars and a quiet panel behind the keypad.
QImage pinBackground()
{
    QImage image = background(QColor(232, 238, 246), QColor(168, 186, 212), ScreenHeight, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QPen(QColor(40, 52, 72), 3));
    p.setBrush(QColor(198, 212, 186));
    p.drawRoundedRect(QRectF(58.5, 99.5, 358, 80), 10, 10);

    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(34, 208, 416, 404), 16, 16);
    return image;
}

// A key of the PIN keypad: a raised rounded face. The digit keys get their
// digit from the label over them; cancel and enter carry their sign.
enum class KeySign { None, Cancel, Enter };

QImage pinKey(KeySign sign)
{
    QColor top(252, 252, 254), bottom(200, 206, 216), edge(70, 80, 96);
    if (sign == KeySign::Cancel) {
        top = QColor(246, 132, 120);
        bottom = QColor(190, 40, 36);
        edge = QColor(110, 20, 18);
    } else if (sign == KeySign::Enter) {
        top = QColor(150, 226, 140);
        bottom = QColor(44, 146, 60);
        edge = QColor(20, 84, 30);
    }
    QImage image(116, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawRoundedRect(QRectF(4, 5, 110, 73), 12, 12);
    QLinearGradient face(0, 0, 0, 80);
    face.setColorAt(0.0, top);
    face.setColorAt(1.0, bottom);
    p.setPen(QPen(edge, 2.5));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(2, 2, 108, 72), 12, 12);

    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (sign == KeySign::Cancel) {
        p.drawLine(QPointF(40, 20), QPointF(72, 56));
        p.drawLine(QPointF(72, 20), QPointF(40, 56));
    } else if (sign == KeySign::Enter) {
        p.setFont(boldFont(40));
        p.drawText(QRect(2, 2, 108, 72), Qt::AlignCenter, QStringLiteral("OK"));
    }
    return image;
}

// A key of the replacement issue's keyboard (115 x 85): a light rounded
// face with a dark symbol drawn by `symbol` in the 115 x 85 box.
template <typename Draw>
QImage keyFace(Draw symbol)
{
    QImage image(115, 85, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 85);
    face.setColorAt(0.0, QColor(250, 250, 250));
    face.setColorAt(1.0, QColor(208, 212, 220));
    p.setPen(QPen(QColor(90, 96, 110), 2));
    p.setBrush(face);
    p.drawRoundedRect(QRectF(1.5, 1.5, 112, 82), 10, 10);
    p.setPen(QPen(QColor(30, 34, 44), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    symbol(p);
    return image;
}

// Deletes the last letter: an arrow to the left.
QImage keyBack()
{
    return keyFace([](QPainter &p) {
        p.drawLine(QPointF(30, 42.5), QPointF(85, 42.5));
        p.drawPolyline(QPolygonF{QPointF(50, 22), QPointF(29, 42.5), QPointF(50, 63)});
    });
}

// Clears the text: a cross.
QImage keyDelete()
{
    return keyFace([](QPainter &p) {
        p.drawLine(QPointF(38, 22), QPointF(77, 63));
        p.drawLine(QPointF(77, 22), QPointF(38, 63));
    });
}

// Starts the search: a magnifying glass.
QImage keySearch()
{
    return keyFace([](QPainter &p) {
        p.drawEllipse(QPointF(50, 37), 17, 17);
        p.drawLine(QPointF(62, 49), QPointF(80, 67));
    });
}

bool save(const QImage &image, const QDir &dir, const char *name, int quality = -1)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (image.save(path, nullptr, quality))
        return true;
    std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const PrivateRuntimeFolder runtime(argv[0]);
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <output folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make_pictures: cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    ok &= save(background(QColor(168, 222, 150), QColor(58, 146, 72)), dir, "green.jpg", 92);
    ok &= save(background(QColor(246, 160, 150), QColor(178, 40, 40)), dir, "red.jpg", 92);
    ok &= save(stopSign(), dir, "stop.png");
    ok &= save(pauseButton(false), dir, "pause.png");
    ok &= save(pauseButton(true), dir, "pause_invert.png");
    ok &= save(background(QColor(255, 240, 178), QColor(232, 186, 74), OverlayHeight), dir, "bulk.jpg", 92);
    ok &= save(background(QColor(226, 236, 248), QColor(150, 176, 212), OverlayHeight), dir, "issued.jpg", 92);
    ok &= save(background(QColor(232, 234, 238), QColor(156, 164, 178)), dir, "service.jpg", 92);
    ok &= save(background(QColor(236, 232, 222), QColor(176, 164, 140)), dir, "config.jpg", 92);
    ok &= save(pinBackground(), dir, "pin_background.jpg", 92);
    ok &= save(pinKey(KeySign::None), dir, "pin_key.png");
    ok &= save(pinKey(KeySign::Cancel), dir, "pin_cancel.png");
    ok &= save(pinKey(KeySign::Enter), dir, "pin_enter.png");
    ok &= save(background(QColor(246, 248, 252), QColor(204, 214, 230), ScreenHeight, false), dir, "history.jpg",
               92);
    // Light enough for black and red counts.
    ok &= save(background(QColor(250, 246, 232), QColor(214, 204, 176)), dir, "porce.jpg", 92);
    // Between black and white, so both the stations and the highlight read.
    ok &= save(background(QColor(128, 160, 200), QColor(52, 82, 128)), dir, "radio.jpg", 92);
    ok &= save(background(QColor(232, 240, 232), QColor(160, 190, 168)), dir, "nahrvydej.jpg", 92);
    ok &= save(keyBack(), dir, "key_back.png");
    ok &= save(keyDelete(), dir, "key_delete.png");
    ok &= save(keySearch(), dir, "key_search.png");
    return ok ? 0 : 1;
}
