#pragma once

class QPainter;
class QRect;
class QWidget;

// The keyboard focus as the platform the layout comes from shows it: a
// dotted rectangle round the caption, in the caption's own colour (so as
// plain as the caption on any background), once the keyboard has moved the
// focus in the window. `around` is in the widget's coordinates.
void drawFocusFrame(QPainter &painter, const QWidget &widget, const QRect &around);
