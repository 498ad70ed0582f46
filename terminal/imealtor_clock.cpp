// The one-second housekeeping tick, the screen saver's wake-up and the taps
// that lead from the issuing screen to the other screens.
#include "imealtor_unit.h"

#include "config_unit.h"
#include "history_unit.h"
#include "nahrvydej_unit.h"
#include "pin_unit.h"
#include "porce_unit.h"
#include "porce_unit_2.h"
#include "platform/clock.h"
#include "platform/commandrunner.h"
#include "platform/gpiopin.h"
#include "platform/serialline.h"
#include "platform/timer.h"
#include "reader_protocol.h"

#include <QApplication>
#include <QEvent>
#include <QThread>

using namespace imealtor_unit;

namespace {

// Message code of the user-input event for a pointer move.
constexpr int UserInputMouseMove = 512;

} // namespace

void TFormiMealtor::TimeTimerTimer()
{
    TimeLabel->setText(platform::Clock::now().toString(QStringLiteral("hh:mm:ss")));
    DateLabel->setText(GetCzechDayDate());

    if (TimeLabel->text() == ServiceRestart + QStringLiteral(":00"))
        restartService();

    if (FullScreen && !(windowState() & Qt::WindowFullScreen))
        setWindowState(windowState() | Qt::WindowFullScreen);

    if (PinMode)
        bringPinScreenToFront();

    if (SaverCountdown > 0 && SaverTime < 60)
        --SaverCountdown;
    if (SaverCountdown == 1)
        config_unit::SetBackLight(quint8(MinBright));

    if (BannerPending) {
        BannerPending = false;
        WriteBanner();
        for (const QString &line : std::as_const(m_startWarnings))
            WriteToLog(line);
        m_startWarnings.clear();
    }

    if (TimeLabel->text() == QLatin1String("00:00:00")) {
        for (QLabel *label : {HistorieLabel1, HistorieLabel2, HistorieLabel3, HistorieLabel4,
                              HistorieLabel5, HistorieLabel6})
            label->setText(QStringLiteral(" "));
        for (QLabel *label : {MalaLabel1, StredniLabel1, VelkaLabel1, DospelaLabel1})
            label->setText(QStringLiteral("---"));
    }

    if (isPaused())
        blinkPauseCaption();

    if (iMealtorReader && !ImageStop->isHidden())
        SdpoSerial->write(reader_protocol::KeepAliveFrame());

    if (BarScanner && isVisible())
        EditScanner->setFocus();

    if (RadioPlaying)
        AmplifierCountdown = 3;
    if (AmplifierCountdown > 0)
        --AmplifierCountdown;
    else
        AmplifierPin->setValue(0);

    TogglePin->setValue(TogglePin->value() == 1 ? 0 : 1);
}

void TFormiMealtor::restartService()
{
    WriteToLog(QStringLiteral(" - Proveden automatický restart služby imealtor"));
    QCoreApplication::processEvents();
    QThread::msleep(100);
    // The program runs as this service: the restart stops it with SIGTERM,
    // which ends it through the event loop, so nothing here may wait for the
    // command. Both spellings of the unit name are tried; unit names are
    // case-sensitive, so only one of them can exist.
    platform::CommandRunner &runner = platform::CommandRunner::instance();
    runner.start(QStringLiteral("service"), {QStringLiteral("iMealtor"), QStringLiteral("restart")});
    runner.start(QStringLiteral("service"), {QStringLiteral("imealtor"), QStringLiteral("restart")});
}

QString TFormiMealtor::GetCzechDayDate()
{
    static const std::array<QString, 8> dayNames{
        QString(),
        QStringLiteral("pondělí"),
        QStringLiteral("úterý"),
        QStringLiteral("středa"),
        QStringLiteral("čtvrtek"),
        QStringLiteral("pátek"),
        QStringLiteral("sobota"),
        QStringLiteral("neděle"),
    };
    const QDateTime now = platform::Clock::now();
    const int weekday = now.date().dayOfWeek(); // 1 = Monday
    const QString &dayName = dayNames[weekday];
    const QString dd = now.toString(QStringLiteral("dd"));
    const QString mm = now.toString(QStringLiteral("MM"));
    const QString yyyy = now.toString(QStringLiteral("yyyy"));

    ClockStamp = QStringLiteral("T") + dd + mm + yyyy + QString::number(weekday)
        + now.toString(QStringLiteral("hhmmss"));
    LongDateText = dayName + QLatin1Char(' ') + dd + QStringLiteral(". ") + mm + QLatin1Char(' ') + yyyy;
    return dayName + QLatin1Char(' ') + dd + QLatin1Char('.') + mm;
}

bool TFormiMealtor::eventFilter(QObject *watched, QEvent *event)
{
    // A finger on the touch screen moves the pointer as well; both wake the
    // screen up.
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        ApplicationPropertiesUserInput(watched, UserInputMouseMove);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFormiMealtor::ApplicationPropertiesUserInput(QObject *, int msg)
{
    if (msg == UserInputMouseMove)
        wakeScreen();
}

void TFormiMealtor::wakeScreen()
{
    if (SaverCountdown <= 1)
        config_unit::SetBackLight(quint8(MaxBright));
    SaverCountdown = quint16(SaverTime * 60);
}

void TFormiMealtor::ImageGreenClick()
{
    if (!PorceScreen && !PortionsChipRead)
        return;
    PortionsChipRead = false;
    if (PorceScreenSize)
        showPorceScreen();
    else
        showPorce2Screen();
}

void TFormiMealtor::ImageRedClick()
{
    ImageGreenClick();
}

void TFormiMealtor::HistorieLabel1Click()
{
    if (HistoryScreen)
        showHistoryScreen();
    else
        ImageGreenClick();
}

void TFormiMealtor::NameLabelClick()
{
    if (!NahrVydej && !ReplacementChipRead)
        return;
    // Reader lines are dropped while the replacement issue is open, and only
    // then: without its screen the reader has to go on reading.
    if (QWidget *screen = newReplacementIssueScreen()) {
        ReaderStopTimer->setInterval(45000);
        ReaderStopTimer->setEnabled(true);
        hide();
        screen->show();
        QCoreApplication::processEvents();
    }
    ReplacementChipRead = false;
}

void TFormiMealtor::MalaLabelClick()
{
}

void TFormiMealtor::StredniLabelClick()
{
}

// Each screen below comes with its own module; until it exists the issuing
// screen stays in front.

void TFormiMealtor::showPorceScreen()
{
    if (Tporce *screen = porce_unit::porce) {
        screen->show();
        hide();
    }
}

void TFormiMealtor::showPorce2Screen()
{
    if (Tporce2 *screen = porce_unit_2::porce2) {
        screen->show();
        hide();
    }
}

void TFormiMealtor::showHistoryScreen()
{
    TFormHistory *history = history_unit::FormHistory;
    if (!history)
        return;
    history->show();
    QCoreApplication::processEvents();
    hide();
    QCoreApplication::processEvents();
}

QWidget *TFormiMealtor::newReplacementIssueScreen()
{
    return new TFormNahrVydej();
}

namespace {

// The screens whose showing holds the PIN screen back. They are looked up by
// name, so the check holds whichever of their modules the program has: a
// screen is known by its instance name or by its class name.
bool holdsPinScreenBack()
{
    static const QStringList names{
        QStringLiteral("FormService"), QStringLiteral("TFormService"),
        QStringLiteral("FormNews"),    QStringLiteral("TFormNews"),
        QStringLiteral("FormConfig"),  QStringLiteral("TFormConfig"),
        QStringLiteral("porce"),       QStringLiteral("Tporce"),
    };
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && names.contains(top->objectName()))
            return true;
    }
    return false;
}

} // namespace

void TFormiMealtor::bringPinScreenToFront()
{
    TFormPin *pin = pin_unit::FormPin;
    if (!pin)
        return;
    pin->TimeLabel->setText(TimeLabel->text());
    pin->DateLabel->setText(DateLabel->text());
    // The keypad is in front while it shows and this screen does not: a
    // screen that closes in front of it (a portions screen left, or closed
    // by an issue) brings this screen back, which then covers the keypad
    // although it is still "visible" behind it.
    if ((pin->isVisible() && isHidden()) || holdsPinScreenBack())
        return;
    pin->show();
    pin->raise();
    pin->activateWindow();
    hide();
}
