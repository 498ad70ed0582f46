// Creation of the issuing screen, with and without its devices.
#include "terminal_fixture.h"

#include "service_unit.h"
#include "startup.h"
#include "upgrade_unit.h"
#include "support/eventwait.h"
#include "support/onscreen.h"
#include "support/tap.h"
#include "support/wholetexts.h"

#include "platform/gpiopin.h"
#include "platform/serialline.h"
#include "platform/timer.h"
#include "support/tap.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest-spi.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

using namespace imealtor_unit;

namespace {

bool shown(const QWidget *w)
{
    return !w->isHidden();
}

} // namespace

TEST_F(TerminalTest, CreationWithoutConfigurationFile)
{
    create();
    EXPECT_EQ(sysfs.backlight(), QByteArray("0\n")); // MaxBright 0
    EXPECT_TRUE(form->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(form->size(), QSize(480, 800));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);

    EXPECT_TRUE(shown(form->ImageGreen));
    EXPECT_FALSE(shown(form->ImageRed));
    EXPECT_FALSE(shown(form->ImageStop));
    EXPECT_TRUE(shown(form->ImagePause));
    EXPECT_FALSE(shown(form->ImagePauseInvert));
    for (QLabel *l : {form->MalaLabel, form->StredniLabel, form->VelkaLabel, form->DospelaLabel})
        EXPECT_TRUE(shown(l));
    for (QLabel *l : {form->MalaLabel1, form->StredniLabel1, form->VelkaLabel1, form->DospelaLabel1}) {
        EXPECT_TRUE(shown(l));
        EXPECT_EQ(l->text(), QStringLiteral("---"));
    }
    for (QLabel *l : {form->HistorieLabel1, form->HistorieLabel6, form->HistorieMealLabel1, form->HistorieMealLabel6}) {
        EXPECT_TRUE(shown(l));
        EXPECT_TRUE(l->text().isEmpty());
    }
    for (QWidget *b : {form->ButtonCip1, form->ButtonCip2, form->ButtonCip3})
        EXPECT_FALSE(shown(b));

    EXPECT_TRUE(form->TimeTimer->enabled());
    EXPECT_EQ(form->TimeTimer->interval(), 1000);
    EXPECT_FALSE(form->OnChipTimer->enabled());
    EXPECT_FALSE(form->TimerButton->enabled());
    EXPECT_TRUE(form->ReaderStopTimer->enabled());
    EXPECT_FALSE(form->TimerUDP->enabled());

    EXPECT_TRUE(BannerPending);
    EXPECT_EQ(SaverCountdown, 0);
    EXPECT_EQ(service_unit::StartTime, QStringLiteral("10:00:00  pondělí 04. 03 2024"));
    EXPECT_EQ(ClockStamp, QStringLiteral("T040320241100000"));
    EXPECT_EQ(AppDir, appDir());

    // Pins in the order and direction of the hardware; the amplifier starts off.
    EXPECT_EQ(sysfs.pinDirection(17), QStringLiteral("out"));
    EXPECT_EQ(sysfs.pinDirection(22), QStringLiteral("in"));
    EXPECT_EQ(sysfs.pinDirection(27), QStringLiteral("out"));
    EXPECT_EQ(sysfs.pinDirection(16), QStringLiteral("out"));
    EXPECT_EQ(sysfs.pinDirection(19), QStringLiteral("out"));
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("0"));

    EXPECT_TRUE(form->SdpoSerial->isOpen());
    EXPECT_TRUE(messageBoxTexts().isEmpty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(TerminalTest, SettingsDecideWhatShows)
{
    const struct {
        const char *ini;
        bool stop, pause, portions, history;
    } cases[] = {
        {"", false, true, true, true},
        {"Tlacitko=1\n", true, true, true, true},
        {"PorceScreen=0\n", false, false, false, true},
        {"PorceScreenSize=0\n", false, true, false, true},
        {"HistoryEnable=0\n", false, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        form.reset();
        resetForTest(appDir());
        writeIni(QByteArray("[Terminal]\n") + c.ini);
        create();
        EXPECT_EQ(shown(form->ImageStop), c.stop);
        EXPECT_EQ(form->TimerButton->enabled(), c.stop);
        EXPECT_EQ(shown(form->ImagePause), c.pause);
        for (QLabel *l : {form->MalaLabel, form->DospelaLabel, form->MalaLabel1, form->DospelaLabel1})
            EXPECT_EQ(shown(l), c.portions) << l->objectName().toStdString();
        for (QLabel *l : {form->HistorieLabel1, form->HistorieLabel6, form->HistorieMealLabel1, form->HistorieMealLabel6})
            EXPECT_EQ(shown(l), c.history) << l->objectName().toStdString();
    }
}

TEST_F(TerminalTest, TestButtonsFollowTheTestChips)
{
    const struct {
        const char *ini;
        std::array<const char *, 3> captions; // nullptr: hidden
    } cases[] = {
        {"", {nullptr, nullptr, nullptr}},
        {"Cip1=0A1B2C3D\nCip3=11223344\n", {"1: 0A1B2C3D", nullptr, "3: 11223344"}},
        {"Cip1=1\nCip2=2\nCip3=3\n", {"1: 1", "2: 2", "3: 3"}},
        {"Cip2=ABCDEF01\n", {nullptr, "2: ABCDEF01", nullptr}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini);
        form.reset();
        resetForTest(appDir());
        writeIni(QByteArray("[Terminal]\n") + c.ini);
        create();
        const std::array<QPushButton *, 3> buttons{form->ButtonCip1, form->ButtonCip2, form->ButtonCip3};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shown(buttons[i]), c.captions[i] != nullptr) << "button " << i + 1;
            if (c.captions[i]) {
                EXPECT_EQ(buttons[i]->text(), QString::fromLatin1(c.captions[i]));
            }
        }
    }
}

TEST(UdpRole, OnlyExactLowerCaseRolesStartTheReceiver)
{
    const struct {
        const char *role;
        bool starts;
    } cases[] = {
        {"master", true}, {"slave", true},   {"Master", false}, {"SLAVE", false},
        {"", false},      {"master ", false}, {"none", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFormiMealtor::startsUdpReceiver(QString::fromLatin1(c.role)), c.starts) << c.role;
}

TEST_F(TerminalTest, MissingGpioFolderDoesNotStopCreation)
{
    qputenv("IMEALTOR_GPIO_ROOT", (appDir() + QStringLiteral("no-gpio")).toLocal8Bit());
    writeIni("[Terminal]\nCip1=12345678\nTlacitko=1\n");
    create();

    const QStringList expected{
        QStringLiteral(" - Nepodařilo se nastavit GPIO 17 (vyjímka)"),
        QStringLiteral(" - Nepodařilo se nastavit GPIO 22 (vyjímka)"),
        QStringLiteral(" - Nepodařilo se nastavit GPIO 27 (vyjímka)"),
        QStringLiteral(" - Nepodařilo se nastavit GPIO 16 (vyjímka)"),
        QStringLiteral(" - Nepodařilo se nastavit GPIO 19 (vyjímka)"),
    };
    EXPECT_EQ(logMessages(), expected);
    EXPECT_EQ(messageBoxTexts().size(), 1);
    const QMessageBox *box = form->findChild<QMessageBox *>();
    EXPECT_TRUE(box->isVisible());
    // The message blocks no tap on the kiosk.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The steps after the GPIO lines all ran.
    EXPECT_TRUE(form->SdpoSerial->isOpen());
    EXPECT_TRUE(shown(form->ButtonCip1));
    EXPECT_EQ(form->MalaLabel1->text(), QStringLiteral("---"));
    EXPECT_FALSE(service_unit::StartTime.isEmpty());

    // Absent pins read 0 and the clock tick runs over them.
    EXPECT_FALSE(TogglePin->ok());
    EXPECT_EQ(StopSwitchPin->value(), 0);
    clock.advance(5000);
    EXPECT_EQ(form->TimeLabel->text(), QStringLiteral("10:00:05"));
}

TEST_F(TerminalTest, MissingSerialDeviceDoesNotStopCreation)
{
    const QString device = appDir() + QStringLiteral("ttyNONE");
    qputenv("IMEALTOR_SERIAL_DEVICE", device.toLocal8Bit());
    writeIni("[Terminal]\nCip2=87654321\niMealtorReader=1\nTlacitko=1\n");
    create();

    EXPECT_EQ(messageBoxTexts(), QStringList{QStringLiteral("Could not open device ") + device});
    ASSERT_EQ(logMessages().size(), 1);
    EXPECT_TRUE(logMessages().first().endsWith(QStringLiteral("(vyjímka)")));
    EXPECT_TRUE(logMessages().first().contains(device));
    EXPECT_FALSE(form->SdpoSerial->isOpen());
    EXPECT_TRUE(shown(form->ButtonCip2));
    EXPECT_TRUE(HistoryEnable);
    EXPECT_EQ(form->DospelaLabel1->text(), QStringLiteral("---"));

    // The keep-alive frame of the stopped state goes nowhere, tick after tick.
    clock.advance(3000);
    EXPECT_EQ(form->TimeLabel->text(), QStringLiteral("10:00:03"));
}

// With the GPIO lines and the serial port both failing, each message is read
// whole: the serial port's box comes only when the GPIO box is closed.
TEST_F(TerminalTest, StartUpFailuresShowOneBoxAfterTheOther)
{
    qputenv("IMEALTOR_GPIO_ROOT", (appDir() + QStringLiteral("no-gpio")).toLocal8Bit());
    const QString device = appDir() + QStringLiteral("ttyNONE");
    qputenv("IMEALTOR_SERIAL_DEVICE", device.toLocal8Bit());
    create();
    ASSERT_EQ(logMessages().size(), 6);

    const auto shownBoxes = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QMessageBox *> boxes;
        for (QMessageBox *box : form->findChildren<QMessageBox *>()) {
            if (box->isVisible())
                boxes << box;
        }
        return boxes;
    };
    QList<QMessageBox *> boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->text().count(QLatin1Char('\n')), 4) << boxes.first()->text().toStdString();
    EXPECT_FALSE(boxes.first()->text().contains(device));
    boxes.first()->button(QMessageBox::Ok)->click();

    boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first()->text(), QStringLiteral("Could not open device ") + device);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    boxes.first()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(shownBoxes().isEmpty());
}

TEST_F(TerminalTest, TapsReachTheirHandlers)
{
    create();
    const struct {
        QWidget *target;
        bool clearsPortionsChip;
    } portionTaps[] = {
        {form->ImageGreen, true}, {form->ImageRed, true}, {form->MealLabel, true},
        {form->HistorieLabel3, true}, {form->HistorieMealLabel5, true}, {form->ImageStop, true},
        {form->NameLabel, false},
    };
    for (const auto &t : portionTaps) {
        PortionsChipRead = true;
        testsupport::tap(t.target);
        EXPECT_EQ(PortionsChipRead, !t.clearsPortionsChip) << t.target->objectName().toStdString();
    }
    // The name reaches the replacement issue's handler, which clears the
    // replacement chip.
    ReplacementChipRead = true;
    testsupport::tap(form->NameLabel);
    EXPECT_FALSE(ReplacementChipRead);
}

TEST_F(TerminalTest, ScreenshotShowsTheGreenScreen)
{
    create();
    clock.advance(1000);
    ASSERT_FALSE(form->ImageGreen->pixmap().isNull());
    const QImage shot = form->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(480, 800));
    shot.save(QStringLiteral(IMEALTOR_BINARY_DIR "/terminal-screenshot.png"));
    for (const QPoint p : {QPoint(240, 30), QPoint(240, 545), QPoint(20, 700), QPoint(440, 790)}) {
        const QColor c = shot.pixelColor(p);
        EXPECT_GT(c.green(), c.red() + 30) << p.x() << "," << p.y();
        EXPECT_GT(c.green(), c.blue() + 30) << p.x() << "," << p.y();
    }
}

// A resident screen's background is read when the screen first opens (or is
// first rendered), not at the program's start: a screen nobody opens costs
// neither the decoding nor the memory.
TEST_F(TerminalTest, ScreenBackgroundsAreReadWhenTheirScreenOpens)
{
    const ResidentScreens screens = createResidentScreens();
    QCoreApplication::processEvents();
    std::vector<ClickableLabel *> backgrounds;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (ClickableLabel *label : top->findChildren<ClickableLabel *>()) {
            if (!label->property("picture").toString().isEmpty())
                backgrounds.push_back(label);
        }
    }
    ASSERT_GE(backgrounds.size(), 8u);
    for (ClickableLabel *label : backgrounds)
        EXPECT_TRUE(label->pixmap().isNull()) << label->window()->objectName().toStdString();

    screens.formConfig->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(screens.formConfig->Image1->pixmap().size(), QSize(480, 800));
    // Rendered without ever being shown: the picture is read for it.
    const QImage shot = screens.formHistory->grab().toImage();
    EXPECT_EQ(screens.formHistory->ImageBackground->pixmap().size(), QSize(480, 800));
    EXPECT_EQ(shot.pixelColor(240, 400), screens.formHistory->ImageBackground->pixmap().toImage().pixelColor(240, 400));
    // The other screens have still read nothing.
    EXPECT_TRUE(screens.porce->BackgroundImage->pixmap().isNull());
    EXPECT_TRUE(screens.formPin->ImageBackGround->pixmap().isNull());
}

// A background that cannot be read, missing or not a picture at all, is
// tried once: its label stays empty, and the screen does not paint it over
// and over while nothing happens on it.
TEST(ClickableLabelPicture, APictureThatCannotBeReadIsTriedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString undecodable = dir.filePath(QStringLiteral("pozadi.jpg"));
    QFile file(undecodable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("\xff\xd8 no picture follows") > 0);
    file.close();
    for (const QString &picture : {dir.filePath(QStringLiteral("chybi.jpg")), undecodable}) {
        SCOPED_TRACE(picture.toStdString());
        QWidget screen;
        screen.setFixedSize(480, 800);
        ClickableLabel background(&screen);
        background.setGeometry(0, 0, 480, 800);
        background.setProperty("picture", picture);
        struct PaintCount : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } count;
        background.installEventFilter(&count);
        screen.show();
        // Idle rounds of the event loop: the first shows the screen.
        for (int round = 0; round < 50; ++round)
            QCoreApplication::processEvents();
        EXPECT_TRUE(background.pixmap().isNull());
        EXPECT_GE(count.paints, 1);
        EXPECT_LE(count.paints, 3) << "painted again and again while idle";
    }
}

// Names, meals, states and codes from outside reach the labels of every
// screen; none of them may be read as markup (a picture tag would make the
// label open local files), and each is painted whole or visibly cut. A label
// meant for rich text must say so. The texts here come the ways they come on
// a kiosk: stations and the server address from the settings, the host name
// from a command, the reader's version from the reader, the PIN from taps on
// its keys.
TEST_F(TerminalTest, EveryLabelOfEveryScreenShowsPlainTextWhole)
{
    QByteArray radio = "[Radio]\n";
    for (int i = 1; i <= 15; ++i)
        radio += QStringLiteral("Radio%1Nam=Český rozhlas Dvojka – Mluvené slovo %1 (128 kb/s, stereo)\n")
                     .arg(i, 2, 10, QLatin1Char('0'))
                     .toUtf8();
    writeIni("[Terminal]\nServerADR=https://kantyna-objednavky.skolni-jidelna.example.cz:8443/ws/iMealtor/Vek\n"
             "TerminalID=4294967295\n"
             + radio);
    commands.result.output = "pokladna-jidelna-hlavni-budova-zapadni-kridlo.kantyna.example.cz\n";
    const ResidentScreens screens = createResidentScreens();
    service_unit::openServiceMenu(service_unit::ServiceEntry::ServicePin, screens.formiMealtor.get());
    // The reader's status answer, its widest version, on the configuration screen.
    clock.advance(2500);
    ASSERT_TRUE(reader.write("V:WWWW  9\n"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return screens.formConfig->LabelReaderVerze->text() == QLatin1String("WWWW"); }));
    for (int digit = 0; digit < 20; ++digit)
        testsupport::tap(screens.formPin->Label1);
    EXPECT_EQ(screens.formPin->LabelPin->text(), QString(20, QLatin1Char('*')));
    EXPECT_EQ(screens.formPin->LabelPin->shownText(), screens.formPin->LabelPin->text());
    // Too long even for the smallest size: the address shows that it goes on.
    EXPECT_TRUE(screens.formService->LabelServerAdr->shownText().endsWith(QChar(0x2026)));

    int labels = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (const QLabel *label : top->findChildren<QLabel *>()) {
            ++labels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << top->objectName().toStdString() << "." << label->objectName().toStdString();
        }
        testsupport::expectWholeTexts(*top);
    }
    EXPECT_GT(labels, 0);

    screens.formiMealtor->NameLabel->setText(QStringLiteral("<img src='/dev/zero'>"));
    EXPECT_EQ(screens.formiMealtor->NameLabel->text(), QStringLiteral("<img src='/dev/zero'>"));
}

// Every text a transaction can leave on the screen is painted whole: one
// whose ink does not fit its label is painted smaller, never cut off, and
// one whose ink fits keeps the screen's own size.
TEST_F(TerminalTest, TransactionTextsFitTheirLabels)
{
    create();
    form->show();
    const struct {
        ClickableLabel *label;
        QString text;
    } cases[] = {
        {form->CreditLabel, QStringLiteral("Kredit: -123456789012.345,- Kč")},
        {form->CreditLabel, QStringLiteral("Kredit: 350.5,- Kč")},
        {form->CreditLabel, QStringLiteral("Kód: 1000000001")},
        {form->CreditLabel, QStringLiteral("s KVT serverem")},
        {form->NameLabel, QStringLiteral("Nepodařilo se spojit")},
        {form->NameLabel, QStringLiteral("Neznámý čip")},
        {form->NameLabel, QStringLiteral("Šťastná-Křižíková Žofie Ludmila")},
        {form->NameLabel, QStringLiteral("USB print ERROR")},
        {form->LabelMealName, QStringLiteral("100ks - Vepřová pečeně, knedlík, zelí")},
        {form->MealSizeLabel, QStringLiteral("STŘEDNÍ")},
        {form->MealLabel, QStringLiteral("D12")},
        {form->MalaLabel1, QStringLiteral("1000")},
        {form->HistorieLabel1, QStringLiteral("23:59:59 - Šťastná-Křižíková Žofie Ludmila")},
        {form->HistorieMealLabel1, QStringLiteral("100x: 12")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        c.label->setText(c.text);
        // Inside the label, its carons and descenders included, no smaller
        // than its ink needs: at the screen's own size where it fits.
        testsupport::expectLinesWhole(*c.label, c.text, c.label->font(), c.text.toStdString(),
                                      c.label->floorPointSize());
        // Still large enough to read at the counter.
        EXPECT_GE(c.label->fittedFont().pointSizeF(), 12);
        c.label->repaint();
    }
    // The name row ends before the stop picture, and the history lines before
    // their meal labels.
    EXPECT_LE(form->NameLabel->geometry().right(), form->ImageStop->geometry().left());
    EXPECT_LE(form->CreditLabel->geometry().right(), form->ImageStop->geometry().left());
    EXPECT_LE(form->HistorieLabel1->geometry().right(), form->HistorieMealLabel1->geometry().left());
}

// What a label says it paints is what it paints: a text that shrinks, one cut
// at the smallest size, a server's text with a line break and a tab on a
// one-line label, and a design text of two lines on a label made for several
// are painted as the shown text in the fitted font, each line whole inside
// the label and in the label's colour.
TEST(ClickableLabelPaint, PaintsItsShownTextInItsFittedFont)
{
    const struct {
        const char *text;
        Qt::Alignment alignment;
        bool severalLines;
        const char *shown; // the shown text when it is not the text, or cut
    } cases[] = {
        {"Šťastná-Křižíková Žofie", Qt::AlignCenter, false, nullptr},
        {"https://kantyna-objednavky.skolni-jidelna.example.cz:8443/ws/iMealtor/Vek", Qt::AlignLeft | Qt::AlignVCenter,
         false, nullptr},
        {"Guláš\nknedlík\t2x", Qt::AlignLeft | Qt::AlignVCenter, false, "Guláš knedlík 2x"},
        {"Minimální jas displeje\nzvolený technikem v kuchyni", Qt::AlignRight | Qt::AlignVCenter, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QWidget screen;
        screen.setFixedSize(480, 800);
        QPalette palette = screen.palette();
        palette.setColor(QPalette::WindowText, QColor(0xC0, 0x10, 0x20));
        screen.setPalette(palette);
        ClickableLabel label(&screen);
        label.setGeometry(0, 0, 150, 60);
        label.setAlignment(c.alignment);
        QFont font = label.font();
        font.setPointSize(24);
        label.setFont(font);
        label.setSeveralLines(c.severalLines);
        label.setText(QString::fromUtf8(c.text));
        EXPECT_LT(label.fittedFont().pointSizeF(), 24);
        if (c.shown) {
            EXPECT_EQ(label.shownText(), QString::fromUtf8(c.shown));
        }
        const std::vector<testsupport::PaintedLine> painted = testsupport::paintedLines(label);
        const QStringList shownLines = label.shownText().split(QLatin1Char('\n'));
        ASSERT_EQ(painted.size(), size_t(shownLines.size()));
        for (size_t i = 0; i < painted.size(); ++i) {
            EXPECT_EQ(painted[i].text, shownLines[qsizetype(i)]);
            EXPECT_EQ(painted[i].font, label.fittedFont());
        }
        testsupport::expectWholeTexts(screen);
        // In the label's own colour, as QLabel paints it.
        const QImage image = label.grab().toImage();
        bool inked = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                inked = inked || image.pixelColor(x, y) == QColor(0xC0, 0x10, 0x20);
        }
        EXPECT_TRUE(inked) << "not painted in the label's colour";
    }
}

// The text walk sees what the staff see: a line whose caron or descender a
// label too low for its text cuts, a text beyond the screen's edge where its
// window lies partly off the screen, and a button's caption wider than the
// button. The same widgets with room for their texts pass.
TEST(TextWalk, SeesWhatTheScreenCuts)
{
    const struct {
        const char *what;
        std::function<void(QWidget &)> place; // the widget's room: the fault, or none
        bool fault;
    } cases[] = {
        {"a label too low for its text", [](QWidget &w) { w.findChild<QLabel *>()->setFixedHeight(20); }, true},
        {"a label that cuts the comma and the descender of its text",
         [](QWidget &w) {
             auto *label = w.findChild<QLabel *>();
             label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
             label->setFixedHeight(int(QFontMetricsF(label->font()).ascent()) + 1);
         },
         true},
        {"a label with room for its line", [](QWidget &w) { w.findChild<QLabel *>()->setFixedHeight(60); }, false},
        {"a window partly off the screen", [](QWidget &w) { w.move(80, 0); }, true},
        {"a window inside the screen", [](QWidget &w) { w.move(0, 700); }, false},
        {"a button narrower than its caption", [](QWidget &w) { w.findChild<QPushButton *>()->setFixedWidth(40); },
         true},
        {"a button with room for its caption", [](QWidget &w) { w.findChild<QPushButton *>()->setFixedWidth(200); },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setFixedSize(480, 100);
        QFont font = window.font();
        font.setPointSize(24);
        window.setFont(font);
        // A plain label: it paints its text in its own font whatever room it has.
        auto *label = new QLabel(QStringLiteral("Řízek, guláš"), &window);
        label->setGeometry(260, 0, 210, 60);
        auto *button = new QPushButton(QStringLiteral("Zavřít"), &window);
        button->setGeometry(10, 10, 200, 80);
        c.place(window);
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            testsupport::expectWholeTexts(window);
        }
        std::string seen;
        for (int i = 0; i < failures.size(); ++i)
            seen += failures.GetTestPartResult(i).message();
        EXPECT_EQ(failures.size() > 0, c.fault) << seen;
        if (c.fault) {
            EXPECT_NE(seen.find("runs off"), std::string::npos) << seen;
        }
    }
}

// A label lower than its font's whole line keeps its size while its text's
// ink fits: the baseline moves so that a caron on a capital clears the top
// and a descender the bottom. A label lower than the ink shrinks the text
// only as far as its ink needs, and paints it whole.
TEST(ClickableLabelPaint, TheInkOfTheTextDecidesItsSize)
{
    QFont font;
    font.setFamily(QStringLiteral("Roboto Condensed"));
    font.setBold(true);
    font.setPointSize(45);
    const QFontMetricsF metrics(font);
    const struct {
        const char *text;
        Qt::Alignment alignment;
        int spare; // the label's height less the ink's
        bool keepsItsSize;
    } cases[] = {
        {"Svíčková, knedlík", Qt::AlignCenter, 1, true},
        {"Kuřecí řízek, kaše", Qt::AlignCenter, 0, true},
        {"ŘEČ ŠŤÁVA", Qt::AlignLeft | Qt::AlignTop, 0, true},
        {"gyp, jój", Qt::AlignLeft | Qt::AlignBottom, 0, true},
        {"ŘEČ ŠŤÁVA", Qt::AlignLeft | Qt::AlignVCenter, -4, false},
        {"gyp, jój", Qt::AlignRight | Qt::AlignVCenter, -4, false},
        {"Řízek, guláš", Qt::AlignCenter, -12, false},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text + std::string(" with ") + std::to_string(c.spare) + " px to spare");
        const int height = int(std::ceil(metrics.tightBoundingRect(text).height())) + c.spare;
        ASSERT_LT(height, metrics.height()) << "a label as high as the font's line proves nothing";
        QWidget screen;
        screen.setFixedSize(480, 800);
        ClickableLabel label(&screen);
        label.setGeometry(5, 396, 469, height);
        label.setFont(font);
        label.setAlignment(c.alignment);
        label.setText(text);
        EXPECT_EQ(label.fittedFont().pointSizeF() == 45, c.keepsItsSize) << label.fittedFont().pointSizeF() << " pt";
        EXPECT_EQ(label.shownText(), text);
        // Whole inside the label, and no smaller than its ink needs.
        testsupport::expectLinesWhole(label, text, font, c.text);
    }
}

namespace {

// The rows and columns of `image` inside `within` that hold anything but
// `background`: what the glyphs painted, read off the pixels.
QRect pixelsOtherThan(const QImage &image, QColor background, const QRect &within)
{
    QRect found;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (image.pixelColor(x, y) != background)
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

// A screen of the kiosk's size whose texts are black on white.
void blackOnWhiteKiosk(QWidget &screen)
{
    screen.setFixedSize(480, 800);
    QPalette palette = screen.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    screen.setPalette(palette);
}

} // namespace

// Read off the pixels, not off any measure of the fit or of the walk: a text
// is painted with every row of its ink inside its label, whether marks are
// stacked above a letter, a caron stands over a capital, or a descender or a
// comma hangs below the baseline; a label with room for that ink keeps the
// designed size. The walk's ink of each line holds the same rows, so a mistake
// that the fit and the walk share still fails here.
TEST(ClickableLabelPaint, EveryRowOfTheInkIsInsideTheLabel)
{
    const struct {
        const char *text;
        Qt::Alignment alignment;
        int spare; // the label's height less the rows the text's pixels take
        int pointSize = 45;
    } cases[] = {
        {"a\u0301\u0301\u0301", Qt::AlignLeft | Qt::AlignTop, 1},
        {"Ra\u0301\u0301\u0301 gyp", Qt::AlignCenter, 0},
        {"ŘEČ ŠŤÁVA", Qt::AlignLeft | Qt::AlignTop, 0},
        {"Svíčková, knedlík", Qt::AlignLeft | Qt::AlignBottom, 0},
        {"gyp, jój", Qt::AlignRight | Qt::AlignVCenter, 0},
        {"Ra\u0301\u0301\u0301 gyp", Qt::AlignCenter, -10},
        // Glyphs larger than the raster engine's glyph cache takes.
        {"DOSPĚLÁ", Qt::AlignCenter, 0, 53},
        {"Řízek, j", Qt::AlignLeft | Qt::AlignBottom, 2, 90},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.pointSize) + " pt with "
                     + std::to_string(c.spare) + " px to spare");
        QFont font;
        font.setFamily(QStringLiteral("Roboto Condensed"));
        font.setBold(true);
        font.setPointSize(c.pointSize);
        // The text painted unclipped on a tall sheet: the rows its ink takes.
        QImage sheet(1200, 400, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        {
            QPainter painter(&sheet);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(20, 200), text);
        }
        const QRect inkRows = pixelsOtherThan(sheet, Qt::white, sheet.rect());
        ASSERT_FALSE(inkRows.isEmpty());

        QWidget screen;
        blackOnWhiteKiosk(screen);
        ClickableLabel label(&screen);
        label.setGeometry(5, 300, 469, inkRows.height() + c.spare);
        ASSERT_LE(inkRows.width(), label.width() - 2) << "only the height is under test";
        label.setFont(font);
        label.setAlignment(c.alignment);
        label.setText(text);
        EXPECT_EQ(label.fittedFont().pointSizeF() == c.pointSize, c.spare >= 0)
            << label.fittedFont().pointSizeF() << " pt";
        EXPECT_EQ(label.shownText(), text);

        // Where the label paints its line, painted again without the
        // label's clip: every row of it must lie inside the label.
        const std::vector<testsupport::PaintedLine> painted = testsupport::paintedLines(label);
        ASSERT_EQ(painted.size(), 1u);
        const testsupport::PaintedLine &line = painted.front();
        const QPoint labelAt = label.mapTo(&screen, QPoint(0, 0));
        QImage unclipped(screen.size(), QImage::Format_RGB32);
        unclipped.fill(Qt::white);
        {
            QPainter painter(&unclipped);
            painter.setFont(line.font);
            painter.setPen(Qt::black);
            painter.drawText(QPointF(line.start, line.baseline), line.text);
        }
        const QRect pixels = pixelsOtherThan(unclipped, Qt::white, unclipped.rect());
        EXPECT_TRUE(label.geometry().contains(pixels))
            << "ink rows " << pixels.top() - labelAt.y() << ".." << pixels.bottom() - labelAt.y()
            << " in a label " << label.height() << " px high";
        // The label shows those rows, and the walk's ink holds them.
        const QImage shown = label.grab().toImage();
        EXPECT_EQ(pixelsOtherThan(shown, Qt::white, shown.rect()).translated(labelAt), pixels);
        EXPECT_LE(line.top, pixels.top() + 1);
        EXPECT_GE(line.bottom, pixels.bottom());
        EXPECT_LE(line.left, pixels.left() + 1);
        EXPECT_GE(line.right, pixels.right());
    }
}

// Margin, indent, frame, style-sheet border and alignment place the text as
// they place a QLabel's: the same text in the same room is painted on the
// same pixels, give or take the pixel that rounding a baseline may move.
TEST(ClickableLabelPaint, HonoursWhatAQLabelHonours)
{
    const struct {
        const char *what;
        std::function<void(QLabel &)> set;
    } cases[] = {
        {"a margin", [](QLabel &l) { l.setMargin(9); l.setAlignment(Qt::AlignLeft | Qt::AlignTop); }},
        {"a margin at the bottom right",
         [](QLabel &l) { l.setMargin(7); l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"a frame with its default indent",
         [](QLabel &l) {
             l.setFrameStyle(QFrame::Box | QFrame::Plain);
             l.setLineWidth(2);
             l.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
         }},
        {"a style-sheet border",
         [](QLabel &l) {
             l.setStyleSheet(QStringLiteral("border: 4px solid blue"));
             l.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
         }},
        {"an indent at the top left", [](QLabel &l) { l.setIndent(12); l.setAlignment(Qt::AlignLeft | Qt::AlignTop); }},
        {"an indent at the bottom right",
         [](QLabel &l) { l.setIndent(12); l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"no vertical alignment", [](QLabel &l) { l.setAlignment(Qt::AlignHCenter); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget screen;
        blackOnWhiteKiosk(screen);
        QFont font = screen.font();
        font.setPointSize(20);
        screen.setFont(font);
        QLabel plain(QStringLiteral("Guláš 12"), &screen);
        ClickableLabel fitting(&screen);
        fitting.setText(plain.text());
        for (QLabel *label : {&plain, static_cast<QLabel *>(&fitting)}) {
            label->setGeometry(0, 0, 300, 110);
            c.set(*label);
        }
        ASSERT_EQ(fitting.fittedFont(), fitting.font()) << "the text fits: nothing but the placement is compared";
        const QImage expected = plain.grab().toImage();
        const QImage actual = fitting.grab().toImage();
        const QRect text = plain.contentsRect();
        const QRect where = pixelsOtherThan(expected, Qt::white, text);
        const QRect painted = pixelsOtherThan(actual, Qt::white, text);
        ASSERT_FALSE(where.isEmpty());
        EXPECT_LE(std::abs(painted.left() - where.left()), 1) << painted.left() << " against " << where.left();
        EXPECT_LE(std::abs(painted.top() - where.top()), 1) << painted.top() << " against " << where.top();
        EXPECT_EQ(painted.size(), where.size());
    }
}

// When one label of a column gets a text whose ink reaches further, the
// column's other labels, whose texts stayed, move with it on the screen, and
// in the same paint pass as the new text: a paint never asks for another.
// This holds whether the column shrinks for a caron and a descender, or only
// its baseline moves for a descender that fits at the same size.
TEST(ClickableLabelPaint, AColumnMovesOnTheScreenInOnePass)
{
    const struct {
        const char *what;
        const char *newText;
        bool sameSize;
    } cases[] = {
        {"a caron and a descender", "Špagety", false},
        {"a descender alone", "pagety", true},
    };
    const char *const texts[] = {"Rizoto", "Kuře", "3 ks", "4 ks"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget screen;
        screen.setFixedSize(480, 800);
        QFont font = screen.font();
        font.setPointSize(30);
        screen.setFont(font);
        // Lower than the font's whole line; for a descender alone, as high as
        // the ink of all the texts, the new one included, so that it fits.
        int height = int(QFontMetrics(font).ascent()) + 2;
        if (c.sameSize) {
            QRectF ink = testsupport::shapedInk(QString::fromUtf8(c.newText), font);
            for (const char *text : texts)
                ink |= testsupport::shapedInk(QString::fromUtf8(text), font);
            height = int(std::ceil(ink.height())) + 1;
        }
        std::vector<ClickableLabel *> column;
        for (const char *text : texts) {
            auto *label = new ClickableLabel(&screen);
            label->setGeometry(10, 20 + 100 * int(column.size()), 300, height);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setFitGroup(QStringLiteral("rows"));
            label->setText(QString::fromUtf8(text));
            column.push_back(label);
        }
        ASSERT_TRUE(testsupport::showExposed(screen));

        // Which pass of the window painted each label.
        struct Passes : QObject {
            QWidget *window = nullptr;
            int pass = 0;
            std::map<QObject *, std::vector<int>> painted;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (watched == window && event->type() == QEvent::UpdateRequest)
                    ++pass;
                if (watched != window && event->type() == QEvent::Paint)
                    painted[watched].push_back(pass);
                return false;
            }
        } passes;
        passes.window = &screen;
        screen.installEventFilter(&passes);
        for (ClickableLabel *label : column)
            label->installEventFilter(&passes);
        const auto settled = [&] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        };
        settled();
        const int before = column[0]->mapTo(&screen, QPoint(0, 0)).y();
        const qreal baseline = testsupport::paintedLines(*column[0]).front().baseline - before;

        passes.painted.clear();
        column[1]->setText(QString::fromUtf8(c.newText));
        settled();
        screen.removeEventFilter(&passes);
        for (ClickableLabel *label : column)
            label->removeEventFilter(&passes);
        EXPECT_LT(testsupport::paintedLines(*column[0]).front().baseline - before, baseline)
            << "the column does not make room for the descender";
        EXPECT_EQ(column[0]->fittedFont().pointSizeF() == 30, c.sameSize) << column[0]->fittedFont().pointSizeF();
        std::set<int> inPasses;
        for (ClickableLabel *label : column) {
            const std::vector<int> &paints = passes.painted[label];
            EXPECT_EQ(paints.size(), 1u) << label->text().toStdString() << " was painted " << paints.size()
                                         << " times";
            inPasses.insert(paints.begin(), paints.end());
        }
        EXPECT_EQ(inPasses.size(), 1u) << "the column was painted in " << inPasses.size() << " passes";
        EXPECT_TRUE(testsupport::shownOnScreen(screen) == testsupport::freshRender(screen))
            << "the screen shows labels where they stood before";
    }
}

// A text of glyphs larger than the raster engine caches is painted from a
// picture the label keeps: in the label's own colour, on the pixels a
// direct paint of the same line in that colour gives.
TEST(ClickableLabelPaint, ALargeTextIsPaintedInItsLabelsColour)
{
    const struct {
        const char *text;
        int pointSize;
        QSize size;
        QColor color;
    } cases[] = {
        {"DOSPĚLÁ", 53, {469, 100}, Qt::red},
        {"1", 250, {272, 390}, QColor(0xC0, 0x10, 0x20)},
        {"Řízek, j", 90, {469, 140}, Qt::blue},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QWidget screen;
        blackOnWhiteKiosk(screen);
        ClickableLabel label(&screen);
        QPalette palette = label.palette();
        palette.setColor(QPalette::WindowText, c.color);
        label.setPalette(palette);
        QFont font;
        font.setFamily(QStringLiteral("Roboto Condensed"));
        font.setBold(true);
        font.setPointSize(c.pointSize);
        label.setFont(font);
        label.setGeometry(QRect(QPoint(5, 100), c.size));
        label.setAlignment(Qt::AlignCenter);
        label.setText(QString::fromUtf8(c.text));
        ASSERT_EQ(label.fittedFont().pointSizeF(), c.pointSize) << "only the colour is under test";

        const std::vector<testsupport::PaintedLine> painted = testsupport::paintedLines(label);
        ASSERT_EQ(painted.size(), 1u);
        const QPoint labelAt = label.mapTo(&screen, QPoint(0, 0));
        QImage direct(label.size(), QImage::Format_RGB32);
        direct.fill(Qt::white);
        {
            QPainter painter(&direct);
            painter.setFont(painted.front().font);
            painter.setPen(c.color);
            painter.drawText(QPointF(painted.front().start, painted.front().baseline) - labelAt,
                             painted.front().text);
        }
        // Twice: the first paint makes the picture, the second copies it.
        for (int paint = 1; paint <= 2; ++paint) {
            SCOPED_TRACE(paint);
            const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), direct.size());
            int apart = 0;
            int worst = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    const QColor a = shown.pixelColor(x, y);
                    const QColor b = direct.pixelColor(x, y);
                    const int d = qMax(qMax(qAbs(a.red() - b.red()), qAbs(a.green() - b.green())),
                                       qAbs(a.blue() - b.blue()));
                    worst = qMax(worst, d);
                    apart += d > 2;
                }
            }
            EXPECT_EQ(apart, 0) << "pixels differ from a direct paint by up to " << worst;
        }
    }
}

// The fit is kept from paint to paint and worked out again when what it
// rests on changes: after each change, a label painted all along shows what a
// label given the same text, font and width for the first time shows.
TEST(ClickableLabelPaint, TheKeptFitFollowsTextFontAndWidth)
{
    const QString meal = QStringLiteral("Svíčková na smetaně s karlovarským knedlíkem");
    const std::function<void(ClickableLabel &)> changes[] = {
        [&](ClickableLabel &l) { l.setText(meal); },
        [](ClickableLabel &l) { l.resize(120, 60); },
        [](ClickableLabel &l) {
            QFont font = l.font();
            font.setPointSize(40);
            l.setFont(font);
        },
        [&](ClickableLabel &l) { l.setText(meal + QStringLiteral(": 12x - 11:45")); },
        // The same text, its end now kept whole.
        [&](ClickableLabel &l) { l.setText(meal, QStringLiteral(": 12x - 11:45")); },
        [](ClickableLabel &l) { l.resize(460, 60); },
        [](ClickableLabel &l) { l.setText(QStringLiteral("Guláš")); },
        // Glyphs larger than the raster engine caches, taking turns with a
        // placeholder and changing colour.
        [](ClickableLabel &l) {
            QFont font = l.font();
            font.setPointSize(60);
            l.setFont(font);
            l.resize(460, 90);
        },
        [](ClickableLabel &l) { l.setText(QStringLiteral("-------")); },
        [](ClickableLabel &l) { l.setText(QStringLiteral("Guláš")); },
        [](ClickableLabel &l) {
            QPalette palette = l.palette();
            palette.setColor(QPalette::WindowText, Qt::red);
            l.setPalette(palette);
        },
        [](ClickableLabel &l) { l.setText(QStringLiteral("-------")); },
    };
    QWidget screen;
    screen.setFixedSize(480, 800);
    const auto designed = [&screen] {
        auto label = std::make_unique<ClickableLabel>(&screen);
        label->setGeometry(0, 0, 300, 60);
        QFont font = label->font();
        font.setPointSize(24);
        label->setFont(font);
        return label;
    };
    const std::unique_ptr<ClickableLabel> kept = designed();
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i](*kept);
        kept->grab();
        const std::unique_ptr<ClickableLabel> first = designed();
        for (size_t j = 0; j <= i; ++j)
            changes[j](*first);
        EXPECT_EQ(kept->shownText(), first->shownText());
        EXPECT_EQ(kept->fittedFont(), first->fittedFont());
        EXPECT_EQ(kept->grab().toImage(), first->grab().toImage());
    }
}

// Closing the issuing screen ends the program even while another screen
// (here the history) is still shown; FormClose writes its line on the way.
TEST_F(TerminalTest, TheProgramEndsWithTheIssuingScreen)
{
    const ResidentScreens screens = createResidentScreens();
    showIssuingScreen(*screens.formiMealtor);
    screens.formHistory->show();
    endWithIssuingScreen(*QCoreApplication::instance(), *screens.formiMealtor);
    bool otherShown = false;
    QTimer::singleShot(0, screens.formiMealtor.get(), [&] {
        otherShown = screens.formHistory->isVisible();
        screens.formiMealtor->close();
    });
    // A guard only: a loop that does not end fails the test instead of hanging it.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(otherShown);
    EXPECT_EQ(logMessages().count(QStringLiteral(" - Ukončení programu")), 1);
}

// The end an upgrade or a swap of install folders asks for: the issuing
// screen closes (its line in the log) and the loop ends with 0, the exit
// after which the service starts the program again.
TEST_F(TerminalTest, TheUpgradesEndClosesTheProgramCleanly)
{
    const ResidentScreens screens = createResidentScreens();
    showIssuingScreen(*screens.formiMealtor);
    endWithIssuingScreen(*QCoreApplication::instance(), *screens.formiMealtor);
    const upgrade_unit::UpgradeMenu menu = upgrade_unit::programMenu(nullptr, nullptr, nullptr, nullptr, nullptr);
    QTimer::singleShot(0, screens.formiMealtor.get(), [&menu] { menu.endProgram(); });
    // A guard only: a loop that does not end fails the test instead of hanging it.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(screens.formiMealtor->isVisible());
    EXPECT_EQ(logMessages().count(QStringLiteral(" - Ukončení programu")), 1);
}
