#pragma once

#include <QRadioButton>

// An option button whose keyboard focus shows plainly (focusframe.h).
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
