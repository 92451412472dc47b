/*
 * Lets the stock radio button paint itself, then draws the focus frame over it, where the style
 * places the focus rectangle.
 */
#include "optionbutton.h"

#include "focusframe.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

void OptionButton::paintEvent(QPaintEvent *event)
{
    QRadioButton::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    QPainter painter(this);
    drawFocusFrame(painter, *this, style()->subElementRect(QStyle::SE_RadioButtonFocusRect, &option, this));
}
