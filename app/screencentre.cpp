#include "screencentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Where a window of `extent` starts along one side: centred on the screen
// [screenStart, screenStart + screenExtent), then kept within the available
// [availableStart, availableStart + availableExtent), its start first.
int placeAlong(int screenStart, int screenExtent, int availableStart, int availableExtent, int extent)
{
    const int centred = static_cast<int>(std::floor(screenStart + (screenExtent - extent) / 2.0));
    return std::max(availableStart, std::min(centred, availableStart + availableExtent - extent));
}

}  // namespace

QSize centreOnScreen(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QSize();
    const QRect area = screen->geometry();
    const QRect available = screen->availableGeometry();
    const QSize outer = window.frameGeometry().size();
    window.move(placeAlong(area.x(), area.width(), available.x(), available.width(), outer.width()),
                placeAlong(area.y(), area.height(), available.y(), available.height(), outer.height()));
    return outer;
}
