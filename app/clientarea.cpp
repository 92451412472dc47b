#include "clientarea.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

ClientArea::ClientArea(QWidget &window, QSize pageSize) : QScrollArea(&window)
{
    setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control, never to the area itself.
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidgetResizable(false);
    auto *content = new QWidget;
    content->resize(pageSize);
    setWidget(content);
    // The window paints the background, behind the page and around it.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    // Kept to the window's size by hand: a layout would give the window a
    // minimum size of its own.
    setGeometry(window.rect());
    window.installEventFilter(this);

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now != nullptr && page()->isAncestorOf(now))
            bringIntoView(*now);
    });
}

namespace {

// Moves `bar` as little as shows all of [start, start + extent) in a view
// `view` long, or its start where it is longer.
void scrollTo(QScrollBar &bar, int start, int extent, int view)
{
    int value = bar.value();
    if (start + extent > value + view)
        value = start + extent - view;
    if (start < value)
        value = start;
    bar.setValue(value);
}

}  // namespace

void ClientArea::bringIntoView(const QWidget &control)
{
    // The whole control: QScrollArea::ensureWidgetVisible() shows only a
    // text box's cursor.
    const QRect place(control.mapTo(page(), QPoint(0, 0)), control.size());
    scrollTo(*horizontalScrollBar(), place.x(), place.width(), viewport()->width());
    scrollTo(*verticalScrollBar(), place.y(), place.height(), viewport()->height());
}

bool ClientArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QScrollArea::eventFilter(watched, event);
}
