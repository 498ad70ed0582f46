// The issuing screen's creation, showing and closing, and the module state.
#include "imealtor_unit.h"

#include "config_unit.h"
#include "secrets.h"
#include "service_unit.h"
#include "thread_unit.h"
#include "udp_unit.h"
#include "platform/clock.h"
#include "platform/gpiopin.h"
#include "platform/paths.h"
#include "platform/serialline.h"
#include "platform/settingsfile.h"
#include "platform/timer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QShowEvent>

#include <exception>

namespace imealtor_unit {

// Set by the constructor and cleared by the destructor only while it still points at that screen,
// so a newer screen's pointer is never wiped by an older one going away.
TFormiMealtor *FormiMealtor = nullptr;

const QString ProgramVersion = QStringLiteral("1.05");
const QString BuildDate = QStringLiteral("05.09.2025");

// Settings of the terminal; resetForTest returns each of them to empty, false or zero before a
// test builds a screen.
QString ServerADR;
qint32 TerminalID = 0;
bool Tlacitko = false;
bool iMealtorReader = false;
bool Display = false;
QString UDPDisplay;
QString UDPSlaveIPAdr;
QString UDPMasterIPAdr;
QString UDPSlavePort;
QString UDPMasterPort;
bool DisplayNameKredit = false;
bool HideKredit = false;
quint16 StopNextRead = 0;
quint8 USBPrinter = 0;
qint32 HromadnyTisk = 0;
QString PrintQueue;
bool PorceScreen = false;
bool HistoryEnable = false;
bool HistoryScreen = false;
bool PorceScreenSize = false;
bool NahrVydej = false;
bool HromadnyVydej = false;
bool NemaJidloVzdy = false;
QString NahrVydejCip;
bool VydejLOG = false;
bool FullScreen = false;
QString PlayerName;
quint16 Volume = 0;
QString ServiceRestart;
bool BarScanner = false;
quint16 BarNumber = 0;
bool PinMode = false;
QString PinKeyboard;
bool MifareNotDrevan = false;
quint8 SpecialConvert = 0;
bool PorceBeep = false;
quint16 Porce0 = 0;
bool ReaderBeep = false;
bool InfoTerm = false;
QString PorceScreenCip;
bool CipWriteToLog = false;
quint16 CipLength = 0;
QString Cip1;
QString Cip2;
QString Cip3;
QString ServiceChips;
std::array<QString, 6> ServiceChip;
quint8 HexToDec = 0;
quint16 MinBright = 0;
quint16 MaxBright = 0;
quint16 SaverTime = 0;
std::array<std::array<QString, 16>, 3> RadioStations;

// FormCreate ends the executable's folder with "/" so that names can be appended directly, as in
// AppDir + "iMealtor.ini"; a folder forced by a test is used exactly as given and so needs its own
// trailing separator.
QString AppDir;
std::unique_ptr<platform::SettingsFile> IniFile;
bool BannerPending = false;
bool RadioPlaying = false;
// FormCreate starts it at SaverTime * 60; a SaverTime of 5 gives 300.
quint16 SaverCountdown = 0;
quint8 PauseBlinkCountdown = 0;
// PlaySound sets it to 3 each time it switches the amplifier on.
quint16 AmplifierCountdown = 0;
QString ClockStamp;
QString LongDateText;
bool PortionsChipRead = false;
bool ReplacementChipRead = false;
bool ManualCip = false;
std::string ArmedCip;
// Both are emptied at creation, so a new screen starts with no queued or running issue.
std::deque<IssueRequest> WaitingIssues;
std::optional<IssueSource> CurrentIssue;
bool TransactionRunning = false;
bool StopTaken = false;
// Index 0 is never written by HistorieRefresh: it shifts entries 20..1 up into 21..2 and puts the
// newest at 1, which leaves 21 stored lines.
std::array<HistoriePair, 22> Historie;

std::unique_ptr<platform::GpioPin> BuzzerPin;
std::unique_ptr<platform::GpioPin> StopSwitchPin;
std::unique_ptr<platform::GpioPin> ReaderEnablePin;
std::unique_ptr<platform::GpioPin> AmplifierPin;
std::unique_ptr<platform::GpioPin> TogglePin;

reader_protocol::ReaderLineAssembler ReaderBuffer;
quint8 ReaderSignal = 0;
// Indexed from 1 to BulkCountSlots; HistorieRefresh reads a slot only when BulkRow lies in that
// range, and slot 0 stays unused.
std::array<quint16, BulkCountSlots + 1> HromadnyPocet{};
quint16 BulkRow = 0;
QString LastMealText;
QString PausedNameColor;

namespace {
// Folder chosen by a test in place of the executable's own.
QString forcedAppDir;
} // namespace

// Puts every module value back to its starting state, clears the terminal secrets and makes the
// next FormCreate use appDir in place of the executable's folder; an empty appDir restores the
// executable's folder.
void resetForTest(const QString &appDir)
{
    ServerADR.clear();
    TerminalID = 0;
    Tlacitko = iMealtorReader = Display = false;
    UDPDisplay.clear();
    UDPSlaveIPAdr.clear();
    UDPMasterIPAdr.clear();
    UDPSlavePort.clear();
    UDPMasterPort.clear();
    DisplayNameKredit = HideKredit = false;
    StopNextRead = 0;
    USBPrinter = 0;
    HromadnyTisk = 0;
    PrintQueue.clear();
    PorceScreen = HistoryEnable = HistoryScreen = PorceScreenSize = false;
    NahrVydej = HromadnyVydej = NemaJidloVzdy = false;
    NahrVydejCip.clear();
    VydejLOG = FullScreen = false;
    PlayerName.clear();
    Volume = 0;
    ServiceRestart.clear();
    BarScanner = false;
    BarNumber = 0;
    PinMode = false;
    PinKeyboard.clear();
    MifareNotDrevan = false;
    SpecialConvert = 0;
    PorceBeep = false;
    Porce0 = 0;
    ReaderBeep = InfoTerm = false;
    PorceScreenCip.clear();
    CipWriteToLog = false;
    CipLength = 0;
    Cip1.clear();
    Cip2.clear();
    Cip3.clear();
    ServiceChips.clear();
    ServiceChip.fill(QString());
    HexToDec = 0;
    MinBright = MaxBright = SaverTime = 0;
    for (auto &row : RadioStations)
        row.fill(QString());

    // Secrets from an earlier screen must not carry into the next test.
    secrets::setTerminalSecrets({});

    forcedAppDir = appDir;
    AppDir = appDir;
    IniFile.reset();
    BannerPending = RadioPlaying = false;
    SaverCountdown = 0;
    PauseBlinkCountdown = 0;
    AmplifierCountdown = 0;
    ClockStamp.clear();
    LongDateText.clear();
    PortionsChipRead = ReplacementChipRead = ManualCip = false;
    ArmedCip.clear();
    WaitingIssues.clear();
    CurrentIssue.reset();
    TransactionRunning = false;
    StopTaken = false;
    Historie.fill(HistoriePair());
    ReaderBuffer.clear();
    ReaderSignal = 0;
    HromadnyPocet.fill(0);
    BulkRow = 0;
    LastMealText.clear();
    PausedNameColor.clear();

    // Releases the lines; setUpGpio in a later FormCreate makes new pins for all five.
    BuzzerPin.reset();
    StopSwitchPin.reset();
    ReaderEnablePin.reset();
    AmplifierPin.reset();
    TogglePin.reset();
}

} // namespace imealtor_unit

using namespace imealtor_unit;

// The timers and the serial line exist before FormCreate, which enables TimerButton and opens the
// port, and setUpBuzzer runs after it because the buzzer needs the BuzzerPin that setUpGpio
// creates there.
TFormiMealtor::TFormiMealtor(QWidget *parent)
    : QWidget(parent)
{
    FormiMealtor = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(480, 800);

    TimeTimer = new platform::Timer(this, 1000, true);
    OnChipTimer = new platform::Timer(this, 10, false);
    ReaderStopTimer = new platform::Timer(this, 100, true);
    TimerButton = new platform::Timer(this, 100, true);
    // Neither beep timer is connected here: setUpBuzzer hands both to the buzzer, which takes over
    // their ticks.
    BeepTimer = new platform::Timer(this, 1000, true);
    BeepTimerRepeat = new platform::Timer(this, 1000, true);
    TimerUDP = new platform::Timer(this, 100, false);
    connect(TimeTimer, &platform::Timer::timeout, this, &TFormiMealtor::TimeTimerTimer);
    connect(OnChipTimer, &platform::Timer::timeout, this, &TFormiMealtor::OnChipTimerTimer);
    connect(ReaderStopTimer, &platform::Timer::timeout, this, &TFormiMealtor::ReaderStopTimerTimer);
    connect(TimerButton, &platform::Timer::timeout, this, &TFormiMealtor::TimerButtonTimer);
    connect(TimerUDP, &platform::Timer::timeout, this, &TFormiMealtor::TimerUDPTimer);

    SdpoSerial = new platform::SerialLine(this);
    connect(SdpoSerial, &platform::SerialLine::rxData, this, &TFormiMealtor::SdpoSerialRxData);
    // Stays off until readerLost enables it; reopenReader disables it once the port opens again.
    m_readerReopenTimer = new platform::Timer(this, ReaderReopenMs, false);
    connect(SdpoSerial, &platform::SerialLine::lost, this, &TFormiMealtor::readerLost);
    connect(m_readerReopenTimer, &platform::Timer::timeout, this, &TFormiMealtor::reopenReader);

    // Removed again first thing in the destructor, so the application never filters events for a
    // screen that is gone.
    qApp->installEventFilter(this);

    FormCreate();
    setUpBuzzer();
}

TFormiMealtor::~TFormiMealtor()
{
    qApp->removeEventFilter(this);
    // No worker may outlive the program's screens: the receiver and the
    // sender stop, and order checks still under way end first.
    udp_unit::stopLink();
    // After stopLink, so no new order check can begin while the destructor waits for the running
    // ones.
    thread_unit::waitForQueries();
    if (FormiMealtor == this)
        FormiMealtor = nullptr;
}

void TFormiMealtor::FormCreate()
{
    AppDir = forcedAppDir.isEmpty() ? QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                    : forcedAppDir;
    IniFile = std::make_unique<platform::SettingsFile>(AppDir + QStringLiteral("iMealtor.ini"));
    // LoadIni runs before everything below it that reads settings (FullScreen, SaverTime,
    // MaxBright, Tlacitko, the test chips, the UDP role), and loadSecrets after it, once AppDir is
    // known.
    LoadIni();
    loadSecrets();
    BannerPending = true;
    RadioPlaying = false;
    if (FullScreen)
        setWindowState(windowState() | Qt::WindowFullScreen);
    SaverCountdown = quint16(SaverTime * 60);
    config_unit::SetBackLight(quint8(MaxBright));

    // Runs before setUpBuzzer in the constructor; a failing line is reported there and leaves
    // creation going.
    setUpGpio();

    if (Tlacitko) {
        TimerButton->setEnabled(true);
    } else {
        // Without the stop button neither its polling timer nor its image is of any use.
        TimerButton->setEnabled(false);
        ImageStop->hide();
    }
    PortionsChipRead = false;
    OnChipTimer->setEnabled(false);
    WaitingIssues.clear();
    CurrentIssue.reset();

    openSerialPort();

    // The same twelve labels are hidden further down when the history is switched off.
    const std::array<QLabel *, 12> historyLabels{
        HistorieLabel1, HistorieLabel2, HistorieLabel3, HistorieLabel4, HistorieLabel5, HistorieLabel6,
        HistorieMealLabel1, HistorieMealLabel2, HistorieMealLabel3, HistorieMealLabel4,
        HistorieMealLabel5, HistorieMealLabel6};
    for (QLabel *label : historyLabels)
        label->clear();
    Historie.fill(HistoriePair());

    const std::array<QLabel *, 4> counters{MalaLabel1, StredniLabel1, VelkaLabel1, DospelaLabel1};
    for (QLabel *label : counters)
        label->setText(QStringLiteral("---"));

    const std::array<std::pair<QPushButton *, const QString *>, 3> testButtons{
        {{ButtonCip1, &Cip1}, {ButtonCip2, &Cip2}, {ButtonCip3, &Cip3}}};
    // A test button appears only for a configured chip, labelled with its number; Cip2 set to
    // "1234" shows "2: 1234".
    for (int i = 0; i < 3; ++i) {
        const auto &[button, chip] = testButtons[i];
        if (!chip->isEmpty()) {
            button->setText(QStringLiteral("%1: ").arg(i + 1) + *chip);
            button->show();
        }
    }

    GetCzechDayDate();
    service_unit::StartTime = platform::Clock::now().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ")
        + LongDateText;

    if (!PorceScreen)
        ImagePause->hide();
    ReplacementChipRead = false;
    const std::array<QLabel *, 8> portionLabels{MalaLabel, StredniLabel, VelkaLabel, DospelaLabel,
                                                MalaLabel1, StredniLabel1, VelkaLabel1, DospelaLabel1};
    // The eight portion labels are hidden when either PorceScreen or PorceScreenSize is false;
    // both tests hide the same list.
    if (!PorceScreen) {
        for (QLabel *label : portionLabels)
            label->hide();
    }
    if (!HistoryEnable) {
        for (QLabel *label : historyLabels)
            label->hide();
    }
    ManualCip = false;
    // Only the master and slave roles receive; any other value, an empty one included, leaves the
    // terminal unlinked.
    if (startsUdpReceiver(UDPDisplay))
        startUdpReceiver();
    if (!PorceScreenSize) {
        for (QLabel *label : portionLabels)
            label->hide();
    }
}

// An exact, case-sensitive match: "Master" starts no receiver.
bool TFormiMealtor::startsUdpReceiver(const QString &role)
{
    return role == QLatin1String("master") || role == QLatin1String("slave");
}

// Any exception from starting the receiver is swallowed, and TimerUDP then simply never gets
// enabled.
void TFormiMealtor::startUdpReceiver()
{
    try {
        // The receiver's thread only asks; this thread enables the timer. A
        // request still queued when the screen goes is dropped with it.
        udp_unit::startReceiver(udp_unit::linkSettings(), [this] {
            // The screen is the context of the queued call, so a request that arrives after the
            // screen has been destroyed is never run.
            QMetaObject::invokeMethod(this, [this] { TimerUDP->setEnabled(true); }, Qt::QueuedConnection);
        });
    } catch (...) {
        // Without a receiver the terminal works on, unlinked.
    }
}

// m_startWarnings is rebuilt on every call. A missing file gives one warning and nothing is read;
// a file others can read warns but is still loaded; each empty required value adds a warning
// naming only its key.
void TFormiMealtor::loadSecrets()
{
    // What is wrong with the file is told after the start banner, by name
    // only: without a token or salt the server refuses every request, and
    // the log is the only place a technician can learn why.
    const QString fileName = QStringLiteral("iMealtor-secrets.ini");
    const QString path = AppDir + fileName;
    m_startWarnings.clear();
    if (!QFileInfo::exists(path)) {
        m_startWarnings << QStringLiteral(" - Chybí soubor \"%1\": server odmítne požadavky bez tokenu").arg(fileName);
        return;
    }
    if (secrets::readableByOthers(path))
        m_startWarnings << QStringLiteral(" - Soubor \"%1\" mohou číst i jiní uživatelé než jeho vlastník "
                                          "(nastavte chmod 600)")
                               .arg(fileName);
    try {
        const client::ClientSettings settings = secrets::readClientSettings(path, client::clientSettings());
        // The client settings are applied before the terminal secrets are read, so a throw in
        // readTerminalSecrets leaves them applied.
        client::setClientSettings(settings);
        secrets::setTerminalSecrets(secrets::readTerminalSecrets(path));
        const std::pair<const char *, const std::string *> required[] = {
            {"RequestToken", &settings.token},
            {"PrefixSalt", &settings.prefixSalt},
            {"SuffixSalt", &settings.suffixSalt},
        };
        for (const auto &[key, value] : required) {
            if (value->empty())
                m_startWarnings << QStringLiteral(" - V souboru \"%1\" chybí hodnota %2").arg(fileName, QLatin1String(key));
        }
    } catch (const std::exception &) {
        // The values stay out of the log; only the failure is noted.
        m_startWarnings << QStringLiteral(" - Nepodařilo se načíst soubor \"%1\" (vyjímka)").arg(fileName);
    }
}

// Each table entry gets a new pin; the direction is set only on a pin that opened, and only the
// amplifier is driven to 0, so it starts switched off until PlaySound raises it.
void TFormiMealtor::setUpGpio()
{
    using Direction = platform::GpioPin::Direction;
    struct Line {
        std::unique_ptr<platform::GpioPin> *pin;
        int number;
        Direction direction;
        bool writeZero;
    };
    const std::array<Line, 5> lines{{
        {&BuzzerPin, 17, Direction::Output, false},
        {&StopSwitchPin, 22, Direction::Input, false},
        {&ReaderEnablePin, 27, Direction::Output, false},
        {&AmplifierPin, 16, Direction::Output, true},
        {&TogglePin, 19, Direction::Output, false},
    }};
    // A line that fails must not cost the terminal its reader, test buttons
    // and UDP link: it is reported and stays absent, and creation goes on.
    QStringList failures;
    for (const Line &line : lines) {
        *line.pin = std::make_unique<platform::GpioPin>(line.number);
        platform::GpioPin &pin = **line.pin;
        if (pin.ok())
            pin.setDirection(line.direction);
        if (pin.ok() && line.writeZero)
            pin.setValue(0);
        if (!pin.ok()) {
            WriteToLog(QStringLiteral(" - Nepodařilo se nastavit GPIO %1 (vyjímka)").arg(line.number));
            failures << pin.errorString();
        }
    }
    // All failed lines are shown together in a single message, one line of text each.
    if (!failures.isEmpty())
        showFailure(failures.join(QLatin1Char('\n')));
}

// A failed open is logged and shown, but the reopen timer is started only by readerLost, not here.
void TFormiMealtor::openSerialPort()
{
    const QString device = platform::paths::serialDevice();
    if (SdpoSerial->open(device, 9600))
        return;
    WriteToLog(QStringLiteral(" - Nepodařilo se otevřít sériový port ") + device
               + QStringLiteral(" (vyjímka)"));
    showFailure(QStringLiteral("Could not open device ") + device);
}

void TFormiMealtor::readerLost()
{
    // Half a line from before the loss must not join the first line after it.
    ReaderBuffer.clear();
    WriteToLog(QStringLiteral(" - Spojení se čtečkou karet na ") + SdpoSerial->device()
               + QStringLiteral(" bylo přerušeno, zkouším je obnovit"));
    // reopenReader then retries on each tick until one open succeeds.
    m_readerReopenTimer->setEnabled(true);
}

void TFormiMealtor::reopenReader()
{
    // On failure the timer stays enabled, so the next tick tries again.
    if (!SdpoSerial->open(SdpoSerial->device(), 9600))
        return;
    m_readerReopenTimer->setEnabled(false);
    WriteToLog(QStringLiteral(" - Čtečka karet na ") + SdpoSerial->device() + QStringLiteral(" je opět připojena"));
}

// Messages queue up, and only one box is shown at a time; the next appears when the current one
// closes.
void TFormiMealtor::showFailure(const QString &text)
{
    m_pendingFailures << text;
    if (!m_failureShown)
        showNextFailure();
}

void TFormiMealtor::showNextFailure()
{
    // Set false only when the queue is empty, so that showFailure opens a new box the next time
    // one arrives.
    m_failureShown = !m_pendingFailures.isEmpty();
    if (!m_failureShown)
        return;
    // Not modal: the kiosk keeps taking taps while the message stands.
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("iMealtor"), m_pendingFailures.takeFirst(),
                                QMessageBox::Ok, this);
    // The text is shown as it is, so characters from device names or errors cannot be taken as
    // formatting.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, &TFormiMealtor::showNextFailure);
    box->show();
}

void TFormiMealtor::FormShow()
{
    hideBulkIssueOverlay();
}

void TFormiMealtor::FormClose()
{
    WriteToLog(QStringLiteral(" - Ukončení programu"));
    SdpoSerial->close();
}

void TFormiMealtor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows, sent by the window system, skip FormShow; only a show the program asks
    // for hides the bulk overlay.
    if (!event->spontaneous())
        FormShow();
}

void TFormiMealtor::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Later close events still reach QWidget, but FormClose and closed() run only the first time.
    if (m_formClosed)
        return;
    m_formClosed = true;
    FormClose();
    emit closed();
}

QColor TFormiMealtor::fontColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// The widget's palette is copied, and only its WindowText role is changed before it is set back.
void TFormiMealtor::setFontColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}
