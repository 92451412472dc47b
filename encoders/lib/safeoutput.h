// Output files that appear complete or not at all.
//
// An MP3 is written to a hidden temporary file in its target folder and
// renamed over the final name only once every byte is written, checked and
// flushed to disk. The temporary files in use are listed; SIGINT, SIGTERM
// and SIGHUP are blocked in every thread and taken by one thread of their
// own, which removes the listed files (no file can be added or renamed
// meanwhile) and then ends the program by the same signal.
#pragma once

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

// Why a path cannot be the output: it exists and is not a regular file (a
// FIFO, a device, a folder). Empty when it can.
std::string unsuitableOutput(const std::string& path);

// Flushes the folder holding `path` to disk, so that a new name in it
// survives a crash (before a source is deleted, say).
bool syncFolderOf(const std::string& path, std::string& error);

class SafeOutput {
public:
    // Creates the temporary file beside `finalPath`. On failure returns null
    // and sets `error` (French, without the file name).
    static std::unique_ptr<SafeOutput> create(const std::string& finalPath, std::string& error);

    ~SafeOutput(); // removes the temporary file unless commit() succeeded

    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    bool append(const unsigned char* data, std::size_t size, std::string& error);
    bool overwriteAt(off_t offset, const unsigned char* data, std::size_t size, std::string& error);

    // The temporary file, for reading back what was written.
    int descriptor() const { return fd_; }
    const std::string& temporaryPath() const { return tempPath_; }

    // Flushes to disk, then renames the temporary file over the final name
    // (never over anything but a regular file).
    bool commit(std::string& error);

private:
    SafeOutput(int fd, std::string tempPath, std::string finalPath);
    void discard();

    int fd_;
    std::string tempPath_;
    std::string finalPath_;
    bool committed_ = false;
};

} // namespace enc
