#pragma once
// A finger on the touch screen.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// A tap on a widget: press and release at its middle, given to the widget
// itself.
inline void tap(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// A finger put down on, and lifted from, a shown window at `at` (the
// window's coordinates): the events reach the window as the touch screen's
// do, and Qt gives each to whatever widget stands under the finger at that
// moment.
inline void fingerDown(QWidget &window, QPoint at)
{
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void fingerUp(QWidget &window, QPoint at)
{
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

// The middle of `w` in its window's coordinates.
inline QPoint middleInWindow(const QWidget &w)
{
    return w.mapTo(w.window(), w.rect().center());
}

} // namespace testsupport
