#include "opencommand.h"

#include "encodingjob.h"
#include "jobwindow.h"
#include "messages.h"
#include "sounddialog.h"
#include "switchbuilders.h"

#include <QDir>
#include <QFileInfo>

OpenCommand::OpenCommand(JobWindow &window, SoundDialog &dialog, EncodingJob &job)
    : window_(window), dialog_(dialog), job_(job)
{
}

QString OpenCommand::filterFor(bool plugger)
{
    return plugger ? QStringLiteral("Fichiers Sons Wav (*.wav)")
                   : QStringLiteral("Fichiers Sons (Wav,Aif) (*.wav *.aif *.aiff)");
}

void OpenCommand::run()
{
    window_.setStatus(QString());
    job_.state().noms.clear();

    const bool plugger = window_.settings().encoder == EncoderKind::Plugger;
    const QString name = dialog_.chooseFile(filterFor(plugger));

    // Confirming a file makes its folder the current one: in all-files mode
    // the encoder expands its patterns there.
    if (!name.isEmpty()) {
        const QFileInfo chosen(name);
        if (chosen.isAbsolute() && chosen.dir().exists())
            QDir::setCurrent(chosen.absolutePath());
    }

    if (name.size() < 7) {
        window_.setStatus(Messages::NoFileOpened);
        return;
    }
    job_.state().nom = name;

    BuildAllSwitches(window_.settings(), job_.state());
    job_.ConvertToMp3();
}
