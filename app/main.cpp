#include "form1.h"
#include "frenchtexts.h"
#include "inheritedsignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    resetInheritedSignals();
    QApplication app(argc, argv);
    // Ties the windows to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));
    // Fusion paints the layout's colours the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    installQtFrench();

    // The program ends when its last window has closed: closing the main
    // window while the about window is open leaves the about window up
    // until it is closed in turn.
    Form1 form;
    form.Form_Load();
    form.show();
    return app.exec();
}
