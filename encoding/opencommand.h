#pragma once

#include <QString>
#include <QStringList>

class EncodingJob;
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

private:
    // From the moment the file is known.
    void proceed(const QString &name);

    JobWindow &window_;
    SoundDialog &dialog_;
    EncodingJob &job_;
};
