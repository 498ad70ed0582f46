#include "udp_unit.h"

#include "hromadny_vydej_unit.h"
#include "imealtor_unit.h"
#include "outside_text.h"
#include "reader_protocol.h"
#include "client/soap_unit.h"
#include "platform/timer.h"
#include "platform/udpblocksocket.h"

#include <QHostAddress>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

namespace udp_unit {

Role roleOf(const QString &UDPDisplay)
{
    if (UDPDisplay == QLatin1String("master"))
        return Role::Master;
    if (UDPDisplay == QLatin1String("slave"))
        return Role::Slave;
    return Role::None;
}

QString LinkSettings::ownAddress() const
{
    return role == Role::Master ? masterAddress : slaveAddress;
}

QString LinkSettings::receivePort() const
{
    return role == Role::Master ? slavePort : masterPort;
}

QString LinkSettings::peerAddress() const
{
    return role == Role::Master ? slaveAddress : masterAddress;
}

QString LinkSettings::peerPort() const
{
    return role == Role::Master ? masterPort : slavePort;
}

LinkSettings linkSettings()
{
    using namespace imealtor_unit;
    return {roleOf(UDPDisplay), UDPMasterIPAdr, UDPSlaveIPAdr, UDPMasterPort, UDPSlavePort};
}

QByteArray frame(const QString &body)
{
    return QByteArray(StartTag) + body.toUtf8() + QByteArray(StopTag);
}

namespace {

// The receiver finds a key by the first "key=" anywhere in the message and a
// chip's end by the first "<STOP>", so a name such as
// "Novák Cip1=3001234568<STOP>" would make it issue that chip. In a value
// every "=" becomes U+A78A "꞊" (a short equals sign) and the angle brackets
// of a frame tag become U+2039 "‹" and U+203A "›": the value still reads the
// same on the slave's screen, no real name, meal or history line holds these
// characters, and with no "=" and no tag left in any value every key and tag
// of the message is one the master wrote. A ";" may stay: the slave ends a
// value at it. Other "<" and ">" stay as they are.
QString neutralValue(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('='), QChar(0xA78A));
    for (const char *tag : {StartTag, StopTag}) {
        const QString text = QLatin1String(tag);
        const QString neutral = QChar(0x2039) + text.mid(1, text.size() - 2) + QChar(0x203A);
        out.replace(text, neutral);
    }
    return out;
}

} // namespace

QString composeForwardedChip(const QString &chip)
{
    // U+037E, the Greek question mark, looks like ";".
    return QStringLiteral("Cip1=") + neutralValue(chip).replace(QLatin1Char(';'), QChar(0x037E));
}

QString composeDisplayMessage(const DisplayState &state)
{
    QString body;
    const auto entry = [&body](const QString &key, const QString &value) {
        body += key + QLatin1Char('=') + neutralValue(value) + QStringLiteral("; ");
    };
    entry(QStringLiteral("Druh"), state.druh);
    entry(QStringLiteral("Veli"), state.veli);
    entry(QStringLiteral("StNa"), state.stNa);
    entry(QStringLiteral("Kred"), reader_protocol::formatGeneral(state.kredit));
    entry(QStringLiteral("ChNa"), state.chNa);
    for (int k = 1; k <= 4; ++k)
        entry(QStringLiteral("Por%1").arg(k), state.por[k]);
    entry(QStringLiteral("Por5"), QString());
    entry(QStringLiteral("Por6"), QString());
    for (int k = 1; k <= 21; ++k)
        entry(QStringLiteral("His%1").arg(k), state.his[k]);
    for (int k = 1; k <= 5; ++k) {
        if (state.jid[k])
            entry(QStringLiteral("Jid%1").arg(k), *state.jid[k]);
    }
    return body;
}

DisplayState displayStateOf(const TFormiMealtor &f, double kredit)
{
    DisplayState s;
    s.druh = f.MealLabel->text();
    s.veli = f.MealSizeLabel->text();
    s.stNa = f.NameLabel->text();
    s.kredit = kredit;
    s.chNa = f.LabelMealName->text();
    s.por = {QString(), f.MalaLabel1->text(), f.StredniLabel1->text(), f.VelkaLabel1->text(),
             f.DospelaLabel1->text()};
    for (int k = 1; k <= 21; ++k)
        s.his[k] = imealtor_unit::Historie[k].text + QLatin1Char('|') + imealtor_unit::Historie[k].meal;
    const TFormHromadnyVydej *overlay = hromadny_vydej_unit::FormHromadnyVydej;
    if (overlay && overlay->isVisible()) {
        const auto symbols = overlay->labelJidlo();
        const auto texts = overlay->labelNazev();
        for (int k = 1; k <= 5; ++k) {
            if (!texts[k]->isHidden())
                s.jid[k] = symbols[k]->text() + QLatin1Char('|') + texts[k]->text();
        }
    }
    return s;
}

QString UDPMessage;
ReceivedSlot UDPReceived;

void ReceivedSlot::store(const QByteArray &message)
{
    std::lock_guard lock(m_lock);
    m_message = message;
}

QByteArray ReceivedSlot::load() const
{
    std::lock_guard lock(m_lock);
    return m_message;
}

void ReceivedSlot::clear()
{
    store(QByteArray());
}

std::optional<QByteArray> ReceiveBuffer::add(const QByteArray &datagram)
{
    if (datagram.isEmpty())
        return std::nullopt;
    // A new message begins: an unfinished one before it would otherwise win
    // over it, since keys are found by their first occurrence.
    if (datagram.startsWith(StartTag))
        m_buffer = datagram;
    else
        m_buffer += datagram;
    if (m_buffer.contains(StopTag)) {
        std::optional<QByteArray> message(std::move(m_buffer));
        m_buffer.clear();
        return message;
    }
    // A message is a few kilobytes; a peer that never ends one must not
    // grow the buffer without bound.
    if (m_buffer.size() > MaxPending)
        m_buffer.clear();
    return std::nullopt;
}

namespace {

// One datagram on its way: where it leaves from, where it goes, what it is.
struct Outgoing {
    QString ownAddress;
    QString peerAddress;
    QString peerPort;
    QByteArray datagram;
};

void sendOne(const Outgoing &o)
{
    platform::UdpBlockSocket socket;
    socket.createSocket();
    if (socket.lastError() != 0)
        return;
    // The peer accepts datagrams only from this terminal's own address; on a
    // machine with several, an unbound socket may leave from another one. If
    // the address cannot be bound the datagram still goes, from wherever the
    // system sends it.
    socket.bind(o.ownAddress, QStringLiteral("0"));
    socket.connect(o.peerAddress, o.peerPort);
    if (socket.lastError() == 0)
        socket.sendString(o.datagram);
    socket.closeSocket();
}

} // namespace

// The sending worker: takes the messages in the order they were sent and
// sends each as its own datagram. It lives from the first send to the end
// of the program.
class Thread_0 {
public:
    Thread_0()
        : m_thread([this] { run(); })
    {
    }
    ~Thread_0()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void post(Outgoing o)
    {
        {
            std::lock_guard lock(m_lock);
            m_queue.push_back(std::move(o));
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            Outgoing o;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                // What was sent before the end still goes out.
                if (m_queue.empty())
                    return;
                o = std::move(m_queue.front());
                m_queue.pop_front();
            }
            try {
                sendOne(o);
            } catch (...) {
                // A failed send is lost without a trace, as any other.
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Outgoing> m_queue;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the members above exist
};

// The receiver: binds this terminal's address and port, then takes datagrams
// from the peer until the program ends.
class Thread_1 {
public:
    Thread_1(const LinkSettings &settings, std::function<void()> handOver)
        : m_settings(settings)
        , m_handOver(std::move(handOver))
        , m_thread([this] { run(); })
    {
    }
    ~Thread_1()
    {
        m_stop = true;
        m_socket.interrupt();
        m_thread.join();
    }
    ReceiverState state() const { return m_state; }

private:
    void run()
    {
        try {
            receive();
        } catch (...) {
            // Dead for the rest of the run, silently.
        }
        m_socket.closeSocket();
        m_state = ReceiverState::Dead;
    }

    void receive()
    {
        ReceiveBuffer buffer;
        m_socket.createSocket();
        if (m_socket.lastError() == 0)
            m_socket.bind(m_settings.ownAddress(), m_settings.receivePort());
        if (m_socket.lastError() == 0)
            m_socket.connect(m_settings.masterAddress, m_settings.slavePort);
        if (m_socket.lastError() != 0)
            return;
        const QHostAddress peer(m_settings.peerAddress().trimmed());
        m_state = ReceiverState::Receiving;
        while (!m_stop) {
            const QByteArray datagram = m_socket.recvPacket(1000);
            if (m_stop)
                break;
            if (!datagram.isEmpty()) {
                // A stranger's datagram is dropped at once and costs no
                // pause: a flood of them must not hold the peer's messages
                // back in the socket's queue until the system drops them.
                if (peer.isNull() || QHostAddress(m_socket.getRemoteSinIP()) != peer)
                    continue;
                if (const std::optional<QByteArray> message = buffer.add(datagram)) {
                    UDPReceived.store(*message);
                    m_handOver();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const LinkSettings m_settings;
    const std::function<void()> m_handOver;
    platform::UdpBlockSocket m_socket;
    std::atomic<bool> m_stop{false};
    std::atomic<ReceiverState> m_state{ReceiverState::SettingUp};
    std::thread m_thread; // last: starts once the members above exist
};

namespace {

std::unique_ptr<Thread_0> UDPSendThread;
std::unique_ptr<Thread_1> UDPReceiveThread;

} // namespace

void sendMessage()
{
    const LinkSettings settings = linkSettings();
    if (settings.role == Role::None)
        return;
    if (!UDPSendThread)
        UDPSendThread = std::make_unique<Thread_0>();
    UDPSendThread->post({settings.ownAddress(), settings.peerAddress(), settings.peerPort(), frame(UDPMessage)});
}

void startReceiver(const LinkSettings &settings, std::function<void()> handOver)
{
    UDPReceiveThread.reset();
    if (settings.role == Role::None)
        return;
    UDPReceiveThread = std::make_unique<Thread_1>(settings, std::move(handOver));
}

ReceiverState receiverState()
{
    return UDPReceiveThread ? UDPReceiveThread->state() : ReceiverState::NotStarted;
}

void stopLink()
{
    UDPReceiveThread.reset();
    UDPSendThread.reset();
}

namespace {

// The text after the first "key=" of the message to its end; none when the
// key is absent.
std::optional<QString> restOf(const QString &message, const QString &key)
{
    const QString tag = key + QLatin1Char('=');
    const qsizetype at = message.indexOf(tag);
    if (at < 0)
        return std::nullopt;
    return message.mid(at + tag.size());
}

// The rest up to, not including, its first ";".
QString valueOf(const QString &rest)
{
    const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
    return semicolon < 0 ? rest : rest.left(semicolon);
}

// A history value split at its first "|" and cut at its first ";". It
// applies only when that ";" lies beyond the rest's third character, so an
// empty pair ("|") leaves the pair as it was.
struct HistorySplit {
    bool applies = false;
    QString line;
    QString meal;
};

HistorySplit splitHistory(const QString &rest)
{
    // Positions counted from 1, 0 when absent.
    const qsizetype p = rest.indexOf(QLatin1Char('|')) + 1;
    const qsizetype q = rest.indexOf(QLatin1Char(';')) + 1;
    HistorySplit split;
    if (q <= 3)
        return split;
    split.applies = true;
    split.line = p > 1 ? rest.left(p - 1) : QString();
    split.meal = q - 1 - p > 0 ? rest.mid(p, q - 1 - p) : QString();
    return split;
}

// The display keys of a message on the issuing screen and in Historie.
void showDisplayMessage(TFormiMealtor &f, const QString &message)
{
    using outside_text::capped;
    const auto value = [&message](const QString &key) -> std::optional<QString> {
        const std::optional<QString> rest = restOf(message, key);
        if (!rest)
            return std::nullopt;
        return valueOf(*rest);
    };

    if (const auto druh = value(QStringLiteral("Druh"))) {
        f.MealLabel->setText(capped(*druh));
        const bool red = *druh == QLatin1String("0") || *druh == QLatin1String("U") || *druh == QLatin1String("L");
        f.SetBackColor(red ? 0 : 1);
    }
    if (const auto veli = value(QStringLiteral("Veli")))
        f.MealSizeLabel->setText(capped(*veli));
    if (const auto stNa = value(QStringLiteral("StNa")))
        f.NameLabel->setText(capped(*stNa));
    if (const auto kred = value(QStringLiteral("Kred"))) {
        // The slave's switch means the opposite of the master's own: set, it
        // hides the credit here.
        f.CreditLabel->setText(imealtor_unit::HideKredit
                                   ? QString()
                                   : QStringLiteral("Kredit: ") + capped(*kred) + QStringLiteral(",- Kč"));
    }
    if (const auto chNa = value(QStringLiteral("ChNa"))) {
        f.LabelMealName->setText(capped(*chNa));
        // The master's result is what this screen shows; the end of a pause
        // gives it back, not this terminal's own last diner.
        imealtor_unit::LastMealText = f.LabelMealName->text();
    }
    const std::array<QLabel *, 5> counters{nullptr, f.MalaLabel1, f.StredniLabel1, f.VelkaLabel1, f.DospelaLabel1};
    for (int k = 1; k <= 4; ++k) {
        if (const auto por = value(QStringLiteral("Por%1").arg(k)))
            counters[k]->setText(capped(*por));
    }

    const std::array<QLabel *, 7> lines{nullptr, f.HistorieLabel1, f.HistorieLabel2, f.HistorieLabel3,
                                        f.HistorieLabel4, f.HistorieLabel5, f.HistorieLabel6};
    const std::array<QLabel *, 7> meals{nullptr, f.HistorieMealLabel1, f.HistorieMealLabel2,
                                        f.HistorieMealLabel3, f.HistorieMealLabel4,
                                        f.HistorieMealLabel5, f.HistorieMealLabel6};
    for (int k = 1; k <= 21; ++k) {
        const std::optional<QString> rest = restOf(message, QStringLiteral("His%1").arg(k));
        if (!rest)
            continue;
        const HistorySplit split = splitHistory(*rest);
        if (k <= 6) {
            if (split.applies) {
                lines[k]->setText(capped(split.line));
                meals[k]->setText(capped(split.meal));
            }
            imealtor_unit::Historie[k] = {lines[k]->text(), meals[k]->text()};
        } else if (split.applies) {
            imealtor_unit::Historie[k] = {capped(split.line), capped(split.meal)};
        }
    }
}

// A forwarded chip: the text after "Cip1=" up to the stop tag, and no
// further than its value's end, so that whatever else a datagram carries
// never becomes part of the code.
void takeForwardedChip(TFormiMealtor &f, const QString &message)
{
    const std::optional<QString> rest = restOf(message, QStringLiteral("Cip1"));
    if (!rest)
        return;
    const qsizetype stop = rest->indexOf(QLatin1String(StopTag));
    const QString chip = stop < 0 ? QString() : outside_text::capped(valueOf(rest->left(stop)));
    // A chip of at least three characters is issued here, as it is.
    if (chip.size() >= 3)
        f.requestIssue({chip.toStdString(), true, IssueSource::Slave});
    else
        f.storeCipWhenIdle(chip.toStdString());
}

} // namespace

void interpret(TFormiMealtor &f, const QString &message)
{
    // The slave's messages carry nothing but a chip: any other key in one
    // is not the slave's and must not touch the master's screen or history.
    if (roleOf(imealtor_unit::UDPDisplay) != Role::Master)
        showDisplayMessage(f, message);
    takeForwardedChip(f, message);
}

void resetForTest()
{
    stopLink();
    UDPMessage.clear();
    UDPReceived.clear();
}

} // namespace udp_unit
