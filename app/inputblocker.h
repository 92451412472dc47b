#pragma once

#include <QObject>

// While installed on the application, swallows every user input event
// (mouse, wheel, keys, touch, tablet, context menu, drag and drop) sent to a
// widget, and refuses every close request. Nothing is queued: what arrives
// while it is installed is dropped. Painting, timers and window-system
// events other than input still go through.
class InputBlocker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    static bool isUserInput(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
