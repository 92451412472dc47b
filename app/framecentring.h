#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Keeps a top-level window centred on the screen (centreOnScreen) while it
// starts: a window manager tells the size of its frame only once the window
// is mapped, so it is centred again, once, on the real outer size. A window
// whose frame would not fit in the screen's available area is made smaller
// first, never larger, so that all of it, its title bar too, is on the
// screen.
class FrameCentring : public QObject {
public:
    // Watches `window`'s events; lives as its child.
    explicit FrameCentring(QWidget &window);

    // Centres the window now, and once more when its frame turns out to
    // have another size than the one this centring went by.
    void centre();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreNow();
    void fitOnScreen();

    QWidget &window_;
    // The outer size last used for centring; while the window manager has
    // not yet told the frame's size, it is the client size.
    QSize centredOuter_;
    bool awaitingFrame_ = false;
};
