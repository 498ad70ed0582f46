#pragma once
// The issuing screen: the screen the terminal spends its life on, and the
// module state that every other screen reads.
#include "ui_imealtor_unit.h"

#include "reader_protocol.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class GpioPin;
class SerialLine;
class SettingsFile;
class Timer;
} // namespace platform

namespace sound {
class Buzzer;
}

// Where a request to issue came from.
enum class IssueSource { Reader, Scanner, TestButton, PinScreen, Replacement, Slave };
// A request to issue that waits for the issue under way to end.
struct IssueRequest {
    std::string cip;
    bool manual = false; // skips the hex-to-decimal conversion
    IssueSource source = IssueSource::Reader;
};

class TFormiMealtor : public QWidget, public Ui::TFormiMealtor {
    Q_OBJECT
public:
    explicit TFormiMealtor(QWidget *parent = nullptr);
    ~TFormiMealtor() override;

    // Timers of the screen definition (created with their design intervals).
    platform::Timer *TimeTimer = nullptr;        // 1000 ms, housekeeping
    platform::Timer *OnChipTimer = nullptr;      // 10 ms, one issuing transaction
    platform::Timer *ReaderStopTimer = nullptr;  // 100 ms, dead time after a read
    platform::Timer *TimerButton = nullptr;      // 100 ms, stop-switch polling
    platform::Timer *BeepTimer = nullptr;        // 1000 ms, buzzer pulse
    platform::Timer *BeepTimerRepeat = nullptr;  // 1000 ms, buzzer pause
    platform::Timer *TimerUDP = nullptr;         // 100 ms, hand-over of UDP messages
    // The card reader line (9600 8N1); absent when it could not be opened.
    platform::SerialLine *SdpoSerial = nullptr;

    void FormCreate();
    void FormShow();
    void FormClose();
    void LoadIni();

    // Both logs; safe to call before the screen exists (they need only AppDir).
    static void WriteToLog(const QString &text);
    static void WriteToVydejLog(const QString &text);
    static void WriteBanner();

    // Date label text; refreshes ClockStamp and LongDateText.
    QString GetCzechDayDate();
    // The application's user-input event; msg 512 is a mouse move (or touch).
    void ApplicationPropertiesUserInput(QObject *sender, int msg);

    // The text colour of a label.
    static QColor fontColor(const QWidget *widget);
    static void setFontColor(QWidget *widget, const QColor &color);
    // The issuing pause has no flag: it is on while LabelMealName is blue.
    bool isPaused() const;

    // The bulk-issue overlay FormHromadnyVydej, when it exists.
    void showBulkIssueOverlay();
    void hideBulkIssueOverlay();

    // The role texts that start the UDP receiver: exactly "master" or "slave".
    static bool startsUdpReceiver(const QString &role);

    // Voice message chosen by its code; switches the amplifier on.
    void PlaySound(const QString &code);
    // Buzzer train: onMs on, offMs off, repeats more pulses.
    void Beep(int onMs, int offMs, int repeats);
    // Cip from eight hexadecimal digits to its decimal form (in place).
    void ConvertHexToDec();

    // Every input path starts its issue here. While an issue is armed or
    // running the request waits (WaitingIssues) and starts, in arrival
    // order, once that issue has ended; otherwise Cip and ManualCip take the
    // code and OnChipTimer is enabled. False when too many wait already: the
    // request is dropped, as a chip in the reader's dead time is.
    bool requestIssue(IssueRequest request);
    // A stop from outside: the waiting requests are dropped, an armed issue
    // is disarmed and no issue starts from now on (StopTaken). A running
    // transaction still ends whole.
    void stopIssuing();
    // A stop was taken, or a stop signal has arrived that the event loop has
    // not delivered yet: nothing new may start.
    static bool stopComing();
    // An issue is armed or running.
    bool issueUnderWay() const;
    // An issue from that source is waiting, armed or running.
    bool issueUnderWay(IssueSource source) const;
    // Cip := code for a code that starts no issue, unless an issue is under
    // way: its code must stay what it was.
    void storeCipWhenIdle(std::string code);
    // Result background: 0 red, 1 green.
    void SetBackColor(int color);
    // Adds the transaction of ordered item `item` to the history and shows it.
    void HistorieRefresh(int item);
    // Meal voucher of the issue just shown; bulk: the bulk-issue form.
    void PrintStravenka(bool bulk);

signals:
    // The screen was closed and FormClose has run: the program ends.
    void closed();
    // OnChipTimerTimer's transaction is over, its outputs all made; a
    // request that waited for it has not been armed yet.
    void transactionEnded();

public slots:
    void TimeTimerTimer();
    void ImageGreenClick();
    void ImageRedClick();
    void HistorieLabel1Click();
    void NameLabelClick();
    void MalaLabelClick();
    void StredniLabelClick();

    // Chip input (imealtor_input.cpp), the issue (imealtor_issue.cpp) and the
    // UDP hand-over.
    void SdpoSerialRxData();
    void EditScannerChange();
    void ButtonCip1Click();
    void ButtonCip2Click();
    void ButtonCip3Click();
    void ReaderStopTimerTimer();
    void TimerButtonTimer();
    void OnChipTimerTimer();
    void ImagePauseClick();
    void TimerUDPTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Screens that are built later: each hook shows its screen and hides this
    // one (the replacement issue's only makes it). Until a screen exists its
    // hook does nothing, so the issuing screen stays in front.
    void showPorceScreen();            // portions, kinds 1..8 with sizes
    void showPorce2Screen();           // portions, kinds 1..30
    void showHistoryScreen();          // FormHistory
    // A fresh FormNahrVydej (it deletes itself when left); null while that
    // screen does not exist.
    QWidget *newReplacementIssueScreen();
    void bringPinScreenToFront();      // PIN mode: FormPin in front unless another screen is up
    // The reader's answer to the version query, for the configuration screen.
    void showReaderStatus(const QString &version, const QString &interference);
    // A service chip: the service menu without upgrade, beta and shutdown.
    void openServiceMenuForServiceChip();
    // Starts Thread_1, the UDP receiver of a master or slave terminal.
    void startUdpReceiver();
    // Reads the secrets file beside the program into the service client.
    void loadSecrets();

    bool m_formClosed = false;  // FormClose has run; a second close only hides
    QStringList m_startWarnings; // log lines that follow the start banner
    void setUpGpio();
    void openSerialPort();
    // A reader line that went away is logged once and opened again every
    // ReaderReopenMs until it is back; its return is logged too.
    static constexpr int ReaderReopenMs = 3000;
    platform::Timer *m_readerReopenTimer = nullptr;
    void readerLost();
    void reopenReader();
    // A start-up failure in a message box. Boxes come one at a time, in the
    // order of the failures: a later one would stand over an earlier one and
    // hide its lines. The next shows when the one before is closed.
    void showFailure(const QString &text);
    void showNextFailure();
    QStringList m_pendingFailures;
    bool m_failureShown = false;
    void restartService();
    // Touch or a new issue: the backlight back up when dimmed, and a fresh
    // screen-saver countdown.
    void wakeScreen();
    // Step of the clock tick: the pause caption stands, then blinks.
    void blinkPauseCaption();

    // The buzzer's pulse trains; BeepTimer and BeepTimerRepeat drive it.
    void setUpBuzzer();
    sound::Buzzer *m_buzzer = nullptr;
    // Keypad line: the chip code of the diner with that PIN.
    std::string searchKeypadPin(const QByteArray &code);
    // Acknowledges a read to the reader and starts the dead time.
    void acknowledgeRead();
    // The transaction itself; OnChipTimerTimer runs it one at a time.
    void runTransaction();
    // Cip, ArmedCip and ManualCip for the request, and OnChipTimer enabled.
    void armIssue(const IssueRequest &request);
    // The oldest waiting request, if any, is armed.
    void startWaitingIssue();
};

namespace imealtor_unit {

// The one issuing screen (created first, lives for the whole run).
extern TFormiMealtor *FormiMealtor;

// Program version and build date shown by the start banner and the service menu.
extern const QString ProgramVersion;
extern const QString BuildDate;

// --- Configuration (iMealtor.ini, read once by LoadIni) ---
extern QString ServerADR;          // service endpoint of the canteen server
extern qint32 TerminalID;          // terminal number sent with every request
extern bool Tlacitko;              // a stop push-button is fitted (GPIO 22)
extern bool iMealtorReader;        // the reader takes the 9-byte command frames
extern bool Display;               // send the external-display frame (Qt has an X11 "Display": qualify it)
extern QString UDPDisplay;         // "master", "slave" or anything else for none
extern QString UDPSlaveIPAdr;      // IP address of the slave terminal
extern QString UDPMasterIPAdr;     // IP address of the master terminal
extern QString UDPSlavePort;       // UDP port of slave-to-master messages
extern QString UDPMasterPort;      // UDP port of master-to-slave messages
extern bool DisplayNameKredit;     // show the diner's name on a result
extern bool HideKredit;            // credit display switch of the result screen
extern quint16 StopNextRead;       // dead time after a read, ms (0 = none)
extern quint8 USBPrinter;          // voucher printing: 0 none, 1 canvas, 2 raw device, 3 queue
extern qint32 HromadnyTisk;        // voucher mode of a bulk issue
extern QString PrintQueue;         // print queue of the vouchers in mode 3
extern bool PorceScreen;           // portion counters and pause button; tap opens portions
extern bool HistoryEnable;         // the six history lines are shown
extern bool HistoryScreen;         // a tap on the history opens the history screen
extern bool PorceScreenSize;       // set: porce (kinds 1..8 with sizes), not set: porce2
extern bool NahrVydej;             // a tap on the name opens the replacement issue
extern bool HromadnyVydej;         // bulk issue of every ordered portion
extern bool NemaJidloVzdy;         // no order always gives the no-order result
extern QString NahrVydejCip;       // chip that opens the replacement issue
extern bool VydejLOG;              // write the issue log Vydej.log
extern bool FullScreen;            // every screen runs full screen
extern QString PlayerName;         // command-line sound player
extern quint16 Volume;             // loudness 0..100
extern QString ServiceRestart;     // daily service restart "HH:MM" ("25:00" = never)
extern bool BarScanner;            // a bar-code scanner types into EditScanner
extern quint16 BarNumber;          // bar-code length, 13 or 8
extern bool PinMode;               // the PIN keypad screen is the terminal's face
extern QString PinKeyboard;        // first character marks a reader keypad line
extern bool MifareNotDrevan;       // reverse the byte order of the chip code
extern quint8 SpecialConvert;      // 1: last four characters of a 10-character code to the front
extern bool PorceBeep;             // success beeps count the portion size
extern quint16 Porce0;             // beeps for portion size 0 with PorceBeep
extern bool ReaderBeep;            // the reader signals a successful issue
extern bool InfoTerm;              // information terminal: shows without issuing
extern QString PorceScreenCip;     // chip that opens the portions screen
extern bool CipWriteToLog;         // log every chip code before and after conversion
extern quint16 CipLength;          // chip code length: 10, else 8
extern QString Cip1;               // test chip of ButtonCip1
extern QString Cip2;               // test chip of ButtonCip2
extern QString Cip3;               // test chip of ButtonCip3
extern QString ServiceChips;       // five service chip codes in one text
extern std::array<QString, 6> ServiceChip; // [1..5] cut from ServiceChips
extern quint8 HexToDec;            // non-zero: chip code from hexadecimal to decimal
extern quint16 MinBright;          // backlight level of the screen saver
extern quint16 MaxBright;          // normal backlight level
extern quint16 SaverTime;          // screen-saver delay, minutes (0 or >= 60: off)
// Radio stations: [1][n] names, [2][n] stream addresses, n = 1..15.
extern std::array<std::array<QString, 16>, 3> RadioStations;

// --- Run-time state ---
extern QString AppDir;             // program folder, absolute, ending in "/"
extern std::unique_ptr<platform::SettingsFile> IniFile; // settings object on AppDir + "iMealtor.ini"
extern bool BannerPending;         // the first clock tick still has to write the banner
extern bool RadioPlaying;          // the internet radio plays
extern quint16 SaverCountdown;     // seconds left before the backlight dims
extern quint8 PauseBlinkCountdown; // ticks before the pause caption blinks
extern quint16 AmplifierCountdown; // ticks before the amplifier goes off
extern QString ClockStamp;         // "T" + ddmmyyyy + weekday digit + hhmmss
extern QString LongDateText;       // e.g. "pátek 05. 09 2025"
extern bool PortionsChipRead;      // the portions chip was read
extern bool ReplacementChipRead;   // the replacement-issue chip was read
extern bool ManualCip;             // the pending code skips the hex-to-decimal conversion
// The code of the issue armed or running, as its request gave it. The
// transaction queries this code: Cip is the client's, and a background order
// check writes its own diner's code there.
extern std::string ArmedCip;

// One transaction of the history: line text and meal-label text.
struct HistoriePair {
    QString text;
    QString meal;
};
extern std::array<HistoriePair, 22> Historie; // [1..21], 1 = newest

// GPIO lines, created by FormCreate; a line that failed behaves as absent.
extern std::unique_ptr<platform::GpioPin> BuzzerPin;       // GPIO 17, output
extern std::unique_ptr<platform::GpioPin> StopSwitchPin;   // GPIO 22, input, 1 = stop issuing
extern std::unique_ptr<platform::GpioPin> ReaderEnablePin; // GPIO 27, output, 1 = reader reads
extern std::unique_ptr<platform::GpioPin> AmplifierPin;    // GPIO 16, output, 1 = amplifier on
extern std::unique_ptr<platform::GpioPin> TogglePin;       // GPIO 19, output, inverted every second

// Reader input not consumed yet; only SdpoSerialRxData touches it.
extern reader_protocol::ReaderLineAssembler ReaderBuffer;
// Signal byte of the end-of-transaction frame, set by the issuing transaction.
extern quint8 ReaderSignal;

// Ordered-item slots a bulk issue keeps a portion count for; the overlay
// shows the first six.
inline constexpr int BulkCountSlots = 20;
// Portions issued per ordered item by the current bulk issue, [1..20];
// cleared at the start of every transaction.
extern std::array<quint16, BulkCountSlots + 1> HromadnyPocet;
// Number of the ordered item a bulk issue counted last; kept between transactions.
extern quint16 BulkRow;
// The meal-name line as the last result left it (on a slave, the master's
// result shown); the end of a pause puts it back.
extern QString LastMealText;
// Colour the meal-name line gets back when the pause ends: "clRed" or "clBlack".
extern QString PausedNameColor;

// At most this many requests wait; later ones are dropped.
inline constexpr int MaxWaitingIssues = 4;
// Requests that arrived while an issue was armed or running, oldest first.
extern std::deque<IssueRequest> WaitingIssues;
// Source of the issue armed or running; none when idle or armed by hand.
extern std::optional<IssueSource> CurrentIssue;
// OnChipTimerTimer is running (its screen passes let other handlers run).
extern bool TransactionRunning;
// A stop from outside was taken (stopIssuing): no issue starts any more.
extern bool StopTaken;

// Puts the whole module back to its state before the program's start and
// releases the pins and the settings object. A non-empty appDir (ending in
// "/") is used as AppDir from now on instead of the executable's folder.
void resetForTest(const QString &appDir = QString());

} // namespace imealtor_unit
