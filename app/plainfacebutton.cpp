/*
 * Paints the button in layers, each over the one before: the style's bevel, a flat fill, the
 * label, then the focus frame.
 */
#include "plainfacebutton.h"

#include "focusframe.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

void PlainFaceButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // Inside the frame and its inner highlight line; pressed, a shade darker.
    const QColor face = palette().color(QPalette::Button);
    // Two pixels stay uncovered on each side: a button 80 wide has a fill 76 wide.
    painter.fillRect(rect().adjusted(2, 2, -2, -2), isDown() ? face.darker(115) : face);
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
    drawFocusFrame(painter, *this, style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this));
}
