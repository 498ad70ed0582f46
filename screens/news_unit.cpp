#include "news_unit.h"

#include "service_unit.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace news_unit {

TFormNews *FormNews = nullptr;

namespace {

// Reads up to `max` bytes from `offset`; nothing when a read fails.
std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 max)
{
    QByteArray bytes(max, Qt::Uninitialized);
    qint64 got = 0;
    while (got < max) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(max - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

} // namespace

std::optional<QString> readViewerText(const QString &path, bool tail)
{
    // Without blocking: a FIFO named like the log would wait for a writer
    // for ever. Only a regular file is read, never a device.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> read;
    bool cut = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const qint64 size = info.st_size;
        cut = size > ViewerMaxBytes;
        read = readAt(fd, cut && tail ? size - ViewerMaxBytes : 0, ViewerMaxBytes);
    }
    ::close(fd);
    if (!read)
        return std::nullopt;
    QByteArray &bytes = *read;
    // The cut falls inside a line, perhaps inside a character: only whole
    // lines are shown.
    if (cut && tail)
        bytes.remove(0, bytes.indexOf('\n') + 1);
    else if (cut && bytes.lastIndexOf('\n') >= 0)
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return wrapLongLines(QString::fromUtf8(bytes));
}

QString wrapLongLines(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / ViewerMaxLineChars);
    qsizetype lineStart = 0;
    for (qsizetype p = 0; p < text.size(); ++p) {
        const QChar c = text.at(p);
        if (c == QLatin1Char('\n')) {
            lineStart = p + 1;
        } else if (p - lineStart >= ViewerMaxLineChars
                   || (p - lineStart == ViewerMaxLineChars - 1 && c.isHighSurrogate())) {
            // A character of two code units goes whole to the next line.
            out += QLatin1Char('\n');
            lineStart = p;
        }
        out += c;
    }
    return out;
}

} // namespace news_unit

TFormNews::TFormNews(QWidget *parent)
    : QWidget(parent)
{
    news_unit::FormNews = this;
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(480, 800);
    connect(Button1, &QPushButton::clicked, this, &TFormNews::Button1Click);
    connect(MemoNews, &QPlainTextEdit::textChanged, this, &TFormNews::MemoNewsChange);
}

TFormNews::~TFormNews()
{
    if (news_unit::FormNews == this)
        news_unit::FormNews = nullptr;
}

void TFormNews::Button1Click()
{
    if (TFormService *menu = service_unit::FormService) {
        menu->show();
        menu->raise();
    }
    hide();
}

void TFormNews::MemoNewsChange()
{
    // The viewer only shows; nothing follows a change of its text.
}
