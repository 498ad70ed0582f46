#include "clickablelabel.h"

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
qreal widestLine(const QFont &font, const QStringList &lines)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

ClickableLabel::Fit ClickableLabel::fitText(const QFont &font, const QString &text, qreal room,
                                            const QString &keptEnd)
{
    Fit fit{font, text};
    if (text.isEmpty() || room <= 0)
        return fit;
    // A design text may hold line breaks; each of its lines must fit.
    QStringList lines = text.split(QLatin1Char('\n'));
    const qreal advance = widestLine(fit.font, lines);
    if (advance <= room)
        return fit;
    // Text width follows the point size closely; the loop takes up what
    // hinting rounds differently.
    qreal size = qMax(MinPointSize, std::floor(fit.font.pointSizeF() * room / advance));
    fit.font.setPointSizeF(size);
    while (size > MinPointSize && widestLine(fit.font, lines) > room) {
        size = qMax(MinPointSize, size - 1);
        fit.font.setPointSizeF(size);
    }
    const QFontMetricsF metrics(fit.font);
    for (QString &line : lines) {
        if (metrics.horizontalAdvance(line) <= room)
            continue;
        // The end stays whole where it can: it is the last line's, and it
        // fits with a "…" before it.
        const bool keepEnd = &line == &lines.back() && !keptEnd.isEmpty() && line.size() > keptEnd.size()
            && line.endsWith(keptEnd) && metrics.horizontalAdvance(Ellipsis + keptEnd) <= room;
        line = keepEnd ? elided(metrics, line.chopped(keptEnd.size()), keptEnd, room)
                       : elided(metrics, line, QString(), room);
    }
    fit.text = lines.join(QLatin1Char('\n'));
    return fit;
}

const ClickableLabel::Fit &ClickableLabel::fit() const
{
    const QString current = text();
    // A rich or wrapped text lays itself out.
    const qreal room = textFormat() == Qt::PlainText && !wordWrap()
        ? contentsRect().width() - 2 * qMax(indent(), 0)
        : 0;
    if (m_fitted && m_fitRoom == room && m_fitText == current && m_fitEnd == m_keptEnd && m_fitFont == font())
        return m_fit;
    m_fitText = current;
    m_fitFont = font();
    m_fitRoom = room;
    m_fitEnd = m_keptEnd;
    m_fit = fitText(m_fitFont, current, room, m_keptEnd);
    m_fitChanges = m_fit.text != current || m_fit.font != m_fitFont;
    m_fitted = true;
    return m_fit;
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
    painter.drawText(contentsRect(), int(alignment()), fitted.text);
}
