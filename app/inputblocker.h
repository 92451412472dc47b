#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// While installed on the application, swallows every user input event
// (mouse, wheel, keys, touch, tablet, context menu, drag and drop) sent to a
// widget, and refuses every close request and every drag. Nothing is
// queued: what arrives while it is installed is dropped. Painting, timers and window-system
// events other than input still go through. Three requests to end a job do
// get through when set: the Escape key, handed to `escape`; the mouse on
// `passage` (the "Quitter" button); and a close request to `window`. So
// does whatever `passes` lets through (letPass), before anything else:
// windows that change no option and start no job (a list of files).
class InputBlocker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void letThrough(QWidget *window, QWidget *passage, std::function<void()> escape);
    void letPass(std::function<bool(QObject *watched, QEvent *event)> passes);

    static bool isUserInput(const QEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> passage_;
    std::function<void()> escape_;
    std::function<bool(QObject *, QEvent *)> passes_;
};
