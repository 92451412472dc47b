#pragma once

#include "fileidentity.h"

#include <QMap>
#include <QString>

#include <functional>

// The sound-file copies the program makes in the output folder, and the
// clean-up that removes them. Every copy is listed in the hidden file
// ".encodeur-copies" of the folder before it appears there, so the clean-up
// finds even the copies a crash left behind, and removes those and nothing
// else: an entry names a file and says which file it was (device, inode,
// size, last change), and a file of that name that is no longer that copy
// stays. Temporary files of the program and of the encoders are named
// ".encodage-*.part".
class OutputCopies {
public:
    explicit OutputCopies(QString chemin);

    static const QString &listName();
    // A temporary file's name: ".encodage-" … ".part".
    static bool isTemporaryName(const QString &name);

    // Whether the entry `name` of the folder is a copy the program made,
    // unchanged since.
    bool isCopy(const QString &name) const;

    enum class Result { Copied, Occupied, Failed, Stopped };
    // Told the bytes copied so far and the source's size when the copy
    // began, before the first block and after each; returns false to stop.
    using Progress = std::function<bool(qint64 copied, qint64 total)>;
    // Copies the regular file `source` to `name` in the folder: written
    // under a temporary name, listed, then renamed into place, so a failure
    // or a stop leaves no partial file under `name` or elsewhere, and the
    // rename replaces a link standing at `name` (never the file it points
    // to). Occupied: `name` holds something the program did not make, which
    // stays untouched. Stopped: `progress` asked to stop; nothing is listed.
    // Safe on a thread of its own while nothing else uses the folder's list.
    Result make(const QString &source, const QString &name, const Progress &progress = {});

    // The clean-up at close: removes the listed copies that are still as
    // they were made, forgets the others, and removes the list once it is
    // empty. Unless an encoder may be running, also removes the temporary
    // files. Never touches another file, a link or a sub-folder.
    void cleanUp(bool encoderRunning);

private:
    QString pathOf(const QString &name) const { return chemin_ + QLatin1Char('/') + name; }
    QMap<QString, FileIdentity> read() const;
    bool write(const QMap<QString, FileIdentity> &entries) const;
    void removeTemporaryFiles() const;

    QString chemin_;
};
