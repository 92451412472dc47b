#pragma once

#include <QPushButton>

// A button whose face is exactly its Button colour: the style's frame and
// label, without the gradient that lightens the face.
class PlainFaceButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override;
};
