#include "filenames.h"
#include "form1.h"
#include "frenchtexts.h"
#include "inheritedsignals.h"
#include "opencommand.h"
#include "programend.h"
#include "singleinstance.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

const char *const kHelp = R"(Utilisation :
  encodeur-mp3 [--] [FICHIER…]
  encodeur-mp3 -h | --help | --version

Ouvre la fenêtre d'Encodeur MP3, qui encode des fichiers son en MP3.
Les FICHIERs (des chemins, relatifs au dossier courant, ou des adresses
file://) sont encodés dès l'ouverture de la fenêtre, avec les options de
départ, en un seul travail. Si la fenêtre est déjà ouverte, ils lui sont
confiés : elle les encode après le travail en cours, et la commande se
termine aussitôt. Les MP3 vont dans le dossier Mp3 du dossier du
programme ou, si le programme ne peut pas y écrire, dans le dossier Mp3
de votre dossier de musique.

  -h, --help  affiche cette aide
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
        // Its bytes kept, whether they are UTF-8 or not.
        const QString word = FileNames::decode(argv[i]);
        if (!onlyFiles && word == QStringLiteral("--")) {
            onlyFiles = true;
        } else if (!onlyFiles && (word == QStringLiteral("--help") || word == QStringLiteral("-h"))) {
            line.request = Invocation::Help;
            return line;
        } else if (!onlyFiles && word == QStringLiteral("--version")) {
            line.request = Invocation::Version;
            return line;
        } else if (!onlyFiles && word.startsWith(QLatin1Char('-'))
                   && FileNames::kindOf(word) == FileNames::Kind::Missing) {
            line.request = Invocation::UsageError;
            line.wrongWord = word;
            return line;
        } else {
            line.files.append(word);
        }
    }
    return line;
}

// Without a display the window cannot open, and Qt would end the program
// with its own words and an abort: the user is told in French, and the
// program ends with status 1, the files not encoded.
[[noreturn]] void noDisplay()
{
    std::fputs("encodeur-mp3 : aucun affichage n'est disponible, la fenêtre ne peut pas s'ouvrir ; "
               "rien n'a été encodé.\n",
               stderr);
    std::_Exit(1);
}

bool displayNamed()
{
    for (const char *variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    }
    return false;
}

// While Qt starts, a display named but out of reach is a fatal message
// about Qt's platform.
QtMessageHandler qtsHandler = nullptr;

void whileQtStarts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        noDisplay();
    if (qtsHandler)
        qtsHandler(type, context, message);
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
                     FileNames::encode(line.wrongWord).constData());
        return 2;
    case Invocation::Window:
        break;
    }

    // "encodeur-mp3 FICHIER…", as the desktop's "Open with" runs it: the
    // files are taken from the folder the program was started in, before
    // anything changes it.
    const QString startFolder = FileNames::currentFolder();
    QStringList files;
    for (const QString &argument : line.files) {
        const QString path = OpenCommand::pathFromArgument(argument, startFolder);
        if (path.isEmpty())
            std::fprintf(stderr, "encodeur-mp3 : « %s » n'est pas un fichier local ; il est ignoré.\n",
                         FileNames::encode(argument).constData());
        else
            files << path;
    }

    // One window per user session: with a window already open, its files
    // go to that window and this launch ends here.
    SingleInstance instance;
    if (instance.claim(files) == SingleInstance::Role::HandedOver)
        return 0;

    resetInheritedSignals();
    if (!displayNamed())
        noDisplay();
    qtsHandler = qInstallMessageHandler(whileQtStarts);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    qInstallMessageHandler(qtsHandler);
    // Ties the windows to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral(APP_ID));
    // Fusion paints the layout's colours the same on every desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    installQtFrench();

    Form1 form;
    endWithMainWindow(form, instance);
    // Asked to end by a signal: as if every window's close box were clicked
    // (a job is stopped first, the copies cleaned up).
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QApplication::closeAllWindows(); });
    form.Form_Load();
    form.show();
    // Later launches hand their files over to this window.
    QObject::connect(&instance, &SingleInstance::filesHandedOver, &form, &Form1::takeHandedOver);
    instance.setTaking([&form] { return form.takesHandedOver(); });
    instance.listen();
    if (!files.isEmpty())
        QTimer::singleShot(0, &form, [&form, files] { form.openFiles(files); });
    else if (!line.files.isEmpty())
        QTimer::singleShot(0, &form, [&form] { form.openFile(QString()); });
    return app.exec();
}
