// The first steps of every transaction: the chip code's conversion, the
// backlight, and whether the diner's name is shown.
#include "issuing_fixture.h"

using namespace imealtor_unit;

namespace {

// The chip code the order query carried.
QString queriedChip(SimulatorProcess &sim)
{
    // The pattern captures whatever stands between the cipKod tags, so an empty element yields an
    // empty string rather than no match.
    static const QRegularExpression cipKod(QStringLiteral("<cipKod>([^<]*)</cipKod>"));
    // Only the first getOrd among the recorded requests counts; the marker string returned below
    // tells a missing query apart from an empty code.
    for (const QJsonValue &v : sim.requests()) {
        const QJsonObject r = v.toObject();
        if (r.value(QLatin1String("operation")).toString() == QLatin1String("getOrd"))
            return cipKod.match(r.value(QLatin1String("body")).toString()).captured(1);
    }
    return QStringLiteral("(no getOrd)");
}

} // namespace

TEST_F(IssuingTest, HexToDecConvertsTheCodeUnlessItWasTypedByHand)
{
    // A read code under HexToDec=1 is sent converted, while a typed code, or HexToDec=0, sends
    // 00123456 unchanged.
    const struct {
        const char *keys;
        bool manual;
        const char *sent;
    } cases[] = {
        {"HexToDec=1\n", false, "01813398"},
        {"HexToDec=1\n", true, "00123456"},
        {"HexToDec=0\n", false, "00123456"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.manual ? " typed" : " read"));
        form.reset();
        resetForTest(appDir());
        startTerminal(c.keys);
        // Clearing the recorded requests first lets queriedChip see only this case's getOrd.
        ASSERT_TRUE(sim.control({{"clearRequests", true}}));
        ASSERT_TRUE(form->requestIssue({"00123456", c.manual}));
        clock.advance(10);
        EXPECT_EQ(queriedChip(sim), QString::fromLatin1(c.sent));
        // Only the one code it was set for skips the conversion.
        EXPECT_FALSE(ManualCip);
        clock.advance(3000);
    }
}

TEST_F(IssuingTest, AnIssueWakesTheDimmedScreen)
{
    // With SaverTime=1, 61 seconds idle dims the backlight to MinBright; a chip read brings back
    // MaxBright and restarts SaverCountdown at 60.
    startTerminal("[ScreenSaver]\nMinBright=20\nMaxBright=200\nSaverTime=1\n");
    clock.advance(61000);
    ASSERT_EQ(readFile(sysfs.backlightFile()).trimmed(), QByteArray("20"));
    readChip("1000000001");
    EXPECT_EQ(readFile(sysfs.backlightFile()).trimmed(), QByteArray("200"));
    EXPECT_EQ(SaverCountdown, 60);
}

TEST_F(IssuingTest, DisplayNameKreditDecidesWhetherTheNameShows)
{
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show);
        form.reset();
        resetForTest(appDir());
        startTerminal(show ? "DisplayNameKredit=1\n" : "DisplayNameKredit=0\n");
        readChip("1000000001");
        // The name is filled in either way; DisplayNameKredit only decides whether the label is
        // hidden.
        EXPECT_EQ(form->NameLabel->text(), QStringLiteral("Novák Jan"));
        EXPECT_EQ(form->NameLabel->isHidden(), !show);
        clock.advance(3000);
    }
}
