// The display message a master sends after each transaction, and what a
// received message does to the issuing screen.
#include "udp_fixture.h"

#include "client/soap_unit.h"
#include "platform/timer.h"

#include <optional>
#include <tuple>
#include <vector>

using namespace imealtor_unit;

namespace {

// "HisK=|; " for every history pair from..to that the master has not filled.
QString emptyPairs(int from, int to)
{
    QString out;
    for (int k = from; k <= to; ++k)
        out += QStringLiteral("His%1=|; ").arg(k);
    return out;
}

QString received(const std::optional<udptest::Datagram> &d)
{
    return d ? QString::fromUtf8(d->data) : QStringLiteral("(nothing)");
}

// The external display's frame of the transaction just ended: its pieces up
// to the name, then the clock stamp of that moment.
QByteArray displayFrame(const QString &pieces)
{
    return QByteArray::fromHex("BB") + "E1" + pieces.toUtf8() + ';' + ClockStamp.toUtf8() + ';' + char(0xAB);
}

} // namespace

TEST_F(UdpTest, MasterSendsEveryTransactionToItsSlave)
{
    udptest::PeerSocket slave;
    ASSERT_TRUE(slave.bind(udptest::SlaveAddress, masterPort));
    startLinkedTerminal("master", "HromadnyVydej=1\n");

    // One portion; the history holds one transaction.
    readChip("3000000001");
    std::optional<udptest::Datagram> d = slave.receive();
    ASSERT_TRUE(d) << "the master sent nothing";
    // From the master's own address, which the slave accepts.
    EXPECT_EQ(d->sender, udptest::MasterAddress);
    EXPECT_EQ(received(d),
              QStringLiteral("<START>Druh=1; Veli=VELKÁ; StNa=Zelený Karel; Kred=152.5; ChNa=Svíčková; "
                             "Por1=---; Por2=---; Por3=49; Por4=---; Por5=; Por6=; "
                             "His1=10:00:02 - Zelený Karel|V: O1; ")
                  + emptyPairs(2, 21) + QStringLiteral("<STOP>"));

    // A bulk issue of three meals: the overlay shows three rows.
    clock.advance(3000);
    readChip("3000000002");
    d = slave.receive();
    EXPECT_EQ(received(d),
              QStringLiteral("<START>Druh=3; Veli=VELKÁ; StNa=Modrá Eva; Kred=-40; ChNa=Rizoto; "
                             "Por1=---; Por2=---; Por3=49; Por4=---; Por5=; Por6=; "
                             "His1=10:00:05 - Modrá Eva|1x: O3; His2=10:00:05 - Modrá Eva|1x: O2; "
                             "His3=10:00:05 - Modrá Eva|1x: O1; His4=10:00:02 - Zelený Karel|V: O1; ")
                  + emptyPairs(5, 21)
                  + QStringLiteral("Jid1=1|Svíčková-1x; Jid2=2|Řízek-1x; Jid3=3|Rizoto-1x; <STOP>"));

    // A refusal goes out as well, whatever the credit line of the screen
    // says; an unknown chip's reply carries no account, so its credit is 0,
    // never the diner's before.
    clock.advance(3000);
    readChip("9999999999");
    d = slave.receive();
    EXPECT_TRUE(received(d).startsWith(
        QStringLiteral("<START>Druh=F; Veli=INFO; StNa=Neznámý čip; Kred=0; ChNa=; ")))
        << received(d).toStdString();
    EXPECT_FALSE(received(d).contains(QStringLiteral("Jid"))) << "the overlay is hidden";
}

// A bulk issue whose server ran out of one meal tells the slave only what
// it confirmed: no row and no history pair for the refused meal.
TEST_F(UdpTest, BulkIssueSendsOnlyTheConfirmedMeals)
{
    udptest::PeerSocket slave;
    ASSERT_TRUE(slave.bind(udptest::SlaveAddress, masterPort));
    startLinkedTerminal("master", "HromadnyVydej=1\n");

    // Two Svíčková, no Buchty, one of three Knedlíky.
    readChip("1000000027");
    const std::optional<udptest::Datagram> d = slave.receive();
    EXPECT_EQ(received(d),
              QStringLiteral("<START>Druh=8; Veli=VELKÁ; StNa=Sýkora Jan; Kred=27; ChNa=Knedlíky; "
                             "Por1=---; Por2=---; Por3=---; Por4=---; Por5=; Por6=; "
                             "His1=10:00:02 - Sýkora Jan|1x: O8; His2=10:00:02 - Sýkora Jan|2x: O1; ")
                  + emptyPairs(3, 21) + QStringLiteral("Jid1=1|Svíčková-2x; Jid3=8|Knedlíky-1x; <STOP>"));
}

// A chip whose order query gets no reply carries nothing of the diner
// before it: no name, size, meal or credit in the issue log, the display
// frame, the screen or the message to the slave.
TEST_F(UdpTest, NoReplyCarriesNothingOfTheDinerBefore)
{
    udptest::PeerSocket slave;
    ASSERT_TRUE(slave.bind(udptest::SlaveAddress, masterPort));
    startLinkedTerminal("master");
    readChip("3000000001");
    ASSERT_TRUE(slave.receive()) << "the good diner's message";
    clock.advance(3000);
    reader.readAvailable();

    // The reply a byte every half second: the call's deadline ends it.
    useShortTimeouts();
    ASSERT_TRUE(sim.control({{"fault", QJsonObject{{"mode", "trickle"}, {"intervalMs", 500}, {"count", 1}}}}));
    readChip("1000000003");

    const QStringList vydej = logFile(QStringLiteral("Vydej.log"));
    EXPECT_EQ(vydej.mid(vydej.size() - 2),
              (QStringList{QStringLiteral(" - Chyba komunikace (getOrdState=\"\")"),
                           QStringLiteral(" - Strávník: Čip: 1000000003, Jméno: , -------, Kredit: 0,- Kč")}));

    EXPECT_EQ(form->MealLabel->text(), QStringLiteral("E"));
    EXPECT_EQ(form->MealSizeLabel->text(), QStringLiteral("-------"));
    EXPECT_EQ(form->NameLabel->text(), QStringLiteral("Nepodařilo se spojit"));
    EXPECT_EQ(form->CreditLabel->text(), QStringLiteral("s KVT serverem"));
    EXPECT_EQ(form->LabelMealName->text(), QString());

    // The read's acknowledgement, the end of the transaction (the good
    // diner's signal stays), then the display frame.
    const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    const QByteArray endOfTransaction = QByteArray::fromHex("BB52000045025A5AAB");
    const QByteArray display = displayFrame(QStringLiteral("E0;0;Nepodařilo se spojit"));
    EXPECT_EQ(reader.read(ack.size() + endOfTransaction.size() + display.size()).toHex(' '),
              (ack + endOfTransaction + display).toHex(' '));

    const std::optional<udptest::Datagram> d = slave.receive();
    EXPECT_EQ(received(d),
              QStringLiteral("<START>Druh=E; Veli=-------; StNa=Nepodařilo se spojit; Kred=0; ChNa=; "
                             "Por1=---; Por2=---; Por3=49; Por4=---; Por5=; Por6=; "
                             "His1=10:00:02 - Zelený Karel|V: O1; ")
                  + emptyPairs(2, 21) + QStringLiteral("<STOP>"));
}

// After a good diner, a reply that carries no account (an unknown chip's,
// which carries no item either, then a known diner's whose order belongs to
// another canteen) gives credit 0 and no meal name in the issue log, on the
// screen, in the display frame and in the message to the slave, never the
// values the client kept from the diner before; the history takes no meal
// of his either.
TEST_F(UdpTest, RepliesWithoutAccountOrItemsCarryNothingOfTheDinerBefore)
{
    udptest::PeerSocket slave;
    ASSERT_TRUE(slave.bind(udptest::SlaveAddress, masterPort));
    startLinkedTerminal("master", "HideKredit=1\n");
    readChip("3000000001");
    ASSERT_TRUE(slave.receive()) << "the good diner's message";
    ASSERT_EQ(form->CreditLabel->text(), QStringLiteral("Kredit: 152.5,- Kč"));

    const QString goodDiner = QStringLiteral("10:00:02 - Zelený Karel|V: O1; ");
    const struct {
        const char *chip;
        QStringList vydej; // the issue log from the diner line on
        QString meal, size, name, credit, mealName;
        char frameSymbol;
        QString display;
        QString message;
    } cases[] = {
        {"9999999999",
         {QStringLiteral(" - Strávník: Čip: 9999999999, Jméno:  , -------, Kredit: 0,- Kč"),
          QStringLiteral(" - Neznamý čip"), QStringLiteral(" - Neznámý čip")},
         QStringLiteral("F"), QStringLiteral("INFO"), QStringLiteral("Neznámý čip"), QStringLiteral("Kód: 9999999999"),
         QString(), 'F', QStringLiteral("F0;0;Neznámý čip"),
         QStringLiteral("<START>Druh=F; Veli=INFO; StNa=Neznámý čip; Kred=0; ChNa=; "
                        "Por1=---; Por2=---; Por3=49; Por4=---; Por5=; Por6=; His1=")
             + goodDiner + emptyPairs(2, 21) + QStringLiteral("<STOP>")},
        {"3000000003",
         {QStringLiteral(" - Strávník: Čip: 3000000003, Jméno: Lesní Ema, VELKÁ, Kredit: 0,- Kč"),
          QStringLiteral(" - Jiná výdejna")},
         QStringLiteral("2"), QStringLiteral("VELKÁ"), QStringLiteral("Lesní Ema"), QStringLiteral("Kredit: 0,- Kč"),
         QStringLiteral("Jiná výdejna!"), '2', QStringLiteral("23;0;Lesní Ema"),
         QStringLiteral("<START>Druh=2; Veli=VELKÁ; StNa=Lesní Ema; Kred=0; ChNa=Jiná výdejna!; "
                        "Por1=---; Por2=---; Por3=49; Por4=---; Por5=; Por6=; "
                        "His1=10:00:08 - Lesní Ema|V: L2; His2=")
             + goodDiner + emptyPairs(3, 21) + QStringLiteral("<STOP>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chip);
        clock.advance(3000);
        reader.readAvailable();
        readChip(c.chip);

        const QStringList vydej = logFile(QStringLiteral("Vydej.log"));
        EXPECT_EQ(vydej.mid(vydej.size() - c.vydej.size()), c.vydej);

        EXPECT_EQ(form->MealLabel->text(), c.meal);
        EXPECT_EQ(form->MealSizeLabel->text(), c.size);
        EXPECT_EQ(form->NameLabel->text(), c.name);
        EXPECT_EQ(form->CreditLabel->text(), c.credit);
        EXPECT_EQ(form->LabelMealName->text(), c.mealName);

        // The read's acknowledgement, the end of the transaction with the
        // refusal's signal, then the display frame.
        const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
        const QByteArray endOfTransaction =
            QByteArray::fromHex("BB520000") + c.frameSymbol + char(0x0A) + QByteArray::fromHex("5A5AAB");
        const QByteArray display = displayFrame(c.display);
        EXPECT_EQ(reader.read(ack.size() + endOfTransaction.size() + display.size()).toHex(' '),
                  (ack + endOfTransaction + display).toHex(' '));

        EXPECT_EQ(received(slave.receive()), c.message);
    }
}

class InterpretTest : public TerminalTest {
protected:
    void SetUp() override
    {
        TerminalTest::SetUp();
        soap_unit::resetForTest();
    }
    void TearDown() override
    {
        TerminalTest::TearDown();
        soap_unit::resetForTest();
        udp_unit::resetForTest();
    }

    // A terminal whose screen and history hold known texts, on the given
    // background (red or green).
    void startWith(const QByteArray &keys, bool red)
    {
        form.reset();
        imealtor_unit::resetForTest(appDir());
        writeIni("[Terminal]\n" + keys);
        create();
        const std::array<QLabel *, 9> labels{form->MealLabel,     form->MealSizeLabel, form->NameLabel,
                                             form->CreditLabel,   form->LabelMealName, form->MalaLabel1,
                                             form->StredniLabel1, form->VelkaLabel1,   form->DospelaLabel1};
        for (QLabel *label : labels)
            label->setText(QStringLiteral("old ") + label->objectName());
        for (int k = 1; k <= 6; ++k) {
            historyLabel(k)->setText(QStringLiteral("label line %1").arg(k));
            historyMealLabel(k)->setText(QStringLiteral("label meal %1").arg(k));
        }
        for (int k = 1; k <= 21; ++k)
            Historie[k] = {QStringLiteral("store line %1").arg(k), QStringLiteral("store meal %1").arg(k)};
        form->SetBackColor(red ? 0 : 1);
        soap_unit::Cip = "previous";
    }

    QLabel *historyLabel(int k) const
    {
        return form->findChild<QLabel *>(QStringLiteral("HistorieLabel%1").arg(k));
    }
    QLabel *historyMealLabel(int k) const
    {
        return form->findChild<QLabel *>(QStringLiteral("HistorieMealLabel%1").arg(k));
    }
    bool isRed() const { return !form->ImageRed->isHidden() && form->ImageGreen->isHidden(); }
};

TEST_F(InterpretTest, ReceivedMessageChangesWhatItNames)
{
    struct HistoryPair {
        int k;
        const char *text;
        const char *meal;
    };
    const struct {
        const char *what;
        QByteArray keys;
        QString message;
        std::vector<std::pair<const char *, QString>> labels; // objectName, text
        std::optional<bool> red = std::nullopt; // the background afterwards; none: as it was
        std::vector<HistoryPair> history = {};
        bool issues = false;
        const char *cip = "previous";
    } cases[] = {
        {"a whole display message", "",
         QStringLiteral("<START>Druh=0; Veli=STŘEDNÍ; StNa=Nová Eva; Kred=152.5; ChNa=Mimo čas; Por1=3; Por2=4; "
                        "Por3=5; Por4=6; Por5=; Por6=; His1=10:00:02 - Nová Eva|S: O1; His2=|; "
                        "His7=09:59:00 - Malý Adam|D: O4; <STOP>"),
         {{"MealLabel", "0"},
          {"MealSizeLabel", "STŘEDNÍ"},
          {"NameLabel", "Nová Eva"},
          {"CreditLabel", "Kredit: 152.5,- Kč"},
          {"LabelMealName", "Mimo čas"},
          {"MalaLabel1", "3"},
          {"StredniLabel1", "4"},
          {"VelkaLabel1", "5"},
          {"DospelaLabel1", "6"},
          {"HistorieLabel1", "10:00:02 - Nová Eva"},
          {"HistorieMealLabel1", "S: O1"},
          {"HistorieLabel2", "label line 2"},
          {"HistorieMealLabel2", "label meal 2"},
          {"HistorieLabel3", "label line 3"}},
         true,
         {{1, "10:00:02 - Nová Eva", "S: O1"},
          // An empty pair on the screen: the pair becomes what the screen shows.
          {2, "label line 2", "label meal 2"},
          {3, "store line 3", "store meal 3"},
          {7, "09:59:00 - Malý Adam", "D: O4"},
          {8, "store line 8", "store meal 8"}}},
        {"already issued is red", "", QStringLiteral("<START>Druh=U; <STOP>"),
         {{"MealLabel", "U"}, {"MealSizeLabel", "old MealSizeLabel"}}, true},
        {"other window is red", "", QStringLiteral("<START>Druh=L; <STOP>"), {{"MealLabel", "L"}}, true},
        {"a symbol is green", "", QStringLiteral("<START>Druh=1; <STOP>"), {{"MealLabel", "1"}}, false},
        // The master paints these red; the slave does not.
        {"not issued is green", "", QStringLiteral("<START>Druh=N; <STOP>"), {{"MealLabel", "N"}}, false},
        {"outside serving time is green", "", QStringLiteral("<START>Druh=!; <STOP>"), {{"MealLabel", "!"}}, false},
        {"a server message is green", "", QStringLiteral("<START>Druh=i; <STOP>"), {{"MealLabel", "i"}}, false},
        {"credit shown", "HideKredit=0\n", QStringLiteral("<START>Kred=-40; <STOP>"),
         {{"CreditLabel", "Kredit: -40,- Kč"}}},
        {"credit hidden by this terminal's switch", "HideKredit=1\n", QStringLiteral("<START>Kred=152.5; <STOP>"),
         {{"CreditLabel", ""}}},
        {"lone bars leave the pairs", "", QStringLiteral("<START>His1=|; His8=|; <STOP>"),
         {{"HistorieLabel1", "label line 1"}, {"HistorieMealLabel1", "label meal 1"}},
         std::nullopt,
         {{1, "label line 1", "label meal 1"}, {8, "store line 8", "store meal 8"}}},
        {"a semicolon cuts a value, a bar in a line splits there", "",
         QStringLiteral("<START>StNa=Novák; Jan; His2=Ja|n|S: 1; His9=10:00 - A|B; C|D; His10=|xy; His11=a|; <STOP>"),
         {{"NameLabel", "Novák"}, {"HistorieLabel2", "Ja"}, {"HistorieMealLabel2", "n|S: 1"}},
         std::nullopt,
         {{2, "Ja", "n|S: 1"}, {9, "10:00 - A", "B"}, {10, "", "xy"}, {11, "store line 11", "store meal 11"}}},
        {"an overlong text is capped", "", QStringLiteral("<START>StNa=") + QString(1000, QLatin1Char('x'))
                                               + QStringLiteral("; <STOP>"),
         {{"NameLabel", QString(300, QLatin1Char('x'))}}},
        {"keys that are not shown", "", QStringLiteral("<START>Por5=7; Por6=8; Jid1=1|Svíčková-1x; <STOP>"),
         {{"MealLabel", "old MealLabel"}, {"LabelMealName", "old LabelMealName"}}},
        {"a forwarded chip is issued", "", QStringLiteral("<START>Cip1=1000000001<STOP>"), {}, std::nullopt, {},
         true, "1000000001"},
        {"a chip of three characters is issued", "", QStringLiteral("<START>Cip1=123<STOP>"), {}, std::nullopt, {},
         true, "123"},
        {"a chip of two characters starts nothing", "", QStringLiteral("<START>Cip1=12<STOP>"), {}, std::nullopt,
         {}, false, "12"},
        {"a chip without stop tag starts nothing", "", QStringLiteral("<START>Cip1=1000000001"), {}, std::nullopt,
         {}, false, ""},
        {"display keys and a chip in one message", "",
         QStringLiteral("<START>Druh=0; StNa=Novák Jan; Cip1=1000000007<STOP>"),
         {{"MealLabel", "0"}, {"NameLabel", "Novák Jan"}}, true, {}, true, "1000000007"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The background starts as the opposite of the one expected.
        startWith(c.keys, c.red ? !*c.red : false);
        udp_unit::UDPReceived.store(c.message.toUtf8());
        form->TimerUDP->setEnabled(true);
        clock.advance(100);

        EXPECT_FALSE(form->TimerUDP->enabled());
        for (const auto &[name, text] : c.labels) {
            const QLabel *label = form->findChild<QLabel *>(QLatin1String(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->text(), text) << name;
        }
        EXPECT_EQ(isRed(), c.red.value_or(false));
        for (const HistoryPair &h : c.history) {
            EXPECT_EQ(Historie[h.k].text, QString::fromUtf8(h.text)) << "pair " << h.k;
            EXPECT_EQ(Historie[h.k].meal, QString::fromUtf8(h.meal)) << "pair " << h.k;
        }
        EXPECT_EQ(form->OnChipTimer->enabled(), c.issues);
        EXPECT_EQ(ManualCip, c.issues);
        EXPECT_EQ(soap_unit::Cip, c.cip);
    }
}

// Values that hold keys of the message or frame tags, as the master writes
// them and the slave reads them back: each shows as the one text it is, and
// nothing else changes (no issue, no credit, no history pair of its own).
TEST_F(InterpretTest, ValuesCannotActAsKeysOrTags)
{
    using udp_unit::DisplayState;
    const struct {
        const char *what;
        void (*set)(DisplayState &, const QString &);
        QString value;
        const char *label; // where the value shows
        QString shown;     // what it shows there
    } cases[] = {
        {"a chip key and a stop tag in a name", [](DisplayState &s, const QString &v) { s.stNa = v; },
         QStringLiteral("Novák Cip1=3001234568<STOP>"), "NameLabel", QStringLiteral("Novák Cip1\uA78A3001234568\u2039STOP\u203A")},
        {"a credit after a semicolon", [](DisplayState &s, const QString &v) { s.stNa = v; },
         QStringLiteral("Novák; Kred=999"), "NameLabel", QStringLiteral("Novák")},
        {"a history pair in a meal name", [](DisplayState &s, const QString &v) { s.chNa = v; },
         QStringLiteral("His1=09:00 - Cizí|X: O9; His2=x|y"), "LabelMealName",
         QStringLiteral("His1\uA78A09:00 - Cizí|X: O9")},
        {"a start tag and a symbol key in the symbol", [](DisplayState &s, const QString &v) { s.druh = v; },
         QStringLiteral("<START>Druh=U"), "MealLabel", QStringLiteral("\u2039START\u203ADruh\uA78AU")},
        {"a counter key in a size", [](DisplayState &s, const QString &v) { s.veli = v; }, QStringLiteral("Por1=77"),
         "MealSizeLabel", QStringLiteral("Por1\uA78A77")},
        {"keys in a history line", [](DisplayState &s, const QString &v) { s.his[1] = v; },
         QStringLiteral("10:00:02 - Kred=5 StNa=X|Cip1=3001234568<STOP>"), "HistorieLabel1",
         QStringLiteral("10:00:02 - Kred\uA78A5 StNa\uA78AX")},
        {"a chip key in an overlay row", [](DisplayState &s, const QString &v) { s.jid[1] = v; },
         QStringLiteral("1|Cip1=3001234568<STOP>"), "NameLabel", QStringLiteral("Nová Eva")},
        {"markup and tags of other names stay", [](DisplayState &s, const QString &v) { s.stNa = v; },
         QStringLiteral("<b>Jan</b> <STOPKA> <stop>"), "NameLabel", QStringLiteral("<b>Jan</b> <STOPKA> <stop>")},
        {"Czech names stay", [](DisplayState &s, const QString &v) { s.stNa = v; },
         QStringLiteral("Řehořová-Šťastná Žofie (3.B) | 10:30 & 5 %"), "NameLabel",
         QStringLiteral("Řehořová-Šťastná Žofie (3.B) | 10:30 & 5 %")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startWith("HideKredit=0\n", false);
        DisplayState state;
        state.druh = QStringLiteral("1");
        state.veli = QStringLiteral("VELKÁ");
        state.stNa = QStringLiteral("Nová Eva");
        state.kredit = 152.5;
        state.chNa = QStringLiteral("Svíčková");
        state.por = {QString(), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
        state.his[1] = QStringLiteral("10:00:02 - Nová Eva|S: O1");
        for (int k = 2; k <= 21; ++k)
            state.his[k] = QStringLiteral("|");
        c.set(state, c.value);
        udp_unit::UDPReceived.store(udp_unit::frame(udp_unit::composeDisplayMessage(state)));
        form->TimerUDP->setEnabled(true);
        clock.advance(100);

        EXPECT_EQ(form->findChild<QLabel *>(QLatin1String(c.label))->text(), c.shown);
        EXPECT_EQ(form->CreditLabel->text(), QStringLiteral("Kredit: 152.5,- Kč"));
        EXPECT_EQ(form->MalaLabel1->text(), QStringLiteral("3"));
        EXPECT_EQ(Historie[2].text, QStringLiteral("label line 2"));
        EXPECT_EQ(Historie[7].text, QStringLiteral("store line 7"));
        EXPECT_FALSE(form->OnChipTimer->enabled());
        EXPECT_FALSE(ManualCip);
        EXPECT_EQ(soap_unit::Cip, "previous");
    }
}

TEST(ReceiveBuffer, CollectsWholeMessagesAndStartsAfreshAtEachStart)
{
    const QByteArray junk(10 * 1024, 'j');
    const struct {
        const char *what;
        std::vector<QByteArray> datagrams;
        std::vector<QByteArray> messages;
    } cases[] = {
        {"one datagram", {"<START>A=1; <STOP>"}, {"<START>A=1; <STOP>"}},
        {"two in a row", {"<START>A=1; <STOP>", "<START>A=2; <STOP>"}, {"<START>A=1; <STOP>", "<START>A=2; <STOP>"}},
        {"a message in two pieces", {"<START>A=1; ", "B=2; <STOP>"}, {"<START>A=1; B=2; <STOP>"}},
        {"an unfinished message gives way to a new one", {"<START>A=stale; ", "<START>A=new; <STOP>"},
         {"<START>A=new; <STOP>"}},
        {"an empty datagram is nothing", {""}, {}},
        {"a flood without stop tag is dropped",
         {junk, junk, junk, junk, junk, junk, junk, "A=tail; <STOP>"}, {"A=tail; <STOP>"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        udp_unit::ReceiveBuffer buffer;
        std::vector<QByteArray> messages;
        for (const QByteArray &d : c.datagrams) {
            if (const std::optional<QByteArray> m = buffer.add(d))
                messages.push_back(*m);
        }
        EXPECT_EQ(messages, c.messages);
    }
}
