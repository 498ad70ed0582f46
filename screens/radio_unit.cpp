#include "radio_unit.h"

#include "imealtor_unit.h"
#include "navigation.h"
#include "outside_text.h"
#include "porce_unit.h"
#include "platform/gpiopin.h"
#include "platform/settingsfile.h"

#include <QCoreApplication>
#include <QShowEvent>

namespace radio_unit {

TFormRadio *FormRadio = nullptr;
quint8 RadioStation = 1;
const QString DefaultRadioPlayer = QStringLiteral("sudo -u pi cvlc -A alsa,none --alsa-audio-device default");
QString RadioPlayer = DefaultRadioPlayer;

void resetForTest()
{
    RadioStation = 1;
    RadioPlayer = DefaultRadioPlayer;
}

} // namespace radio_unit

using namespace radio_unit;

TFormRadio::TFormRadio(QWidget *parent)
    : QWidget(parent)
{
    FormRadio = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(480, 800);

    const auto labels = labelRadio();
    for (int n = 1; n <= 15; ++n)
        connect(static_cast<ClickableLabel *>(labels[n]), &ClickableLabel::clicked, this,
                [this, n] { LabelRadioClick(n); });
    connect(VolDown, &QPushButton::clicked, this, &TFormRadio::VolDownClick);
    connect(VolUp, &QPushButton::clicked, this, &TFormRadio::VolUpClick);
    connect(Back, &QPushButton::clicked, this, &TFormRadio::BackClick);

    FormCreate();
}

TFormRadio::~TFormRadio()
{
    // m_player ends the radio with the screen: no player outlives the program.
    if (FormRadio == this)
        FormRadio = nullptr;
}

std::array<QLabel *, 16> TFormRadio::labelRadio() const
{
    return {nullptr,     LabelRadio1,  LabelRadio2,  LabelRadio3,  LabelRadio4,  LabelRadio5,
            LabelRadio6, LabelRadio7,  LabelRadio8,  LabelRadio9,  LabelRadio10, LabelRadio11,
            LabelRadio12, LabelRadio13, LabelRadio14, LabelRadio15};
}

void TFormRadio::FormCreate()
{
    using imealtor_unit::IniFile;
    RadioPlayer = DefaultRadioPlayer;
    try {
        if (IniFile)
            RadioPlayer = IniFile->readString(QStringLiteral("Radio"), QStringLiteral("RadioPlayer"),
                                              DefaultRadioPlayer);
    } catch (const platform::SettingsError &) {
        // An unreadable iMealtor.ini is reported by the issuing screen's loader.
    }
    RadioStation = 1;
    TFormiMealtor::setFontColor(LabelRadio1, Qt::white);
    const auto labels = labelRadio();
    for (int n = 1; n <= 15; ++n)
        labels[n]->setText(outside_text::capped(imealtor_unit::RadioStations[1][n]));
    if (imealtor_unit::FullScreen)
        setWindowState(windowState() | Qt::WindowFullScreen);
}

void TFormRadio::FormShow()
{
    using namespace imealtor_unit;
    if (AmplifierPin)
        AmplifierPin->setValue(1);
    AmplifierCountdown = 3;
    RadioPlaying = true;
    if (porce_unit::porce)
        VolumeBar->setValue(porce_unit::porce->VolumeBar->value());
    SetStation(RadioStation);
}

void TFormRadio::AllRadioLabelToBlack()
{
    const auto labels = labelRadio();
    for (int n = 1; n <= 15; ++n)
        TFormiMealtor::setFontColor(labels[n], Qt::black);
}

void TFormRadio::SetStation(int n)
{
    const QString address = n >= 1 && n <= 15 ? imealtor_unit::RadioStations[2][n].trimmed() : QString();
    const quint64 thisSwitch = ++m_switches;
    // The highlight shows while the previous player is being ended.
    QCoreApplication::processEvents();
    // An issue that started meanwhile has closed this screen, or a later
    // switch has taken over: this one starts no player.
    if (thisSwitch != m_switches)
        return;
    m_player.stop();

    QStringList args = RadioPlayer.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString program = args.isEmpty() ? QString() : args.takeFirst();
    // An empty address starts the player with nothing to play, as configured.
    if (!address.isEmpty())
        args << address;
    if (!m_player.start(program, args))
        TFormiMealtor::WriteToLog(QStringLiteral(" - Nepodařilo se spustit rádio stream (vyjímka)"));
}

void TFormRadio::LabelRadioClick(int n)
{
    AllRadioLabelToBlack();
    TFormiMealtor::setFontColor(labelRadio()[n], Qt::white);
    // The next showing plays the station the white label names.
    RadioStation = quint8(n);
    SetStation(n);
}

void TFormRadio::VolDownClick()
{
    if (Tporce *p = porce_unit::porce) {
        porce_unit::stepVolumeBar(p->VolumeBar, -10);
        p->SetVolume(false);
    }
}

void TFormRadio::VolUpClick()
{
    if (Tporce *p = porce_unit::porce) {
        porce_unit::stepVolumeBar(p->VolumeBar, 10);
        p->SetVolume(false);
    }
}

void TFormRadio::BackClick()
{
    imealtor_unit::RadioPlaying = false;
    // A station switch under way must not start its player after this.
    ++m_switches;
    m_player.stop();
    navigation::showPortionsScreen(this);
}

void TFormRadio::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
