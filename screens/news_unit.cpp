#include "news_unit.h"

#include "service_unit.h"

#include "platform/regularfile.h"

#include <QFile>

namespace news_unit {

TFormNews *FormNews = nullptr;

std::optional<QString> readViewerText(const QString &path, bool tail)
{
    QFile file;
    if (!platform::openRegularFile(path, file, platform::Links::Follow))
        return std::nullopt;
    const qint64 size = file.size();
    const bool cut = size > ViewerMaxBytes;
    if (cut && tail && !file.seek(size - ViewerMaxBytes))
        return std::nullopt;
    QByteArray bytes = file.read(ViewerMaxBytes);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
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
