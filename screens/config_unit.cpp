#include "config_unit.h"

#include "imealtor_unit.h"
#include "service_unit.h"
#include "client/soap_unit.h"
#include "platform/paths.h"
#include "platform/regularfile.h"
#include "platform/serialline.h"
#include "platform/settingsfile.h"
#include "platform/timer.h"

#include <QEvent>
#include <QFile>
#include <QSignalBlocker>

#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace config_unit {

TFormConfig *FormConfig = nullptr;

void SetBackLight(quint8 level)
{
    // Called at every issue: the level is written over the old one and the
    // file cut only where the old text was longer. A stand-in file on a disk
    // then keeps its blocks (truncating one to nothing waits for the file
    // system's journal, at times for milliseconds); the kernel's file reads
    // the same bytes either way. The kernel's file is a regular one (the
    // board's links to it are followed); a FIFO, tty or device put where it
    // belongs is never opened: it neither holds the screen nor gets the
    // levels.
    const QByteArray text = QByteArray::number(level) + '\n';
    const int fd = platform::openRegularFileDescriptor(QFile::encodeName(platform::paths::backlightFile()),
                                                       O_WRONLY | O_CREAT, platform::Links::Follow, 0666);
    if (fd < 0)
        return;
    struct stat st {};
    if (::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fstat(fd, &st) == 0
        && st.st_size > text.size())
        (void)!::ftruncate(fd, text.size());
    ::close(fd);
}

} // namespace config_unit

using namespace imealtor_unit;

namespace {

const QString ScreenSaver = QStringLiteral("ScreenSaver");
const QString Terminal = QStringLiteral("Terminal");

// The terminal numbers the list offers: entry i is terminal i + 1.
constexpr int TerminalIDs = 15;

} // namespace

TFormConfig::TFormConfig(QWidget *parent)
    : QWidget(parent)
{
    config_unit::FormConfig = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(480, 800);

    TimerSendVersion = new platform::Timer(this, 1000, false);
    connect(TimerSendVersion, &platform::Timer::timeout, this, &TFormConfig::TimerSendVersionTimer);

    // FormActivate sets the controls with their signals blocked, so these
    // follow the technician's edits only.
    connect(TrackBarMin, &QSlider::valueChanged, this, &TFormConfig::TrackBarMinClick);
    connect(TrackBarMax, &QSlider::valueChanged, this, &TFormConfig::TrackBarMaxClick);
    connect(TrackBarSave, &QSlider::valueChanged, this, &TFormConfig::TrackBarSaveClick);
    connect(ComboBoxTerminalID, &QComboBox::currentIndexChanged, this, &TFormConfig::ComboBoxTerminalIDChange);
    connect(CheckBoxButton, &QCheckBox::toggled, this, &TFormConfig::CheckBoxButtonClick);
    connect(CheckBoxDisplay, &QCheckBox::toggled, this, &TFormConfig::CheckBoxDisplayClick);
    connect(CheckBoxiMealtorReader, &QCheckBox::toggled, this, &TFormConfig::CheckBoxiMealtorReaderClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TFormConfig::ButtonSaveClick);
    connect(ButtonExit, &QPushButton::clicked, this, &TFormConfig::ButtonExitClick);
}

TFormConfig::~TFormConfig()
{
    if (config_unit::FormConfig == this)
        config_unit::FormConfig = nullptr;
}

bool TFormConfig::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(event);
}

void TFormConfig::FormActivate()
{
    TimerSendVersion->setEnabled(true);

    // The stored levels win over unsaved edits; a file that cannot be read
    // leaves the values in memory.
    if (IniFile) {
        try {
            // A new load: the file may have changed since the start.
            IniFile->reload();
            MinBright = quint16(IniFile->readInteger(ScreenSaver, QStringLiteral("MinBright"), MinBright));
            MaxBright = quint16(IniFile->readInteger(ScreenSaver, QStringLiteral("MaxBright"), MaxBright));
            SaverTime = quint16(IniFile->readInteger(ScreenSaver, QStringLiteral("SaverTime"), SaverTime));
        } catch (const platform::SettingsError &) {
        }
    }

    const std::array<QSignalBlocker, 7> quiet{
        QSignalBlocker(TrackBarMin),    QSignalBlocker(TrackBarMax),     QSignalBlocker(TrackBarSave),
        QSignalBlocker(ComboBoxTerminalID), QSignalBlocker(CheckBoxButton), QSignalBlocker(CheckBoxDisplay),
        QSignalBlocker(CheckBoxiMealtorReader)};
    // The bars keep their ranges: a level outside shows at the nearest end
    // while the value in memory stays as stored.
    TrackBarMin->setValue(MinBright);
    TrackBarMax->setValue(MaxBright);
    TrackBarSave->setValue(SaverTime);
    // A number the list does not offer selects nothing and stays as it is.
    ComboBoxTerminalID->setCurrentIndex(TerminalID >= 1 && TerminalID <= TerminalIDs ? TerminalID - 1 : -1);
    CheckBoxButton->setChecked(Tlacitko);
    CheckBoxDisplay->setChecked(imealtor_unit::Display);
    CheckBoxiMealtorReader->setChecked(iMealtorReader);
}

void TFormConfig::TrackBarMinClick()
{
    MinBright = quint16(TrackBarMin->value());
    // The display shows the saver level while it is being chosen.
    config_unit::SetBackLight(quint8(MinBright));
}

void TFormConfig::TrackBarMaxClick()
{
    MaxBright = quint16(TrackBarMax->value());
    config_unit::SetBackLight(quint8(MaxBright));
}

void TFormConfig::TrackBarSaveClick()
{
    SaverTime = quint16(TrackBarSave->value());
}

void TFormConfig::ComboBoxTerminalIDChange()
{
    const int index = ComboBoxTerminalID->currentIndex();
    if (index < 0)
        return;
    TerminalID = index + 1;
    // The next request carries the new number, saved or not.
    soap_unit::ClientLockGuard lock;
    soap_unit::TerminalID = quint32(TerminalID);
}

void TFormConfig::CheckBoxButtonClick()
{
    Tlacitko = CheckBoxButton->isChecked();
}

void TFormConfig::CheckBoxDisplayClick()
{
    imealtor_unit::Display = CheckBoxDisplay->isChecked();
}

void TFormConfig::CheckBoxiMealtorReaderClick()
{
    iMealtorReader = CheckBoxiMealtorReader->isChecked();
}

void TFormConfig::ButtonSaveClick()
{
    const int index = ComboBoxTerminalID->currentIndex();
    const qint64 terminal = index >= 0 ? index + 1 : TerminalID;
    platform::SettingsFile *ini = IniFile.get();
    // In this order; the first failure ends the save, and what was written stays.
    const bool saved = ini && ini->writeInteger(ScreenSaver, QStringLiteral("MinBright"), MinBright)
        && ini->writeInteger(ScreenSaver, QStringLiteral("MaxBright"), MaxBright)
        && ini->writeInteger(ScreenSaver, QStringLiteral("SaverTime"), SaverTime)
        && ini->writeInteger(Terminal, QStringLiteral("TerminalID"), terminal)
        && ini->writeBool(Terminal, QStringLiteral("Tlacitko"), CheckBoxButton->isChecked())
        && ini->writeBool(Terminal, QStringLiteral("Display"), CheckBoxDisplay->isChecked())
        && ini->writeBool(Terminal, QStringLiteral("iMealtorReader"), CheckBoxiMealtorReader->isChecked());
    if (!saved && service_unit::FormService)
        service_unit::FormService->appendLine(
            QStringLiteral("Nepodařilo se zapsat konfigurační soubor iMealtor.ini"));
}

void TFormConfig::ButtonExitClick()
{
    TimerSendVersion->setEnabled(false);
    if (TFormService *menu = service_unit::FormService) {
        menu->show();
        menu->raise();
    }
    hide();
}

void TFormConfig::TimerSendVersionTimer()
{
    if (FormiMealtor && FormiMealtor->SdpoSerial)
        FormiMealtor->SdpoSerial->write(reader_protocol::VersionQueryFrame());
}
