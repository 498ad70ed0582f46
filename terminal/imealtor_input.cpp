// Chip input: the reader line, the scanner box, the test buttons and the
// reader's dead time. The reader protocol is not wired yet; what arrives is
// read and dropped so the line never backs up.
#include "imealtor_unit.h"

#include "platform/serialline.h"

void TFormiMealtor::SdpoSerialRxData()
{
    SdpoSerial->readAll();
}

void TFormiMealtor::EditScannerChange()
{
}

void TFormiMealtor::ButtonCip1Click()
{
}

void TFormiMealtor::ButtonCip2Click()
{
}

void TFormiMealtor::ButtonCip3Click()
{
}

void TFormiMealtor::ReaderStopTimerTimer()
{
}

void TFormiMealtor::TimerButtonTimer()
{
}

void TFormiMealtor::TimerUDPTimer()
{
}

void TFormiMealtor::ConvertHexToDec()
{
}
