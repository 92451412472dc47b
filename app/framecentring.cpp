/*
 * Centres a window at once, then watches its events for an outer size other than the one used,
 * which triggers one more centring. centre() starts the wait through awaitingFrame_, and
 * eventFilter ends it at the first differing size or at activation.
 */
#include "framecentring.h"

#include "screencentre.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

FrameCentring::FrameCentring(QWidget &window) : QObject(&window), window_(window)
{
    window.installEventFilter(this);
}

void FrameCentring::centre()
{
    centreNow();
    awaitingFrame_ = true;
}

void FrameCentring::fitOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QSize frame = window_.frameGeometry().size() - window_.size();
    // Each side is bounded separately: with 1024 by 740 available and a frame of 8 by 30, the
    // client area gets at most 1016 by 710.
    const QSize fitted = window_.size().boundedTo(screen->availableGeometry().size() - frame);
    if (fitted != window_.size())
        window_.resize(fitted);
}

void FrameCentring::centreNow()
{
    fitOnScreen();
    const QSize outer = centreOnScreen(window_);
    if (outer.isValid())
        centredOuter_ = outer;
}

bool FrameCentring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &window_ && awaitingFrame_ && window_.isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::WindowActivate:
            if (window_.frameGeometry().size() != centredOuter_) {
                // Cleared first, because the resize and move made by centreNow come back through
                // this filter.
                awaitingFrame_ = false;
                centreNow();
            } else if (event->type() == QEvent::WindowActivate) {
                // Activated with the size unchanged, the window needs no second centring, and
                // later resizing by the user must not cause one.
                awaitingFrame_ = false;
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
