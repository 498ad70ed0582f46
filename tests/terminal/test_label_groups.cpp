// A column of labels (one fitGroup) holds the labels its window shows, and
// only those: not the labels of a window inside it, not a label its
// container carried into another window, not a hidden one. Whatever comes
// or goes, each label stands where it stands in a window made afresh with
// the same labels, and the screen shows what a fresh render shows.
#include "clickablelabel.h"

#include "support/onscreen.h"
#include "support/paintedtext.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A label of the column "rows" at `row` of `parent`, lower than its font's
// whole line: a caron or descender in the column moves or shrinks every
// label of it.
ClickableLabel *rowLabel(QWidget *parent, int row, const char *text)
{
    auto *label = new ClickableLabel(parent);
    QFont font = label->font();
    font.setPointSize(30);
    label->setFont(font);
    label->setGeometry(10, 20 + 100 * row, 300, QFontMetrics(font).ascent() + 2);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFitGroup(QStringLiteral("rows"));
    label->setText(QString::fromUtf8(text));
    return label;
}

// Where a label paints its line: the size, and the baseline from its top.
struct Placement {
    qreal pointSize = 0;
    qreal baseline = 0;
    bool operator==(const Placement &other) const
    {
        return pointSize == other.pointSize && baseline == other.baseline;
    }
};

std::ostream &operator<<(std::ostream &out, const Placement &p)
{
    return out << p.pointSize << " pt, baseline " << p.baseline << " px below the top";
}

Placement placementOf(ClickableLabel &label)
{
    const std::vector<testsupport::PaintedLine> lines = testsupport::paintedLines(label);
    if (lines.empty())
        return {};
    return {lines.front().font.pointSizeF(), lines.front().baseline - label.mapTo(label.window(), QPoint()).y()};
}

// The placement of row `row` in a window made afresh with a column of
// `texts` alone, one row each ("" for a row without a label).
Placement freshPlacement(const std::vector<const char *> &texts, int row)
{
    QWidget window;
    window.setFixedSize(480, 800);
    ClickableLabel *wanted = nullptr;
    for (int r = 0; r < int(texts.size()); ++r) {
        if (*texts[size_t(r)] == '\0')
            continue;
        ClickableLabel *label = rowLabel(&window, r, texts[size_t(r)]);
        if (r == row)
            wanted = label;
    }
    return wanted ? placementOf(*wanted) : Placement{};
}

QWidget *kioskWindow(QWidget *parent = nullptr)
{
    auto *window = new QWidget(parent, Qt::Window);
    window->setFixedSize(480, 800);
    return window;
}

// Shows `window` and lets it paint what is pending.
void showAndSettle(QWidget &window)
{
    ASSERT_TRUE(testsupport::showExposed(window));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What the window's backing store holds is what a fresh render paints.
void expectScreenIsFresh(QWidget &window, const char *what)
{
    EXPECT_TRUE(testsupport::shownOnScreen(window) == testsupport::freshRender(window))
        << what << ": the screen shows labels where they stood before";
}

} // namespace

// A window inside another (a dialog, a screen made with a parent) has its
// own column of the same name: neither column is moved by the other's texts,
// and a label of the inner one deleted leaves no trace in either.
TEST(LabelColumns, AWindowInsideAnotherKeepsItsOwnColumn)
{
    std::unique_ptr<QWidget> outer(kioskWindow());
    ClickableLabel *rizoto = rowLabel(outer.get(), 0, "Rizoto");
    rowLabel(outer.get(), 1, "Kuře");
    QWidget *inner = kioskWindow(outer.get());
    ClickableLabel *spagety = rowLabel(inner, 0, "Špagety");
    ClickableLabel *innerRizoto = rowLabel(inner, 1, "Rizoto");
    ASSERT_NE(freshPlacement({"Rizoto", "Kuře"}, 0), freshPlacement({"Rizoto", "Špagety"}, 0))
        << "the inner window's text would move nothing";

    // The inner column is made first, then the outer one, which finds the
    // inner window's labels among its descendants.
    spagety->fittedFont();
    rizoto->fittedFont();
    EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Kuře"}, 0));
    EXPECT_EQ(placementOf(*innerRizoto), freshPlacement({"Špagety", "Rizoto"}, 1));

    delete spagety;
    EXPECT_EQ(placementOf(*innerRizoto), freshPlacement({"", "Rizoto"}, 1));
    EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Kuře"}, 0));
    showAndSettle(*outer);
    showAndSettle(*inner);
    expectScreenIsFresh(*outer, "the outer window");
    expectScreenIsFresh(*inner, "the inner window");
}

// A container carried into another window takes its label out of the
// column it stood in and into the other window's, on the screen of both;
// carried on and deleted before anything paints, it leaves no trace in any
// column.
TEST(LabelColumns, ALabelCarriedIntoAnotherWindowChangesColumn)
{
    std::unique_ptr<QWidget> first(kioskWindow());
    ClickableLabel *rizoto = rowLabel(first.get(), 0, "Rizoto");
    auto *container = new QWidget(first.get());
    container->setGeometry(0, 0, 480, 800);
    ClickableLabel *spagety = rowLabel(container, 1, "Špagety");
    ClickableLabel *kure = rowLabel(first.get(), 2, "Kuře");
    std::unique_ptr<QWidget> second(kioskWindow());
    ClickableLabel *other = rowLabel(second.get(), 0, "Rizoto");
    rowLabel(second.get(), 2, "Kuře");
    showAndSettle(*first);
    showAndSettle(*second);
    ASSERT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Špagety", "Kuře"}, 0));
    ASSERT_NE(placementOf(*rizoto), freshPlacement({"Rizoto", "", "Kuře"}, 0))
        << "the carried text would move nothing";

    container->setParent(second.get());
    container->show();
    settle();
    EXPECT_EQ(placementOf(*spagety), freshPlacement({"Rizoto", "Špagety", "Kuře"}, 1));
    EXPECT_EQ(placementOf(*other), freshPlacement({"Rizoto", "Špagety", "Kuře"}, 0));
    EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "", "Kuře"}, 0));
    EXPECT_EQ(placementOf(*kure), freshPlacement({"Rizoto", "", "Kuře"}, 2));
    expectScreenIsFresh(*first, "the window the label left");
    expectScreenIsFresh(*second, "the window the label came to");

    // Carried on into a window whose column another label makes only then,
    // and deleted before anything paints.
    std::unique_ptr<QWidget> third(kioskWindow());
    ClickableLabel *last = rowLabel(third.get(), 0, "Rizoto");
    container->setParent(third.get());
    last->fittedFont();
    delete container;
    first->update();
    second->update();
    settle();
    EXPECT_EQ(placementOf(*other), freshPlacement({"Rizoto", "", "Kuře"}, 0));
    EXPECT_EQ(placementOf(*last), freshPlacement({"Rizoto"}, 0));
    expectScreenIsFresh(*second, "the window the label went on from");
}

// A label that leaves its column and comes back to it in the same window,
// its column's name changed and set back or the label made a window of its
// own and put back: out, it moves the column no more; back, it counts in it
// again, on the screen too.
TEST(LabelColumns, ALabelThatLeavesItsColumnAndComesBackCountsInItAgain)
{
    const struct {
        const char *what;
        std::function<void(ClickableLabel &, QWidget &)> leave;
        std::function<void(ClickableLabel &, QWidget &)> comeBack;
    } cases[] = {
        {"its column renamed and named back",
         [](ClickableLabel &label, QWidget &) { label.setFitGroup(QStringLiteral("other")); },
         [](ClickableLabel &label, QWidget &) { label.setFitGroup(QStringLiteral("rows")); }},
        {"made a window and put back",
         [](ClickableLabel &label, QWidget &) { label.setParent(nullptr, Qt::Window); },
         [](ClickableLabel &label, QWidget &window) {
             label.setParent(&window);
             label.setGeometry(10, 120, 300, label.height());
             label.show();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setFixedSize(480, 800);
        ClickableLabel *rizoto = rowLabel(&window, 0, "Rizoto");
        std::unique_ptr<ClickableLabel> spagety(rowLabel(&window, 1, "Špagety"));
        rowLabel(&window, 2, "Kuře");
        showAndSettle(window);
        ASSERT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Špagety", "Kuře"}, 0));
        ASSERT_NE(placementOf(*rizoto), freshPlacement({"Rizoto", "", "Kuře"}, 0))
            << "the label that leaves would move nothing";

        c.leave(*spagety, window);
        settle();
        EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "", "Kuře"}, 0));
        expectScreenIsFresh(window, "the label gone from the column");

        c.comeBack(*spagety, window);
        settle();
        EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Špagety", "Kuře"}, 0));
        EXPECT_EQ(placementOf(*spagety), freshPlacement({"Rizoto", "Špagety", "Kuře"}, 1));
        expectScreenIsFresh(window, "the label back in the column");
        // The window deletes its labels, this one among them.
        spagety.release();
    }
}

// A hidden label, whether it or its container is hidden, paints nothing: a
// text given to it while hidden neither moves the shown column nor leaves it
// stale; shown, it moves the column, and hidden again it lets it go back.
TEST(LabelColumns, AHiddenLabelCountsInItsColumnOnlyOnceShown)
{
    const struct {
        const char *what;
        bool containerHidden;
    } cases[] = {
        {"the label hidden", false},
        {"its container hidden", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setFixedSize(480, 800);
        ClickableLabel *rizoto = rowLabel(&window, 0, "Rizoto");
        rowLabel(&window, 1, "Kuře");
        auto *container = new QWidget(&window);
        container->setGeometry(0, 0, 480, 800);
        ClickableLabel *third = rowLabel(container, 2, "Kuře");
        QWidget *const hidden = c.containerHidden ? container : static_cast<QWidget *>(third);
        hidden->hide();
        showAndSettle(window);

        third->setText(QStringLiteral("Špagety"));
        settle();
        EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Kuře"}, 0));
        expectScreenIsFresh(window, "a hidden label's new text");

        hidden->show();
        settle();
        EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Kuře", "Špagety"}, 0));
        EXPECT_NE(placementOf(*rizoto), freshPlacement({"Rizoto", "Kuře"}, 0)) << "the shown text moved nothing";
        expectScreenIsFresh(window, "the label shown");

        hidden->hide();
        settle();
        EXPECT_EQ(placementOf(*rizoto), freshPlacement({"Rizoto", "Kuře"}, 0));
        expectScreenIsFresh(window, "the label hidden again");
    }
}
