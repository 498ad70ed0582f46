// The one-second tick on the manual clock.
#include "terminal_fixture.h"

#include "platform/clock.h"
#include "platform/timer.h"
#include "support/onscreen.h"
#include "support/tap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace imealtor_unit;

namespace {

QDateTime at(int h, int m, int s)
{
    return QDateTime(QDate(2024, 3, 4), QTime(h, m, s));
}

void moveMouseOver(QWidget *w)
{
    const QPointF pos(10, 10);
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Keystrokes as a keyboard (or a bar-code scanner) delivers them.
void typeInto(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

TEST_F(TerminalTest, ClockAndCzechDate)
{
    const struct {
        QDate date;
        const char *label, *longText, *stamp;
    } cases[] = {
        {QDate(2025, 9, 5), "pátek 05.09", "pátek 05. 09 2025", "T050920255143015"},
        {QDate(2024, 3, 10), "neděle 10.03", "neděle 10. 03 2024", "T100320247143015"},
        {QDate(2024, 12, 31), "úterý 31.12", "úterý 31. 12 2024", "T311220242143015"},
    };
    create();
    for (const auto &c : cases) {
        platform::Clock::setTestTime(QDateTime(c.date, QTime(14, 30, 14)));
        clock.advance(1000);
        EXPECT_EQ(form->TimeLabel->text(), QStringLiteral("14:30:15"));
        EXPECT_EQ(form->DateLabel->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(LongDateText, QString::fromUtf8(c.longText));
        EXPECT_EQ(ClockStamp, QString::fromLatin1(c.stamp));
    }
}

TEST_F(TerminalTest, ScreenSaverDimsAfterItsTime)
{
    const struct {
        int saverTime;
        int dimAfter;   // seconds; 0: never
        int watchFor;   // seconds watched when it never dims
    } cases[] = {{1, 59, 0}, {2, 119, 0}, {0, 0, 200}, {60, 0, 3700}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saverTime);
        form.reset();
        resetForTest(appDir());
        writeIni(QByteArray("[ScreenSaver]\nMinBright=10\nMaxBright=200\nSaverTime=") + QByteArray::number(c.saverTime)
                 + "\n");
        create();
        ASSERT_EQ(sysfs.backlight(), QByteArray("200\n"));
        if (c.dimAfter == 0) {
            clock.advance(qint64(c.watchFor) * 1000);
            EXPECT_EQ(sysfs.backlight(), QByteArray("200\n"));
            continue;
        }
        clock.advance((c.dimAfter - 1) * 1000);
        EXPECT_EQ(sysfs.backlight(), QByteArray("200\n"));
        clock.advance(1000);
        EXPECT_EQ(sysfs.backlight(), QByteArray("10\n"));
        clock.advance(10 * 1000);
        EXPECT_EQ(SaverCountdown, 0);
    }
}

TEST_F(TerminalTest, TouchWakesTheScreen)
{
    writeIni("[ScreenSaver]\nMinBright=10\nMaxBright=200\nSaverTime=1\n");
    create();
    clock.advance(70 * 1000);
    ASSERT_EQ(sysfs.backlight(), QByteArray("10\n"));

    moveMouseOver(form->MealLabel);
    EXPECT_EQ(sysfs.backlight(), QByteArray("200\n"));
    EXPECT_EQ(SaverCountdown, 60);

    // Awake: a touch only starts the countdown again.
    clock.advance(30 * 1000);
    TerminalTest::writeFile(sysfs.backlightFile(), "150\n");
    moveMouseOver(form->ImageGreen);
    EXPECT_EQ(sysfs.backlight(), QByteArray("150\n"));
    EXPECT_EQ(SaverCountdown, 60);
    clock.advance(58 * 1000);
    EXPECT_EQ(sysfs.backlight(), QByteArray("150\n"));
    clock.advance(1000);
    EXPECT_EQ(sysfs.backlight(), QByteArray("10\n"));
}

TEST_F(TerminalTest, MidnightClearsHistoryLinesAndCounters)
{
    create();
    form->HistorieLabel1->setText(QStringLiteral("23:50:01 - Nováková Eva"));
    form->HistorieMealLabel1->setText(QStringLiteral("S: 1"));
    form->VelkaLabel1->setText(QStringLiteral("12"));
    Historie[1] = {QStringLiteral("23:50:01 - Nováková Eva"), QStringLiteral("S: 1")};

    platform::Clock::setTestTime(at(23, 59, 58));
    clock.advance(1000);
    EXPECT_EQ(form->VelkaLabel1->text(), QStringLiteral("12"));
    clock.advance(1000); // 00:00:00
    for (QLabel *l : {form->HistorieLabel1, form->HistorieLabel2, form->HistorieLabel6})
        EXPECT_EQ(l->text(), QStringLiteral(" "));
    for (QLabel *l : {form->MalaLabel1, form->StredniLabel1, form->VelkaLabel1, form->DospelaLabel1})
        EXPECT_EQ(l->text(), QStringLiteral("---"));
    EXPECT_EQ(form->HistorieMealLabel1->text(), QStringLiteral("S: 1"));
    EXPECT_EQ(Historie[1].text, QStringLiteral("23:50:01 - Nováková Eva"));
}

// A tap on the pause button: the caption stands for two ticks, then blinks.
// The second pause stands as long as the first, although the first has run
// its countdown down.
TEST_F(TerminalTest, PauseCaptionStandsTwoTicksThenBlinks)
{
    create();
    const struct {
        const char *text;
        bool invertShown;
    } ticks[] = {{"P A U Z A", true}, {"P A U Z A", true}, {"", false}, {"P A U Z A", true}, {"", false}};
    for (int pause = 1; pause <= 2; ++pause) {
        SCOPED_TRACE(pause);
        testsupport::tap(form->ImagePause);
        ASSERT_EQ(TFormiMealtor::fontColor(form->LabelMealName), QColor(Qt::blue));
        for (const auto &t : ticks) {
            clock.advance(1000);
            EXPECT_EQ(form->LabelMealName->text(), QString::fromLatin1(t.text));
            EXPECT_EQ(!form->ImagePauseInvert->isHidden(), t.invertShown);
        }
        testsupport::tap(form->ImagePause);
        ASSERT_NE(TFormiMealtor::fontColor(form->LabelMealName), QColor(Qt::blue));
    }

    // Not paused (red text): the line stays as it is.
    TFormiMealtor::setFontColor(form->LabelMealName, Qt::red);
    form->LabelMealName->setText(QStringLiteral("Guláš"));
    clock.advance(3000);
    EXPECT_EQ(form->LabelMealName->text(), QStringLiteral("Guláš"));
}

// A finger on the pause button while the pause blinks: the tick may hide the
// inverted picture the finger landed on, or show it over the plain one the
// finger landed on, once or more before the lift. The tap ends the pause
// once all the same; a finger that slides off the button before it lifts
// changes nothing, as on any other button.
TEST_F(TerminalTest, ATapOnTheBlinkingPauseButtonEndsThePauseOnce)
{
    const struct {
        const char *what;
        int ticksBeforePress; // after the tap that started the pause
        int ticksHeld;
        bool liftedOnTheButton;
    } cases[] = {
        {"pressed on the inverted picture, lifted after the tick hid it", 2, 1, true},
        {"pressed on the plain picture, lifted after the tick showed the inverted one", 3, 1, true},
        {"pressed on the inverted picture, held while it went and came back", 2, 2, true},
        {"pressed on the plain picture, held while the inverted one came and went", 3, 2, true},
        {"pressed on the inverted picture, slid off after the tick hid it", 2, 1, false},
        {"pressed on the plain picture, slid off after the tick showed the inverted one", 3, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        create();
        ASSERT_TRUE(testsupport::showExposed(*form));
        LastMealText = QStringLiteral("Guláš");
        const QPoint button = testsupport::middleInWindow(*form->ImagePause);
        // Below the button: the counters' column, which means another tap.
        const QPoint off = button + QPoint(0, 60);
        ASSERT_FALSE(form->ImagePause->geometry().contains(off));

        testsupport::fingerDown(*form, button);
        testsupport::fingerUp(*form, button);
        ASSERT_TRUE(form->isPaused()) << "the tap did not start the pause";
        clock.advance(1000 * c.ticksBeforePress);
        const bool invertAtPress = !form->ImagePauseInvert->isHidden();
        ASSERT_EQ(invertAtPress, c.ticksBeforePress == 2);

        testsupport::fingerDown(*form, button);
        clock.advance(1000 * c.ticksHeld);
        ASSERT_EQ(!form->ImagePauseInvert->isHidden(), invertAtPress == (c.ticksHeld == 2))
            << "the blink did not change the picture under the finger";
        testsupport::fingerUp(*form, c.liftedOnTheButton ? button : off);

        EXPECT_EQ(form->isPaused(), !c.liftedOnTheButton);
        if (c.liftedOnTheButton) {
            EXPECT_EQ(form->LabelMealName->text(), QStringLiteral("Guláš"));
            EXPECT_TRUE(form->ImagePauseInvert->isHidden());
        }
        form.reset();
    }
}

// Every tick puts the screen back as the site has it: full screen again
// after something took it out of full screen, and at a bar-code scanner site
// the keyboard back to the scanner box after a tap elsewhere took it, so that
// the next scanned code is issued.
TEST_F(TerminalTest, EveryTickRestoresFullScreenAndTheScannerBoxFocus)
{
    const struct {
        const char *keys;
        bool fullScreen;
        bool scannerIssues;
    } cases[] = {
        {"FullScreen=1\nBarScanner=1\nBarNumber=8\n", true, true},
        {"FullScreen=0\nBarScanner=0\nBarNumber=8\n", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        form.reset();
        resetForTest(appDir());
        writeIni(QByteArray("[Terminal]\nCip1=1000000001\n") + c.keys);
        create();
        form->show();
        // A window manager's or a finger's doing: out of full screen, and the
        // keyboard on the first test button.
        form->setWindowState(form->windowState() & ~Qt::WindowFullScreen);
        form->ButtonCip1->setFocus();
        ASSERT_EQ(form->focusWidget(), form->ButtonCip1);

        clock.advance(1000);

        EXPECT_EQ(bool(form->windowState() & Qt::WindowFullScreen), c.fullScreen);
        // The scanner types into whatever has the screen's keyboard.
        typeInto(form->focusWidget(), QStringLiteral("12ab56CD"));
        EXPECT_EQ(form->OnChipTimer->enabled(), c.scannerIssues);
        EXPECT_EQ(form->focusWidget() == form->EditScanner, c.scannerIssues);
    }
}

TEST_F(TerminalTest, AmplifierGoesOffOnTheFourthTick)
{
    create();
    sysfs.setPinValue(16, QStringLiteral("1"));
    AmplifierCountdown = 3;
    for (int tick = 1; tick <= 3; ++tick) {
        clock.advance(1000);
        EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("1")) << tick;
    }
    clock.advance(1000);
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("0"));

    // While the radio plays it stays on. Its last tick already counted once,
    // so after it stops the amplifier goes off on the third tick.
    sysfs.setPinValue(16, QStringLiteral("1"));
    AmplifierCountdown = 3;
    RadioPlaying = true;
    clock.advance(20 * 1000);
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("1"));
    RadioPlaying = false;
    clock.advance(2000);
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("1"));
    clock.advance(1000);
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("0"));
}

TEST_F(TerminalTest, Gpio19FollowsEveryTick)
{
    create();
    ASSERT_EQ(sysfs.pinValue(19), QStringLiteral("0"));
    for (const char *expected : {"1", "0", "1"}) {
        clock.advance(1000);
        EXPECT_EQ(sysfs.pinValue(19), QString::fromLatin1(expected));
    }
}

TEST_F(TerminalTest, ServiceRestartsAtTheConfiguredMinute)
{
    const struct {
        const char *restart;
        QDateTime before; // one second before the tick that is checked
        bool restarts;
    } cases[] = {
        {"05:30", at(5, 29, 59), true},
        {"5:30", at(5, 29, 59), false},
        {"05:30", at(5, 30, 0), false}, // 05:30:01: the second has passed
        {"25:00", at(23, 59, 59), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.restart);
        form.reset();
        resetForTest(appDir());
        QFile::remove(appDir() + QStringLiteral("terminal.log"));
        commands.calls.clear();
        writeIni(QByteArray("[Terminal]\nServiceRestart=") + c.restart + "\n");
        create();
        platform::Clock::setTestTime(c.before);
        clock.advance(1000);
        const bool logged = logMessages().contains(QStringLiteral(" - Proveden automatický restart služby imealtor"));
        EXPECT_EQ(logged, c.restarts);
        if (!c.restarts) {
            EXPECT_TRUE(commands.calls.empty());
            continue;
        }
        ASSERT_EQ(commands.calls.size(), 2u);
        EXPECT_EQ(commands.calls[0].program, QStringLiteral("service"));
        EXPECT_EQ(commands.calls[0].args, (QStringList{QStringLiteral("iMealtor"), QStringLiteral("restart")}));
        EXPECT_EQ(commands.calls[1].program, QStringLiteral("service"));
        EXPECT_EQ(commands.calls[1].args, (QStringList{QStringLiteral("imealtor"), QStringLiteral("restart")}));
        // The restart's SIGTERM must find the event loop running, not
        // waiting for the command that sent it.
        EXPECT_FALSE(commands.calls[0].waited || commands.calls[1].waited);
    }
}
