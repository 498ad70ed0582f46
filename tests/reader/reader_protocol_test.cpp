// The reader's frames and lines, the chip-code cutting, the keypad lines,
// the hexadecimal conversion and the bar-code box.
#include "reader_protocol.h"

#include <gtest/gtest.h>

using namespace reader_protocol;

namespace {

// Writes an expected frame as spaced hex bytes, such as "BB 52 00", by removing the blanks and
// decoding what is left, so each case can be read byte by byte.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Both sides of a frame comparison pass through this, so a failure prints two spaced hex texts and
// shows which byte differs.
std::string show(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

} // namespace

// The dead time is given in milliseconds and sent in tenths of a second, in two equal bytes. 1500
// becomes 15 (0F). 30000 becomes 300, and only its low byte survives: 300 - 256 = 44 (2C). 99
// becomes 0. End frames put the result letter in the fifth byte and the count in the sixth. "F"
// with count 10 gives 46 0A, label "B" gives 'U' (55), and bulk gives 'H' (48) whatever the label.
TEST(ReaderFrames, Bytes)
{
    struct Case {
        const char *what;
        QByteArray frame;
        const char *expected;
    };
    const Case cases[] = {
        {"ack, no dead time", ReadAckFrame(0), "BB 52 00 00 FE 00 5A 5A AB"},
        {"ack, 1.5 s", ReadAckFrame(1500), "BB 52 0F 0F FE 00 5A 5A AB"},
        {"ack, 30 s: 300 keeps its low 8 bits", ReadAckFrame(30000), "BB 52 2C 2C FE 00 5A 5A AB"},
        {"ack, below one tenth", ReadAckFrame(99), "BB 52 00 00 FE 00 5A 5A AB"},
        {"plain reader", acknowledgementByte(), "0F"},
        {"release", ReleaseFrame(), "BB 52 00 00 FF FF 5A 5A AB"},
        {"keep-alive", KeepAliveFrame(), "BB 52 FF 32 FF FF 5A 5A AB"},
        {"version query", VersionQueryFrame(), "BB 52 FF FF FF FF 53 56 AB"},
        {"end, refusal", EndOfTransactionFrame(30000, "F", false, 10), "BB 52 2C 2C 46 0A 5A 5A AB"},
        {"end, issue", EndOfTransactionFrame(0, "B", false, 2), "BB 52 00 00 55 02 5A 5A AB"},
        {"end, bulk", EndOfTransactionFrame(500, "1", true, 2), "BB 52 05 05 48 02 5A 5A AB"},
        {"end, no reply", EndOfTransactionFrame(0, "E", false, 0), "BB 52 00 00 45 00 5A 5A AB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(show(c.frame), show(hex(c.expected))) << c.what;
}

// Each case pins one label to its letter. Single letters up to "D", and others such as "G" and
// "K", fall to 'U'. "D1", "E", "F", "K1", "L" and any digit or sign keep their first character. An
// empty label gives 0, and bulk always gives 'H'.
TEST(ReaderFrames, ResultLetter)
{
    struct Case {
        const char *mealLabel;
        bool bulk;
        quint8 expected;
    };
    const Case cases[] = {
        {"A", false, 'U'},  {"B", false, 'U'},  {"C7", false, 'U'}, {"D", false, 'U'},
        {"D1", false, 'D'}, // above "D" as a text
        {"E", false, 'E'},  {"F", false, 'F'},  {"G", false, 'U'},  {"K", false, 'U'},
        {"K1", false, 'K'}, {"L", false, 'L'},  {"!", false, '!'},  {"0", false, '0'},
        {"12", false, '1'}, {"-", false, '-'},  {"", false, 0},
        {"Š", false, 0xC5}, // first byte of its UTF-8 form
        {"F", true, 'H'},   {"A", true, 'H'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resultLetter(QString::fromUtf8(c.mealLabel), c.bulk), c.expected)
            << '"' << c.mealLabel << "\" bulk " << c.bulk;
}

// The texts show the shortest decimal form with no trailing zeros. 0.1 + 0.2 is rounded to "0.3",
// and a twelve-digit whole part still prints in full without an exponent.
TEST(ReaderFrames, GeneralNumberFormat)
{
    const std::pair<double, const char *> cases[] = {
        {100, "100"},          {125.5, "125.5"},       {0, "0"},
        {-42.25, "-42.25"},    {1234567.5, "1234567.5"}, {0.1 + 0.2, "0.3"},
        {123456789012.34, "123456789012.34"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(formatGeneral(value).toStdString(), text) << value;
}

// The display frame is BB, then "E1", then the result letter followed by the count as text, then
// name, price, diner and stamp separated by ';', then AB. Label "1" and count 2 give "12".
TEST(ReaderFrames, ExternalDisplay)
{
    const QString stamp = QStringLiteral("T050920255143015");
    QByteArray expected = hex("BB") + "E1" + "12" + QStringLiteral("Svíčková").toUtf8() + ";125.5;"
        + QStringLiteral("Jan Novák").toUtf8() + ";" + stamp.toUtf8() + ";" + hex("AB");
    EXPECT_EQ(show(ExternalDisplayFrame("1", false, 2, QStringLiteral("Svíčková"), 125.5,
                                        QStringLiteral("Jan Novák"), stamp)),
              show(expected));

    // After a bulk issue the letter is "H" whatever the label shows; empty texts
    // still leave every separator in place.
    expected = hex("BB") + "E1" + "H0" + ";100;;" + stamp.toUtf8() + ";" + hex("AB");
    EXPECT_EQ(show(ExternalDisplayFrame("3", true, 0, {}, 100, {}, stamp)), show(expected));
}

// takeLine yields nothing until a line feed arrives. It then returns the gathered bytes without
// the feed, however many appends they came in.
TEST(ReaderLines, LineInTwoPieces)
{
    ReaderLineAssembler buffer;
    buffer.append("XY1234", 0);
    EXPECT_FALSE(buffer.takeLine());
    buffer.append("5678\n", 0);
    EXPECT_EQ(buffer.takeLine(), QByteArray("XY12345678"));
    EXPECT_TRUE(buffer.pending().isEmpty());
}

// Only the first line of a block is returned. The bytes after it are dropped rather than kept for
// a later takeLine.
TEST(ReaderLines, TwoLinesInOneBlockGiveOnlyTheFirst)
{
    ReaderLineAssembler buffer;
    buffer.append("XY11111111\nXY22222222\n", 0);
    EXPECT_EQ(buffer.takeLine(), QByteArray("XY11111111"));
    EXPECT_FALSE(buffer.takeLine());
    EXPECT_TRUE(buffer.pending().isEmpty());
}

// Exactly MaxPending bytes without a feed are kept. One byte more empties the buffer, so the bound
// is reached and then reset, and it never keeps growing.
TEST(ReaderLines, BytesWithoutLineFeedAreBounded)
{
    ReaderLineAssembler buffer;
    buffer.append(QByteArray(ReaderLineAssembler::MaxPending, 'x'), 0);
    EXPECT_EQ(buffer.pending().size(), ReaderLineAssembler::MaxPending);
    buffer.append("x", 0);
    EXPECT_TRUE(buffer.pending().isEmpty());

    // A babbling reader in small pieces never holds more than the bound plus
    // one piece, and a real line afterwards still gets through.
    for (int i = 0; i < 1000; ++i) {
        buffer.append(QByteArray(100, 'y'), 0);
        ASSERT_LE(buffer.pending().size(), ReaderLineAssembler::MaxPending + 100);
    }
    buffer.clear();
    buffer.append("XY12345678\n", 0);
    EXPECT_EQ(buffer.takeLine(), QByteArray("XY12345678"));
}

// NUL and invalid UTF-8 pass through the assembler byte for byte. The line counts as a chip line,
// and cutting takes its eight bytes from offset 2. Hex conversion leaves those bytes as they are
// because they are not hexadecimal, and the keypad finds no number. The version text still has
// four characters.
TEST(ReaderLines, NulAndInvalidUtf8)
{
    ReaderLineAssembler buffer;
    const QByteArray junk("\0\0\xff\xfe\0\xc3(\x80\xbf", 9);
    buffer.append(junk + "\n", 0);
    const auto line = buffer.takeLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, junk);
    EXPECT_EQ(lineKind(*line, QStringLiteral("*")), LineKind::Chip);
    const QByteArray cip = cutChipCode(*line, {});
    EXPECT_EQ(cip, junk.mid(2, 8));
    EXPECT_EQ(ConvertHexToDec(cip), cip);
    EXPECT_FALSE(keypadSearchValue(cip));
    EXPECT_EQ(readerVersionText(*line).size(), 4);
}

// Each case gives a line and the configured keypad character and expects the line's kind. A line
// starting with 'V' is a status line before any keypad check. Only an upper-case 'V' counts.
TEST(ReaderLines, Kinds)
{
    struct Case {
        QByteArray line;
        const char *PinKeyboard;
        LineKind expected;
    };
    const Case cases[] = {
        {"V2.05  3", "", LineKind::Status},
        {"A:2.05  3", "A", LineKind::Status},   // the status test comes first
        {"V12345678", "V", LineKind::Status},
        {"P12345678", "P", LineKind::Keypad},
        {"P12345678", "PIN", LineKind::Keypad}, // only its first character counts
        {"P12345678", "", LineKind::Chip},      // no keypad configured
        {"X12345678", "P", LineKind::Chip},
        {"v12345678", "", LineKind::Chip},
        {"", "P", LineKind::Chip},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lineKind(c.line, QString::fromUtf8(c.PinKeyboard)), c.expected)
            << c.line.constData() << " / " << c.PinKeyboard;
}

// The interference digit after the version counts tens of percent, so 3 gives "30%". A bare "V"
// gives an empty version and "0%".
TEST(ReaderLines, StatusLine)
{
    EXPECT_EQ(readerVersionText("V:2.05  3"), QStringLiteral("2.05"));
    EXPECT_EQ(readerInterferenceText("V:2.05  3"), QStringLiteral("30%"));
    EXPECT_EQ(readerVersionText("V"), QString());
    EXPECT_EQ(readerInterferenceText("V"), QStringLiteral("0%"));
}

// Worked examples. The byte order reverses character pairs: "12345678" becomes "78563412".
// Rotation 1 moves the last four characters to the front: "ABCDEFGHIJ" becomes "GHIJABCDEF". With
// both, pairs are reversed first ("GHEFCDABIJ") and the result is then rotated ("ABIJGHEFCD").
TEST(ChipCode, Cutting)
{
    struct Case {
        QByteArray line;
        int CipLength;
        bool MifareNotDrevan;
        int SpecialConvert;
        QByteArray expected;
    };
    const Case cases[] = {
        {"XY12345678", 8, false, 0, "12345678"},
        {"XY12345678", 8, true, 0, "78563412"},
        {"XY12345678", 9, false, 0, "12345678"},        // any length but 10 is 8
        {"XY12345678ZZ", 8, false, 0, "12345678"},
        {"XY12345678ZZ", 10, false, 0, "XY12345678"},
        {"ABCDEFGHIJ", 10, false, 0, "ABCDEFGHIJ"},
        {"ABCDEFGHIJ", 10, false, 1, "GHIJABCDEF"},
        {"ABCDEFGHIJ", 10, true, 0, "GHEFCDABIJ"},      // 9 and 10 stay in place
        {"ABCDEFGHIJ", 10, true, 1, "ABIJGHEFCD"},      // byte order first, then rotation
        {"ABCDEFGHIJ", 10, false, 2, "ABCDEFGHIJ"},
        {"XY12345678", 8, false, 1, "12345678"},        // an 8-character code is not rotated
        // Short lines give short codes that are left as they are.
        {"XY1234", 8, true, 0, "1234"},
        {"ABCDEFG", 10, true, 1, "ABCDEFG"},
        {"ABCDEFGHI", 10, true, 1, "GHEFCDABI"},        // long enough for the byte order only
        {"X", 8, true, 1, ""},
        {"", 10, true, 1, ""},
    };
    for (const Case &c : cases) {
        // The fields follow the order of the table's columns: length, byte order, then special
        // conversion.
        const ChipCodeOptions options{c.CipLength, c.MifareNotDrevan, c.SpecialConvert};
        EXPECT_EQ(cutChipCode(c.line, options), c.expected)
            << c.line.constData() << " CipLength " << c.CipLength << " Mifare "
            << c.MifareNotDrevan << " Special " << c.SpecialConvert;
    }
}

// Only characters 3 to 8 are read, and leading zeros are dropped, so "00000000" gives "0". A
// blank, a sign, a letter, or nothing at all in that range gives no value.
TEST(ChipCode, KeypadSearchValue)
{
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"00007001", QStringLiteral("7001")},
        {"PP123456", QStringLiteral("123456")},
        {"00000000", QStringLiteral("0")},
        {"001234567", QStringLiteral("123456")}, // characters 3 to 8 only
        {"0012", QStringLiteral("12")},          // a short line reads what is there
        {"00", std::nullopt},
        {"00abc123", std::nullopt},
        {"00 12345", std::nullopt},
        {"00-12345", std::nullopt},
        {"00+12345", std::nullopt},
    };
    for (const auto &[cip, expected] : cases)
        EXPECT_EQ(keypadSearchValue(cip), expected) << cip.constData();
}

// The first two characters are skipped. Characters 3–4 and 5–8 are each read as hex, written in
// decimal with no padding, joined, and left-padded with zeros to eight. "00123456" gives 18 and
// 13398, which join to "1813398" and pad to "01813398". "000A000F" gives "10" and "15", so
// "00001015".
TEST(ChipCode, ConvertHexToDec)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"00123456", "01813398"},
        {"FF123456", "01813398"},   // h1 and h2 are ignored
        {"00FFFFFF", "25565535"},
        {"ab12cdef", "01852719"},
        {"00000000", "00000000"},
        {"000A000F", "00001015"},
        {"0012345678", "01813398"}, // positions past the eighth are not read
        // Not hexadecimal where it is read: the code stays as it is.
        {"0012G456", "0012G456"},
        {"001234", "001234"},
        {"", ""},
        {QStringLiteral("Špatný PIN").toUtf8(), QStringLiteral("Špatný PIN").toUtf8()},
    };
    for (const auto &[cip, expected] : cases)
        EXPECT_EQ(ConvertHexToDec(cip), expected) << cip.constData();
}

// A 13-character box keeps the shifted digit keys as digits, so "^&*()" gives "67890". It also
// keeps the letters A to F. Plain digits, lower-case letters and the letters from G on are
// dropped, and a box with nothing kept gives an empty text. An 8-character box is returned
// unchanged. A shorter box, or any other length, gives no value.
TEST(BarCode, ScannerBox)
{
    const std::tuple<const char *, int, std::optional<QString>> cases[] = {
        {"12345^&*()ABC", 13, QStringLiteral("67890ABC")},
        {"!@#$%)!@#$%^&", 13, QStringLiteral("01234567")},
        {"1234567890123", 13, QString()},                // plain digits are dropped
        {"12345abcDEF12", 13, QStringLiteral("DEF")},    // so are lower-case letters
        {"12345GHI*(XYZ", 13, QStringLiteral("89")},
        {"123456789012", 13, std::nullopt},              // not complete yet
        {"12345678", 8, QStringLiteral("12345678")},
        {"ab#45678", 8, QStringLiteral("ab#45678")},     // 8-character codes stay unchanged
        {"1234567", 8, std::nullopt},
        {"12345678", 13, std::nullopt},
        {"1234567890123", 10, std::nullopt},             // other lengths take no input
    };
    for (const auto &[box, BarNumber, expected] : cases)
        EXPECT_EQ(scannerCip(QString::fromUtf8(box), BarNumber), expected) << box << " / " << BarNumber;
}
