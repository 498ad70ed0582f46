#pragma once
// Every label of a screen shows its text whole: in its own font or a smaller
// size of it down to the smallest readable one, and only at that size cut,
// with a "…" that shows the cut. Names, meals, stations and addresses from
// outside reach these labels in any length.
#include "clickablelabel.h"

#include <QFontMetricsF>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Checks every label under `top` that holds a text; returns how many it checked.
inline int expectWholeTexts(const QWidget &top)
{
    int checked = 0;
    for (const QLabel *label : top.findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty())
            continue;
        ++checked;
        const auto *fitting = qobject_cast<const ClickableLabel *>(label);
        const QFont font = fitting ? fitting->fittedFont() : label->font();
        const QString shown = fitting ? fitting->shownText() : text;
        const std::string where = (top.objectName() + QLatin1Char('.') + label->objectName() + QStringLiteral(": ")
                                   + QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')))
                                      .toStdString();
        if (font != label->font()) {
            EXPECT_EQ(font.family(), label->font().family()) << where;
            EXPECT_LT(font.pointSizeF(), label->font().pointSizeF()) << where;
            EXPECT_GE(font.pointSizeF(), ClickableLabel::MinPointSize) << where << " is painted too small to read";
        }

        // Line by line: a label without word wrap breaks a text only where it holds a line break.
        const qreal room = label->contentsRect().width() - 2 * qMax(label->indent(), 0);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const QStringList shownLines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(shownLines.size(), lines.size()) << where;
        if (shownLines.size() != lines.size())
            continue;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(shownLines[i]), room)
                << where << " is cut at the label's edge";
            if (shownLines[i] == lines[i])
                continue;
            const QString head = shownLines[i].chopped(1);
            EXPECT_TRUE(shownLines[i].endsWith(QChar(0x2026)) && lines[i].startsWith(head))
                << where << " is cut without its \"…\" (painted: " << shownLines[i].toStdString() << ")";
            EXPECT_EQ(font.pointSizeF(), ClickableLabel::MinPointSize) << where << " is cut while it could shrink";
        }
    }
    return checked;
}

} // namespace testsupport
