#pragma once
// Every text of a screen is read whole: in its own font or a smaller size of
// it down to the smallest readable one, and only at that size cut, with a "…"
// that shows the cut (where a count or time follows a name, the name gives
// way and what follows stays). Names, meals, stations and addresses from
// outside reach these texts in any length.
//
// A label or cell that shows one line shows a line break or tab of its text
// as a blank; only a label made for several lines breaks it.
//
// The walk reads what is painted, not what a widget holds, and holds each
// painted line's ink (a caron and a descender too) against the part of the
// screen the widget's place shows: a label too low for its font, a label or a cell wider than its
// window, a window partly off the screen, or a text that a clip cuts at its
// cell's edge, is seen as the staff see it.
#include "clickablelabel.h"
#include "outside_text.h"
#include "support/paintedtext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

inline const QChar Ellipsis(0x2026);

// Whether `painted` is `text` whole, or visibly cut: a head of it, "…" and
// perhaps an end of it (the count after a name).
inline bool wholeOrVisiblyCut(const QString &painted, const QString &text)
{
    if (painted == text)
        return true;
    const qsizetype cut = painted.indexOf(Ellipsis);
    if (cut < 0 || painted.indexOf(Ellipsis, cut + 1) >= 0)
        return false;
    const QString head = painted.left(cut);
    const QString tail = painted.mid(cut + 1);
    return head.size() + tail.size() < text.size() && text.startsWith(head) && text.endsWith(tail);
}

// One painted line against the text it stands for, the font it was designed
// with and the part of the screen that its place shows (window coordinates).
// A text that is cut must be painted at the smallest size its place allows,
// `floor`.
inline void expectPaintedWhole(const PaintedLine &line, const QString &text, const QFont &font, const QRect &shown,
                               const std::string &where, qreal floor = ClickableLabel::MinPointSize)
{
    // Positions come from fractional advances; a pixel is rounding, not a cut.
    constexpr qreal Rounding = 1;
    const std::string painted = " (painted: " + line.text.toStdString() + ")";
    EXPECT_TRUE(wholeOrVisiblyCut(line.text, text)) << where << " is cut without its \"…\"" << painted;
    if (line.font.pointSizeF() != font.pointSizeF()) {
        EXPECT_EQ(line.font.family(), font.family()) << where;
        EXPECT_LT(line.font.pointSizeF(), font.pointSizeF()) << where;
        EXPECT_GE(line.font.pointSizeF(), ClickableLabel::MinPointSize) << where << " is painted too small to read";
    }
    if (line.text != text) {
        EXPECT_EQ(line.font.pointSizeF(), floor) << where << " is cut while it could shrink";
    }
    EXPECT_GE(line.left, shown.x() - Rounding) << where << " runs off the left of what the screen shows" << painted;
    EXPECT_LE(line.right, shown.x() + shown.width() + Rounding)
        << where << " runs off the right of what the screen shows" << painted;
    EXPECT_GE(line.top, shown.y() - Rounding) << where << " runs off the top of what the screen shows" << painted;
    EXPECT_LE(line.bottom, shown.y() + shown.height() + Rounding)
        << where << " runs off the bottom of what the screen shows" << painted;
}

// Every text cell and title the grid paints in its shown rows; returns how
// many it checked. Every cell of a shown row that holds a text must be painted.
inline int expectWholeCells(QTableView &view, const std::string &where)
{
    int checked = 0;
    std::vector<PaintedLine> outside;
    const std::map<std::pair<int, int>, PaintedLine> painted = paintedCells(view, &outside);
    for (const PaintedLine &line : outside)
        ADD_FAILURE() << where << " paints \"" << line.text.toStdString() << "\" outside every cell";
    for (const auto &[cell, line] : painted) {
        const QModelIndex index = view.model()->index(cell.first, cell.second);
        const QString text = outside_text::oneLine(index.data().toString());
        expectPaintedWhole(line, text, view.font(), shownPart(*view.viewport(), view.visualRect(index)),
                           where + " cell (" + std::to_string(cell.second) + ", " + std::to_string(cell.first + 1)
                               + "): " + text.toStdString());
        ++checked;
    }
    const int firstRow = view.rowAt(0);
    const int lastRow = view.rowAt(view.viewport()->height() - 1) < 0 ? view.model()->rowCount() - 1
                                                                       : view.rowAt(view.viewport()->height() - 1);
    for (int row = qMax(firstRow, 0); firstRow >= 0 && row <= lastRow; ++row) {
        for (int col = 0; col < view.model()->columnCount(); ++col) {
            if (!view.model()->index(row, col).data().toString().isEmpty()) {
                EXPECT_TRUE(painted.count({row, col}))
                    << where << " cell (" << col << ", " << row + 1 << ") holds a text it does not paint";
            }
        }
    }

    QHeaderView *titles = view.horizontalHeader();
    if (!titles->isHidden()) {
        const QPoint titlesOrigin = titles->viewport()->mapTo(titles->window(), QPoint(0, 0));
        for (const PaintedLine &line : paintedLines(*titles->viewport())) {
            const int section = titles->logicalIndexAt(int((line.left + line.right) / 2) - titlesOrigin.x());
            const QString title = view.model()->headerData(section, Qt::Horizontal).toString();
            const QRect place(titles->sectionViewportPosition(section), 0, titles->sectionSize(section),
                              titles->height());
            expectPaintedWhole(line, title, titles->font(), shownPart(*titles->viewport(), place),
                               where + " title " + title.toStdString());
            ++checked;
        }
    }
    return checked;
}

// `text` as `widget` should paint it, one line each: a screen's label or a
// button shows it as one line; a label made for several lines (a message
// box's too) breaks it where it holds a line break, and an empty line paints
// nothing.
inline QStringList expectedLines(const QWidget &widget, const QString &text)
{
    const auto *fitting = qobject_cast<const ClickableLabel *>(&widget);
    if (!qobject_cast<const QLabel *>(&widget) || (fitting && !fitting->severalLines()))
        return {outside_text::oneLine(text)};
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// Whether `lines` in `font` would lie inside `room`: each line's ink within
// the width, and the ink of all of them, a line spacing
// apart, within the height, together with `companions` (the texts of the
// labels that fit as one with it) on the first line.
inline bool inkFits(const QFont &font, const QStringList &lines, const QStringList &companions, const QSizeF &room)
{
    const QFontMetricsF metrics(font);
    qreal top = 0;
    qreal bottom = 0;
    bool any = false;
    const auto hold = [&](const QString &text, qreal baseline) {
        const QRectF ink = shapedInk(text, font);
        if (ink.isEmpty())
            return true;
        top = any ? qMin(top, baseline + ink.top()) : baseline + ink.top();
        bottom = any ? qMax(bottom, baseline + ink.bottom()) : baseline + ink.bottom();
        any = true;
        return ink.width() <= room.width();
    };
    bool widthFits = true;
    for (qsizetype i = 0; i < lines.size(); ++i)
        widthFits = hold(lines[i], i * metrics.lineSpacing()) && widthFits;
    for (const QString &companion : companions)
        hold(companion, 0);
    return widthFits && bottom - top <= room.height();
}

// The texts of the labels that fit their height as one with `widget` (the
// same fit group in its window), as they show them.
inline QStringList fitCompanions(const QWidget &widget)
{
    QStringList texts;
    const auto *fitting = qobject_cast<const ClickableLabel *>(&widget);
    if (!fitting || fitting->fitGroup().isEmpty() || fitting->severalLines())
        return texts;
    for (const ClickableLabel *other : widget.window()->findChildren<ClickableLabel *>()) {
        if (other != fitting && other->fitGroup() == fitting->fitGroup() && !other->text().isEmpty())
            texts << outside_text::oneLine(other->text());
    }
    return texts;
}

// A line painted smaller than its font is as large as its ink allows: at
// its designed size, and at the next size up, its ink would not lie inside
// the room its label has.
inline void expectNoSmallerThanItsInkNeeds(const QWidget &widget, const QStringList &lines, const QFont &designed,
                                           const QFont &painted, const std::string &where)
{
    const auto *fitting = qobject_cast<const ClickableLabel *>(&widget);
    if (!fitting || painted.pointSizeF() >= designed.pointSizeF())
        return;
    const QSizeF room = fitting->shownText() == lines.join(QLatin1Char('\n')) ? fitting->textRoom().size() : QSizeF();
    if (room.isEmpty())
        return;
    const QStringList companions = fitCompanions(widget);
    EXPECT_FALSE(inkFits(designed, lines, companions, room))
        << where << " is painted at " << painted.pointSizeF() << " pt though its ink fits at its designed "
        << designed.pointSizeF() << " pt";
    QFont larger = painted;
    larger.setPointSizeF(painted.pointSizeF() + 1);
    if (larger.pointSizeF() < designed.pointSizeF()) {
        EXPECT_FALSE(inkFits(larger, lines, companions, room))
            << where << " is painted at " << painted.pointSizeF() << " pt though its ink fits at "
            << larger.pointSizeF() << " pt";
    }
}

// The lines `widget` paints against `text` in `font`; false when it paints
// another number of lines.
inline bool expectLinesWhole(QWidget &widget, const QString &text, const QFont &font, const std::string &where,
                             qreal floor = ClickableLabel::MinPointSize)
{
    const QStringList lines = expectedLines(widget, text);
    const std::vector<PaintedLine> painted = paintedLines(widget);
    EXPECT_EQ(painted.size(), size_t(lines.size())) << where << " paints another number of lines";
    if (painted.size() != size_t(lines.size()))
        return false;
    const QRect shown = shownPart(widget, widget.rect());
    for (qsizetype i = 0; i < lines.size(); ++i)
        expectPaintedWhole(painted[size_t(i)], lines[i], font, shown, where, floor);
    if (!painted.empty())
        expectNoSmallerThanItsInkNeeds(widget, lines, font, painted.front().font, where);
    return true;
}

// A button's caption as painted: a lone "&" marks the shortcut letter and is
// not painted, "&&" paints one "&".
inline QString paintedCaption(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption.at(i);
    }
    return out;
}

inline std::string placeName(const QWidget &top, const QWidget &widget, const QString &text)
{
    return (top.objectName() + QLatin1Char('.') + widget.objectName() + QStringLiteral(": ")
            + QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')))
        .toStdString();
}

// Checks every label and button under `top` that holds a text, and every
// cell of its grids; returns how many texts it checked.
inline int expectWholeTexts(const QWidget &top)
{
    int checked = 0;
    for (QLabel *label : top.findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty())
            continue;
        const auto *fitting = qobject_cast<const ClickableLabel *>(label);
        checked += expectLinesWhole(*label, text, label->font(), placeName(top, *label, text),
                                    fitting ? fitting->floorPointSize() : ClickableLabel::MinPointSize);
    }
    for (QAbstractButton *button : top.findChildren<QAbstractButton *>()) {
        const QString text = paintedCaption(button->text());
        if (text.isEmpty())
            continue;
        checked += expectLinesWhole(*button, text, button->font(), placeName(top, *button, text));
    }
    for (QTableView *grid : top.findChildren<QTableView *>())
        checked += expectWholeCells(*grid, (top.objectName() + QLatin1Char('.') + grid->objectName()).toStdString());
    return checked;
}

// The walk over every screen the program has.
inline int expectWholeTextsOnEveryScreen()
{
    int checked = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        checked += expectWholeTexts(*top);
    return checked;
}

} // namespace testsupport
