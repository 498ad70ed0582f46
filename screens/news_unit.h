#pragma once
// The text viewer: the release notes or the terminal log over the service
// menu, in a fixed-width font on green.
#include "ui_news_unit.h"

#include <QString>
#include <QWidget>

#include <optional>

class TFormNews : public QWidget, public Ui::TFormNews {
    Q_OBJECT
public:
    explicit TFormNews(QWidget *parent = nullptr);
    ~TFormNews() override;

public slots:
    // Back to the service menu.
    void Button1Click();
    void MemoNewsChange();
};

namespace news_unit {

// The one viewer, created at start after the service menu; null before.
extern TFormNews *FormNews;

// The viewer holds at most this much of a file. The log is never shortened,
// so after months on a terminal it is larger than the screen can lay out at once.
inline constexpr qint64 ViewerMaxBytes = 2 * 1024 * 1024;

// The longest line the viewer shows. The box lays out one line in time that
// grows with its square: a file with no line break (a device dump, a log
// whose tail was never ended) would hold the screen for minutes.
inline constexpr qsizetype ViewerMaxLineChars = 1000;

// The text of a regular file as UTF-8, or nothing when it cannot be read or
// is no regular file (a FIFO, a device: opened without waiting for a writer,
// never read). Of a longer file, the whole lines among its first
// ViewerMaxBytes, or with `tail` among its last ones. Lines longer than
// ViewerMaxLineChars are wrapped (wrapLongLines).
std::optional<QString> readViewerText(const QString &path, bool tail);

// The text with a line break inserted before every ViewerMaxLineChars
// characters of a line; shorter lines stay as they are.
QString wrapLongLines(const QString &text);

} // namespace news_unit
