#pragma once

#include <QObject>

#include <vector>

class QButtonGroup;
class QRadioButton;

// The keyboard in one option group, as option groups behave on the
// platform the layout comes from: the group is one stop of the tab order,
// on its selected button (the one with the focus or the first while none
// is selected); the arrow keys move to the next button in the tab order
// (Down, Right) or the previous one (Up, Left), round the group, and select
// it.
class OptionGroupKeys : public QObject {
public:
    // `buttons`: the group's buttons in their tab order. Lives as the
    // group's child.
    OptionGroupKeys(QButtonGroup &group, std::vector<QRadioButton *> buttons);

    // The button Tab stops at.
    QRadioButton *tabStop() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Gives the tab stop, and only it, Tab's focus.
    void placeTabStop();
    // Moves `steps` buttons on from `from` (back when negative) and selects.
    void step(QRadioButton *from, int steps);

    QButtonGroup &group_;
    std::vector<QRadioButton *> buttons_;
};
