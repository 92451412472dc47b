#pragma once

#include <QSize>

class QWidget;

// Moves a top-level window so that its outer rectangle, title bar and border
// included, stands in the middle of the primary screen: top and left are
// half the room left over, rounded down, never kept inside the screen (a
// screen smaller than the window gives negative values). Returns the outer
// size it went by, which the window system may only learn once the window
// is up; an empty size when there is no screen.
QSize centreOnScreen(QWidget &window);
