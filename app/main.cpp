#include "form1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Fusion paints the layout's colours the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));

    // Qt's own texts (the file dialog's buttons and labels) in French.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QTranslator qtFrench;
    if (qtFrench.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);

    // The program ends when its last window has closed: closing the main
    // window while the about window is open leaves the about window up
    // until it is closed in turn.
    Form1 form;
    form.Form_Load();
    form.show();
    return app.exec();
}
