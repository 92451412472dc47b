#pragma once

#include "commandbutton.h"

// A button whose face is exactly its Button colour: the style's frame and
// label, without the gradient that lightens the face.
class PlainFaceButton : public CommandButton {
public:
    using CommandButton::CommandButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
