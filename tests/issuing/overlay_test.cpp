// The bulk-issue overlay's two forms, filled from the order results and the
// counts of the last bulk issue.
#include "hromadny_vydej_unit.h"

#include "issuing_fixture.h"
#include "imealtor_unit.h"
#include "client/soap_unit.h"
#include "support/wholetexts.h"

#include <QMouseEvent>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        soap_unit::resetForTest();
        imealtor_unit::resetForTest();
        // Three ordered meals: two portions of Svíčková, one Řízek, one Rizoto.
        const char *symbols[] = {"1", "2", "3"};
        const char *names[] = {"Svíčková", "Řízek", "Rizoto"};
        const int counts[] = {2, 1, 1};
        for (int k = 1; k <= 3; ++k) {
            soap_unit::countAvailable[k] = counts[k - 1];
            soap_unit::rtrSymb[k] = symbols[k - 1];
            soap_unit::MealName[k] = names[k - 1];
        }
        for (int r = 1; r <= 9; ++r)
            soap_unit::UzVydano[r] = {"", "O" + std::to_string(r), "Jídlo " + std::to_string(r),
                                      "11:0" + std::to_string(r) + ":30", std::to_string(r)};
        overlay = std::make_unique<TFormHromadnyVydej>();
    }
    void TearDown() override
    {
        overlay.reset();
        soap_unit::resetForTest();
        imealtor_unit::resetForTest();
    }

    // Visible rows as "symbol/text", an invisible label as an empty text.
    QStringList rows() const
    {
        QStringList out;
        const auto jidlo = overlay->labelJidlo();
        const auto nazev = overlay->labelNazev();
        for (int k = 1; k <= 6; ++k) {
            if (jidlo[k]->isHidden() && nazev[k]->isHidden())
                continue;
            out << (jidlo[k]->isHidden() ? QString() : jidlo[k]->text()) + QLatin1Char('/')
                    + (nazev[k]->isHidden() ? QString() : nazev[k]->text());
        }
        return out;
    }

    std::unique_ptr<TFormHromadnyVydej> overlay;
};

TEST_F(OverlayTest, TheDayListChoosesTheForm)
{
    const struct {
        const char *what;
        quint16 uzVydanoCount;
        std::array<quint16, 4> bulkCounts; // [1..3]
        std::vector<int> stillToIssue; // day-list rows of meals not issued yet
        const char *heading;
        bool bulkPicture;
        int namePoints, nameLeft;
        QStringList rows;
    } cases[] = {
        // A meal of which the server confirmed no portion was not issued.
        {"bulk issue, Řízek refused", 0, {0, 2, 0, 1}, {}, "Hromadný výdej:", true, 50, 80,
         {"1/Svíčková-2x", "3/Rizoto-1x"}},
        // The day list also lists the meals just issued, as still to issue.
        {"bulk issue, day list of meals still to issue", 3, {0, 2, 1, 1}, {1, 2, 3}, "Hromadný výdej:", true, 50,
         80, {"1/Svíčková-2x", "2/Řízek-1x", "3/Rizoto-1x"}},
        {"already issued, two entries", 2, {0, 0, 0, 0}, {}, "Už vydáno:", false, 40, 8,
         {"1/Jídlo 1: 1x - 11:01", "2/Jídlo 2: 2x - 11:02", "3/Rizoto"}},
        {"already issued among meals still to issue", 4, {0, 0, 0, 0}, {1, 3}, "Už vydáno:", false, 40, 8,
         {"1/Jídlo 2: 2x - 11:02", "2/Jídlo 4: 4x - 11:04", "3/Rizoto"}},
        {"already issued, nine entries", 9, {0, 0, 0, 0}, {}, "Už vydáno:", false, 40, 8,
         {"1/Jídlo 1: 1x - 11:01", "2/Jídlo 2: 2x - 11:02", "3/Jídlo 3: 3x - 11:03", "/Jídlo 4: 4x - 11:04",
          "/Jídlo 5: 5x - 11:05", "/Jídlo 6: 6x - 11:06"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        soap_unit::UzVydanoCount = c.uzVydanoCount;
        const auto savedRows = soap_unit::UzVydano;
        for (int r : c.stillToIssue)
            soap_unit::UzVydano[r].fill(std::string());
        for (int k = 1; k <= 3; ++k)
            imealtor_unit::HromadnyPocet[k] = c.bulkCounts[k];
        overlay->show();
        EXPECT_EQ(overlay->pos(), QPoint(1, 1));
        EXPECT_EQ(overlay->LabelOkna->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(overlay->Image1->isHidden(), !c.bulkPicture);
        EXPECT_EQ(overlay->Image2->isHidden(), c.bulkPicture);
        EXPECT_EQ(rows(), c.rows);
        for (QLabel *name : overlay->labelNazev()) {
            if (!name)
                continue;
            EXPECT_EQ(name->font().pointSize(), c.namePoints);
            EXPECT_EQ(name->x(), c.nameLeft);
        }
        overlay->hide();
        EXPECT_TRUE(rows().isEmpty()) << "hiding hides the rows";
        soap_unit::UzVydano = savedRows;
    }
}

// A tap anywhere, on the background or on a row, hides the overlay.
TEST_F(OverlayTest, ATapAnywhereHidesIt)
{
    for (QLabel *target : {static_cast<QLabel *>(overlay->Image1), static_cast<QLabel *>(overlay->LabelOkna),
                           static_cast<QLabel *>(overlay->LabelNazev2)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        overlay->show();
        ASSERT_FALSE(target->isHidden());
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        EXPECT_TRUE(overlay->isHidden());
    }
}

} // namespace

namespace {

// The smallest text read at arm's length, as an attendant reads a count
// while handing out.
constexpr qreal ArmsLengthPointSize = 14;

// Six meals whose names run from the demo's length to far beyond what a row
// holds even at the smallest size, on positions without a stock limit.
const char *const LongMealNames[] = {
    "Kuřecí řízek, kaše",
    "Svíčková na smetaně s karlovarským knedlíkem",
    "Vepřová pečeně na kmíně, dušené bílé zelí, houskový a bramborový knedlík, okurka",
    "Hovězí guláš po segedínsku s kysaným zelím, bramborovými knedlíky, cibulkou a zakysanou smetanou",
    "Zeleninové rizoto s parmazánem, rajčatovým salátem s bazalkou, olivami, rukolou a balzamikovým octem",
    "Bramborák se zelím",
};

// The simulator's data with those meals (symbols 1..6) and two diners: one
// with 100 portions of each to issue in bulk (the most a diner takes at once),
// one with seven of them already issued today (121 to 127 portions, 11:41 to
// 11:47).
QJsonObject longMealData()
{
    QJsonObject data = issuingtest::simData();
    QJsonArray meals = data.value(QLatin1String("meals")).toArray();
    QJsonArray toIssue;
    QJsonArray issued;
    for (int k = 1; k <= 7; ++k) {
        const QByteArray symb = "L" + QByteArray::number(k);
        const QByteArray rtr = QByteArray::number(k);
        meals.append(issuingtest::meal(symb.constData(), rtr.constData(), LongMealNames[(k - 1) % 6], 20 + k));
        QJsonObject done = issuingtest::order(80100 + k, symb.constData(), 120 + k);
        done.insert("issued", 120 + k);
        done.insert("issuedAt", QStringLiteral("11:4%1:00").arg(k));
        issued.append(done);
        if (k <= 6)
            toIssue.append(issuingtest::order(80000 + k, symb.constData(), 100));
    }
    data.insert("meals", meals);
    QJsonArray diners = data.value(QLatin1String("diners")).toArray();
    diners.append(issuingtest::diner("1000000041", "Hladový", "Hugo", 3, 900, toIssue));
    diners.append(issuingtest::diner("1000000042", "Sytá", "Sofie", 3, 900, issued));
    data.insert("diners", diners);
    return data;
}

} // namespace

// Both forms of the overlay with six long meal names and three-digit counts:
// each row is painted inside the window, and what follows the name (the
// count the attendant hands out, and the time of an earlier issue) is painted
// whole and readable at arm's length even where the name has to give way.
// The labels keep the whole row text, which the voucher and the slave's
// display message read.
TEST_F(IssuingTest, OverlayRowsKeepTheirCountsWholeInsideTheWindow)
{
    sim.stop();
    ASSERT_NE(sim.start(longMealData()), 0);
    startTerminal("HromadnyVydej=1\n");
    const struct {
        const char *chip;
        const char *heading;
        int count, step; // of row 1, and from row to row
        bool withTime;   // the already-issued form: ": 121x - 11:41"
    } cases[] = {
        {"1000000041", "Hromadný výdej:", 100, 0, false},
        {"1000000042", "Už vydáno:", 121, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heading);
        readChip(c.chip);
        ASSERT_TRUE(overlay->isVisible());
        ASSERT_EQ(overlay->LabelOkna->text(), QString::fromUtf8(c.heading));
        int givenWay = 0;
        for (int k = 1; k <= 6; ++k) {
            SCOPED_TRACE(k);
            ClickableLabel *row = overlay->labelNazev()[k];
            ASSERT_TRUE(row->isVisible());
            const QString count = QString::number(c.count + c.step * (k - 1));
            const QString after = c.withTime
                ? QStringLiteral(": ") + count + QStringLiteral("x - 11:4") + QString::number(k)
                : QStringLiteral("-") + count + QStringLiteral("x");
            EXPECT_EQ(row->text(), QString::fromUtf8(LongMealNames[k - 1]) + after);
            const std::vector<testsupport::PaintedLine> painted = testsupport::paintedLines(*row);
            ASSERT_EQ(painted.size(), 1u);
            EXPECT_TRUE(painted[0].text.endsWith(after)) << painted[0].text.toStdString();
            EXPECT_GE(painted[0].font.pointSizeF(), ArmsLengthPointSize) << painted[0].text.toStdString();
            EXPECT_GE(painted[0].left, 0);
            EXPECT_LE(painted[0].right, overlay->width()) << painted[0].text.toStdString();
            givenWay += painted[0].text.contains(QChar(0x2026));
        }
        EXPECT_GT(givenWay, 0) << "no name had to give way: the rows are too short to show it";
        testsupport::expectWholeTexts(*overlay);
        clock.advance(3000);
    }
}
