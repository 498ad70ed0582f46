// The issuing screen's voice and buzzer: the player started through the
// command runner with the amplifier on, and the buzzer's edges on the fake
// GPIO line as the test clock moves.
#include "chipinput_fixture.h"

#include <vector>

using namespace imealtor_unit;

namespace {

constexpr int AmplifierGpio = 16;
constexpr int BuzzerGpio = 17;

} // namespace

TEST_F(ChipInputTest, PlaySoundStartsThePlayerWithTheChosenVoice)
{
    start("PlayerName=/opt/player/play\n");
    const struct {
        QString code;
        const char *file; // nullptr: the player gets no argument
    } cases[] = {
        {QStringLiteral("12"), "1stredni.wav"},
        {QStringLiteral("d4"), "dieta_dospela.wav"},
        {QStringLiteral("0*"), "nema_jidlo.wav"},
        {QStringLiteral("AA"), "uz_vydano.wav"},
        {QStringLiteral("bc"), "ClickBtn.wav"},
        {QStringLiteral("J1"), nullptr},
        {QStringLiteral("122"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        commands.calls.clear();
        sysfs.setPinValue(AmplifierGpio, QStringLiteral("0"));
        AmplifierCountdown = 0;

        form->PlaySound(c.code);
        ASSERT_EQ(commands.calls.size(), 1u);
        EXPECT_EQ(commands.calls[0].program, QStringLiteral("/opt/player/play"));
        EXPECT_EQ(commands.calls[0].args,
                  c.file ? QStringList{appDir() + QStringLiteral("Sound/") + QString::fromLatin1(c.file)}
                         : QStringList());
        EXPECT_FALSE(commands.calls[0].waited);
        EXPECT_EQ(sysfs.pinValue(AmplifierGpio), QStringLiteral("1"));
        EXPECT_EQ(AmplifierCountdown, 3);
    }
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ChipInputTest, PlaySoundFailureIsLoggedAndTheAmplifierStaysOn)
{
    start();
    const QString failure = QStringLiteral(" - Nepodařilo se přehrát zvukový soubor (vyjímka)");

    // An empty code starts nothing.
    form->PlaySound(QString());
    EXPECT_TRUE(commands.calls.empty());
    EXPECT_EQ(logMessages(), QStringList{failure});
    EXPECT_EQ(sysfs.pinValue(AmplifierGpio), QStringLiteral("1"));

    // A player that cannot be started.
    commands.result.started = false;
    form->PlaySound(QStringLiteral("xx"));
    ASSERT_EQ(commands.calls.size(), 1u);
    EXPECT_EQ(commands.calls[0].program, QStringLiteral("aplay"));
    EXPECT_EQ(logMessages(), (QStringList{failure, failure}));
    EXPECT_EQ(AmplifierCountdown, 3);
}

TEST_F(ChipInputTest, BuzzerThroughTheScreen)
{
    // Both buzzer timers run from creation: one pulse of a second, starting
    // a second after start. Then a train of three kind pulses.
    create();
    std::vector<std::pair<qint64, int>> edges;
    int last = 0;
    for (qint64 now = 0; now <= 4000; ++now) {
        if (now > 0)
            clock.advance(1);
        if (now == 3000)
            form->Beep(200, 100, 2);
        const int v = sysfs.pinValue(BuzzerGpio).toInt();
        if (v != last)
            edges.emplace_back(now, v);
        last = v;
    }
    EXPECT_EQ(edges, (std::vector<std::pair<qint64, int>>{
                         {1000, 1}, {2000, 0}, {3000, 1}, {3200, 0}, {3300, 1}, {3500, 0}, {3600, 1}, {3800, 0}}));
}
