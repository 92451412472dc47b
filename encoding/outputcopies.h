#pragma once

#include "fileidentity.h"

#include <QMap>
#include <QString>

#include <functional>

class FileLock;

// The sound-file copies the program makes in the output folder, and the
// clean-up that removes them. Every copy is listed in the hidden file
// ".encodeur-copies" of the folder before it takes its name, so the clean-up
// finds even the copies a crash left behind, and removes those and nothing
// else: an entry names a file and says which file it was (device, inode,
// size, last write, and the last change of the file's status, which no user
// can set back), and a file of that name that is no longer that copy stays.
// Temporary files of the program and of the encoders are named
// ".encodage-*.part"; their maker holds them locked (FileLock).
//
// Several windows, and terminal runs of the encoders, may share a folder:
// the list is read, changed and renamed under the folder's lock, and a file
// someone holds locked is in use and stays. In a folder others may write
// (sticky, like the system's temporary folder), a list that is not the
// user's own, or that others may write, is never believed, and the clean-up
// removes only the user's own files.
class OutputCopies {
public:
    explicit OutputCopies(QString chemin);

    static const QString &listName();
    // A temporary file's name: ".encodage-" … ".part".
    static bool isTemporaryName(const QString &name);

    // Whether the entry `name` of the folder is a copy the program made,
    // unchanged since.
    bool isCopy(const QString &name) const;

    enum class Result {
        Copied,
        Occupied,     // `name` holds something the program did not make, or a copy in use
        ForeignFile,  // `name` holds another user's file
        ForeignList,  // the list belongs to another user: no copy can be listed
        Failed,
        Stopped,
    };
    // Told the bytes copied so far and the source's size when the copy
    // began, before the first block and after each; returns false to stop.
    using Progress = std::function<bool(qint64 copied, qint64 total)>;
    // Copies the regular file `source` to `name` in the folder: written
    // under a temporary name, listed, then given its name, so a failure or a
    // stop leaves no partial file under `name` or elsewhere. The name is
    // taken only where nothing stands, once an earlier copy of the program
    // that nobody uses has been removed; whatever else stands there, or
    // appeared there while the copy ran, stays untouched (Occupied,
    // ForeignFile). Stopped: `progress` asked to stop; nothing is listed.
    // With `hold`, the copy is handed over locked shared, for the job that
    // uses it: no clean-up removes it until that lock goes.
    Result make(const QString &source, const QString &name, const Progress &progress = {},
                FileLock *hold = nullptr);

    // The clean-up at close: removes the listed copies that are still as
    // they were made and that no job uses, forgets the others, and removes
    // the list once it is empty; then removes the temporary files nobody
    // holds. Never touches another file, another user's file, a link or a
    // sub-folder.
    void cleanUp();

private:
    struct List {
        bool foreign = false;  // another user's entry stands at the list's name
        bool trusted = false;  // the user's own regular file that no one else may write
        FileIdentity identity;  // of the list, when trusted
        QMap<QString, FileIdentity> entries;
    };
    List read(int folder) const;
    bool write(int folder, const QMap<QString, FileIdentity> &entries) const;

    QString chemin_;
};
