/*
 * Filters the events of a group's buttons so that Tab stops at one of them and the arrow keys move
 * and select. A toggle or a focus change recomputes the stop through placeTabStop(); an arrow key
 * goes to step(), whose own focus change and click lead back to that recomputation. The list must
 * hold at least one button.
 */
#include "optiongroupkeys.h"

#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>

#include <algorithm>

OptionGroupKeys::OptionGroupKeys(QButtonGroup &group, std::vector<QRadioButton *> buttons)
    : QObject(&group), group_(group), buttons_(std::move(buttons))
{
    for (QRadioButton *button : buttons_)
        button->installEventFilter(this);
    // Sent for a change made by code as well as for a click, so the stop follows the selection
    // either way.
    connect(&group_, &QButtonGroup::buttonToggled, this, &OptionGroupKeys::placeTabStop);
    placeTabStop();
}

QRadioButton *OptionGroupKeys::tabStop() const
{
    for (QRadioButton *button : buttons_) {
        if (button->isChecked())
            return button;
    }
    // With the focus outside the group, find() gives end() and the first button is taken; front()
    // is why the list must not be empty.
    const auto focused = std::find(buttons_.begin(), buttons_.end(), QApplication::focusWidget());
    return focused != buttons_.end() ? *focused : buttons_.front();
}

void OptionGroupKeys::placeTabStop()
{
    QRadioButton *stop = tabStop();
    // ClickFocus takes a button out of the tab order but still lets the mouse focus it.
    for (QRadioButton *button : buttons_)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool OptionGroupKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // A group without a selection keeps its stop where the focus is.
        placeTabStop();
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The arrows of the numeric keypad carry KeypadModifier and count too; with Shift, Ctrl or
        // Alt held, the key goes on to the button.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Down:
            case Qt::Key_Right:
                step(static_cast<QRadioButton *>(watched), 1);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Left:
                step(static_cast<QRadioButton *>(watched), -1);
                return true;
            default:
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void OptionGroupKeys::step(QRadioButton *from, int steps)
{
    const auto count = static_cast<int>(buttons_.size());
    const int at = static_cast<int>(std::find(buttons_.begin(), buttons_.end(), from) - buttons_.begin());
    for (int k = 1; k < count; ++k) {
        // Adding count keeps the index from going negative: from the first of 4 buttons, one step
        // back gives (-1 % 4 + 4) % 4 = 3, the last. As k stays below count, the search ends
        // before it returns to the start, and with no other usable button nothing changes.
        QRadioButton *next = buttons_[static_cast<std::size_t>(((at + steps * k) % count + count) % count)];
        if (!next->isEnabled() || next->isHidden())
            continue;
        // The keyboard moved the focus: the window shows where it is.
        next->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        next->setFocus(steps > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // A click rather than setChecked(), so that clicked() is emitted as it is for the mouse.
        next->click();
        return;
    }
}
