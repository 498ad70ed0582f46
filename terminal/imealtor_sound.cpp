// Voice messages and the buzzer. The voice is a player process that is never
// waited for; the buzzer trains run on BeepTimer and BeepTimerRepeat.
#include "imealtor_unit.h"

#include "platform/gpiopin.h"
#include "platform/timer.h"
#include "sound.h"

using namespace imealtor_unit;

void TFormiMealtor::setUpBuzzer()
{
    // The buzzer takes over both timers' ticks; creation has set up the pin
    // (an absent line drops writes).
    m_buzzer = new sound::Buzzer(*BeepTimer, *BeepTimerRepeat, *BuzzerPin, this);
}

void TFormiMealtor::PlaySound(const QString &code)
{
    // The amplifier goes on for every call, whatever follows; the clock tick
    // switches it off again.
    AmplifierPin->setValue(1);
    AmplifierCountdown = 3;
    if (!sound::startPlayer(PlayerName, AppDir, code))
        WriteToLog(QStringLiteral(" - Nepodařilo se přehrát zvukový soubor (vyjímka)"));
}

void TFormiMealtor::Beep(int onMs, int offMs, int repeats)
{
    if (m_buzzer)
        m_buzzer->Beep(quint16(onMs), quint16(offMs), quint8(repeats));
}
