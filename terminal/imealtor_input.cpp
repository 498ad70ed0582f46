// Chip input: the card reader's lines, the bar-code scanner box, the test
// buttons, the reader's dead time and the stop switch. Every path (these,
// the PIN screen, the replacement issue and the UDP link) ends the same way:
// requestIssue puts the code in Cip and enables OnChipTimer, so that the
// issuing transaction runs on its next tick, or keeps it waiting while
// another issue is under way.
#include "imealtor_unit.h"

#include "config_unit.h"
#include "client/soap_unit.h"
#include "platform/clock.h"
#include "platform/gpiopin.h"
#include "platform/serialline.h"
#include "platform/terminationsignals.h"
#include "platform/timer.h"
#include "reader_protocol.h"
#include "service_unit.h"
#include "udp_unit.h"

#include <algorithm>
#include <exception>
#include <string>

using namespace imealtor_unit;

namespace {

const std::string WrongPin = "Špatný PIN";

// Cip is shared with the service client; a background order check may be
// reading it, so it is written under the client's lock.
void setCip(std::string code)
{
    soap_unit::ClientLockGuard lock;
    soap_unit::Cip = std::move(code);
}

// Replacement-issue and portions chips: a configured code of at least eight
// characters anywhere within the chip code.
bool containsSpecialChip(const QByteArray &code, const QString &special)
{
    const QByteArray s = special.toUtf8();
    return s.size() >= 8 && code.contains(s);
}

bool isServiceChip(const QByteArray &code)
{
    if (ServiceChips.isEmpty())
        return false;
    for (int i = 1; i <= 5; ++i) {
        // A slot left empty by a short ServiceChips text matches nothing:
        // an empty reader line must not open the service menu.
        if (!ServiceChip[i].isEmpty() && code == ServiceChip[i].toUtf8())
            return true;
    }
    return false;
}

} // namespace

void TFormiMealtor::SdpoSerialRxData()
{
    ReaderBuffer.append(SdpoSerial->readAll(), platform::Clock::monotonicMs());
    // Dead time: what the reader sends meanwhile is dropped.
    if (ReaderStopTimer->enabled()) {
        ReaderBuffer.clear();
        return;
    }
    // Only the first line counts; the rest of the buffer goes with it.
    const std::optional<QByteArray> line = ReaderBuffer.takeLine();
    if (!line)
        return;

    using reader_protocol::LineKind;
    const LineKind kind = reader_protocol::lineKind(*line, PinKeyboard);
    if (kind == LineKind::Status) {
        showReaderStatus(reader_protocol::readerVersionText(*line),
                         reader_protocol::readerInterferenceText(*line));
        return;
    }

    // A keypad line carries a PIN: it never reaches the log.
    const bool logChip = CipWriteToLog && kind == LineKind::Chip;
    if (logChip)
        WriteToLog(QStringLiteral(" - Čip ze čtečky před případnými konverzemi a ořezem: ")
                   + QString::fromUtf8(line->left(10)));

    const QByteArray code = reader_protocol::cutChipCode(
        *line, {CipLength, MifareNotDrevan, SpecialConvert});
    // A code that opens a screen stays in Cip too: the service menu's server
    // test asks about the last chip read.
    storeCipWhenIdle(code.toStdString());

    if (logChip)
        WriteToLog(QStringLiteral(" - Čip ze čtečky po případných konverzích:            ")
                   + QString::fromUtf8(code));

    // Special chips open their screens instead of issuing: no acknowledgement.
    if (containsSpecialChip(code, NahrVydejCip)) {
        ReplacementChipRead = true;
        NameLabelClick();
        return;
    }
    if (containsSpecialChip(code, PorceScreenCip)) {
        PortionsChipRead = true;
        ImageGreenClick();
        return;
    }
    if (isServiceChip(code)) {
        openServiceMenuForServiceChip();
        return;
    }

    const std::string chip = kind == LineKind::Keypad ? searchKeypadPin(code) : code.toStdString();
    // A dropped request is not acknowledged, as a line in the dead time.
    if (requestIssue({chip, false, IssueSource::Reader}))
        acknowledgeRead();
}

std::string TFormiMealtor::searchKeypadPin(const QByteArray &code)
{
    // Held until the chip code is read, so no other call replaces the results first.
    soap_unit::ClientLockGuard lock;
    const std::optional<QString> value = reader_protocol::keypadSearchValue(code);
    if (!value) {
        // Not digits: no diner can have that PIN, and the typed characters
        // must not travel on as a chip code into the issue and its logs.
        return WrongPin;
    }
    soap_unit::SearchField = "pin";
    soap_unit::SearchValue = value->toStdString();
    try {
        soap_unit::GetSearchList();
    } catch (const std::exception &) {
        // A failed search leaves the no-match marker: the PIN is wrong.
    }
    return soap_unit::SearchRows[1][1] != "End" ? soap_unit::SearchRows[1][2] : WrongPin;
}

void TFormiMealtor::acknowledgeRead()
{
    if (iMealtorReader)
        SdpoSerial->write(reader_protocol::ReadAckFrame(StopNextRead));
    else
        SdpoSerial->write(reader_protocol::acknowledgementByte());

    if (StopNextRead > 0 && !ReaderStopTimer->enabled()) {
        ReaderStopTimer->setInterval(StopNextRead);
        ReaderStopTimer->setEnabled(true);
        ReaderEnablePin->setValue(0);
    }
}

void TFormiMealtor::EditScannerChange()
{
    if (!BarScanner)
        return;
    const std::optional<QString> code = reader_protocol::scannerCip(EditScanner->text(), BarNumber);
    if (!code)
        return;
    EditScanner->clear();
    requestIssue({code->toStdString(), false, IssueSource::Scanner});
}

void TFormiMealtor::ButtonCip1Click()
{
    requestIssue({Cip1.toStdString(), false, IssueSource::TestButton});
}

void TFormiMealtor::ButtonCip2Click()
{
    requestIssue({Cip2.toStdString(), false, IssueSource::TestButton});
}

void TFormiMealtor::ButtonCip3Click()
{
    requestIssue({Cip3.toStdString(), false, IssueSource::TestButton});
}

// One transaction at a time. The transaction lets other handlers run while
// it paints; an input path that runs there must neither start a second
// transaction inside it nor replace its Cip or ManualCip, so its request
// waits here and starts once the running one has ended.
bool TFormiMealtor::requestIssue(IssueRequest request)
{
    // The program is ending: a diner whose meal would be confirmed after
    // the end is logged and the reader closed gets no frame, no result and
    // no line, so nothing is taken (nor acknowledged) any more.
    if (stopComing())
        return false;
    if (!issueUnderWay()) {
        armIssue(request);
        return true;
    }
    if (WaitingIssues.size() >= MaxWaitingIssues)
        return false;
    WaitingIssues.push_back(std::move(request));
    return true;
}

bool TFormiMealtor::issueUnderWay() const
{
    return TransactionRunning || OnChipTimer->enabled();
}

bool TFormiMealtor::issueUnderWay(IssueSource source) const
{
    if (issueUnderWay() && CurrentIssue == source)
        return true;
    return std::any_of(WaitingIssues.begin(), WaitingIssues.end(),
                       [source](const IssueRequest &r) { return r.source == source; });
}

void TFormiMealtor::storeCipWhenIdle(std::string code)
{
    if (!issueUnderWay())
        setCip(std::move(code));
}

void TFormiMealtor::armIssue(const IssueRequest &request)
{
    setCip(request.cip);
    ArmedCip = request.cip;
    ManualCip = request.manual;
    CurrentIssue = request.source;
    OnChipTimer->setEnabled(true);
}

void TFormiMealtor::startWaitingIssue()
{
    CurrentIssue.reset();
    if (WaitingIssues.empty())
        return;
    const IssueRequest next = std::move(WaitingIssues.front());
    WaitingIssues.pop_front();
    armIssue(next);
}

void TFormiMealtor::stopIssuing()
{
    StopTaken = true;
    WaitingIssues.clear();
    OnChipTimer->setEnabled(false);
}

bool TFormiMealtor::stopComing()
{
    return StopTaken || platform::TerminationSignals::arrived();
}

void TFormiMealtor::ReaderStopTimerTimer()
{
    ReaderStopTimer->setEnabled(false);
    // The stop switch keeps the reader blocked; TimerButton releases it.
    if (!(Tlacitko && StopSwitchPin->value() == 1))
        ReaderEnablePin->setValue(1);
}

void TFormiMealtor::TimerButtonTimer()
{
    if (StopSwitchPin->value() != 0 || ImageStop->isHidden())
        return;
    if (iMealtorReader)
        SdpoSerial->write(reader_protocol::ReleaseFrame());
    ImageStop->hide();
    ReaderEnablePin->setValue(1);
}

void TFormiMealtor::TimerUDPTimer()
{
    TimerUDP->setEnabled(false);
    udp_unit::interpret(*this, QString::fromUtf8(udp_unit::UDPReceived.load()));
}

void TFormiMealtor::ConvertHexToDec()
{
    soap_unit::ClientLockGuard lock;
    soap_unit::Cip =
        reader_protocol::ConvertHexToDec(QByteArray::fromStdString(soap_unit::Cip)).toStdString();
}

// The screens below come with their own modules; until then the issuing
// screen stays in front.

void TFormiMealtor::showReaderStatus(const QString &version, const QString &interference)
{
    TFormConfig *config = config_unit::FormConfig;
    if (!config)
        return;
    config->LabelReaderVerze->setText(version);
    config->LabelRuseni->setText(interference);
}

void TFormiMealtor::openServiceMenuForServiceChip()
{
    service_unit::openServiceMenu(service_unit::ServiceEntry::ServiceChip, this);
}
