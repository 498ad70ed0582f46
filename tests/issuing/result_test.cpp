// The result screen around the transactions: the pause, the background and
// the history store.
#include "issuing_fixture.h"

#include "porce_unit.h"
#include "support/onscreen.h"
#include "support/tap.h"

using namespace imealtor_unit;

namespace {

QColor nameColor(const TFormiMealtor &f)
{
    return TFormiMealtor::fontColor(f.LabelMealName);
}

} // namespace

// Pause on and off after each kind of result, each coming after an earlier
// diner's issue: the meal-name line comes back with the text the result
// left in it and the colour it had, never the earlier diner's meal. An issue
// gives back the meal it showed; a bulk issue of several meals its last
// meal with the count before it.
TEST_F(IssuingTest, PauseOnAndOffRestoresTheMealNameLine)
{
    enum class Before { Nothing, WrongToken, NoReply, StopPicture, Pause };
    const struct {
        const char *result;
        QByteArray ini;
        QByteArray earlier; // the diner issued before
        Before before;
        QByteArray chip;
        QColor color;
        const char *shown;      // the line the result leaves
        const char *afterPause; // the line when the pause ends
    } cases[] = {
        {"single issue", "", "1000000003", Before::Nothing, "1000000001", Qt::red, "Svíčková", "Svíčková"},
        {"bulk issue of one meal", "HromadnyVydej=1\n", "1000000001", Before::Nothing, "1000000013", Qt::red,
         "3ks - Svíčková", "3ks - Svíčková"},
        {"bulk issue of two meals", "HromadnyVydej=1\n", "1000000001", Before::Nothing, "1000000014", Qt::red,
         "Řízek", "1ks - Řízek"},
        {"other window", "", "1000000001", Before::Nothing, "1000000019", Qt::black, "Jiné okno!", "Jiné okno!"},
        {"outside the serving time", "", "1000000001", Before::Nothing, "1000000016", Qt::black,
         "Mimo čas výdeje!", "Mimo čas výdeje!"},
        {"no order", "", "1000000001", Before::Nothing, "1000000017", Qt::black, "", ""},
        {"no order after a bulk issue", "HromadnyVydej=1\n", "1000000013", Before::Nothing, "1000000017",
         Qt::black, "", ""},
        {"a server's message", "", "1000000001", Before::WrongToken, "1000000003", Qt::black, "", ""},
        {"already issued", "", "1000000001", Before::Nothing, "1000000018", Qt::black, "", ""},
        {"unknown chip", "", "1000000001", Before::Nothing, "9999999999", Qt::black, "", ""},
        {"no reply", "", "1000000001", Before::NoReply, "1000000003", Qt::red, "", ""},
        {"issuing stopped", "", "1000000001", Before::StopPicture, "1000000003", Qt::red, "", ""},
        {"a chip during the pause", "", "1000000001", Before::Pause, "1000000003", Qt::red, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        overlay.reset();
        form.reset();
        resetForTest(appDir());
        soap_unit::resetForTest();
        ASSERT_NE(sim.start(issuingtest::simData()), 0);
        startTerminal(c.ini);
        earlierTransaction(c.earlier);
        ASSERT_FALSE(form->LabelMealName->text().isEmpty()) << "the earlier diner was not issued";
        switch (c.before) {
        case Before::Nothing:
            break;
        case Before::WrongToken: {
            client::ClientSettings s = client::clientSettings();
            s.token = "1111222233334444";
            client::setClientSettings(s);
            break;
        }
        case Before::NoReply:
            ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "refuse"}, {"count", 1}}}}));
            break;
        case Before::StopPicture:
            form->ImageStop->show();
            break;
        case Before::Pause:
            form->ImagePauseClick();
            break;
        }
        readChip(c.chip);
        if (c.before == Before::Pause) {
            EXPECT_EQ(form->MealLabel->text(), QStringLiteral("-")) << "the chip was issued during the pause";
        } else {
            EXPECT_EQ(form->LabelMealName->text(), QString::fromUtf8(c.shown));
            form->ImagePauseClick();
            EXPECT_EQ(nameColor(*form), QColor(Qt::blue));
            EXPECT_EQ(form->LabelMealName->text(), QStringLiteral("P A U Z A"));
            EXPECT_FALSE(form->ImagePauseInvert->isHidden());
        }

        form->ImagePauseClick();
        EXPECT_EQ(nameColor(*form), c.color);
        EXPECT_EQ(form->LabelMealName->text(), QString::fromUtf8(c.afterPause));
        EXPECT_TRUE(form->ImagePauseInvert->isHidden());
    }
}

// A finger on a picture that a timer takes away before the finger lifts:
// the next diner's refusal turns the green background red, the stop switch
// let go takes the stop picture away. The tap still opens the portions
// screen, as a tap on either picture does.
TEST_F(IssuingTest, ATapOnAPictureATimerTakesAwayStillCounts)
{
    constexpr int StopSwitchGpio = 22;
    const struct {
        const char *what;
        bool stopSwitch;
        ClickableLabel *Ui::TFormiMealtor::*picture;
        std::function<void()> takeAway;
    } cases[] = {
        {"the background, turned by a refusal", false, &Ui::TFormiMealtor::ImageGreen,
         [this] { readChip("1000000017"); }},
        {"the stop picture, gone with the switch", true, &Ui::TFormiMealtor::ImageStop,
         [this] {
             sysfs.setPinValue(StopSwitchGpio, QStringLiteral("0"));
             clock.advance(100);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        overlay.reset();
        form.reset();
        sysfs.setPinValue(StopSwitchGpio, c.stopSwitch ? QStringLiteral("1") : QStringLiteral("0"));
        startTerminal(c.stopSwitch ? "Tlacitko=1\n" : "");
        earlierTransaction("1000000001");
        Tporce portions;
        ASSERT_TRUE(testsupport::showExposed(*form));
        ClickableLabel *const picture = (*form).*c.picture;
        // A point of the picture where nothing stands over it.
        const QPoint at = picture == form->ImageGreen ? QPoint(440, 130) : testsupport::middleInWindow(*picture);
        ASSERT_EQ(form->childAt(at), picture);

        testsupport::fingerDown(*form, at);
        c.takeAway();
        ASSERT_TRUE(picture->isHidden()) << "the picture is still there";
        testsupport::fingerUp(*form, at);

        EXPECT_TRUE(portions.isVisible()) << "the tap was lost";
        EXPECT_FALSE(form->isVisible());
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
