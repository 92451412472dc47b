/*
 * Outlines a rectangle with the caller's painter and gives it back in its former state.
 */
#include "focusframe.h"

#include <QPainter>
#include <QWidget>

void drawFocusFrame(QPainter &painter, const QWidget &widget, const QRect &around)
{
    if (!widget.hasFocus() || !widget.window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    painter.save();
    painter.setPen(QPen(widget.palette().color(widget.foregroundRole()), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen covers width + 1 pixels, hence the -1.
    painter.drawRect(around.adjusted(0, 0, -1, -1));
    painter.restore();
}
