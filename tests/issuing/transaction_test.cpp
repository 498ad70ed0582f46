// One row per whole transaction: a chip line on the reader against the
// simulated server, checked by what an observer sees and hears.
#include "issuing_fixture.h"

#include "support/clientsettings.h"
#include "support/loopbackhttpserver.h"
#include "support/soapenvelope.h"

#include <QScopeGuard>

#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

using namespace imealtor_unit;

namespace {

// ---- The issue log's lines ----
const QString L1 = QStringLiteral(" - Odesílám na server požadavek na objednávku \"getOrd\"");
// Appears only in OrderQueryRaises, where it is expected in both the issue log and the terminal
// log, just before L4.
const QString L2 = QStringLiteral(" - Nepodařilo se spojit s KVT serverem (vyjímka)");
// Any case whose expected issue log contains this line also expects the service menu's
// last-communication text to move to this transaction's time. The check near the end of the test
// keys on exactly this line.
const QString L3 = QStringLiteral(" - Přijata data ze serveru na \"getOrd\"");
// Written when no usable reply came back. The NoReply family expects it in place of L3, followed
// by a customer line with an empty name, a "-------" size and credit "0".
const QString L4 = QStringLiteral(" - Chyba komunikace (getOrdState=\"\")");
// Expected only by T1OutsideServingTime, as the single line after the customer line.
const QString L6 = QStringLiteral(" - Mimo čas výdeje");
// Closes both T2NoOrder and T1BecomesNoOrderWithNemaJidloVzdy. With NemaJidloVzdy=1 in the ini,
// the outside-time outcome is logged as this line instead of L6.
const QString L7 = QStringLiteral(" - Nemá objednávku");
// The single-issue request line. issued() places it right after the customer line.
// InfoTerminalShowsWithoutIssuing also expects it, followed by L13, even though only getOrd
// reaches the server there.
const QString L9 = QStringLiteral(" - Odesílám na server výběr první objednávky: \"setOrd(1)\"");
// Confirmation line, used both by issued() for a single issue and by portion() for each bulk
// portion the server confirmed.
const QString L10 = QStringLiteral(" - Výdej se podařil, server vrátil: \"setOrdState > 0\"");
// Refused-confirmation line. Every case that expects it in the issue log also expects it as the
// terminal log's only new line, or its last one.
const QString L13 = QStringLiteral(" - Nepodařilo se provést výdej prvního jídla (setOrdState = 0)");
// Appended to the issue log only by SingleIssueRaises, after the whole confirmed single issue.
const QString L14 = QStringLiteral(" - Nepodařilo se provést výdej (vyjímka)");
// Appended to the issue log only by SingleIssueRaises, after the whole confirmed single issue.
const QString L15 = QStringLiteral(" - Nepodařilo se provést výdej \"setOrd(1)\", vyjímka");
// One copy per bulk portion attempted. A confirmed portion continues with L10 and L17. A portion
// the server refuses or leaves unanswered leaves this line on its own.
const QString L16 = QStringLiteral(
    " - Zjištěno jídlo k hromadnému výdeji, odesílám na server výběr objednávky: \"setOrd(IntToStr(i))\"");
// Appended by the two bulk cases whose voice player raises, after all confirmed portions.
const QString L18 = QStringLiteral(" - Nepodařilo se provést výdej \"setOrd(2)\", vyjímka");
// Already-issued outcome, expected only by T7AlreadyIssued.
const QString L19 = QStringLiteral(" - Už vydáno");
// Used by both other-window cases, the one with a day-list symbol and the one with an empty day
// list.
const QString L20 = QStringLiteral(" - Jiné okno");
// Used only by T9OtherCanteen, which also expects no voice player at all.
const QString L21 = QStringLiteral(" - Jiná výdejna");
// Used only by T10OtherWindowOrTimeSize0, whose size label is Size0.
const QString L22 = QStringLiteral(" - Jiné okno nebo čas výdeje");
// Last line of T11UnknownChip, after the L8 line carrying the server's state text.
const QString L23 = QStringLiteral(" - Neznámý čip");
// The stopped and paused cases expect this as the issue log's only new line, with no request
// logged before it.
const QString L24 = QStringLiteral(" - Výdej je zastavený");
// A bulk issue that ends at a portion the server did not answer.
const QString RestUnanswered =
    QStringLiteral(" - Server na \"setOrd\" neodpověděl, zbývající porce nebyly potvrzeny");

// Builds the customer line from four UTF-8 C strings. Failure cases pass an empty or single-space
// name, "-------" as the size and "0" as the credit, so the line still appears with placeholder
// fields.
QString L5(const char *chip, const char *name, const char *size, const char *credit)
{
    // The multi-argument QString::arg fills %1 to %4 in one pass. A field that itself contains a
    // '%' sequence is therefore not substituted again.
    return QStringLiteral(" - Strávník: Čip: %1, Jméno: %2, %3, Kredit: %4,- Kč")
        .arg(QString::fromUtf8(chip), QString::fromUtf8(name), QString::fromUtf8(size), QString::fromUtf8(credit));
}
// Prefixes a server-supplied state text with the log's dash marker. T3 and T11 pass the text the
// simulator returns.
QString L8(const char *state)
{
    return QStringLiteral(" - ") + QString::fromUtf8(state);
}
// Single-issue line. The meal index is fixed at 1 because a single issue only ever issues the
// first listed item.
QString L11(const char *symbol, const char *meal)
{
    return QStringLiteral(" - Vydávám, rtrSymb[1]: %1 , MealName[1]: %2").arg(QString::fromUtf8(symbol), QString::fromUtf8(meal));
}
// Remaining-portions line. Its first field repeats the size label, so a Size0 case puts eight
// spaces before the colon.
QString L12(const char *size, const char *left)
{
    return QStringLiteral(" - Zbývající porce, %1: %2").arg(QString::fromUtf8(size), QString::fromUtf8(left));
}
// The chained .arg calls substitute one placeholder at a time: a into %1, symbol into %2, b into
// %3, meal into %4. For example, L17(2, "2", 2, "Řízek") yields indices 2 and 2 around the symbol.
QString L17(int a, const char *symbol, int b, const char *meal)
{
    return QStringLiteral(" - Vydávám, rtrSymb[%1]: %2 , MealName[%3]: %4")
        .arg(a).arg(QString::fromUtf8(symbol)).arg(b).arg(QString::fromUtf8(meal));
}

// Issue-log lines of a single issue confirmed by the server.
QStringList issued(const char *chip, const char *name, const char *size, const char *credit, const char *symbol,
                   const char *meal, const char *left)
{
    // Seven lines in this order: request, reply, customer, confirmation request, confirmation,
    // issued meal, remaining portions. The last line reuses the size text, so its label matches
    // the customer line.
    return {L1, L3, L5(chip, name, size, credit), L9, L10, L11(symbol, meal), L12(size, left)};
}

// The three lines of one confirmed bulk portion.
QStringList portion(int a, const char *symbol, int b, const char *meal)
{
    // A confirmed portion logs the bulk request, then the confirmation, then the indexed meal
    // line. Refused portions add only the first of these, so cases build those by hand.
    return {L16, L10, L17(a, symbol, b, meal)};
}

// Eight spaces. It is what both the size label and the customer line carry in the cases whose
// names say size 0.
const QString Size0 = QStringLiteral("        ");

// What the reader and the display receive after the transaction; signal
// < 0: no frame at all.
struct Frames {
    // Written into the end-of-transaction frame after its fixed prefix, as a single byte; a blank
    // ' ' for an empty symbol.
    char symbol = 0;       // result letter of the end-of-transaction frame
    // The default of -1 makes expectedFrames return nothing. A value-initialised Frames, as in the
    // stopped cases, therefore expects the reader to get only the read acknowledgement.
    int signal = -1;       // its signal byte
    // Written as the first byte after the display frame's header. In every row shown it equals
    // symbol.
    char displaySymbol = 0;
    // Appended as decimal text through QByteArray::number, so size 4 adds the single character
    // '4'.
    int size = 0;
    // mealName, credit and name are joined into the display frame with ';' separators, followed by
    // the fixture's ClockStamp and a final ';'.
    const char *mealName = "";
    const char *credit = "";
    const char *name = "";
};

// Something that happens before the transaction under test.
struct Before {
    // Each chip is passed to earlierTransaction in order before any fault is installed. Rows use
    // "9999999999" here to leave an earlier refusal's red background and reader signal in place.
    QList<QByteArray> chips{};     // earlier transactions
    bool pause = false;            // the pause button tapped
    bool stopPicture = false;      // the stop picture shows
    bool stopSwitch = false;       // the stop switch reads 1 (stop picture hidden)
    // Replaces the token in the client settings with a fixed other value before the read.
    bool wrongToken = false;       // the server refuses the request token
    // Sent to the simulator's control endpoint under "fault". An empty object sends nothing.
    QJsonObject fault{};           // the server's next failure
    // Switches the fixture to short time-outs, so hanging or trickling replies end the call within
    // the test's run.
    bool shortTimeouts = false;    // the fault leaves a call unanswered: it ends at short time-outs
    // Holds a NoSha256 guard only around readChip; it is reset right after.
    bool noSha256 = false;         // the crypto library offers no SHA-256
    // Installs RaisingPlayerRunner as the command runner for this case only. A scope guard puts
    // the recorder back.
    bool playerRaises = false;     // starting the voice player raises
    // In place of the simulator, a server that answers every request with
    // this getOrd return: for replies the simulator never sends.
    const char *cannedGetOrd = nullptr;
};

// One parameter row: setup before the read, plus everything the test then compares. Fields left at
// their defaults expect empty text, no history entry, no log lines and no player.
struct Case {
    // Also serves as the gtest parameter name and as the key that playerRaises looks rows up by.
    // It must be unique and made only of characters gtest accepts in names.
    const char *test{};
    // Ini text handed to startTerminal. Empty keeps the fixture's default configuration.
    QByteArray ini{};
    Before before{};
    // The chip code fed to readChip for the transaction under test.
    QByteArray chip{};
    // The screen.
    QString meal{}, size{}, name{}, credit{}, mealName{};
    // Compared with backgroundOf, so it must be "green" or "red" for a passing row.
    const char *background{};
    // Point size of the symbol label's font. It is 150 in the two-character and empty-symbol rows
    // and 250 elsewhere.
    int symbolPoints{};
    QString counters{};        // MALÁ/STŘEDNÍ/VELKÁ/DOSPĚLÁ counters
    // Rows are written exactly as overlayText joins them: the heading, then '|' before each
    // visible row.
    QString overlay{};         // "heading|symbol/row..." or empty when hidden
    // Newest history entries "time - name|meal" (%T: the transaction's time);
    // empty: no entry is added.
    QStringList history{};
    // The logs' lines of this transaction.
    QStringList vydej{};
    // Lines appended to terminal.log during the transaction, compared in order like vydej.
    QStringList terminal{};
    // Voice file the player gets; "" the player starts without one; null: no
    // player.
    const char *voice{};
    // Compared with buzzerEdges() as one string of space-separated value@offset pairs. Empty means
    // no edge at all.
    QString buzzer{};
    Frames frames{};
    // Operations the server received, in order; setOrd carries the id it sent. The list is read
    // from the simulator, or from the canned server when one is used.
    QStringList serverCalls{};
    // Expects the stop picture visible after the transaction even though it was hidden before it.
    bool stopPictureAfter = false;
};

// gtest calls this to print a failing parameter, so failures show the row's name instead of a byte
// dump of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.test;
}

// Chip code shared by the single-issue baseline and the rows derived from it, including the
// stopped and NoReply rows.
const char *const kNovak = "1000000001";

// Builds the table fresh on each call. The playerRaises copies look rows up by name, so their
// source rows must already be pushed when they are made.
std::vector<Case> cases()
{
    std::vector<Case> t;

    // ---- Single issue at each size ----
    t.push_back({.test = "Size3KindPattern", .chip = kNovak,
                 .meal = "1", .size = "VELKÁ", .name = "Novák Jan", .credit = "", .mealName = "Svíčková",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/49/---",
                 .history = {"%T - Novák Jan|V: O1"},
                 .vydej = issued(kNovak, "Novák Jan", "VELKÁ", "350.5", "1", "Svíčková", "49"),
                 .voice = "1velka.wav", .buzzer = "1@0 0@200",
                 .frames = {'1', 2, '1', 3, "Svíčková", "350.5", "Novák Jan"},
                 .serverCalls = {"getOrd", "setOrd(50010)"}});
    // With Porce0=3, size 0 gives three 300-long pulses. The screen shows one meal name while the
    // log, the frame and the history's "D-O4" carry the server's own name for meal 4.
    t.push_back({.test = "Size0DietSizePattern", .ini = "PorceBeep=1\nPorce0=3\n", .chip = "1000000002",
                 .meal = "4", .size = Size0, .name = "Malý Adam", .credit = "", .mealName = "Šetřící",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/---/49",
                 .history = {"%T - Malý Adam|D-O4"},
                 .vydej = issued("1000000002", "Malý Adam", "        ", "20", "4", "Dušené maso", "49"),
                 .voice = "dieta.wav", .buzzer = "1@0 0@300 1@500 0@800 1@1000 0@1300",
                 .frames = {'4', 2, '4', 0, "Dušené maso", "20", "Malý Adam"},
                 .serverCalls = {"getOrd", "setOrd(50020)"}});
    // Porce0=0 is counted as one portion, so the buzzer gets a single 300-long pulse, as for size
    // 1.
    t.push_back({.test = "Size0Porce0ZeroCountsAsOne", .ini = "PorceBeep=1\nPorce0=0\n", .chip = "1000000024",
                 .meal = "1", .size = Size0, .name = "Malá Anna", .credit = "", .mealName = "Svíčková",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/---/49",
                 .history = {"%T - Malá Anna|O1"},
                 .vydej = issued("1000000024", "Malá Anna", "        ", "16", "1", "Svíčková", "49"),
                 .voice = "1.wav", .buzzer = "1@0 0@300",
                 .frames = {'1', 2, '1', 0, "Svíčková", "16", "Malá Anna"},
                 .serverCalls = {"getOrd", "setOrd(50240)"}});
    // With PorceBeep=1, pulses become 300 long and their number follows the size. Size 1 gives one
    // pulse, size 2 two, size 4 or 7 three, against the one 200-long pulse of the baseline without
    // the setting.
    t.push_back({.test = "Size1", .ini = "PorceBeep=1\n", .chip = "1000000003",
                 .meal = "1", .size = "MALÁ", .name = "Svobodová Eva", .credit = "", .mealName = "Svíčková",
                 .background = "green", .symbolPoints = 250, .counters = "49/---/---/---",
                 .history = {"%T - Svobodová Eva|M: O1"},
                 .vydej = issued("1000000003", "Svobodová Eva", "MALÁ", "120", "1", "Svíčková", "49"),
                 .voice = "1mala.wav", .buzzer = "1@0 0@300",
                 .frames = {'1', 2, '1', 1, "Svíčková", "120", "Svobodová Eva"},
                 .serverCalls = {"getOrd", "setOrd(50030)"}});
    // Despite HideKredit=1, the credit label reads a formatted credit here. Every other row
    // expects it empty unless it carries a failure or chip text.
    t.push_back({.test = "Size2WithCreditShown", .ini = "PorceBeep=1\nHideKredit=1\n", .chip = "1000000004",
                 .meal = "1", .size = "STŘEDNÍ", .name = "Černá Lucie", .credit = "Kredit: 75,- Kč",
                 .mealName = "Svíčková", .background = "green", .symbolPoints = 250, .counters = "---/49/---/---",
                 .history = {"%T - Černá Lucie|S: O1"},
                 .vydej = issued("1000000004", "Černá Lucie", "STŘEDNÍ", "75", "1", "Svíčková", "49"),
                 .voice = "1stredni.wav", .buzzer = "1@0 0@300 1@500 0@800",
                 .frames = {'1', 2, '1', 2, "Svíčková", "75", "Černá Lucie"},
                 .serverCalls = {"getOrd", "setOrd(50040)"}});
    // Meal 4 at size 4 picks its own voice file, and the screen's meal name again differs from the
    // one in the log and the frame.
    t.push_back({.test = "Size4Diet", .ini = "PorceBeep=1\n", .chip = "1000000005",
                 .meal = "4", .size = "DOSPĚLÁ", .name = "Beneš Karel", .credit = "", .mealName = "Šetřící",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/---/49",
                 .history = {"%T - Beneš Karel|D: O4"},
                 .vydej = issued("1000000005", "Beneš Karel", "DOSPĚLÁ", "10", "4", "Dušené maso", "49"),
                 .voice = "dieta_dospela.wav", .buzzer = "1@0 0@300 1@500 0@800 1@1000 0@1300",
                 .frames = {'4', 2, '4', 4, "Dušené maso", "10", "Beneš Karel"},
                 .serverCalls = {"getOrd", "setOrd(50050)"}});
    // A size the server reports as 7 shows as the adult label, counts in the last counter and is
    // sent as size 4 in the display frame.
    t.push_back({.test = "Size7CountsAsAdult", .ini = "PorceBeep=1\n", .chip = "1000000006",
                 .meal = "1", .size = "DOSPĚLÁ", .name = "Král Ivan", .credit = "", .mealName = "Svíčková",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/---/49",
                 .history = {"%T - Král Ivan|D: O1"},
                 .vydej = issued("1000000006", "Král Ivan", "DOSPĚLÁ", "5", "1", "Svíčková", "49"),
                 .voice = "1dospela.wav", .buzzer = "1@0 0@300 1@500 0@800 1@1000 0@1300",
                 .frames = {'1', 2, '1', 4, "Svíčková", "5", "Král Ivan"},
                 .serverCalls = {"getOrd", "setOrd(50060)"}});

    // ---- The kind pattern by symbol ----
    t.push_back({.test = "Kind2TwoPulses", .chip = "1000000007",
                 .meal = "2", .size = "VELKÁ", .name = "Marek Josef", .credit = "", .mealName = "Řízek",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/49/---",
                 .history = {"%T - Marek Josef|V: O2"},
                 .vydej = issued("1000000007", "Marek Josef", "VELKÁ", "1", "2", "Řízek", "49"),
                 .voice = "2velka.wav", .buzzer = "1@0 0@200 1@300 0@500",
                 .frames = {'2', 2, '2', 3, "Řízek", "1", "Marek Josef"},
                 .serverCalls = {"getOrd", "setOrd(50070)"}});
    // Symbol "0" gives three 200-long pulses and shares its voice file with the no-order outcome,
    // although it is a confirmed issue.
    t.push_back({.test = "Kind0ThreePulses", .chip = "1000000008",
                 .meal = "0", .size = "VELKÁ", .name = "Pokorná Jana", .credit = "", .mealName = "Polévka",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/49/---",
                 .history = {"%T - Pokorná Jana|V: N0"},
                 .vydej = issued("1000000008", "Pokorná Jana", "VELKÁ", "2", "0", "Polévka", "49"),
                 .voice = "nema_jidlo.wav", .buzzer = "1@0 0@200 1@300 0@500 1@600 0@800",
                 .frames = {'0', 2, '0', 3, "Polévka", "2", "Pokorná Jana"},
                 .serverCalls = {"getOrd", "setOrd(50080)"}});
    // A letter symbol stays a confirmed issue with one pulse.
    t.push_back({.test = "LetterSymbolOnePulse", .chip = "1000000009",
                 .meal = "P", .size = "VELKÁ", .name = "Fiala Tomáš", .credit = "", .mealName = "Palačinky",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/49/---",
                 .history = {"%T - Fiala Tomáš|V: P1"},
                 .vydej = issued("1000000009", "Fiala Tomáš", "VELKÁ", "3", "P", "Palačinky", "49"),
                 .voice = "", .buzzer = "1@0 0@200",
                 .frames = {'P', 2, 'P', 3, "Palačinky", "3", "Fiala Tomáš"},
                 .serverCalls = {"getOrd", "setOrd(50090)"}});
    // Only the first character of "12" reaches either frame, the font drops to 150 points, and no
    // voice file is named, so the player starts without arguments.
    t.push_back({.test = "TwoCharacterSymbol", .chip = "1000000010",
                 .meal = "12", .size = "VELKÁ", .name = "Zeman Luboš", .credit = "", .mealName = "Guláš",
                 .background = "green", .symbolPoints = 150, .counters = "---/---/49/---",
                 .history = {"%T - Zeman Luboš|V: D12"},
                 .vydej = issued("1000000010", "Zeman Luboš", "VELKÁ", "4", "12", "Guláš", "49"),
                 .voice = "", .buzzer = "1@0 0@200 1@300 0@500 1@600 0@800",
                 .frames = {'1', 2, '1', 3, "Guláš", "4", "Zeman Luboš"},
                 .serverCalls = {"getOrd", "setOrd(50100)"}});
    // An empty symbol: history "L" and the shown (empty) symbol; a blank in
    // both frames.
    t.push_back({.test = "EmptySymbol", .chip = "1000000011",
                 .meal = "", .size = "VELKÁ", .name = "Kolář Jiří", .credit = "", .mealName = "Salát",
                 .background = "green", .symbolPoints = 150, .counters = "---/---/49/---",
                 .history = {"%T - Kolář Jiří|V: L"},
                 .vydej = issued("1000000011", "Kolář Jiří", "VELKÁ", "6", "", "Salát", "49"),
                 .voice = "", .buzzer = "1@0 0@200",
                 .frames = {' ', 2, ' ', 3, "Salát", "6", "Kolář Jiří"},
                 .serverCalls = {"getOrd", "setOrd(50110)"}});

    // ---- Two meals without bulk issue: only the first, silently ----
    t.push_back({.test = "TwoMealsFirstOnly", .chip = "1000000012",
                 .meal = "2", .size = "VELKÁ", .name = "Nováková Tereza", .credit = "", .mealName = "Řízek",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/49/---",
                 .history = {"%T - Nováková Tereza|V: O2"},
                 .vydej = issued("1000000012", "Nováková Tereza", "VELKÁ", "90", "2", "Řízek", "49"),
                 .voice = nullptr, .buzzer = "",
                 .frames = {'2', 0, '2', 3, "Řízek", "90", "Nováková Tereza"},
                 .serverCalls = {"getOrd", "setOrd(50120)"}});

    // ---- Bulk issues ----
    // The server lists every ordered meal in the day list as still to issue;
    // nothing was issued before, so the overlay shows the bulk form.
    {
        // Header lines only: request, reply and customer. The bulk branch writes no single-issue
        // lines.
        QStringList log{L1, L3, L5("1000000013", "Procházka Tomáš", "DOSPĚLÁ", "500")};
        // Three confirmed portions of the same meal. BulkOneMeal expects the first argument to
        // count 1 to 3 while the meal index stays 1.
        for (int i = 1; i <= 3; ++i)
            log += portion(i, "1", 1, "Svíčková");
        // The same id is confirmed three times. Both the meal name's "3ks" prefix and the
        // history's "3x" count those three confirmations.
        t.push_back({.test = "BulkOneMeal", .ini = "HromadnyVydej=1\n", .chip = "1000000013",
                     .meal = "1", .size = "DOSPĚLÁ", .name = "Procházka Tomáš", .credit = "",
                     .mealName = "3ks - Svíčková", .background = "green", .symbolPoints = 250,
                     .counters = "---/---/---/---", .overlay = "Hromadný výdej:|1/Svíčková-3x",
                     .history = {"%T - Procházka Tomáš|3x: O1"}, .vydej = log,
                     .voice = "hromadny_vydej.wav", .buzzer = "1@0 0@200",
                     .frames = {'H', 2, 'H', 4, "Svíčková", "500", "Procházka Tomáš"},
                     .serverCalls = {"getOrd", "setOrd(50130)", "setOrd(50130)", "setOrd(50130)"}});
    }
    {
        // Same header as every bulk row: request, reply, customer line with size STŘEDNÍ.
        QStringList log{L1, L3, L5("1000000014", "Veselá Hana", "STŘEDNÍ", "60")};
        // Two confirmations of meal 1, then one of meal 2. This gives the overlay rows 2x and 1x
        // and the ids 50140, 50140, 50141.
        log += portion(1, "1", 1, "Svíčková");
        log += portion(1, "1", 1, "Svíčková");
        log += portion(2, "2", 2, "Řízek");
        // History is newest first: the meal issued last, O2, is entry 1, and the first meal's 2x
        // entry is entry 2.
        t.push_back({.test = "BulkTwoMeals", .ini = "HromadnyVydej=1\n", .chip = "1000000014",
                     .meal = "2", .size = "STŘEDNÍ", .name = "Veselá Hana", .credit = "", .mealName = "Řízek",
                     .background = "green", .symbolPoints = 250, .counters = "---/---/---/---",
                     .overlay = "Hromadný výdej:|1/Svíčková-2x|2/Řízek-1x",
                     .history = {"%T - Veselá Hana|1x: O2", "%T - Veselá Hana|2x: O1"}, .vydej = log,
                     .voice = "hromadny_vydej.wav", .buzzer = "1@0 0@200",
                     .frames = {'H', 2, 'H', 2, "Svíčková", "60", "Veselá Hana"},
                     .serverCalls = {"getOrd", "setOrd(50140)", "setOrd(50140)", "setOrd(50141)"}});
    }
    {
        // Seven meals: all are confirmed, the overlay shows six, and every
        // meal's history entry tells its count.
        const char *symbols[] = {"1", "2", "3", "4", "5", "6", "7"};
        // Names paired by position with symbols, so portion i uses symbols[i - 1] and names[i -
        // 1].
        const char *names[] = {"Svíčková", "Řízek", "Rizoto", "Dušené maso", "Těstoviny", "Kuře", "Ryba"};
        // The log starts with the three header lines before the seven portions are appended.
        QStringList log{L1, L3, L5("1000000015", "Horák Pavel", "VELKÁ", "70")};
        // Filled newest first so that history[0] compares against Historie[1].
        QStringList history;
        // getOrd is the first call; each setOrd id is appended by the loop.
        QStringList calls{"getOrd"};
        // Builds all three lists together, so the log, the history and the ids stay in the same
        // meal order.
        for (int i = 1; i <= 7; ++i) {
            // For meal i, both indices equal i and the symbol and name come from the arrays, e.g.
            // i = 3 gives indices 3 and 3 with "3" and "Rizoto".
            log += portion(i, symbols[i - 1], i, names[i - 1]);
            // prepend puts O7 at index 0 and O1 at index 6, matching the newest-first order the
            // test reads.
            history.prepend(QStringLiteral("%T - Horák Pavel|1x: O%1").arg(i));
            // Ids run from 50150 for i = 1 to 50156 for i = 7.
            calls << QStringLiteral("setOrd(%1)").arg(50149 + i);
        }
        // The overlay shows six rows because overlayText reads only rows 1 to 6. The seventh meal
        // is still in the log, the history and the calls, and it is the meal label.
        t.push_back({.test = "BulkSevenMeals", .ini = "HromadnyVydej=1\n", .chip = "1000000015",
                     .meal = "7", .size = "VELKÁ", .name = "Horák Pavel", .credit = "", .mealName = "Ryba",
                     .background = "green", .symbolPoints = 250, .counters = "---/---/---/---",
                     .overlay = "Hromadný výdej:|1/Svíčková-1x|2/Řízek-1x|3/Rizoto-1x|4/Dušené maso-1x|5/Těstoviny-1x|6/Kuře-1x",
                     .history = history, .vydej = log, .voice = "hromadny_vydej.wav", .buzzer = "1@0 0@200",
                     .frames = {'H', 2, 'H', 3, "Svíčková", "70", "Horák Pavel"}, .serverCalls = calls});
    }

    // ---- Bulk issues that run out of stock ----
    // What is shown and recorded counts the portions the server confirmed.
    {
        // Header lines of the out-of-stock single-meal row.
        QStringList log{L1, L3, L5("1000000025", "Jelínek Ota", "VELKÁ", "25")};
        // Only the first of three portions is confirmed.
        log += portion(1, "8", 1, "Knedlíky");
        // The two unconfirmed portions leave only their request lines.
        log += QStringList{L16, L16};
        // Three setOrd calls reach the server, but the meal name's "1ks", the overlay's 1x and the
        // history's 1x count only the one confirmed portion.
        t.push_back({.test = "BulkOneMealStockForOneOfThree", .ini = "HromadnyVydej=1\n", .chip = "1000000025",
                     .meal = "8", .size = "VELKÁ", .name = "Jelínek Ota", .credit = "",
                     .mealName = "1ks - Knedlíky", .background = "green", .symbolPoints = 250,
                     .counters = "---/---/---/---", .overlay = "Hromadný výdej:|8/Knedlíky-1x",
                     .history = {"%T - Jelínek Ota|1x: O8"}, .vydej = log,
                     .voice = "hromadny_vydej.wav", .buzzer = "1@0 0@200",
                     .frames = {'H', 2, 'H', 3, "Knedlíky", "25", "Jelínek Ota"},
                     .serverCalls = {"getOrd", "setOrd(50250)", "setOrd(50250)", "setOrd(50250)"}});
    }
    // No portion confirmed: a refused confirmation, after a refusal whose
    // red background and reader signal stay.
    t.push_back({.test = "BulkOneMealNoPortionConfirmed", .ini = "HromadnyVydej=1\n",
                 .before = {.chips = {"9999999999"}}, .chip = "1000000026",
                 .meal = "-", .size = "VELKÁ", .name = "Jelínková Věra", .credit = "", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5("1000000026", "Jelínková Věra", "VELKÁ", "26"), L16, L16, L16, L13},
                 .terminal = {L13}, .voice = nullptr, .buzzer = "",
                 .frames = {'-', 10, '-', 3, "Buchty", "26", "Jelínková Věra"},
                 .serverCalls = {"getOrd", "setOrd(50260)", "setOrd(50260)", "setOrd(50260)"}});
    {
        // Two Svíčková, no Buchty, one of three Knedlíky: the refused meal
        // has no row, no history entry and no count.
        QStringList log{L1, L3, L5("1000000027", "Sýkora Jan", "VELKÁ", "27")};
        // Header lines; the customer line carries size VELKÁ.
        log += portion(1, "1", 1, "Svíčková");
        // Second confirmed portion of the same first meal.
        log += portion(1, "1", 1, "Svíčková");
        // A lone request line: this portion is not confirmed, and it leaves no row, no history
        // entry and no count.
        log += L16;
        // The third meal's first portion is confirmed with indices 3 and 3, while the overlay and
        // history show it as meal 8.
        log += portion(3, "8", 3, "Knedlíky");
        // The third meal's remaining two portions leave only request lines.
        log += QStringList{L16, L16};
        // Six setOrd calls across three ids: 50270 twice, 50271 once, 50272 three times. Only
        // three of them were confirmed.
        t.push_back({.test = "BulkSeveralMealsOneWithoutStock", .ini = "HromadnyVydej=1\n", .chip = "1000000027",
                     .meal = "8", .size = "VELKÁ", .name = "Sýkora Jan", .credit = "", .mealName = "Knedlíky",
                     .background = "green", .symbolPoints = 250, .counters = "---/---/---/---",
                     .overlay = "Hromadný výdej:|1/Svíčková-2x|8/Knedlíky-1x",
                     .history = {"%T - Sýkora Jan|1x: O8", "%T - Sýkora Jan|2x: O1"}, .vydej = log,
                     .voice = "hromadny_vydej.wav", .buzzer = "1@0 0@200",
                     .frames = {'H', 2, 'H', 3, "Svíčková", "27", "Sýkora Jan"},
                     .serverCalls = {"getOrd", "setOrd(50270)", "setOrd(50270)", "setOrd(50271)", "setOrd(50272)",
                                     "setOrd(50272)", "setOrd(50272)"}});
    }
    // Every portion is refused, so the row ends like a refused single confirmation, L13 in both
    // logs. The red background and signal 10 stay from the earlier unknown chip.
    t.push_back({.test = "BulkSeveralMealsNoPortionConfirmed", .ini = "HromadnyVydej=1\n",
                 .before = {.chips = {"9999999999"}}, .chip = "1000000028",
                 .meal = "-", .size = "MALÁ", .name = "Sýkorová Iva", .credit = "", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5("1000000028", "Sýkorová Iva", "MALÁ", "28"), L16, L16, L16, L13},
                 .terminal = {L13}, .voice = nullptr, .buzzer = "",
                 .frames = {'-', 10, '-', 1, "Rizoto", "28", "Sýkorová Iva"},
                 .serverCalls = {"getOrd", "setOrd(50280)", "setOrd(50281)", "setOrd(50281)"}});

    // ---- Bulk issues when the server stops answering ----
    // Each further portion would wait a whole call deadline: the issue ends
    // with what was confirmed, and the logs say the rest was not.
    const QJsonObject setOrdHangsAfterOne{{"mode", "hang"}, {"operation", "setOrd"}, {"after", 1}};
    {
        // Same customer as BulkOneMeal, so the two rows differ only in the hang fault.
        QStringList log{L1, L3, L5("1000000013", "Procházka Tomáš", "DOSPĚLÁ", "500")};
        // The first portion is answered and confirmed before the server stops answering.
        log += portion(1, "1", 1, "Svíčková");
        // The second portion's request line is followed directly by the unanswered-rest line. No
        // third portion is logged.
        log += QStringList{L16, RestUnanswered};
        // Only two setOrd calls: after the unanswered one, no further portion is requested, so the
        // remaining portions do not each wait out a deadline.
        t.push_back({.test = "BulkOneMealServerStopsAnswering", .ini = "HromadnyVydej=1\n",
                     .before = {.fault = setOrdHangsAfterOne, .shortTimeouts = true}, .chip = "1000000013",
                     .meal = "1", .size = "DOSPĚLÁ", .name = "Procházka Tomáš", .credit = "",
                     .mealName = "1ks - Svíčková", .background = "green", .symbolPoints = 250,
                     .counters = "---/---/---/---", .overlay = "Hromadný výdej:|1/Svíčková-1x",
                     .history = {"%T - Procházka Tomáš|1x: O1"}, .vydej = log, .terminal = {RestUnanswered},
                     .voice = "hromadny_vydej.wav", .buzzer = "1@0 0@200",
                     .frames = {'H', 2, 'H', 4, "Svíčková", "500", "Procházka Tomáš"},
                     .serverCalls = {"getOrd", "setOrd(50130)", "setOrd(50130)"}});
    }
    {
        // Same customer as BulkTwoMeals with the same hang fault.
        QStringList log{L1, L3, L5("1000000014", "Veselá Hana", "STŘEDNÍ", "60")};
        // One confirmed portion of meal 1.
        log += portion(1, "1", 1, "Svíčková");
        // The second request is unanswered, so neither the second Svíčková nor the Řízek is
        // logged.
        log += QStringList{L16, RestUnanswered};
        // Meal 2's id 50141 is never called, and the labels show meal 1 instead of the last
        // ordered meal.
        t.push_back({.test = "BulkTwoMealsServerStopsAnswering", .ini = "HromadnyVydej=1\n",
                     .before = {.fault = setOrdHangsAfterOne, .shortTimeouts = true}, .chip = "1000000014",
                     .meal = "1", .size = "STŘEDNÍ", .name = "Veselá Hana", .credit = "", .mealName = "Svíčková",
                     .background = "green", .symbolPoints = 250, .counters = "---/---/---/---",
                     .overlay = "Hromadný výdej:|1/Svíčková-1x", .history = {"%T - Veselá Hana|1x: O1"},
                     .vydej = log, .terminal = {RestUnanswered}, .voice = "hromadny_vydej.wav",
                     .buzzer = "1@0 0@200", .frames = {'H', 2, 'H', 2, "Svíčková", "60", "Veselá Hana"},
                     .serverCalls = {"getOrd", "setOrd(50140)", "setOrd(50140)"}});
    }
    // Not even the first portion answered: a refused confirmation, after a
    // refusal whose red background and reader signal stay.
    t.push_back({.test = "BulkServerAnswersNoPortion", .ini = "HromadnyVydej=1\n",
                 .before = {.chips = {"9999999999"},
                            .fault = {{"mode", "refuse"}, {"operation", "setOrd"}, {"count", 1}}},
                 .chip = "1000000013", .meal = "-", .size = "DOSPĚLÁ", .name = "Procházka Tomáš", .credit = "",
                 .mealName = "", .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5("1000000013", "Procházka Tomáš", "DOSPĚLÁ", "500"), L16, RestUnanswered, L13},
                 .terminal = {RestUnanswered, L13}, .voice = nullptr, .buzzer = "",
                 .frames = {'-', 10, '-', 4, "Svíčková", "500", "Procházka Tomáš"},
                 .serverCalls = {"getOrd", "setOrd(50130)"}});

    // ---- Information terminal ----
    t.push_back({.test = "InfoTerminalShowsWithoutIssuing", .ini = "InfoTerm=1\n",
                 .before = {.chips = {"9999999999"}}, .chip = kNovak,
                 .meal = "1", .size = "VELKÁ", .name = "Novák Jan", .credit = "", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5(kNovak, "Novák Jan", "VELKÁ", "350.5"), L9, L13}, .terminal = {L13},
                 .voice = nullptr, .buzzer = "1@0 0@200",
                 .frames = {'1', 10, '1', 3, "Svíčková", "350.5", "Novák Jan"}, .serverCalls = {"getOrd"}});
    {
        // Header lines, identical to BulkOneMeal's.
        QStringList log{L1, L3, L5("1000000013", "Procházka Tomáš", "DOSPĚLÁ", "500")};
        // Same three confirmed portions as BulkOneMeal.
        for (int i = 1; i <= 3; ++i)
            log += portion(i, "1", 1, "Svíčková");
        // Apart from its name and ini, every expectation matches BulkOneMeal: InfoTerm=1 does not
        // stop a bulk issue.
        t.push_back({.test = "InfoTerminalStillIssuesInBulk", .ini = "InfoTerm=1\nHromadnyVydej=1\n",
                     .chip = "1000000013", .meal = "1", .size = "DOSPĚLÁ", .name = "Procházka Tomáš", .credit = "",
                     .mealName = "3ks - Svíčková", .background = "green", .symbolPoints = 250,
                     .counters = "---/---/---/---", .overlay = "Hromadný výdej:|1/Svíčková-3x",
                     .history = {"%T - Procházka Tomáš|3x: O1"}, .vydej = log,
                     .voice = "hromadny_vydej.wav", .buzzer = "1@0 0@200",
                     .frames = {'H', 2, 'H', 4, "Svíčková", "500", "Procházka Tomáš"},
                     .serverCalls = {"getOrd", "setOrd(50130)", "setOrd(50130)", "setOrd(50130)"}});
    }

    // ---- Outcomes T1 to T11 ----
    t.push_back({.test = "T1OutsideServingTime", .chip = "1000000016",
                 .meal = "!", .size = "VELKÁ", .name = "Kučerová Marie", .credit = "",
                 .mealName = "Mimo čas výdeje!", .background = "red", .symbolPoints = 250,
                 .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5("1000000016", "Kučerová Marie", "VELKÁ", "42"), L6},
                 .voice = "mimo_cas_vydeje.wav", .buzzer = "1@0 0@1000",
                 .frames = {'!', 10, '!', 3, "", "42", "Kučerová Marie"}, .serverCalls = {"getOrd"}});
    // NemaJidloVzdy=1 makes the outside-time reply end as no order: symbol '0', line L7 and the
    // no-order voice file, while the buzzer and frames keep the refusal form.
    t.push_back({.test = "T1BecomesNoOrderWithNemaJidloVzdy", .ini = "NemaJidloVzdy=1\n", .chip = "1000000016",
                 .meal = "0", .size = "VELKÁ", .name = "Kučerová Marie", .credit = "", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5("1000000016", "Kučerová Marie", "VELKÁ", "42"), L7},
                 .voice = "nema_jidlo.wav", .buzzer = "1@0 0@1000",
                 .frames = {'0', 10, '0', 3, "", "42", "Kučerová Marie"}, .serverCalls = {"getOrd"}});
    // No-order refusal: no history entry, signal 10 in the end-of-transaction frame, and one
    // 1000-long buzzer pulse.
    t.push_back({.test = "T2NoOrder", .chip = "1000000017",
                 .meal = "0", .size = "STŘEDNÍ", .name = "Horáková Jana", .credit = "", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5("1000000017", "Horáková Jana", "STŘEDNÍ", "15"), L7},
                 .voice = "nema_jidlo.wav", .buzzer = "1@0 0@1000",
                 .frames = {'0', 10, '0', 2, "", "15", "Horáková Jana"}, .serverCalls = {"getOrd"}});
    // The refused token leaves no L3 line, so the last-communication text keeps its earlier value.
    // The name label and the frame carry the server's state text.
    t.push_back({.test = "T3ServerMessage", .before = {.wrongToken = true}, .chip = kNovak,
                 .meal = "i", .size = "INFO", .name = "Neplatný token", .credit = "", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L5(kNovak, " ", "-------", "0"), L8("Neplatný token")},
                 .voice = nullptr, .buzzer = "1@0 0@1000",
                 .frames = {'i', 10, 'i', 0, "", "0", "Neplatný token"}, .serverCalls = {"getOrd"}});
    // The history entry carries a fixed time instead of %T, so it is compared as written. The
    // overlay's single row has an empty symbol part before the slash.
    t.push_back({.test = "T7AlreadyIssued", .chip = "1000000018",
                 .meal = "U", .size = "DOSPĚLÁ", .name = "Dvořák Petr", .credit = "", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .overlay = "Už vydáno:|/Rizoto: 1x - 11:32",
                 .history = {"11:32:05 - Dvořák Petr|D: O3"},
                 .vydej = {L1, L3, L5("1000000018", "Dvořák Petr", "DOSPĚLÁ", "0"), L19},
                 .voice = "uz_vydano.wav", .buzzer = "1@0 0@1000",
                 .frames = {'U', 10, 'U', 4, "", "0", "Dvořák Petr"}, .serverCalls = {"getOrd"}});
    // The history gets an entry even though nothing is issued. Its symbol text starts with L,
    // where issued meals start with O.
    t.push_back({.test = "T8OtherWindow", .chip = "1000000019",
                 .meal = "2", .size = "VELKÁ", .name = "Veselý Martin", .credit = "", .mealName = "Jiné okno!",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .history = {"%T - Veselý Martin|V: L2"},
                 .vydej = {L1, L3, L5("1000000019", "Veselý Martin", "VELKÁ", "210"), L20},
                 .voice = "jine_okno.wav", .buzzer = "1@0 0@1000",
                 .frames = {'2', 10, '2', 3, "", "210", "Veselý Martin"}, .serverCalls = {"getOrd"}});
    // An empty day list shows "L" as the symbol, and the history's symbol text becomes "LL".
    t.push_back({.test = "T8OtherWindowEmptyDayList", .chip = "1000000020",
                 .meal = "L", .size = "VELKÁ", .name = "Bílý Ondřej", .credit = "", .mealName = "Jiné okno!",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .history = {"%T - Bílý Ondřej|V: LL"},
                 .vydej = {L1, L3, L5("1000000020", "Bílý Ondřej", "VELKÁ", "11"), L20},
                 .voice = "jine_okno.wav", .buzzer = "1@0 0@1000",
                 .frames = {'L', 10, 'L', 3, "", "11", "Bílý Ondřej"}, .serverCalls = {"getOrd"}});
    // Unlike the other-window rows, this outcome starts no voice player at all.
    t.push_back({.test = "T9OtherCanteen", .chip = "1000000021",
                 .meal = "2", .size = "VELKÁ", .name = "Růžičková Alena", .credit = "", .mealName = "Jiná výdejna!",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .history = {"%T - Růžičková Alena|V: L2"},
                 .vydej = {L1, L3, L5("1000000021", "Růžičková Alena", "VELKÁ", "12"), L21},
                 .voice = nullptr, .buzzer = "1@0 0@1000",
                 .frames = {'2', 10, '2', 3, "", "12", "Růžičková Alena"}, .serverCalls = {"getOrd"}});
    // Size 0 here shows Size0 and display size 0, and the history entry has no size prefix before
    // its single-letter symbol.
    t.push_back({.test = "T10OtherWindowOrTimeSize0", .chip = "1000000022",
                 .meal = "N", .size = Size0, .name = "Němec Jakub", .credit = "", .mealName = "NEVÝDEJ!",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .history = {"%T - Němec Jakub|N"},
                 .vydej = {L1, L3, L5("1000000022", "Němec Jakub", "        ", "13"), L22},
                 .voice = "mimo_cas_vydeje.wav", .buzzer = "1@0 0@1000",
                 .frames = {'N', 10, 'N', 0, "", "13", "Němec Jakub"}, .serverCalls = {"getOrd"}});
    // The credit label carries the read chip's code, and the L8 line takes the server's state text
    // spelled as the simulator returns it.
    t.push_back({.test = "T11UnknownChip", .chip = "9999999999",
                 .meal = "F", .size = "INFO", .name = "Neznámý čip", .credit = "Kód: 9999999999", .mealName = "",
                 .background = "red", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L5("9999999999", " ", "-------", "0"), L8("Neznamý čip"), L23},
                 .voice = "neznamy_cip.wav", .buzzer = "1@0 0@1000",
                 .frames = {'F', 10, 'F', 0, "", "0", "Neznámý čip"}, .serverCalls = {"getOrd"}});

    // ---- The reader signal is kept between transactions ----
    t.push_back({.test = "ReaderBeepOffKeepsTheRefusalSignal", .ini = "ReaderBeep=0\n",
                 .before = {.chips = {"9999999999"}}, .chip = kNovak,
                 .meal = "1", .size = "VELKÁ", .name = "Novák Jan", .credit = "", .mealName = "Svíčková",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/49/---",
                 .history = {"%T - Novák Jan|V: O1"},
                 .vydej = issued(kNovak, "Novák Jan", "VELKÁ", "350.5", "1", "Svíčková", "49"),
                 .voice = "1velka.wav", .buzzer = "1@0 0@200",
                 .frames = {'1', 10, '1', 3, "Svíčková", "350.5", "Novák Jan"},
                 .serverCalls = {"getOrd", "setOrd(50010)"}});

    // ---- Failures ----
    // The earlier diner's result stays; his items are not confirmed again,
    // and nothing of his (name, size, meal, credit) goes with the new chip.
    const Case noReply{
        .test = "NoReply", .before = {.chips = {kNovak}, .fault = {{"mode", "refuse"}, {"count", 1}}},
        .chip = "1000000003", .meal = "E", .size = "-------", .name = "Nepodařilo se spojit",
        .credit = "s KVT serverem", .mealName = "", .background = "green", .symbolPoints = 250,
        .counters = "---/---/49/---",
        .vydej = {L1, L4, L5("1000000003", "", "-------", "0")},
        .voice = nullptr, .buzzer = "",
        .frames = {'E', 2, 'E', 0, "", "0", "Nepodařilo se spojit"}, .serverCalls = {"getOrd"}};
    // The earlier kNovak issue stays on the screen (green, counters 49) while the new chip's
    // fields show the failure text.
    t.push_back(noReply);
    // Copies every expectation of noReply, so the derived rows change only the fault and
    // time-outs.
    Case hanging = noReply;
    hanging.test = "HangingServerIsNoReply";
    // A hung first call must end the same way as a refused one.
    hanging.before.fault = {{"mode", "hang"}, {"count", 1}};
    // Without short time-outs the hang would last the full call deadline.
    hanging.before.shortTimeouts = true;
    t.push_back(hanging);
    // The reply a byte every half second, past the call's deadline.
    Case trickling = noReply;
    // The trickle keeps bytes arriving, so only an overall deadline ends this call, not an idle
    // time-out.
    trickling.test = "ReplyTricklingPastTheDeadlineIsNoReply";
    // Trickle fault: one reply is sent a byte at a time, each 500 apart.
    trickling.before.fault = {{"mode", "trickle"}, {"intervalMs", 500}, {"count", 1}};
    // Short time-outs keep the overall deadline small enough for the trickle to pass it.
    trickling.before.shortTimeouts = true;
    t.push_back(trickling);
    // Without an earlier refusal, a refused confirmation keeps the green background and sends
    // signal 0. The bulk rows that refuse expect red and 10 only because of their earlier chip.
    t.push_back({.test = "ConfirmationRefused", .chip = "1000000023",
                 .meal = "-", .size = "MALÁ", .name = "Urban Filip", .credit = "", .mealName = "",
                 .background = "green", .symbolPoints = 250, .counters = "---/---/---/---",
                 .vydej = {L1, L3, L5("1000000023", "Urban Filip", "MALÁ", "14"), L9, L13}, .terminal = {L13},
                 .voice = nullptr, .buzzer = "",
                 .frames = {'-', 0, '-', 1, "Rizoto", "14", "Urban Filip"},
                 .serverCalls = {"getOrd", "setOrd(50230)"}});

    // The request's digest cannot be made: the order query raises before
    // anything is sent, and the transaction ends as one without a reply,
    // both logs telling that the server could not be reached.
    Case raising = noReply;
    // Copies noReply and then changes what the new failure path alters.
    raising.test = "OrderQueryRaises";
    // No simulator fault: the failure comes from the missing digest alone.
    raising.before.fault = {};
    // Installs the NoSha256 guard, which must take effect, around readChip.
    raising.before.noSha256 = true;
    // L2 comes before L4, so the raised error is logged before the no-reply line.
    raising.vydej = {L1, L2, L4, L5("1000000003", "", "-------", "0")};
    // Only L2 reaches the terminal log.
    raising.terminal = {L2};
    // The simulator gets no request because the query fails before sending.
    raising.serverCalls = {};
    // Appended after its source row, noReply, is already in the table.
    t.push_back(raising);
    // The voice player's start raises after the confirmation: the issue
    // stands on the screen and in the history, the name line and both logs
    // tell the failure, and neither the buzzer nor the reader signal follows.
    const auto playerRaises = [&t](std::string_view of, const char *test, const QString &vydejLine) {
        // The result of find_if is dereferenced unchecked, so the named row must already be in t
        // when the lambda runs.
        Case c = *std::find_if(t.begin(), t.end(), [of](const Case &k) { return k.test == of; });
        // The copy needs its own unique name for gtest.
        c.test = test;
        // Makes the test install RaisingPlayerRunner for this row.
        c.before.playerRaises = true;
        // The name label shows the failure text instead of the diner's name.
        c.name = QStringLiteral("Set výdej error");
        // The extra line goes after all of the source row's lines, since the confirmation already
        // succeeded.
        c.vydej << vydejLine;
        // The raise replaces any terminal lines of the source row with L14.
        c.terminal = {L14};
        // No buzzer edge follows the failed player start.
        c.buzzer = QString();
        // The frames keep their content but send signal 0.
        c.frames.signal = 0;
        // The display frame's name field carries the failure text, matching the name label.
        c.frames.name = "Set výdej error";
        // The voice stays set, because the recording runner logs the aplay call before throwing.
        return c;
    };
    // Single issue raising: the source row's confirmation stands and L15 is appended.
    t.push_back(playerRaises("Size3KindPattern", "SingleIssueRaises", L15));
    // Bulk raising after three confirmed portions appends L18.
    t.push_back(playerRaises("BulkOneMeal", "BulkOneMealRaises", L18));
    // Bulk raising with two meals appends the same L18 line.
    t.push_back(playerRaises("BulkTwoMeals", "BulkTwoMealsRaises", L18));

    // A negative count from the server is no portion: nothing is confirmed,
    // with bulk issue (where it used to start a practically endless run of
    // confirmations) or without it.
    const Case negativeCount{
        .test = "NegativeCountIssuesNothing", .ini = "HromadnyVydej=1\n",
        .before = {.cannedGetOrd =
                       "<return><account>42</account><mealSize>3</mealSize><name>Jan</name>"
                       "<ordItem><countAll>1</countAll><countAvailable>-1</countAvailable><id>50990</id>"
                       "<mealSymb>O1</mealSymb><name>Svíčková</name><priority>1</priority><rtrSymb>1</rtrSymb>"
                       "</ordItem><ordItemState>0</ordItemState><state>OK</state><surname>Novák</surname>"
                       "</return>"},
        .chip = kNovak, .meal = "-", .size = "VELKÁ", .name = "Novák Jan", .credit = "", .mealName = "",
        .background = "green", .symbolPoints = 250, .counters = "---/---/---/---",
        .vydej = {L1, L3, L5(kNovak, "Novák Jan", "VELKÁ", "42")}, .voice = nullptr, .buzzer = "",
        .frames = {'-', 0, '-', 3, "Svíčková", "42", "Novák Jan"}, .serverCalls = {"getOrd"}};
    // The canned reply has an available count of -1. With bulk issue on, the test expects no
    // setOrd call, no history entry and no voice.
    t.push_back(negativeCount);
    // Copy that keeps every expectation and drops only the ini.
    Case negativeCountSingle = negativeCount;
    // Same canned reply without the bulk-issue setting.
    negativeCountSingle.test = "NegativeCountIssuesNothingWithoutBulkIssue";
    // An empty ini leaves bulk issue at the fixture's default.
    negativeCountSingle.ini = {};
    // Both variants must issue nothing.
    t.push_back(negativeCountSingle);

    // ---- Stopped issuing: only the voice and one log line ----
    const Case stopped{
        .test = "StopPictureRefuses", .before = {.stopPicture = true}, .chip = kNovak,
        .meal = "-", .size = "-------", .name = "", .credit = "", .mealName = "",
        .background = "green", .symbolPoints = 250, .counters = "---/---/---/---",
        .vydej = {L24}, .voice = "vydej_stop.wav", .buzzer = "", .frames = {}, .serverCalls = {}};
    // A visible stop picture refuses before any request: only L24, the stop voice, no frames and
    // no server call.
    t.push_back(stopped);
    // Copy whose refusal comes from the pause button.
    Case paused = stopped;
    // Name for the paused variant.
    paused.test = "PauseRefuses";
    // Replacing the whole Before also clears stopPicture, so the stop picture is expected hidden
    // afterwards.
    paused.before = {.pause = true};
    // Expects the same outcome as the stop picture: voice, one log line and nothing else.
    t.push_back(paused);
    // The stop picture follows the switch at the end of a transaction.
    t.push_back({.test = "StopSwitchShowsTheStopPicture", .ini = "Tlacitko=1\n", .before = {.stopSwitch = true},
                 .chip = kNovak, .meal = "1", .size = "VELKÁ", .name = "Novák Jan", .credit = "",
                 .mealName = "Svíčková", .background = "green", .symbolPoints = 250,
                 .counters = "---/---/49/---", .history = {"%T - Novák Jan|V: O1"},
                 .vydej = issued(kNovak, "Novák Jan", "VELKÁ", "350.5", "1", "Svíčková", "49"),
                 .voice = "1velka.wav", .buzzer = "1@0 0@200",
                 .frames = {'1', 2, '1', 3, "Svíčková", "350.5", "Novák Jan"},
                 .serverCalls = {"getOrd", "setOrd(50010)"}, .stopPictureAfter = true});
    // Returned by value. The row order is the order gtest lists the instances in.
    return t;
}

// Only exactly one of the two images visible counts as a colour. Both visible or both hidden gives
// a text no row expects, so that case fails.
QString backgroundOf(const TFormiMealtor &f)
{
    // Green visible and red hidden.
    if (!f.ImageGreen->isHidden() && f.ImageRed->isHidden())
        return QStringLiteral("green");
    // Red visible and green hidden.
    if (f.ImageGreen->isHidden() && !f.ImageRed->isHidden())
        return QStringLiteral("red");
    // Never equals "green" or "red", so any expectation fails on an ambiguous screen.
    return QStringLiteral("both or none");
}

// A hidden overlay yields an empty string, which matches a row whose overlay is left at its
// default.
QString overlayText(const TFormHromadnyVydej &o)
{
    // No heading or rows are read from a hidden overlay.
    if (o.isHidden())
        return QString();
    // The heading opens the string, e.g. "Hromadný výdej:" before any rows.
    QString out = o.LabelOkna->text();
    const auto jidlo = o.labelJidlo();
    const auto nazev = o.labelNazev();
    // Reads rows 1 to 6 only, which is why a seventh bulk meal never shows here.
    for (int k = 1; k <= 6; ++k) {
        // A row with both labels hidden adds nothing, not even a separator.
        if (jidlo[k]->isHidden() && nazev[k]->isHidden())
            continue;
        // A hidden half contributes empty text, so a row whose symbol label is hidden reads
        // "|/name".
        out += QLatin1Char('|') + (jidlo[k]->isHidden() ? QString() : jidlo[k]->text()) + QLatin1Char('/')
            + (nazev[k]->isHidden() ? QString() : nazev[k]->text());
    }
    return out;
}

// Rebuilds the two frames the reader should get after the read's acknowledgement: the
// end-of-transaction frame first, then the display frame.
QByteArray expectedFrames(const Frames &f)
{
    // No frames at all, e.g. for the stopped and paused rows.
    if (f.signal < 0)
        return {};
    // Fixed header bytes, then the result letter, the signal as one raw byte, the two characters
    // "ZZ" and the closing byte.
    QByteArray eot = QByteArray::fromHex("BB520000");
    // char(f.signal) sends 10 as the single byte 0x0A, not as the text "10".
    eot.append(f.symbol).append(char(f.signal)).append("ZZ").append(char(0xAB));
    // The display frame has its own one-byte header followed by two ASCII characters.
    QByteArray display = QByteArray::fromHex("BB") + "E1";
    // Symbol byte, then the size as text, e.g. '3' for size 3.
    display.append(f.displaySymbol).append(QByteArray::number(f.size));
    // The ';' after ClockStamp is part of the frame, so the closing byte follows a separator.
    display += QByteArray(f.mealName) + ';' + f.credit + ';' + f.name + ';' + ClockStamp.toUtf8() + ';';
    display.append(char(0xAB));
    // Acknowledgement excluded; the test prepends it itself.
    return eot + display;
}

// The operations a canned server received, as serverCalls() names them.
QStringList cannedCalls(const testsupport::LoopbackHttpServer &server)
{
    // Takes the first element name ending in getOrd or setOrd after a namespace colon and followed
    // by a space or '>'.
    static const QRegularExpression operation(QStringLiteral(":(getOrd|setOrd)[ >]"));
    // The id sent with a setOrd request, digits only.
    static const QRegularExpression idObj(QStringLiteral("<idObj>(\\d+)</idObj>"));
    QStringList out;
    // One entry per recorded request, in arrival order.
    for (const testsupport::RecordedRequest &r : server.requests()) {
        const QString body = QString::fromStdString(r.body);
        // A body with no matching operation adds an empty string instead of being skipped.
        QString op = operation.match(body).captured(1);
        const QRegularExpressionMatch m = idObj.match(body);
        // Only setOrd gets its id; a getOrd body containing an idObj stays bare.
        if (op == QLatin1String("setOrd") && m.hasMatch())
            op += QLatin1Char('(') + m.captured(1) + QLatin1Char(')');
        out << op;
    }
    return out;
}

// Starting a voice player raises, as the real start does when the system
// cannot start the thread that waits for the player; every call is recorded.
class RaisingPlayerRunner : public platform::CommandRunner {
public:
    // Holds a reference to the fixture's recorder, which must outlive this runner.
    explicit RaisingPlayerRunner(platform::RecordingCommandRunner &record) : m_record(record) {}
    // Blocking runs pass straight through, so only playing is made to fail.
    platform::CommandResult run(const QString &program, const QStringList &args, int timeoutMs) override
    {
        return m_record.run(program, args, timeoutMs);
    }
    // Passes the file limit through unchanged to the recorder.
    platform::CommandResult runWithFileLimit(const QString &program, const QStringList &args, int timeoutMs,
                                             qint64 maxFileBytes) override
    {
        return m_record.runWithFileLimit(program, args, timeoutMs, maxFileBytes);
    }
    // Starting a program also passes through.
    bool start(const QString &program, const QStringList &args) override { return m_record.start(program, args); }
    // The call is recorded before the throw, so the test still sees exactly one aplay call with
    // its arguments.
    bool play(const QString &program, const QStringList &args) override
    {
        m_record.play(program, args);
        // Thrown on every call, whatever the program or arguments.
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }

private:
    platform::RecordingCommandRunner &m_record;
};

// For its life the crypto library offers no SHA-256, as on a system whose
// OpenSSL configuration loads no provider of it.
class NoSha256 {
public:
    // Sets a default property query that no loaded provider matches, so later default fetches of
    // SHA-256 fail. m_set is true only when OpenSSL accepted the query, a return of 1.
    NoSha256() { m_set = EVP_set_default_properties(nullptr, "provider=imealtor-test-none") == 1; }
    // An empty query string restores OpenSSL's default fetching for later rows.
    ~NoSha256() { EVP_set_default_properties(nullptr, ""); }
    // Not copyable, so the properties are reset exactly once, when the single guard ends.
    NoSha256(const NoSha256 &) = delete;
    NoSha256 &operator=(const NoSha256 &) = delete;
    // Checked right after construction so that a row never runs without the failure it expects.
    bool isSet() const { return m_set; }

private:
    bool m_set = false;
};

// Combines the issuing fixture with the parameter interface, so each row runs on a freshly started
// terminal.
class TransactionTest : public IssuingTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TransactionTest, WholeTransaction)
{
    // The row stays valid for the whole test body.
    const Case &c = GetParam();
    // Starts the terminal with the row's ini before anything else.
    startTerminal(c.ini);

    // The token is changed before earlier transactions, so they too run with it.
    if (c.before.wrongToken) {
        // Reads the current settings so that only the token changes.
        client::ClientSettings s = client::clientSettings();
        s.token = "1111222233334444";
        // Saves the altered settings.
        client::setClientSettings(s);
    }
    // Earlier chips run before the fault is installed and before requests are cleared. They are
    // answered normally, and their calls do not count.
    for (const QByteArray &chip : c.before.chips)
        earlierTransaction(chip);
    // The pause is tapped after the earlier transactions, so they are not refused.
    if (c.before.pause)
        form->ImagePauseClick();
    // Shows the stop picture directly, before the read.
    if (c.before.stopPicture)
        form->ImageStop->show();
    // The picture is hidden but the switch pin reads "1". Only the end of the transaction may show
    // it again.
    if (c.before.stopSwitch) {
        form->ImageStop->hide();
        // Pin 22 is the input the stop switch is read from.
        sysfs.setPinValue(22, QStringLiteral("1"));
    }
    // Set before the fault, so the changed time-outs are already in force when the hang or trickle
    // happens.
    if (c.before.shortTimeouts)
        useShortTimeouts();
    if (!c.before.fault.isEmpty()) {
        // A rejected control request aborts the row instead of running it without its fault.
        ASSERT_TRUE(sim.control({{"fault", c.before.fault}}));
    }
    // The count starts here, so serverCalls() sees only this transaction's requests.
    ASSERT_TRUE(sim.control({{"clearRequests", true}}));
    // Stays null unless the row wants a canned reply. Its presence also decides whether the calls
    // are compared from the canned server or from the simulator.
    std::unique_ptr<testsupport::LoopbackHttpServer> canned;
    if (c.before.cannedGetOrd) {
        // Every request to this server gets the same getOrd response, wrapped in the support
        // envelope.
        canned = std::make_unique<testsupport::LoopbackHttpServer>(testsupport::LoopbackHttpServer::httpReply(
            testsupport::envelope("<v:getOrdResponse>" + std::string(c.before.cannedGetOrd) + "</v:getOrdResponse>")));
        // Fails the row if the loopback server could not listen.
        ASSERT_TRUE(canned->listening());
        client::ClientSettings s = client::clientSettings();
        // Switches the client to the namespace the canned envelope uses.
        s.vekNamespace = testsupport::VekNs;
        client::setClientSettings(s);
        // Points the client at the canned server's "/Vek" path.
        soap_unit::ServerADR = canned->url("/Vek");
    }

    // Built for every row but installed only when asked, and it forwards to the same recorder
    // either way.
    RaisingPlayerRunner raisingPlayer(commands);
    if (c.before.playerRaises)
        platform::CommandRunner::setInstance(&raisingPlayer);
    // Runs on every exit, including an ASSERT that returns early, so later rows get the plain
    // recorder back.
    const auto restoreRunner = qScopeGuard([this] { platform::CommandRunner::setInstance(&commands); });
    // Empty unless the row asks for it, so OpenSSL is left untouched otherwise.
    std::optional<NoSha256> noSha256;
    if (c.before.noSha256) {
        // Constructs the guard in place; the optional owns it.
        noSha256.emplace();
        // Stops the row if OpenSSL refused the property query.
        ASSERT_TRUE(noSha256->isSet());
    }

    // The log line counts before the read, so only lines added by this transaction are compared.
    const qsizetype vydejBefore = logFile(QStringLiteral("Vydej.log")).size();
    const qsizetype terminalBefore = logFile(QStringLiteral("terminal.log")).size();
    // The newest history entry before the read, used when the row expects no new entry.
    const HistoriePair newestBefore = Historie[1];
    // The expected last-communication text when no L3 line is written.
    const QString lastCommBefore = service_unit::LastComm;
    // The clock 10 after now, as hh:mm:ss, gives the time that replaces %T in history rows and in
    // the last-communication text.
    const QString time = platform::Clock::now().addMSecs(10).toString(QStringLiteral("hh:mm:ss"));

    // Runs the whole transaction for the row's chip.
    readChip(c.chip);
    // Restores SHA-256 right after the read, so the checks below and later rows are unaffected.
    noSha256.reset();

    EXPECT_EQ(form->MealLabel->text(), c.meal);
    EXPECT_EQ(form->MealSizeLabel->text(), c.size);
    EXPECT_EQ(form->NameLabel->text(), c.name);
    EXPECT_EQ(form->CreditLabel->text(), c.credit);
    EXPECT_EQ(form->LabelMealName->text(), c.mealName);
    EXPECT_EQ(backgroundOf(*form), QString::fromLatin1(c.background));
    // Checks the font that the symbol's length selects.
    EXPECT_EQ(form->MealLabel->font().pointSize(), c.symbolPoints);
    // The four counter labels joined with '/', in the same order as the counters field.
    EXPECT_EQ(QStringList({form->MalaLabel1->text(), form->StredniLabel1->text(), form->VelkaLabel1->text(),
                           form->DospelaLabel1->text()})
                  .join(QLatin1Char('/')),
              c.counters);
    EXPECT_EQ(overlayText(*overlay), c.overlay);
    // Hidden unless the row expects the picture after the read or showed it before.
    EXPECT_EQ(form->ImageStop->isHidden(), !(c.stopPictureAfter || c.before.stopPicture));

    // No expected entry: the newest entry's text and meal must both be unchanged.
    if (c.history.isEmpty()) {
        EXPECT_EQ(Historie[1].text, newestBefore.text);
        EXPECT_EQ(Historie[1].meal, newestBefore.meal);
    } else {
        // Entries are compared from the newest, Historie[1], onward.
        for (qsizetype n = 0; n < c.history.size(); ++n) {
            // Copies the expected text before replacing %T, leaving the row unchanged.
            const QString expected = QString(c.history[n]).replace(QStringLiteral("%T"), time);
            EXPECT_EQ(Historie[n + 1].text + QLatin1Char('|') + Historie[n + 1].meal, expected) << "entry " << n + 1;
        }
        // The newest entry must also be what the form's first history labels show.
        EXPECT_EQ(form->HistorieLabel1->text(), Historie[1].text);
        EXPECT_EQ(form->HistorieMealLabel1->text(), Historie[1].meal);
    }

    // Only lines added after the baseline, in order, with no extra lines allowed.
    EXPECT_EQ(logFile(QStringLiteral("Vydej.log")).mid(vydejBefore), c.vydej);
    // Same comparison for terminal.log.
    EXPECT_EQ(logFile(QStringLiteral("terminal.log")).mid(terminalBefore), c.terminal);
    // The service menu's last communication: the time of this reply when
    // its state was "OK", else the one before.
    EXPECT_EQ(service_unit::LastComm,
              c.vydej.contains(L3) ? time + QStringLiteral("  pondělí 04. 03 2024") : lastCommBefore);

    // A null voice means the runner got no call of any kind.
    if (!c.voice) {
        EXPECT_TRUE(commands.calls.empty());
    } else {
        // Exactly one command: the voice player.
        ASSERT_EQ(commands.calls.size(), 1u);
        EXPECT_EQ(commands.calls[0].program, QStringLiteral("aplay"));
        // An empty voice name expects aplay with no arguments. Otherwise the file path is the
        // application directory plus "Sound/" and the name.
        const QStringList args = *c.voice ? QStringList{appDir() + QStringLiteral("Sound/") + QString::fromUtf8(c.voice)}
                                          : QStringList{};
        EXPECT_EQ(commands.calls[0].args, args);
    }

    // The acknowledgement of the read comes first, then the transaction's frames.
    const QByteArray ack = QByteArray::fromHex("BB520000FE005A5AAB");
    // Empty when the row expects no frames, so only the acknowledgement is then read.
    const QByteArray frames = expectedFrames(c.frames);
    // Reads exactly the expected byte count, then compares spaced hex so a mismatch shows which
    // byte differs.
    EXPECT_EQ(reader.read(ack.size() + frames.size()).toHex(' '), (ack + frames).toHex(' '));

    // A canned row's calls come from its own server, since the simulator was bypassed.
    EXPECT_EQ(canned ? cannedCalls(*canned) : serverCalls(), c.serverCalls);
    // Buzzer edges of the whole transaction compared as one string.
    EXPECT_EQ(buzzerEdges(), c.buzzer);
}

// Each row becomes one instance named by its test field, so the names must be unique and valid
// gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Issuing, TransactionTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.test); });

} // namespace
