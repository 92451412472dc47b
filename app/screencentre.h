#pragma once

#include <QSize>

class QWidget;

// Moves a top-level window so that its outer rectangle, title bar and border
// included, stands in the middle of the primary screen: top and left are
// half the room left over, rounded down. The title bar stays on the screen:
// along a side where the window does not fit in the screen's available
// area (without the desktop's panels), it starts where that area starts;
// where it fits, it is moved only as far as needed to lie inside it.
// Returns the outer size it went by, which the window system may only
// learn once the window is up; an empty size when there is no screen.
QSize centreOnScreen(QWidget &window);
