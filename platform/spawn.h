#pragma once
// Starting outside programs without forking the terminal: posix_spawn runs
// the program in a child that shares the terminal's memory until it has
// replaced itself (vfork semantics), so the start costs about a millisecond
// whatever the terminal's size, where a fork copies the page tables of the
// whole GUI process first. No shell is involved: the arguments reach the
// program exactly as given. A start that fails leaves no descriptor behind.
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace platform {

enum class ProcessGroupChoice { Terminal, OwnGroup };

// Starts the program (looked up in PATH when it has no slash) with standard
// input from /dev/null and none of the terminal's other open files; output
// and error are the terminal's, or both go to outputFd when it is not -1.
// Signals the terminal blocks or ignores are not handed down. With OwnGroup
// the child leads a new process group.
// Returns the child's process id, or 0 when it could not be started (no such
// program, not executable, an empty name). The caller must reap the child.
pid_t spawnProgram(const QString &program, const QStringList &args, ProcessGroupChoice group,
                   int outputFd = -1);

// A descriptor that becomes readable when the child ends (the caller closes
// it), or -1 when the kernel offers none; waitForExit works with either.
int openExitFd(pid_t pid);

// Waits up to ms milliseconds (for ever when negative) for the child to end,
// without reaping it, so its id (and its group's) stays ours. True when it
// has ended.
bool waitForExit(pid_t pid, int exitFd, int ms);

enum class ChildState { Running, Ended, NotOurs };

// The child's state, without reaping it; NotOurs once someone has reaped it
// (its id may then belong to a stranger).
ChildState childState(pid_t pid);

// Whether the child has ended (not reaped), or is not ours any more.
bool hasExited(pid_t pid);

// Without an exit descriptor (openExitFd) the end is looked for this often.
inline constexpr int ExitPollMs = 10;

// Waits for this child to end and reaps it; its wait status.
int reapChild(pid_t pid);

// Reaps exactly this child when it ends, on a thread of its own; the caller
// never waits.
void reapInBackground(pid_t pid);

// For a child that leads a process group of its own and has ended: kills
// whatever is left in its group (what it started and left behind), then
// reaps it; its wait status. Until the leader is reaped its id, and so the
// group's, cannot be given to another process, so the signal never reaches
// a stranger (a leader someone else has reaped gets no signal).
int endGroupAndReap(pid_t leader);

// Starts the program as spawnProgram does, in the terminal's group, and
// never waits for it: a thread of its own reaps exactly this child when it
// ends (never any other, which would steal the exit status of a command
// someone else waits for). Returns the child's process id, 0 when it could
// not be started.
pid_t spawnDetached(const QString &program, const QStringList &args);

// Voice players: a player that hangs, or a burst of results, must not pile
// up processes and waiting threads.
inline constexpr int MaxPlayers = 4;          // alive at once; above that the oldest is ended
inline constexpr int PlayerLifeMs = 30000;    // far above the longest voice message

// Starts a player as spawnDetached does, in a process group of its own so
// that ending it ends whatever it started; when it ends by itself, what it
// left behind in its group ends with it. Never waits for an earlier
// player: when more than MaxPlayers would be alive, the oldest is killed;
// each is killed PlayerLifeMs after its start. Returns the child's process
// id, 0 when it could not be started.
pid_t spawnPlayer(const QString &program, const QStringList &args);

// Tests only: players started from now on are killed `ms` after their start
// instead of PlayerLifeMs, so that the bound can be seen to act.
void setPlayerLifeForTest(int ms);
// Tests only: kills every player still alive, with whatever it started, and
// gives players the program's life (PlayerLifeMs) again.
void resetPlayersForTest();

} // namespace platform
