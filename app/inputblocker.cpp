/*
 * Sorts each event in a fixed order of tests: the passes_ predicate first, then close requests,
 * then whatever is not input, then the mouse on passage_; what is left is swallowed. letThrough()
 * and letPass() only store the exceptions that eventFilter() consults at every event, so a later
 * call replaces the earlier ones at once.
 */
#include "inputblocker.h"

#include <QEvent>
#include <QKeyEvent>

void InputBlocker::letThrough(QWidget *window, QWidget *passage, std::function<void()> escape)
{
    // Both are held as QPointers: a widget destroyed in the meantime reads as null, and its
    // exception lapses.
    window_ = window;
    passage_ = passage;
    escape_ = std::move(escape);
}

void InputBlocker::letPass(std::function<bool(QObject *, QEvent *)> passes)
{
    passes_ = std::move(passes);
}

bool InputBlocker::isUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

namespace {

bool isMouse(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool InputBlocker::eventFilter(QObject *watched, QEvent *event)
{
    // Qt hands window-system input to a QWindow before the widget under it; swallowed there, it
    // would never reach the widgets that the exceptions below are compared with.
    if (!watched->isWidgetType())
        return false;
    if (passes_ && passes_(watched, event))
        return false;
    if (event->type() == QEvent::Close) {
        if (window_ && watched == window_)
            return false;
        // A close event starts out accepted: refuse it explicitly.
        event->ignore();
        // Ends the delivery here, so the window's own closeEvent() does not run and cannot accept
        // the event again.
        return true;
    }
    if (!isUserInput(event))
        return false;
    // Only the four types of isMouse() pass: the wheel, touch and keys such as Space are swallowed
    // on this widget too.
    if (passage_ && watched == passage_ && isMouse(event))
        return false;
    // A drag is refused, never taken: a sender told the drop was done might
    // remove what it moved.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop) {
        event->ignore();
        return true;
    }
    // A held key repeats its press; only the first one calls escape_, the repeats are just
    // swallowed.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && !static_cast<QKeyEvent *>(event)->isAutoRepeat() && escape_)
        escape_();
    // Qt offers an unaccepted key or mouse event to the parent widget next; accepted, it goes no
    // further, and one Escape is one call.
    event->accept();
    return true;
}
