#pragma once
// A label or picture that answers a tap, as the kiosk's labels and pictures do:
// clicked() comes when the finger or button is released over it. It shows
// its text as plain text unless told otherwise.
//
// Every label of every screen is one of these, so every text is read whole: a
// plain text with a line wider than the label is painted in a smaller size of
// the label's font rather than cut off at the label's edge (a long name, meal,
// station or address). Below MinPointSize it would no longer be read at a
// glance: it keeps that size and the end of each line too wide gives way to
// "…", so that a cut text always shows that it is cut.
//
// A picture may be named by the dynamic property "picture" (a resource path)
// instead of being set: it is read when the label is first shown (or first
// painted, for a screen rendered without being shown). A screen's full-screen
// background then costs its decoding and its memory only once the screen is
// opened, not at the program's start.
#include <QLabel>

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

    static constexpr qreal MinPointSize = 8;

    // The font the current text is painted with.
    QFont fittedFont() const;
    // The text as painted: the whole text, or its head followed by "…".
    QString shownText() const;

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Fit {
        QFont font;
        QString text;
    };
    Fit fit() const;
    void loadNamedPicture();

    bool m_pressed = false;
};
