#pragma once

#include "joberror.h"

#include <QString>
#include <QStringList>

#include <optional>

class EncodingSession;
class QUrl;
class JobWindow;
class SoundDialog;

// The "Ouvrir" command: asks for one sound file and starts encoding it with
// the options as they stand at the click; the session tells its own end.
// While the dialog is open the session is held: files handed over meanwhile
// wait, and start once it is answered.
class OpenCommand {
public:
    OpenCommand(JobWindow &window, SoundDialog &dialog, EncodingSession &session);

    // The click: the dialog, then open() with its answer.
    void run();

    // Encodes `name`, a full path (empty: no file), exactly as if the
    // dialog had answered it.
    void open(const QString &name);

    // Encodes files given by name (full paths): on the command line, by
    // another launch, in a drop. They join the session as one job
    // (EncodingSession::addFiles), each encoded alone whatever
    // "Mono-Multiencodage" shows, each file turned away named with its
    // reason. Returns how many joined.
    int openFiles(const QStringList &paths);

    // Why a file given without the dialog is turned away before any work:
    // it is missing, or no regular file.
    static std::optional<JobError> refusalOf(const QString &path);
    // Why the dialog would not offer a file of this name with the chosen
    // encoder: no sound file it knows, or one only the other encoders take.
    static std::optional<JobError> notOffered(const QString &fileName, bool plugger);

    // The dialog's filters for an encoder choice, in Qt's form. The first,
    // selected when the dialog opens, is the sound files every encoder has
    // always taken; the second the other formats the encoders read.
    static QStringList filtersFor(bool plugger);

    // Whether one of those filters takes a file of this name (by its
    // extension, whatever its case).
    static bool offers(const QString &fileName, bool plugger);

    // A command-line argument as the full path of a file: a path relative
    // to `currentFolder` or absolute, or a "file:" URI. Empty for what names
    // no local file (another kind of URI, an empty argument).
    static QString pathFromArgument(const QString &argument, const QString &currentFolder);
    // The local file a URL names, its bytes as they are ("%E9" is the byte
    // 0xE9, even where that is not UTF-8); empty for any other URL.
    static QString pathFromUrl(const QUrl &url);

private:
    // From the moment the file is known.
    void proceed(const QString &name);
    // Confirming a file makes its folder the current one.
    static void enterFolderOf(const QString &name);

    // A new session starts with an empty status line and nothing to play.
    void clearUnlessRunning();

    JobWindow &window_;
    SoundDialog &dialog_;
    EncodingSession &session_;
};
