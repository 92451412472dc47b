/*
 * Replaces Qt's quit on the last closed window with one set off by the form's unloaded signal: the
 * instance is released at once, the quit is queued.
 */
#include "programend.h"

#include "form1.h"
#include "singleinstance.h"

#include <QApplication>

void endWithMainWindow(Form1 &form, SingleInstance &instance)
{
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&form, &Form1::unloaded, &instance, [&instance] {
        instance.release();
        // Once the close has run its course.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
}
