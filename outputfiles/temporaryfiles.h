#pragma once

#include <string>

class FolderHandle;

// The temporary files of an output folder, ".encodage-" … ".part", which
// windows and encoders make with FileLock::createTemporary() and hold locked
// while they write them.

// Whether `name` is a temporary file's.
bool isTemporaryName(const std::string &name);

// Removes the temporary files of `folder` that nobody holds (a run that
// crashed or was killed left them): each only when it is a regular file of
// the user's, locked exclusively at once, and still under its name. Never
// another file, another user's file, a link or a sub-folder. Returns how
// many it removed.
int removeUnusedTemporaries(const FolderHandle &folder);
