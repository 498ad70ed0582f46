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
// "…", so that a cut text always shows that it is cut. A text may name an end
// that must stay whole (the count after a meal's name): then the part before
// it gives way.
//
// The fit is worked out when the text, the font or the room changes and kept
// until then: a paint only draws.
//
// A picture may be named by the dynamic property "picture" (a resource path)
// instead of being set: it is read when the label is first shown (or first
// painted, for a screen rendered without being shown). A screen's full-screen
// background then costs its decoding and its memory only once the screen is
// opened, not at the program's start. A picture that cannot be read is tried
// once; the label then stays empty.
#include <QLabel>

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

    static constexpr qreal MinPointSize = 8;

    // A text as it is painted in some room: its font and its lines.
    struct Fit {
        QFont font;
        QString text;
    };
    // `text` in `font` or a smaller size of it down to MinPointSize, so that
    // each line fits `room` pixels; at that size a line still too wide ends in
    // "…", or, when the text ends with `keptEnd`, has "…" just before it.
    static Fit fitText(const QFont &font, const QString &text, qreal room, const QString &keptEnd = {});

    using QLabel::setText;
    // Sets `head` + `keptEnd`; when even the smallest size is too wide, the
    // head gives way and the end stays whole.
    void setText(const QString &head, const QString &keptEnd);

    // The font the current text is painted with.
    QFont fittedFont() const;
    // The text as painted: the whole text, or with "…" where it is cut.
    QString shownText() const;

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const Fit &fit() const;
    void loadNamedPicture();

    bool m_pressed = false;
    bool m_pictureTried = false;
    QString m_keptEnd;
    // The last fit and what it was worked out from.
    mutable Fit m_fit;
    mutable QString m_fitText;
    mutable QFont m_fitFont;
    mutable qreal m_fitRoom = -1;
    mutable QString m_fitEnd;
    mutable bool m_fitted = false;
    mutable bool m_fitChanges = false; // smaller or cut: painted here, not by QLabel
};
