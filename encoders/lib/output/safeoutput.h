// Output files that appear complete or not at all.
//
// An MP3 is written to a hidden temporary file in its target folder and
// renamed over the final name only once every byte is written, checked and
// flushed to disk. The folder is held open (heldfolders.h): the temporary
// file is made, renamed and removed through it, wherever the folder goes
// meanwhile. From its creation until it is renamed or removed, the temporary
// file is locked (an exclusive flock, filelock.h, as the window's files
// are): whoever cleans up the folder's leftover temporary files removes only
// those it can lock, so never one in use, whatever the name of the program
// that writes it.
//
// The temporary files in use are listed; SIGINT, SIGTERM and SIGHUP are
// blocked in every thread and taken by one thread of their own, which
// removes the listed files (no file can be added or renamed meanwhile) and
// then ends the program by the same signal. A fatal signal (an abort, a
// crash) removes them at once, from a table read without a lock.
#pragma once

#include "cli/error.h"
#include "filelock.h"
#include "folderhandle.h"

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

namespace enc {

// Blocks the clean-up signals, starts the thread that takes them, and
// ignores SIGPIPE (a closed standard output is no reason to stop encoding)
// and SIGXFSZ (a file-size limit becomes a write error). Call once from
// main, before any other thread starts.
void installCleanupHandlers();

// Whether a path can be the output: not when it exists and is not a regular
// file (a FIFO, a device, a folder).
Status suitableOutput(const std::string& path);

// Flushes the folder holding `path` to disk, so that a new name in it
// survives a crash (before a source is deleted, say): the folder held for
// the run when there is one (heldfolders.h), wherever it went.
Status syncFolderOf(const std::string& path);

class SafeOutput {
public:
    // Creates the temporary file beside `finalPath`.
    static Result<std::unique_ptr<SafeOutput>> create(const std::string& finalPath);

    ~SafeOutput(); // removes the temporary file unless commit() succeeded

    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    Status append(const unsigned char* data, std::size_t size);
    Status overwriteAt(off_t offset, const unsigned char* data, std::size_t size);

    // The temporary file, for reading back what was written: its
    // descriptor, or a name that opens it wherever its folder went
    // ("/proc/self/fd/N"; the name in its folder when /proc is missing).
    int descriptor() const { return file_.fd(); }
    std::string temporaryPath() const;

    // Flushes to disk, then renames the temporary file over the final name
    // in the folder held (never over anything but a regular file).
    Status commit();

private:
    SafeOutput(std::shared_ptr<const FolderHandle> folder, std::string finalPath);

    const std::shared_ptr<const FolderHandle> folder_; // held for the run (heldfolders.h)
    FileLock file_;                                    // the temporary file, until it is put in place
    const std::string finalPath_;                      // as given, for messages
    const std::string finalName_;                      // in the folder
};

} // namespace enc
