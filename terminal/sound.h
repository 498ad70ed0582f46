#pragma once
// The terminal's voice messages and buzzer pulse trains.
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class GpioPin;
class Timer;
}

namespace sound {

// The voice file a sound code selects, or an empty text when it selects none.
// Exact codes first ("12" gives "1stredni.wav", "xx" gives "neznamy_cip.wav");
// then a first character "0" or "*" gives "nema_jidlo.wav" and "A" to "I"
// gives "uz_vydano.wav". A longer code ("122") matches no exact code.
QString voiceFileName(const QString &code);

struct PlayerCommand {
    QString program;
    QStringList args;
};

// The player to start for a code: PlayerName with the single argument
// AppDir + "Sound/" + file, or with no argument when the code selects no
// file. None for an empty code, which plays nothing.
std::optional<PlayerCommand> playerCommand(const QString &PlayerName, const QString &AppDir,
                                           const QString &code);

// Starts the player for a code through the command runner without waiting,
// within the players' bounds (at most a few alive, each for a limited time).
// False when nothing could be started (empty code, player missing): the
// caller logs it. The amplifier is the caller's.
bool startPlayer(const QString &PlayerName, const QString &AppDir, const QString &code);

// The buzzer's pulse trains on BuzzerPin, timed by the screen's BeepTimer
// (length of a pulse) and BeepTimerRepeat (length of a pause). The trains rely
// on the timers' rules: a second Beep with the same on time during a pulse
// leaves the pulse alone, one with another on time restarts it.
class Buzzer : public QObject {
    Q_OBJECT
public:
    // None of the three is owned; they must outlive the buzzer.
    Buzzer(platform::Timer &BeepTimer, platform::Timer &BeepTimerRepeat,
           platform::GpioPin &BuzzerPin, QObject *parent = nullptr);

    // repeats + 1 pulses of `on` ms, `off` ms apart; returns at once and
    // replaces the pause and the remaining pulses of a train under way.
    void Beep(quint16 on, quint16 off, quint8 repeats);

    // End of a pulse and end of a pause.
    void BeepTimerTimer();
    void BeepTimerRepeatTimer();

private:
    platform::Timer &m_beepTimer;
    platform::Timer &m_beepTimerRepeat;
    platform::GpioPin &m_buzzerPin;
    quint16 BeepOffTime = 0;  // pause between two pulses of the current train
    quint8 BeepRepeats = 0;   // pulses still to follow after the current one
};

} // namespace sound
