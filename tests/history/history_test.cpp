// The history screen: the last 21 transactions full screen, opened from the
// issuing screen's history lines and closed by a tap or by the next issue.
#include "issuing/issuing_fixture.h"

#include "history_unit.h"
#include "support/tap.h"

#include <QImage>

using namespace imealtor_unit;

namespace {

class HistoryTest : public IssuingTest {
protected:
    void TearDown() override
    {
        history.reset();
        IssuingTest::TearDown();
    }

    void startWithHistoryScreen(const QByteArray &keys = "HistoryScreen=1\n")
    {
        startTerminal(keys);
        history = std::make_unique<TFormHistory>();
        form->show();
    }

    std::unique_ptr<TFormHistory> history;
};

TEST_F(HistoryTest, ShowsTheTransactionsSoFarNewestFirst)
{
    // Not full screen: the offscreen screen is larger than the terminal's.
    startWithHistoryScreen("HistoryScreen=1\nFullScreen=0\n");
    earlierTransaction("1000000001");
    earlierTransaction("1000000003");
    earlierTransaction("1000000004");

    testsupport::tap(form->HistorieMealLabel2);
    ASSERT_TRUE(history->isVisible());
    EXPECT_FALSE(form->isVisible());

    const auto lines = history->historieLabels();
    const auto meals = history->historieMealLabels();
    const struct {
        const char *name;
        const char *meal;
    } shown[] = {{"Černá Lucie", "S: O1"}, {"Svobodová Eva", "M: O1"}, {"Novák Jan", "V: O1"}};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(lines[k]->text(), Historie[k].text);
        EXPECT_TRUE(lines[k]->text().endsWith(QStringLiteral(" - ") + QString::fromUtf8(shown[k - 1].name)))
            << lines[k]->text().toStdString();
        EXPECT_EQ(meals[k]->text(), QString::fromUtf8(shown[k - 1].meal));
    }
    for (int k = 4; k <= 21; ++k) {
        EXPECT_TRUE(lines[k]->text().isEmpty()) << k;
        EXPECT_TRUE(meals[k]->text().isEmpty()) << k;
    }

    const QImage shot = history->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(480, 800));
    shot.save(QStringLiteral(IMEALTOR_BINARY_DIR "/history-screenshot.png"));
    // Line 1 carries text, line 21 is empty.
    const auto darkPixels = [&](const QRect &r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += shot.pixelColor(x, y).lightness() < 80;
        return n;
    };
    EXPECT_GT(darkPixels(lines[1]->geometry()), 100);
    EXPECT_EQ(darkPixels(lines[21]->geometry()), 0);
}

TEST_F(HistoryTest, ATapAnywhereReturnsToTheIssuingScreen)
{
    startWithHistoryScreen();
    EXPECT_TRUE(history->windowState() & Qt::WindowFullScreen);
    QWidget *const targets[] = {history->ImageBackground, history->LabelInfo, history->HistorieLabel1,
                                history->HistorieLabel21, history->HistorieMealLabel7,
                                history->HistorieMealLabel21};
    for (QWidget *target : targets) {
        SCOPED_TRACE(target->objectName().toStdString());
        testsupport::tap(form->HistorieLabel4);
        ASSERT_TRUE(history->isVisible());
        testsupport::tap(target);
        EXPECT_FALSE(history->isVisible());
        EXPECT_TRUE(form->isVisible());
    }
}

// The bulk-issue overlay stands over the issuing screen only: when the
// issuing screen comes back from the history screen, the overlay of the
// issue before is gone.
TEST_F(HistoryTest, TheIssuingScreenComesBackWithoutTheBulkIssueOverlay)
{
    startWithHistoryScreen("HistoryScreen=1\nHromadnyVydej=1\n");
    // Three portions for Procházka Tomáš.
    readChip("1000000013");
    ASSERT_TRUE(overlay->isVisible());

    testsupport::tap(form->HistorieLabel1);
    ASSERT_TRUE(history->isVisible());
    ASSERT_FALSE(form->isVisible());
    testsupport::tap(history->ImageBackground);

    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(HistoryTest, WithoutHistoryScreenTheLinesOpenNothing)
{
    startWithHistoryScreen("HistoryScreen=0\n");
    testsupport::tap(form->HistorieLabel1);
    EXPECT_FALSE(history->isVisible());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(HistoryTest, AnIssueStartingWhileItShowsClosesIt)
{
    startWithHistoryScreen();
    earlierTransaction("1000000001");
    testsupport::tap(form->HistorieLabel1);
    ASSERT_TRUE(history->isVisible());

    readChip("1000000003");
    EXPECT_FALSE(history->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->NameLabel->text(), QStringLiteral("Svobodová Eva"));

    // The labels are the copy made at showing; the next showing has the new entry.
    EXPECT_TRUE(history->HistorieLabel2->text().isEmpty());
    testsupport::tap(form->HistorieLabel1);
    EXPECT_TRUE(history->HistorieLabel1->text().endsWith(QStringLiteral("Svobodová Eva")));
    EXPECT_TRUE(history->HistorieLabel2->text().endsWith(QStringLiteral("Novák Jan")));
}

} // namespace
