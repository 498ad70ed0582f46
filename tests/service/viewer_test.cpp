// The text viewer over the service menu: the release notes from the top, the
// terminal log with its newest line in view.
#include "service_fixture.h"

#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray numberedLines(int count, const char *prefix)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += prefix + QByteArray::number(i) + '\n';
    return text;
}

} // namespace

TEST_F(ServiceTest, ViewerShowsTheNotesFromTheTopAndTheLogAtItsEnd)
{
    const QByteArray notes = "Novinky verze 1.05\n" + numberedLines(200, "změna ");
    const QByteArray log = numberedLines(300, "01.03.2024 10:00:00.000 - řádek ");
    writeFile(appDir() + QStringLiteral("iMealtor_News.txt"), notes);
    writeFile(appDir() + QStringLiteral("terminal.log"), log);
    makeScreens();
    menu->show();

    menu->ButtonNews->click();
    EXPECT_TRUE(news->isVisible());
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(news->MemoNews->toPlainText(), QString::fromUtf8(notes));
    EXPECT_EQ(news->MemoNews->textCursor().position(), 0);
    EXPECT_EQ(news->MemoNews->verticalScrollBar()->value(), 0);

    news->Button1->click();
    EXPECT_FALSE(news->isVisible());
    EXPECT_TRUE(menu->isVisible());

    menu->ButtonLog->click();
    EXPECT_EQ(news->MemoNews->toPlainText(), QString::fromUtf8(log));
    EXPECT_TRUE(news->MemoNews->textCursor().atEnd());
    EXPECT_GT(news->MemoNews->verticalScrollBar()->value(), 0);
    // The newest line (block 299; the last block is the empty one after it)
    // stands within the view.
    QWidget *view = news->MemoNews->viewport();
    const QTextCursor bottom = news->MemoNews->cursorForPosition(QPoint(0, view->height() - 1));
    EXPECT_GE(bottom.blockNumber(), 299);

    // Nothing to read: the viewer keeps the log's text.
    QFile::remove(appDir() + QStringLiteral("iMealtor_News.txt"));
    menu->ButtonNews->click();
    EXPECT_TRUE(news->isVisible());
    EXPECT_EQ(news->MemoNews->toPlainText(), QString::fromUtf8(log));
}

TEST(ViewerText, LongFilesAreCutAtWholeLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("terminal.log"));
    // Three-byte characters, so a cut by bytes lands inside one.
    const QByteArray line = QByteArray("04.03.2024 10:00:00.000 - ") + QString(40, QChar(0x20AC)).toUtf8() + '\n';
    QByteArray text;
    int lines = 0;
    while (text.size() <= news_unit::ViewerMaxBytes + 1000) {
        text += QByteArray::number(++lines) + ' ' + line;
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    const std::optional<QString> tail = news_unit::readViewerText(path, true);
    ASSERT_TRUE(tail);
    EXPECT_LE(tail->toUtf8().size(), news_unit::ViewerMaxBytes);
    EXPECT_TRUE(tail->endsWith(QString::number(lines) + QLatin1Char(' ') + QString::fromUtf8(line)));
    EXPECT_TRUE(tail->at(0).isDigit());
    EXPECT_FALSE(tail->contains(QChar::ReplacementCharacter));

    const std::optional<QString> head = news_unit::readViewerText(path, false);
    ASSERT_TRUE(head);
    EXPECT_TRUE(head->startsWith(QStringLiteral("1 ") + QString::fromUtf8(line)));
    EXPECT_TRUE(head->endsWith(QString::fromUtf8(line)));
    EXPECT_FALSE(head->contains(QChar::ReplacementCharacter));
    EXPECT_LE(head->toUtf8().size(), news_unit::ViewerMaxBytes);

    EXPECT_FALSE(news_unit::readViewerText(dir.filePath(QStringLiteral("missing.txt")), true));
}

// Files that are no plain text log: the viewer neither waits nor lays out
// one huge line. A FIFO or a device leaves the viewer's text as it was;
// a line longer than the viewer shows is wrapped, nothing of it lost.
TEST_F(ServiceTest, ViewerTakesOnlyRegularFilesAndBoundsEachLine)
{
    const QString notes = appDir() + QStringLiteral("iMealtor_News.txt");
    const QString log = appDir() + QStringLiteral("terminal.log");
    const QByteArray before = "Novinky verze 1.05\n";
    const QByteArray logLine = "04.03.2024 11:32:05.123 - Vydáno: Novák Jan\n";
    const struct {
        const char *what;
        QString file;
        std::function<void()> make;
        QByteArray shown; // unwrapped; the earlier text when nothing is read
    } cases[] = {
        {"FIFO without a writer", notes, [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(notes).constData(), 0600), 0); },
         before},
        {"link to a device", notes, [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), notes)); }, before},
        {"one line of the whole bound", notes,
         [&] { writeFile(notes, QByteArray(news_unit::ViewerMaxBytes, 'x')); }, QByteArray(news_unit::ViewerMaxBytes, 'x')},
        {"log whose tail has no line break", log,
         [&] { writeFile(log, logLine.repeated(1000) + QByteArray(100000, 'y')); },
         logLine.repeated(1000) + QByteArray(100000, 'y')},
    };
    makeScreens();
    menu->show();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(notes);
        writeFile(notes, before);
        menu->ButtonNews->click();
        news->Button1->click();
        QFile::remove(notes);
        QFile::remove(log);
        c.make();
        // Should the viewer wait for a writer after all, one comes after a
        // generous while and closes at once: the test then fails, not hangs.
        std::thread writer;
        if (QFileInfo(notes).exists() && !QFileInfo(notes).isFile() && !QFileInfo(notes).isSymLink())
            writer = std::thread([path = QFile::encodeName(notes)] {
                std::this_thread::sleep_for(std::chrono::seconds(20));
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            });

        (c.file == log ? menu->ButtonLog : menu->ButtonNews)->click();

        const QString shown = news->MemoNews->toPlainText();
        EXPECT_EQ(QString(shown).remove(QLatin1Char('\n')), QString::fromUtf8(c.shown).remove(QLatin1Char('\n')));
        for (QTextBlock b = news->MemoNews->document()->begin(); b.isValid(); b = b.next())
            ASSERT_LE(b.text().size(), news_unit::ViewerMaxLineChars);
        news->Button1->click();
        if (writer.joinable())
            writer.detach();
    }
}

TEST(ViewerText, LongLinesAreWrappedAtTheBound)
{
    const qsizetype n = news_unit::ViewerMaxLineChars;
    const QString pair = QString::fromUtf8("\xF0\x9F\x8D\xB2"); // two code units
    const struct {
        QString text;
        QString wrapped;
    } cases[] = {
        {QString(), QString()},
        {QString(n, u'a') + u'\n' + QString(n, u'b'), QString(n, u'a') + u'\n' + QString(n, u'b')},
        {QString(n + 1, u'a'), QString(n, u'a') + u'\n' + u'a'},
        {QString(2 * n + 1, u'a') + u'\n' + u'b', QString(n, u'a') + u'\n' + QString(n, u'a') + u'\n' + u'a' + u'\n' + u'b'},
        // The cut never splits a character of two code units.
        {QString(n - 1, u'a') + pair + u'c', QString(n - 1, u'a') + u'\n' + pair + u'c'},
    };
    for (const auto &c : cases)
        EXPECT_EQ(news_unit::wrapLongLines(c.text), c.wrapped) << c.text.size();
}
