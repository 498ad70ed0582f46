#include "clickablelabel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Below this a text is no longer read at a glance; it is cut off instead.
constexpr qreal MinPointSize = 8;

} // namespace

ClickableLabel::ClickableLabel(QWidget *parent)
    : QLabel(parent)
{
    // A label guesses rich text from what it is given; a server's or a
    // reader's text that looks like markup would be laid out as a document
    // (pictures from local files included). A label whose design text is
    // rich says so in its screen definition, which is applied after this.
    setTextFormat(Qt::PlainText);
}

void ClickableLabel::loadNamedPicture()
{
    if (!pixmap().isNull())
        return;
    const QString picture = property("picture").toString();
    if (!picture.isEmpty())
        setPixmap(QPixmap(picture));
}

bool ClickableLabel::event(QEvent *event)
{
    if (event->type() == QEvent::Show)
        loadNamedPicture();
    return QLabel::event(event);
}

void ClickableLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void ClickableLabel::setShrinkToFit(bool on)
{
    m_shrinkToFit = on;
    update();
}

QFont ClickableLabel::fittedFont() const
{
    QFont f = font();
    const QString t = text();
    if (!m_shrinkToFit || t.isEmpty() || textFormat() != Qt::PlainText || wordWrap())
        return f;
    const qreal room = contentsRect().width() - 2 * qMax(indent(), 0);
    qreal advance = QFontMetricsF(f).horizontalAdvance(t);
    if (advance <= room || room <= 0)
        return f;
    // Text width follows the point size closely; the loop takes up what
    // hinting rounds differently.
    qreal size = qMax(MinPointSize, std::floor(f.pointSizeF() * room / advance));
    f.setPointSizeF(size);
    while (size > MinPointSize && QFontMetricsF(f).horizontalAdvance(t) > room) {
        size = qMax(MinPointSize, size - 1);
        f.setPointSizeF(size);
    }
    return f;
}

void ClickableLabel::paintEvent(QPaintEvent *event)
{
    // A screen rendered without having been shown.
    loadNamedPicture();
    const QFont fitted = fittedFont();
    if (fitted == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(fitted);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
}
