#pragma once
// The link between two terminals at one counter. A master mirrors the result
// of each of its transactions onto its slave's issuing screen; a slave
// forwards the chip code of a diner chosen on its replacement-issue screen to
// the master, which issues him. One datagram per message, plain UTF-8 text
// "<START>" + body + "<STOP>", no acknowledgement, no retry: the link fails
// silently on both sides.
//
// Threads: the sending worker (Thread_0) only sends its own copies; the
// receiver (Thread_1) only receives and stores the last whole message in
// UDPReceived, then asks the user-interface thread to enable TimerUDP. Neither
// touches a widget or a timer.
#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <mutex>
#include <optional>

class TFormiMealtor;

namespace udp_unit {

enum class Role { None, Master, Slave };

// "master" or "slave" exactly; any other text (case differs, empty) is no link.
Role roleOf(const QString &UDPDisplay);

// The addresses and ports of the configuration, seen from one terminal.
struct LinkSettings {
    Role role = Role::None;
    QString masterAddress; // UDPMasterIPAdr
    QString slaveAddress;  // UDPSlaveIPAdr
    QString masterPort;    // UDPMasterPort: master-to-slave messages
    QString slavePort;     // UDPSlavePort: slave-to-master messages

    // This terminal's address: its receiver binds it, its sender sends from it.
    QString ownAddress() const;
    // The port this terminal receives on.
    QString receivePort() const;
    // The peer's address: the destination of sends and the only accepted source.
    QString peerAddress() const;
    // The port the peer receives on.
    QString peerPort() const;
};

// The link as the configuration read by LoadIni describes it.
LinkSettings linkSettings();

inline constexpr char StartTag[] = "<START>";
inline constexpr char StopTag[] = "<STOP>";

// One datagram: "<START>" + the body in UTF-8 + "<STOP>".
QByteArray frame(const QString &body);

// What the display message carries, read off the master's screen.
struct DisplayState {
    QString druh;                   // MealLabel
    QString veli;                   // MealSizeLabel
    QString stNa;                   // NameLabel
    double kredit = 0;              // Kredit of the last order reply
    QString chNa;                   // LabelMealName
    std::array<QString, 5> por;     // [1..4] MalaLabel1, StredniLabel1, VelkaLabel1, DospelaLabel1
    std::array<QString, 22> his;    // [1..21] history pairs "line|meal", newest first
    // [1..5] bulk-overlay rows as "symbol|text"; a row the overlay does not
    // show (or the hidden overlay) is absent and sends no entry.
    std::array<std::optional<QString>, 6> jid;
};

// The display message body: "Druh=...; Veli=...; ..." with every entry
// followed by "; ". No value carries an "=" or a frame tag: they are written
// as look-alike characters, so the slave reads only the master's own keys.
QString composeDisplayMessage(const DisplayState &state);

// The forwarded-chip message body: "Cip1=" + the chip. The chip is written
// as the display message's values are, and a ";" as a look-alike too: the
// master ends the chip at the first ";", and a code cut there could be
// another diner's.
QString composeForwardedChip(const QString &chip);

// The issuing screen as it now stands, for the display message.
DisplayState displayStateOf(const TFormiMealtor &form, double kredit);

// Payload of the next send, without the frame; user-interface thread only.
extern QString UDPMessage;

// Sends UDPMessage to the peer as one datagram, from the sending worker: the
// caller never waits for the network. Messages go out in the order they were
// sent; without a role nothing is sent.
void sendMessage();

// The last whole message the receiver took off the wire, frame included.
class ReceivedSlot {
public:
    void store(const QByteArray &message);
    QByteArray load() const;
    void clear();

private:
    mutable std::mutex m_lock;
    QByteArray m_message;
};
extern ReceivedSlot UDPReceived;

// Collects datagrams into whole messages. A message is complete once the
// collected text holds "<STOP>". A datagram that begins with "<START>" starts
// afresh (what was collected without a "<STOP>" is dropped), and so does a
// collection that passes MaxPending bytes without one.
class ReceiveBuffer {
public:
    static constexpr qsizetype MaxPending = 64 * 1024;
    std::optional<QByteArray> add(const QByteArray &datagram);

private:
    QByteArray m_buffer;
};

// The receiver's life: not started, setting up, receiving, or dead (its
// set-up failed, or it was stopped).
enum class ReceiverState { NotStarted, SettingUp, Receiving, Dead };

// Starts the receiver of this terminal's role; `handOver` runs in the
// receiver's thread after each whole message has been stored.
void startReceiver(const LinkSettings &settings, std::function<void()> handOver);
ReceiverState receiverState();
// Stops the receiver and the sending worker and waits for both; the program
// calls it before it ends.
void stopLink();

// Acts on a received message. A master takes only the forwarded chip from
// it and issues that; any other terminal also shows the display keys on its
// issuing screen.
void interpret(TFormiMealtor &form, const QString &message);

// Back to the state before the program's start; stops the link first.
void resetForTest();

} // namespace udp_unit
