#pragma once

#include <QCheckBox>

// A check box whose caption wraps onto further lines when it is wider
// than the box, beside an indicator centred in the height; the whole box
// answers a click.
class WrappingCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
};
