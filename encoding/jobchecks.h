#pragma once

#include "commandline.h"
#include "pathidentity.h"
#include "joberror.h"
#include "runoutcome.h"

#include <QString>

#include <optional>

// What a job asks the file system and an ended run before it judges a
// file's outcome; shared by the job on one file and the job on several.
namespace JobChecks {

// Whether both paths name one file (links followed).
bool sameFile(const QString &a, const QString &b);

// A directory entry's path with its folder's links resolved, the entry
// itself not followed: a file named through a linked folder and through the
// folder itself compare equal. `path` is taken from `current` when relative.
QString entryKey(const QString &current, const QString &path);

// Whether this run wrote the MP3 at `path`, which stood as `before` when it
// began: a regular file of 5 bytes at least, and not the one already there.
bool writtenOver(const QString &path, const FileIdentity &before);

// Whether the command line asks the encoder to delete its sources.
bool deletesSources(const CommandLine &commandLine);

// Why a run failed a file: the encoder's reason when it gave one, else what
// the end tells (a signal), else nothing more than that it failed.
JobError failureOf(const std::optional<QString> &reason, const RunOutcome &outcome);

}  // namespace JobChecks
