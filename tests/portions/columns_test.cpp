// The labels that stand as one column of a table (the portions rows and their
// counts, the service menu's rows and values) are read as one: a descender or
// caron in one of them places all of them alike, so the column keeps one size
// and one baseline, and a row's name stands on the line of its count.
#include "portions_fixture.h"

#include "support/onscreen.h"
#include "support/paintedtext.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <map>
#include <functional>
#include <vector>

namespace {

// One label of a column as the screen paints it.
struct Member {
    QString name;
    testsupport::PaintedLine line;
    int labelTop = 0;  // in the window
    // Where its baseline stands within its own label.
    qreal offset() const { return line.baseline - labelTop; }
    // How far its ink reaches below its baseline.
    qreal descent() const { return line.bottom - line.baseline; }
};

// The labels of `group` on `screen` that show a text, as painted once the
// screen's pending events have run (as at its next paint on the kiosk).
// Each of them paints one line.
std::vector<Member> paintedColumn(QWidget &screen, const QString &group)
{
    QCoreApplication::processEvents();
    std::vector<Member> members;
    for (ClickableLabel *label : screen.findChildren<ClickableLabel *>()) {
        if (label->fitGroup() != group || label->text().isEmpty())
            continue;
        const std::vector<testsupport::PaintedLine> lines = testsupport::paintedLines(*label);
        EXPECT_EQ(lines.size(), 1u) << label->objectName().toStdString();
        if (lines.size() == 1)
            members.push_back({label->objectName(), lines[0], label->mapTo(label->window(), QPoint(0, 0)).y()});
    }
    return members;
}

// Every member is painted at the first one's size and stands at its offset
// within its label (the labels of a column are equally high, so the rows'
// names and counts that share a top share a baseline on the screen).
// Returns that offset.
qreal expectOneSizeAndBaseline(const std::vector<Member> &column)
{
    if (column.empty()) {
        ADD_FAILURE() << "the column paints nothing";
        return 0;
    }
    const Member &first = column.front();
    for (const Member &m : column) {
        EXPECT_EQ(m.line.font.pointSizeF(), first.line.font.pointSizeF())
            << m.name.toStdString() << " \"" << m.line.text.toStdString() << "\" against " << first.name.toStdString();
        EXPECT_EQ(m.offset(), first.offset())
            << m.name.toStdString() << " \"" << m.line.text.toStdString() << "\" has its baseline at "
            << m.line.baseline << " (" << m.offset() << " below its top), " << first.name.toStdString() << " \""
            << first.line.text.toStdString() << "\" at " << first.offset() << " below its top";
    }
    return first.offset();
}

// Whether some member's ink reaches further below its baseline than another's.
bool holdsADescender(const std::vector<Member> &column)
{
    const auto [shallowest, deepest] = std::minmax_element(
        column.begin(), column.end(), [](const Member &a, const Member &b) { return a.descent() < b.descent(); });
    return shallowest != column.end() && deepest->descent() > shallowest->descent();
}

int groupSize(const QWidget &screen, const QString &group)
{
    int count = 0;
    for (const ClickableLabel *label : screen.findChildren<ClickableLabel *>())
        count += label->fitGroup() == group ? 1 : 0;
    return count;
}

} // namespace

// Each screen as the program fills it: the eight kinds from the server
// ("Dospělá" reaches below the other rows and every count), the service menu
// opened from them (the server's address reaches below the other rows).
TEST_F(PortionsTest, EachColumnStandsOnOneBaselineAtOneSize)
{
    startPortions();
    openPortions();
    ASSERT_TRUE(porce->isVisible());
    const auto menu = std::make_unique<TFormService>();
    struct Case {
        const char *what;
        std::function<QWidget *()> show;
        const char *group;
        int labels;  // in the screen's definition
    };
    const Case cases[] = {
        {"eight kinds: names and counts", [&] { return porce.get(); }, "rows", 32},
        {"service menu: captions and values",
         [&]() -> QWidget * {
             service_unit::openServiceMenu(service_unit::ServiceEntry::FiveTaps, porce.get());
             return menu.get();
         },
         "rows", 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget *screen = c.show();
        ASSERT_TRUE(screen->isVisible());
        EXPECT_EQ(groupSize(*screen, QLatin1String(c.group)), c.labels);
        const std::vector<Member> column = paintedColumn(*screen, QLatin1String(c.group));
        ASSERT_TRUE(holdsADescender(column)) << "no member reaches below the others: the case shows nothing";
        expectOneSizeAndBaseline(column);
    }
}

// The thirty kinds' names come from the server: a name with a descender that
// arrives with another day's answer or on another page moves every row and
// count of the column with it, those whose texts stayed as they were too, and
// once it is gone they all stand where they stood before.
TEST_F(PortionsTest, AColumnMovesAsOneWhenANameWithADescenderComesAndGoes)
{
    using portionstest::portion;
    const QJsonArray today{portion(1, 1, 3, "Rizoto"), portion(2, 2, 4, "Kuře"), portion(3, 1, 2, "Svíčková"),
                           portion(11, 1, 5, "Rizoto"), portion(12, 3, 6, "Žampiony"), portion(21, 0, 1, "Guláš"),
                           portion(22, 4, 7, "Rizoto")};
    const QJsonArray tomorrow{portion(1, 1, 3, "Rizoto"), portion(2, 2, 4, "Kuře"), portion(3, 1, 2, "Špagety")};
    QJsonObject data = issuingtest::simData();
    data.insert("portions", QJsonObject{{"today", today}, {"tomorrow", tomorrow}});
    sim.stop();
    ASSERT_NE(sim.start(data), 0);
    startPortions("PorceScreenSize=0\n");

    struct Step {
        const char *what;
        std::function<void()> act;
        const char *row1;  // the first row's name, which stays while a descender comes and goes
        bool descender;    // a name on the page reaches below the others
    };
    const Step steps[] = {
        {"today", [&] { openPortions(); }, "Rizoto", false},
        {"tomorrow brings \"Špagety\"", [&] { porce2->ButtonPorceNextClick(); }, "Rizoto", true},
        {"today again", [&] { porce2->ButtonPorceNextClick(); }, "Rizoto", false},
        {"page 2 holds \"Žampiony\"", [&] { porce2->ButtonPorceClick(); }, "Rizoto", true},
        {"page 3", [&] { porce2->ButtonPorceClick(); }, "Guláš", false},
    };
    qreal plain = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_TRUE(porce2->isVisible());
        EXPECT_EQ(porce2->Druh1->text(), QString::fromUtf8(s.row1));
        const std::vector<Member> column = paintedColumn(*porce2, QStringLiteral("rows"));
        ASSERT_GE(column.size(), 4u);
        EXPECT_EQ(holdsADescender(column), s.descender);
        const qreal offset = expectOneSizeAndBaseline(column);
        EXPECT_EQ(column.front().line.font.pointSizeF(), porce2->Druh1->font().pointSizeF());
        if (&s == &steps[0])
            plain = offset;
        else if (s.descender)
            EXPECT_LT(offset, plain) << "the column stays where a name without a descender stands";
        else
            EXPECT_EQ(offset, plain) << "the column does not return when the descender is gone";
    }
}

// A page turn paints the screen in one pass: no label of the column is
// painted twice, and what the window holds afterwards is the screen as it
// now reads, the first row's name too, whose text stayed while a name with a
// descender on the new page moved it.
TEST_F(PortionsTest, APageTurnPaintsTheColumnOnceWithEveryRowInItsNewPlace)
{
    using portionstest::portion;
    const QJsonArray today{portion(1, 1, 3, "Rizoto"), portion(2, 2, 4, "Kuře"), portion(11, 1, 5, "Rizoto"),
                           portion(12, 3, 6, "Žampiony"), portion(21, 0, 1, "Rizoto")};
    const QJsonArray tomorrow{portion(1, 1, 5, "Rizoto"), portion(2, 3, 6, "Špagety"), portion(11, 1, 5, "Rizoto"),
                              portion(12, 3, 6, "Žampiony"), portion(21, 0, 1, "Rizoto")};
    QJsonObject data = issuingtest::simData();
    data.insert("portions", QJsonObject{{"today", today}, {"tomorrow", tomorrow}});
    sim.stop();
    ASSERT_NE(sim.start(data), 0);
    startPortions("PorceScreenSize=0\n");
    openPortions();
    ASSERT_TRUE(porce2->isVisible());
    ASSERT_EQ(porce2->Druh1->text(), QStringLiteral("Rizoto"));

    struct PaintCount : QObject {
        std::map<QObject *, int> paints;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints[watched];
            return false;
        }
    } count;
    for (ClickableLabel *label : porce2->findChildren<ClickableLabel *>()) {
        if (label->fitGroup() == QStringLiteral("rows"))
            label->installEventFilter(&count);
    }
    // Row 1 is "Rizoto" with 5 portions on every page of both days; today
    // only page 2 holds a descender, tomorrow every page. The turns go on
    // from whichever page the screen's activation left; then the day button
    // brings tomorrow's names to the page shown and back, where row 1's name
    // and count stay as they were and only the group moves them.
    bool sawDescender = false;
    bool sawNone = false;
    const std::function<void()> turns[] = {
        [&] { porce2->ButtonPorceClick(); }, [&] { porce2->ButtonPorceClick(); },
        [&] { porce2->ButtonPorceClick(); }, [&] { porce2->ButtonPorceNextClick(); },
        [&] { porce2->ButtonPorceNextClick(); },
    };
    for (const std::function<void()> &turn : turns) {
        SCOPED_TRACE(&turn - turns);
        count.paints.clear();
        turn();
        // Every pass the turn causes, and one more if a paint asked for it.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        EXPECT_EQ(porce2->Druh1->text(), QStringLiteral("Rizoto"));
        for (const auto &[label, paints] : count.paints)
            EXPECT_EQ(paints, 1) << label->objectName().toStdString() << " was painted " << paints << " times";
        EXPECT_EQ(testsupport::shownOnScreen(*porce2), testsupport::freshRender(*porce2))
            << "the window holds what the screen read before the turn";
        // The turn moved the column, or put it back.
        const bool descender = porce2->Druh2->text() == QString::fromUtf8("Žampiony")
            || porce2->Druh2->text() == QString::fromUtf8("Špagety");
        EXPECT_EQ(holdsADescender(paintedColumn(*porce2, QStringLiteral("rows"))), descender);
        (descender ? sawDescender : sawNone) = true;
    }
    EXPECT_TRUE(sawDescender && sawNone) << "the turns never moved the column: the test shows nothing";
}
