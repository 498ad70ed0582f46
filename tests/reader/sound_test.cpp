// Voice file choice, the player command, the voice list the build speaks, and
// the buzzer trains on the test clock seen as edges on a fake GPIO line.
#include "sound.h"

#include "platform/commandrunner.h"
#include "platform/gpiopin.h"
#include "platform/timer.h"
#include "platform/spawn.h"
#include "support/fakesysfs.h"
#include "support/processcount.h"
#include "support/standinplayer.h"
#include "support/testclockscope.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int BuzzerGpio = 17;

// The voice list the build turns into Sound/.
QMap<QString, QString> voiceList()
{
    QMap<QString, QString> voices;
    QFile f(QStringLiteral(IMEALTOR_VOICE_LIST));
    if (!f.open(QIODevice::ReadOnly))
        return voices;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#'))
            continue;
        voices.insert(t.section(u'|', 0, 0), t.section(u'|', 1));
    }
    return voices;
}

} // namespace

TEST(Voice, FileChoice)
{
    const std::pair<const char *, const char *> cases[] = {
        {"10", "1.wav"},           {"11", "1mala.wav"},        {"12", "1stredni.wav"},
        {"13", "1velka.wav"},      {"14", "1dospela.wav"},     {"90", "9.wav"},
        {"94", "9dospela.wav"},    {"d0", "dieta.wav"},        {"d1", "dieta_mala.wav"},
        {"d2", "dieta_stredni.wav"}, {"d3", "dieta_velka.wav"}, {"d4", "dieta_dospela.wav"},
        {"xx", "neznamy_cip.wav"}, {"zv", "vydej_stop.wav"},   {"ll", "jine_okno.wav"},
        {"hv", "hromadny_vydej.wav"}, {"mc", "mimo_cas_vydeje.wav"}, {"bc", "ClickBtn.wav"},
        {"0*", "nema_jidlo.wav"},  {"*", "nema_jidlo.wav"},    {"0", "nema_jidlo.wav"},
        {"AA", "uz_vydano.wav"},   {"B3", "uz_vydano.wav"},    {"I", "uz_vydano.wav"},
        // The first-character rules read no further.
        {"AB1", "uz_vydano.wav"},  {"00x", "nema_jidlo.wav"},
        // No file.
        {"J1", ""}, {"122", ""}, {"15", ""}, {"95", ""},
        {"d5", ""}, {"a1", ""}, {"XX", ""}, {"xx ", ""}, {"", ""},
    };
    for (const auto &[code, file] : cases)
        EXPECT_EQ(sound::voiceFileName(QString::fromUtf8(code)), QString::fromUtf8(file)) << code;
}

TEST(Voice, PlayerStartedThroughTheRunner)
{
    platform::RecordingCommandRunner runner;
    platform::CommandRunner::setInstance(&runner);
    const QString appDir = QStringLiteral("/home/iMealtor/");

    EXPECT_TRUE(sound::startPlayer(QStringLiteral("aplay"), appDir, QStringLiteral("12")));
    EXPECT_TRUE(sound::startPlayer(QStringLiteral("aplay"), appDir, QStringLiteral("J1")));
    EXPECT_FALSE(sound::startPlayer(QStringLiteral("aplay"), appDir, QString()));
    platform::CommandRunner::setInstance(nullptr);

    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].program, QStringLiteral("aplay"));
    EXPECT_EQ(runner.calls[0].args, QStringList{QStringLiteral("/home/iMealtor/Sound/1stredni.wav")});
    EXPECT_FALSE(runner.calls[0].waited);
    // A code without a file still starts the player, with no argument.
    EXPECT_EQ(runner.calls[1].args, QStringList());

    // A player that does not exist is reported to the caller, which logs it.
    EXPECT_FALSE(sound::startPlayer(QStringLiteral("/nonexistent/iMealtor-player"), appDir,
                                    QStringLiteral("12")));
}

// A player that never ends and a burst of results: every start returns at
// once, and at most MaxPlayers players (with their waiting threads) stay
// alive, the newest ones; the older ones end with whatever they started.
TEST(Voice, PlayersThatNeverEndAreBoundedInNumber)
{
    using testsupport::runningChildren;
    using testsupport::threadCount;
    testsupport::StandInPlayer player;
    ASSERT_TRUE(player.isValid());
    const qsizetype threadsBefore = threadCount();
    ASSERT_TRUE(runningChildren().isEmpty());

    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(sound::startPlayer(player.program(), player.folder() + QStringLiteral("/"), QStringLiteral("12")));

    ASSERT_TRUE(testsupport::waitUntil([&] {
        return runningChildren().size() <= platform::MaxPlayers
            && threadCount() <= threadsBefore + platform::MaxPlayers;
    }, 20000)) << runningChildren().size() << " players, " << threadCount() - threadsBefore << " more threads";
    const QList<qint64> alive = runningChildren();
    // The newest are never the ones ended.
    EXPECT_EQ(alive.size(), platform::MaxPlayers);
    ASSERT_TRUE(player.waitForStarts(platform::MaxPlayers));
    for (const qint64 pid : player.started()) {
        if (alive.contains(pid))
            continue;
        EXPECT_TRUE(player.waitUntilEnded(pid)) << "an ended player's own child goes with it";
    }

    // The bound on their life is 30 s; the test does not wait for it.
    platform::resetPlayersForTest();
    EXPECT_TRUE(testsupport::waitUntil([&] { return runningChildren().isEmpty() && threadCount() == threadsBefore; },
                                       20000));
}

TEST(Voice, ListCoversExactlyTheFilesTheCodesSelect)
{
    // Every code of one or two printable characters, which reaches every file.
    QSet<QString> selected;
    for (char16_t a = 0x20; a < 0x7F; ++a) {
        selected.insert(sound::voiceFileName(QString(QChar(a))));
        for (char16_t b = 0x20; b < 0x7F; ++b)
            selected.insert(sound::voiceFileName(QString(QChar(a)) + QChar(b)));
    }
    selected.remove(QString());

    const QMap<QString, QString> voices = voiceList();
    ASSERT_FALSE(voices.isEmpty()) << "assets/voices.txt not readable";
    const QStringList listed = voices.keys();
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), selected);
    for (auto it = voices.cbegin(); it != voices.cend(); ++it)
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
}

TEST(Voice, BuildMadeEveryFile)
{
    const QDir sound(QStringLiteral(IMEALTOR_BINARY_DIR "/assets/Sound"));
    if (!sound.exists())
        GTEST_SKIP() << "no voices made (espeak-ng missing at configure time)";
    const QMap<QString, QString> voices = voiceList();
    ASSERT_FALSE(voices.isEmpty()) << "assets/voices.txt not readable";
    for (const QString &file : voices.keys()) {
        QFile wav(sound.filePath(file));
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray head = wav.read(12);
        EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE") << file.toStdString();
        EXPECT_GT(wav.size(), 1000) << file.toStdString();
    }
}

// ---- Buzzer --------------------------------------------------------------

namespace {

struct Edge {
    qint64 ms;
    int value;
    bool operator==(const Edge &o) const { return ms == o.ms && value == o.value; }
};

void PrintTo(const Edge &e, std::ostream *os)
{
    *os << e.value << "@" << e.ms;
}

struct BeepCall {
    qint64 atMs;
    quint16 on;
    quint16 off;
    quint8 repeats;
};

class BuzzerTrain : public ::testing::Test {
protected:
    // Runs the clock to `untilMs` a millisecond at a time, making the calls
    // when their moment comes, and returns every change of the buzzer line.
    std::vector<Edge> run(const std::vector<BeepCall> &calls, qint64 untilMs,
                          bool timersEnabledAtStart = false)
    {
        // The screen creates both timers with 1000 ms, the pulse timer first.
        platform::Timer beepTimer(nullptr, 1000, timersEnabledAtStart);
        platform::Timer beepTimerRepeat(nullptr, 1000, timersEnabledAtStart);
        platform::GpioPin pin(BuzzerGpio);
        pin.setDirection(platform::GpioPin::Direction::Output);
        sound::Buzzer buzzer(beepTimer, beepTimerRepeat, pin);

        std::vector<Edge> edges;
        int last = 0;
        auto sample = [&](qint64 now) {
            const int v = m_sysfs.pinValue(BuzzerGpio).toInt();
            if (v != last)
                edges.push_back({now, v});
            last = v;
        };
        for (qint64 now = 0; now <= untilMs; ++now) {
            if (now > 0)
                m_clock.advance(1);
            for (const BeepCall &c : calls) {
                if (c.atMs == now)
                    buzzer.Beep(c.on, c.off, c.repeats);
            }
            sample(now);
        }
        return edges;
    }

    testsupport::FakeSysfs m_sysfs;
    testsupport::TestClockScope m_clock;
};

} // namespace

TEST_F(BuzzerTrain, Trains)
{
    struct Case {
        const char *what;
        std::vector<BeepCall> calls;
        std::vector<Edge> edges;
    };
    const Case cases[] = {
        {"one long error pulse", {{0, 1000, 0, 0}}, {{0, 1}, {1000, 0}}},
        {"three kind pulses", {{0, 200, 100, 2}},
         {{0, 1}, {200, 0}, {300, 1}, {500, 0}, {600, 1}, {800, 0}}},
        {"two size pulses", {{0, 300, 200, 1}}, {{0, 1}, {300, 0}, {500, 1}, {800, 0}}},
        {"same on time again during the pulse: not lengthened",
         {{0, 1000, 0, 0}, {400, 1000, 0, 0}}, {{0, 1}, {1000, 0}}},
        {"other on time during the pulse: counted from the second call",
         {{0, 200, 0, 0}, {100, 1000, 0, 0}}, {{0, 1}, {1100, 0}}},
        {"other on time at once", {{0, 200, 0, 0}, {0, 1000, 0, 0}}, {{0, 1}, {1000, 0}}},
        {"a Beep in a pause replaces the rest of the train",
         {{0, 200, 100, 2}, {250, 200, 100, 0}}, {{0, 1}, {200, 0}, {250, 1}, {450, 0}}},
        {"a new pulse after the train", {{0, 200, 0, 0}, {1000, 200, 0, 0}},
         {{0, 1}, {200, 0}, {1000, 1}, {1200, 0}}},
        {"no pause length: the train stops after one pulse", {{0, 200, 0, 2}}, {{0, 1}, {200, 0}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.calls, 3000), c.edges) << c.what;
}

TEST_F(BuzzerTrain, OnePulseOfOneSecondAfterStart)
{
    EXPECT_EQ(run({}, 4000, true), (std::vector<Edge>{{1000, 1}, {2000, 0}}));
}
