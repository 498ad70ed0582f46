#include "pin_unit.h"

#include "imealtor_unit.h"
#include "secrets.h"
#include "service_unit.h"
#include "client/soap_unit.h"
#include "platform/timer.h"

namespace pin_unit {

TFormPin *FormPin = nullptr;
QString PinBuffer;
quint8 PinCountdown = 0;
const QString PromptText = QStringLiteral("ZADEJTE PIN");
const QString WrongPinText = QStringLiteral("ŠPATNÝ PIN !");

void resetForTest()
{
    PinBuffer.clear();
    PinCountdown = 0;
}

} // namespace pin_unit

using namespace pin_unit;

namespace {

const QString Cursor = QStringLiteral("-");
const QString CursorOff = QStringLiteral(" ");
const QString Star = QStringLiteral("*");

// Ticks of TimerKurzor (500 ms each) before the labels change again: the idle
// prompt's half period, a found diner's result, a wrong PIN's message.
constexpr quint8 IdleTicks = 2;
constexpr quint8 FoundTicks = 8;
constexpr quint8 WrongPinTicks = 6;

} // namespace

TFormPin::TFormPin(QWidget *parent)
    : QWidget(parent)
{
    FormPin = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(480, 800);

    TimerKurzor = new platform::Timer(this, 500, true);
    TimerBtn = new platform::Timer(this, 200, false);
    connect(TimerKurzor, &platform::Timer::timeout, this, &TFormPin::TimerKurzorTimer);
    connect(TimerBtn, &platform::Timer::timeout, this, &TFormPin::TimerBtnTimer);

    FormCreate();
}

TFormPin::~TFormPin()
{
    if (FormPin == this)
        FormPin = nullptr;
}

void TFormPin::FormCreate()
{
    if (imealtor_unit::FullScreen)
        setWindowState(windowState() | Qt::WindowFullScreen);
    clearDinerLabels();
    PinCountdown = IdleTicks;
}

std::array<QLabel *, 10> TFormPin::digitLabels() const
{
    return {Label0, Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9};
}

void TFormPin::clearDinerLabels()
{
    for (QLabel *label : {LabelName, LabelMealName, LabelSize, LabelMeal})
        label->clear();
}

void TFormPin::digitKey(int digit)
{
    if (imealtor_unit::FormiMealtor)
        imealtor_unit::FormiMealtor->PlaySound(QStringLiteral("bc"));
    const QString shown = LabelPin->text();
    LabelPin->setText(shown == CursorOff || shown == Cursor ? Star : shown + Star);
    PinBuffer += QString::number(digit);
    TimerBtn->setEnabled(true);
    TFormiMealtor::setFontColor(digitLabels()[digit], Qt::white);
}

void TFormPin::Label0Click() { digitKey(0); }
void TFormPin::Label1Click() { digitKey(1); }
void TFormPin::Label2Click() { digitKey(2); }
void TFormPin::Label3Click() { digitKey(3); }
void TFormPin::Label4Click() { digitKey(4); }
void TFormPin::Label5Click() { digitKey(5); }
void TFormPin::Label6Click() { digitKey(6); }
void TFormPin::Label7Click() { digitKey(7); }
void TFormPin::Label8Click() { digitKey(8); }
void TFormPin::Label9Click() { digitKey(9); }

void TFormPin::TimerBtnTimer()
{
    TimerBtn->setEnabled(false);
    TimerBtn->setInterval(200);
    for (QLabel *label : digitLabels())
        TFormiMealtor::setFontColor(label, Qt::black);
}

void TFormPin::ImageCancelClick()
{
    PinBuffer.clear();
    LabelPin->setText(Cursor);
    if (LabelZadejPin->text() == WrongPinText) {
        LabelZadejPin->setText(PromptText);
        LabelZadejPin->show();
        PinCountdown = IdleTicks;
    }
}

void TFormPin::ImageEnterClick()
{
    TFormiMealtor *main = imealtor_unit::FormiMealtor;
    // An OK with nothing typed while the issue of a found PIN still waits
    // or runs is that diner's OK pressed again: it does nothing. Digits typed
    // since are someone's PIN (or the service PIN): dropping them would leave
    // them for the next OK to issue; they are searched, and a diner found
    // waits his turn.
    if (PinBuffer.isEmpty() && main && main->issueUnderWay(IssueSource::PinScreen))
        return;

    // Without a configured service PIN no PIN opens the service menu: an
    // empty confirmation must not be one.
    const QString &servicePin = secrets::terminalSecrets().ServicePin;
    if (!servicePin.isEmpty() && PinBuffer == servicePin) {
        PinBuffer.clear();
        LabelPin->setText(Cursor);
        hide();
        // The menu logs the entry itself.
        service_unit::openServiceMenu(service_unit::ServiceEntry::ServicePin, this);
        return;
    }

    bool found = false;
    std::string chip;
    {
        // Held until the chip code is read, so no other call replaces the results first.
        soap_unit::ClientLockGuard lock;
        soap_unit::SearchField = "pin";
        soap_unit::SearchValue = PinBuffer.toStdString();
        try {
            soap_unit::GetSearchList();
        } catch (...) {
            // A failed search leaves the no-match marker: the diner sees a
            // wrong PIN, as for a PIN the server does not know.
        }
        PinBuffer.clear();
        LabelPin->setText(Cursor);
        found = soap_unit::SearchRows[1][1] != "End";
        if (found)
            chip = soap_unit::SearchRows[1][2];
    }

    if (found) {
        clearDinerLabels();
        PinCountdown = FoundTicks;
        LabelZadejPin->hide();
        // The server's chip code is already decimal.
        if (main)
            main->requestIssue({chip, true, IssueSource::PinScreen});
    } else {
        LabelZadejPin->setText(WrongPinText);
        LabelZadejPin->show();
        PinCountdown = WrongPinTicks;
    }
}

void TFormPin::TimerKurzorTimer()
{
    if (!isVisible())
        return;
    if (LabelPin->text() == Cursor)
        LabelPin->setText(CursorOff);
    else if (LabelPin->text() == CursorOff)
        LabelPin->setText(Cursor);

    if (PinCountdown > 0) {
        --PinCountdown;
        return;
    }
    clearDinerLabels();
    PinCountdown = IdleTicks;
    if (!LabelZadejPin->isHidden()) {
        LabelZadejPin->hide();
    } else {
        LabelZadejPin->setText(PromptText);
        LabelZadejPin->show();
    }
}
