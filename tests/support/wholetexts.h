#pragma once
// Every text of a screen is read whole: in its own font or a smaller size of
// it down to the smallest readable one, and only at that size cut, with a "…"
// that shows the cut (where a count or time follows a name, the name gives
// way and what follows stays). Names, meals, stations and addresses from
// outside reach these texts in any length.
//
// The walk reads what is painted, not what a widget holds, and holds it
// against the part of the window the widget's place shows: a label or a cell
// wider than its window, or a text that a clip cuts at its cell's edge, is
// seen as the staff see it.
#include "clickablelabel.h"
#include "support/paintedtext.h"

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
// with and the part of the window that its place shows (window coordinates).
inline void expectPaintedWhole(const PaintedLine &line, const QString &text, const QFont &font, const QRect &shown,
                               const std::string &where)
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
        EXPECT_EQ(line.font.pointSizeF(), ClickableLabel::MinPointSize) << where << " is cut while it could shrink";
    }
    EXPECT_GE(line.left, shown.x() - Rounding) << where << " runs off the left of what the window shows" << painted;
    EXPECT_LE(line.right, shown.x() + shown.width() + Rounding)
        << where << " runs off the right of what the window shows" << painted;
    EXPECT_TRUE(line.baseline >= shown.y() && line.baseline <= shown.y() + shown.height())
        << where << " is painted where the window does not show it" << painted;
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
        const QString text = index.data().toString();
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

// Checks every label under `top` that holds a text, and every cell of its
// grids; returns how many texts it checked.
inline int expectWholeTexts(const QWidget &top)
{
    int checked = 0;
    for (QLabel *label : top.findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty())
            continue;
        const std::string where = (top.objectName() + QLatin1Char('.') + label->objectName() + QStringLiteral(": ")
                                   + QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')))
                                      .toStdString();
        // A label without word wrap breaks a text only where it holds a line
        // break; an empty line paints nothing.
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeAll(QString());
        const std::vector<PaintedLine> painted = paintedLines(*label);
        EXPECT_EQ(painted.size(), size_t(lines.size())) << where << " paints another number of lines";
        if (painted.size() != size_t(lines.size()))
            continue;
        const QRect shown = shownPart(*label, label->rect());
        for (qsizetype i = 0; i < lines.size(); ++i)
            expectPaintedWhole(painted[size_t(i)], lines[i], label->font(), shown, where);
        ++checked;
    }
    for (QTableView *grid : top.findChildren<QTableView *>())
        checked += expectWholeCells(*grid, (top.objectName() + QLatin1Char('.') + grid->objectName()).toStdString());
    return checked;
}

} // namespace testsupport
