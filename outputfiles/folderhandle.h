#pragma once

#include "uniquefd.h"

#include <chrono>
#include <string>
#include <vector>

// An output folder, opened once: every name in it is reached through this
// descriptor (openat(), renameat(), unlinkat()), so the work stays in the
// folder it began in whatever happens to its path meanwhile. lock()
// serialises, between windows, the read, change and rename of what they
// keep there (the list of the window's copies).
class FolderHandle {
public:
    FolderHandle() = default;
    // Opens the folder `path` names ("." for the current one), a link to a
    // folder followed: every window locks the same one. Not open when it
    // cannot be (error() tells why), nor for an empty path.
    explicit FolderHandle(const std::string &path);

    bool isOpen() const { return bool(fd_); }
    int fd() const { return fd_.get(); }
    // The error number of the open that failed, or 0.
    int error() const { return error_; }
    // The folder as it was named, for messages.
    const std::string &path() const { return path_; }

    // Takes the folder's exclusive lock, held until the handle goes. Another
    // window holds it only for a moment; a lock held longer (anyone who may
    // read a shared folder may lock it) is given up after `patience`.
    bool lock(std::chrono::milliseconds patience = std::chrono::seconds(3));

    // The names of the folder's entries, "." and ".." left out.
    std::vector<std::string> names() const;

    // Writes the folder's entries to disk, so that a new name in it survives
    // a crash; false, errno telling why, when it cannot.
    bool sync() const;

private:
    UniqueFd fd_;
    std::string path_;
    int error_ = 0;
};
