#pragma once
// A window as the screen shows it and as a fresh render paints it: a label
// that moved without being painted again shows where the two differ.
#include "support/eventwait.h"

#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// Shows `window` and waits until the platform has exposed it, so that its
// paints reach its backing store; false when it was not exposed in time.
inline bool showExposed(QWidget &window)
{
    window.show();
    return waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); });
}

// What the window's backing store holds: what the screen shows.
inline QImage shownOnScreen(QWidget &window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The window painted afresh, every widget from its current state.
inline QImage freshRender(QWidget &window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace testsupport
