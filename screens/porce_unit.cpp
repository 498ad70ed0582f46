#include "porce_unit.h"

#include "imealtor_unit.h"
#include "porce_unit_2.h"
#include "radio_unit.h"
#include "secrets.h"
#include "stdtext.h"
#include "client/soap_unit.h"
#include "platform/commandrunner.h"
#include "platform/gpiopin.h"
#include "platform/settingsfile.h"
#include "platform/timer.h"

#include <QDate>
#include <QShowEvent>

#include <array>

namespace porce_unit {

Tporce *porce = nullptr;
bool PorceTomorrow = false;
quint8 PorceTapCount = 0;

namespace {

const QString PageOne = QStringLiteral("Druh 5 - 8");
const QString PageTwo = QStringLiteral("Druh 1 - 4");
const QString Tomorrow = QStringLiteral("Zítra");
const QString Today = QStringLiteral("Dnes");

} // namespace

qint64 countOf(const std::string &text)
{
    bool ok = false;
    const qint64 value = fromStd(text).trimmed().toLongLong(&ok);
    return ok && value >= 0 && value <= MaxCount ? value : 0;
}

qint64 gridSum(int row, int first, int last)
{
    soap_unit::ClientLockGuard lock;
    qint64 sum = 0;
    for (int c = first; c <= last; ++c)
        sum += countOf(soap_unit::PorceGrid[row][c]);
    return sum;
}

int mixerPercent(int position)
{
    static constexpr std::array<int, 11> percent{55, 65, 70, 75, 80, 85, 88, 91, 94, 97, 100};
    return percent[qBound(0, (qMax(position, 0) + 5) / 10, 10)];
}

void applyVolume(int position, bool store, bool test)
{
    using namespace imealtor_unit;
    if (AmplifierPin)
        AmplifierPin->setValue(1);
    AmplifierCountdown = 3;
    if (store && IniFile)
        IniFile->writeInteger(QStringLiteral("Terminal"), QStringLiteral("Volume"), position);

    const platform::CommandResult mixer = platform::CommandRunner::instance().run(
        QStringLiteral("amixer"),
        {QStringLiteral("sset"), QStringLiteral("PCM,0"), QString::number(mixerPercent(position)) + QLatin1Char('%')});
    if (!mixer.started || mixer.exitCode < 0)
        TFormiMealtor::WriteToLog(QStringLiteral(" - Nepodařilo se provést změnu hlasitosti (vyjímka)"));

    if (test)
        platform::CommandRunner::instance().play(QStringLiteral("aplay"),
                                                 {AppDir + QStringLiteral("Sound/1mala.wav")});
}

void stepVolumeBar(QProgressBar *bar, int delta)
{
    bar->setValue(qBound(0, bar->value() + delta, 100));
    if (radio_unit::FormRadio)
        radio_unit::FormRadio->VolumeBar->setValue(bar->value());
}

void refreshIssuingCounters()
{
    TFormiMealtor *f = imealtor_unit::FormiMealtor;
    if (!f)
        return;
    bool ok = false;
    const int k = f->MealLabel->text().toInt(&ok);
    if (!ok || k < 1 || k > soap_unit::PorceRows)
        return;
    soap_unit::ClientLockGuard lock;
    const auto &row = soap_unit::PorceGrid[k];
    f->MalaLabel1->setText(fromStd(row[2]));
    f->StredniLabel1->setText(fromStd(row[3]));
    f->VelkaLabel1->setText(fromStd(row[4]));
    f->DospelaLabel1->setText(QString::number(gridSum(k, 1, 1) + gridSum(k, 5, 6)));
}

void showDay(QLabel *label, bool tomorrow)
{
    label->setText(Tporce::GetDateStr());
    TFormiMealtor::setFontColor(label, tomorrow ? Qt::red : Qt::black);
}

bool countTap(quint8 &count, platform::Timer &timer, QLabel *counter)
{
    if (count == 0) {
        timer.setEnabled(true);
        counter->show();
    }
    ++count;
    counter->setText(QString::number(count));
    return count >= 5 && timer.enabled();
}

void resetTaps(quint8 &count, platform::Timer &timer, QLabel *counter)
{
    timer.setEnabled(false);
    counter->setText(QStringLiteral("0"));
    counter->hide();
    count = 0;
}

bool tapCodeDigit(int position)
{
    const secrets::TerminalSecrets &s = secrets::terminalSecrets();
    const QString digit = s.TapDigits.mid(position - 1, 1);
    QString &buffer = service_unit::TapCodeBuffer;
    if (position == 3)
        buffer = digit;
    else
        buffer += digit;
    // Without a configured code nothing matches, not even an empty buffer.
    if (position != 4 || s.TapCode.isEmpty() || buffer != s.TapCode)
        return false;
    buffer.clear();
    return true;
}

void enterServiceMenu(service_unit::ServiceEntry entry, QWidget *from, bool alsoPorce2)
{
    // The menu logs the entry itself.
    if (porce)
        porce->hide();
    if (alsoPorce2 && porce_unit_2::porce2)
        porce_unit_2::porce2->hide();
    service_unit::openServiceMenu(entry, from);
}

std::string queryPortions(bool tomorrow)
{
    soap_unit::ClientLockGuard lock;
    try {
        if (tomorrow)
            soap_unit::GetMealsDate();
        else
            soap_unit::GetMeals();
    } catch (...) {
        TFormiMealtor::WriteToLog(QStringLiteral(" - Nepodařilo se ze serveru získat porce (vyjímka)"));
    }
    return soap_unit::getMealsState;
}

void backToIssuingScreen(QWidget *from)
{
    if (TFormiMealtor *f = imealtor_unit::FormiMealtor) {
        f->show();
        // The scanner types into the active window: it must be this one again.
        f->activateWindow();
    }
    from->hide();
}

void resetForTest()
{
    PorceTomorrow = false;
    PorceTapCount = 0;
}

} // namespace porce_unit

using namespace porce_unit;

Tporce::Tporce(QWidget *parent)
    : QWidget(parent)
{
    porce = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(480, 800);

    Timer5Click = new platform::Timer(this, 5000, false);
    connect(Timer5Click, &platform::Timer::timeout, this, &Tporce::Timer5ClickTimer);
    connectSharedControls(this, Counter1);
    connect(Celkem1Num, &ClickableLabel::clicked, this, &Tporce::Celkem1NumClick);
    connect(Celkem2Num, &ClickableLabel::clicked, this, &Tporce::Celkem2NumClick);
    connect(Celkem3Num, &ClickableLabel::clicked, this, &Tporce::Celkem3NumClick);
    connect(Celkem4Num, &ClickableLabel::clicked, this, &Tporce::Celkem4NumClick);
    connect(ButtonPorce2, &QPushButton::clicked, this, &Tporce::ButtonPorce2Click);

    FormCreate();
}

Tporce::~Tporce()
{
    if (porce == this)
        porce = nullptr;
}

void Tporce::FormCreate()
{
    VolumeBar->setValue(qBound(0, int(imealtor_unit::Volume), 100));
    SetVolume(false);
    if (imealtor_unit::FullScreen)
        setWindowState(windowState() | Qt::WindowFullScreen);
}

void Tporce::FormShow()
{
    ButtonPorce2->setText(PageOne);
    PorceTomorrow = false;
    ButtonPorceNext->setText(Tomorrow);
    GetPorce();
    PorceTapCount = 0;
}

void Tporce::GetPorce()
{
    ButtonPorce2->setText(PageOne);
    const std::string state = queryPortions(PorceTomorrow);
    if (state == "OK") {
        ShowPorce(1);
        return;
    }
    TFormiMealtor::setFontColor(Dospela4, Qt::red);
    Dospela4->setText(fromStd(state));
    Dospela4Num->clear();
}

void Tporce::ShowPorce(int page)
{
    refreshIssuingCounters();
    showDay(PorceDenLabel, PorceTomorrow);
    TFormiMealtor::setFontColor(Dospela4, Qt::black);

    struct Block {
        QLabel *mala, *stredni, *velka, *dospela;
        QLabel *malaNum, *stredniNum, *velkaNum, *dospelaNum, *celkemNum;
    };
    const std::array<Block, 4> blocks{{
        {Mala1, Stredni1, Velka1, Dospela1, Mala1Num, Stredni1Num, Velka1Num, Dospela1Num, Celkem1Num},
        {Mala2, Stredni2, Velka2, Dospela2, Mala2Num, Stredni2Num, Velka2Num, Dospela2Num, Celkem2Num},
        {Mala3, Stredni3, Velka3, Dospela3, Mala3Num, Stredni3Num, Velka3Num, Dospela3Num, Celkem3Num},
        {Mala4, Stredni4, Velka4, Dospela4, Mala4Num, Stredni4Num, Velka4Num, Dospela4Num, Celkem4Num},
    }};
    soap_unit::ClientLockGuard lock;
    for (int k = 1; k <= 4; ++k) {
        const Block &b = blocks[k - 1];
        const int n = page == 2 ? k + 4 : k;
        const QString kind = QString::number(n) + QStringLiteral(" - ");
        b.mala->setText(kind + QStringLiteral("Malá:"));
        b.stredni->setText(kind + QStringLiteral("Střední:"));
        b.velka->setText(kind + QStringLiteral("Velká:"));
        b.dospela->setText(kind + QStringLiteral("Dospělá:"));

        const auto &row = soap_unit::PorceGrid[n];
        b.malaNum->setText(fromStd(row[2]));
        b.stredniNum->setText(fromStd(row[3]));
        b.velkaNum->setText(fromStd(row[4]));
        b.dospelaNum->setText(QString::number(gridSum(n, 1, 1) + gridSum(n, 5, 6)));
        b.celkemNum->setText(QString::number(gridSum(n, 1, 6)));
    }
}

QString Tporce::GetDateStr()
{
    static const std::array<QString, 7> days{
        QStringLiteral("Pondělí"), QStringLiteral("Úterý"), QStringLiteral("Středa"),
        QStringLiteral("Čtvrtek"), QStringLiteral("Pátek"), QStringLiteral("Sobota"),
        QStringLiteral("Neděle")};
    static const std::array<QString, 12> months{
        QStringLiteral("Ledna"), QStringLiteral("Února"), QStringLiteral("Března"),
        QStringLiteral("Dubna"), QStringLiteral("Května"), QStringLiteral("Června"),
        QStringLiteral("Července"), QStringLiteral("Srpna"), QStringLiteral("Září"),
        QStringLiteral("Října"), QStringLiteral("Listopadu"), QStringLiteral("Prosince")};
    soap_unit::LocalDateTime when;
    {
        soap_unit::ClientLockGuard lock;
        when = soap_unit::MealsDate;
    }
    const QDate date(when.year, when.month, when.day);
    // No reply has told the day yet: the design's placeholder stays.
    if (!date.isValid())
        return QStringLiteral("----");
    return days[date.dayOfWeek() - 1] + QLatin1Char(' ') + QString::number(date.day())
           + QStringLiteral(". ") + months[date.month() - 1] + QLatin1Char(' ');
}

void Tporce::SetVolume(bool test)
{
    applyVolume(VolumeBar->value(), true, test);
}

void Tporce::ButtonPorce2Click()
{
    const bool toPageTwo = ButtonPorce2->text() == PageOne;
    ButtonPorce2->setText(toPageTwo ? PageTwo : PageOne);
    ShowPorce(toPageTwo ? 2 : 1);
}

void Tporce::ButtonPorceNextClick()
{
    PorceTomorrow = !PorceTomorrow;
    ButtonPorceNext->setText(PorceTomorrow ? Today : Tomorrow);
    GetPorce();
}

void Tporce::RadioClick()
{
    TFormRadio *radio = radio_unit::FormRadio;
    if (!radio)
        return;
    // The radio comes first, so the issuing screen never flashes between.
    radio->show();
    hide();
    if (porce_unit_2::porce2)
        porce_unit_2::porce2->hide();
}

void Tporce::VolDownClick()
{
    stepVolumeBar(VolumeBar, -10);
    SetVolume(true);
}

void Tporce::VolUpClick()
{
    stepVolumeBar(VolumeBar, 10);
    SetVolume(true);
}

void Tporce::BackClick()
{
    backToIssuingScreen(this);
}

void Tporce::PorceLabelClick()
{
    if (countTap(PorceTapCount, *Timer5Click, Counter1))
        enterServiceMenu(service_unit::ServiceEntry::FiveTaps, this, true);
}

void Tporce::Timer5ClickTimer()
{
    resetTaps(PorceTapCount, *Timer5Click, Counter1);
}

void Tporce::Celkem1NumClick()
{
    tapCodeDigit(1);
}

void Tporce::Celkem2NumClick()
{
    tapCodeDigit(2);
}

void Tporce::Celkem3NumClick()
{
    tapCodeDigit(3);
}

void Tporce::Celkem4NumClick()
{
    if (tapCodeDigit(4))
        enterServiceMenu(service_unit::ServiceEntry::TapCodePorce, this, false);
}

void Tporce::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
