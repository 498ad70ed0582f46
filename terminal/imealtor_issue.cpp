// The issuing transaction and the issuing pause. One tick of OnChipTimer
// turns the chip code in Cip into a complete issue or refusal: the order
// query, the confirmation, the red or green result, the history, the voice
// and buzzer, both logs, and the reader and display frames.
#include "imealtor_unit.h"

#include "history_unit.h"
#include "hromadny_vydej_unit.h"
#include "imealtor_print.h"
#include "pin_unit.h"
#include "porce_unit.h"
#include "porce_unit_2.h"
#include "radio_unit.h"
#include "reader_protocol.h"
#include "service_unit.h"
#include "stdtext.h"
#include "udp_unit.h"
#include "client/soap_unit.h"
#include "platform/clock.h"
#include "platform/gpiopin.h"
#include "platform/serialline.h"
#include "platform/timer.h"

#include <QCoreApplication>

using namespace imealtor_unit;

namespace {

// The server's own spelling, with a plain "a".
const std::string UnknownChipState = "Neznamý čip";
const QString PauseCaption = QStringLiteral("P A U Z A");

// No diner takes more than this many portions of one meal at once; a larger
// count from the server would hold the counter for thousands of
// confirmations.
constexpr int MaxPortionsPerItem = 100;

// Portions of ordered item k to issue. The server's count is signed: a
// negative one means none (as the overlay reads it), never some four
// thousand million confirmations.
quint32 portionsOf(int item)
{
    return quint32(qMax(soap_unit::countAvailable[item], 0));
}

void vydejLog(const QString &text)
{
    if (VydejLOG)
        TFormiMealtor::WriteToVydejLog(text);
}

void bothLogs(const QString &text)
{
    TFormiMealtor::WriteToLog(text);
    vydejLog(text);
}

// Every later step (the confirmations, the meal-name line, the overlay, the
// history, the vouchers) reads the counts from the order results, so they
// are bounded there, once, right after the query.
void boundPortionCounts()
{
    for (int k = 1; k <= soap_unit::ItemSlots; ++k) {
        if (soap_unit::countAvailable[k] <= MaxPortionsPerItem)
            continue;
        bothLogs(QStringLiteral(" - Server poslal počet porcí %1 u objednávky %2, vydávám nejvýše %3")
                     .arg(soap_unit::countAvailable[k])
                     .arg(k)
                     .arg(MaxPortionsPerItem));
        soap_unit::countAvailable[k] = MaxPortionsPerItem;
    }
}

QString sizeText(int mealSize)
{
    switch (mealSize) {
    case 0:
        return QStringLiteral("        ");
    case 1:
        return QStringLiteral("MALÁ");
    case 2:
        return QStringLiteral("STŘEDNÍ");
    case 3:
        return QStringLiteral("VELKÁ");
    default:
        return QStringLiteral("DOSPĚLÁ");
    }
}

QLabel *sizeCounter(TFormiMealtor &f, int mealSize)
{
    switch (mealSize) {
    case 1:
        return f.MalaLabel1;
    case 2:
        return f.StredniLabel1;
    case 3:
        return f.VelkaLabel1;
    default:
        return f.DospelaLabel1;
    }
}

// A one-character symbol fills the screen; a longer one must still fit.
void showSymbol(TFormiMealtor &f, const QString &symbol)
{
    QFont font = f.MealLabel->font();
    font.setPointSize(symbol.size() == 1 ? 250 : 150);
    f.MealLabel->setFont(font);
    f.MealLabel->setText(symbol);
}

void showNoConnection(TFormiMealtor &f)
{
    f.MealLabel->setText(QStringLiteral("E"));
    f.NameLabel->setText(QStringLiteral("Nepodařilo se spojit"));
    f.CreditLabel->setText(QStringLiteral("s KVT serverem"));
}

// The voucher of the issue just shown; a printer fault shows on the screen
// and the issue stands.
void printVoucher(TFormiMealtor &f, bool bulk)
{
    if (USBPrinter == 0)
        return;
    try {
        f.PrintStravenka(bulk);
    } catch (...) {
        f.NameLabel->setText(QStringLiteral("USB print ERROR"));
    }
}

// A confirmation that failed with an exception; vydejLine names the call.
void issueFailed(TFormiMealtor &f, const QString &vydejLine)
{
    f.NameLabel->setText(QStringLiteral("Set výdej error"));
    TFormiMealtor::WriteToLog(QStringLiteral(" - Nepodařilo se provést výdej (vyjímka)"));
    vydejLog(vydejLine);
}

// The server refused the confirmation; both logs tell it.
const QString ConfirmationRefused = QStringLiteral(" - Nepodařilo se provést výdej prvního jídla (setOrdState = 0)");

// The long error pulse and signal of every red outcome.
void refusalSignal(TFormiMealtor &f)
{
    f.Beep(1000, 0, 0);
    ReaderSignal = 10;
}

// A refusal because the meal belongs to another window, canteen or serving
// time: red, its symbol and caption (kept for the end of a pause), the
// history entry of item 1, the voice when there is one, the long pulse.
void placeRefusal(TFormiMealtor &f, const QString &vydejLine, const QString &symbol, const QString &caption,
                  const QString &voice)
{
    vydejLog(vydejLine);
    f.SetBackColor(0);
    f.MealLabel->setText(symbol);
    f.LabelMealName->setText(caption);
    LastMealText = caption;
    f.HistorieRefresh(1);
    if (!voice.isEmpty())
        f.PlaySound(voice);
    refusalSignal(f);
}

// Pulses for the meal kind: symbol 1 one, 2 two, 3 and above (and 0) three.
// A symbol that is not a number gets one pulse, as kind 1 does: the issue is
// confirmed by then and must not turn into an error on the screen.
quint8 kindRepeats(const QString &symbol)
{
    bool isNumber = false;
    const int kind = symbol.toInt(&isNumber);
    if (!isNumber)
        return 0;
    return quint8(qMin<quint16>(quint16(kind - 1), 2));
}

// Pulses for the portion size: size 0 counts Porce0 (0 counts as 1).
quint8 sizeRepeats(int mealSize)
{
    switch (mealSize) {
    case 0:
        return quint8((Porce0 == 0 ? 1 : Porce0) - 1);
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        return 2;
    }
}

// Closes, each only while visible, the screens that stand in front of the
// issuing screen: the radio, porce, porce2, the history screen, in this
// order (the radio leaves a portions screen behind for the next check).
void closeScreensInFront()
{
    if (radio_unit::FormRadio && radio_unit::FormRadio->isVisible())
        radio_unit::FormRadio->BackClick();
    if (porce_unit::porce && porce_unit::porce->isVisible())
        porce_unit::porce->BackClick();
    if (porce_unit_2::porce2 && porce_unit_2::porce2->isVisible())
        porce_unit_2::porce2->BackClick();
    if (TFormHistory *history = history_unit::FormHistory; history && history->isVisible())
        history->ImageBackgroundClick();
}

// PIN mode copies the result to the PIN screen's diner labels, which that
// screen clears again after a while.
void copyResultToPinScreen(TFormiMealtor &f)
{
    TFormPin *pin = pin_unit::FormPin;
    if (!pin)
        return;
    pin->LabelName->setText(f.NameLabel->text());
    pin->LabelMealName->setText(f.LabelMealName->text());
    pin->LabelSize->setText(f.MealSizeLabel->text());
    pin->LabelMeal->setText(f.MealLabel->text());
}

// The stop picture follows the stop switch.
void followStopSwitch(TFormiMealtor &f)
{
    if (!Tlacitko)
        return;
    if (StopSwitchPin->value() == 0 && !f.ImageStop->isHidden())
        f.ImageStop->hide();
    if (StopSwitchPin->value() != 0 && f.ImageStop->isHidden())
        f.ImageStop->show();
}

// What this chip's own order reply said, for its log line, frames and
// display message; copied while the client's lock is still held. The
// client keeps an earlier reply's credit and item texts where a reply
// carries none: a value this reply did not carry is empty here, and the
// credit 0, as without any reply, so that the next diner in line never sees
// the one before.
struct ReplyData {
    int mealSize = 0;
    QString dinerName;
    QString mealName1;
    double kredit = 0;
};

void singleIssue(TFormiMealtor &f)
{
    try {
        vydejLog(QStringLiteral(" - Odesílám na server výběr první objednávky: \"setOrd(1)\""));
        // An information terminal shows the order without confirming it.
        if (!InfoTerm)
            soap_unit::SetOrd(1);
        if (soap_unit::setOrdState == 0) {
            bothLogs(ConfirmationRefused);
            return;
        }
        vydejLog(QStringLiteral(" - Výdej se podařil, server vrátil: \"setOrdState > 0\""));
        vydejLog(QStringLiteral(" - Vydávám, rtrSymb[1]: ") + fromStd(soap_unit::rtrSymb[1])
                 + QStringLiteral(" , MealName[1]: ") + fromStd(soap_unit::MealName[1]));
        f.SetBackColor(1);
        const QString symbol = fromStd(soap_unit::rtrSymb[1]);
        showSymbol(f, symbol);
        const QString mealText = soap_unit::diets[1].empty() ? fromStd(soap_unit::MealName[1])
                                                             : fromStd(soap_unit::diets[1]);
        f.LabelMealName->setText(mealText);
        LastMealText = mealText;
        sizeCounter(f, soap_unit::MealSize)->setText(fromStd(soap_unit::coutMeals));
        vydejLog(QStringLiteral(" - Zbývající porce, ") + f.MealSizeLabel->text() + QStringLiteral(": ")
                 + fromStd(soap_unit::coutMeals));
        f.HistorieRefresh(1);
        printVoucher(f, false);
        // With a second ordered meal the diner is not told the first one.
        if (portionsOf(2) != 0)
            return;
        const QString sizeDigit = QString::number(soap_unit::MealSize);
        f.PlaySound(soap_unit::diets[1].empty() ? symbol + sizeDigit : QStringLiteral("d") + sizeDigit);
        if (PorceBeep)
            f.Beep(300, 200, sizeRepeats(soap_unit::MealSize));
        else
            f.Beep(200, 100, kindRepeats(symbol));
        if (ReaderBeep)
            ReaderSignal = 2;
    } catch (...) {
        issueFailed(f, QStringLiteral(" - Nepodařilo se provést výdej \"setOrd(1)\", vyjímka"));
    }
}

// What became of one portion's confirmation.
enum class Portion { Confirmed, Refused, Unanswered };

// One SetOrd per portion; a refused portion only misses its success lines.
Portion confirmBulkPortion(int item, quint64 portion, int nameItem)
{
    vydejLog(QStringLiteral(" - Zjištěno jídlo k hromadnému výdeji, odesílám na server výběr objednávky: "
                            "\"setOrd(IntToStr(i))\""));
    soap_unit::SetOrd(quint8(item));
    if (!soap_unit::SetOrdReplied)
        return Portion::Unanswered;
    if (soap_unit::setOrdState == 0)
        return Portion::Refused;
    vydejLog(QStringLiteral(" - Výdej se podařil, server vrátil: \"setOrdState > 0\""));
    vydejLog(QStringLiteral(" - Vydávám, rtrSymb[") + QString::number(portion) + QStringLiteral("]: ")
             + fromStd(soap_unit::rtrSymb[item]) + QStringLiteral(" , MealName[") + QString::number(nameItem)
             + QStringLiteral("]: ") + fromStd(soap_unit::MealName[item]));
    return Portion::Confirmed;
}

// Whether a bulk issue goes on after a portion, when `more` portions are to
// come. A refused portion goes on to the next. A portion without any reply
// ends it: the server is gone, and every further portion would wait a whole
// call deadline with the counter frozen (and a stop waiting behind it). A
// stop that has come ends it after the portion under way. What was
// confirmed until then is what the diner gets and what every output shows.
bool bulkGoesOn(Portion last, bool more)
{
    if (last == Portion::Unanswered) {
        bothLogs(QStringLiteral(" - Server na \"setOrd\" neodpověděl, zbývající porce nebyly potvrzeny"));
        return false;
    }
    if (more && TFormiMealtor::stopComing()) {
        bothLogs(QStringLiteral(" - Program se ukončuje, zbývající porce nebyly potvrzeny"));
        return false;
    }
    return true;
}

void bulkIssueSignal(TFormiMealtor &f)
{
    printVoucher(f, true);
    f.PlaySound(QStringLiteral("hv"));
    f.Beep(200, 0, 0);
    ReaderSignal = 2;
}

const QString BulkIssueFailed = QStringLiteral(" - Nepodařilo se provést výdej \"setOrd(2)\", vyjímka");

// Every portion of the one ordered meal. What is shown, recorded and printed
// counts the portions the server confirmed: the counter hands out no meal
// that was not recorded. When it confirmed none, the issue ends as a refused
// single confirmation does, and the screen keeps what the query left on it.
void bulkIssueOneMeal(TFormiMealtor &f, bool &bulk)
{
    try {
        const quint32 count = portionsOf(1);
        quint32 confirmed = 0;
        for (quint64 i = 1; i <= count; ++i) {
            const Portion portion = confirmBulkPortion(1, i, 1);
            confirmed += portion == Portion::Confirmed ? 1 : 0;
            if (!bulkGoesOn(portion, i < count))
                break;
        }
        if (confirmed == 0) {
            bothLogs(ConfirmationRefused);
            return;
        }
        HromadnyPocet[1] = quint16(confirmed);
        BulkRow = 1;
        f.showBulkIssueOverlay();
        bulk = true;
        f.SetBackColor(1);
        showSymbol(f, fromStd(soap_unit::rtrSymb[1]));
        const QString mealText = QString::number(confirmed) + QStringLiteral("ks - ")
            + fromStd(soap_unit::MealName[1]);
        f.LabelMealName->setText(mealText);
        LastMealText = mealText;
        f.HistorieRefresh(1);
        bulkIssueSignal(f);
    } catch (...) {
        issueFailed(f, BulkIssueFailed);
    }
}

// Every portion of every ordered meal, one meal after the other, until the
// server stops answering or a stop comes. A meal the server confirmed no
// portion of was not issued: it gets no count, no history entry and no
// overlay row; when no meal was confirmed at all, the issue ends as a
// refused single confirmation does.
void bulkIssueSeveralMeals(TFormiMealtor &f, bool &bulk)
{
    try {
        bool anyConfirmed = false;
        bool ended = false;
        for (int i = 1;; ++i) {
            const quint32 count = portionsOf(i);
            const bool nextMeal = i < soap_unit::ItemSlots && portionsOf(i + 1) != 0;
            quint32 confirmed = 0;
            // The count is tested after each portion: a meal always gets one.
            quint64 portion = 1;
            do {
                const Portion result = confirmBulkPortion(i, quint64(i), i);
                confirmed += result == Portion::Confirmed ? 1 : 0;
                ended = !bulkGoesOn(result, portion < count || nextMeal);
            } while (!ended && ++portion <= count);
            if (confirmed > 0) {
                anyConfirmed = true;
                // Every meal keeps its count, also past the six the overlay
                // shows, so that its history entry tells how many portions
                // went out.
                HromadnyPocet[i] = quint16(confirmed);
                BulkRow = quint16(i);
                f.SetBackColor(1);
                showSymbol(f, fromStd(soap_unit::rtrSymb[i]));
                f.LabelMealName->setText(fromStd(soap_unit::MealName[i]));
                LastMealText = QString::number(confirmed) + QStringLiteral("ks - ")
                    + fromStd(soap_unit::MealName[i]);
                f.HistorieRefresh(i);
            }
            if (ended || !nextMeal)
                break;
        }
        if (!anyConfirmed) {
            bothLogs(ConfirmationRefused);
            return;
        }
        f.showBulkIssueOverlay();
        bulk = true;
        bulkIssueSignal(f);
    } catch (...) {
        issueFailed(f, BulkIssueFailed);
    }
}

// Order query and outcome tests for the chip of the request this
// transaction runs; the client's results stay this diner's until the last
// test has read them.
ReplyData queryAndDecide(TFormiMealtor &f, const std::string &chip, bool &bulk)
{
    vydejLog(QStringLiteral(" - Odesílám na server požadavek na objednávku \"getOrd\""));
    soap_unit::ClientLockGuard lock;
    // Written in the same hold as the query: a background order check that
    // wrote its own diner's code meanwhile cannot have him queried and
    // confirmed here.
    soap_unit::Cip = chip;
    try {
        soap_unit::GetOrd();
    } catch (...) {
        showNoConnection(f);
        bothLogs(QStringLiteral(" - Nepodařilo se spojit s KVT serverem (vyjímka)"));
    }
    boundPortionCounts();
    const double kredit = soap_unit::KreditInReply ? soap_unit::Kredit : 0;

    const std::string &state = soap_unit::getOrdState;
    if (state == "OK") {
        vydejLog(QStringLiteral(" - Přijata data ze serveru na \"getOrd\""));
        service_unit::LastComm = platform::Clock::now().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ")
            + LongDateText;
        f.NameLabel->setText(fromStd(soap_unit::StravnikName));
        // This screen shows the credit when HideKredit is set.
        const QString creditLine =
            QStringLiteral("Kredit: ") + reader_protocol::formatGeneral(kredit) + QStringLiteral(",- Kč");
        f.CreditLabel->setText(HideKredit ? creditLine : QString());
        f.NameLabel->setVisible(DisplayNameKredit);
        if (InfoTerm) {
            f.MealLabel->setText(soap_unit::itemInLastReply(1) ? fromStd(soap_unit::rtrSymb[1]) : QString());
            f.Beep(200, 0, 0);
        }
        if (soap_unit::MealSize > 4)
            soap_unit::MealSize = 4;
        f.MealSizeLabel->setText(sizeText(soap_unit::MealSize));
    }
    const bool noReply = state.empty();
    // Without a reply the order results still belong to an earlier diner:
    // nothing below may act on them, and none of his data may reach this
    // chip's log line, frames or display message.
    ReplyData data;
    if (noReply) {
        showNoConnection(f);
        vydejLog(QStringLiteral(" - Chyba komunikace (getOrdState=\"\")"));
    } else {
        data = {soap_unit::MealSize, fromStd(soap_unit::StravnikName),
                soap_unit::itemInLastReply(1) ? fromStd(soap_unit::MealName[1]) : QString(), kredit};
    }
    vydejLog(QStringLiteral(" - Strávník: Čip: ") + fromStd(chip) + QStringLiteral(", Jméno: ") + data.dinerName
             + QStringLiteral(", ") + f.MealSizeLabel->text() + QStringLiteral(", Kredit: ")
             + reader_protocol::formatGeneral(data.kredit) + QStringLiteral(",- Kč"));

    if (!noReply) {
        const bool noItems = soap_unit::ordItemCount == 0 && soap_unit::ordItemState == 0;
        if (noItems && !soap_unit::ordItemAllSymb.empty() && state != UnknownChipState && !NemaJidloVzdy) {
            vydejLog(QStringLiteral(" - Mimo čas výdeje"));
            f.SetBackColor(0);
            f.MealLabel->setText(QStringLiteral("!"));
            f.LabelMealName->setText(QStringLiteral("Mimo čas výdeje!"));
            LastMealText = f.LabelMealName->text();
            f.PlaySound(QStringLiteral("mc"));
            refusalSignal(f);
        } else if (noItems && state == "OK" && f.MealLabel->text() != QLatin1String("E")) {
            vydejLog(QStringLiteral(" - Nemá objednávku"));
            f.SetBackColor(0);
            f.MealLabel->setText(QStringLiteral("0"));
            f.PlaySound(QStringLiteral("0*"));
            refusalSignal(f);
        }
        if (noItems && state != "OK") {
            vydejLog(QStringLiteral(" - ") + fromStd(state));
            f.SetBackColor(0);
            f.MealLabel->setText(QStringLiteral("i"));
            f.MealSizeLabel->setText(QStringLiteral("INFO"));
            f.NameLabel->setText(fromStd(state));
            refusalSignal(f);
        }

        const quint32 count1 = portionsOf(1);
        const quint32 count2 = portionsOf(2);
        if ((count1 == 1 && count2 == 0) || (!HromadnyVydej && count1 > 0))
            singleIssue(f);
        else if (count1 > 1 && count2 == 0 && HromadnyVydej)
            bulkIssueOneMeal(f, bulk);
        else if (count2 > 0 && HromadnyVydej)
            bulkIssueSeveralMeals(f, bulk);

        const QString allSymb = fromStd(soap_unit::ordItemAllSymb);
        const QString otherPlaceSymbol = allSymb.size() > 1 ? allSymb.mid(1, 1) : QStringLiteral("L");
        switch (soap_unit::ordItemState) {
        case 1:
            vydejLog(QStringLiteral(" - Už vydáno"));
            f.SetBackColor(0);
            f.MealLabel->setText(QStringLiteral("U"));
            if (!TFormHromadnyVydej::issuedDayListRows().empty())
                f.showBulkIssueOverlay();
            f.HistorieRefresh(1);
            f.PlaySound(QStringLiteral("AA"));
            refusalSignal(f);
            break;
        case 2:
            placeRefusal(f, QStringLiteral(" - Jiné okno"), otherPlaceSymbol, QStringLiteral("Jiné okno!"),
                         QStringLiteral("ll"));
            break;
        case 3:
            placeRefusal(f, QStringLiteral(" - Jiná výdejna"), otherPlaceSymbol, QStringLiteral("Jiná výdejna!"),
                         QString());
            break;
        case 4:
            placeRefusal(f, QStringLiteral(" - Jiné okno nebo čas výdeje"), QStringLiteral("N"),
                         QStringLiteral("NEVÝDEJ!"), QStringLiteral("mc"));
            break;
        default:
            break;
        }
        if (state == UnknownChipState) {
            vydejLog(QStringLiteral(" - Neznámý čip"));
            f.MealLabel->setText(QStringLiteral("F"));
            f.NameLabel->setText(QStringLiteral("Neznámý čip"));
            f.CreditLabel->setText(QStringLiteral("Kód: ") + fromStd(chip));
            f.PlaySound(QStringLiteral("xx"));
            refusalSignal(f);
        }
    }
    return data;
}

void endOfTransaction(TFormiMealtor &f, bool bulk, const ReplyData &data)
{
    // A symbol the server left empty goes out as a blank, never as a NUL
    // byte inside the frames.
    const QString symbol = f.MealLabel->text().isEmpty() ? QStringLiteral(" ") : f.MealLabel->text();
    if (iMealtorReader)
        f.SdpoSerial->write(reader_protocol::EndOfTransactionFrame(StopNextRead, symbol, bulk, ReaderSignal));
    if (PinMode)
        copyResultToPinScreen(f);
    if (imealtor_unit::Display)
        f.SdpoSerial->write(reader_protocol::ExternalDisplayFrame(symbol, bulk, data.mealSize, data.mealName1,
                                                                   data.kredit, f.NameLabel->text(),
                                                                   ClockStamp));
    if (udp_unit::roleOf(UDPDisplay) == udp_unit::Role::Master) {
        try {
            udp_unit::UDPMessage = udp_unit::composeDisplayMessage(udp_unit::displayStateOf(f, data.kredit));
            udp_unit::sendMessage();
        } catch (...) {
            // The issue is complete whether or not its slave hears of it.
        }
    }
    followStopSwitch(f);
}

const QString UnexpectedFailure = QStringLiteral(" - Nepodařilo se dokončit výdej (vyjímka)");

} // namespace

void TFormiMealtor::OnChipTimerTimer()
{
    // Input paths never arm a tick while a transaction runs (requestIssue
    // keeps their requests waiting); should one come all the same, it must
    // not start a transaction inside this one.
    if (TransactionRunning)
        return;
    // A tick that fires after a stop (its timer event already queued when
    // the stop disarmed it) starts nothing.
    if (stopComing()) {
        stopIssuing();
        return;
    }
    TransactionRunning = true;
    runTransaction();
    TransactionRunning = false;
    emit transactionEnded();
    startWaitingIssue();
}

void TFormiMealtor::runTransaction()
{
    bool bulk = false;
    ReplyData data;
    // A failure outside the guarded steps is written down and the end steps
    // still run, so the reader and the display are never left without their
    // frames and the next chip is issued as usual.
    try {
        // The code of the request armed, converted once here; the query
        // sets Cip from this copy again, since a background order check
        // may write its own code there while the screen passes run.
        std::string chip;
        {
            soap_unit::ClientLockGuard lock;
            soap_unit::getOrdState.clear();
            soap_unit::Cip = ArmedCip;
            if (HexToDec != 0 && !ManualCip)
                ConvertHexToDec();
            chip = soap_unit::Cip;
        }
        ManualCip = false;

        hideBulkIssueOverlay();

        // The cleared screen is painted before the blocking query, so the
        // diner sees at once that the chip was taken.
        MealLabel->move(MealLabel->x(), -3);
        QFont nameFont = LabelMealName->font();
        nameFont.setPointSize(45);
        LabelMealName->setFont(nameFont);
        // What the line shows is what the end of a pause gives back: an
        // outcome that writes no meal name of its own must not bring back
        // the diner's before it.
        LabelMealName->clear();
        LastMealText.clear();
        OnChipTimer->setEnabled(false);
        MealLabel->setText(QStringLiteral("-"));
        MealSizeLabel->setText(QStringLiteral("-------"));
        QCoreApplication::processEvents();
        NameLabel->clear();
        CreditLabel->clear();
        HromadnyPocet.fill(0);
        QCoreApplication::processEvents();

        closeScreensInFront();

        wakeScreen();

        if (!ImageStop->isHidden() || isPaused()) {
            PlaySound(QStringLiteral("zv"));
            vydejLog(QStringLiteral(" - Výdej je zastavený"));
            followStopSwitch(*this);
            return;
        }

        data = queryAndDecide(*this, chip, bulk);
    } catch (...) {
        WriteToLog(UnexpectedFailure);
    }
    try {
        endOfTransaction(*this, bulk, data);
    } catch (...) {
        WriteToLog(UnexpectedFailure);
    }
}

void TFormiMealtor::PrintStravenka(bool bulk)
{
    using namespace imealtor_print;
    const VoucherTexts texts{DateLabel->text(),     NameLabel->text(),  LabelMealName->text(), MealLabel->text(),
                             MealSizeLabel->text(), TimeLabel->text(), platform::Clock::now().date()};
    switch (USBPrinter) {
    case 1:
        // A failure goes on to the transaction, which shows it.
        printOnCanvas(texts);
        return;
    case 2:
    case 3: {
        BulkMeals meals;
        if (bulk) {
            if (const TFormHromadnyVydej *overlay = hromadny_vydej_unit::FormHromadnyVydej) {
                for (const QLabel *row : overlay->labelNazev())
                    if (row && !row->isHidden())
                        meals.rows << row->text();
            }
            // The portions this issue confirmed, never the server's count.
            for (int k = 1; k <= 6; ++k) {
                meals.portions[k] = HromadnyPocet[k];
                meals.mealNames[k] = QByteArray::fromStdString(soap_unit::MealName[k]);
            }
        }
        printRaw(escPosVouchers(texts, bulk ? &meals : nullptr, HromadnyTisk),
                 USBPrinter == 2 ? RawTarget::Device : RawTarget::Queue, AppDir, PrintQueue);
        return;
    }
    default:
        return;
    }
}

bool TFormiMealtor::isPaused() const
{
    return fontColor(LabelMealName) == QColor(Qt::blue);
}

void TFormiMealtor::ImagePauseClick()
{
    const QColor color = fontColor(LabelMealName);
    if (color == QColor(Qt::red) || color == QColor(Qt::black)) {
        PausedNameColor = color == QColor(Qt::red) ? QStringLiteral("clRed") : QStringLiteral("clBlack");
        setFontColor(LabelMealName, Qt::blue);
        ImagePauseInvert->show();
        LabelMealName->setText(PauseCaption);
        PauseBlinkCountdown = 2;
    } else {
        setFontColor(LabelMealName, PausedNameColor == QLatin1String("clRed") ? Qt::red : Qt::black);
        LabelMealName->setText(LastMealText);
        ImagePauseInvert->hide();
    }
}

void TFormiMealtor::blinkPauseCaption()
{
    if (PauseBlinkCountdown == 0) {
        if (LabelMealName->text() == PauseCaption) {
            LabelMealName->clear();
            ImagePauseInvert->hide();
        } else {
            LabelMealName->setText(PauseCaption);
            ImagePauseInvert->show();
        }
    }
    if (PauseBlinkCountdown > 0)
        --PauseBlinkCountdown;
}

void TFormiMealtor::showBulkIssueOverlay()
{
    if (hromadny_vydej_unit::FormHromadnyVydej)
        hromadny_vydej_unit::FormHromadnyVydej->show();
}

void TFormiMealtor::hideBulkIssueOverlay()
{
    if (hromadny_vydej_unit::FormHromadnyVydej)
        hromadny_vydej_unit::FormHromadnyVydej->hide();
}
