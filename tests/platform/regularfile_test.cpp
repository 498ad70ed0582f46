// Files named from outside: only a regular file is ever opened. A FIFO, a
// device or a tty in its place is refused without being opened: nothing
// waits, no device's open runs, and a tty never becomes the controlling
// terminal of the program's session.
#include "platform/regularfile.h"
#include "support/processcount.h"
#include "support/ptypair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

using platform::Links;
using platform::openRegularFileDescriptor;
using testsupport::PtyPair;

namespace {

// How the logs open their files.
constexpr int AppendFlags = O_WRONLY | O_APPEND | O_CREAT;

QByteArray readAllFrom(int fd)
{
    QByteArray out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    return out;
}

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tty.isValid());
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QByteArray name(const char *file) const { return QFile::encodeName(path(file)); }

    QTemporaryDir dir;
    PtyPair tty;
};

TEST_F(RegularFileTest, OnlyARegularFileIsOpened)
{
    const QByteArray text = "Novinky verze 1.05\n";
    const QString target = path("target");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const struct {
        const char *what;
        std::function<void(const QString &)> make;
        int flags;
        Links links;
        QByteArray read; // what reading the opened file gives; null: refused
    } cases[] = {
        {"regular file", [&](const QString &at) { ASSERT_TRUE(QFile::copy(target, at)); }, O_RDONLY, Links::Follow,
         text},
        {"link to a regular file", [&](const QString &at) { ASSERT_TRUE(QFile::link(target, at)); }, O_RDONLY,
         Links::Follow, text},
        {"link to a regular file, links refused", [&](const QString &at) { ASSERT_TRUE(QFile::link(target, at)); },
         O_RDONLY, Links::Refuse, {}},
        {"FIFO without a writer, read",
         [](const QString &at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); }, O_RDONLY,
         Links::Follow, {}},
        {"FIFO without a reader, appended to",
         [](const QString &at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); }, AppendFlags,
         Links::Follow, {}},
        {"link to a tty, read", [&](const QString &at) { ASSERT_TRUE(QFile::link(tty.slavePath(), at)); }, O_RDONLY,
         Links::Follow, {}},
        {"link to a tty, appended to", [&](const QString &at) { ASSERT_TRUE(QFile::link(tty.slavePath(), at)); },
         AppendFlags, Links::Follow, {}},
        {"link to a device", [](const QString &at) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at)); },
         O_RDONLY, Links::Follow, {}},
        {"folder", [](const QString &at) { ASSERT_TRUE(QDir().mkdir(at)); }, AppendFlags, Links::Follow, {}},
        {"missing, created", [](const QString &) {}, AppendFlags, Links::Follow, ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString at = path("file") + QString::number(++n);
        c.make(at);
        const int fd = openRegularFileDescriptor(QFile::encodeName(at), c.flags, c.links, 0600);
        if (c.read.isNull()) {
            EXPECT_LT(fd, 0);
        } else {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            if ((c.flags & O_ACCMODE) == O_RDONLY) {
                EXPECT_EQ(readAllFrom(fd), c.read);
            }
            ::close(fd);
        }
    }
    // Nothing reached the tty.
    EXPECT_EQ(tty.readAvailable(), QByteArray());
}

// A new file is made only at the path itself: a dangling link is neither
// followed to make its target nor replaced.
TEST_F(RegularFileTest, ADanglingLinkIsNotFollowedToCreateItsTarget)
{
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("terminal.log")));
    EXPECT_LT(openRegularFileDescriptor(name("terminal.log"), AppendFlags, Links::Follow, 0600), 0);
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));
    EXPECT_TRUE(QFileInfo(path("terminal.log")).isSymLink());
}

// Whether this process's session has no controlling terminal.
bool noControllingTerminal()
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd >= 0)
        ::close(fd);
    return testsupport::controllingTerminal() == 0 && fd < 0;
}

// A child in a session of its own, without a controlling terminal, opens a
// link to a tty: as a plain open() would, the tty would become the session's
// controlling terminal (whose hang-up then ends the program). The file opener
// refuses it and the session stays without one.
TEST_F(RegularFileTest, ATtyNeverBecomesTheControllingTerminal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each child runs this test anew, fixture and all, and ends with _exit,
    // past the destructors that would remove its folders: it makes them in
    // this test's folder, which goes when this test ends.
    const bool hadTempFolder = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tempFolder = qgetenv("TMPDIR");
    const auto restoreTempFolder = qScopeGuard([&] {
        if (hadTempFolder)
            qputenv("TMPDIR", tempFolder);
        else
            qunsetenv("TMPDIR");
    });
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    ASSERT_TRUE(QFile::link(tty.slavePath(), path("terminal.log")));
    const QByteArray link = name("terminal.log");
    const struct {
        const char *what;
        std::function<int()> open;
        int exitCode; // 0: refused, no terminal; 2: the tty became the terminal
    } cases[] = {
        {"read", [&] { return openRegularFileDescriptor(link, O_RDONLY, Links::Follow); }, 0},
        {"appended to", [&] { return openRegularFileDescriptor(link, AppendFlags, Links::Follow, 0600); }, 0},
        // What the check sees with a plain open for reading (one for writing
        // only never takes a terminal).
        {"a plain open", [&] { return ::open(link.constData(), O_RDONLY); }, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                if (::setsid() < 0 || !noControllingTerminal())
                    ::_exit(3);
                const int fd = c.open();
                ::_exit(noControllingTerminal() ? (fd < 0 ? 0 : 1) : 2);
            },
            ::testing::ExitedWithCode(c.exitCode), "");
    }
}

} // namespace
