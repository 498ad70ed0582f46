#include "clickablelabel.h"

#include "outside_text.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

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
template <typename Width>
QString elided(const Width &width, const QString &text, const QString &end, qreal room)
{
    qsizetype fits = 0;
    qsizetype tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype mid = (fits + tooLong) / 2;
        if (width(text.left(mid) + Ellipsis + end) <= room)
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

// Where a line's ink lies, from its origin on the baseline: left and right of
// the origin, above (negative) and below the baseline; a line of blanks has
// none. Its advance places it by its alignment.
struct Ink {
    qreal advance = 0;
    qreal left = 0;
    qreal right = 0;
    qreal top = 0;
    qreal bottom = 0;
    qreal width() const { return right - left; }
};

Ink inkOf(const QFontMetricsF &metrics, const QString &line)
{
    Ink ink;
    ink.advance = metrics.horizontalAdvance(line);
    if (line.trimmed().isEmpty())
        return ink;
    const QRectF glyphs = metrics.tightBoundingRect(line);
    ink.left = glyphs.left();
    ink.right = glyphs.right();
    ink.top = glyphs.top();
    ink.bottom = glyphs.bottom();
    return ink;
}

// The lines as they are painted at one size: each line's ink, and the ink of
// all of them together from the first line's baseline down, the companions'
// ink held on the first line.
struct Block {
    Block(const QFont &font, const QStringList &lines, const QStringList &companions)
        : metrics(font)
    {
        bool any = false;
        const auto hold = [&](const Ink &ink, qreal baseline) {
            if (ink.bottom <= ink.top)
                return;
            top = any ? qMin(top, baseline + ink.top) : baseline + ink.top;
            bottom = any ? qMax(bottom, baseline + ink.bottom) : baseline + ink.bottom;
            any = true;
        };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            inks.push_back(inkOf(metrics, lines[i]));
            hold(inks.back(), i * metrics.lineSpacing());
        }
        for (const QString &companion : companions)
            hold(inkOf(metrics, companion), 0);
    }
    qreal widest() const
    {
        qreal widest = 0;
        for (const Ink &ink : inks)
            widest = qMax(widest, ink.width());
        return widest;
    }
    qreal height() const { return bottom - top; }
    bool fits(const QSizeF &room) const
    {
        return widest() <= room.width() && (room.height() <= 0 || height() <= room.height());
    }

    QFontMetricsF metrics;
    QList<Ink> inks;
    qreal top = 0;
    qreal bottom = 0;
};

// The place in [low, high] nearest to `wanted`, on a whole pixel where one
// lies in it (a glyph on a whole pixel is painted as measured); the middle
// when the range is empty, so that what cannot fit overflows evenly.
qreal nearestWithin(qreal wanted, qreal low, qreal high)
{
    if (low > high)
        return (low + high) / 2;
    const qreal whole = std::round(wanted);
    if (std::ceil(low) <= std::floor(high))
        return qBound(std::ceil(low), whole, std::floor(high));
    return qBound(low, wanted, high);
}

// Each line's origin in the room: where the alignment puts the font's whole
// lines, then moved as far as the ink needs to lie inside the room.
QList<QPointF> placed(const Block &block, const QSizeF &room, Qt::Alignment alignment)
{
    const QFontMetricsF &metrics = block.metrics;
    const qsizetype count = block.inks.size();
    const qreal spacing = metrics.lineSpacing();
    const qreal linesHeight = (count - 1) * spacing + metrics.height();
    qreal baseline = metrics.ascent();
    if (alignment & Qt::AlignBottom)
        baseline = room.height() - linesHeight + metrics.ascent();
    else if (!(alignment & Qt::AlignTop))
        baseline = (room.height() - linesHeight) / 2 + metrics.ascent();
    if (room.height() > 0)
        baseline = nearestWithin(baseline, -block.top, room.height() - block.bottom);
    QList<QPointF> origins;
    for (qsizetype i = 0; i < count; ++i) {
        const Ink &ink = block.inks[i];
        qreal x = 0;
        if (alignment & Qt::AlignRight)
            x = room.width() - ink.advance;
        else if (alignment & Qt::AlignHCenter)
            x = (room.width() - ink.advance) / 2;
        x = nearestWithin(x, -ink.left, room.width() - ink.right);
        origins.push_back(QPointF(x, baseline + i * spacing));
    }
    return origins;
}

} // namespace

ClickableLabel::Fit ClickableLabel::fitText(const QFont &font, const QString &text, const QSizeF &room,
                                            Qt::Alignment alignment, const QString &keptEnd, qreal floor,
                                            const QStringList &companions)
{
    Fit fit{font, text, {}};
    if (text.isEmpty() || room.width() <= 0)
        return fit;
    // A design text may hold line breaks; each of its lines must fit.
    QStringList lines = text.split(QLatin1Char('\n'));
    // Measured once at the designed size, which most texts keep, and again
    // only where the size or the lines change.
    Block block(fit.font, lines, companions);
    const qreal designedSize = fit.font.pointSizeF();
    // A font given in pixels has no point size to step down.
    if (designedSize > 0 && !block.fits(room)) {
        // A label designed smaller than the floor keeps its size.
        floor = qMin(floor, designedSize);
        const auto fitsAt = [&](qreal size) {
            QFont sized = fit.font;
            sized.setPointSizeF(size);
            return Block(sized, lines, companions).fits(room);
        };
        // Ink follows the point size closely; the steps take up what hinting
        // rounds differently, upwards as well, so the text is no smaller
        // than its ink needs.
        qreal scale = block.widest() > 0 ? room.width() / block.widest() : 1;
        if (room.height() > 0 && block.height() > 0)
            scale = qMin(scale, room.height() / block.height());
        qreal size = qBound(floor, std::floor(designedSize * scale), designedSize);
        while (size > floor && !fitsAt(size))
            size = qMax(floor, size - 1);
        while (size + 1 < designedSize && fitsAt(size + 1))
            size += 1;
        fit.font.setPointSizeF(size);
        block = Block(fit.font, lines, companions);
    }
    const QFontMetricsF metrics(fit.font);
    const auto inkWidth = [&](const QString &line) { return inkOf(metrics, line).width(); };
    // Lines below the room's height give way; the last one shown says so.
    bool linesCut = false;
    while (room.height() > 0 && lines.size() > 1 && block.height() > room.height()) {
        lines.removeLast();
        linesCut = true;
        block = Block(fit.font, lines, companions);
    }
    bool linesElided = false;
    for (QString &line : lines) {
        if (linesCut && &line == &lines.back()) {
            line = inkWidth(line + Ellipsis) <= room.width() ? line + Ellipsis
                                                             : elided(inkWidth, line, QString(), room.width());
            linesElided = true;
            continue;
        }
        if (inkWidth(line) <= room.width())
            continue;
        // The end stays whole where it can: it is the last line's, and it
        // fits with a "…" before it.
        const bool keepEnd = &line == &lines.back() && !keptEnd.isEmpty() && line.size() > keptEnd.size()
            && line.endsWith(keptEnd) && inkWidth(Ellipsis + keptEnd) <= room.width();
        line = keepEnd ? elided(inkWidth, line.chopped(keptEnd.size()), keptEnd, room.width())
                       : elided(inkWidth, line, QString(), room.width());
        linesElided = true;
    }
    if (linesElided)
        block = Block(fit.font, lines, companions);
    fit.text = lines.join(QLatin1Char('\n'));
    fit.origins = placed(block, room, alignment);
    return fit;
}

void ClickableLabel::paintFit(QPainter &painter, const Fit &fit, const QPointF &roomTopLeft)
{
    painter.setFont(fit.font);
    const QStringList lines = fit.text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && i < fit.origins.size(); ++i)
        painter.drawText(roomTopLeft + fit.origins[i], lines[i]);
}

void ClickableLabel::setFitGroup(const QString &group)
{
    m_fitGroup = group;
    update();
}

QList<ClickableLabel *> ClickableLabel::groupMembers() const
{
    QList<ClickableLabel *> members;
    if (m_fitGroup.isEmpty() || m_severalLines)
        return members;
    for (ClickableLabel *member : window()->findChildren<ClickableLabel *>()) {
        if (member != this && member->m_fitGroup == m_fitGroup)
            members << member;
    }
    return members;
}

bool ClickableLabel::paintsItsOwnText() const
{
    // A rich or wrapped text lays itself out; a picture is QLabel's.
    return textFormat() == Qt::PlainText && !wordWrap() && !text().isEmpty() && pixmap().isNull();
}

QRectF ClickableLabel::textRoom() const
{
    const QRect shown = shownContents();
    const int indented = qMax(indent(), 0);
    return QRectF(shown).adjusted(indented, 0, -indented, 0);
}

const ClickableLabel::Fit &ClickableLabel::fit() const
{
    const QString current = text();
    const bool own = paintsItsOwnText();
    const QSizeF room = own ? textRoom().size() : QSizeF();
    // One line: a line break or tab is a blank, as in the logs.
    const bool oneLine = own && !m_severalLines;
    const QList<ClickableLabel *> members = oneLine ? groupMembers() : QList<ClickableLabel *>();
    QStringList companions;
    for (const ClickableLabel *member : members) {
        if (!member->text().isEmpty())
            companions << outside_text::oneLine(member->text());
    }
    if (m_fitted && m_fitRoom == room && m_fitText == current && m_fitEnd == m_keptEnd && m_fitFont == font()
        && m_fitSeveralLines == m_severalLines && m_fitCompanions == companions && m_fitAlignment == alignment())
        return m_fit;
    const bool textChanged = !m_fitted || m_fitText != current;
    m_fitText = current;
    m_fitFont = font();
    m_fitRoom = room;
    m_fitEnd = m_keptEnd;
    m_fitSeveralLines = m_severalLines;
    m_fitCompanions = companions;
    m_fitAlignment = alignment();
    m_fit = fitText(m_fitFont, oneLine ? outside_text::oneLine(current) : current, room, m_fitAlignment,
                    oneLine ? outside_text::oneLine(m_keptEnd) : m_keptEnd, floorPointSize(), companions);
    m_fitted = true;
    // The others of the group hold this text's ink too.
    if (textChanged) {
        for (ClickableLabel *member : members)
            member->update();
    }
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
    if (!paintsItsOwnText()) {
        QLabel::paintEvent(event);
        return;
    }
    // Painted here, where the fit placed it, in the colour QLabel would take.
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    paintFit(painter, fit(), textRoom().topLeft());
}
