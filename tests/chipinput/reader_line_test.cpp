// The card reader's line through a pty: assembling, cutting, special chips,
// acknowledgement, dead time and the stop switch.
#include "chipinput_fixture.h"

#include "nahrvydej_unit.h"
#include "platform/gpiopin.h"

using namespace imealtor_unit;

namespace {

constexpr int StopSwitchGpio = 22;
constexpr int ReaderEnableGpio = 27;

const QByteArray Ack = QByteArray::fromHex("0F");

} // namespace

TEST_F(ChipInputTest, LineInTwoPieces)
{
    start();
    send("XY1234");
    EXPECT_TRUE(cip().isEmpty());
    EXPECT_FALSE(form->OnChipTimer->enabled());
    EXPECT_TRUE(reader.readAvailable().isEmpty());

    send("5678\n");
    EXPECT_EQ(cip(), QByteArray("12345678"));
    EXPECT_TRUE(form->OnChipTimer->enabled());
    EXPECT_EQ(form->OnChipTimer->interval(), 10);
    EXPECT_EQ(reader.read(1), Ack);
}

// Noise without a line feed must not become the front of the next diner's
// code; a line whose second piece follows at once is still one line.
TEST_F(ChipInputTest, AStalePieceIsDroppedBeforeTheNextLine)
{
    const struct {
        qint64 pauseMs;
        QByteArray cip;
    } cases[] = {
        {1999, "7777XY30"},
        {2000, "30012345"},
        {60000, "30012345"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pauseMs);
        start();
        send("XY7777");
        clock.advance(c.pauseMs);
        send("XY30012345\n");
        EXPECT_EQ(cip(), c.cip);
        EXPECT_TRUE(takeArmed());
    }
}

TEST_F(ChipInputTest, TwoLinesInOneBlockUseOnlyTheFirst)
{
    start();
    send("XY11111111\nXY22222222\n");
    EXPECT_EQ(cip(), QByteArray("11111111"));
    EXPECT_TRUE(takeArmed());
    EXPECT_EQ(reader.read(1), Ack);
    // Nothing more: the second line got no acknowledgement of its own.
    EXPECT_EQ(reader.read(1, 200), QByteArray());
    EXPECT_TRUE(ReaderBuffer.pending().isEmpty());
}

TEST_F(ChipInputTest, AcknowledgementAndDeadTime)
{
    const struct {
        const char *keys;
        QByteArray sent;
        int deadMs; // 0: no dead time
    } cases[] = {
        {"", Ack, 0},
        {"iMealtorReader=1\n", QByteArray::fromHex("BB520000FE005A5AAB"), 0},
        {"StopNextRead=2000\n", Ack, 2000},
        {"StopNextRead=2000\niMealtorReader=1\n", QByteArray::fromHex("BB521414FE005A5AAB"), 2000},
        // 300 tenths of a second: only the low eight bits go out.
        {"StopNextRead=30000\niMealtorReader=1\n", QByteArray::fromHex("BB522C2CFE005A5AAB"), 30000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        ASSERT_EQ(sysfs.pinValue(ReaderEnableGpio), QStringLiteral("1"));

        send("XY11111111\n");
        EXPECT_TRUE(takeArmed());
        EXPECT_EQ(reader.read(c.sent.size()), c.sent);
        EXPECT_EQ(form->ReaderStopTimer->enabled(), c.deadMs > 0);
        EXPECT_EQ(sysfs.pinValue(ReaderEnableGpio), QString::fromLatin1(c.deadMs > 0 ? "0" : "1"));
        if (c.deadMs == 0)
            continue;

        // A line during the dead time is dropped without an answer.
        send("XY22222222\n");
        EXPECT_EQ(cip(), QByteArray("11111111"));
        EXPECT_FALSE(takeArmed());
        EXPECT_TRUE(reader.readAvailable().isEmpty());

        clock.advance(c.deadMs - 1);
        EXPECT_EQ(sysfs.pinValue(ReaderEnableGpio), QStringLiteral("0"));
        clock.advance(1);
        EXPECT_EQ(sysfs.pinValue(ReaderEnableGpio), QStringLiteral("1"));
        EXPECT_FALSE(form->ReaderStopTimer->enabled());
        reader.readAvailable(); // keep-alive frames of the clock tick, if any

        send("XY33333333\n");
        EXPECT_EQ(cip(), QByteArray("33333333"));
        EXPECT_TRUE(takeArmed());
    }
}

TEST_F(ChipInputTest, CodeCuttingOptions)
{
    const struct {
        const char *keys;
        QByteArray line;
        QByteArray code;
    } cases[] = {
        {"", "XY12345678", "12345678"},
        {"CipLength=8\nMifareNotDrevan=1\n", "XY12345678", "78563412"},
        {"CipLength=10\n", "ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"CipLength=10\nSpecialConvert=1\n", "ABCDEFGHIJ", "GHIJABCDEF"},
        {"CipLength=10\nMifareNotDrevan=1\n", "ABCDEFGHIJ", "GHEFCDABIJ"},
        {"CipLength=10\nMifareNotDrevan=1\nSpecialConvert=1\n", "ABCDEFGHIJ", "ABIJGHEFCD"},
        {"CipLength=12\n", "XY12345678ZZ", "12345678"},
        // Too short for the positions read: a short code, not rearranged.
        {"MifareNotDrevan=1\n", "XY123", "123"},
        {"CipLength=10\nSpecialConvert=1\n", "ABCDEFGHI", "ABCDEFGHI"},
        {"", "", ""},
        // Outside input: NUL and bytes that are no UTF-8 pass as they are.
        {"", QByteArray("XY\0\xff\xfe" "1234", 9), QByteArray("\0\xff\xfe" "1234", 7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys + c.line.toHex().toStdString());
        start(c.keys);
        send(c.line + '\n');
        EXPECT_EQ(cip(), c.code);
        EXPECT_TRUE(takeArmed());
        EXPECT_EQ(reader.read(1), Ack);
    }
}

TEST_F(ChipInputTest, ChipLogLinesBeforeAndAfterConversion)
{
    start("CipWriteToLog=1\nMifareNotDrevan=1\n");
    send("XY12345678\n");
    EXPECT_EQ(logMessages(),
              (QStringList{QStringLiteral(" - Čip ze čtečky před případnými konverzemi a ořezem: XY12345678"),
                           QStringLiteral(" - Čip ze čtečky po případných konverzích:            78563412")}));
}

TEST_F(ChipInputTest, SpecialLinesOpenScreensInsteadOfIssuing)
{
    const struct {
        const char *what;
        const char *keys;
        QByteArray line;
        bool issued;
        bool replacement = false; // the replacement issue opens
    } cases[] = {
        {"replacement-issue chip", "NahrVydejCip=AB123456\n", "XYAB123456", false, true},
        {"replacement-issue code within a longer chip code", "CipLength=10\nNahrVydejCip=AB123456\n",
         "AB12345699", false, true},
        {"replacement-issue code of 7 characters", "NahrVydejCip=B123456\n", "XYAB123456", true},
        {"portions chip", "PorceScreenCip=CD123456\n", "XYCD123456", false},
        {"service chip",
         "ServiceChips=AAAAAAAA BBBBBBBB  CCCCCCCC  DDDDDDDD  EEEEEEEE\n", "XYCCCCCCCC", false},
        {"service chips configured, other chip",
         "ServiceChips=AAAAAAAA BBBBBBBB  CCCCCCCC  DDDDDDDD  EEEEEEEE\n", "XYCCCCCCC0", true},
        {"empty line with unused service chip slots", "ServiceChips=AAAAAAAA\n", "", true},
        {"status line", "", "V:1.23..7", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        start(QByteArray("StopNextRead=1000\nNahrVydej=0\nPorceScreen=0\n") + c.keys);
        send(c.line + '\n');
        EXPECT_EQ(takeArmed(), c.issued);
        EXPECT_EQ(reader.read(c.issued ? 1 : 0), c.issued ? Ack : QByteArray());
        EXPECT_FALSE(ReplacementChipRead);
        EXPECT_FALSE(PortionsChipRead);
        // A read starts the dead time and blocks the reader; the replacement
        // issue starts a long dead time of its own and leaves the line alone.
        EXPECT_EQ(form->ReaderStopTimer->enabled(), c.issued || c.replacement);
        EXPECT_EQ(sysfs.pinValue(ReaderEnableGpio), QString::fromLatin1(c.issued ? "0" : "1"));
        EXPECT_EQ(nahrvydej_unit::FormNahrVydej != nullptr, c.replacement);
        if (c.replacement) {
            EXPECT_EQ(form->ReaderStopTimer->interval(), 45000);
            send("1234567890\n");
            EXPECT_FALSE(takeArmed()) << "a chip was taken while the replacement issue is open";
            nahrvydej_unit::FormNahrVydej->ButtonExitClick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (!c.issued) {
            send("1234567890\n");
            EXPECT_TRUE(takeArmed()) << "the next chip was dropped";
        }
    }
}

// A tap on the name opens the replacement issue; the reader rests while it
// is open and reads again as soon as it is left.
TEST_F(ChipInputTest, NameTapOpensTheReplacementIssueWhileTheReaderRests)
{
    start("NahrVydej=1\n");
    form->NameLabelClick();
    ASSERT_NE(nahrvydej_unit::FormNahrVydej, nullptr);
    EXPECT_TRUE(nahrvydej_unit::FormNahrVydej->isVisible());
    EXPECT_TRUE(form->ReaderStopTimer->enabled());
    send("1234567890\n");
    EXPECT_FALSE(takeArmed()) << "a chip was taken while the replacement issue is open";

    nahrvydej_unit::FormNahrVydej->ButtonExitClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(nahrvydej_unit::FormNahrVydej, nullptr);
    EXPECT_FALSE(form->ReaderStopTimer->enabled());
    send("1234567890\n");
    EXPECT_TRUE(takeArmed()) << "the chip after leaving was dropped";
}

TEST_F(ChipInputTest, BabblingReaderIsBoundedAndTheNextLineCounts)
{
    start();
    // 20 kB without a line feed, NULs and bytes that are no UTF-8 among them.
    QByteArray junk;
    for (int i = 0; i < 1000; ++i)
        junk.append(char(i % 7 == 0 ? 0 : 0xFF - i % 3));
    for (int i = 0; i < 20; ++i)
        send(junk);
    EXPECT_LE(maxPending, reader_protocol::ReaderLineAssembler::MaxPending);
    EXPECT_FALSE(form->OnChipTimer->enabled());

    // The line feed ends whatever was kept; the reader goes on working.
    send("\n");
    takeArmed();
    reader.readAvailable();

    send("XY12345678\n");
    EXPECT_EQ(cip(), QByteArray("12345678"));
    EXPECT_TRUE(takeArmed());
}

TEST_F(ChipInputTest, StopSwitchHoldsTheReaderUntilReleased)
{
    const QByteArray keepAlive = QByteArray::fromHex("BB52FF32FFFF5A5AAB");
    const QByteArray release = QByteArray::fromHex("BB520000FFFF5A5AAB");
    for (const bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "iMealtorReader" : "plain reader");
        // The switch is down at start: the end of the first dead time must
        // leave the reader blocked.
        sysfs.setPinValue(StopSwitchGpio, QStringLiteral("1"));
        sysfs.setPinValue(ReaderEnableGpio, QStringLiteral("0"));
        start(QByteArray("Tlacitko=1\n") + (frames ? "iMealtorReader=1\n" : ""));
        EXPECT_EQ(sysfs.pinValue(ReaderEnableGpio), QStringLiteral("0"));
        EXPECT_FALSE(form->ImageStop->isHidden());

        clock.advance(900); // the clock tick at one second
        EXPECT_EQ(reader.read(frames ? 9 : 0), frames ? keepAlive : QByteArray());
        EXPECT_FALSE(form->ImageStop->isHidden());

        sysfs.setPinValue(StopSwitchGpio, QStringLiteral("0"));
        clock.advance(100);
        EXPECT_EQ(reader.read(frames ? 9 : 0), frames ? release : QByteArray());
        EXPECT_TRUE(form->ImageStop->isHidden());
        EXPECT_EQ(sysfs.pinValue(ReaderEnableGpio), QStringLiteral("1"));

        // Released: no more keep-alive.
        clock.advance(1000);
        EXPECT_TRUE(reader.readAvailable().isEmpty());
    }
}

// An unplugged reader comes back without a restart: the program names the
// device through a link, as udev does, and the link is pointed at the new
// line when it appears.
TEST_F(ChipInputTest, ALostReaderIsLoggedAndOpenedAgain)
{
    const QString link = appDir() + QStringLiteral("ttyReader");
    auto first = std::make_unique<testsupport::PtyPair>();
    ASSERT_TRUE(QFile::link(first->slavePath(), link));
    qputenv("IMEALTOR_SERIAL_DEVICE", link.toLocal8Bit());
    start();
    ASSERT_TRUE(form->SdpoSerial->isOpen());

    first->write("XY77");
    first.reset();
    // The freed pty may be handed to another test at once: the link must not
    // lead the terminal there.
    QFile::remove(link);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->SdpoSerial->isOpen(); }));
    const QString lostLine = QStringLiteral(" - Spojení se čtečkou karet na ") + link
        + QStringLiteral(" bylo přerušeno, zkouším je obnovit");
    EXPECT_EQ(logMessages().count(lostLine), 1);

    // Tries while the device is missing cost nothing but a later try.
    clock.advance(3000);
    clock.advance(3000);
    EXPECT_FALSE(form->SdpoSerial->isOpen());

    testsupport::PtyPair second;
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(second.slavePath(), link));
    clock.advance(3000);
    ASSERT_TRUE(form->SdpoSerial->isOpen());
    const QString backLine = QStringLiteral(" - Čtečka karet na ") + link + QStringLiteral(" je opět připojena");
    EXPECT_EQ(logMessages().count(backLine), 1);
    EXPECT_EQ(logMessages().count(lostLine), 1);

    const int before = arrivals;
    ASSERT_TRUE(second.write("XY30012345\n"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return arrivals > before; }));
    EXPECT_EQ(cip(), QByteArray("30012345"));
    EXPECT_TRUE(takeArmed());
}
