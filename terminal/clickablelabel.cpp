#include "clickablelabel.h"

#include "outside_text.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

ClickableLabel::ClickableLabel(QWidget *parent)
    : QLabel(parent)
{
    // A label guesses rich text from what it is given; a server's or a
    // reader's text that looks like markup would be laid out as a document
    // (pictures from local files included). A label whose design text is
    // rich says so in its screen definition, which is applied after this.
    setTextFormat(Qt::PlainText);
}

ClickableLabel::~ClickableLabel()
{
    leaveGroup();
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
    if (event->type() == QEvent::Show) {
        loadNamedPicture();
        // A container carried into another window brings its labels along
        // without telling them: each joins the column of the window it now
        // stands in before that window paints.
        if (!m_fitGroup.isEmpty())
            group();
    }
    // Another window has other labels to fit with.
    if (event->type() == QEvent::ParentChange)
        leaveGroup();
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

void ClickableLabel::hideEvent(QHideEvent *event)
{
    // Qt gives the lift of a finger whose widget went away to whatever
    // stands under it then, which saw no press: the tap would be lost.
    if (m_pressed && !isWindow()) {
        m_pressed = false;
        QCoreApplication::instance()->installEventFilter(this);
    }
    QLabel::hideEvent(event);
}

bool ClickableLabel::eventFilter(QObject *watched, QEvent *event)
{
    // A label filters the application's events only while it watches for
    // the lift of a finger that pressed it before it was hidden. Every press
    // and lift reaches its window first: the first lift after the label was
    // hidden is that finger's. A press before it means the lift went where it
    // never reaches us: the next lift is another tap's.
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((press || event->type() == QEvent::MouseButtonRelease) && watched->isWindowType()) {
        QCoreApplication::instance()->removeEventFilter(this);
        if (press)
            return QLabel::eventFilter(watched, event);
        const auto *lift = static_cast<QMouseEvent *>(event);
        QWidget *const screen = window();
        // Only the label itself went: with its screen or a panel around it
        // the finger's button went too. Then only the lift within its place
        // is a tap; the widget there now ignores a lift it saw no press for.
        const bool ownPlace = watched == screen->windowHandle() && parentWidget() && parentWidget()->isVisible()
            && lift->button() == Qt::LeftButton
            && QRect(mapTo(screen, QPoint()), size()).contains(lift->position().toPoint());
        if (ownPlace)
            emit clicked();
    }
    return QLabel::eventFilter(watched, event);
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
    bool any() const { return bottom > top; }
};

// Each glyph's box where the shaping places it, as the painter draws it: a
// mark stacked above a letter sits above the letter's own box, which the
// font metrics' tight rectangle of the text does not see.
Ink measuredInk(const QFont &font, const QString &line)
{
    Ink ink;
    QTextLayout layout(line, font);
    layout.beginLayout();
    const QTextLine shaped = layout.createLine();
    layout.endLayout();
    if (!shaped.isValid())
        return ink;
    ink.advance = shaped.horizontalAdvance();
    QRectF glyphs;
    for (const QGlyphRun &run : shaped.glyphRuns()) {
        const QRawFont runFont = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
            const QRectF box = runFont.boundingRect(indexes[i]);
            if (!box.isEmpty())
                glyphs |= box.translated(positions[i].x(), positions[i].y() - shaped.ascent());
        }
    }
    if (glyphs.isEmpty())
        return ink;
    ink.left = glyphs.left();
    ink.right = glyphs.right();
    ink.top = glyphs.top();
    ink.bottom = glyphs.bottom();
    return ink;
}

// Qt 6.4's qHash(QFont) leaves a font's point size out: every size of one
// font would fall in one hash chain, and a fit tries several sizes.
size_t fontHash(const QFont &font, size_t seed)
{
    return qHashMulti(seed, font, font.pointSizeF(), font.pixelSize());
}

struct SizedFont {
    QFont font;
    bool operator==(const SizedFont &other) const { return font == other.font; }
};

size_t qHash(const SizedFont &key, size_t seed = 0)
{
    return fontHash(key.font, seed);
}

struct InkKey {
    QFont font;
    QString line;
    bool operator==(const InkKey &other) const { return line == other.line && font == other.font; }
};

size_t qHash(const InkKey &key, size_t seed = 0)
{
    return fontHash(key.font, qHash(key.line, seed));
}

// Far more than all screens show at once; outside texts come and go all day.
constexpr qsizetype InkCacheBound = 4096;

QHash<InkKey, Ink> &inkCache()
{
    static QHash<InkKey, Ink> *cache = [] {
        // Emptied with the application, while its fonts still exist.
        qAddPostRoutine([] { inkCache().clear(); });
        return new QHash<InkKey, Ink>;
    }();
    return *cache;
}

// A line's ink in a font, measured once for each font and line.
Ink inkOf(const QFont &font, const QString &line)
{
    QHash<InkKey, Ink> &cache = inkCache();
    InkKey key{font, line};
    const auto known = cache.constFind(key);
    if (known != cache.constEnd())
        return *known;
    if (cache.size() >= InkCacheBound)
        cache.clear();
    const Ink ink = measuredInk(font, line);
    cache.insert(std::move(key), ink);
    return ink;
}

// How far the ink of texts painted beside a line reaches above and below its
// baseline, in the line's font; none when they have no ink.
struct Reach {
    qreal top = 0;
    qreal bottom = 0;
};
using CompanionReach = std::function<std::optional<Reach>(const QFont &)>;

// The lines as they are painted at one size: each line's ink, and the ink of
// all of them together from the first line's baseline down, the companions'
// ink held on the first line. The companions are measured only when the
// height is asked for: a size too wide for the room needs none of them.
class Block {
public:
    Block(const QFont &font, const QStringList &lines, const CompanionReach &companions)
        : metrics(font)
        , m_font(font)
        , m_companions(companions)
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            inks.push_back(inkOf(font, lines[i]));
            if (inks.back().any())
                hold(i * metrics.lineSpacing() + inks.back().top, i * metrics.lineSpacing() + inks.back().bottom);
        }
    }
    qreal widest() const
    {
        qreal widest = 0;
        for (const Ink &ink : inks)
            widest = qMax(widest, ink.width());
        return widest;
    }
    qreal top() const
    {
        holdCompanions();
        return m_top;
    }
    qreal bottom() const
    {
        holdCompanions();
        return m_bottom;
    }
    qreal height() const { return bottom() - top(); }
    bool fits(const QSizeF &room) const
    {
        return widest() <= room.width() && (room.height() <= 0 || height() <= room.height());
    }

    QFontMetricsF metrics;
    QList<Ink> inks;

private:
    void hold(qreal inkTop, qreal inkBottom) const
    {
        m_top = m_any ? qMin(m_top, inkTop) : inkTop;
        m_bottom = m_any ? qMax(m_bottom, inkBottom) : inkBottom;
        m_any = true;
    }
    void holdCompanions() const
    {
        if (!m_companions)
            return;
        if (const std::optional<Reach> reach = m_companions(m_font))
            hold(reach->top, reach->bottom);
        m_companions = nullptr;
    }

    QFont m_font;
    mutable CompanionReach m_companions;
    mutable qreal m_top = 0;
    mutable qreal m_bottom = 0;
    mutable bool m_any = false;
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
    // Without a vertical alignment a text stands at the top, as in a QLabel.
    qreal baseline = metrics.ascent();
    if (alignment & Qt::AlignBottom)
        baseline = room.height() - linesHeight + metrics.ascent();
    else if (alignment & Qt::AlignVCenter)
        baseline = (room.height() - linesHeight) / 2 + metrics.ascent();
    if (room.height() > 0)
        baseline = nearestWithin(baseline, -block.top(), room.height() - block.bottom());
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

// `text` fitted to `room`, as ClickableLabel::fitText says, with the ink of
// the texts painted beside it coming from `companions`.
ClickableLabel::Fit fitWith(const QFont &font, const QString &text, const QSizeF &room, Qt::Alignment alignment,
                            const QString &keptEnd, qreal floor, const CompanionReach &companions)
{
    ClickableLabel::Fit fit{font, text, {}};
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
    const auto inkWidth = [&](const QString &line) { return inkOf(fit.font, line).width(); };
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

// The largest glyphs, in pixels, that the raster engine keeps in its cache.
constexpr int LargestCachedGlyph = 64;
// Pictures of large texts a label keeps: a result and the placeholder shown
// while the next one is asked for, with room to spare.
constexpr qsizetype LargeTextsKept = 4;

} // namespace

ClickableLabel::Fit ClickableLabel::fitText(const QFont &font, const QString &text, const QSizeF &room,
                                            Qt::Alignment alignment, const QString &keptEnd, qreal floor,
                                            const QStringList &companions)
{
    CompanionReach reach;
    if (!companions.isEmpty()) {
        reach = [&companions](const QFont &sized) -> std::optional<Reach> {
            std::optional<Reach> all;
            for (const QString &companion : companions) {
                const Ink ink = inkOf(sized, companion);
                if (ink.any())
                    all = all ? Reach{qMin(all->top, ink.top), qMax(all->bottom, ink.bottom)} : Reach{ink.top, ink.bottom};
            }
            return all;
        };
    }
    return fitWith(font, text, room, alignment, keptEnd, floor, reach);
}

void ClickableLabel::paintFit(QPainter &painter, const Fit &fit, const QPointF &roomTopLeft)
{
    painter.setFont(fit.font);
    const QStringList lines = fit.text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && i < fit.origins.size(); ++i)
        painter.drawText(roomTopLeft + fit.origins[i], lines[i]);
}

// The labels of one fit group in one window, kept as a child of the window
// so that they are found once, not searched for at every fit. It watches the
// window's update requests: a member's text that changed since the last one
// refits the group there, before the window paints, so that every member
// whose place or size moved is painted in that same pass.
//
// A label is listed by one group at a time, the one its m_group names, and
// only while it stands in that group's window: a label of a window inside
// this one belongs to that window's column, and one carried into another
// window by its container is let go the next time the group is asked. A
// member hidden in its window paints nothing, so its text neither moves nor
// shrinks the column; it counts again once it is shown.
class ClickableLabelGroup : public QObject {
public:
    ClickableLabelGroup(QWidget *window, const QString &name)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(name);
        window->installEventFilter(this);
        for (ClickableLabel *label : window->findChildren<ClickableLabel *>()) {
            if (label->m_fitGroup == name && label->window() == window)
                join(label);
        }
    }

    // The group named in `label`'s window, made when it is first needed.
    static ClickableLabelGroup *of(const ClickableLabel &label)
    {
        QWidget *window = label.window();
        for (QObject *child : window->children()) {
            auto *group = dynamic_cast<ClickableLabelGroup *>(child);
            if (group && group->objectName() == label.m_fitGroup) {
                group->join(const_cast<ClickableLabel *>(&label));
                return group;
            }
        }
        return new ClickableLabelGroup(window, label.m_fitGroup);
    }

    // A label is listed here exactly while its m_group names this group.
    void join(ClickableLabel *label)
    {
        if (label->m_group == this)
            return;
        if (label->m_group)
            label->m_group->leave(label);
        label->m_group = this;
        const bool shown = label->isVisibleTo(m_window);
        m_members.push_back({label, label->text(), outside_text::oneLine(label->text()), shown});
        if (shown)
            changed();
    }
    void leave(ClickableLabel *label)
    {
        if (label->m_group == this)
            label->m_group = nullptr;
        for (qsizetype i = 0; i < m_members.size(); ++i) {
            if (m_members[i].label == label) {
                m_members.removeAt(i);
                changed();
                return;
            }
        }
    }

    // Changes with every shown member's text, with what is shown and with
    // the members themselves: a fit worked out in another state is worked
    // out again.
    quint64 state()
    {
        for (qsizetype i = 0; i < m_members.size();) {
            Member &member = m_members[i];
            if (member.label->window() != m_window) {
                leave(member.label);
                continue;
            }
            const bool shown = member.label->isVisibleTo(m_window);
            const QString now = member.label->text();
            if (shown != member.shown || now != member.text) {
                // A hidden member's text moves nothing on the screen.
                if (shown || member.shown)
                    changed();
                member.shown = shown;
                member.text = now;
                member.oneLine = outside_text::oneLine(now);
            }
            ++i;
        }
        return m_state;
    }

    // How far the ink of the other members' texts reaches, each in `font`.
    std::optional<Reach> othersReach(const QFont &font, const ClickableLabel *self)
    {
        const SizedFont key{font};
        auto known = m_extremes.constFind(key);
        if (known == m_extremes.constEnd())
            known = m_extremes.insert(key, extremes(font));
        const Extremes &ink = *known;
        if (ink.inked == 0 || (ink.inked == 1 && ink.highest == self))
            return std::nullopt;
        return Reach{ink.top[ink.highest == self ? 1 : 0], ink.bottom[ink.lowest == self ? 1 : 0]};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && watched == m_window)
            settle();
        return false;
    }

private:
    struct Member {
        ClickableLabel *label;
        // The text as last seen, and as the group measures it; whether the
        // label was shown in its window then.
        QString text;
        QString oneLine;
        bool shown = false;
    };
    // The highest top and lowest bottom of the members' ink in one font, who
    // has each, and the next ones: a member's own ink is left out of what
    // it fits with, without measuring the others again.
    struct Extremes {
        qreal top[2] = {0, 0};
        qreal bottom[2] = {0, 0};
        const ClickableLabel *highest = nullptr;
        const ClickableLabel *lowest = nullptr;
        int inked = 0;
    };

    Extremes extremes(const QFont &font) const
    {
        Extremes out;
        for (const Member &member : m_members) {
            const Ink ink = !member.shown || member.oneLine.isEmpty() ? Ink() : inkOf(font, member.oneLine);
            if (!ink.any())
                continue;
            if (out.inked == 0 || ink.top < out.top[0]) {
                out.top[1] = out.top[0];
                out.top[0] = ink.top;
                out.highest = member.label;
            } else if (out.inked == 1 || ink.top < out.top[1]) {
                out.top[1] = ink.top;
            }
            if (out.inked == 0 || ink.bottom > out.bottom[0]) {
                out.bottom[1] = out.bottom[0];
                out.bottom[0] = ink.bottom;
                out.lowest = member.label;
            } else if (out.inked == 1 || ink.bottom > out.bottom[1]) {
                out.bottom[1] = ink.bottom;
            }
            ++out.inked;
        }
        return out;
    }

    void changed()
    {
        static quint64 states = 0;
        m_state = ++states;
        m_extremes.clear();
    }

    void settle()
    {
        // A member's refit may find it gone to another window and let it
        // go: the walk is over the members as they stood, each asked only
        // while still listed, and again until nothing changes.
        while (state() != m_settled) {
            m_settled = m_state;
            QList<ClickableLabel *> labels;
            labels.reserve(m_members.size());
            for (const Member &member : m_members)
                labels.push_back(member.label);
            for (ClickableLabel *label : labels) {
                if (label->m_group == this)
                    label->repaintIfRefitted();
            }
        }
    }

    QWidget *const m_window;
    QList<Member> m_members;
    QHash<SizedFont, Extremes> m_extremes;
    quint64 m_state = 0;
    quint64 m_settled = 0;
};

void ClickableLabel::setFitGroup(const QString &name)
{
    if (name == m_fitGroup)
        return;
    leaveGroup();
    m_fitGroup = name;
    // A shown label joins its new column before the window paints, so that
    // the others are fitted again in the same pass as this label; a hidden
    // one joins when it is shown (a screen being built, before its first
    // opening, makes no column yet).
    if (!m_fitGroup.isEmpty() && isVisible())
        group();
    update();
}

ClickableLabelGroup *ClickableLabel::group() const
{
    if (m_fitGroup.isEmpty() || isWindow()) {
        const_cast<ClickableLabel *>(this)->leaveGroup();
        return nullptr;
    }
    if (m_group && m_group->parent() == window())
        return m_group;
    return ClickableLabelGroup::of(*this);
}

void ClickableLabel::leaveGroup()
{
    if (m_group)
        m_group->leave(this);
}

bool ClickableLabel::paintsItsOwnText() const
{
    // A rich or wrapped text lays itself out; a picture is QLabel's.
    return textFormat() == Qt::PlainText && !wordWrap() && !text().isEmpty() && pixmap().isNull();
}

QRectF ClickableLabel::textRoom() const
{
    QRect room = shownContents().adjusted(margin(), margin(), -margin(), -margin());
    // A frame without an indent of its own keeps the text half an "x" off it.
    int indented = indent();
    if (indented < 0 && frameWidth() > 0)
        indented = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (indented > 0) {
        const Qt::Alignment sides = QStyle::visualAlignment(layoutDirection(), alignment());
        if (sides & Qt::AlignLeft)
            room.setLeft(room.left() + indented);
        if (sides & Qt::AlignRight)
            room.setRight(room.right() - indented);
        if (sides & Qt::AlignTop)
            room.setTop(room.top() + indented);
        if (sides & Qt::AlignBottom)
            room.setBottom(room.bottom() - indented);
    }
    return room;
}

const ClickableLabel::Fit &ClickableLabel::fit() const
{
    const QString current = text();
    const bool own = paintsItsOwnText();
    const QSizeF room = own ? textRoom().size() : QSizeF();
    // One line: a line break or tab is a blank, as in the logs.
    const bool oneLine = own && !m_severalLines;
    ClickableLabelGroup *const fitsWith = oneLine ? group() : nullptr;
    const quint64 groupState = fitsWith ? fitsWith->state() : 0;
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    if (m_fitted && m_fitRoom == room && m_fitText == current && m_fitEnd == m_keptEnd && m_fitFont == font()
        && m_fitSeveralLines == m_severalLines && m_fitGroupState == groupState && m_fitAlignment == aligned)
        return m_fit;
    m_fitText = current;
    m_fitFont = font();
    m_fitRoom = room;
    m_fitEnd = m_keptEnd;
    m_fitSeveralLines = m_severalLines;
    m_fitGroupState = groupState;
    m_fitAlignment = aligned;
    CompanionReach companions;
    if (fitsWith)
        companions = [fitsWith, this](const QFont &sized) { return fitsWith->othersReach(sized, this); };
    m_fit = fitWith(m_fitFont, oneLine ? outside_text::oneLine(current) : current, room, m_fitAlignment,
                    oneLine ? outside_text::oneLine(m_keptEnd) : m_keptEnd, floorPointSize(), companions);
    m_fitted = true;
    return m_fit;
}

void ClickableLabel::repaintIfRefitted()
{
    if (!m_paintedFit || !isVisible())
        return;
    const Fit &now = fit();
    if (now.font != m_painted.font || now.text != m_painted.text || now.origins != m_painted.origins)
        update();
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
        m_paintedFit = false;
        QLabel::paintEvent(event);
        return;
    }
    // Painted here, where the fit placed it, in the colour QLabel would take.
    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    const QBrush brush = option.palette.brush(foregroundRole());
    m_painted = fit();
    m_paintedFit = true;
    const QPointF at = textRoom().topLeft();
    // Only the raster engine has the glyph cache's bound; any other device
    // (a printer, a recording of what is painted) gets the text itself.
    const QFont &font = m_painted.font;
    const qreal glyphPixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * logicalDpiY() / 72;
    if (painter.paintEngine()->type() != QPaintEngine::Raster || glyphPixels <= LargestCachedGlyph) {
        m_large.clear();
        painter.setPen(QPen(brush, painter.pen().widthF()));
        paintFit(painter, m_painted, at);
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    const LargeText wanted{{}, m_painted, brush, at, size(), ratio, logicalDpiX(), logicalDpiY()};
    const auto same = [&wanted](const LargeText &kept) {
        return kept.fit.font == wanted.fit.font && kept.fit.text == wanted.fit.text
            && kept.fit.origins == wanted.fit.origins && kept.brush == wanted.brush && kept.at == wanted.at
            && kept.size == wanted.size && kept.ratio == wanted.ratio && kept.dpiX == wanted.dpiX
            && kept.dpiY == wanted.dpiY;
    };
    const auto kept = std::find_if(m_large.begin(), m_large.end(), same);
    if (kept != m_large.end()) {
        // The most recent first: a label that alternates between a few
        // texts (a result and its placeholder) keeps all of them.
        std::rotate(m_large.begin(), kept, kept + 1);
    } else {
        LargeText made = wanted;
        made.image = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        made.image.setDevicePixelRatio(ratio);
        // The picture's resolution is the label's, so a point size gives
        // the same pixels on both.
        made.image.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
        made.image.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
        made.image.fill(Qt::transparent);
        QPainter text(&made.image);
        text.setPen(QPen(brush, 1));
        paintFit(text, m_painted, at);
        text.end();
        m_large.prepend(std::move(made));
        if (m_large.size() > LargeTextsKept)
            m_large.removeLast();
    }
    painter.drawImage(QPointF(0, 0), m_large.front().image);
}
