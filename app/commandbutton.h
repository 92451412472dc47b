#pragma once

#include <QPushButton>

// A push button that Enter (the main keyboard's or the keypad's) presses as
// Space does while it has the focus, without being the window's default
// button: down on the press, clicked on the release.
class CommandButton : public QPushButton {
public:
    explicit CommandButton(const QString &text, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};
