#pragma once
// A label or picture that answers a tap, as the kiosk's labels and pictures do:
// clicked() comes when the finger or button is released over it. It shows
// its text as plain text unless told otherwise.
//
// A tap is the label's the finger began on, even when something hides the
// label before the finger lifts (a blinking button's picture, a background
// swapped for another, the stop picture taken away): it counts once, when
// the finger lifts within the label's place in its window, whatever stands
// there by then. A finger that slides off first changes nothing.
//
// Every label of every screen is one of these, so every text is read whole: a
// plain text whose ink (what its glyphs paint, carons and descenders
// included) does not fit the label is painted in a smaller size of the
// label's font, only as much smaller as its ink needs, rather than cut off at
// the label's edge (a long name, meal, station or address). The font's whole
// line is taller than most texts' ink, so a text lower than it keeps its
// size: its baseline moves as far as its ink needs to lie inside the label.
// Below MinPointSize a text would no longer be read at a glance: it keeps
// that size and the end of each line too wide gives way to "…", so that a cut
// text always shows that it is cut. A text may name an end that must stay
// whole (the count after a meal's name): then the part before it gives way,
// and the text shrinks no further than CountPointSize, so the end stays
// readable at arm's length.
//
// A label shows one line: a line break or a tab in its text (a server's names
// may hold them) is shown as a blank, and the line fits the label's width and
// height. A label made for several lines (severalLines, set in its screen
// definition) breaks its text where it holds a line break; its lines fit the
// width and all of them together the height.
//
// Labels that stand as one column or row of a table (fitGroup, the same name
// in their screen definition, in one window) fit their height to the ink of
// all their texts: a descender or caron in one of them moves or shrinks them
// all alike, so their sizes and baselines stay one. Only the labels a window
// shows count in its column: those of a window inside it have their own, and
// a hidden one paints nothing to make room for.
//
// The fit is worked out when the text, the font or the room changes and kept
// until then: a paint only draws. A text's ink is measured once for each font
// and text, and a group's once for each size; when a member's text changes,
// the group is fitted again before its window paints, so that a column whose
// ink moved is painted in the same pass as the text that moved it.
//
// The raster engine keeps glyphs up to 64 px in its cache and fills larger
// ones from their outlines at every paint: a text that large (the meal size,
// the bulk overlay's meal, the symbol) is painted once into a picture of the
// label's own, which later paints only copy while the fit and colour stay; the
// last few are kept, as a result and its placeholder take turns.
//
// Margin, indent, frame and alignment are honoured as a QLabel honours them.
//
// A picture may be named by the dynamic property "picture" (a resource path)
// instead of being set: it is read when the label is first shown (or first
// painted, for a screen rendered without being shown). A screen's full-screen
// background then costs its decoding and its memory only once the screen is
// opened, not at the program's start. A picture that cannot be read is tried
// once; the label then stays empty.
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QStringList>

class QPainter;
class ClickableLabelGroup;

class ClickableLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool severalLines READ severalLines WRITE setSeveralLines)
    Q_PROPERTY(QString fitGroup READ fitGroup WRITE setFitGroup)
public:
    explicit ClickableLabel(QWidget *parent = nullptr);
    ~ClickableLabel() override;

    static constexpr qreal MinPointSize = 8;
    // The smallest size of a count or time that follows a name: what the
    // attendant hands out by, read at arm's length.
    static constexpr qreal CountPointSize = 14;

    // A text as it is painted in some room: its font, its lines and where
    // each line's baseline begins, from the room's top left.
    struct Fit {
        QFont font;
        QString text;
        QList<QPointF> origins;
    };
    // `text` in `font` or a smaller size of it down to `floor`, so that the
    // ink of each of its lines fits the room's width and the ink of all of
    // them its height (a room without height has no bound there), placed by
    // `alignment` and moved as far as the ink needs to lie inside the room;
    // at that size a line still too wide ends in "…", or, when the text ends
    // with `keptEnd`, has "…" just before it, and lines below the room's
    // height give way to a "…" on the last line shown. The height fit and
    // the placement also hold the ink of `companions` at the same size, as if
    // they were painted on the same line.
    static Fit fitText(const QFont &font, const QString &text, const QSizeF &room,
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, const QString &keptEnd = {},
                       qreal floor = MinPointSize, const QStringList &companions = {});
    // Paints `fit` in the room whose top left is `roomTopLeft`.
    static void paintFit(QPainter &painter, const Fit &fit, const QPointF &roomTopLeft);

    bool severalLines() const { return m_severalLines; }
    void setSeveralLines(bool several);
    QString fitGroup() const { return m_fitGroup; }
    void setFitGroup(const QString &name);
    // The smallest size this label's text may be painted at.
    qreal floorPointSize() const { return m_keptEnd.isEmpty() ? MinPointSize : CountPointSize; }

    using QLabel::setText;
    // Sets `head` + `keptEnd`; when even the smallest size is too wide, the
    // head gives way and the end stays whole.
    void setText(const QString &head, const QString &keptEnd);

    // The font the current text is painted with.
    QFont fittedFont() const;
    // The text as painted: the whole text, or with "…" where it is cut.
    QString shownText() const;
    // Where the text is painted, as QLabel lays out a plain text: the part of
    // the contents the parent shows, less the margin, and less the indent on
    // the sides the alignment names.
    QRectF textRoom() const;

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ClickableLabelGroup;

    const Fit &fit() const;
    // The group this label fits with in its window; none when it has no
    // fitGroup or is a window itself.
    ClickableLabelGroup *group() const;
    void leaveGroup();
    // Asks for a paint when the fit differs from what was painted last.
    void repaintIfRefitted();
    // Whether this label paints its text itself (a plain one-line or
    // several-line text), rather than leaving it to QLabel (a picture, a rich
    // or wrapped text).
    bool paintsItsOwnText() const;
    // The part of the label's contents its parent shows: a label placed
    // partly outside its screen (the symbol above the top edge) fits and
    // paints its text there.
    QRect shownContents() const;
    void loadNamedPicture();

    bool m_pressed = false;
    bool m_pictureTried = false;
    bool m_severalLines = false;
    QString m_fitGroup;
    QString m_keptEnd;
    mutable QPointer<ClickableLabelGroup> m_group;
    // The last fit and what it was worked out from.
    mutable Fit m_fit;
    mutable QString m_fitText;
    mutable QFont m_fitFont;
    mutable QSizeF m_fitRoom{-1, -1};
    mutable QString m_fitEnd;
    mutable quint64 m_fitGroupState = 0;
    mutable Qt::Alignment m_fitAlignment;
    mutable bool m_fitSeveralLines = false;
    mutable bool m_fitted = false;
    // What the last paint drew, when it drew a fit.
    Fit m_painted;
    bool m_paintedFit = false;
    // Texts of large glyphs as painted lately, the last first, and what each
    // was painted from.
    struct LargeText {
        QImage image;
        Fit fit;
        QBrush brush;
        QPointF at;
        QSize size;
        qreal ratio = 0;
        int dpiX = 0;
        int dpiY = 0;
    };
    QList<LargeText> m_large;
};
