#pragma once
// A label or picture that answers a tap, as the kiosk's labels and pictures do:
// clicked() comes when the finger or button is released over it. It shows
// its text as plain text unless told otherwise.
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

    // A one-line text wider than the label is painted in a smaller size of
    // the label's font, so that it is read whole rather than cut off.
    void setShrinkToFit(bool on);
    bool shrinkToFit() const { return m_shrinkToFit; }
    // The font the current text is painted with.
    QFont fittedFont() const;

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void loadNamedPicture();
    bool m_pressed = false;
    bool m_shrinkToFit = false;
};
