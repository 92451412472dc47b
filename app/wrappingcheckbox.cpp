/*
 * Replaces the painting of a check box by an indicator and a word-wrapped caption drawn
 * separately, and widens the click area to the whole widget.
 */
#include "wrappingcheckbox.h"

#include "focusframe.h"

#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

bool WrappingCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void WrappingCheckBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = rect();

    QStyleOptionButton indicator = option;
    indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

    QRect label = rect();
    // right() is the last pixel inside the indicator, hence the 1: with right() at 12 and a
    // spacing of 6, the caption starts at 19.
    label.setLeft(indicator.rect.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    style()->drawItemText(&painter, label, flags, palette(), isEnabled(), text(), QPalette::WindowText);

    drawFocusFrame(painter, *this, painter.fontMetrics().boundingRect(label, flags, text()).adjusted(-1, 0, 1, 0) & rect());
}
