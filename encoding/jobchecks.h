#pragma once

#include "commandline.h"
#include "pathidentity.h"
#include "joberror.h"
#include "runoutcome.h"

#include <QHash>
#include <QString>

#include <optional>

// What the session asks the file system and an ended run before it judges
// a file's outcome.
namespace JobChecks {

// Whether both paths name one file (links followed).
bool sameFile(const QString &a, const QString &b);

// A directory entry's path with its folder's links resolved, the entry
// itself not followed: a file named through a linked folder and through the
// folder itself compare equal. `path` is taken from `current` when relative.
// Each folder is resolved once: a run names thousands of files in a few.
class EntryKeys {
public:
    QString of(const QString &current, const QString &path);

private:
    QHash<QString, QString> folders_;
};

// What tells one file given from another: the same file through another
// path or a link is one file (its device and inode); a path that names
// nothing is known by its text.
QString fileKey(const QString &path);

// Whether this run wrote the MP3 at `path`, which stood as `before` when it
// began: a regular file of 5 bytes at least, and not the one already there.
bool writtenOver(const QString &path, const FileIdentity &before);

// Whether the command line asks the encoder to delete its sources.
bool deletesSources(const CommandLine &commandLine);

// Why a run failed a file: the encoder's reason when it gave one, else what
// the end tells (a signal), else nothing more than that it failed.
JobError failureOf(const std::optional<QString> &reason, const RunOutcome &outcome);

}  // namespace JobChecks
