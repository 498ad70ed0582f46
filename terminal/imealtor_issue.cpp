// The issuing transaction and the issuing pause (not wired yet).
#include "imealtor_unit.h"

void TFormiMealtor::OnChipTimerTimer()
{
}

void TFormiMealtor::ImagePauseClick()
{
}

void TFormiMealtor::SetBackColor(int color)
{
    Q_UNUSED(color);
}

void TFormiMealtor::HistorieRefresh(int item)
{
    Q_UNUSED(item);
}
