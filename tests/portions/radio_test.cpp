// The internet radio: stations, the player it starts and ends, the amplifier
// while it plays, the way back, and an issue that starts while it plays.
#include "portions_fixture.h"

#include "support/standinplayer.h"
#include "support/tap.h"

#include <QScopeGuard>
#include <QTest>

namespace {

using testsupport::StandInPlayer;

const QString kOne = QStringLiteral("http://radio.invalid/one");
// Blanks and shell characters stay inside the one argument.
const QString kSeven = QStringLiteral("http://radio.invalid/seven stream?a=1&b=$HOME;ls");

class RadioTest : public PortionsTest {
protected:
    void SetUp() override
    {
        PortionsTest::SetUp();
        ASSERT_TRUE(player.isValid());
    }

    // A terminal whose radio plays through the stand-in player.
    void startRadio(const QByteArray &terminalKeys, const QString &playerCommand = {})
    {
        const QString command = playerCommand.isEmpty() ? player.program() + QLatin1Char(' ') + player.folder()
                                                        : playerCommand;
        startPortions(terminalKeys + "[Radio]\nRadioPlayer=" + command.toUtf8()
                      + "\nRadio01Nam=Rádio Jedna\nRadio01Adr=" + kOne.toUtf8()
                      + "\nRadio07Nam=Sedmička\nRadio07Adr=" + kSeven.toUtf8() + "\n");
        openPortions();
    }

    // White: the station started last by a tap.
    QList<int> whiteStations() const
    {
        QList<int> white;
        const auto labels = radio->labelRadio();
        for (int n = 1; n <= 15; ++n)
            if (TFormiMealtor::fontColor(labels[n]) == QColor(Qt::white))
                white << n;
        return white;
    }

    // The stand-in started last, after it has recorded its arguments.
    qint64 playerStarted(qsizetype count) const
    {
        EXPECT_TRUE(player.waitForStarts(count)) << "player " << count << " did not start";
        return player.started().value(count - 1);
    }

    // The radio plays over a portions screen when a diner's chip is read.
    void issueWhileTheRadioPlays(bool thirty)
    {
        startRadio(thirty ? "PorceScreenSize=0\n" : "PorceScreenSize=1\n");
        thirty ? porce2->RadioClick() : porce->RadioClick();
        const qint64 pid = playerStarted(1);
        ASSERT_TRUE(radio->isVisible());

        readChip("1000000001");

        EXPECT_FALSE(imealtor_unit::RadioPlaying);
        EXPECT_TRUE(player.waitUntilEnded(pid));
        EXPECT_FALSE(radio->isVisible());
        EXPECT_FALSE(porce->isVisible());
        EXPECT_FALSE(porce2->isVisible());
        EXPECT_TRUE(form->isVisible());
        // Novák Jan's meal issued, which the idle screen never names.
        EXPECT_TRUE(serverCalls().contains(QStringLiteral("setOrd(50010)")));
        EXPECT_EQ(form->LabelMealName->text(), QStringLiteral("Svíčková"));
    }

    StandInPlayer player;
};

TEST_F(RadioTest, StationTapReplacesThePlayerAndTheAmplifierStaysOnWhileItPlays)
{
    startRadio("PorceScreenSize=1\n");
    porce->RadioClick();
    ASSERT_TRUE(radio->isVisible());
    EXPECT_FALSE(porce->isVisible());
    EXPECT_TRUE(imealtor_unit::RadioPlaying);
    EXPECT_EQ(radio->LabelRadio1->text(), QStringLiteral("Rádio Jedna"));
    EXPECT_EQ(radio->LabelRadio7->text(), QStringLiteral("Sedmička"));
    EXPECT_EQ(whiteStations(), QList<int>{1});
    const qint64 first = playerStarted(1);
    EXPECT_EQ(player.arguments(first), QStringList{kOne});
    EXPECT_EQ(radio->playerProcessId(), first);

    QTest::mouseClick(radio->LabelRadio7, Qt::LeftButton);
    EXPECT_EQ(whiteStations(), QList<int>{7});
    EXPECT_TRUE(player.waitUntilEnded(first)) << "the previous player still plays";
    const qint64 second = playerStarted(2);
    EXPECT_EQ(player.arguments(second), QStringList{kSeven});

    clock.advance(10000);
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("1"));

    radio->BackClick();
    EXPECT_FALSE(imealtor_unit::RadioPlaying);
    EXPECT_FALSE(radio->isVisible());
    EXPECT_TRUE(porce->isVisible());
    EXPECT_TRUE(player.waitUntilEnded(second));
    clock.advance(5000);
    EXPECT_EQ(sysfs.pinValue(16), QStringLiteral("0"));

    // Coming back plays the station the white label names.
    porce->RadioClick();
    EXPECT_EQ(player.arguments(playerStarted(3)), QStringList{kSeven});
    EXPECT_EQ(whiteStations(), QList<int>{7});
}

TEST_F(RadioTest, AnIssueStopsTheRadioAndClosesTheEightKindScreen)
{
    issueWhileTheRadioPlays(false);
}

TEST_F(RadioTest, AnIssueStopsTheRadioAndClosesTheThirtyKindScreen)
{
    issueWhileTheRadioPlays(true);
}

// A chip's issue starts while a station switch lets events run: the issue
// closes the radio, and the switch it interrupted starts no player, so
// nothing is left playing without a screen to stop it.
TEST_F(RadioTest, AnIssueDuringAStationSwitchLeavesNoPlayerRunning)
{
    startRadio("PorceScreenSize=1\n");
    porce->RadioClick();
    const qint64 first = playerStarted(1);
    ASSERT_TRUE(reader.write("1000000001\n"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return form->OnChipTimer->enabled(); }));
    // The issue's tick comes while the switch lets events run.
    bool issuedDuringSwitch = false;
    QMetaObject::invokeMethod(
        form.get(),
        [&] {
            clock.advance(10);
            issuedDuringSwitch = serverCalls().contains(QStringLiteral("getOrd"));
        },
        Qt::QueuedConnection);

    testsupport::tap(radio->LabelRadio7);

    EXPECT_TRUE(issuedDuringSwitch);
    EXPECT_FALSE(radio->isVisible());
    EXPECT_FALSE(porce->isVisible());
    EXPECT_FALSE(imealtor_unit::RadioPlaying);
    EXPECT_EQ(radio->playerProcessId(), 0) << "the interrupted switch started a player";
    EXPECT_TRUE(player.waitUntilEnded(first));
    EXPECT_EQ(player.started().size(), 1);
    EXPECT_TRUE(serverCalls().contains(QStringLiteral("setOrd(50010)")));
    EXPECT_EQ(form->LabelMealName->text(), QStringLiteral("Svíčková"));
}

TEST_F(RadioTest, ThirtyKindsStayBeneathTheRadioAndStartAgainFromPageOne)
{
    startRadio("PorceScreenSize=0\n");
    porce2->ButtonPorceClick();
    porce2->ButtonPorceClick();
    ASSERT_EQ(porce2->ButtonPorce->text(), QStringLiteral("Druh 21 - 30"));
    porce2->RadioClick();
    ASSERT_TRUE(radio->isVisible());
    EXPECT_TRUE(porce2->isVisible());
    playerStarted(1);

    radio->BackClick();
    EXPECT_FALSE(radio->isVisible());
    EXPECT_TRUE(porce2->isVisible());
    EXPECT_FALSE(porce->isVisible());
    EXPECT_TRUE(testsupport::waitUntil([] { return porce_unit_2::Porce2Page == 1; }))
        << "porce2 was not activated again";
    // The labels still show the page left; the next tap shows page 2.
    EXPECT_EQ(porce2->Druh5->text(), QStringLiteral("Salát"));
    porce2->ButtonPorceClick();
    EXPECT_EQ(porce2->ButtonPorce->text(), QStringLiteral("Druh 11 - 20"));
    EXPECT_EQ(porce2->Druh2->text(), QStringLiteral("Polévka"));
}

// Without a player of its own in the settings, the radio plays the station
// with cvlc as the desktop's user pi, through sudo, the address last. A
// stand-in answers to "sudo" on the search path.
TEST_F(RadioTest, WithoutAPlayerSetTheStationPlaysThroughCvlcAsPi)
{
    ASSERT_TRUE(QFile::link(player.program(), player.folder() + QStringLiteral("/sudo")));
    const QByteArray searchPath = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", searchPath); });
    qputenv("PATH", player.folder().toLocal8Bit() + ':' + searchPath);
    startPortions("PorceScreenSize=1\n[Radio]\nRadio01Nam=Rádio Jedna\nRadio01Adr=" + kOne.toUtf8() + "\n");
    openPortions();

    porce->RadioClick();
    const qint64 pid = playerStarted(1);
    EXPECT_EQ(player.arguments(pid),
              (QStringList{QStringLiteral("-u"), QStringLiteral("pi"), QStringLiteral("cvlc"), QStringLiteral("-A"),
                           QStringLiteral("alsa,none"), QStringLiteral("--alsa-audio-device"),
                           QStringLiteral("default"), kOne}));
    EXPECT_EQ(radio->playerProcessId(), pid);

    radio->BackClick();
    EXPECT_TRUE(player.waitUntilEnded(pid));
}

TEST_F(RadioTest, PlayerThatCannotStartIsLoggedAndTheScreenStays)
{
    startRadio("PorceScreenSize=1\n", QStringLiteral("/nonexistent/imealtor-player --quiet"));
    porce->RadioClick();
    EXPECT_TRUE(radio->isVisible());
    EXPECT_EQ(radio->playerProcessId(), 0);
    EXPECT_TRUE(logMessages().contains(QStringLiteral(" - Nepodařilo se spustit rádio stream (vyjímka)")));
}

} // namespace
