#pragma once

#include "joberror.h"

#include <QString>
#include <QStringList>

#include <optional>

class EncodingJob;
class QUrl;
class JobWindow;
class SoundDialog;

// The "Ouvrir" command: asks for one sound file and starts encoding it with
// the options as they stand at the click; the job tells its own end. A file
// given on the command line or dropped onto the window takes the same path
// from the moment the file is known (open()).
class OpenCommand {
public:
    OpenCommand(JobWindow &window, SoundDialog &dialog, EncodingJob &job);

    // The click: the dialog, then open() with its answer.
    void run();

    // Encodes `name`, a full path (empty: no file), exactly as if the
    // dialog had answered it.
    void open(const QString &name);

    // Encodes files given without the dialog (full paths): on the command
    // line, by another launch, in a drop. One file as open() does, once it
    // is known to be a regular file the dialog would offer; several as one
    // job (EncodingJob::convertMany), where each file turned away is named
    // with its reason and the others are encoded.
    void openFiles(const QStringList &paths);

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

    JobWindow &window_;
    SoundDialog &dialog_;
    EncodingJob &job_;
};
