#include "clickablelabel.h"

#include "outside_text.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

ClickableLabel::ClickableLabel(QWidget *parent)
    : QLabel(parent)
{
    // A label guesses rich text from what it is given; a server's or a
    // reader's text that looks like markup would be laid out as a document
    // (pictures from local files included). A label whose design text is
    // rich says so in its screen definition, which is applied after this.
    setTextFormat(Qt::PlainText);
}

void ClickableLabel::loadNamedPicture()
{
    // Once: a picture that cannot be read would be read again at every paint.
    if (m_pictureTried)
        return;
    m_pictureTried = true;
    const QString picture = property("picture").toString();
    if (picture.isEmpty() || !pixmap().isNull())
        return;
    const QPixmap loaded(picture);
    if (!loaded.isNull())
        setPixmap(loaded);
}

void ClickableLabel::setSeveralLines(bool several)
{
    m_severalLines = several;
    update();
}

void ClickableLabel::setText(const QString &head, const QString &keptEnd)
{
    m_keptEnd = keptEnd;
    QLabel::setText(head + keptEnd);
}

bool ClickableLabel::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        loadNamedPicture();
    return QLabel::event(event);
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

namespace {

const QChar Ellipsis(0x2026);

// The longest head of `text` that fits the room with "…" and `end` behind it.
// Widths grow with the head's length, so a halving search finds it in a few
// measurements even for a text at its length bound.
QString elided(const QFontMetricsF &metrics, const QString &text, const QString &end, qreal room)
{
    qsizetype fits = 0;
    qsizetype tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype mid = (fits + tooLong) / 2;
        if (metrics.horizontalAdvance(text.left(mid) + Ellipsis + end) <= room)
            fits = mid;
        else
            tooLong = mid;
    }
    // A character made of two UTF-16 units is never split.
    if (fits > 0 && text.at(fits - 1).isHighSurrogate())
        --fits;
    QString head = text.left(fits);
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + Ellipsis + end;
}

// The width of the text's widest line.
qreal widestLine(const QFontMetricsF &metrics, const QStringList &lines)
{
    qreal widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The height of `lines` lines as a painter lays them out: each line's ascent
// and descent, the font's leading between them.
qreal linesHeight(const QFontMetricsF &metrics, qsizetype lines)
{
    return lines * metrics.height() + (lines - 1) * metrics.leading();
}

} // namespace

ClickableLabel::Fit ClickableLabel::fitText(const QFont &font, const QString &text, const QSizeF &room,
                                            const QString &keptEnd, qreal floor)
{
    Fit fit{font, text};
    // A font given in pixels has no point size to step down.
    if (text.isEmpty() || room.width() <= 0 || font.pointSizeF() <= 0)
        return fit;
    // A design text may hold line breaks; each of its lines must fit.
    QStringList lines = text.split(QLatin1Char('\n'));
    const bool heightBound = room.height() > 0;
    const auto fits = [&](const QFontMetricsF &metrics) {
        return widestLine(metrics, lines) <= room.width()
            && (!heightBound || linesHeight(metrics, lines.size()) <= room.height());
    };
    const QFontMetricsF designed(fit.font);
    if (fits(designed))
        return fit;
    // A label designed smaller than the floor keeps its size.
    floor = qMin(floor, fit.font.pointSizeF());
    // Text width and height follow the point size closely; the loop takes up
    // what hinting rounds differently.
    qreal scale = room.width() / widestLine(designed, lines);
    if (heightBound)
        scale = qMin(scale, room.height() / linesHeight(designed, lines.size()));
    qreal size = qMax(floor, std::floor(fit.font.pointSizeF() * scale));
    fit.font.setPointSizeF(size);
    while (size > floor && !fits(QFontMetricsF(fit.font))) {
        size = qMax(floor, size - 1);
        fit.font.setPointSizeF(size);
    }
    const QFontMetricsF metrics(fit.font);
    // Lines below the room's height give way; the last one shown says so.
    bool linesCut = false;
    while (heightBound && lines.size() > 1 && linesHeight(metrics, lines.size()) > room.height()) {
        lines.removeLast();
        linesCut = true;
    }
    for (QString &line : lines) {
        if (linesCut && &line == &lines.back()) {
            line = metrics.horizontalAdvance(line + Ellipsis) <= room.width()
                ? line + Ellipsis
                : elided(metrics, line, QString(), room.width());
            continue;
        }
        if (metrics.horizontalAdvance(line) <= room.width())
            continue;
        // The end stays whole where it can: it is the last line's, and it
        // fits with a "…" before it.
        const bool keepEnd = &line == &lines.back() && !keptEnd.isEmpty() && line.size() > keptEnd.size()
            && line.endsWith(keptEnd) && metrics.horizontalAdvance(Ellipsis + keptEnd) <= room.width();
        line = keepEnd ? elided(metrics, line.chopped(keptEnd.size()), keptEnd, room.width())
                       : elided(metrics, line, QString(), room.width());
    }
    fit.text = lines.join(QLatin1Char('\n'));
    return fit;
}

const ClickableLabel::Fit &ClickableLabel::fit() const
{
    const QString current = text();
    // A rich or wrapped text lays itself out.
    const bool plain = textFormat() == Qt::PlainText && !wordWrap();
    const QRect shown = shownContents();
    const QSizeF room = plain ? QSizeF(shown.width() - 2 * qMax(indent(), 0), shown.height()) : QSizeF();
    if (m_fitted && m_fitRoom == room && m_fitText == current && m_fitEnd == m_keptEnd && m_fitFont == font()
        && m_fitSeveralLines == m_severalLines)
        return m_fit;
    m_fitText = current;
    m_fitFont = font();
    m_fitRoom = room;
    m_fitEnd = m_keptEnd;
    m_fitSeveralLines = m_severalLines;
    // One line: a line break or tab is a blank, as in the logs.
    const bool oneLine = plain && !m_severalLines;
    m_fit = fitText(m_fitFont, oneLine ? outside_text::oneLine(current) : current, room,
                    oneLine ? outside_text::oneLine(m_keptEnd) : m_keptEnd, floorPointSize());
    m_fitChanges = plain && (m_fit.text != current || m_fit.font != m_fitFont || shown.size() != contentsRect().size());
    m_fitted = true;
    return m_fit;
}

QRect ClickableLabel::shownContents() const
{
    QRect shown = contentsRect();
    if (!isWindow() && parentWidget())
        shown &= parentWidget()->rect().translated(-pos());
    return shown;
}

QFont ClickableLabel::fittedFont() const
{
    return fit().font;
}

QString ClickableLabel::shownText() const
{
    return fit().text;
}

void ClickableLabel::paintEvent(QPaintEvent *event)
{
    // A screen rendered without having been shown.
    loadNamedPicture();
    const Fit &fitted = fit();
    if (!m_fitChanges) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(fitted.font);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(shownContents(), int(alignment()), fitted.text);
}
