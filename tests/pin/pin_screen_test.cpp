// The PIN keypad screen: keys, stars, cursor and prompt on the test clock,
// and its place in front of the issuing screen.
#include "pin_fixture.h"

#include "history_unit.h"
#include "porce_unit.h"

#include "platform/timer.h"
#include "support/wholetexts.h"

#include <QApplication>
#include <QImage>

#include <functional>

using namespace imealtor_unit;
using pin_unit::PinBuffer;
using pin_unit::PinCountdown;

namespace {

// Reads the widget's font colour through TFormiMealtor::fontColor and compares it with pure white,
// which is how a key's digit label shows its flash.
bool isWhite(const QWidget *w)
{
    return TFormiMealtor::fontColor(w) == QColor(Qt::white);
}

} // namespace

// Each of the ten key images and each of the ten digit labels types its digit, so tapping both for
// every digit yields twenty digits, twenty stars and twenty click sounds.
TEST_F(PinTest, EveryKeyAndItsDigitTypeThatDigitWithAClick)
{
    startPinTerminal();
    EXPECT_TRUE(pin->windowState() & Qt::WindowFullScreen);
    // Indexed by digit, so keys[n] and digitLabels()[n] belong to the same digit.
    const std::array<QWidget *, 10> keys{pin->ImageBtn0, pin->ImageBtn1, pin->ImageBtn2, pin->ImageBtn3,
                                         pin->ImageBtn4, pin->ImageBtn5, pin->ImageBtn6, pin->ImageBtn7,
                                         pin->ImageBtn8, pin->ImageBtn9};
    QString expected;
    for (int n = 0; n <= 9; ++n) {
        testsupport::tap(keys[n]);
        testsupport::tap(pin->digitLabels()[n]);
        // One copy for the key and one for its label: for n = 3 this appends "33", giving
        // "00112233445566778899" after the loop.
        expected += QString::number(n).repeated(2);
    }
    EXPECT_EQ(PinBuffer, expected);
    EXPECT_EQ(pin->LabelPin->text(), QString(20, QLatin1Char('*')));
    // startPinTerminal cleared commands.calls, so only the twenty taps' sound commands are
    // counted, each playing ClickBtn.wav from the app's Sound folder.
    ASSERT_EQ(commands.calls.size(), 20u);
    for (const auto &call : commands.calls)
        EXPECT_EQ(call.args, QStringList{appDir() + QStringLiteral("Sound/ClickBtn.wav")});
}

TEST_F(PinTest, StarsReplaceTheBlinkingCursorAndKeysFlashWhite)
{
    startPinTerminal();
    QStringList cursor;
    // Four half-second steps sample the blinking cursor. Its phase depends on where the blink
    // stood after the 500 ms startup advance, so either alternation is accepted.
    for (int tick = 0; tick < 4; ++tick) {
        clock.advance(500);
        cursor << pin->LabelPin->text();
    }
    EXPECT_TRUE(cursor == QStringList({"-", " ", "-", " "}) || cursor == QStringList({" ", "-", " ", "-"}))
        << cursor.join(u'|').toStdString();

    type(QStringLiteral("123"));
    EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("***"));
    EXPECT_EQ(PinBuffer, QStringLiteral("123"));
    // Only the three keys just tapped are flashing, so exactly digits 1 to 3 are white.
    for (int n = 0; n <= 9; ++n)
        EXPECT_EQ(isWhite(pin->digitLabels()[n]), n >= 1 && n <= 3) << n;

    // The flash ends 200 ms after the first key, and the stars stay.
    clock.advance(200);
    for (QLabel *label : pin->digitLabels())
        EXPECT_FALSE(isWhite(label)) << label->objectName().toStdString();
    // After the flash ends, its timer is off again rather than left running.
    EXPECT_FALSE(pin->TimerBtn->enabled());
    // Two more seconds show that typed stars are not replaced by the cursor blink while digits are
    // buffered.
    clock.advance(2000);
    EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("***"));
}

TEST_F(PinTest, CancelAfterAWrongPinShowsThePromptAtOnce)
{
    startPinTerminal();
    type(QStringLiteral("99"));
    confirm();
    // A PIN the server does not know clears the stars back to the cursor and shows the wrong-PIN
    // message instead of the prompt.
    EXPECT_EQ(pin->LabelZadejPin->text(), pin_unit::WrongPinText);
    EXPECT_FALSE(pin->LabelZadejPin->isHidden());
    EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("-"));

    type(QStringLiteral("5"));
    // Cancel both clears the one digit typed since then and cuts the wrong-PIN message short.
    testsupport::tap(pin->ImageCancel);
    EXPECT_TRUE(PinBuffer.isEmpty());
    EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("-"));
    EXPECT_EQ(pin->LabelZadejPin->text(), pin_unit::PromptText);
    EXPECT_FALSE(pin->LabelZadejPin->isHidden());
    // The prompt now keeps the idle rhythm: 1.5 s shown.
    clock.advance(1000);
    EXPECT_FALSE(pin->LabelZadejPin->isHidden());
    clock.advance(500);
    EXPECT_TRUE(pin->LabelZadejPin->isHidden());
}

// Each half second: "P" the prompt, "W" the wrong-PIN message, "." neither;
// "n" while the diner's name shows, "." while it is empty.
TEST_F(PinTest, PromptAndDinerLabelsKeepTheirRhythm)
{
    // Each pattern has one character per half-second sample over ten samples, that is five seconds
    // counted from the confirm, or from startup for the idle case.
    const struct {
        const char *what;
        const char *typed; // nullptr: nothing is confirmed
        bool found;
        const char *prompt;
        const char *name;
    } cases[] = {
        {"idle", nullptr, false, "P...PPP...", ".........."},
        {"found: the result stays 4.5 s", "07319", true, "........PP", "nnnnnnnn.."},
        {"wrong: 3.5 s, then the prompt 1.5 s later", "99", false, "WWWWWW...P", ".........."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case restarts from a fresh PIN screen, PIN state, main form and terminal state, so
        // each rhythm is measured from a terminal just started.
        pin.reset();
        pin_unit::resetForTest();
        form.reset();
        resetForTest(appDir());
        startPinTerminal();

        int elapsed = 0;
        if (c.typed) {
            type(QString::fromLatin1(c.typed));
            // Measures the time confirm() spent on the test clock: 10 ms when a found diner's
            // OnChipTimer tick ran, otherwise none.
            const qint64 before = platform::Clock::now().toMSecsSinceEpoch();
            if (c.found) {
                ASSERT_TRUE(confirmFound());
            } else {
                confirm();
            }
            elapsed = int(platform::Clock::now().toMSecsSinceEpoch() - before);
        }
        QString prompt, name;
        for (int tick = 1; tick <= 10; ++tick) {
            // The first step subtracts the confirm's own time, so samples stay on a 500 ms grid
            // from the tap: after a 10 ms confirm the first advance is 490 ms, then 500 ms each.
            clock.advance(500 - elapsed);
            elapsed = 0;
            const QLabel *z = pin->LabelZadejPin;
            // A hidden label counts as neither message, and a shown label is told apart by its
            // text.
            prompt += z->isHidden()                       ? QLatin1Char('.')
                : z->text() == pin_unit::WrongPinText ? QLatin1Char('W')
                                                      : QLatin1Char('P');
            name += pin->LabelName->text().isEmpty() ? QLatin1Char('.') : QLatin1Char('n');
        }
        EXPECT_EQ(prompt, QString::fromLatin1(c.prompt));
        EXPECT_EQ(name, QString::fromLatin1(c.name));
    }
}

TEST_F(PinTest, HiddenPinScreenChangesNothingOnItsTick)
{
    // PinMode=0 leaves the PIN screen hidden. The labels and PinCountdown are then set to values a
    // working tick would change, so any change after five seconds would show that the tick ran
    // while hidden.
    startPinTerminal("PinMode=0\n");
    ASSERT_TRUE(pin->isHidden());
    pin->LabelPin->setText(QStringLiteral("-"));
    pin->LabelName->setText(QStringLiteral("Novák Jan"));
    pin->LabelZadejPin->show();
    PinCountdown = 0;

    clock.advance(5000);
    EXPECT_TRUE(pin->isHidden());
    EXPECT_EQ(pin->LabelPin->text(), QStringLiteral("-"));
    EXPECT_EQ(pin->LabelName->text(), QStringLiteral("Novák Jan"));
    EXPECT_FALSE(pin->LabelZadejPin->isHidden());
    EXPECT_EQ(PinCountdown, 0);
}

// The other screens are found by name, so they are stood in for here by
// plain windows of that name, under either of their names.
TEST_F(PinTest, ClockTickBringsThePinScreenInFrontUnlessAListedScreenShows)
{
    startPinTerminal();
    EXPECT_TRUE(pin->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(pin->TimeLabel->text(), form->TimeLabel->text());
    EXPECT_EQ(pin->DateLabel->text(), form->DateLabel->text());
    EXPECT_FALSE(pin->DateLabel->text().isEmpty());

    // "porce2", "FormRadio" and "TFormHistory" must not hold the keypad back. This shows that only
    // the exact listed names count, not a name that merely begins with one of them.
    const struct {
        const char *screen;
        bool holdsBack;
    } cases[] = {
        {"FormService", true}, {"TFormNews", true},  {"FormConfig", true},    {"porce", true},
        {"Tporce", true},      {"porce2", false},    {"FormRadio", false},   {"TFormHistory", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        pin->hide();
        form->show();
        // A plain widget named like the screen, local to the iteration, so it is destroyed before
        // the next case.
        QWidget other;
        other.setObjectName(QString::fromLatin1(c.screen));
        other.show();

        // A second of test clock lets the tick decide who is in front, and it also keeps the time
        // label in step with the issuing screen.
        clock.advance(1000);
        EXPECT_EQ(pin->isVisible(), !c.holdsBack);
        EXPECT_EQ(form->isVisible(), c.holdsBack);
        EXPECT_EQ(pin->TimeLabel->text(), form->TimeLabel->text());

        other.hide();
        // Once the named window hides, the next second brings the keypad in front of the issuing
        // screen again.
        clock.advance(1000);
        EXPECT_TRUE(pin->isVisible());
        EXPECT_FALSE(form->isVisible());
    }
}

// The portions chip opens the portions screen over the keypad, which stays
// visible behind it. Whether the attendant leaves that screen or a diner's
// issue closes it, the issuing screen comes back in front of the keypad; the
// next tick puts the keypad in front again.
TEST_F(PinTest, KeypadComesBackWhenAPortionsScreenInFrontOfItCloses)
{
    const struct {
        const char *how;
        // The issue case reads Novák Jan's chip while the portions screen is open, and that issue
        // closes it.
        std::function<void(Tporce &)> close;
    } cases[] = {
        {"left by its back button", [](Tporce &p) { p.Back->click(); }},
        {"closed by an issue", [this](Tporce &) { readChip("1000000001"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        form.reset();
        imealtor_unit::resetForTest(appDir());
        // The portions chip is configured here, and the chip written to the reader below begins
        // with that configured value.
        startPinTerminal("PinMode=1\nPorceScreenSize=1\nPorceScreenCip=CD123456\n");
        // Created before the chip is read so that the portions screen the terminal shows is this
        // one.
        Tporce portions;
        ASSERT_TRUE(pin->isVisible());

        ASSERT_TRUE(reader.write("CD12345678\n"));
        // The chip reaches the terminal through the reader asynchronously, so the test waits for
        // the screen rather than for a fixed time.
        ASSERT_TRUE(testsupport::waitUntil([&] { return portions.isVisible(); }));
        clock.advance(1000);
        EXPECT_TRUE(portions.isVisible()) << "the portions screen holds the keypad back";
        EXPECT_FALSE(form->isVisible());

        c.close(portions);
        EXPECT_FALSE(portions.isVisible());
        ASSERT_TRUE(form->isVisible());
        // Right after the close, both screens are visible, with the issuing screen standing in
        // front of the keypad.
        ASSERT_TRUE(pin->isVisible()) << "the keypad is to stand behind the issuing screen";

        clock.advance(1000);
        EXPECT_FALSE(form->isVisible()) << "the keypad did not come back";
        EXPECT_TRUE(pin->isVisible());
    }
}

TEST_F(PinTest, ScreenshotShowsTheKeysAtTheirPlaces)
{
    // Not full screen: the offscreen screen is larger than the terminal's.
    startPinTerminal("PinMode=1\nFullScreen=0\n");
    ASSERT_TRUE(pin->isVisible());
    const struct {
        QWidget *key;
        QLabel *digit; // nullptr for cancel and enter
        int x, y;
    } keys[] = {
        {pin->ImageBtn1, pin->Label1, 48, 221},   {pin->ImageBtn2, pin->Label2, 184, 221},
        {pin->ImageBtn3, pin->Label3, 320, 221},  {pin->ImageBtn4, pin->Label4, 48, 320},
        {pin->ImageBtn5, pin->Label5, 184, 320},  {pin->ImageBtn6, pin->Label6, 320, 320},
        {pin->ImageBtn7, pin->Label7, 48, 418},   {pin->ImageBtn8, pin->Label8, 184, 418},
        {pin->ImageBtn9, pin->Label9, 320, 418},  {pin->ImageBtn0, pin->Label0, 184, 518},
        {pin->ImageCancel, nullptr, 48, 518},     {pin->ImageEnter, nullptr, 320, 518},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.key->objectName().toStdString());
        // Keys are 116 by 80 pixels, in columns 136 pixels apart (x 48, 184, 320) and in rows at y
        // 221, 320, 418 and 518.
        EXPECT_EQ(k.key->geometry(), QRect(k.x, k.y, 116, 80));
        // Each key is a QLabel, and its image must have loaded.
        EXPECT_FALSE(static_cast<QLabel *>(k.key)->pixmap().isNull());
        if (k.digit) {
            // The digit lies over its key and answers taps there.
            EXPECT_TRUE(k.digit->geometry().contains(k.key->geometry().center()));
            // The digit shown matches the last character of the key's name: ImageBtn7 carries "7".
            EXPECT_EQ(k.digit->text(), k.key->objectName().right(1));
        }
    }

    const QImage shot = pin->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(480, 800));
    // The grab is saved in the build directory so the layout can be looked at after the run.
    shot.save(QStringLiteral(IMEALTOR_BINARY_DIR "/pin-screenshot.png"));
    // Sample points lie 12 pixels right of and 40 pixels below each key's corner, well inside its
    // 116 by 80 image. There the cancel key is clearly red, enter clearly green and a digit key
    // light.
    const QColor cancel = shot.pixelColor(48 + 12, 518 + 40);
    const QColor enter = shot.pixelColor(320 + 12, 518 + 40);
    const QColor digitKey = shot.pixelColor(184 + 12, 221 + 40);
    EXPECT_GT(cancel.red(), cancel.green() + 60);
    EXPECT_GT(enter.green(), enter.red() + 60);
    EXPECT_GT(digitKey.lightness(), 180);
}

// A long PIN, a long double surname and a long meal name from the server are
// read whole on the PIN screen and on the issuing screen behind it: a star
// for every digit, the name and the meal in a smaller size of their fonts.
TEST_F(PinTest, LongPinNameAndMealAreShownWhole)
{
    // Diner 2, who has the twenty-digit PIN, gets a long double surname and first name, and meal 0
    // gets a long name. The simulator is restarted with this data before the terminal starts.
    QJsonObject data = pintest::pinData();
    QJsonArray diners = data.value(QLatin1String("diners")).toArray();
    QJsonObject diner = diners.at(2).toObject(); // the twenty-digit PIN
    diner.insert(QStringLiteral("surname"), QStringLiteral("Procházková-Dvořáčková"));
    diner.insert(QStringLiteral("name"), QStringLiteral("Bołesława Marie"));
    diners.replace(2, diner);
    data.insert(QStringLiteral("diners"), diners);
    QJsonArray meals = data.value(QLatin1String("meals")).toArray();
    QJsonObject meal = meals.at(0).toObject();
    meal.insert(QStringLiteral("name"), QStringLiteral("Svíčková na smetaně s karlovarským knedlíkem"));
    meals.replace(0, meal);
    data.insert(QStringLiteral("meals"), meals);
    sim.stop();
    ASSERT_NE(sim.start(data), 0);
    startPinTerminal("PinMode=1\nHistoryScreen=1\n");

    type(pintest::kLongPin);
    EXPECT_EQ(pin->LabelPin->text(), QString(20, QLatin1Char('*')));
    // All twenty stars are shown and none are cut off.
    EXPECT_EQ(pin->LabelPin->shownText(), pin->LabelPin->text());
    testsupport::expectWholeTexts(*pin);

    ASSERT_TRUE(confirmFound());
    ASSERT_EQ(pin->LabelName->text(), QStringLiteral("Procházková-Dvořáčková Bołesława Marie"));
    ASSERT_EQ(pin->LabelMealName->text(), QStringLiteral("Svíčková na smetaně s karlovarským knedlíkem"));
    // Each label shows its full text in a fitted font smaller than its own font, on both the PIN
    // screen and the issuing screen.
    for (const ClickableLabel *label : {pin->LabelName, pin->LabelMealName, form->NameLabel, form->LabelMealName}) {
        EXPECT_EQ(label->shownText(), label->text()) << label->objectName().toStdString();
        EXPECT_LT(label->fittedFont().pointSizeF(), label->font().pointSizeF()) << label->objectName().toStdString();
    }
    testsupport::expectWholeTexts(*pin);
    testsupport::expectWholeTexts(*form);

    // The history screen lists the same issue.
    TFormHistory history;
    testsupport::tap(form->HistorieLabel1);
    ASSERT_TRUE(history.isVisible());
    // The history line names the diner with the same long full name.
    EXPECT_TRUE(history.HistorieLabel1->text().contains(QStringLiteral("Procházková-Dvořáčková Bołesława Marie")));
    testsupport::expectWholeTexts(history);
}
