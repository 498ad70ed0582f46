// Buzzer pulse trains (not wired yet).
#include "imealtor_unit.h"

void TFormiMealtor::BeepTimerTimer()
{
}

void TFormiMealtor::BeepTimerRepeatTimer()
{
}

void TFormiMealtor::PlaySound(const QString &code)
{
    Q_UNUSED(code);
}

void TFormiMealtor::Beep(int onMs, int offMs, int repeats)
{
    Q_UNUSED(onMs);
    Q_UNUSED(offMs);
    Q_UNUSED(repeats);
}
