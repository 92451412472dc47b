#include "form1.h"
#include "frenchtexts.h"
#include "inheritedsignals.h"
#include "opencommand.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    resetInheritedSignals();
    QApplication app(argc, argv);
    // Ties the windows to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));
    // Fusion paints the layout's colours the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    installQtFrench();

    // "encodeur-mp3 FICHIER", as the desktop's "Open with" runs it: the file
    // is taken from the folder the program was started in, before anything
    // changes it. Qt has taken its own options out of the arguments.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QStringLiteral("--"))
        arguments.removeFirst();
    const bool fileGiven = !arguments.isEmpty();
    const QString file = fileGiven ? OpenCommand::pathFromArgument(arguments.first(), QDir::currentPath()) : QString();
    if (arguments.size() > 1)
        std::fputs("encodeur-mp3 : un seul fichier à la fois ; seul le premier est encodé.\n", stderr);

    // The program ends when its last window has closed: closing the main
    // window while the about window is open leaves the about window up
    // until it is closed in turn.
    Form1 form;
    // Asked to end by a signal: as if every window's close box were clicked
    // (a job is stopped first, the copies cleaned up).
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QApplication::closeAllWindows(); });
    form.Form_Load();
    form.show();
    if (fileGiven)
        QTimer::singleShot(0, &form, [&form, file] { form.openFile(file); });
    return app.exec();
}
