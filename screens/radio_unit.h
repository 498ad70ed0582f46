#pragma once
// The internet radio: fifteen configured stations, played by an outside
// player between diners. It is opened from a portions screen and returns to
// it; while it plays the amplifier stays on.
#include "ui_radio_unit.h"

#include "platform/processgroup.h"

#include <QString>
#include <QWidget>

#include <array>

class TFormRadio : public QWidget, public Ui::TFormRadio {
    Q_OBJECT
public:
    explicit TFormRadio(QWidget *parent = nullptr);
    ~TFormRadio() override;

    void FormCreate();
    // Plays RadioStation with the amplifier kept on.
    void FormShow();
    // Ends the player this screen started and starts station n (1..15).
    void SetStation(int n);
    void AllRadioLabelToBlack();

    // Station labels 1..15 (index 0 unused).
    std::array<QLabel *, 16> labelRadio() const;
    // The running player's process id, 0 when none runs.
    qint64 playerProcessId() const { return m_player.processId(); }

public slots:
    // A tap on station label n.
    void LabelRadioClick(int n);
    void VolDownClick();
    void VolUpClick();
    // Stops the radio and returns to the portions screen.
    void BackClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    platform::ProcessGroup m_player;
    // Counts station switches and closings: a switch whose number is no
    // longer the latest after the events it let run gives up.
    quint64 m_switches = 0;
};

namespace radio_unit {

// The one radio screen, created at start after the configuration screen;
// null before.
extern TFormRadio *FormRadio;
// The station a showing plays: 1 at start, then the one tapped last.
extern quint8 RadioStation;
// The player command from [Radio] RadioPlayer of iMealtor.ini, split at
// blanks into program and arguments; the stream address follows as one more
// argument of its own.
extern QString RadioPlayer;
extern const QString DefaultRadioPlayer;

// Module values back to their start (screen pointer untouched).
void resetForTest();

} // namespace radio_unit
