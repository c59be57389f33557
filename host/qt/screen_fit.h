// Where a new window opens: inside the available area of its screen (less
// panels and docks), moved in and shrunk where it would reach beyond it.
// What no longer fits scrolls inside the window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

namespace host::qt {

// The place and size (of the window's frame, title bar included) that keep
// `frame` inside `area`: moved in first, shrunk only where it is larger.
QRect fitInto(const QRect& frame, const QRect& area);

// Moves the window to `wanted` (its frame's top-left), then keeps it inside
// its screen's available area; a fixed-size window gets a smaller fixed size.
void openInsideScreen(QWidget& w, QPoint wanted);

}  // namespace host::qt
