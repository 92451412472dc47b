#include "opencommand.h"

#include "encodingsession.h"
#include "filenames.h"
#include "jobwindow.h"
#include "messages.h"
#include "sounddialog.h"
#include "switchbuilders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

struct Filter {
    QString description;
    QStringList patterns;

    QString qtForm() const { return description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'); }
};

const Filter WavAndAif{QStringLiteral("Fichiers Sons (Wav,Aif)"), {"*.wav", "*.aif", "*.aiff"}};
const Filter WavOnly{QStringLiteral("Fichiers Sons Wav"), {"*.wav"}};
// What Debian's libsndfile reads besides: FLAC, Ogg Vorbis, Opus, MP3.
const Filter OtherSounds{QStringLiteral("Fichiers Sons (Flac,Ogg,Opus,Mp3)"),
                         {"*.flac", "*.ogg", "*.oga", "*.opus", "*.mp3"}};

QList<Filter> filters(bool plugger)
{
    return {plugger ? WavOnly : WavAndAif, OtherSounds};
}

}  // namespace

OpenCommand::OpenCommand(JobWindow &window, SoundDialog &dialog, EncodingSession &session)
    : window_(window), dialog_(dialog), session_(session)
{
}

QStringList OpenCommand::filtersFor(bool plugger)
{
    QStringList forms;
    for (const Filter &filter : filters(plugger))
        forms << filter.qtForm();
    return forms;
}

bool OpenCommand::offers(const QString &fileName, bool plugger)
{
    for (const Filter &filter : filters(plugger)) {
        for (const QString &pattern : filter.patterns) {
            // Every pattern is "*." and an extension.
            if (fileName.endsWith(pattern.mid(1), Qt::CaseInsensitive) && fileName.size() > pattern.size() - 1)
                return true;
        }
    }
    return false;
}

QString OpenCommand::pathFromArgument(const QString &argument, const QString &currentFolder)
{
    if (argument.isEmpty())
        return QString();
    const QDir current(currentFolder);
    // A file that exists under this very name wins over the same text read
    // as a URI ("file:" can be a folder's name).
    static const QRegularExpression uri(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (uri.match(argument).hasMatch()
        && FileNames::kindOf(current.absoluteFilePath(argument)) == FileNames::Kind::Missing) {
        const QUrl url(argument, QUrl::StrictMode);
        if (argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive))
            return pathFromUrl(url);
        // Another kind of URI names no local file; a plain name holding a
        // ":" does not look like one.
        if (url.isValid() && argument.contains(QStringLiteral(":/")))
            return QString();
    }
    // "." and doubled "/" go; ".." stays, for the system to follow: cut in
    // the text it could step out of a linked folder the wrong way.
    QStringList parts = current.absoluteFilePath(argument).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString OpenCommand::pathFromUrl(const QUrl &url)
{
    const QString host = url.host();
    if (!url.isValid() || !url.isLocalFile()
        || !(host.isEmpty() || host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0))
        return QString();
    return FileNames::decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

void OpenCommand::run()
{
    window_.setStatus(QString());
    session_.state().noms.clear();
    const bool plugger = window_.settings().encoder == EncoderKind::Plugger;
    // Files handed over while the dialog is open wait for its answer.
    session_.hold();
    proceed(dialog_.chooseFile(filtersFor(plugger)));
    session_.release();
}

void OpenCommand::open(const QString &name)
{
    window_.setStatus(QString());
    session_.state().noms.clear();
    proceed(name);
}

int OpenCommand::openFiles(const QStringList &paths)
{
    // A launch without files only shows the window: the last outcome stays.
    if (paths.isEmpty())
        return 0;
    clearUnlessRunning();
    for (const QString &path : paths) {
        if (FileNames::kindOf(path) == FileNames::Kind::Regular) {
            enterFolderOf(path);
            break;
        }
    }
    return session_.addFiles(paths);
}

void OpenCommand::clearUnlessRunning()
{
    if (session_.isActive())
        return;
    window_.setStatus(QString());
    session_.state().noms.clear();
}

std::optional<JobError> OpenCommand::refusalOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    switch (FileNames::kindOf(path)) {
    case FileNames::Kind::Missing:
        return JobError::refused(JobError::Kind::FileMissing, name);
    case FileNames::Kind::Regular:
        return std::nullopt;
    case FileNames::Kind::Folder:
    case FileNames::Kind::Other:
        break;
    }
    return JobError::refused(JobError::Kind::NotAFile, name);
}

std::optional<JobError> OpenCommand::notOffered(const QString &fileName, bool plugger)
{
    if (offers(fileName, plugger))
        return std::nullopt;
    // An AIFF with Plugger: the other encoders take it.
    const bool otherEncoder = plugger && offers(fileName, false);
    return JobError::refused(JobError::Kind::NotOffered, fileName,
                             otherEncoder ? QStringLiteral("Plugger") : QString());
}

void OpenCommand::enterFolderOf(const QString &name)
{
    const QFileInfo chosen(name);
    if (chosen.isAbsolute() && FileNames::kindOf(chosen.absolutePath()) == FileNames::Kind::Folder)
        FileNames::setCurrentFolder(chosen.absolutePath());
}

void OpenCommand::proceed(const QString &name)
{
    // Confirming a file makes its folder the current one: in all-files mode
    // the encoder expands its patterns there.
    if (!name.isEmpty())
        enterFolderOf(name);

    if (name.size() < 7) {
        window_.setStatus(Messages::NoFileOpened);
        return;
    }
    session_.state().nom = name;

    BuildAllSwitches(window_.settings(), session_.state());
    session_.ConvertToMp3();
}
