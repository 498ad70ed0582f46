#pragma once
// What a widget's own paint event writes, as text rather than pixels: the
// widget is rendered (without its children) onto a device whose paint engine
// keeps every run of text with its font and place and draws nothing else. A
// test then reads what the staff would read, in the window's coordinates,
// including the part that a clip or the window's edge hides.
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRawFont>
#include <QTableView>
#include <QTextItem>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace testsupport {

// One line of painted text: the runs of one baseline that follow each other
// without a gap (a label's line, a grid cell's text), in window coordinates.
// Its box is its ink: from the top of its highest glyph (a caron over a
// capital) to the bottom of its lowest (a descender, a comma), and from the
// left of its first glyph to the right of its last: what must be shown for
// the line to be read whole. A line of blanks has no ink.
struct PaintedLine {
    QString text;
    QFont font;
    qreal left = 0;
    qreal right = 0;
    qreal baseline = 0;
    qreal top = 0;
    qreal bottom = 0;
    // Where its text begins and ends on the baseline, by its advance: where
    // a run that follows it without a gap begins.
    qreal start = 0;
    qreal end = 0;
};

// The kiosk's screen, portrait, in the coordinates its windows are placed in.
inline const QRect KioskScreen(0, 0, 480, 800);

// The ink of `text` in `font` on `device`, from its origin on the baseline:
// the box of every glyph where the shaping places it, so a mark stacked over
// a letter counts where it is painted; empty for a text of blanks.
inline QRectF shapedInk(const QString &text, const QFont &font, QPaintDevice *device = nullptr)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    QRectF ink;
    if (!line.isValid())
        return ink;
    for (const QGlyphRun &run : line.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF glyph = run.rawFont().boundingRect(glyphs[i]);
            if (!glyph.isEmpty())
                ink |= glyph.translated(at[i] - QPointF(0, line.ascent()));
        }
    }
    return ink;
}

namespace detail {

class TextRecordingEngine : public QPaintEngine {
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QPointF at = m_transform.map(p);
        const QRectF ink = shapedInk(item.text(), item.font(), paintDevice());
        const qreal left = ink.left();
        const qreal right = ink.right();
        const qreal end = at.x() + item.width() * m_transform.m11();
        runs.push_back({item.text(), item.font(), at.x() + left * m_transform.m11(),
                        at.x() + right * m_transform.m11(), at.y(), at.y() + ink.top() * m_transform.m22(),
                        at.y() + ink.bottom() * m_transform.m22(), at.x(), end});
    }
    // Everything but text leaves no trace.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}

    std::vector<PaintedLine> runs;

private:
    QTransform m_transform;
};

// A device of the widget's size and resolution, so that a font's point size
// becomes the same pixels as on the screen.
class TextRecordingDevice : public QPaintDevice {
public:
    explicit TextRecordingDevice(const QWidget &like)
        : m_like(like)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    std::vector<PaintedLine> &runs() { return m_engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_like.width();
        case PdmHeight:
            return m_like.height();
        case PdmWidthMM:
            return m_like.widthMM();
        case PdmHeightMM:
            return m_like.heightMM();
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return m_like.logicalDpiX();
        case PdmDpiY:
            return m_like.logicalDpiY();
        case PdmPhysicalDpiX:
            return m_like.physicalDpiX();
        case PdmPhysicalDpiY:
            return m_like.physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget &m_like;
    mutable TextRecordingEngine m_engine;
};

} // namespace detail

// The lines `widget` paints itself, top to bottom and left to right, in the
// coordinates of its window.
inline std::vector<PaintedLine> paintedLines(QWidget &widget)
{
    detail::TextRecordingDevice device(widget);
    widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    std::vector<PaintedLine> runs = std::move(device.runs());
    std::stable_sort(runs.begin(), runs.end(), [](const PaintedLine &a, const PaintedLine &b) {
        return a.baseline != b.baseline ? a.baseline < b.baseline : a.left < b.left;
    });
    const QPointF offset = widget.mapTo(widget.window(), QPointF(0, 0));
    std::vector<PaintedLine> lines;
    for (PaintedLine run : runs) {
        run.left += offset.x();
        run.right += offset.x();
        run.baseline += offset.y();
        run.top += offset.y();
        run.bottom += offset.y();
        run.start += offset.x();
        run.end += offset.x();
        // A run in a fallback font (a "…" the font lacks) goes on its line.
        if (!lines.empty() && lines.back().baseline == run.baseline && std::abs(lines.back().end - run.start) < 0.5) {
            PaintedLine &line = lines.back();
            const bool inkless = line.bottom <= line.top && line.right <= line.left;
            line.text += run.text;
            line.end = run.end;
            if (run.bottom > run.top || run.right > run.left) {
                line.left = inkless ? run.left : qMin(line.left, run.left);
                line.right = inkless ? run.right : qMax(line.right, run.right);
                line.top = inkless ? run.top : qMin(line.top, run.top);
                line.bottom = inkless ? run.bottom : qMax(line.bottom, run.bottom);
            }
            continue;
        }
        lines.push_back(run);
    }
    return lines;
}

// The lines a grid paints in its shown cells, by (row, column) of its model;
// a line painted outside every cell goes to `outside` when given.
inline std::map<std::pair<int, int>, PaintedLine> paintedCells(QTableView &view,
                                                               std::vector<PaintedLine> *outside = nullptr)
{
    QWidget *cells = view.viewport();
    const QPoint origin = cells->mapTo(cells->window(), QPoint(0, 0));
    std::map<std::pair<int, int>, PaintedLine> out;
    for (const PaintedLine &line : paintedLines(*cells)) {
        // A text that runs past its cell still has its middle in it, and
        // its baseline lies inside its row.
        const QModelIndex index =
            view.indexAt(QPoint(int((line.left + line.right) / 2) - origin.x(), int(line.baseline) - origin.y() - 1));
        if (index.isValid())
            out[{index.row(), index.column()}] = line;
        else if (outside)
            outside->push_back(line);
    }
    return out;
}

// The part of `rect` (in `widget`'s coordinates) that the screen shows: cut
// by the widget, by every parent up to the window and by the screen's edge
// where the window lies partly off it, in window coordinates.
inline QRect shownPart(const QWidget &widget, const QRect &rect)
{
    QRect shown = rect & widget.rect();
    const QWidget *w = &widget;
    for (; !w->isWindow() && w->parentWidget(); w = w->parentWidget())
        shown = shown.translated(w->pos()) & w->parentWidget()->rect();
    return shown & KioskScreen.translated(-w->geometry().topLeft());
}

} // namespace testsupport
