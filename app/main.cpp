#include "form1.h"
#include "frenchtexts.h"
#include "inheritedsignals.h"
#include "opencommand.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

const char *const kHelp = R"(Utilisation :
  encodeur-mp3 [--] [FICHIER]
  encodeur-mp3 --help | --version

Ouvre la fenêtre d'Encodeur MP3, qui encode des fichiers son en MP3.
FICHIER (un chemin, relatif au dossier courant, ou une adresse file://)
est encodé dès l'ouverture de la fenêtre, avec les options de départ ;
seul le premier fichier est pris. Les MP3 vont dans le dossier Mp3 du
dossier du programme ou, si le programme ne peut pas y écrire, dans le
dossier Mp3 de votre dossier de musique.

  --help      affiche cette aide
  --version   affiche la version
  --          la suite n'est faite que de noms de fichiers

Voir aussi : man encodeur-mp3
)";

// What the command line asks for, read before Qt starts: --help and
// --version need no display. Qt is given none of it, so that a file named
// like one of its options stays a file.
struct Invocation {
    enum Request { Window, Help, Version, UsageError } request = Window;
    QStringList files;
    QString wrongWord;
};

Invocation readInvocation(int argc, char *argv[])
{
    Invocation line;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const QString word = QFile::decodeName(argv[i]);
        if (!onlyFiles && word == QStringLiteral("--")) {
            onlyFiles = true;
        } else if (!onlyFiles && word == QStringLiteral("--help")) {
            line.request = Invocation::Help;
            return line;
        } else if (!onlyFiles && word == QStringLiteral("--version")) {
            line.request = Invocation::Version;
            return line;
        } else if (!onlyFiles && word.startsWith(QLatin1Char('-')) && !QFileInfo::exists(word)) {
            line.request = Invocation::UsageError;
            line.wrongWord = word;
            return line;
        } else {
            line.files.append(word);
        }
    }
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    const Invocation line = readInvocation(argc, argv);
    switch (line.request) {
    case Invocation::Help:
        std::fputs(kHelp, stdout);
        return 0;
    case Invocation::Version:
        std::printf("encodeur-mp3 (Encodeur MP3) %s\nQt %s\n", ENCODEUR_VERSION, qVersion());
        return 0;
    case Invocation::UsageError:
        std::fprintf(stderr, "encodeur-mp3 : option « %s » inconnue\n"
                             "Essayez « encodeur-mp3 --help » pour la liste des options.\n",
                     QFile::encodeName(line.wrongWord).constData());
        return 2;
    case Invocation::Window:
        break;
    }

    resetInheritedSignals();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // Ties the windows to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));
    // Fusion paints the layout's colours the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    installQtFrench();

    // "encodeur-mp3 FICHIER", as the desktop's "Open with" runs it: the file
    // is taken from the folder the program was started in, before anything
    // changes it.
    const bool fileGiven = !line.files.isEmpty();
    const QString file = fileGiven ? OpenCommand::pathFromArgument(line.files.first(), QDir::currentPath()) : QString();
    if (line.files.size() > 1)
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
