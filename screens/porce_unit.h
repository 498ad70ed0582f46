#pragma once
// The portions screen for meal kinds 1 to 8: how many small, medium, large
// and adult portions of each kind the server expects today or tomorrow, on
// two pages of four kinds. It also carries the terminal's loudness control,
// the way to the radio, two hidden ways into the service menu and the way
// back to the issuing screen. What both portions screens share lives here too.
#include "ui_porce_unit.h"

#include "service_unit.h"

#include <QString>
#include <QWidget>

#include <string>

namespace platform {
class Timer;
}

class Tporce : public QWidget, public Ui::Tporce {
    Q_OBJECT
public:
    explicit Tporce(QWidget *parent = nullptr);
    ~Tporce() override;

    // 5000 ms from the first of the five taps, disabled at start.
    platform::Timer *Timer5Click = nullptr;

    void FormCreate();
    // Today, page 1, a fresh query.
    void FormShow();
    // Asks the server for the day shown and redraws page 1, or shows the failure.
    void GetPorce();
    // Redraws page 1 (kinds 1..4) or 2 (kinds 5..8) from the last reply.
    void ShowPorce(int page);
    // The day of the last reply for PorceDenLabel: "Pondělí 5. Ledna ".
    static QString GetDateStr();
    // Applies VolumeBar's position to the mixer and stores it as Volume;
    // with `test` also plays a test sound.
    void SetVolume(bool test);

public slots:
    void ButtonPorce2Click();
    void ButtonPorceNextClick();
    void RadioClick();
    void VolDownClick();
    void VolUpClick();
    void BackClick();
    void PorceLabelClick();
    void Timer5ClickTimer();
    void Celkem1NumClick();
    void Celkem2NumClick();
    void Celkem3NumClick();
    void Celkem4NumClick();

protected:
    void showEvent(QShowEvent *event) override;
};

namespace porce_unit {

// The one eight-kind portions screen, created at start after porce2; null before.
extern Tporce *porce;
// The day shown is tomorrow (false: today).
extern bool PorceTomorrow;
// Taps counted by the hidden five-tap entry.
extern quint8 PorceTapCount;

// The largest number of portions a count may give; a row's sum stays far
// inside its type whatever the server sends.
inline constexpr qint64 MaxCount = 99999;
// The value of a count text that is a whole number from 0 to MaxCount;
// anything else (no number, a negative or a larger one) counts as 0.
qint64 countOf(const std::string &text);
// The sum of columns first..last of a row of the last portions reply.
qint64 gridSum(int row, int first, int last);
// The mixer percentage of a volume position 0..100; a position between two
// steps of 10 takes the nearer one (halfway goes up).
int mixerPercent(int position);
// Switches the amplifier on and sets the mixer to the position; with `store`
// it is also written to iMealtor.ini as Volume, with `test` a test sound plays.
void applyVolume(int position, bool store, bool test);
// Moves a loudness bar by delta within 0..100 and shows the new position on
// the radio screen's bar too.
void stepVolumeBar(QProgressBar *bar, int delta);
// The issuing screen's four portion counters from the kind its meal label
// names; an outcome letter or a kind outside the grid leaves them alone.
void refreshIssuingCounters();
// The day label's text and colour after a redraw.
void showDay(QLabel *label, bool tomorrow);

// The hidden five-tap entry: counts a tap on `counter`; true once the fifth
// tap falls within the window `timer` opened on the first.
bool countTap(quint8 &count, platform::Timer &timer, QLabel *counter);
// The end of the five-tap window.
void resetTaps(quint8 &count, platform::Timer &timer, QLabel *counter);
// A tap on the number label at `position` (1..4) towards the tap code: 3
// starts afresh, 1 and 2 add their digit, 4 adds its digit and compares. True
// on a match (the buffer is emptied then).
bool tapCodeDigit(int position);
// Logs the entry, hides the portions screens (porce2 too when `alsoPorce2`)
// and leaves the rest to the service menu. Does nothing while no service
// menu exists, so no blank screen is left behind.
void enterServiceMenu(service_unit::ServiceEntry entry, QWidget *from, bool alsoPorce2);

// Asks the server for today's or tomorrow's portions; the state of the reply
// ("OK" when the grid is valid). A failure raised on the way is logged.
std::string queryPortions(bool tomorrow);
// Leaves a portions screen for the issuing screen.
void backToIssuingScreen(QWidget *from);

// The controls both portions screens share, bound to their handlers: the
// title, the day and the counter of the five-tap entry, the day button, the
// radio, the volume buttons and the way back.
template <typename Screen>
void connectSharedControls(Screen *screen, ClickableLabel *counter)
{
    for (ClickableLabel *label : {screen->PorceLabel, screen->PorceDenLabel, counter})
        QObject::connect(label, &ClickableLabel::clicked, screen, &Screen::PorceLabelClick);
    QObject::connect(screen->ButtonPorceNext, &QPushButton::clicked, screen, &Screen::ButtonPorceNextClick);
    QObject::connect(screen->Radio, &QPushButton::clicked, screen, &Screen::RadioClick);
    QObject::connect(screen->VolDown, &QPushButton::clicked, screen, &Screen::VolDownClick);
    QObject::connect(screen->VolUp, &QPushButton::clicked, screen, &Screen::VolUpClick);
    QObject::connect(screen->Back, &QPushButton::clicked, screen, &Screen::BackClick);
}

// Module values back to their start (screen pointer untouched).
void resetForTest();

} // namespace porce_unit
