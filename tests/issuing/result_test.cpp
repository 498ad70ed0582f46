// The result screen around the transactions: the pause, the background and
// the history store.
#include "issuing_fixture.h"

using namespace imealtor_unit;

namespace {

QColor nameColor(const TFormiMealtor &f)
{
    return TFormiMealtor::fontColor(f.LabelMealName);
}

} // namespace

// Pause on and off after each kind of result: the meal-name line comes back
// with the text the transaction left for it and the colour it had.
TEST_F(IssuingTest, PauseOnAndOffRestoresTheMealNameLine)
{
    const struct {
        const char *result;
        QByteArray ini;
        QByteArray chip;
        QColor color;
        const char *text;
    } cases[] = {
        {"single issue", "", "1000000001", Qt::red, "Svíčková"},
        {"refusal", "", "9999999999", Qt::black, ""},
        {"other window", "", "1000000019", Qt::black, "Jiné okno!"},
        // The line shows the last meal, the pause gives back the count form.
        {"bulk issue of two meals", "HromadnyVydej=1\n", "1000000014", Qt::red, "1ks - Řízek"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        overlay.reset();
        form.reset();
        resetForTest(appDir());
        soap_unit::resetForTest();
        ASSERT_NE(sim.start(issuingtest::simData()), 0);
        startTerminal(c.ini);
        readChip(c.chip);
        ASSERT_EQ(nameColor(*form), c.color);

        form->ImagePauseClick();
        EXPECT_EQ(nameColor(*form), QColor(Qt::blue));
        EXPECT_EQ(form->LabelMealName->text(), QStringLiteral("P A U Z A"));
        EXPECT_FALSE(form->ImagePauseInvert->isHidden());

        form->ImagePauseClick();
        EXPECT_EQ(nameColor(*form), c.color);
        EXPECT_EQ(form->LabelMealName->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(form->ImagePauseInvert->isHidden());
    }
}

// The pause lives in the colour: only a real change of background ends it.
TEST_F(IssuingTest, OnlyAChangeOfBackgroundTouchesTheMealNameColour)
{
    startTerminal();
    ASSERT_FALSE(form->ImageGreen->isHidden());
    form->ImagePauseClick();

    form->SetBackColor(1);
    EXPECT_EQ(nameColor(*form), QColor(Qt::blue)) << "green on green";
    form->SetBackColor(0);
    EXPECT_EQ(nameColor(*form), QColor(Qt::black));
    EXPECT_TRUE(form->ImageGreen->isHidden());
    EXPECT_FALSE(form->ImageRed->isHidden());

    form->ImagePauseClick();
    form->SetBackColor(0);
    EXPECT_EQ(nameColor(*form), QColor(Qt::blue)) << "red on red";
    form->SetBackColor(7);
    EXPECT_EQ(nameColor(*form), QColor(Qt::blue)) << "not a colour";
    form->SetBackColor(1);
    EXPECT_EQ(nameColor(*form), QColor(Qt::red));
    EXPECT_FALSE(form->ImageGreen->isHidden());
    EXPECT_TRUE(form->ImageRed->isHidden());
}

// 22 transactions: the store keeps the newest 21, the screen the newest six.
TEST_F(IssuingTest, TheTwentySecondEntryDropsTheOldest)
{
    startTerminal();
    QStringList times;
    for (int n = 1; n <= 22; ++n) {
        times.prepend(platform::Clock::now().addMSecs(10).toString(QStringLiteral("hh:mm:ss")));
        readChip("1000000019");
        clock.advance(990);
    }
    const QString entry = QStringLiteral("%1 - Veselý Martin");
    for (int n = 1; n <= 21; ++n)
        EXPECT_EQ(Historie[n].text, entry.arg(times[n - 1])) << "entry " << n;
    for (int n = 1; n <= 21; ++n)
        EXPECT_NE(Historie[n].text, entry.arg(times[21])) << "the first transaction is still in entry " << n;
    const std::array<QLabel *, 6> lines{form->HistorieLabel1, form->HistorieLabel2, form->HistorieLabel3,
                                        form->HistorieLabel4, form->HistorieLabel5, form->HistorieLabel6};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(lines[n]->text(), entry.arg(times[n]));
}
