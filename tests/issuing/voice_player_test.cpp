// Voice messages of whole transactions played by a real player that never
// ends (and waits on a child of its own): the players alive at once and the
// threads waiting on them stay bounded, and a player is ended after its life
// even when no further sound comes.
#include "issuing_fixture.h"

#include "platform/spawn.h"
#include "support/processcount.h"
#include "support/standinplayer.h"

namespace {

// Records every command as the fixture's recorder does, but really starts
// the players, through the runner's own path.
class PlayingRunner : public platform::RecordingCommandRunner {
public:
    bool play(const QString &program, const QStringList &args) override
    {
        RecordingCommandRunner::play(program, args);
        return CommandRunner::play(program, args);
    }
};

// A diner whose first issue is confirmed; every later read of the chip is
// "already issued". Both are voiced.
const QByteArray Chip = "1000000001";

class VoicePlayerTest : public IssuingTest {
protected:
    void SetUp() override
    {
        IssuingTest::SetUp();
        ASSERT_TRUE(player.isValid());
        startTerminal("PlayerName=" + player.program().toLocal8Bit() + "\n");
        // One transaction with the player only recorded, so that whatever a
        // transaction starts once and keeps (the client's threads) is there
        // before the counts are taken.
        earlierTransaction("1000000003");
        platform::CommandRunner::setInstance(&playing);
        m_childrenBefore = testsupport::runningChildren();
        threadsBefore = testsupport::threadCount();
    }
    void TearDown() override
    {
        platform::resetPlayersForTest();
        EXPECT_TRUE(testsupport::waitUntil([&] { return players().isEmpty() && testsupport::threadCount() <= threadsBefore; },
                                           20000))
            << players().size() << " players, " << testsupport::threadCount() - threadsBefore << " more threads";
        IssuingTest::TearDown();
    }

    // The players of this test still running (the simulator is a child too).
    QList<qint64> players() const
    {
        QList<qint64> out = testsupport::runningChildren();
        out.removeIf([&](qint64 pid) { return m_childrenBefore.contains(pid); });
        return out;
    }

    void issue()
    {
        readChip(Chip);
        clock.advance(3000);
        reader.readAvailable();
    }

    qsizetype plays() const
    {
        return std::count_if(playing.calls.begin(), playing.calls.end(),
                             [&](const platform::RecordingCommandRunner::Call &c) { return c.program == player.program(); });
    }

    testsupport::StandInPlayer player;
    PlayingRunner playing;
    qsizetype threadsBefore = 0;

private:
    QList<qint64> m_childrenBefore;
};

} // namespace

// Fifty results in a row with a player that hangs: every transaction still
// starts its voice without waiting, and afterwards only the newest
// MaxPlayers players are alive, with one waiting thread each; the older ones
// are gone together with the children they started.
TEST_F(VoicePlayerTest, FiftyIssuesLeaveAtMostMaxPlayersAlive)
{
    for (int i = 0; i < 50; ++i)
        issue();
    EXPECT_EQ(plays(), 50);

    ASSERT_TRUE(testsupport::waitUntil([&] {
        return players().size() <= platform::MaxPlayers
            && testsupport::threadCount() <= threadsBefore + platform::MaxPlayers;
    }, 20000)) << players().size() << " players, " << testsupport::threadCount() - threadsBefore << " more threads";
    const QList<qint64> alive = players();
    EXPECT_EQ(alive.size(), platform::MaxPlayers) << "the newest players are left to speak";
    ASSERT_TRUE(player.waitForStarts(platform::MaxPlayers));
    for (const qint64 pid : player.started()) {
        if (alive.contains(pid))
            continue;
        EXPECT_TRUE(player.waitUntilEnded(pid)) << "an ended player's own child goes with it";
    }
}

// A player that hangs after the last result is ended, with its child, when
// its life is over, though no new sound pushes it out.
TEST_F(VoicePlayerTest, PlayerIsEndedAfterItsLife)
{
    // The program's life is 30 s; a short one shows the same bound at work.
    platform::setPlayerLifeForTest(2000);
    issue();
    ASSERT_TRUE(player.waitForStarts(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return players().isEmpty(); }, 20000)) << "still running after its life";
    EXPECT_TRUE(player.waitUntilEnded(player.started().constFirst())) << "its child outlived it";
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::threadCount() <= threadsBefore; }, 20000));
    EXPECT_EQ(plays(), 1);
}
