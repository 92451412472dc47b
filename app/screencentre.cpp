#include "screencentre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

QSize centreOnScreen(QWidget &window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QSize();
    const QRect area = screen->geometry();
    const QSize outer = window.frameGeometry().size();
    const double top = area.y() + (area.height() - outer.height()) / 2.0;
    const double left = area.x() + (area.width() - outer.width()) / 2.0;
    window.move(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)));
    return outer;
}
